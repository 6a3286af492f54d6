#pragma once
// Root class of every score item. The items of one staff form a doubly
// linked chain that the staff owns; each item keeps a copy of the key, clef
// and meter in force at its place and its layout results, so drawing,
// playback and grading can work on one item alone.
//
// The virtual table is wide and shallow: most operations concern notes and
// rests and answer "does not apply" (nothing, false, 0, null) in the base, so
// callers ask any item without testing its kind first.

#include "core/items/ItemServices.h"
#include "core/items/StaffItemKind.h"
#include "core/items/OutOfLineFields.h"
#include "core/items/StaffItemMarks.h"
#include "core/items/StaffItemTypes.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace CantavoCore {

class ChordIdentifier;
class ChunkedBuffer;
class Song;
class Staff;
class StaffItemBar;
class StaffItemLabel;
class Tuplet;
struct ItemReadContext;
namespace ChordMembers {
struct VoiceLookback;
}

class StaffItem {
public:
    StaffItem();
    StaffItem(const StaffItem&) = delete;
    StaffItem& operator=(const StaffItem&) = delete;

    // ---- base fields -------------------------------------------------------
    // The ones the layout's walks read of every item come first, in the
    // item's first cache lines, which the walks ask for ahead of time.
    StaffItem* next = nullptr;
    StaffItem* previous = nullptr;
    Staff* staff = nullptr;
    // In an order that leaves no gaps: every item is walked several times a
    // relayout, and a long song's items outgrow the caches, so each byte of
    // an item costs.
    int16_t kind = kStaffItemNone;
    int16_t itemCode = 0;
    int16_t beatNumber = 1;
    ClefDefinition clefInForce;
    // The item's place in its staff's `chainOrder`, as the last reindexing
    // set it.
    uint32_t chainPosition = 0;
    uint32_t flags = 0;
    int32_t time = 0;
    int32_t layoutX = 0;
    int32_t width = 0;
    int32_t systemIndex = 0;
    int32_t measureNumber = 1;
    int32_t perMille = 1000;
    KeyDefinition keyInForce;
    uint16_t alternateBits = 0;
    MeterDefinition meterInForce;
    uint8_t inSegment = 1;
    AppEngine::PDFResource* glyph = nullptr; // not owned
    float horizontalOffset = 0;
    // Set as the item is made; the widths of clefs, key signatures and
    // marks are worked out from them.
    int32_t frameWidth = 8;
    int32_t frameHeight = 0;
    // The staff's offset in its system, stamped on every item by the layout.
    int32_t systemHeight = 0;

    // Drawing, hit testing and mouse editing: read through `Marks()`, which
    // gives the defaults while the item has made no record of its own;
    // written through `EditMarks()`, which makes it.
    const StaffItemMarks& Marks() const { return marks.Get(); }
    StaffItemMarks& EditMarks() { return marks.ForWrite(); }
    bool HasMarks() const { return marks.Has(); }
    // A write that makes no record when it leaves the value as it reads.
    template <class Field>
    void SetMark(Field StaffItemMarks::*field, const std::type_identity_t<Field>& value)
    {
        marks.Set(field, value);
    }

    // ---- non-virtual helpers ----------------------------------------------
    void SetBeatNumber(int16_t beat);
    Song* GetSong() const;
    bool Select();
    static StaffItem* CloneUnlinked(const StaffItem* item);
    void DeleteFollowingItems();
    // Chains that no staff holds (clipboards, extracted tracks): an item
    // linked at the end, and the whole chain with its chord members deleted.
    template <class Item>
    static void AppendToChain(Item*& first, Item*& last, Item* item)
    {
        item->previous = last;
        item->next = nullptr;
        if (last)
            last->next = item;
        else
            first = item;
        last = item;
    }
    static void DeleteChain(StaffItem* first);
    bool IntersectsRect(const Platform::CGRect& rect) const;
    void GetKeyDefinition(KeyDefinition* out) const;
    // A note on the tonic or dominant of its key; false for other items.
    bool IsKeyTonic();
    void SetKeyDefinition(const KeyDefinition& key) { keyInForce = key; }
    void SetClefInForce(const ClefDefinition& clef) { clefInForce = clef; }
    void ReportError(uint32_t message);
    FontRef GetLabelFont() const;
    void ReadLabel(const uint8_t* record, uint32_t length);
    void DeleteLabel();
    void SetLabel(StaffItemLabel* newLabel);
    void SetLabelKind(uint32_t labelKind);
    uint32_t GetLabelKind() const;
    void UpdateLabelSize();
    float GetGlyphScale() const;

    StaffItem* NextNoteOrRest();
    StaffItem* PreviousNoteOrRest();
    StaffItem* NextBar();
    StaffItem* NextBarBeforeNote();
    StaffItem* NextNoteOrRestInMeasure();
    StaffItem* PreviousBar();
    StaffItem* PreviousSpacedItem();
    StaffItem* NextSpacedItem();
    StaffItem* PreviousSpacedNonHeaderItem();
    StaffItem* NextItemWithNotes();
    bool IsFirstNoteOrRestInMeasure();
    bool IsLastBeforeBar();
    int32_t GetChordDurationTicks();
    // The ticks the item fills in its measure: its length, none for a grace
    // note, which takes its time from the note it leads to.
    int32_t GetMeasuredTicks();
    StaffItem* FindVoiceNoteAfterBeat(int16_t beat);
    StaffItem* FindJoiningItemInVoice();
    StaffItem* FindFollowingNoteInVoice();
    StaffItem* NextItemOnSameBeat();
    // Of a note, rest or bar line: the nearest earlier note or rest of the
    // voice, or the nearest earlier bar line, whichever comes first; null
    // for other items and at the start of the chain.
    StaffItem* FindPreviousInVoice(int voice);

    // Copies the base fields of another item (links, label and class fields
    // are left to the caller).
    void CopyBaseFieldsFrom(const StaffItem& other);
    // Frame in both forms from an origin and a size.
    void SetFrame(double x, double y, double w, double h);

    // ---- the table of virtual operations, in order -------------------------
    virtual ~StaffItem();
    virtual void SetStaff(Staff* newStaff);
    // Draws the item at horizontal position x on the staff.
    virtual void Draw(Platform::DrawingContext* context, float x, Staff* onStaff);
    virtual void DrawAgain(Platform::DrawingContext* context, float x, Staff* onStaff);
    virtual float ScaleByDuration(int n);
    virtual int32_t CalculateWidth();
    virtual int32_t CalculateChordWidth();
    virtual bool IsOrdinaryItem();
    virtual StaffItem* Duplicate() const;
    virtual StaffItem* Copy() const;
    virtual StaffItem* CopySelected() const;
    virtual void SetTupletRatio(RhythmWord ratio);
    virtual void GetTupletRatio(RhythmWord* out);
    virtual bool IsSameTupletRatio(const RhythmWord& ratio);
    virtual StaffItem* GetNext() const;
    virtual StaffItem* GetPrevious() const;
    virtual StaffItem* GetNextInChord() const;
    virtual void SetNextInChord(StaffItem* item);
    virtual void ArrangeChord(Staff* onStaff);
    // Arranges the chord again when it continues a beam group whose note
    // before it has the other stem direction.
    virtual void MatchBeamStemDirection(Staff* onStaff);
    virtual void RemoveFromChord(StaffItem* member);
    virtual bool RepairBeamStart();
    virtual bool HasBeamEnd();
    virtual bool ChordHasBeamStart();
    virtual bool ChordHasBeamEnd();
    virtual bool ChordHasBeam();
    virtual bool ChordHasBeamWithStem(int direction);
    // Called on the last note of a beam group with the group's first note;
    // the integer is not used.
    virtual void DrawStemAndFlags(Platform::DrawingContext* context, int unused, StaffItem* first);
    virtual void DrawSlur(Platform::DrawingContext* context, StaffItem* startNote);
    virtual void RandomChordNote();
    virtual void RandomChordNoteSpelled();
    virtual bool ChordHasSlurStartFlag();
    virtual void MoveBy(float dx, float dy);
    virtual int32_t SetDurationFromTicks(int32_t ticks);
    virtual int32_t SetDurationAtMostTicks(int32_t ticks);
    virtual StaffItem* GetPrimaryItem();
    virtual int GetChordVoice();
    virtual void JoinChord(StaffItem* item);
    virtual void AddToChord(StaffItem* item);
    virtual StaffItem* GetChordHead();
    virtual void SetChordHead(StaffItem* head);
    virtual StaffItem* DuplicateRest();
    virtual void SetDurationCodeForChord(uint16_t code);
    virtual void SetGlyphForDuration();
    virtual void SetTieForwardByte();
    virtual void ClearSlurFlags();
    virtual int GetVoice();
    virtual void SetVoice(int voice);
    virtual void SetTieForwardValue(uint8_t value);
    virtual void SetTiedBackward(bool tied);
    virtual void SetBlueRingMark();
    virtual void SetRedEllipseMark();
    virtual void SetArticulationBits(uint16_t mask);
    virtual void ClearArticulationBits(uint16_t mask);
    virtual void SetBeamLevelBits(uint8_t bits);
    virtual void SetDurationCode(uint16_t code);
    virtual void SetMeasureCount(int n);
    virtual int GetRestBarCount();
    virtual int GetDurationUnits();
    virtual uint16_t GetDurationCode();
    virtual int GetDurationType();
    virtual bool IsTuplet();
    virtual int32_t GetDurationTicks();
    virtual int32_t GetBeatTicks();
    virtual int GetBeatValueIn64ths();
    virtual int32_t GetTiedDurationTicks();
    virtual StaffItem* FindChordMemberByVoice(int voice);
    virtual StaffItem* FindNextByVoice(int voice);
    virtual void SetKey(const KeyDefinition& key);
    virtual void SetClef(const ClefDefinition& clef);
    virtual void SetMeter(const MeterDefinition& meter);
    virtual bool IsTiedForward();
    virtual StaffItem* GetLastTiedNote();
    virtual bool IsSlurMiddle();
    virtual bool IsTiedBackward();
    virtual void ClearTies();
    virtual void ClearTieBackward();
    virtual void ClearTieForward();
    virtual void SetTieForwardForChord();
    virtual void SetTieForward();
    virtual void ClearTieForwardForChord();
    virtual void SetTiedBackwardForChord();
    virtual void SetTiedBackwardIfPreviousTies();
    virtual bool IsTriplet();
    virtual void SetPitch(int32_t code);
    virtual int32_t GetNullPitch();
    virtual int GetHeadOffset();
    virtual int GetAccidentalOffset();
    virtual float GetBeatLength();
    virtual int32_t GetPitch();
    virtual int GetNoteNumber();
    virtual int32_t GetPitchCode();
    virtual void SetInChord(uint8_t inChord);
    virtual void UnifyChordDuration();
    virtual void TopMemberToVoiceOne();
    virtual void SetKeyAndWidth(const KeyDefinition& key);
    virtual void ClearHiddenFlag();
    virtual bool SelectChord();
    virtual bool IsAnySelected();
    virtual StaffItem* FirstSelected();
    virtual StaffItem* FirstNoteInChord();
    virtual int CountNotesInChord();
    virtual bool IsSlurSelected();
    virtual void Deselect();
    virtual void DeselectChord();
    virtual void DeselectChordExcept(StaffItem* item);
    virtual void SetAlternatePitch(int16_t pitch);
    virtual bool FitsDuration(int32_t ticks);
    virtual int32_t ChangeChordDuration(int32_t ticks);
    virtual int32_t ChangeDuration(int32_t ticks);
    virtual void SetDurationCodeFromTicks(int32_t ticks);
    virtual void SetTieDirection(int direction);
    virtual void InvalidateHeadRect();
    virtual int32_t GetBeatOffset();
    virtual void SetBeatOffset(int32_t offset);
    virtual void SetBeatNumberUnchecked(int16_t beat);
    virtual int ComputeStaffPositionForClef(int clefNumber);
    virtual int ComputeStaffPosition();
    virtual int ComputeStaffPositionFromClef(const ClefDefinition* clef);
    virtual int GetStaffPosition();
    virtual int NeedsAccidental(Staff* onStaff);
    virtual void SetHeadOffset(int8_t offset);
    virtual void SetAlternatePitchFlagged(int16_t pitch);
    virtual void SetFlags(uint32_t mask);
    virtual void ClearFlags(uint32_t mask);
    virtual bool HasTupletRatio();
    virtual int GetStemDirection();
    virtual void SetStemDirection(int8_t direction);
    virtual void AutoStemDirection();
    virtual void ChordStemDirection();
    virtual void ClearOwnStemForSameStem();
    virtual bool IsDotted();
    virtual bool IsStemDown();
    virtual void SetStemDown(bool down);
    virtual void SetStemLength(int16_t length);
    virtual bool HasStem();
    virtual bool HasNextInChord();
    virtual bool ChordHasPitchedMember();
    virtual int CountPitchedMembers();
    virtual int32_t GetTime();
    virtual void SetTime(int32_t ticks);
    virtual void SetTimeForChord(int32_t ticks);
    virtual int GetTempoValue();
    virtual int GetRestMeasureCount();
    virtual int GetSpacingFactor();
    virtual void SetSpacingFactor(int value);
    virtual void ScaleSpacingForChord(int value);
    virtual int VoiceOfLongestMember();
    virtual bool IsInSameChord(StaffItem* item);
    virtual bool HasNumberingStart();
    virtual int32_t GetMeasureNumber();
    virtual void GetClef(ClefDefinition* out);
    virtual void GetKey(KeyDefinition* out);
    virtual void GetMeter(MeterDefinition* out);
    virtual void SetBeamStart(int level, bool on);
    virtual void SetBeamEnd(int level, bool on);
    virtual void SetBeamStartForChord(int mask, bool on);
    virtual void SetBeamEndForChord(int mask, bool on);
    virtual bool IsBeamed();
    virtual bool HasFlag();
    virtual void ClearBeams();
    virtual void ClearBeamGroup();
    virtual int SelectedChordStemVote();
    virtual void ComputeCentringShift();
    virtual void SetLayoutX(int32_t x);
    virtual StaffItem* ChordLowestSelected();
    virtual StaffItem* ChordHighestSelected();
    virtual StaffItem* NearestMemberAbove();
    virtual StaffItem* NearestMemberBelow();
    virtual StaffItem* LowestFlaggedMemberWithStem(int direction);
    virtual StaffItem* HighestFlaggedMemberWithStem(int direction);
    virtual StaffItem* GetLowestChordNote();
    virtual StaffItem* GetHighestChordNote();
    virtual Platform::CGSize GetAccidentalPlacement();
    virtual int GetAccidentalWidth();
    virtual int32_t GetDrawWidth();
    virtual void SetDrawWidth(int32_t w);
    virtual int LowerVoiceOf(int voice);
    virtual int GetX();
    virtual void SetX(int x);
    virtual int GetChordX(Staff* onStaff);
    virtual void SetAccidentalOffset(int16_t offset);
    virtual bool IsGrace();
    virtual bool IsGraceSoundingBefore();
    // A grace note drawn with a slash through its flag.
    virtual bool IsGraceWithSlash();
    virtual void MakeGrace();
    virtual void MakeCue();
    virtual void ClearGraceAndCue();
    virtual bool IsNotCue();
    virtual int16_t GetKind();
    virtual void SetLayoutXOnly(int32_t x);
    virtual bool IsBeamedRest();
    virtual void SetVerticalOffset(int32_t offset);
    virtual int GetCents();
    virtual void SetCents(int8_t cents);
    virtual int GetVelocity();
    virtual void SetVelocity(int velocity);
    virtual int16_t GetAlternatePitch();
    virtual bool ChordAnyArticulation0();
    virtual bool ChordAnyArticulation1();
    virtual bool ChordAnyArticulation3();
    virtual bool HasArticulation0();
    virtual bool HasArticulation1();
    virtual bool HasArticulation3();
    virtual int GetEndingNumber();
    virtual int SetEndingNumber(int number);
    virtual StaffItem* LastNoteOfTie();
    virtual bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length);
    virtual void ReadExtraRecord(const uint8_t* record, uint32_t length);
    virtual bool IsBeamBegin(int level);
    virtual bool IsBeamContinue(int level);
    virtual bool IsBeamEnd(int level);
    virtual bool IsMeasureFiller();
    virtual void SetFillerLength(uint32_t ticks);
    virtual void DeleteChordMembers();
    virtual StaffItem* GetNextNote();
    virtual StaffItem* NextNoteInVoice();
    virtual StaffItem* PreviousNote();
    virtual StaffItem* PreviousNoteInVoice();
    virtual StaffItem* PreviousNoteOrRestOfVoice(int voice);
    virtual StaffItem* PreviousInMeasureOfVoice(int voice);
    virtual StaffItem* FirstNoteOfTie();
    // For a note tied from the note before, the first note of its tie chain;
    // otherwise the item itself.
    StaffItem* FirstNoteOfTieChain();
    virtual bool HasWidth();
    virtual ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk);
    virtual bool MouseDownAt(Point2D point);
    virtual bool MouseDown(double x, double y);
    virtual void MouseDraggedTo(Point2D point);
    virtual void MouseDragged(double dx, double dy);
    virtual void MouseUp();
    virtual void MoveBySteps(int n);
    virtual int16_t GetAlternatePitch2();
    virtual void SetItemType(uint16_t code);
    virtual void LayoutSlurCurve(StaffItem* startNote);
    virtual void ResolveFlag16And17();
    virtual void SetFlag16();
    virtual void SetFlags16And18();
    virtual bool IsTonicOrDominant();
    virtual void AttachTuplet(int type);
    virtual void DrawTuplet(Platform::DrawingContext* context, StaffItem* last);
    virtual int GetStemLength();
    virtual bool IsHandleGrabbed();
    virtual void SetTupletObject(Tuplet* tuplet);
    virtual Tuplet* GetTupletObject();
    virtual bool HitTestX(double x);
    virtual void PlaceAtPoint(double x, double y);
    virtual int GetSymbolReservedWord();
    virtual void ShowInfoPanel();
    virtual void ShowSlurInfo();
    virtual void SetTempoValue(int percent);
    virtual void ClearVoiceArray();
    // `lookback`, from a timing pass, spares the walks back for each voice.
    virtual void FillVoiceArray(uint32_t positions[9], ChordMembers::VoiceLookback* lookback = nullptr);
    virtual int VoiceEnteringChord();
    virtual void SetVoiceForChord(int voice);
    virtual StaffItem* FirstChordMemberWithSlurStart();
    virtual int32_t GetFrameHeight();
    virtual void GetDirectionText(std::wstring* out);
    virtual void SetLabelText(const std::wstring& text);
    virtual void SetDirectionText(const std::wstring& text);
    virtual void IdentifyChord(ChordIdentifier* identifier);
    virtual StaffItem* PreviousInVoiceWithinMeasure();
    virtual bool IsVoiceAbove(int voice);
    virtual bool MembersLastLikeVoice(int voice);
    virtual void SetFreeDrag(uint8_t on);
    virtual int GetDegreeCode();
    // Every note of the chord (the note) keeps a copy of the staff's
    // accidentals in force.
    virtual void SetGeometryForChord(const AccidentalTable& state);
    virtual void SetGeometry(const AccidentalTable& state);
    virtual void SetLabelFontSize(int size);
    virtual int32_t GetNumberingStart();
    virtual void MergeChordVoices(StaffItem* otherFirst, int n);
    virtual int VoiceOfShortestMember();
    virtual int VoiceForInsertion(int voice);
    virtual uint32_t GetPlayHandle();
    virtual void SetPlayHandle(uint32_t handle);
    virtual bool IsNoteOrRest();
    virtual uint16_t GetArticulationBits();
    virtual bool HasNotations();
    virtual void SetVoiceOfChord(int voice);
    virtual void CopyGraceCueFrom(StaffItem* item);
    virtual void CheckAccidentalsForChord(Staff* onStaff);
    virtual void LabelWithDegree(bool solfege);
    virtual void LabelWithPitchName();
    virtual void ShowTupletInfo();
    virtual void PlayNote();
    virtual int GetInstrumentChange();
    virtual void SetInstrumentChange(int instrument);
    virtual uint32_t GetSoundHandle();
    virtual void StopEntrySound();

    // ---- mouse editing
    // Marks a note or rest a click has just entered; its release clears the mark.
    virtual void SetJustEntered(bool on);
    // Gives a note the pitch a click chose, with its staff position; nothing for other items.
    virtual void UpdatePitchDisplay(int32_t pitch);

protected:
    // Shared tail of the four class drags: moves the label while a label
    // drag is in progress; true when it did.
    bool DragLabel(double dx, double dy);
    // The selection mark of clefs and time signatures: the frame filled
    // black with the difference blend, inside a saved graphics state.
    void FillFrameByDifference(Platform::DrawingContext* context);
    // Draws the label (when there is one) into the context.
    void DrawLabel(Platform::DrawingContext* context);
    // Copies the label of `from` onto this item as a new label it owns.
    void CopyLabelFrom(const StaffItem& from);
    // Appends the label's record after the item's own, when there is a label.
    ChunkedBuffer* WriteLabelRecord(ChunkedBuffer* chunk);
    // Appends what follows a note's or rest's own record: its tuplet's
    // record, its label's and, after a chord head, the records of the
    // further notes and rests of its chord. Stops once appending fails.
    ChunkedBuffer* WriteChordRecordTail(ChunkedBuffer* chunk, const Tuplet* tuplet);

private:
    // Its label is the item's own: the copy of the base fields keeps it.
    OutOfLineFields<StaffItemMarks> marks;
};

} // namespace CantavoCore
