#pragma once
// A rest of the score: built like a note without pitch. It has a written
// value with dots, a tuplet ratio and tuplet mark, a voice and a chord chain
// (a rest can head a chord whose further members are notes or rests of other
// voices, and can be a member of a note's chord). Beyond the note it knows a
// rest worth one beat of the meter (type 9), a whole rest that fills and is
// centred in its measure, and a multi-measure rest that shows its count.

#include "core/items/OutOfLineFields.h"
#include "core/items/StaffItem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace CantavoCore {

// Duration types beyond the note's eight.
constexpr int kRestHundredTwentyEighth = 8;
constexpr int kRestBeat = 9;

// Item codes of rests: 176 + type for types 0-7 (0x2000 added when dotted),
// 191 for types 8 and 9, 195 for a multi-measure rest.
constexpr int16_t kRestCodeBase = 176;
constexpr int16_t kRestCodeShort = 191;
constexpr int16_t kRestCodeMultiMeasure = 195;

// What a rest keeps that only drawing, mouse editing and the song file read
// (see StaffItemRest::Rare).
struct RestRareFields {
    std::wstring countText; // empty: the decimal measureCount is shown
    int32_t extraLong = 0;  // kept in the record only
    uint32_t fillerLength = 0;
    float dragY = 0;
    float dragX = 0;
    int32_t dragAxis = 0; // 0 none yet, 1 horizontal, 2 vertical
    uint8_t extraByte1 = 0;
    uint8_t extraByte2 = 0;
    bool tupletHit = false;
    bool dragHighlight = false;
    bool dragLocked = false;
    bool moved = false;
};

// What the timing pass keeps of a rest for editing (see
// StaffItemRest::VoiceEnds).
struct RestPassFields {
    uint32_t voiceEnds[9] = {};

    // Taken from blocks of their own, as the note's.
    static void* operator new(std::size_t size);
    static void operator delete(void* record) noexcept;
};

class StaffItemRest : public StaffItem {
public:
    // Duration type 0-9, one dot or none, the staff (may be null).
    StaffItemRest(int durationType, bool dotted, Staff* onStaff);
    // The form the record reader fills: a quarter rest without a staff.
    StaffItemRest();
    ~StaffItemRest() override;

    // ---- the rest's own fields, in order --------------------------------------
    float beatLength = 0;
    int32_t durationType = 3;
    bool dotted = false;
    bool doubleDotted = false;
    RhythmWord tupletRatio;
    int32_t voice = 1;
    uint16_t measureCount = 2;
    // The most measures a multi-measure rest stands for: what a score can
    // show, whose beat numbers are 16 bits (at most 32767 measures of one
    // beat). Counts read or set beyond it are held to it.
    static constexpr int kMaxMeasureCount = 32767;
    int16_t yOffset = 0;        // drawn glyph's displacement, positive downward
    int16_t centringShift = 0;  // centres a measure rest between its neighbours
    // Whole staff spaces that move a rest the user has not moved clear of
    // the other voices' notes sounding with it, positive downward; set by
    // each drawing, never stored.
    int16_t voiceShift = 0;
    StaffItem* nextInChord = nullptr;
    StaffItem* chordHead = nullptr;
    Tuplet* tuplet = nullptr; // owned

private:
    OutOfLineFields<RestPassFields> passFields;

public:
    int32_t beatOffset = 0;

    // Each voice's position as the rest's chord begins, in a record of its
    // own, as the note's (StaffItemNote::VoiceEnds).
    const uint32_t* VoiceEnds() const { return passFields.Get().voiceEnds; }
    uint32_t* VoiceEndsForWrite() { return passFields.ForWrite().voiceEnds; }

    // The count's text, the mouse's drag state and the record's seldom used
    // fields, which no pass of the layout reads: in a record of their own,
    // made on the first write of a value other than the default, read as the
    // defaults while there is none.
    const RestRareFields& Rare() const { return rareFields.Get(); }
    RestRareFields& RareForWrite() { return rareFields.ForWrite(); }
    // Sets one of them, making no record to hold a default.
    template <typename T, typename V>
    void SetRare(T RestRareFields::*field, V value)
    {
        rareFields.Set(field, value);
    }

    // Frame metrics of the rest glyph an item code names (dots ignored):
    // false for a code that names no rest glyph.
    static bool GlyphMetrics(int code, int* width, int* height);

    // The size of the frame its glyph is drawn into.
    Platform::CGSize DrawnGlyphSize();

    // ---- overrides -----------------------------------------------------------------
    void SetStaff(Staff* newStaff) override;
    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    void DrawAgain(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    float ScaleByDuration(int n) override;
    int32_t CalculateWidth() override;
    int32_t CalculateChordWidth() override;
    StaffItem* Duplicate() const override;
    StaffItem* Copy() const override;
    StaffItem* CopySelected() const override;
    void SetTupletRatio(RhythmWord ratio) override;
    void GetTupletRatio(RhythmWord* out) override;
    bool IsSameTupletRatio(const RhythmWord& ratio) override;
    bool IsTuplet() override;
    bool HasTupletRatio() override;
    StaffItem* GetNext() const override;
    StaffItem* GetPrevious() const override;
    StaffItem* GetNextInChord() const override;
    void SetNextInChord(StaffItem* item) override;
    StaffItem* GetChordHead() override;
    void SetChordHead(StaffItem* head) override;
    bool HasNextInChord() override;
    void ArrangeChord(Staff* onStaff) override;
    void RemoveFromChord(StaffItem* member) override;
    int32_t SetDurationFromTicks(int32_t ticks) override;
    int32_t SetDurationAtMostTicks(int32_t ticks) override;
    StaffItem* GetPrimaryItem() override;
    int GetChordVoice() override;
    void JoinChord(StaffItem* item) override;
    void AddToChord(StaffItem* item) override;
    StaffItem* DuplicateRest() override;
    void SetDurationCodeForChord(uint16_t code) override;
    void SetGlyphForDuration() override;
    int GetVoice() override;
    void SetVoice(int newVoice) override;
    void SetDurationCode(uint16_t code) override;
    void SetMeasureCount(int n) override;
    int GetRestBarCount() override;
    int GetRestMeasureCount() override;
    int GetDurationUnits() override;
    uint16_t GetDurationCode() override;
    int GetDurationType() override;
    int32_t GetDurationTicks() override;
    int32_t GetTiedDurationTicks() override;
    StaffItem* FindChordMemberByVoice(int forVoice) override;
    StaffItem* FindNextByVoice(int forVoice) override;
    void ClearHiddenFlag() override;
    bool SelectChord() override;
    bool IsAnySelected() override;
    StaffItem* FirstSelected() override;
    void Deselect() override;
    void DeselectChord() override;
    void DeselectChordExcept(StaffItem* item) override;
    StaffItem* FirstNoteInChord() override;
    int CountNotesInChord() override;
    int CountPitchedMembers() override;
    bool FitsDuration(int32_t ticks) override;
    int32_t ChangeChordDuration(int32_t ticks) override;
    int32_t ChangeDuration(int32_t ticks) override;
    int32_t GetBeatOffset() override;
    void SetBeatOffset(int32_t offset) override;
    bool IsDotted() override;
    void SetTime(int32_t ticks) override;
    void SetTimeForChord(int32_t ticks) override;
    int GetSpacingFactor() override;
    void SetSpacingFactor(int value) override;
    void ScaleSpacingForChord(int value) override;
    int VoiceOfLongestMember() override;
    int LowerVoiceOf(int forVoice) override;
    void ClearVoiceArray() override;
    void FillVoiceArray(uint32_t positions[9], ChordMembers::VoiceLookback* lookback = nullptr) override;
    int VoiceEnteringChord() override;
    StaffItem* PreviousInVoiceWithinMeasure() override;
    bool IsVoiceAbove(int forVoice) override;
    bool MembersLastLikeVoice(int forVoice) override;
    void MergeChordVoices(StaffItem* otherFirst, int n) override;
    int VoiceForInsertion(int forVoice) override;
    int SelectedChordStemVote() override;
    StaffItem* ChordLowestSelected() override;
    StaffItem* ChordHighestSelected() override;
    void ComputeCentringShift() override;
    // The part of the centring shift the drawing gives the rest's frame.
    double DrawnCentringShift() const;
    void SetLayoutX(int32_t x) override;
    int GetChordX(Staff* onStaff) override;
    void MakeCue() override;
    void ClearGraceAndCue() override;
    void CopyGraceCueFrom(StaffItem* item) override;
    bool IsBeamedRest() override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    void SetFillerLength(uint32_t ticks) override;
    void DeleteChordMembers() override;
    StaffItem* PreviousNote() override;
    StaffItem* PreviousNoteOrRestOfVoice(int forVoice) override;
    StaffItem* PreviousInMeasureOfVoice(int forVoice) override;
    bool HasWidth() override;
    bool IsNoteOrRest() override;
    bool MouseDownAt(Point2D point) override;
    bool MouseDown(double x, double y) override;
    void MouseDraggedTo(Point2D delta) override;
    void MouseDragged(double dx, double dy) override;
    void MouseUp() override;
    void MoveBySteps(int n) override;
    void AttachTuplet(int ratio) override;
    void DrawTuplet(Platform::DrawingContext* context, StaffItem* last) override;
    void SetTupletObject(Tuplet* newTuplet) override;
    Tuplet* GetTupletObject() override;
    void ShowTupletInfo() override;
    bool IsHandleGrabbed() override;
    void ShowInfoPanel() override;
    void SetFreeDrag(uint8_t on) override;
    void SetGeometryForChord(const AccidentalTable& state) override;
    void CheckAccidentalsForChord(Staff* onStaff) override;

private:
    OutOfLineFields<RestRareFields> rareFields;
    // Copies the rest's own fields (not the links, the tuplet or the label).
    void CopyRestFieldsFrom(const StaffItemRest& other);
    // A copy of this rest alone: fields, tuplet and label; its own head.
    StaffItemRest* CopyAlone() const;
    // The chord head; a rest without one heads its own chord.
    StaffItem* Head();
    // Ticks of one measure of the meter in force.
    int32_t MeasureTicks();
    // The rest's code for its type and dot: 176 + type (+ 0x2000), or 191.
    int16_t GlyphCode() const;
    // Takes the type and dot of a written value's duration code, without
    // double dots, and the glyph for it.
    void TakeWrittenValue(uint16_t durationCode);
    // The horizontal space of one beat: the song's, or 35 without a song.
    int32_t SpacingForOneBeat();
    // The displacement, in whole staff spaces of 12 points, that takes a
    // frame from `top` to `bottom` clear of the heads and stems of the other
    // voices' notes sounding during the rest: below a lower-numbered voice's,
    // above a higher-numbered one's; 0 when none sounds.
    int16_t ClearanceFromOtherVoices(double top, double bottom, double staffY);
    // The displacement the rest is drawn with: the user's, else its voice's.
    int16_t DrawnOffset() const;
    // Draws the count or the dots and the grading ellipse.
    void DrawCountOrDots(Platform::DrawingContext* context, double base);
    // The selection mark or the drag feedback.
    void DrawSelection(Platform::DrawingContext* context);
    // The line to the previous note or rest of the voice.
    void DrawVoiceLine(Platform::DrawingContext* context);
    void DragVertically(double dy);
    void DragHorizontally(double dx);
};

// The item as a rest, or null when it is of another kind.
inline StaffItemRest* AsRest(StaffItem* item)
{
    return item && item->kind == kStaffItemRest ? static_cast<StaffItemRest*>(item) : nullptr;
}

} // namespace CantavoCore
