#pragma once
// A staff: it owns the chain of its items and keeps the clef and key
// signature items in force, the accidentals in force within a measure and
// the display options its items read. Later work on staves completes this
// class; what is here has its full meaning.

#include "core/items/StaffItemTypes.h"
#include "framework/bridge/BridgeTypes.h"

#include <array>
#include <cstdint>

namespace CantavoCore {

class Song;
class StaffItem;
class StaffItemBar;
class TextItem;

class Staff {
public:
    Staff();
    ~Staff();
    Staff(const Staff&) = delete;
    Staff& operator=(const Staff&) = delete;

    Song* song = nullptr;             // owning song, not owned
    int32_t yPosition = 0;            // y of the staff in view points
    StaffItem* firstItem = nullptr;   // owned chain
    StaffItem* clefItem = nullptr;    // clef item in force, not owned
    StaffItem* keyItem = nullptr; // key signature item in force
    KeyDefinition key;       // the staff's key
    ClefDefinition clef;              // the staff's clef
    uint32_t flags = 0;
    uint8_t hasSelection = 0;         // some item of the staff is selected
    uint8_t showMeasureNumbers = 1;
    uint8_t startsInSegment = 1;    // the music before the first segment shows
    uint8_t inSegment = 1;         // copied into the items' in-segment flag
    int8_t currentVoice = 1;
    TextItem* firstTextItem = nullptr; // owned chain of text items
    uint8_t textSelection = 0;        // some text item of the staff is selected
    float lyricBaseline = 10.0f;      // first lyric line's distance above yPosition
    int32_t lyricLineCount = 4;
    int32_t lyricLineSpacing = 16;
    uint8_t textDragLock = 0;        // text items of the staff cannot be dragged
    uint8_t centerLyrics = 0;        // lyric words are centred under their notes
    // Accidental in force per diatonic step in the current measure.
    AccidentalTable accidentalState{};
    // Notation type 0 standard, 1 four shapes, 2 seven shapes, 3 percussion
    // (x head), 4 stick (no heads), 5 stemless.
    uint32_t notationType = 0;
    // Lyrics treat beamed groups like slurs: one syllable per group.
    uint8_t vocalStyle = 0;
    uint8_t voiceLock = 0;  // notes are not dragged vertically; their release does nothing
    uint8_t rangeMode = 0;  // entry sounds off; a note released at another pitch keeps its tie
    uint8_t soundOn = 1;    // entry sounds play only when set
    int32_t volume = 110;   // velocity of the entry sound
    int32_t instrument = 1;
    int32_t midiChannel = 0;
    // The last note drawn with a forward tie, per voice (entry 0 unused).
    StaffItem* lastDrawnNote[9] = {};
    // Note-name boxes over the notes: 0 none, 1 solfege, 2 and 3 pitch
    // names, 4 degree numerals.
    uint16_t labelling = 0;
    // Where the staff's layout starts; its x is subtracted from layout x.
    Point2D origin;

    // Appends an item at the end of the chain; the staff owns it.
    void AppendItem(StaffItem* item);
    StaffItem* LastItem() const;
    // Deletes every item of the chain (chord members first).
    void DeleteAllItems();

    StaffItem* CreateItem(int kind, int code, int pitch);
    // Vertical position of the staff at a horizontal position (the top of
    // the system that holds x is added in page view).
    int32_t GetYPositionAt(int32_t x) const;
    void DisableSwipeLeftGesture();
    void EnableSwipeLeftGesture();
    // ---- text items and lyric lines (StaffText.cpp) ----------------------------
    // The line's distance above yPosition: trunc(baseline) - (line - 1) x spacing.
    int32_t GetLyricLineY(int line) const;
    // The note a syllable at layout x attaches to: the last anchor-eligible
    // note at or left of x unless a rest lies between, else the first right of it.
    StaffItem* FindAnchorNoteAt(uint32_t x) const;
    // The note a lyric syllable at the time belongs to, or null.
    StaffItem* FindLyricNoteAt(int32_t time) const;
    // Links the text item after `after` (at the head when null; nothing when
    // `after` is not in the chain); returns the number of text items.
    int InsertTextItemAfter(TextItem* after, TextItem* item);
    // Rebuilds the previous links of the text chain; returns its length.
    int RelinkTextItems();
    void DeleteTextItems();
    // A new text item from an editor whose editing ended with text, at the
    // editor's place, linked to it and appended to the text chain.
    TextItem* AddTextItemFromEditor(TextEditorHandle editor);
    // Takes the item that the editor edits out of the text chain and deletes
    // it; nothing when no item has that editor.
    void DeleteTextItemOfEditor(TextEditorHandle editor);
    // Takes the item out of the text chain, keeping the first text item
    // right; the item's own links are cleared.
    void UnlinkTextItem(TextItem* item);
    // The lyric line (1 to the line count) whose band holds y; 0 for none.
    int32_t LyricLineAtY(float y) const;
    // The last anchor-eligible note of the system from its start (plus the
    // offset) whose frame left is not right of x; null for none.
    StaffItem* FindAnchorNoteNearX(int32_t systemIndex, float x, float xOffset) const;
    // Position of the beat through the song's beat table; 0 without a song.
    int32_t GetBeatPosition(int beat) const;
    // The beat under a point of the view; 1 without a song.
    int32_t BeatAtPoint(double x, double y) const;
    // The note, rest or chord head at a point of the view, or null.
    StaffItem* ItemAtPoint(double x, double y) const;

    // Takes the item out of the chain, keeping the first item right; the
    // item's own links are cleared.
    void UnlinkItem(StaffItem* item);
    // Links the item after `after` (at the front when `after` is null).
    void InsertItemAfter(StaffItem* item, StaffItem* after);
    StaffItemBar* FindCorrespondingBar(StaffItemBar* bar);
    void ForgetClefItem(StaffItem* item);
    void ForgetKeySignatureItem(StaffItem* item);
    Staff* GetStaffBelow() const;
    bool HasVisibleBarAtX(int32_t x) const;
    void MarkSelection();
    void MarkSongChanged();
    void NotifyChanged();
    void ResetAccidentalState();
    void SetAccidentalState(int32_t pitchCode, uint8_t accidental);
    uint32_t GetNotationType() const { return notationType; }
    // The note spacing rule of the staff's song; 258 without a song.
    int32_t GetSpacingValue() const;
    // The pitch of the line or space at view height y (dragging), or at a
    // staff position, under a clef and with the accidentals of a key; 0 when
    // there is none.
    int PitchAtYForKey(const KeyDefinition& key, const ClefDefinition& clef, float y) const;
    // Voices outside 1 to 8 use entry 1.
    void SetLastDrawnNoteForVoice(StaffItem* note, int voice);
    StaffItem* GetLastDrawnNoteForVoice(int voice) const;
    uint16_t GetLabelling() const { return labelling; }
    void SetLabelling(int mode) { labelling = static_cast<uint16_t>(mode); }
    // The top of the area being drawn: the first system's height in
    // panorama view, the drawn system's plus the page offset in page view;
    // 250 where the song has no such system, 0 without a song.
    int32_t GetDrawingTop() const;
    int PitchAtStaffPositionForKey(int position, const KeyDefinition& key, const ClefDefinition& clef) const;
    // ---- the clef, key and meter in force (StaffContext.cpp) --------------------
    // The staff's meter: what new leading items take.
    MeterDefinition meter;
    // The clef (key, meter) of the last clef (key signature, time signature)
    // item before the first item past the beat, that item itself included;
    // the defaults without one. A negative beat number met is set to 0.
    void GetClefAt(ClefDefinition* out, int beat);
    void GetKeyAt(KeyDefinition* out, int beat);
    void GetMeterAt(MeterDefinition* out, int beat);
    // The last clef (key signature, time signature) item up to and including
    // the first item that reaches the beat; null without one.
    StaffItem* FindClefItemAt(int beat);
    StaffItem* FindKeyItemAt(int beat);
    StaffItem* FindMeterItemAt(int beat);
    // A time signature item standing exactly at the beat, or null.
    StaffItem* FindMeterItemAtBeat(int beat);
    // Give the leading item (made when missing) a new clef, key or meter. A
    // key change moves later key signatures by the same step; an invalid
    // meter is taken as 4/4.
    void ChangeClef(const ClefDefinition& newClef);
    void ChangeKey(const KeyDefinition& newKey);
    void ChangeMeter(const MeterDefinition& newMeter);
    // Width of the first item of the kind that has one; 0 without.
    int GetFirstClefWidth();
    int GetFirstKeySignatureWidth();
    int GetFirstTimeSignatureWidth();
    // Fills entries 1 to 55 with the accidentals the key gives each step.
    static void ResetAccidentalTable(const KeyDefinition& forKey, uint8_t table[kAccidentalTableSize]);

    // ---- the timing pass (StaffTiming.cpp) ----------------------------------------
    StaffItem* timingStart = nullptr;  // where the next partial pass starts; not owned
    int32_t beatCount = 0;             // beats the staff fills
    uint32_t firstBeatInMeasure = 1;   // the beat of its measure the staff starts on
    uint32_t pickupRemainder = 0;      // ticks of a pickup that do not fill a beat
    int32_t highestVoice = 0;
    uint32_t timingWork = 0;
    // The pitch code (within the octave) that spells each semitone step 1
    // to 12 from A in the key, and the working copy that accidentals shown
    // in the current measure change; entry 0 is unused. C major to start.
    std::array<uint16_t, 13> keySpelling{0, 3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50};
    std::array<uint16_t, 13> spelling = keySpelling;
    // Fills keySpelling from the key and copies it into spelling.
    void BuildKeySpelling(const KeyDefinition& forKey);
    // Times, beats, offsets, measures and context of the items, from the
    // timing start item up to the first item that reaches `last`; `first`
    // is the beat the context is looked up at.
    void RecalculateTiming(int first, int last);
    // Re-times the whole staff from its first item.
    void Reformat();
    void ComputePickupRemainder();
    // The first measure (up to the first bar line) is shorter than its meter.
    bool HasShortFirstMeasure();
    // Keeps each note's and rest's stored x offset under its time in the song.
    void StoreItemXByTime();

private:
    // The accidental state from the running key of the timing pass.
    void ResetAccidentalsToKeyInForce();
    // Moves the notes and rests before the first bar line on by the pickup
    // remainder when it is not a whole number of beats.
    void ShiftPickup(int last, int beatTicks);
};

} // namespace CantavoCore
