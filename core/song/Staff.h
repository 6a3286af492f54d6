#pragma once
// A staff: it owns the chain of its items and keeps the clef and key
// signature items in force, the accidentals in force within a measure and
// the display options its items read. Later work on staves completes this
// class; what is here has its full meaning.

#include "core/items/ItemServices.h"
#include "core/items/StaffItemTypes.h"
#include "framework/bridge/BridgeTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <optional>
#include <vector>

namespace CantavoCore {

class Song;
class StaffItem;
struct RecordedEvent;
struct TranscriptionPattern;
class StaffItemBar;
class TextItem;

// Role and state bits of a staff's flags word.
enum StaffFlag : uint32_t {
    kStaffActive = 1u << 0,
    kStaffStudent = 1u << 4,
    kStaffEditable = 1u << 16,
    kStaffGuided = 1u << 26,
    kStaffEditLocked = 1u << 30,
    kStaffExample = 1u << 31,
};

class Staff {
public:
    // The owner may be null only for a staff that no song holds yet; with a
    // song the staff takes its text font size and its place below the
    // staves the song already holds.
    explicit Staff(Song* owner = nullptr);
    // A guide staff derives from the staff and is deleted through it.
    virtual ~Staff();
    Staff(const Staff&) = delete;
    Staff& operator=(const Staff&) = delete;

    // ---- kept settings, options and connection to other staves ---------------
    uint8_t keptSettingA = 1;
    uint32_t options = 0;              // bits 0-2 line count when bit 4; 7 hidden; 9 music hidden
    uint8_t keptSettingB = 0;
    uint8_t barConnection = 0;         // 0 every bar line joins below, 1 system ends only, 2 none
    int32_t beatCount = 0;
    uint8_t startsInSegment = 1;       // the staff starts inside a shown segment
    uint8_t showMeasureNumbers = 0;
    uint8_t centerLyrics = 1;          // lyric words are centred under their notes
    uint8_t midiChannel = 0;           // 0 to 15 (SetMidiChannel)
    uint32_t currentItemType = 0;

    // ---- pitch spelling and context ---------------------------------------------
    // Per chromatic step 1 to 12 from A, the pitch code that spells it.
    uint16_t spelling[13] = {};
    uint16_t keySpelling[13] = {};
    ClefDefinition clef;               // the staff's clef
    // The last clef and key signature items the scrolling pass scrolled out of
    // view at the left: the header shows them in force. Not owned.
    StaffItem* clefItem = nullptr;
    KeyDefinition key;                 // the staff's key
    StaffItem* keyItem = nullptr;
    MeterDefinition meter;             // the staff's time signature

    // ---- fonts and label ----------------------------------------------------------
    int16_t textFontSize = 16;
    int32_t keptSettingC = 0;
    int16_t labelFontSize = 24;
    int16_t labelStyle = 349;
    uint8_t repeatLabel = 0;
    FontRef textFont;                  // font of the text items, shared with the song when made
    FontRef labelFont;                 // font of the label, shared by copies
    uint8_t showLyricLines = 0;

    // ---- time stamp, role flags and drawing range ------------------------------
    uint64_t modifiedTime = 0;
    // Bumped by every change of the staff's music; undo copies a staff whose
    // generation differs from its snapshot's.
    uint64_t generation = 0;
    // The generation of the last change that was not an item linked at the
    // end: a walk kept from then on may go on over the items appended since.
    uint64_t generationBeforeAppends = 0;
    uint32_t flags = kStaffEditable;
    int32_t firstDrawnBeat = 1;
    StaffItem* firstDrawnItem = nullptr;
    Staff* guideStaff = nullptr;       // not owned
    uint32_t connections = 0;          // bit 8: clicked notes keep voice 1
    uint8_t rangeMode = 0;  // entry sounds off; a note released at another pitch keeps its tie
    uint8_t hasSelection = 0;          // some item of the staff is selected
    uint8_t textSelection = 0;         // some text item of the staff is selected
    uint8_t hideTextControls = 0;
    uint8_t inSegment = 1;             // copied into the items' in-segment flag
    uint32_t insertionIndex = 0;       // items before the insertion point
    int32_t instrument = 1;
    // Note-name boxes over the notes: 0 none, 1 solfege, 2 and 3 pitch
    // names, 4 degree numerals.
    uint16_t labelling = 0;
    StaffItem* lastDrawnItem = nullptr;
    int8_t currentVoice = 1;
    int32_t lastDrawnBeat = 0;
    uint8_t drawInSegment = 0;

    // ---- system and page lists, lyric settings ----------------------------------
    std::vector<StaffItem*> systemBreaks;
    StaffItem* currentPageItem = nullptr;
    uint32_t systemBreakCount = 0;
    float lyricBaseline = 10.0f;       // first lyric line's distance above yPosition
    int32_t lyricLineCount = 4;
    int32_t lyricLineSpacing = 16;
    int32_t contentEnd = 0;
    // Notation type 0 standard, 1 four shapes, 2 seven shapes, 3 percussion
    // (x head), 4 stick (no heads), 5 stemless.
    uint32_t notationType = 0;
    std::vector<StaffItem*> pageBreaks;

    // ---- owner, place and the item chains ------------------------------------------
    Song* song = nullptr;              // owning song, not owned
    Point2D origin;                    // where the staff's layout starts
    StaffItem* insertionItem = nullptr;          // new input goes after it
    StaffItem* previousInsertionItem = nullptr;
    StaffItem* timingStart = nullptr;  // where the next partial timing pass starts
    uint8_t soundOn = 1;
    StaffItem* firstItem = nullptr;    // owned chain
    StaffItem* lastItem = nullptr;
    uint32_t firstBeatInMeasure = 1;
    uint32_t pickupRemainder = 0;
    uint32_t timingWork = 0;
    uint32_t keptSettingE = 0;
    int32_t layoutWidth = 0;
    int32_t volume = 110;              // playback velocity
    int32_t yPosition = 100;           // never below 29
    int32_t staffId = 0;
    uint32_t itemCount = 0;            // items in the chain

    // ---- drawing caches, lyric options, text items and accidental state ---------
    std::vector<uint32_t> drawnStartBars;
    std::vector<uint32_t> drawnMarks;
    // The last note drawn with a forward tie, per voice.
    StaffItem* lastDrawnNote[9] = {};
    int32_t keptSettingF = 0;
    uint8_t textDragLock = 0;          // text items of the staff cannot be dragged
    // Lyrics treat beamed groups like slurs: one syllable per group.
    uint8_t vocalStyle = 0;
    TextItem* firstTextItem = nullptr; // owned chain of text items
    // While a text pass runs, the staff's notes as the lyric note lookup
    // walks them, made at the pass's first lookup: each later lookup, at any
    // time (a second verse goes back to the start), searches them instead
    // of walking the staff from its first item again.
    struct LyricLookup {
        struct Note {
            StaffItem* note = nullptr;
            StaffItem* previousNote = nullptr; // the note a syllable before this one holds on to
            int32_t latestStart = INT32_MIN;   // the latest start up to this note, from the first held one
        };
        bool active = false;
        bool made = false;
        std::vector<Note> notes{};                      // the chain's notes, graces left out
        size_t firstHeld = 0;                           // the first note with a note before it to hold on to
        std::vector<std::pair<int32_t, size_t>> owners{};// (start, note) of the notes that take a syllable at their own time
        // The anchor walk's notes, by time and by x: each with the latest
        // place up to it, and the earliest rest between it and the one before.
        struct Anchors {
            bool made = false;
            std::vector<StaffItem*> notes{};
            std::vector<int64_t> latest{};
            std::vector<int64_t> earliestRestBefore{}; // one more: the rests after the last note
        };
        Anchors byTime{};
        Anchors byX{};
    };
    mutable LyricLookup lyricLookup;
    // While one lives, the staff's lyric note lookups go on from each other:
    // for a pass over the texts that changes no note.
    class LyricLookupPass {
    public:
        explicit LyricLookupPass(const Staff& staff) : m_staff(staff) { m_staff.lyricLookup = LyricLookup{true}; }
        ~LyricLookupPass() { m_staff.lyricLookup = LyricLookup{}; }
        LyricLookupPass(const LyricLookupPass&) = delete;
        LyricLookupPass& operator=(const LyricLookupPass&) = delete;

    private:
        const Staff& m_staff;
    };
    int32_t highestVoice = 0;
    // Accidental in force per diatonic step in the current measure.
    AccidentalTable accidentalState{};
    std::wstring label;
    uint8_t soundSuspended = 0;
    int32_t transposition = 0;
    std::wstring partName;

    uint8_t voiceLock = 0;  // notes are not dragged vertically; their release does nothing

    // ---- the whole staff -----------------------------------------------------------
    // Fills keySpelling from the key and copies it into spelling.
    void BuildKeySpelling(const KeyDefinition& from);
    void SetYPosition(int32_t y) { yPosition = y < 29 ? 29 : y; }
    Point2D GetOriginPoint() const { return origin; }
    // Not editable (bit 16 clear) or edit-locked (bit 30).
    bool IsEditLocked() const { return !(flags & kStaffEditable) || (flags & kStaffEditLocked); }
    // Sets the connects-below bit of the bar lines from barConnection.
    void ApplyBarlineConnection();

    // ---- sound settings (StaffSound.cpp) ----------------------------------------------
    // Each marks the song changed, so that the play record is built again.
    void SetInstrument(uint32_t newInstrument);
    void SetVolume(uint32_t newVolume);
    // Nothing when the sound already is that way.
    void SetSoundOn(bool on);
    // The staff after this one in the song's list; null for the last.
    Staff* GetFollowingStaff() const;
    // Ticks of the chain's items, chord members not counted.
    int32_t GetTotalDurationTicks() const;

    // ---- the item chain (StaffChain.cpp) --------------------------------------------------
    // Deletes every item and forgets every pointer into the chain.
    void ClearItems();
    // Links the item after `after` (at the front for null), keeping both
    // links, lastItem and itemCount; the staff owns it from then on.
    void LinkItemAfter(StaffItem* after, StaffItem* item);
    // Takes the item out of the chain, keeping the ends and the count and
    // moving every pointer that names it; the caller owns it again.
    void UnlinkItem(StaffItem* item);
    // Moves or clears every reference to the item that the staff, its song
    // and its text items keep, the chain links aside.
    void ForgetItem(StaffItem* item);
    // ForgetItem for every member of the head's chord, the head left alone.
    void ForgetChordMembers(StaffItem* head);
    // Unlinks the item and deletes it with its chord members.
    void DeleteItem(StaffItem* item);
    // DeleteItem for each of the items, which are in this chain and not
    // chord members of one another.
    void DeleteItemsTogether(const std::vector<StaffItem*>& items);
    // DeleteItemsTogether for the layout's system-start items: each is
    // destroyed as a deletion destroys it, but the storage of a clef, key
    // signature or bar line stays with the staff for the next ones the
    // breaking makes (NewSystemStartItem), which saves the allocator a
    // round trip per item and relayout.
    void DeleteSystemStartItemsKeepingStorage(const std::vector<StaffItem*>& items);
    // The item `new Item(args...)` makes, in storage a removal kept when
    // there is one of its size.
    template <class Item, class... Args>
    Item* NewSystemStartItem(Args&&... args);
    // While one lives, the items the staff deletes leave its lists (breaks,
    // text anchors) all at once when it ends, in one walk of each; until
    // then the lists may still name them, so nothing may read the lists
    // meanwhile. A batch inside another leaves its items to the outer one.
    class DeletionBatch {
    public:
        explicit DeletionBatch(Staff& staff);
        ~DeletionBatch();
        DeletionBatch(const DeletionBatch&) = delete;
        DeletionBatch& operator=(const DeletionBatch&) = delete;

    private:
        Staff& m_staff;
        std::unordered_set<const StaffItem*> m_going;
        bool m_outer;
    };
    // Deletes every item after `item` (the whole chain for null).
    void DeleteItemsAfter(StaffItem* item);
    // The item at the 0-based position; null past the end.
    StaffItem* GetItemAtIndex(uint32_t position) const;
    // Links the item after the item at the 1-based position (the last item
    // for a shorter chain) and makes it the insertion item; false (the item
    // stays the caller's) for a null or already linked item.
    bool InsertItemAtIndex(StaffItem* item, int position);
    // Whether the item is linked in this staff's chain.
    bool ContainsItem(const StaffItem* item) const;
    // Every note and rest takes the horizontal offset of its time again.
    void ResetNoteAndRestX();

    // Appends an item at the end of the chain; the staff owns it. A clef,
    // key or time signature gives the staff its clef, key or meter.
    void AppendItem(StaffItem* item);
    StaffItem* LastItem() const { return lastItem; }

    StaffItem* CreateItem(int kind, int code, int pitch);
    // Vertical position of the staff at a horizontal position: plus the top
    // of the system that holds x in page view, of system 0 in panorama.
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

    StaffItemBar* FindCorrespondingBar(StaffItemBar* bar);
    void ForgetClefItem(StaffItem* item);
    void ForgetKeySignatureItem(StaffItem* item);
    // The song's staff below this one (within its search bound).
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
    // Voices 9 and above use entry 1.
    void SetLastDrawnNoteForVoice(StaffItem* note, int voice);
    StaffItem* GetLastDrawnNoteForVoice(int voice) const;
    uint16_t GetLabelling() const { return labelling; }
    void SetLabelling(int mode) { labelling = static_cast<uint16_t>(mode); }
    // The top of the area being drawn: the first system's height in
    // panorama view, the drawn system's plus the page offset in page view;
    // 250 where the song has no such system, 0 without a song.
    int32_t GetDrawingTop() const;
    // ---- the clef, key and meter in force (StaffContext.cpp) --------------------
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
    // Times, beats, offsets, measures and context of the items, from the
    // timing start item up to the first item that reaches `last`; `first`
    // is the beat the context is looked up at. Runs StaffTimingPass.
    void RecalculateTiming(int first, int last);
    // Re-times the whole staff from its first item.
    void Reformat();
    void ComputePickupRemainder();
    // The first measure (up to the first bar line) is shorter than its meter.
    bool HasShortFirstMeasure();
    // Keeps each note's and rest's stored x offset under its time in the song.
    void StoreItemXByTime();

    // ---- hit testing and pitch from position (StaffHitTest.cpp) --------------------
    // Whether y lies on the staff, from its top line to its bottom line, in
    // any system of the current page; false for an edit-locked staff.
    virtual bool ContainsPoint(Point2D point);
    virtual bool ContainsY(double x, double y);
    // The band from 151 above yPosition to 17 below it, in the systems of the page.
    virtual bool AboveStaffContainsY(Point2D point);
    // The item a click with the note tools names, or null; moves the
    // insertion point to it.
    virtual StaffItem* ItemAtPoint(double x, double y);
    // The first note or rest within 5 of a layout x, or null.
    virtual StaffItem* FindNoteNearLine(int x);
    // The last item left of the point, or null; sets insertionIndex.
    StaffItem* ItemBeforePoint(double x, double y);
    // In range mode, whether every note from the first on has a pitch.
    bool AllNotesPitched();
    // The beat under a point of the view; 1 without a song.
    int32_t BeatAtPoint(double x, double y) const;
    // The item that ends the page before `page` (page 0 counts as 1); null past the list.
    StaffItem* GetPageStartItem(int page) const;
    // The first item of a page; null when the page has no recorded start.
    StaffItem* GetFirstItemOfPage(int page) const;
    // Ledger lines a note of the pitch needs under the staff's clef.
    int CountLedgerLines(int pitch) const;
    // The pitch of a click at y (from the system top) after `before`; takes
    // the clef, key and accidentals in force there into the staff and uses
    // the song's pending accidental once. 0 when there is none.
    uint16_t PitchAtClick(StaffItem* before, double x, double y);
    // The pitch of the line or space at view height y (dragging), or at a
    // staff position, under a clef and with the accidentals of a key; 0 when
    // there is none.
    int PitchAtYForKey(const KeyDefinition& key, const ClefDefinition& clef, float y) const;
    int PitchAtStaffPosition(int position) const;
    int PitchAtStaffPositionForKey(int position, const KeyDefinition& key, const ClefDefinition& clef) const;
    // The pitch of a MIDI note, spelled by the staff's spelling table; 375
    // at most, 0 for a negative note.
    int PitchFromMidiNote(int note) const;

    // ---- mouse selection and dragging (StaffMouse.cpp) -----------------------------
    // The item or text item a press names, or null; moves the insertion
    // point, follows the key there and extends the selection with shift.
    virtual StaffItem* MouseDown(double x, double y);
    virtual StaffItem* MouseDownInPanorama(double x, double y);
    // The first text item whose own hit test accepts the point; the staff then becomes active.
    StaffItem* FindTextItemAtPoint(double x, double y);
    void SelectInRect(double originX, double originY, double width, double height);
    void DragSelectedItems(Point2D offset);
    void EndDragOfSelectedNotes();
    void NudgeSelection(int dx, int dy);

    // ---- queries, counters and small repairs (StaffQueries.cpp) ---------------------
    // A window record of CollectNotesInWindow and CollectNotesInBeat.
    struct NoteWindowRecord {
        uint16_t pitch = 0;
        uint16_t length64ths = 0;
        uint16_t flags = 0;
    };
    static constexpr int kNoteWindowRecords = 32;
    // Whether CollectNotesInWindow works out the flags that depend on a
    // note's neighbours in its voice (0x08, 0x20, 0x40: a walk of the voice
    // each way a note). A caller that reads only the pitches, lengths and
    // the other flags asks for the records without them.
    enum class WindowFlags { kAll, kWithoutNeighbours };
    // Where the walk of a window that starts no earlier than the last one
    // may begin: the first item that window reached (none when every item
    // ended before it). A series of windows along the staff then walks it
    // once. The holder drops it whenever items, their order or lengths change.
    struct NoteWindowCursor {
        const Staff* staff = nullptr;
        StaffItem* item = nullptr;
        int64_t from = 0;
    };
    // The same for the beat windows of CollectNotesInBeat, which walk the
    // notes and rests summing their lengths: the first chord the last window
    // did not pass over, the sum before it, and the greatest end and beat
    // of the chords passed over. A window that starts at or after that end,
    // in a beat not before that beat, resumes there.
    struct NoteBeatCursor {
        const Staff* staff = nullptr;
        bool set = false;
        StaffItem* chord = nullptr;
        int64_t sum = 0;
        int64_t reach = 0;
        int beat = 0;
    };
    StaffItem* FirstNote() const;
    StaffItem* FirstNoteOrRest() const;
    StaffItem* FirstBar() const;
    StaffItem* LastBar() const;
    StaffItem* LastNote();
    StaffItem* LastNoteOrRest();
    // The same from the chain's last item as linked, without the re-index
    // first: for a pass that only appends through the staff, which keeps
    // the last item right, and asks after every beat it writes.
    StaffItem* LastNoteInChain() const;
    StaffItem* LastNoteOrRestInChain() const;
    int32_t FirstNotePitch() const;
    // The first note (note or rest) at or after the 0-based chain position;
    // *position becomes its position, or the item count without one.
    StaffItem* NextNoteFromIndex(int* position) const;
    StaffItem* NextNoteOrRestFromIndex(int* position) const;
    // The first note of the chord that a count of n notes reaches.
    StaffItem* FindNthChordNote(uint32_t n) const;
    int32_t GetItemTime(StaffItem* item) const;
    StaffItem* FindNoteOrRestAtBeat(int beat) const;
    StaffItem* FindNoteOrRestAtBeatOffset(int beat, uint32_t offset) const;
    StaffItem* FindNoteAfter(int beat, int offset) const;
    // Whether no note sounds on from before the beat into it.
    bool NoNoteHeldIntoBeat(int beat) const;
    StaffItem* FindSpacedItemBetweenBeats(int first, int last) const;
    StaffItem* FindSpacedItemAfterTime(StaffItem* item, int ticks) const;
    StaffItem* FindChordWithVoice(int voice) const;
    StaffItem* FindChordOfVoiceFromBeat(int voice, int beat) const;
    int32_t GetMeasureStartBeat(uint32_t measure) const;
    int GetPlayVelocity(StaffItem* item) const;
    int CountNotes() const;
    int CountNotesAndRests() const;
    int CountNoteItems() const;
    int CountBars() const;
    int CountWholeMeasureRests() const;
    uint16_t CountBeatsOfMusic() const;
    // Pitch classes of the staff's notes into a zero-terminated list of 12,
    // sorted and brought within an octave of entry 0.
    void AddPitchesToList(uint16_t list[12]) const;
    // Pitches sounding at the start of the beat (starting exactly at it)
    // into a zero-terminated list of 6, one per pitch class.
    void AddPitchesSoundingAt(int beat, uint16_t list[6]) const;
    void AddPitchesStartingAtBeat(int beat, uint16_t list[6]) const;
    void CollectNotesInWindow(int from, int to, NoteWindowRecord records[kNoteWindowRecords],
                              NoteWindowCursor* cursor = nullptr, WindowFlags wanted = WindowFlags::kAll) const;
    void CollectNotesInBeat(uint32_t* time, int beat, int shift, NoteWindowRecord records[kNoteWindowRecords],
                            NoteBeatCursor* cursor = nullptr) const;
    // Removes tie halves that lost their partner.
    void RepairTies();
    void ArrangeChords();
    void ClearMarks();
    void ShowFirstNote();

    // ---- selection and clipboard (StaffClipboard.cpp) -------------------------------
    void DeselectAll();
    // Every chord other than keep's loses its selection; keep's chord keeps keep.
    void DeselectAllExcept(StaffItem* keep);
    // Every item's chord, leading clef, key and meter included.
    void SelectEveryItem();
    // In every note and rest chord, the member of the first selected item's voice.
    void SelectVoiceOfFirstSelected();
    // The first chain item whose own selected bit is set (members not looked at).
    StaffItem* FindFirstSelectedItemSetFlag();
    // The first selected item or chord member, in chain and then chord order.
    StaffItem* GetFirstSelectedItem();
    bool HasSelectedNotes();
    bool HasSelectedRests();
    bool HasSelectedBarLine();
    StaffItem* FindNoteWithSelectedSlur();
    // The pitch the transform panels start from: the first selected note's,
    // else the first note's; 0 without notes.
    int32_t GetReferencePitch();
    StaffItem* GetTransformStartItem();
    // The selected run of one voice in its measure lasts a multiple of
    // `units` sixty-fourths.
    bool SelectionSpansWholeUnits(int8_t units);
    TextItem* FirstSelectedTextItem();
    void SelectAllTextItems();
    void SelectLyricTextItems();
    void DeselectTextItems();
    void SetFontOfSelectedTextItems(FontRef font, uint32_t size);
    // New clipboard chains of copies of the selected items (text items);
    // null when nothing is selected. The copies name no staff: a clipboard
    // outlives the song it was copied from.
    StaffItem* CopySelectedItems();
    TextItem* CopySelectedTextItems();
    // Clones of the chain after the insertion point; the chain stays its
    // owner's. Without an insertion item the clones follow the leading clef,
    // key and time signature.
    void InsertClipboardItems(StaffItem* chain);
    // Music of one voice pasted into the measures of a barred staff, item by
    // item as clicks there would enter it: past the bar line of a measure
    // that is full, in the place of the measure's rests. The staff's own bar
    // lines keep its measures while rests give way, so a pasted bar line
    // goes in only past the last of them, or where the pasted notes that
    // opened a measure over-fill it. A leading clef, key or time signature
    // goes where the first note would.
    void PasteIntoMeasures(StaffItem* chain);
    void AppendItemChain(StaffItem* chain);
    // Clones of the text items where the user last clicked.
    void InsertClipboardTextItems(TextItem* chain);

    // ---- deleting items (StaffDelete.cpp) -------------------------------------------
    void DeleteSelectedItems();
    // The caret's Backspace; true when an item was deleted.
    bool DeleteAtInsertionPoint();
    // A guided staff's Backspace: the insertion note or rest gives back its pitch.
    void GuidedBackspace();
    void DeleteAllNotes();
    void DeleteKeySignatures();
    void TrimAfterLastBar();
    // Deletes everything from the note after the first `count` notes on.
    void KeepFirstNotes(int count);
    void DeleteAllItems();
    // Keeps only the leading clef, key and time signature items and no text.
    void ClearMusic();
    void DeleteSelectedTextItems();

    // ---- measure filling and multi-measure rests (StaffMeasureFill.cpp) ---------
    // On a guided staff: every short measure ends in a hidden placeholder rest.
    void RefillMeasuresWithRests();
    void CopyLeadingRestsFromGuide();
    // Each run of two or more measures of rests becomes one multi-measure rest.
    void CondenseRestMeasures();

    // ---- the staff as a whole: size, stamp, lock, channel --------------------------
    // The laid-out width and the fixed staff height 48.
    Platform::CGSize GetLayoutSize() const;
    // modifiedTime becomes now and the generation moves on: every change of
    // the staff's music calls it, so undo knows what to copy.
    void StampModificationTime();
    // Edit-locked and holding at least one note (chord members counted).
    bool IsLockedWithNotes() const;
    // A channel outside 0 to 15 (a stored 16 or more) is channel 0.
    void SetMidiChannel(int channel);

    // ---- inserting, re-indexing and the insertion point (StaffChain.cpp) ----------
    // Each insert answers whether it linked the item; an item it did not
    // link stays the caller's, who deletes or reuses it.
    // Re-derives what depends on the order of the items (context, measure
    // and system numbers, break lists, selection mark, insertion item);
    // returns the number of items.
    uint32_t ReindexItems();
    // The same before the relayout's breaking, which reindexes every staff
    // again after it: the song's system offsets (the header widths at each
    // system start, read only by clicks in page view) are left to the
    // reindexing after the breaking, which makes them anew.
    uint32_t ReindexItemsBeforeBreaking();
    // Records in `reindexFindings` whether the head or a member of its chord is a slurred note.
    void NoteSlurMarks(const StaffItem* head);
    // Whether a clicked item may go in after `after`. An ordinary staff
    // refuses a bar line next to a bar line (and drops the tool); a guided
    // staff refuses bar lines and shortens an item to what its measure has left.
    bool CanInsert(StaffItem* after, StaffItem* item);
    // The ticks of pitched notes and real rests in the measure that holds `after`.
    int32_t MeasureFillBefore(StaffItem* after);
    // Places an item the user clicked into the score after `after` (at the
    // front for null). A key signature next to one without sharps or flats
    // changes that one instead and is not linked.
    bool InsertUserItemAfter(StaffItem* after, StaffItem* item);
    // Inserts after `after` (at the front for null) in the voice that
    // continues there, then re-indexes.
    bool InsertItemAfter(StaffItem* after, StaffItem* item);
    // Inserts after the insertion point (live input). In range mode a new
    // note only gives its pitch to the next note and is not linked.
    bool InsertAtInsertionPoint(StaffItem* item);
    // The insertion item, found from insertionIndex (and kept) when unset.
    StaffItem* GetInsertionItem();
    // Moves the index by `steps` and the insertion item by one item that way.
    void MoveInsertionPoint(int steps);
    // The insertion point stands after `item` (at the front for null): the
    // next item entered follows it.
    void PlaceInsertionPointAfter(StaffItem* item);
    // The insertion point stands before the first note or rest, so that
    // the first note entered opens measure 1; at the end without one.
    void PlaceInsertionPointBeforeMusic();
    // Right edge of the insertion item plus its system's left margin; 0 without one.
    int32_t GetInsertionX() const;

    // ---- staff copies and whole-staff settings (StaffCopies.cpp) -------------------
    // A new staff of `owner` with this staff's settings and copies of its
    // items and text items; the caller adds it to a song.
    virtual Staff* Clone(Song* owner) const;
    // Takes over the settings that copies share (not the chains, the
    // drawing state, the stamp, the guide link or the item count).
    void CopySettings(const Staff& source);
    // Replaces both chains by copies of the source's.
    void CopyItems(const Staff& source);
    // Replaces the item chain by copies; the insertion index stays this staff's.
    void CopyMusicItems(const Staff& source);
    void CopyTextItems(const Staff& source);
    // Deselected copies of the selected items, linked by their next links;
    // null when nothing is selected. The caller owns them.
    StaffItem* CloneSelectedItemsDeselected() const;
    // Links the item at the end between two re-indexes; the staff owns it.
    void AppendAndReindex(StaffItem* item);
    void SetLabel(const std::wstring& text);
    // The key and the accidental state it gives, without touching items.
    void SetKeyDefinition(const KeyDefinition& newKey);
    void ClearAllTies();
    // Silences the staff for a while; ResumeSound gives back only what this took.
    void SuspendSound();
    void ResumeSound();
    // Every bar line after the first item takes the plain measure spacing.
    void ResetBarSpacing();
    Staff* GetGuideStaff() const { return guideStaff; }
    bool HasGuideStaff() const { return (flags & kStaffGuided) != 0; }
    // Copies the guide's items and clears the pitches of its notes, so that
    // the student gives pitches to the guide's rhythm.
    void CopyFromGuideStaff(Staff* guide);

    // ---- system breaking (StaffSystems.cpp) ----------------------------------------
    // Breaks the music of the beat range into systems and pages; in page
    // view the system-start items are made after each break. Runs
    // SystemBreaking.
    void BreakIntoSystems(int first, int last);
    // The timing start and the clef and key in force for a pass from the beat.
    void SetTimingContextAt(int beat);
    // Deletes the automatic system-start clefs, keys and bar lines of the range.
    // `breakingFollows`: the relayout breaks and reindexes every staff next.
    void RemoveSystemStartItems(int first, int last, bool breakingFollows = false);
    // Links an automatic system-start item that the system breaking made.
    // The staff's free-space index takes it in where it stands, near the
    // break being made, instead of being read again from the first item.
    void LinkSystemStartItem(StaffItem* after, StaffItem* item);
    void SetCurrentPageItem(int page);
    // Where the song's last free-space walk on this staff stopped: every item
    // before it is passed over by any walk for a later time.
    struct FreeSpaceCursor {
        StaffItem* item = nullptr;
        int32_t ticks = 0;
        int32_t beatTicks = 0;
        uint32_t chainChanges = 0;
    };
    FreeSpaceCursor freeSpaceCursor;
    // Where the song's last break propagation on this staff stopped, with
    // the clef, key and meter in force there. Breaks come in time order, so
    // the next walk goes on from here while the chain is unchanged.
    struct BreakWalkCursor {
        StaffItem* previous = nullptr;
        StaffItem* item = nullptr;
        int32_t breakTime = 0;
        uint32_t chainChanges = 0;
        ClefDefinition clef{};
        KeyDefinition key{};
        StaffItem* keyItem = nullptr;
        MeterDefinition meter{};
        bool meterFromStaff = false;  // a time signature of this staff set the meter
    };
    BreakWalkCursor breakWalkCursor;
    // Counts every link and unlink: a cursor into the chain from before a
    // change is not used.
    uint32_t chainChanges = 0;
    // Counts the links of the items the layout makes at system starts, which
    // `chainChanges` counts too: while both have moved alike, every change
    // of the chain since was such a link.
    uint32_t layoutMadeLinks = 0;
    // The items in chain order as the last reindexing found them, each
    // item's `chainPosition` its place here. Walks of a long staff ask the
    // memory for the items ahead from it (ChainPrefetch.h); the entries may
    // have gone stale since and are never read through.
    std::vector<StaffItem*> chainOrder;
    // The order a reindexing builds while it still prefetches by the old one
    // (items linked since move the old places on); kept for its memory.
    std::vector<StaffItem*> nextChainOrder;
    // What the last reindexing found on its walk: the performance directions
    // and the clefs, keys and bar lines the system breaking made, in chain
    // order, and whether any note carried a slur mark. The direction spacing,
    // the removal of the system starts and the slur layout of every relayout
    // read them here instead of walking the whole chain for the few there
    // are. The lists are good only while `chainChanges` is what it was then;
    // the slur marks only within the relayout that reindexed (flags change
    // in place).
    struct ReindexFindings {
        std::vector<StaffItem*> directions;
        std::vector<StaffItem*> systemStarts;
        bool slurMarks = false;
        uint32_t chainChanges = 0;
        bool known = false;
    };
    ReindexFindings reindexFindings;
    bool ReindexFindingsCurrent() const { return reindexFindings.known && reindexFindings.chainChanges == chainChanges; }
    // The accidentals the reindexing before the relayout's breaking worked
    // out, for the layout and the reindexing after the breaking, which check
    // the same notes against the same tables again. Between them only the
    // layout passes and the breaking run, which change no pitch, no flag an
    // accidental reads and no table copy; while the chain, the generation and
    // the relayout are the same and no note's check moved an earlier
    // member's accidental offset (`offsetsMoved`, counted by the check),
    // every note's sign and table copy are the ones a check would give, and
    // the staff's table and spelling at the walk's end are kept here. The
    // reindexing after the breaking takes them and forgets them.
    struct WalkedAccidentals {
        AccidentalTable tableAtEnd{};
        uint16_t spellingAtEnd[13] = {};
        uint64_t generation = 0;
        uint32_t chainChanges = 0;
        uint32_t layoutMadeLinks = 0;
        uint32_t relayout = 0;
        uint32_t offsetsMoved = 0;
        bool known = false;
    };
    WalkedAccidentals walkedAccidentals;
    bool WalkedAccidentalsStand() const;
    // As above, but for the chain, which may since have taken system-start
    // items the layout made and nothing else: the walked accidentals then
    // stand while each of those items leaves the table, the clef and the key
    // as they were, which the reindexing after the breaking checks.
    bool WalkedAccidentalsStandOverLayoutLinks() const;
    // The directions above when they are still the chain's, else null.
    const std::vector<StaffItem*>* KnownDirections() const
    {
        return ReindexFindingsCurrent() ? &reindexFindings.directions : nullptr;
    }

    // ---- staff list, layout and placement at beats (SongStaffList.cpp,
    // StaffLayout.cpp, StaffPlacement.cpp) --------------------------------------------
    static constexpr uint32_t kOneLineGuide = 1u << 8;  // puts the staff below into range mode
    static constexpr uint32_t kLockedModel = 1u << 12;
    static constexpr uint32_t kGuideHandingDown = 1u << 11;
    // Not editable, edit-locked, or an example staff.
    bool IsReadOnlyForStudent() const { return IsEditLocked() || (flags & kStaffExample); }
    // A click made the staff active: it becomes the song's active staff and
    // ends a pending staff merge.
    void MakeActive();
    // Lays out the whole staff.
    virtual void Layout();
    // Places the items on the song's beat grid from the timing start item,
    // pushing beats right where the items need room, up to the first item
    // past `last`.
    virtual void LayoutRange(int first, int last);
    // Moves the items to the positions of their beats once the grid is final;
    // with the whole range the staff's layout width and content end
    // follow. Runs BeatPlacement.
    void PlaceItemsAtBeats(int first, int last);
    // Records in the beat table the system of every beat.
    void RecordBeatSystems();
    // The connects-below bit of one bar line from barConnection: 0 every bar
    // line, 1 those that end a system or the staff, 2 leaves it alone.
    void ApplyBarlineConnectionTo(StaffItem* bar);

    // ---- operations on selected items (StaffSelectedItems.cpp) ---------------------
    // The operation codes of ModifySelectedItems.
    enum SelectedItemsCode : int16_t {
        kSetAccidental = 1,     // value 0 to 5; 0 the accidental of the key and measure
        kMovePitch = 2,         // +1 or -1 a staff step, else the new pitch code
        kSetNoteValue = 3,      // 1 the current item type, 2 one value longer, 3 shorter
        kSetClef = 4,           // 1 the staff's clef, else number x 256 + offset
        kSetKey = 5,            // 1 the staff's key, else scale x 256 + key signature code
        kSetMeter = 6,          // 1 the staff's meter, else four bytes from the highest
        kSetBarType = 7,
        kSetStemDirection = 8,  // 0 up, else down
        kBeam = 9,              // 0 unbeams
        kTie = 10,              // 0 unties
        kSlur = 11,             // 0 unslurs
        kNoOperation = 12,
        kSetTuplet = 13,        // count x 256 + "in the time of"; 0 removes
        kSetArticulation = 14,  // articulation bits; 0 clears them
        kTranspose = 15,        // by pitch codes
        kMakeGrace = 16,
        kClearGrace = 17,
        kMakeCue = 18,
        kClearCue = 19,
        kSetDirectionType = 20, // from a tool number
        kSetSymbolType = 21,    // from a tool number
    };
    // Applies one operation to the selected items; true when anything
    // changed in a way that needs the song laid out again (beams, ties, rest
    // moves and whole-measure rest changes do not count). Bad values change
    // nothing and answer false.
    bool ModifySelectedItems(int16_t code, int32_t value);
    // Selects every item but the clefs, key and time signatures that start
    // the chain.
    void SelectAll();

    // ---- automatic bar lines (StaffBarLines.cpp) ------------------------------------
    // Rewrites the bar lines from the time signatures: a bar line wherever a
    // measure is full, notes and rests across a bar line split into tied
    // parts, misplaced bar lines removed, rests and tied notes joined and
    // voice 1 regrouped by beats. Always true.
    bool Autobar();
    // The first note or rest (after the first item) whose time of the last
    // timing pass is `ticks`; null once a later time is passed.
    StaffItem* FindNoteOrRestAtTime(int ticks);
    // Deletes every item marked for removal (flag bit 20).
    void DeleteMarkedItems();
    // Joins adjacent rests, and tied notes of one pitch, whose summed
    // length is one written value.
    void MergeRestsAndTiedNotes();

    // ---- automatic beams, stems and slur curves (StaffBeams.cpp) ------------------
    // Rebuilds every beam: the eighths and shorter values of each beat form
    // one group per voice.
    void Autobeam();
    // Stem directions: beam groups follow their first note, the rest the
    // automatic direction; unisons in a chord get opposite stems.
    void Autostem();
    // Lays out the curve of every slur.
    void LayoutSlurs();
    // Beams voice 1 by beats only (notes transcribed from a recording).
    void BeamByBeats();

    // ---- voice lookups and model staves (StaffVoices.cpp) -------------------------
    // The first note of the voice that starts at or after the tick; count
    // grows by every primary item entered and start takes the start of the
    // last note or rest passed. Null without one.
    StaffItem* FindItemSoundingAt(int voice, uint32_t tick, int32_t* count, uint32_t* start);
    // The note of the voice sounding at the tick: tie state 1 when it sounds
    // on from before, else its backward tie. Out-parameters keep their values
    // without a result (the measure number is written at every bar line).
    StaffItem* FindNoteSoundingAt(int voice, uint32_t tick, uint32_t* reserved, uint16_t* tieState, uint32_t* start,
                                  uint16_t* measureNumber);
    // Every note in chain order with the start and end the voice walks give
    // it and the measure number of the last bar line before it (1 before
    // the first), so a caller can index the voices in one walk.
    void ForEachVoiceNote(
        const std::function<void(StaffItem* note, uint32_t start, uint32_t end, uint16_t measureNumber)>& visit);
    // This staff's first note or rest at the item's beat and beat offset; a
    // note there that is tied backward gives null.
    StaffItem* FindMatchingItemAtBeat(StaffItem* item);
    // Primary items whose evaluation marks (highlight) or grading marks
    // (markBits) are set; a note's fixed bit is no mark.
    int32_t CountMarkedItems() const;
    // Each bar line of the model gives its type to this staff's bar line at
    // the same beat and offset.
    void CopyBarTypesFrom(Staff* model);
    StaffItem* FindBarAfterBeat(int beat) const;
    // Completes the staff with hidden placeholder measures: after the model's
    // bar lines, else up to the song's first chord symbol.
    void FillWithMeasureRestsLike(Staff* model);
    // The notes take the pitch the guide sounds at their place, on a grid of
    // 24 cells per beat.
    void AlignWithGuide(Staff* guide);
    // Deletes the rests at the start that fill whole beats.
    void TrimLeadingBeatRests();
    // Deselects everything and pairs each slur start with the next slur end.
    void RelinkSlurs();

    // ---- rhythm transcription of a recorded beat (instruments/RhythmTranscription.cpp)
    // Writes one beat's onsets (records first to last, exclusive; last equal
    // to first means the first record alone) after the held note, as the
    // rhythm pattern their count, the grid code and the beat choose; answers
    // whether anything was written. A beat of another length than the eighth,
    // quarter, dotted quarter, half or dotted half writes nothing.
    bool TranscribeBeat(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first, int32_t last,
                        const MeterDefinition& meter, int32_t grid, StaffItem* heldNote, int32_t position);
    // The beat's onsets as a 32-slot mask, slot k (from the beat start) in
    // bit 31 - k; a first record that came late sets slot 0.
    static uint32_t OnsetMask(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first,
                              int32_t end, int32_t span, int32_t beatStart);
    // Appends the pattern's items: one note per onset time, chords for equal
    // times, a late start as the held note's tie or a rest.
    void EmitTranscribedNotes(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first,
                              int32_t last, const TranscriptionPattern& pattern, StaffItem* heldNote);
    // A stand-in that tests install to see what the song hands the
    // transcription; null runs the transcription itself.
    using BeatTranscriber = bool (*)(Staff& staff, const std::vector<std::unique_ptr<RecordedEvent>>& records,
                                     int32_t first, int32_t last, const MeterDefinition& meter, int32_t grid,
                                     StaffItem* heldNote, int32_t position);
    static BeatTranscriber beatTranscriber;

    // ---- roles for activities (StaffRoles.cpp) ----------------------------------------
    static constexpr uint32_t kPlaysWithStudent = 1u << 1;    // the options panel's switch
    static constexpr uint32_t kHideDuringQuestions = 1u << 7;
    static constexpr uint32_t kPitchesShown = 1u << 10;       // a one-line staff draws real pitches
    static constexpr uint32_t kOneLineDisplay = 1u << 13;
    static constexpr uint32_t kExampleSetUpMark = 1u << 14;
    static constexpr uint32_t kSoundsWithStudent = 1u << 17;
    static constexpr uint32_t kNoLinesDuringQuestions = 1u << 22;
    // Bits of the options word.
    static constexpr uint32_t kOptionLineCountMask = 0x7;
    static constexpr uint32_t kOptionLineCountSet = 1u << 4;
    static constexpr uint32_t kOptionHidden = 1u << 7;
    static constexpr uint32_t kOptionQuestionShown = 1u << 8;
    static constexpr uint32_t kOptionMusicHidden = 1u << 9;
    // What StashHiddenFlags changed, so that RestoreHiddenFlags gives back
    // exactly that and leaves what the options panel set alone.
    enum : uint8_t {
        kStashMovedHideFlag = 1,   // flags bit 7 went to the options word
        kStashSetHidden = 2,       // options bit 7 was clear before
        kStashSetLineCount = 4,    // options bit 4 was clear before
    };
    uint8_t stashedHiddenFlags = 0;

    void MarkAsStudentStaff();
    void UnlockAsStudentStaff();
    void MarkAsGuidedStudentStaff();
    void SetStudentAndBit14Flags();
    void MarkAsExampleStaff();
    void MarkAsLockedModelStaff();
    // One line, notes drawn on it without pitch, not editable.
    void MakeOneLineStaff();
    // Whether every note is drawn on the staff's one line, whatever its pitch.
    bool DrawsNotesOnTheLine() const { return (flags & kOneLineDisplay) && !(flags & kPitchesShown); }
    void LockAsPlayAlongStaff();
    void LockEditing();
    void UnlockEditing();
    // A question staff draws with its stored line count (none unless set).
    void MarkAsQuestionStaff();
    void UnmarkQuestionStaff();
    // Shows every item again and ends the question marks.
    void RevealQuestionStaff();
    // Before a question: a staff hidden during questions is hidden, a staff
    // without lines during questions takes its stored line count.
    void StashHiddenFlags();
    void RestoreHiddenFlags();
    // A generated example on a percussion staff (instrument 129): notes move
    // to the pitches the drum map plays.
    void AdjustExamplePitches();

    // ---- labels, notation types and hidden music (StaffLabels.cpp) -----------------
    // Hides every item but clefs, keys, time signatures, bar lines and
    // ending brackets, and marks the music hidden.
    void HideMusic();
    void HideTimeSignatures();
    void HideBarLines();
    void HideEndingDirections();
    // Interval names between successive notes as answer labels.
    void AddIntervalLabels();
    // Mode 1 solfege, 2 fixed do, 4 degrees, other modes pitch names.
    void AddNoteLabels(int mode);
    // Deletes the generated interval marks and redraws.
    void RemoveIntervalLabels();
    // Answer labels become empty boxes that the student fills.
    void RefreshItemLabels();
    void ShowAllLabels();
    void HideTypedLabels();
    void MarkTypedLabelsForExample();
    // Label kind of the first item whose label has one; 0 for none.
    int GetFirstLabelKind() const;
    int CountTypedLabels() const;
    // Appends, for every label with a kind, its shown text and its three
    // alternatives, the empty ones left out.
    void CollectLabelTexts(std::vector<std::wstring>& texts) const;
    void AssignLabelKindsFromList(const std::vector<std::wstring>& names);
    // The 1-based entry that the last labelled item's shown text equals; 0 for none.
    int FindLabelChoiceIndex(const std::vector<std::wstring>& names) const;
    // Stores the type and sets its notation bits of the flags word.
    void SetNotationType(int type);
    // Notes and chord members choose their head and flag glyphs again.
    void RefreshNoteGlyphs();

    // ---- guide staff (GuideStaff.cpp) ------------------------------------------------
    // The first note shows again, with the guide's first pitch when the guide has one.
    void RevealFirstNoteFromGuide();

    // ---- text chain passes and lyric line queries (StaffText.cpp) ----------------
    // Links the text item (owned afterwards) after the last one.
    void AppendTextItem(TextItem* item);
    // trunc((line - 1) x spacing + yPosition - baseline): the line's baseline
    // below the system top.
    int32_t GetLyricLineOffset(int line) const;
    bool HasLyrics() const;
    // FindAnchorNoteAt by the items' times.
    StaffItem* FindAnchorNoteAtTime(int32_t time) const;
    // Lays out the text items of the beat range; empty ones are deleted.
    void LayoutTextItems(int32_t first, int32_t last);
    void LayoutTextItemsAll();
    // Before the notes are spaced: each note under which a lyric syllable
    // stands takes the room its words need (see LayoutWalk). False when no
    // note took any.
    bool ClaimLyricRoom(uint32_t pass);
    // Each lyric syllable moves to its anchor note's time, layout x and beat.
    void ReanchorTextItems();
    // Lowers every lyric line to at most the line count; the highest line in
    // use afterwards, 0 for none.
    int32_t ClampLyricLines();
    // The text items whose anchor note (or they themselves) lies on the page.
    void DrawTextItemsForPage(int32_t page);
    void HideTextItems();
    void ShowTextItems();

    // ---- playback lead-in and resting points (StaffQueries.cpp) -------------------
    // 1 when the first note of the chain is a grace note drawn with a slash, else 0.
    int StartsWithSlashedGrace();
    // The beat just after the first bar line, from bar line `measure` on (the
    // first bar line counts 2), after which the song's chord is the tonic
    // chord of the bar line's key. Without one the whole chain is searched
    // once more; 1 when that finds none either.
    int32_t FindNextTonicBarBeat(int measure);

    // ---- staff transforms (StaffTransforms.cpp) ------------------------------------
    // The transposition, inversions and reversals work on the selected notes
    // when some note is selected, else on every note; none lays the song out
    // or saves an undo state (the callers do). Results stay real pitches:
    // octaves fold into 1 to 375 and a spelling that would need a triple
    // accidental takes the neighbouring letter.
    int32_t GetHighestPitch();
    // 0 without notes, or when no note has a pitch below 1000.
    int32_t GetLowestPitch();
    // Every note and chord member, selection or not.
    void TransposeByPitchCodes(int delta);
    void TransposeNotes(int steps);
    // Diatonic inversion around the first note, spelled in each note's key.
    void InvertMelody();
    // Exact inversion in pitch codes around the first note.
    void InvertMelodyExact();
    // Ties that end up joining two different pitches are dropped.
    void ReversePitches();
    void ReverseRhythms();
    // Every key signature moves to the key whose tonic lies delta away (a
    // C major signature is made first when none is in force at beat 1);
    // then the song is laid out again.
    void TransposeKeySignatures(int delta);
    // A real transposition of the staff: every note and every key signature
    // by delta. A section whose moved key has no signature (G sharp major)
    // takes the enharmonic key (A flat major) and its notes are respelled
    // with it, so that signature and notes agree; the staff's key becomes
    // that of its start and the song is laid out again.
    void TransposeWithKeys(int delta);
    // The pitch codes that spell chromatic steps 1 to 12 (from A) in a key,
    // as the staff's own key spelling is built; entry 0 unused.
    static void ComputeKeySpelling(const KeyDefinition& from, uint16_t out[13]);
    // The music changed by a transform: stamped, the song changed and unsaved.
    void MarkTransformed();

    // ---- accidental interpretation (StaffAccidentals.cpp) --------------------------
    // Respells every note from its sound, key and melodic context and decides
    // the accidentals shown, measure by measure. The sounds stay; `key` and
    // `accidentalState` are left as the end of the staff left them.
    void InterpretAccidentals();
    // The notes tied on from the note take its spelling.
    void PropagatePitchAlongTie(StaffItem* note);

    // ---- cadence of a generated melody (StaffCadence.cpp)
    // The last measure becomes the tonic nearest the composer's closing
    // pitch, held for the whole measure (tied values where no one value
    // fills it: w~q in 5/4), and the note before it a neighbour of the tonic
    // (or the dominant below), all fixed and tied to nothing outside the
    // tonic; a trim above 0 also deletes what stands between the tonic and
    // the next bar line. The song is laid out again.
    void AdjustGeneratedMelodyForActivity(int trim);
    // Every tie of the staff goes but those between fixed notes of one
    // pitch: the tied values of the closing tonic.
    void ClearTiesButClosingTonic();

    // ---- accompaniment from chord symbols (SongAccompaniment.cpp)
    // Deselects everything, then selects the notes and rests whose time lies
    // in [from, to), walking from the first one.
    void SelectNotesAndRestsBefore(int32_t from, int32_t to);

    // ---- staff drawing in the scrolling view (StaffDrawing.cpp, StaffDrawingMarks.cpp)
    static constexpr uint32_t kDisplayEvaluationMarks = 1u << 6;
    static constexpr uint16_t kLabelColourBlue = 348;
    uint32_t displayFlags = 0;          // bit 6: the notes' evaluation marks are shown
    float drawingBaseline = 0;          // B: the five lines lie at B + 72 to B + 120
    std::vector<int32_t> lineStarts;    // x where a staff-line segment starts, in drawing order
    std::vector<int32_t> lineEnds;      // x where a segment ends
    uint8_t lineOpenAtStart = 0;        // a segment was open where the last pass began
    int32_t pageXShift = 0;
    // Where the slurs and beamed groups of each voice (1 to 8; others use
    // entry 1) started, for the length of one pass.
    struct ChordStarts {
        StaffItem* slur[9] = {};
        StaffItem* beam[9] = {};
    };
    // Bits 0-2 of the options word; any count other than 5 also sets bit 4.
    void SetLineCount(int count);
    // The stored count when bit 4 is set, else 5.
    int GetLineCount() const;
    // x is one of the segment starts of the last pass.
    bool HasLineStartAt(int32_t x) const;
    // The song's view type; 1 without a song.
    int GetViewType() const;
    // The scrolling pass over the redrawn rectangle (panorama view).
    void DrawInContext(const Platform::CGRect& dirty);
    // What lets the scrolling pass start at the visible area instead of the
    // first item: the chain heads in order, the greatest x up to each and
    // the least x from each on (x as the pass computes it), and the places
    // of the heads whose effect outlasts them (clefs, keys, meters, segment
    // bars and the symbols deferred to the next drawn item). It holds for
    // the chain and the placement it was built from.
    struct PaintIndex {
        // What the index was built from: the chain's state and the song's relayouts.
        struct Source {
            uint64_t generation = 0;
            uint32_t chainChanges = 0;
            uint32_t itemCount = 0;
            uint32_t relayouts = 0;
            const StaffItem* first = nullptr;
            const StaffItem* last = nullptr;
            bool operator==(const Source&) const = default;
        };
        bool built = false;
        Source source;
        int32_t stampedHeight = 0;  // the system height last given to the items
        std::vector<StaffItem*> heads;
        std::vector<int32_t> greatestX;
        std::vector<int32_t> leastX;
        std::vector<uint32_t> lasting;
    };
    PaintIndex paintIndex;
    // Rebuilds the index when the chain or the placement moved on since;
    // answers whether it did. With a height, a rebuild stamps the items as
    // StampPanoramaSystem does in the same walk.
    bool UpdatePaintIndex(const int32_t* stampHeight = nullptr);
    // Every item stands in system 0 of the panorama at the given height, as
    // the items of a scrolling pass are drawn. Playback, markers and hit
    // tests read these fields, so the layout and a height change set them
    // for items off screen too.
    void StampPanoramaSystem(int32_t systemHeight);
    // One chord at x: the head and its members, then the slur and beam
    // groups that end in it; the system offset goes to each member.
    void DrawChord(Platform::DrawingContext* context, StaffItem* head, float x, int32_t systemOffset,
                   ChordStarts& starts, int leftHidden = 0);
    void DrawStaffLabel(Platform::DrawingContext* context);
    void DrawPlayFromMarker(int32_t x, int32_t y);
    // Dashed guides for ledger lines, only while a note tool is chosen and not when printing.
    void DrawLedgerGuides(Platform::DrawingContext* context, float x, float y, float width);
    // Where this staff's lyric guides must end, counted as yPosition is: a
    // little above the top line of the nearest shown staff below; none
    // without one.
    std::optional<double> LyricGuidesEnd() const;
    // The lyric guide lines whose y lies between top and bottom (the redrawn
    // rows): line k at firstLineY + spacing x k; none for a spacing of 0 or below.
    void DrawLyricGuides(Platform::DrawingContext* context, float x, float width, int32_t firstLineY, double top,
                         double bottom);
    void DrawEvaluationMarks(Platform::DrawingContext* context);
    void DrawQuestionMark(Platform::DrawingContext* context);
    void DrawTextItems();
    void DrawAnswerCaption(Platform::DrawingContext* context);
    void DrawStudentCaption(Platform::DrawingContext* context);

    // ---- keyboard editing (SongKeyEditing.cpp)
    // Every selected note and rest takes the value, chord by chord, and its
    // measure keeps its length: time a shorter value frees follows it as
    // rests, a longer one takes the time of the rests after it. A value
    // the measure has no room for stays as it was; false tells of one.
    bool SetDurationOfSelection(int ticks);

    // ---- final bars and measure utilities (StaffFinalBars.cpp)
    // The last item becomes, or is followed by, a final bar line (a thin
    // double bar that ends the segment); a last note or rest shorter than
    // its beat first fills the beat.
    void AppendFinalBar();
    // Deletes every bar line, then re-indexes.
    void RemoveBarLines();
    // Re-times the staff; each note that starts inside its beat and lasts
    // past the beat's offset is split into two notes of the same pitch.
    void SplitNotesAtMeasureEnds();
    // A clicked note or rest inserted after `after` so that its measure
    // never overflows: shortened to the room left, or refused (null) when
    // the measure is full or no value fits.
    StaffItem* InsertItemIntoMeasure(StaffItem* after, int kind, uint32_t code, int pitch);

    // ---- notes clicked into the measures of a barred staff (StaffMeasureEntry.cpp) ----
    // Where a clicked note or rest goes that would follow `after`: past the
    // bar line when `after` ends a measure that notes alone already fill, so
    // the new item opens the next measure; else `after`. Staves without bar
    // lines and guided staves keep `after`.
    StaffItem* EntryPointAfter(StaffItem* after);
    // The measure that `item` (a note or rest just clicked in) joined keeps
    // its length: a rest that filled the measure alone gives way to the
    // item, the rest of the measure after it becomes rests; otherwise the
    // measure's rests give up the item's time, those after it first, then
    // those before it. A measure of notes alone, of several voices or with
    // a multi-measure rest is left as it is, and so is a staff without bar lines.
    void MakeRoomInMeasure(StaffItem* item);
    // Where a note or rest clicked on `rest` goes: in front of it, so that
    // it takes the rest's place and the music after keeps its beats; the
    // rest itself where MakeRoomInMeasure leaves the measure as it is.
    StaffItem* EntryPointOnRest(StaffItem* rest);
    // The measure of `last` keeps its length after the values up to it lost
    // `freed` ticks (a tuplet): rests of that time follow it, so the music
    // after keeps its beats; values that grew (freed below 0) take the
    // time of the measure's rests. Measures MakeRoomInMeasure leaves stay.
    void KeepMeasureLengthAfter(StaffItem* last, int32_t freed);
    // After a recorded rhythm took the place of the staff's music: rests
    // complete the last recorded measure, the measures of `before` (a copy
    // of the items the recording replaced) after the recorded ones follow as
    // they were, and measures of rests make the staff `measures` long. The
    // items of `before` not taken are deleted.
    void ContinueWithMeasuresOf(std::vector<StaffItem*>& before, int measures);
    // Ticks the value of `item` may grow by without overfilling its
    // measure: the rests after it and the time the measure still lacks;
    // -1 where the measure is not kept whole (see MakeRoomInMeasure).
    int32_t RoomAfterInMeasure(StaffItem* item);
    // A value inside a tuplet keeps the tuplet's span: the time it frees
    // follows as rests of its ratio, and a longer one takes the time of the
    // rests of its ratio right after it. TupletRoomAfter gives that time.
    int32_t TupletRoomAfter(StaffItem* item);
    void KeepTupletSpanAfter(StaffItem* last, int32_t freed);
    // Beats of pitched notes and real rests, by the beat of the last time signature.
    int CountBeatsOfPitchedMusic() const;
    // Ticks of the shortest note or rest; a whole note at most.
    int GetShortestDuration() const;
    // Orders the chain by the items' left edges, keeping the order of equal ones.
    void SortItemsByX();
    // Every item's manual horizontal offset becomes 0.
    void ResetItemX();
    // Each note's and rest's offset goes into the song's table under its
    // time, where it is the largest there so far.
    void ContributeKeyedPositions();

    // ---- part extraction (SongExtraction.cpp)
    // A new song holding a copy of this staff (track 0: every voice, else
    // that voice alone as a one-voice staff) is made and shown.
    void ExtractPart(uint32_t track);
    // An unlinked chain, owned by the caller, of copies of the voice's
    // notes and rests, the bar lines and the other items, all in voice 1,
    // with rests in the voice's gaps; null for an empty staff.
    StaffItem* ExtractTrack(uint32_t voice);

    // ---- staff operations for song files, menus and panels (SongRestore.cpp)
    // After a file's items are read: its beam, tuplet and slur flags become
    // beam groups, tuplet objects and slurs again, without messages.
    void RestoreBeams();
    void RestoreTuplets();
    void RestoreSlurs();
    // The MusicXML writer's marks of written text items.
    void ClearTextItemWrittenMarks();
    // The first unwritten free text at the item's beat; null for none.
    TextItem* FindTextAtBeat(StaffItem* item);
    // The last unwritten syllable of the lyric line at the item's beat.
    TextItem* FindLyricAtBeat(StaffItem* item, int line);
    // The staff's texts by beat, in chain order, for a writer that asks at
    // every item: the same answers as the two finds above, without a walk
    // of every text each time. It holds while the texts stay as they were.
    struct TextsByBeat {
        std::unordered_map<int16_t, std::vector<TextItem*>> atBeat;
    };
    TextsByBeat IndexTextsByBeat();
    TextItem* FindTextAtBeat(StaffItem* item, const TextsByBeat& index);
    TextItem* FindLyricAtBeat(StaffItem* item, int line, const TextsByBeat& index);
    // The instrument's General MIDI name in at most 63 UTF-16 units and a 0.
    void GetInstrumentNameUniStr(uint16_t out[64]);
    void SetPartName(const std::wstring& name);
    // The staff owns the chain from then on; a chain it had is not freed.
    void SetFirstTextItem(TextItem* item);
    void AnchorTextItemsToNotes();
    // Whether a selected note from the first selected item on is beamed,
    // inside a slur, or tied forward.
    bool HasSelectedBeamedNote();
    bool HasSelectedSlurMiddleNote();
    bool HasSelectedTiedNote();
    // The first selected text item's font (which marks a text selection),
    // else the staff's text font.
    FontRef GetSelectedTextFont();
    // The selected text items, or all when none is selected, take the font.
    void SetTextFont(FontRef font);
    // The clef and key signature items the header shows; the first drawn beat.
    int32_t GetHeaderDrawInfo(StaffItem** clefOut, StaffItem** keyOut) const;
    // While set, the selection commands show no messages (a file being read).
    uint8_t quietMessages = 0;

    // ---- system start bars (SongChordRows.cpp)
    // The line and the brace or bracket that join this staff to the staves
    // below whose corresponding bars also start a segment at x.
    void DrawInternalStartBarGroup(Platform::DrawingContext* context, int32_t systemIndex, int32_t x,
                                   StaffItem* barItem);

    // ---- staff drawing in page view (StaffPageDrawing.cpp)
    // What DrawPage tells the page view.
    enum PageResult : uint8_t {
        kPageSystemBreak = 1,  // the staff goes on in the next system of the page
        kPageEnded = 2,        // the staff's items ran out, or its page ends here
        kPageNothingMore = 3,  // hidden, empty here, or stopped at the system's width
    };
    // Draws the part of the staff that falls into the song's drawing system
    // of the current page and moves the page start item on to where the next
    // system begins; the first staff also records the system's beat
    // positions. The rectangle does not clip: the whole system is drawn.
    uint8_t DrawPage(const Platform::CGRect& dirty);

    // ---- the staff label at a system of page view (StaffDrawing.cpp)
    // The label in the left margin of the system with that index whose top
    // is at systemTop; DrawStaffLabel is this at the current page's top.
    void DrawStaffLabelAt(Platform::DrawingContext* context, int32_t systemIndex, double systemTop);
    // The chain in order, read as far as walks needed it, for the
    // free-space walks of a relayout pass (Song::FreeSpaceSweep): each entry
    // keeps the greatest beat number and the greatest time of a sign or
    // grace note up to and including its item, so that a walk finds the
    // first item it cannot pass over without reading the items before it.
    struct FreeSpaceIndexEntry {
        StaffItem* item = nullptr;
        int32_t greatestTime = 0;
        int16_t greatestBeat = 0;
        bool grace = false;  // the item is a grace note
    };
    struct FreeSpaceIndex {
        std::vector<FreeSpaceIndexEntry> entries;
        size_t hint = 0;             // where the last search ended; walks come at rising times
        StaffItem* unread = nullptr; // the item after the last entry
        uint32_t chainChanges = 0;   // the chain the entries were read from
        bool built = false;
        bool negativeBeat = false;   // an item's beat is below 0, which reading it may change
        bool placing = false;        // the staff's own placement may move its beats
        bool beatsMoved = false;     // and did
        uint32_t generation = 0;     // counts new readings and the staff's placements
        uint32_t readings = 0;       // counts new readings and splices: an entry's place stands between
        // The entries of the clef and key signature items, for the header
        // widths of the system breaking.
        std::vector<uint32_t> clefEntries;
        std::vector<uint32_t> keyEntries;
        size_t clefHint = 0;         // where the last searches of those lists ended
        size_t keyHint = 0;
    };
    FreeSpaceIndex freeSpaceIndex;
    // For each beat number b, the latest time of a sign (an item that is
    // neither a note nor a rest) whose beat is b or lower: a free-space walk
    // on this staff for a time at or after it finds nothing to walk, so the
    // others' queries pass the staff by without searching its index. The
    // reindexing inside a free-space sweep reads it on its walk; it serves
    // that sweep while the chain is unchanged and the staff's placement
    // moved no beat. Not usable for a chain with a grace note or a beat
    // below 0, whose walks the index answers as before.
    struct LatestSignTimes {
        std::vector<int32_t> byBeat;
        uint32_t sweep = 0;
        uint32_t chainChanges = 0;
        bool usable = false;
        // The walk's part, item by item in chain order, and its end.
        void Take(StaffItem* item);
        void Finish(uint32_t ofSweep, uint32_t chain);
    };
    LatestSignTimes latestSignTimes;
    // The table above when it serves the sweep under way, else null.
    const LatestSignTimes* CurrentLatestSignTimes() const;
    // The bar lines the last placement met, in order, when it walked the
    // whole chain from its first item: bar-line alignment lists them from
    // here while the chain is unchanged instead of reading every item.
    struct PlacedBars {
        std::vector<StaffItem*> bars;
        uint32_t chainChanges = 0;
        bool whole = false;
    };
    PlacedBars placedBars;

private:
    // The timing pass sets the staff's running state through its private operations.
    friend class StaffTimingPass;
    // The text item AppendTextItem linked last and the head of the text
    // chain then: while the head is the same and the item still ends the
    // chain, the next one goes after it without a walk over the chain.
    // Taking text items out forgets it.
    TextItem* m_appendedText = nullptr;
    TextItem* m_appendedTextHead = nullptr;
    // ReindexItems and ReindexItemsBeforeBreaking: the walk, with or without
    // the song's system offsets.
    uint32_t Reindex(bool withSystemOffsets);
    // The walk; `kChainAsLastWalked` when no link or unlink came since the
    // last reindexing, whose chain order, places, backward links and
    // directions then stand as they are. It returns nothing when the accidentals
    // walked before turn out not to stand over an item the layout linked
    // since: the walk is then made again, which works them out.
    template <bool kChainAsLastWalked>
    std::optional<uint32_t> ReindexWalk(bool withSystemOffsets);
    // The part of ForgetItem that every item needs; the staff's lists of
    // items (system and page breaks, text anchors) are left to the caller.
    void ForgetItemPlaces(StaffItem* item);
    // Takes the items that `named` names out of the break lists and the
    // text anchors.
    template <class Named>
    void ForgetListedItems(const Named& named);
    // While a DeletionBatch lives: the items ForgetItem has forgotten but
    // for the lists, which the batch clears of them all at its end.
    std::unordered_set<const StaffItem*>* m_deletionBatch = nullptr;
    // UnlinkItem past its check and ForgetItem: the links, ends, count and
    // generations.
    void DetachItem(StaffItem* item);
    // The storage of destroyed system-start items, by size; freed with the staff.
    class SpareItemStorage {
    public:
        SpareItemStorage() = default;
        SpareItemStorage(const SpareItemStorage&) = delete;
        SpareItemStorage& operator=(const SpareItemStorage&) = delete;
        ~SpareItemStorage();
        void Keep(void* storage, size_t size);
        // Null when none of the size is kept.
        void* Take(size_t size);

    private:
        std::vector<std::pair<size_t, std::vector<void*>>> m_bySize;
    };
    SpareItemStorage m_spareItemStorage;
    // The insertion item, or the item at insertionIndex (from 1; the last
    // item for a shorter chain); null for index 0 or an empty chain.
    StaffItem* InsertionItemByIndex() const;
    // An empty chain takes the item as its only item; without `after` the
    // item goes to the front and the insertion index becomes 1. True when
    // either happened.
    bool LinkFirstOrAtFront(StaffItem* after, StaffItem* item);
    // The item becomes the insertion item; the old one is kept as the previous.
    void StoreInsertionItem(StaffItem* item);
    // The song plays again from a rebuilt record and renews its keyed offsets.
    void MarkChangedWithKeyedOffsets();
    // The accidental state from the running key of the timing pass.
    void ResetAccidentalsToKeyInForce();
    // Moves the notes and rests before the first bar line on by the pickup
    // remainder when it is not a whole number of beats.
    void ShiftPickup(int last, int beatTicks);
    // The end of a press that names an item: the key at the insertion point,
    // the voice, the shift extension and the activity's say over the kind.
    StaffItem* FinishPress(StaffItem* candidate);

    // The item itself when it is a note, else the next note; null for none.
    static StaffItem* FirstNoteFrom(StaffItem* item);
    // The last of the clef, key and time signature items that start the
    // chain; null when it starts otherwise.
    StaffItem* LastLeadingSignature() const;
    // Deletes one item through the removal path, the insertion points that
    // named it moving to the item before.
    void DeleteKeepingPlace(StaffItem* item);
    // Rests of `length` ticks in `voice` after `place`, which stands
    // `position` ticks into its measure: each the largest value that fits
    // and starts on a multiple of itself.
    // With a tuplet ratio, `length` is the time the rests take, and their
    // values are those of that ratio.
    void PutRestsAfter(StaffItem* place, int32_t position, int32_t length, int voice, RhythmWord ratio = {});
    // InsertClipboardItems without its reindexing and timing: false when it
    // returns before them.
    bool LinkClipboardItems(StaffItem* chain);
    // The reindexing and timing after items went in.
    void RetimeAfterInsertion();
    // MakeRoomInMeasure on a staff whose meters in force are current, with
    // whether it has bar lines: whether the measure stays as it is (it is
    // not kept whole), holds no rest to give way, or was fitted. Before it
    // changes the measure it calls `beforeChanging` with whether rests
    // before the item change.
    enum class MeasureFit { kLeft, kNoRests, kFitted };
    MeasureFit FitIntoMeasure(StaffItem* item, bool barred, const std::function<void(bool)>& beforeChanging = {});
    // The paste of PasteIntoMeasures (StaffMeasureEntry.cpp).
    class MeasurePaste;
    void DeleteItemsOfKind(int16_t kind);
    // Every text item, or those on a lyric line.
    void SelectTextItems(bool lyricsOnly);
    // Deletes the selected members after a chord's head; prev takes the
    // insertion points that named one.
    void DeleteSelectedChordMembers(StaffItem* head, StaffItem* prev);
    // Deletes a selected chain item; its first unselected member, when
    // there is one, takes its place and is returned.
    StaffItem* DeleteSelectedChainItem(StaffItem* item);
    // The measure length the fill completes after a meter.
    int32_t FillLength(const MeterDefinition& meter, int32_t beatTicks, bool firstMeasure) const;
};

template <class Item, class... Args>
Item* Staff::NewSystemStartItem(Args&&... args)
{
    void* storage = m_spareItemStorage.Take(sizeof(Item));
    if (!storage)
        return new Item(std::forward<Args>(args)...);
    try {
        return new (storage) Item(std::forward<Args>(args)...);
    } catch (...) {
        m_spareItemStorage.Keep(storage, sizeof(Item));
        throw;
    }
}

} // namespace CantavoCore
