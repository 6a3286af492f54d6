#pragma once
// A note of the score: one head with its pitch, written value, dots, tuplet
// ratio, stem, beams, ties, articulations and voice. Notes that sound
// together form a chord: the first stands in the staff's chain and is the
// chord head, the others hang off it through nextInChord and point back to
// it through chordHead. The staff deletes a chord's members (through
// DeleteChordMembers) before it deletes the head.

#include "core/music/Duration.h"
#include "core/music/Pitch.h"
#include "core/items/OutOfLineFields.h"
#include "core/items/notes/NoteAccidentalTable.h"
#include "core/items/StaffItem.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace CantavoCore {

class Tuplet;

// Indices of hitParts: what the last mouse press caught.
enum NoteHitPart : int {
    kHitStem = 0,
    kHitTie = 1,
    kHitSlurStartHandle = 2,
    kHitSlurControlHandle = 3,
    kHitSlurEndHandle = 4,
    kHitTuplet = 5,
    kHitHead = 6,
    kHitAccidental = 7,
    kHitSlurSelected = 8,
};

// Bits of a grace note's graceMode: a slash through the flag, sounding
// before the following note's time, or at it.
constexpr int16_t kGraceSlash = 1;
constexpr int16_t kGraceBefore = 2;
constexpr int16_t kGraceAtFollowing = 4;

// Articulation bits of the articulations word.
constexpr uint16_t kArticulationStaccato = 0x100;
constexpr uint16_t kArticulationTenuto = 0x200;
constexpr uint16_t kArticulationAccent = 0x400;
constexpr uint16_t kArticulationMarcato = 0x800;

// The accidental sign a note shows (`accidental`).
enum NoteAccidentalSign : uint8_t {
    kSignNone = 0,
    kSignNatural = 1,
    kSignSharp = 2,
    kSignFlat = 3,
    kSignDoubleSharp = 4,
    kSignDoubleFlat = 5,
};

// The tie a note last drew: the one that ends at it, or the first half of
// one that goes on into the next system.
struct NoteTieDrawing {
    // Box of the tie curve: start point, length and bend.
    Platform::CGRect tieFrame{};
    bool tieSelected = false;
};

// A slur as its end note holds it (the start note gives only the style).
struct NoteSlurDrawing {
    // The curve's start, end and control point as last drawn.
    Platform::CGPoint slurStart{}, slurEnd{}, slurControl{};
    // Offsets of the three points from their automatic places.
    Platform::CGPoint slurStartOffset{}, slurEndOffset{}, slurControlOffset{};
    // The curve was laid out by the program since the song was opened, so a
    // later layout makes it again; one dragged or read from a file is kept.
    // Held in memory only: the record has no room to tell the two apart.
    bool slurCurveAutomatic = false;
    // The curve came from a file and no layout has looked at it yet: the
    // first one takes it as its own when it would have laid it out so.
    bool slurCurveRead = false;
    // The side (1 below, -1 above) a curve the user shaped or a file brought
    // keeps, whatever voices come to sound beside it; 0 while the layout's.
    int8_t slurSide = 0;
    // Hit boxes of the handles: start, control, end.
    Platform::CGRect slurHandleFrames[3] = {};
    Platform::CGRect slurFrame{};
    // Bit 2 draws the slur dashed.
    int32_t slurStyle = 0;
};

// What a note keeps that only drawing, mouse editing, playback and the
// song file read, and the room of the syllables under the notes of lyrics
// (see StaffItemNote::Rare).
struct NoteRareFields {
    Point2D stemBase;
    Point2D stemTip;
    int32_t velocity = 100;
    int32_t dragAxis = 0;
    float dragY = 0;
    float dragX = 0;
    uint32_t soundHandle = 0;
    uint32_t fillerLength = 0;
    int32_t extraLong = 0;
    int32_t shapeHeadCode = 0;
    int32_t extraValue1 = 0;
    int32_t extraValue2 = 0;
    int16_t extraShort = 0;
    uint16_t tieStyle = 0;
    int8_t extraByte1 = 0;
    int8_t extraByte2 = 0;
    int8_t cents = 0;
    uint8_t tremoloStrokes = 0;
    uint8_t dragLocked = 0;
    bool moved = true;
    bool hitParts[9] = {};
    // The alternate spelling, which sounds while bit 0 of the alternate
    // bits is set.
    int16_t alternatePitch = 0;
    // A syllable of a lyric line stands under the note: the relayout that
    // last found one (`lyricRoomPass`) and the room the note's syllables
    // take up to the next syllable's note, so that words never run together.
    // Only the notes of lyrics make a record for them; a copy leaves them.
    uint32_t lyricRoomPass = 0;
    int32_t lyricRoom = 0;
    // The drawing state of a tie and of a slur, which fewer notes still
    // have, each in a record of its own (StaffItemNote::Tie, Slur).
    OutOfLineFields<NoteTieDrawing> tie;
    OutOfLineFields<NoteSlurDrawing> slur;
};

// What a note's width takes from the note alone: its room by value (scaled
// and at least its frame), its frame, its drawn head's width and how far its
// ink reaches past its place, with the gap before the next item.
struct NoteOwnWidths {
    int32_t spaced = 0;
    int32_t frame = 0;
    int32_t head = 0;
    int32_t ink = 0;
};

// Everything those widths are measured from: glyphs by address with the
// resource manager they came from (a glyph's sizes stay once read), the
// value, spacing, stem and flags they read.
struct NoteOwnWidthFacts {
    const AppEngine::PDFResource* glyph = nullptr;
    const AppEngine::PDFResource* flagGlyph = nullptr;
    uint64_t resources = 0;
    int32_t durationType = 0;
    int32_t perMille = 0;
    int32_t spacing = 0;
    int32_t base = 0;
    uint32_t flags = 0; // the flags read and the tuplet ratio
    uint32_t shape = 0; // dots, head offset and stem direction
};

// What the timing pass keeps of a note for editing (see
// StaffItemNote::VoiceEnds).
struct NotePassFields {
    uint32_t voiceEnds[9] = {};

    // Taken from blocks of their own: each note the timing pass walks makes
    // one, and the pass walks them in the order the notes made them.
    static void* operator new(std::size_t size);
    static void operator delete(void* record) noexcept;
};

// What notes measured one after another share: the facts of their staff and
// song that a note's own widths are measured from, and the item after the
// chord being measured with the room the chord it starts takes left of its
// place. The first note to ask finds them, the others read them.
struct NoteWidthWalk {
    const Staff* staff = nullptr;   // the staff the spacing facts are of, null while none
    int32_t spacing = 0;
    int32_t base = 0;
    uint64_t resources = 0;
    StaffItem* after = nullptr;     // the chord head the next item was found after, null while none
    StaffItem* following = nullptr; // its next spaced item
    int signs = 0;                  // that chord's accidentals' room (ChordLeftRoom)
    int heads = 0;                  // and its heads' moved left
};

class StaffItemNote final : public StaffItem {
public:
    // The form the staff's item factory uses: type 0-7, pitch code, and a
    // duration code whose 0x2000 / 0x4000 bits give one or two dots.
    StaffItemNote(int durationType, int32_t pitchCode, uint16_t durationCode, Staff* onStaff);
    // The form the record reader fills: quarter note, middle C, no staff.
    StaffItemNote();
    ~StaffItemNote() override;

    // ---- the note's own fields ----------------------------------------------
    // What the layout reads of every note first, next to the base fields;
    // what only drawing reads last.
    StaffItem* chordHead = nullptr;
    StaffItem* nextInChord = nullptr;

private:
    OutOfLineFields<NotePassFields> passFields;

public:
    Pitch pitch;
    int32_t durationType = kQuarter;
    int32_t voice = 1;
    int32_t beatOffset = 0;
    RhythmWord tupletRatio;
    int16_t graceMode = 0;
    int16_t staffPosition = 0;
    int16_t accidentalOffset = 0;
    bool dotted = false;
    bool doubleDotted = false;
    bool inChord = false;
    bool tiedForward = false;
    bool tiedBackward = false;
    uint8_t accidental = 0;
    uint8_t beamLevels = 0;
    int8_t headOffset = 0;
    int8_t stemDirection = 0;
    NoteAccidentalTable accidentalState;
    // Whether keptWidths below stand.
    bool widthsKept = false;
    // Drawing and the record's remaining fields the layout reads.
    uint16_t articulations = 0;
    // Per beam level 1-4: bit level - 1 when a beam of that level starts
    // here, bit level + 3 when one ends (BeamStartsAt, BeamEndsAt).
    uint8_t beamMarks = 0;
    int16_t stemLength = 40;
    float beatLength = 0;
    AppEngine::PDFResource* flagGlyph = nullptr; // not owned
    // The note's own widths as last measured and the facts they came from:
    // every relayout measures each note several times, and the same facts
    // give the same widths.
    NoteOwnWidthFacts keptWidthFacts;
    NoteOwnWidths keptWidths;
    Tuplet* tuplet = nullptr; // owned
    int32_t drawnStemLength = 40;
    float tieDirection = 15.0f;

    // Each voice's position as the note's chord begins (entries 1 to 8),
    // which the timing pass leaves for the choice of an inserted note's
    // voice: in a record of its own, which only that pass writes, so that
    // the others walk fewer bytes. The reading form gives no voices'
    // positions while there is none.
    const uint32_t* VoiceEnds() const { return passFields.Get().voiceEnds; }
    uint32_t* VoiceEndsForWrite() { return passFields.ForWrite().voiceEnds; }

    // The drawing state of a tie and of a slur, which few notes have. Each
    // lives in a record of its own, made on the first write, held by the
    // note's seldom set fields below: the layout walks every note of a song,
    // and in the note they would take a third of its bytes. The reading
    // forms give the defaults while there is none.
    const NoteTieDrawing& Tie() const { return Rare().tie.Get(); }
    NoteTieDrawing& TieForWrite() { return RareForWrite().tie.ForWrite(); }
    const NoteSlurDrawing& Slur() const { return Rare().slur.Get(); }
    NoteSlurDrawing& SlurForWrite() { return RareForWrite().slur.ForWrite(); }
    // The stem's drawn ends, the mouse's drag state, playback's sound, the
    // record's seldom used fields, which no pass of the layout reads, and
    // the room of the syllables under a note of a lyric: in a record of their
    // own, made on the first write of a value other than
    // the default, read as the defaults while there is none.
    const NoteRareFields& Rare() const { return rareFields.Get(); }
    NoteRareFields& RareForWrite() { return rareFields.ForWrite(); }
    // Sets one of them, making no record to hold a default.
    template <typename T, typename V>
    void SetRare(T NoteRareFields::*field, V value)
    {
        rareFields.Set(field, value);
    }

    // ---- the note's own operations -------------------------------------------
    // The beam marks of a level index 0-3 (beam level 1-4).
    bool BeamStartsAt(int level) const { return level >= 0 && level < 4 && (beamMarks >> level & 1); }
    bool BeamEndsAt(int level) const { return level >= 0 && level < 4 && (beamMarks >> (level + 4) & 1); }
    void SetBeamMark(int level, bool start, bool on)
    {
        if (level < 0 || level >= 4)
            return;
        const auto bit = static_cast<uint8_t>(1 << (start ? level : level + 4));
        beamMarks = static_cast<uint8_t>(on ? beamMarks | bit : beamMarks & ~bit);
    }
    // Called on each note a copy makes, with the key in force of the copy.
    virtual void AfterCopy(const KeyDefinition& key);

    int32_t GetStoredPitchCode() const { return pitch.GetCode(); }
    void CopyVelocityFrom(StaffItem* item);
    int GetChordStemVote();
    StaffItem* SlurEndNote();
    // The note whose slur ends here: the last slur start of the voice before
    // it, null when another slur ends between.
    StaffItem* SlurStartNote();
    StaffItem* NextSyllableNote(int forVoice);
    // Sounding pitches of the chord's pitched members from the head, at most
    // eight; unused entries 0. Returns how many were filled.
    int GetChordPitches(uint16_t out[8]);
    void SetChordStemDirection(int8_t direction);
    int MaxAccidentalWidth();
    // The room the chord takes left of its x: its accidentals (with those
    // of heads moved left), and its heads moved left.
    void ChordLeftRoom(int* signs, int* heads);
    // The least room the note takes before the next item: its ink, the next
    // chord's accidentals and heads moved left, a clear gap between heads.
    // The next chord's accidental room goes to `nextSigns`.
    int32_t LeastRoomAfter(int* nextSigns = nullptr);
    StaffItem* FirstNoteInChordChain();
    // The chord member that carries an up (down) stem of direction d, marked
    // with bit 7 of its alternate bits; null when none.
    StaffItem* FindStemNoteUp(int direction);
    StaffItem* FindStemNoteDown(int direction);
    Point2D ComputeStemBase();
    Point2D ComputeStemTip();
    // The next note of a beam group after `note`, towards the group's last
    // note; null when the last note stands in `note`'s chord or the staff
    // ends first.
    static StaffItem* NextBeamedInVoice(StaffItem* note, StaffItem* last);
    // (first and last note of a beam group, stem direction, the y of the
    // beam's ends at their stems) brings the ends within the beam's rise.
    static void LimitBeamSlope(StaffItem* first, StaffItem* last, int direction, float* fromY, float* toY);
    // The tie of a note whose next note lies on the next system: drawn to
    // the following bar line or to the end of the note's space.
    void DrawTie(Platform::DrawingContext* context);
    // Moves the note n staff positions, keeping the accidentals in force.
    void MoveByStaffPositions(int n);
    void RemoveTie();
    void RemoveSlur();

    // The accidental glyph of a sign 1-5, loaded once for the process; null
    // for other signs or when the glyph is missing.
    static AppEngine::PDFResource* AccidentalGlyph(int sign);

    // ---- overrides -------------------------------------------------------------
    void SetStaff(Staff* newStaff) override;
    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    float ScaleByDuration(int n) override;
    int32_t CalculateWidth() override;
    // CalculateWidth with the staff's facts and the following chord's room
    // kept in `walk` for the notes measured after it.
    int32_t CalculateWidthBefore(NoteWidthWalk& walk);
    // The width the head is drawn at: its glyph's proportions at 12 high
    // (0 without a glyph).
    int32_t DrawnHeadWidth() const;
    // How far right of the head's left edge the note's ink reaches: head,
    // flag and dots, as drawing places them, and the bracket's end when the
    // note closes a bracketed tuplet.
    double InkRightExtent();
    // The first item of the tuplet group this note closes (it is the last),
    // searched back to a bar line that stands for its voice; null when it
    // closes none.
    StaffItem* TupletGroupFirst();
    int32_t CalculateChordWidth() override;
    StaffItem* Duplicate() const override;
    StaffItem* Copy() const override;
    StaffItem* CopySelected() const override;
    void SetTupletRatio(RhythmWord ratio) override;
    void GetTupletRatio(RhythmWord* out) override;
    bool IsSameTupletRatio(const RhythmWord& ratio) override;
    StaffItem* GetNext() const override;
    StaffItem* GetPrevious() const override;
    StaffItem* GetNextInChord() const override;
    void SetNextInChord(StaffItem* item) override;
    void ArrangeChord(Staff* onStaff) override;
    void MatchBeamStemDirection(Staff* onStaff) override;
    void RemoveFromChord(StaffItem* member) override;
    void IdentifyChord(ChordIdentifier* identifier) override;
    bool RepairBeamStart() override;
    bool HasBeamEnd() override;
    bool ChordHasBeamStart() override;
    bool ChordHasBeamEnd() override;
    bool ChordHasBeam() override;
    bool ChordHasBeamWithStem(int direction) override;
    void DrawStemAndFlags(Platform::DrawingContext* context, int unused, StaffItem* first) override;
    void DrawSlur(Platform::DrawingContext* context, StaffItem* startNote) override;
    double SystemMusicStartX();
    // The head's top on its staff, from the pitch as the drawing places it
    // (the staff's own y left out), so it needs no drawing first.
    double HeadTopInStaff();
    // Where a slur on that side (1 below, -1 above) meets this note, from
    // the head frame's top left: past the head, or past the stem's tip when
    // the stem points that way.
    Platform::CGPoint SlurAnchor(int side, bool atEnd);
    // The control vector the layout gives the slur from that start note to
    // this note, bending to that side.
    Platform::CGPoint LaidOutSlurControl(StaffItem* startNote, int side);
    // The side (1 below, -1 above) the slur from that start note to this
    // note bends to.
    int SlurSideFrom(StaffItem* startNote);
    // Whether this slur's curve, with its offsets, bends to that side of
    // the line between its ends.
    bool BendsToward(StaffItem* startNote, int side);
    // The control point of a piece of this slur split at a system break,
    // drawn from s to e (page places; `layoutS` is s in the layout's
    // places): the first piece on the start's system, else the last.
    Platform::CGPoint SlurHalfControl(StaffItem* startNote, int side, const Platform::CGPoint& s,
                                      const Platform::CGPoint& e, const Platform::CGPoint& layoutS, bool first);
    // The first half of a slur from this note into a later system (page view).
    void DrawSlurToSystemEnd(Platform::DrawingContext* context);
    void RandomChordNote() override;
    void RandomChordNoteSpelled() override;
    bool ChordHasSlurStartFlag() override;
    void MoveBy(float dx, float dy) override;
    int32_t SetDurationFromTicks(int32_t ticks) override;
    int32_t SetDurationAtMostTicks(int32_t ticks) override;
    StaffItem* GetPrimaryItem() override;
    int GetChordVoice() override;
    void JoinChord(StaffItem* item) override;
    void AddToChord(StaffItem* item) override;
    StaffItem* GetChordHead() override;
    void SetChordHead(StaffItem* head) override;
    void SetDurationCodeForChord(uint16_t code) override;
    void SetGlyphForDuration() override;
    void SetTieForwardByte() override;
    void ClearSlurFlags() override;
    int GetVoice() override;
    void SetVoice(int newVoice) override;
    void SetTieForwardValue(uint8_t value) override;
    void SetTiedBackward(bool tied) override;
    void SetBlueRingMark() override;
    void SetRedEllipseMark() override;
    void SetArticulationBits(uint16_t mask) override;
    void ClearArticulationBits(uint16_t mask) override;
    void SetBeamLevelBits(uint8_t bits) override;
    void SetDurationCode(uint16_t code) override;
    int GetDurationUnits() override;
    uint16_t GetDurationCode() override;
    int GetDurationType() override;
    bool IsTuplet() override;
    int32_t GetDurationTicks() override;
    int32_t GetTiedDurationTicks() override;
    StaffItem* FindChordMemberByVoice(int forVoice) override;
    StaffItem* FindNextByVoice(int forVoice) override;
    bool IsTiedForward() override;
    StaffItem* GetLastTiedNote() override;
    bool IsSlurMiddle() override;
    bool IsTiedBackward() override;
    void ClearTies() override;
    void ClearTieBackward() override;
    void ClearTieForward() override;
    void SetTieForwardForChord() override;
    void SetTieForward() override;
    void ClearTieForwardForChord() override;
    void SetTiedBackwardForChord() override;
    void SetTiedBackwardIfPreviousTies() override;
    bool IsTriplet() override;
    void SetPitch(int32_t code) override;
    int GetHeadOffset() override;
    int GetAccidentalOffset() override;
    float GetBeatLength() override;
    int32_t GetPitch() override;
    int GetNoteNumber() override;
    int32_t GetPitchCode() override;
    void SetInChord(uint8_t value) override;
    void UnifyChordDuration() override;
    void TopMemberToVoiceOne() override;
    void ClearHiddenFlag() override;
    bool SelectChord() override;
    bool IsAnySelected() override;
    StaffItem* FirstSelected() override;
    StaffItem* FirstNoteInChord() override;
    int CountNotesInChord() override;
    bool IsSlurSelected() override;
    void Deselect() override;
    void DeselectChord() override;
    void DeselectChordExcept(StaffItem* item) override;
    void SetAlternatePitch(int16_t code) override;
    bool FitsDuration(int32_t ticks) override;
    int32_t ChangeChordDuration(int32_t ticks) override;
    void SetDurationCodeFromTicks(int32_t ticks) override;
    void SetTieDirection(int direction) override;
    void InvalidateHeadRect() override;
    int32_t GetBeatOffset() override;
    void SetBeatOffset(int32_t offset) override;
    int ComputeStaffPositionForClef(int clefNumber) override;
    int ComputeStaffPosition() override;
    int ComputeStaffPositionFromClef(const ClefDefinition* clef) override;
    int GetStaffPosition() override;
    int NeedsAccidental(Staff* onStaff) override;
    // NeedsAccidental while the staff's accidentals as last walked stand
    // (Staff::WalkedAccidentalsStand): the common case's sign is the one the
    // walk kept.
    int NeedsAccidentalAsWalked(Staff* onStaff)
    {
        if ((flags & (kItemShowAccidental | kItemTiedBackward)) || chordHead != this)
            return ShownAccidental(onStaff);
        return KeepShownAccidental(accidental);
    }
    void SetHeadOffset(int8_t offset) override;
    void SetAlternatePitchFlagged(int16_t code) override;
    void SetFlags(uint32_t mask) override;
    void ClearFlags(uint32_t mask) override;
    bool HasTupletRatio() override;
    int GetStemDirection() override;
    void SetStemDirection(int8_t direction) override;
    void AutoStemDirection() override;
    void ChordStemDirection() override;
    void ClearOwnStemForSameStem() override;
    bool IsDotted() override;
    bool IsStemDown() override;
    void SetStemDown(bool down) override;
    void SetStemLength(int16_t length) override;
    bool HasStem() override;
    bool HasNextInChord() override;
    bool ChordHasPitchedMember() override;
    int CountPitchedMembers() override;
    void SetTime(int32_t ticks) override;
    void SetTimeForChord(int32_t ticks) override;
    int GetSpacingFactor() override;
    void SetSpacingFactor(int value) override;
    void ScaleSpacingForChord(int value) override;
    int VoiceOfLongestMember() override;
    bool IsInSameChord(StaffItem* item) override;
    void SetBeamStart(int mask, bool on) override;
    void SetBeamEnd(int mask, bool on) override;
    void SetBeamStartForChord(int mask, bool on) override;
    void SetBeamEndForChord(int mask, bool on) override;
    bool IsBeamed() override;
    bool HasFlag() override;
    void ClearBeams() override;
    void ClearBeamGroup() override;
    int SelectedChordStemVote() override;
    void SetLayoutX(int32_t x) override;
    StaffItem* ChordLowestSelected() override;
    StaffItem* ChordHighestSelected() override;
    StaffItem* LowestFlaggedMemberWithStem(int direction) override;
    StaffItem* HighestFlaggedMemberWithStem(int direction) override;
    StaffItem* GetLowestChordNote() override;
    StaffItem* GetHighestChordNote() override;
    Platform::CGSize GetAccidentalPlacement() override;
    int GetAccidentalWidth() override;
    int LowerVoiceOf(int forVoice) override;
    int GetX() override;
    void SetX(int x) override;
    int GetChordX(Staff* onStaff) override;
    void SetAccidentalOffset(int16_t offset) override;
    bool IsGrace() override;
    bool IsGraceSoundingBefore() override;
    bool IsGraceWithSlash() override;
    void MakeGrace() override;
    void MakeCue() override;
    void ClearGraceAndCue() override;
    bool IsNotCue() override;
    int GetCents() override;
    void SetCents(int8_t value) override;
    int GetVelocity() override;
    void SetVelocity(int value) override;
    int16_t GetAlternatePitch() override;
    bool ChordAnyArticulation0() override;
    bool ChordAnyArticulation1() override;
    bool ChordAnyArticulation3() override;
    bool HasArticulation0() override;
    bool HasArticulation1() override;
    bool HasArticulation3() override;
    StaffItem* LastNoteOfTie() override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    bool IsBeamBegin(int level) override;
    bool IsBeamContinue(int level) override;
    bool IsBeamEnd(int level) override;
    void SetFillerLength(uint32_t ticks) override;
    void DeleteChordMembers() override;
    StaffItem* GetNextNote() override;
    StaffItem* NextNoteInVoice() override;
    StaffItem* PreviousNote() override;
    StaffItem* PreviousNoteInVoice() override;
    StaffItem* PreviousNoteOrRestOfVoice(int forVoice) override;
    StaffItem* PreviousInMeasureOfVoice(int forVoice) override;
    StaffItem* FirstNoteOfTie() override;
    bool HasWidth() override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    int16_t GetAlternatePitch2() override;
    void LayoutSlurCurve(StaffItem* startNote) override;
    bool IsTonicOrDominant() override;
    void AttachTuplet(int ratio) override;
    void DrawTuplet(Platform::DrawingContext* context, StaffItem* last) override;
    int GetStemLength() override;
    void SetTupletObject(Tuplet* newTuplet) override;
    Tuplet* GetTupletObject() override;
    void ClearVoiceArray() override;
    void FillVoiceArray(uint32_t positions[9], ChordMembers::VoiceLookback* lookback = nullptr) override;
    int VoiceEnteringChord() override;
    void SetVoiceForChord(int newVoice) override;
    StaffItem* FirstChordMemberWithSlurStart() override;
    StaffItem* PreviousInVoiceWithinMeasure() override;
    bool IsVoiceAbove(int forVoice) override;
    bool MembersLastLikeVoice(int forVoice) override;
    int GetDegreeCode() override;
    void SetGeometryForChord(const AccidentalTable& state) override;
    void SetGeometry(const AccidentalTable& state) override { accidentalState = state; }
    void MergeChordVoices(StaffItem* otherFirst, int n) override;
    int VoiceOfShortestMember() override;
    int VoiceForInsertion(int forVoice) override;
    uint32_t GetPlayHandle() override;
    void SetPlayHandle(uint32_t handle) override;
    bool IsNoteOrRest() override;
    uint16_t GetArticulationBits() override;
    bool HasNotations() override;
    void SetVoiceOfChord(int newVoice) override;
    void CopyGraceCueFrom(StaffItem* item) override;
    void CheckAccidentalsForChord(Staff* onStaff) override;
    void LabelWithDegree(bool solfege) override;
    void LabelWithPitchName() override;
    int GetInstrumentChange() override;
    void SetInstrumentChange(int instrument) override;
    uint32_t GetSoundHandle() override;
    bool MouseDown(double x, double y) override;
    void MouseDraggedTo(Point2D delta) override;
    void MouseDragged(double dx, double dy) override;
    void MouseUp() override;
    void MoveBySteps(int n) override;
    void SetFreeDrag(uint8_t on) override;
    bool IsHandleGrabbed() override;
    bool HitTestX(double x) override;
    void PlayNote() override;
    void StopEntrySound() override;
    void ShowInfoPanel() override;
    void ShowSlurInfo() override;
    void ShowTupletInfo() override;

    // ---- mouse editing
    void SetJustEntered(bool on) override;
    void UpdatePitchDisplay(int32_t pitch) override;

private:
    OutOfLineFields<NoteRareFields> rareFields;
    // Marks or clears what a press caught, making no record to clear one.
    void SetHitPart(int part, bool on)
    {
        if (on || Rare().hitParts[part])
            RareForWrite().hitParts[part] = on;
    }
    // Zeroes the tie's box without making a record for it.
    void ClearTieFrame();

    // NeedsAccidental for any note: one asked to show its sign, tied into,
    // or a chord's member.
    [[gnu::noinline]] int ShownAccidental(Staff* onStaff);
    // NeedsAccidental itself, written out where the chord's test asks it of
    // each member.
    int NeedsAccidentalInPlace(Staff* onStaff);
    // Keeps the sign shown (none clears its offset) and returns it.
    int KeepShownAccidental(int shown)
    {
        accidental = static_cast<uint8_t>(shown);
        if (shown == 0)
            accidentalOffset = 0;
        return shown;
    }
    // The note's own widths: the kept ones while their facts stand.
    NoteOwnWidths OwnWidths(NoteWidthWalk& walk);
    // LeastRoomAfter from the note's drawn head width and the reach of its ink,
    // and the room of the chord after it.
    int32_t RoomAfterInk(int32_t head, int32_t ink, const NoteWidthWalk& walk) const;
    // Fills the walk's following item and room for this note's chord unless
    // it holds them already.
    void FindFollowingRoom(NoteWidthWalk& walk);
    // Lays out this chord alone (ArrangeChord goes on through its beam group).
    void ArrangeOneChord(Staff* onStaff);
    // Copies the note's own fields (not the links, the tuplet or the label).
    void CopyNoteFieldsFrom(const StaffItemNote& other);
    // A copy of this note alone: fields, tuplet, label; the copy is its own head.
    StaffItemNote* CopyAlone() const;
    // Applies a written value of the table: type from the low bits, one dot
    // from bit 13, no double dot.
    void ApplyWrittenValue(uint16_t code);
    // Steps through the chord from this note; the head makes itself its head
    // first when it has none.
    // In the header: every pass over the notes asks it several times a note.
    StaffItem* Head()
    {
        if (!chordHead)
            chordHead = this;
        return chordHead;
    }
    // Reads the note's own part of a record after the common head.
    void ReadNoteFields(const uint8_t* record, uint32_t length);
    // The member carrying a stem of direction d: the lowest (upward) or the
    // highest (downward) stemmed member.
    StaffItem* FindStemNote(int direction, bool lowest);
    // (the chord's pitched notes, the ones with accidentals, stems up) sets
    // the accidentals' columns clear of each other and of the heads.
    double KeepAccidentalsClear(const std::vector<StaffItemNote*>& notes, const std::vector<size_t>& marked, bool up);
    // The note an exercise error generator changes: this one, or a random
    // note of a chord of two or more.
    StaffItemNote* RandomTargetNote();
    // Clears what a press caught on the stem, tie, slur handles and tuplet.
    void ClearHandleHits();
    // Sets or clears the beam marks of the levels in a mask, starts when
    // `start`, ends otherwise.
    void SetBeamMarks(int mask, bool on, bool start);
    // The lowest or highest note member whose stem has the direction (only
    // among those with a flag when asked); null when none.
    StaffItem* OuterMemberWithStem(int direction, bool lowest, bool flaggedOnly);
    // The note or rest of this voice that a voice line comes from: the
    // nearest one before the chord, none past a system start in page view.
    StaffItem* PreviousOfVoiceForLine();
    void DrawVoiceLine(Platform::DrawingContext* context);
    // The staff's note-name boxes over the chord, lowest note first.
    void DrawNoteNames(Platform::DrawingContext* context);
};

// The item as a note, or null when it is of another kind.
// The note record's rounding of geometry, which the slur layout compares with.
inline int16_t RoundedHalfAway(double value) { return static_cast<int16_t>(std::lround(value)); }

inline StaffItemNote* AsNote(StaffItem* item)
{
    return item && item->kind == kStaffItemNote ? static_cast<StaffItemNote*>(item) : nullptr;
}

// Degree code of a spelled pitch in the major key of a key signature
// (column 0-15): 3 x degree - 1 for the diatonic degree, one less lowered,
// one more raised, 0 where the spelling does not occur.
int NoteDegreeCode(int pitchCode, int keySignature);

} // namespace CantavoCore
