// Notes in their staff: accidentals across a measure and across ties,
// voices, beam queries, scale degrees, navigation and slurs.

#include "core/music/KeyArithmetic.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "platform/graphics/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kC4 = 180, kD4 = 188, kE4 = 196, kF4 = 203, kG4 = 211, kA4 = 219, kB4 = 227;
constexpr int kSharp = 1, kFlat = -1;

struct SmallStaff {
    Song song;
    Staff* staff = new Staff;
    SmallStaff() { song.AppendStaff(staff); }
    StaffItemNote* Add(int type, int pitch, int voice = 1)
    {
        auto* note = new StaffItemNote(type, pitch, static_cast<uint16_t>(type), staff);
        note->voice = voice;
        staff->AppendItem(note);
        return note;
    }
    StaffItemNote* Member(StaffItemNote* head, int type, int pitch, int voice)
    {
        auto* note = new StaffItemNote(type, pitch, static_cast<uint16_t>(type), staff);
        note->voice = voice;
        StaffItem* last = head;
        while (last->GetNextInChord())
            last = last->GetNextInChord();
        last->SetNextInChord(note); // linked as it stands, voice kept
        return note;
    }
    void Bar() { staff->AppendItem(new StaffItemBar(kBarSingle)); }

    // The staff's accidental walk: the table restarts at the start and at
    // every bar line; each chord takes a copy, then checks against it.
    void CheckAccidentals()
    {
        staff->ResetAccidentalState();
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemBar) {
                staff->ResetAccidentalState();
                continue;
            }
            if (item->kind != kStaffItemNote)
                continue;
            item->SetGeometryForChord(staff->accidentalState);
            item->CheckAccidentalsForChord(staff);
        }
    }
};

} // namespace

TEST(NoteAccidentals, ScenariosAcrossMeasuresAndTies)
{
    // Each token: a pitch, optional '|' before it for a bar line, '~' after
    // it for a tie to the next note. Expected signs: 0 none, 1 natural,
    // 2 sharp, 3 flat.
    struct Token {
        bool barBefore;
        int pitch;
        bool tie;
    };
    struct Case {
        const char* name;
        uint8_t keySignature;
        std::vector<Token> notes;
        std::vector<int> signs;
    } cases[] = {
        {"sharp then repeated then natural", 0,
         {{false, kF4 + kSharp, false}, {false, kF4 + kSharp, false}, {false, kF4, false}}, {2, 0, 1}},
        {"a bar line ends the sharp", 0, {{false, kF4 + kSharp, false}, {true, kF4 + kSharp, false}}, {2, 2}},
        {"key sharp cancelled and restored", 1,
         {{false, kF4, false}, {false, kF4 + kSharp, false}, {false, kF4 + kSharp, false}}, {1, 2, 0}},
        {"key sharp needs nothing", 1, {{false, kF4 + kSharp, false}, {false, kF4 + 54 + kSharp, false}}, {0, 0}},
        {"another octave is another step", 0, {{false, kF4 + kSharp, false}, {false, kF4 + 54, false}}, {2, 0}},
        {"flat in the key of one flat", 9, {{false, kB4 + kFlat, false}, {false, kB4, false}}, {0, 1}},
        {"tie across the bar carries the sharp", 0,
         {{false, kF4 + kSharp, true}, {true, kF4 + kSharp, false}, {false, kF4 + kSharp, false}, {false, kF4, false}},
         {2, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SmallStaff s;
        s.staff->key = KeyDefinition{1, c.keySignature, 0, 0};
        std::vector<StaffItemNote*> notes;
        bool tieFromPrevious = false;
        for (const Token& t : c.notes) {
            if (t.barBefore)
                s.Bar();
            StaffItemNote* note = s.Add(3, t.pitch);
            if (tieFromPrevious)
                note->SetTiedBackward(true);
            if (t.tie)
                note->SetTieForward();
            tieFromPrevious = t.tie;
            notes.push_back(note);
        }
        s.CheckAccidentals();
        std::vector<int> shown;
        for (StaffItemNote* note : notes)
            shown.push_back(note->accidental);
        EXPECT_EQ(shown, c.signs) << c.name;
    }
}

TEST(NoteAccidentals, PrecautionaryAndUnisons)
{
    SmallStaff s;
    StaffItemNote* cautious = s.Add(3, kF4);
    cautious->flags |= kItemShowAccidental;
    StaffItemNote* head = s.Add(3, kF4 + kSharp);
    StaffItemNote* same = s.Member(head, 3, kF4 + kSharp, 1);
    same->headOffset = 0;
    head->headOffset = 12;
    s.CheckAccidentals();
    EXPECT_EQ(cautious->accidental, kSignNatural);
    EXPECT_EQ(head->accidental, kSignSharp);
    EXPECT_EQ(same->accidental, kSignNone);
    EXPECT_EQ(same->accidentalOffset, 0);
    // The displaced unison head takes its offset as its accidental's.
    EXPECT_EQ(head->accidentalOffset, 12);
}

TEST(NoteAccidentals, NoneShownClearsTheOffset)
{
    StaffItemNote note(3, kC4, 3, nullptr);
    note.accidentalOffset = 9;
    EXPECT_EQ(note.NeedsAccidental(nullptr), 0);
    EXPECT_EQ(note.accidentalOffset, 0);
}

TEST(NoteAccidentals, EachKindOfNoteShowsTheSignTheRuleGives)
{
    constexpr int kCSharp = kC4 + kSharp;
    constexpr uint8_t kNoSign = 0, kNatural = kSignNatural, kSharpSign = kSignSharp;
    struct Case {
        const char* name;
        int pitch;
        uint8_t table; // what the note's table holds for C: 0 or a sharp
        uint32_t flags;
        bool member;    // after a head of the same pitch moved right
        bool headless;  // no chord head set yet
        uint8_t shown;
        int staffC;     // what the staff's table then holds for C (-1: untouched)
    } cases[] = {
        {"natural over natural", kC4, 0, 0, false, false, kNoSign, -1},
        {"sharp over natural", kCSharp, 0, 0, false, false, kSharpSign, -1},
        {"natural over sharp", kC4, kSharpSign, 0, false, false, kNatural, -1},
        {"sharp over sharp", kCSharp, kSharpSign, 0, false, false, kNoSign, -1},
        {"asked natural", kC4, 0, kItemShowAccidental, false, false, kNatural, -1},
        {"asked sharp over sharp", kCSharp, kSharpSign, kItemShowAccidental, false, false, kSharpSign, -1},
        {"tied sharp over natural", kCSharp, 0, kItemTiedBackward, false, false, kNoSign, kSharpSign},
        {"tied natural over sharp", kC4, kSharpSign, kItemTiedBackward, false, false, kNoSign, 0},
        {"tied sharp over sharp", kCSharp, kSharpSign, kItemTiedBackward, false, false, kNoSign, -1},
        {"no head yet", kCSharp, 0, 0, false, true, kSharpSign, -1},
        {"unison member", kCSharp, 0, 0, true, false, kNoSign, -1},
        {"unison member over sharp", kC4, kSharpSign, 0, true, false, kNoSign, -1},
    };
    for (const Case& c : cases) {
        SmallStaff s;
        s.staff->ResetAccidentalState();
        s.staff->SetAccidentalState(kC4, c.table);
        const uint8_t before = 7; // a value no sign writes
        StaffItemNote* head = s.Add(3, c.pitch);
        StaffItemNote* note = c.member ? s.Member(head, 3, c.pitch, 1) : head;
        head->headOffset = c.member ? 12 : 0;
        for (StaffItemNote* each : {head, note}) {
            each->SetGeometryForChord(s.staff->accidentalState);
            each->accidentalOffset = 5;
            each->flags |= c.flags;
        }
        if (c.member)
            head->accidentalOffset = 0;
        if (c.headless)
            note->chordHead = nullptr;
        s.staff->SetAccidentalState(kC4, before);
        EXPECT_EQ(note->NeedsAccidental(s.staff), c.shown) << c.name;
        EXPECT_EQ(note->accidental, c.shown) << c.name;
        EXPECT_EQ(note->accidentalOffset, c.shown == 0 ? 0 : 5) << c.name;
        EXPECT_EQ(s.staff->accidentalState[24] == before ? -1 : s.staff->accidentalState[24], c.staffC) << c.name;
        if (c.member) {
            EXPECT_EQ(head->accidentalOffset, 12) << c.name << ": the head moved right takes its offset";
        }
        if (c.headless) {
            EXPECT_EQ(note->chordHead, note) << c.name;
        }
    }
}

TEST(NoteDegrees, TableFollowsTheMajorKeyOfTheSignature)
{
    struct Case {
        int pitch;
        int keySignature;
        int code;
    } cases[] = {
        {kC4, 0, 2},           {kC4 + kSharp, 0, 3},   {kD4, 0, 5},       {kB4, 0, 20},
        {kB4 + kFlat, 0, 19},  {kF4 + kSharp, 0, 12},  {kC4 + 2, 0, 0},   // C double sharp
        {kF4 + kSharp, 1, 20}, {kF4, 1, 19},           {kG4, 1, 2},       {kD4, 1, 14},
        {kB4 + kFlat, 9, 11},  {kB4, 9, 12},           {kF4, 9, 2},       {kC4, 8, 2},
        {kE4 + kFlat, 11, 2},  {kA4 + kFlat, 11, 11},  {0, 0, 0},         {kC4, 32, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteDegreeCode(c.pitch, c.keySignature), c.code) << c.pitch << " in " << c.keySignature;

    // Every diatonic note of every major key is its plain degree.
    for (int column = 0; column < 16; ++column) {
        KeyDefinition key{1, static_cast<uint8_t>(column), 0, 0};
        uint16_t scale[12] = {};
        const int count = FillScaleForKey(&key, scale);
        for (int i = 0; i < count && i < 7; ++i)
            EXPECT_EQ(NoteDegreeCode(scale[i], column), 3 * (i + 1) - 1) << column << " degree " << i + 1;
    }
}

TEST(NoteDegrees, TonicAndDominant)
{
    StaffItemNote g(3, kG4, 3, nullptr);
    g.keyInForce = KeyDefinition{1, 0, 0, 0};
    EXPECT_TRUE(g.IsTonicOrDominant());
    StaffItemNote c(3, kC4 + 54, 3, nullptr);
    c.keyInForce = KeyDefinition{1, 0, 0, 0};
    EXPECT_TRUE(c.IsTonicOrDominant());
    StaffItemNote e(3, kE4, 3, nullptr);
    e.keyInForce = KeyDefinition{1, 0, 0, 0};
    EXPECT_FALSE(e.IsTonicOrDominant());
}

TEST(NoteVoices, FillVoiceArray)
{
    SmallStaff s;
    StaffItemNote* earlier = s.Add(2, kC4, 2); // a half note of voice 2
    StaffItemNote* note = s.Add(3, kE4, 1);
    (void)earlier;
    uint32_t positions[9] = {0, 0, 15120, 0, 0, 0, 0, 0, 0};
    note->FillVoiceArray(positions);
    EXPECT_EQ(note->VoiceEnds()[1], 0u);
    EXPECT_EQ(note->VoiceEnds()[2], 15120u); // not below the end: kept

    // Voice 2 still sounding inside this note: kept while its previous note lasts.
    uint32_t inside[9] = {0, 15120, 7560, 0, 0, 0, 0, 0, 0};
    note->FillVoiceArray(inside);
    EXPECT_EQ(note->VoiceEnds()[1], 15120u);
    EXPECT_EQ(note->VoiceEnds()[2], 7560u);
    // Voice 3 has no earlier note: it has ended.
    uint32_t ended[9] = {0, 15120, 0, 7560, 0, 0, 0, 0, 0};
    note->FillVoiceArray(ended);
    EXPECT_EQ(note->VoiceEnds()[3], 0u);
    note->ClearVoiceArray();
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(note->VoiceEnds()[k], 0u);
}

TEST(NoteVoices, ChordVoiceOperations)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(3, kC4, 1);
    StaffItemNote* e = s.Member(head, 2, kE4, 3);
    StaffItemNote* g = s.Member(head, 4, kG4, 2);
    EXPECT_EQ(head->FindChordMemberByVoice(3), e);
    EXPECT_EQ(g->FindChordMemberByVoice(1), head);
    EXPECT_EQ(head->FindChordMemberByVoice(5), nullptr);
    EXPECT_EQ(head->VoiceOfLongestMember(), 3);
    EXPECT_EQ(head->VoiceOfShortestMember(), 2);
    EXPECT_FALSE(head->MembersLastLikeVoice(1));
    EXPECT_FALSE(head->MembersLastLikeVoice(7));

    head->SetVoiceForChord(5); // no member of voice 5: nothing
    EXPECT_EQ(head->voice, 1);
    head->SetVoiceForChord(3); // swaps with the member of voice 3
    EXPECT_EQ(head->voice, 3);
    EXPECT_EQ(e->voice, 1);
    head->SetVoiceOfChord(2); // the voice-2 member is shorter: nothing
    EXPECT_EQ(head->voice, 3);

    head->UnifyChordDuration(); // voice 1 (e, a half note) gives its value
    for (StaffItemNote* note : {head, e, g})
        EXPECT_EQ(note->durationType, 2);
    EXPECT_TRUE(head->MembersLastLikeVoice(1));
    head->SetVoiceOfChord(2); // now of equal length: swapped
    EXPECT_EQ(head->voice, 2);
    EXPECT_EQ(g->voice, 3);

    SmallStaff single;
    StaffItemNote* alone = single.Add(3, kC4, 1);
    alone->SetVoiceForChord(4);
    EXPECT_EQ(alone->voice, 4);
}

TEST(NoteVoices, MergeNeverPassesEightMembers)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(3, kC4, 1);
    for (int i = 0; i < 5; ++i)
        s.Member(head, 3, kC4 + 54, 1);
    auto* other = new StaffItemNote(3, kE4, 3, nullptr);
    for (int i = 0; i < 3; ++i)
        other->JoinChord(new StaffItemNote(3, kG4, 3, nullptr));
    head->MergeChordVoices(other, 2);
    int count = 0;
    for (StaffItem* m = head; m; m = m->GetNextInChord()) {
        ++count;
        EXPECT_EQ(m->GetChordHead(), head);
        EXPECT_EQ(m->staff, s.staff);
    }
    EXPECT_EQ(count, 8);
    EXPECT_EQ(other->voice, 2);
    EXPECT_EQ(other->GetChordHead(), head);
    head->MergeChordVoices(other, 2); // already a member: nothing
    count = 0;
    for (StaffItem* m = head; m; m = m->GetNextInChord())
        ++count;
    EXPECT_EQ(count, 8);
}

TEST(NoteVoices, InsertionAndEntering)
{
    StaffItemNote note(3, kC4, 3, nullptr);
    note.VoiceEndsForWrite()[1] = 15120;
    note.VoiceEndsForWrite()[2] = 20000;
    note.VoiceEndsForWrite()[3] = 40000;
    EXPECT_TRUE(note.IsVoiceAbove(2));
    EXPECT_FALSE(note.IsVoiceAbove(1));
    EXPECT_EQ(note.LowerVoiceOf(3), 1);
    EXPECT_EQ(note.VoiceForInsertion(1), 1);
    EXPECT_EQ(note.VoiceForInsertion(2), 2); // voice 2 ends at 20000, before voice 1 (30240)
    EXPECT_EQ(note.VoiceForInsertion(3), 1); // voice 3 ends after voice 1
    EXPECT_EQ(note.VoiceEnteringChord(), 1);
}

TEST(NoteNavigation, NeighboursByKindAndVoice)
{
    SmallStaff s;
    StaffItemNote* a = s.Add(3, kC4, 1);
    StaffItemNote* b = s.Add(3, kD4, 2);
    s.Bar();
    StaffItemNote* c = s.Add(3, kE4, 1);
    StaffItemNote* cMember = s.Member(c, 3, kG4, 2);
    StaffItemNote* d = s.Add(3, kF4, 1);
    EXPECT_EQ(a->GetNextNote(), b);
    EXPECT_EQ(b->GetNextNote(), c);
    EXPECT_EQ(cMember->GetNextNote(), d);
    EXPECT_EQ(d->PreviousNote(), c);
    EXPECT_EQ(b->NextNoteInVoice(), cMember);
    EXPECT_EQ(a->NextNoteInVoice(), c);
    EXPECT_EQ(cMember->PreviousNoteInVoice(), b);
    EXPECT_EQ(d->PreviousNoteOrRestOfVoice(2), cMember);
    EXPECT_EQ(c->PreviousInMeasureOfVoice(2)->kind, kStaffItemBar);
    EXPECT_EQ(c->PreviousInVoiceWithinMeasure(), nullptr);
    EXPECT_EQ(d->PreviousInVoiceWithinMeasure(), c);
    EXPECT_EQ(a->FindNextByVoice(2), b);
    EXPECT_EQ(b->FindNextByVoice(2), cMember);
}

TEST(NoteNavigation, SlurEndsAndSyllables)
{
    SmallStaff s;
    StaffItemNote* a = s.Add(4, kC4);
    StaffItemNote* b = s.Add(4, kD4);
    StaffItemNote* c = s.Add(4, kE4);
    StaffItemNote* d = s.Add(4, kF4);
    a->flags |= kItemSlurStart;
    b->flags |= kItemSlurContinue;
    c->flags |= kItemSlurEnd;
    EXPECT_EQ(a->SlurEndNote(), c);
    EXPECT_EQ(b->SlurEndNote(), nullptr);
    EXPECT_TRUE(b->IsSlurMiddle());
    EXPECT_EQ(a->NextSyllableNote(0), c); // the slur middle takes no syllable
    d->SetTiedBackward(true);
    EXPECT_EQ(c->NextSyllableNote(0), nullptr);
    b->flags |= kItemSlurStart; // a new slur starts before the end
    EXPECT_EQ(a->SlurEndNote(), nullptr);
}

TEST(NoteBeams, QueriesReadTheLevelBits)
{
    StaffItemNote sixteenth(5, kC4, 5, nullptr);
    sixteenth.flags |= kItemBeamStart;
    sixteenth.beamLevels = 0x08; // the second beam begins here
    EXPECT_TRUE(sixteenth.IsBeamBegin(5));
    EXPECT_FALSE(sixteenth.IsBeamBegin(4));
    EXPECT_TRUE(sixteenth.IsBeamContinue(4));
    EXPECT_FALSE(sixteenth.IsBeamEnd(5));
    sixteenth.beamLevels = 0x01;
    EXPECT_TRUE(sixteenth.IsBeamEnd(4));
    sixteenth.beamLevels = 0x03;
    EXPECT_FALSE(sixteenth.IsBeamEnd(4)); // both bits: no end
    StaffItemNote quarter(3, kC4, 3, nullptr);
    quarter.flags |= kItemBeamStart;
    quarter.beamLevels = 0xFF;
    EXPECT_FALSE(quarter.IsBeamBegin(4));
}

TEST(NoteNotations, GraceCueAndArticulations)
{
    StaffItemNote note(4, kC4, 4, nullptr);
    EXPECT_FALSE(note.HasNotations());
    note.MakeGrace();
    EXPECT_TRUE(note.IsGrace());
    EXPECT_TRUE(note.IsGraceSoundingBefore());
    note.MakeCue();
    EXPECT_FALSE(note.IsGrace()); // grace mode 0
    EXPECT_FALSE(note.IsNotCue());
    note.ClearGraceAndCue();
    EXPECT_TRUE(note.IsNotCue());
    EXPECT_FALSE(note.flags & kItemGrace);
    note.SetArticulationBits(kArticulationStaccato | kArticulationMarcato);
    EXPECT_TRUE(note.HasArticulation0());
    EXPECT_FALSE(note.HasArticulation1());
    EXPECT_TRUE(note.HasArticulation3());
    EXPECT_TRUE(note.HasNotations());
    note.ClearArticulationBits(kArticulationStaccato | kArticulationMarcato);
    EXPECT_FALSE(note.HasNotations());
    note.SetTupletRatio({3, 2});
    EXPECT_FALSE(note.HasNotations()); // a ratio alone is not a notation
    note.flags |= kItemSlurEnd;
    EXPECT_TRUE(note.HasNotations());
}

namespace {

// Two E4s under a slur, `length` apart from x 100, stems up, heads at y 50.
std::pair<StaffItemNote*, StaffItemNote*> SlurredPair(SmallStaff& s, int32_t length)
{
    StaffItemNote* start = s.Add(3, kE4);
    StaffItemNote* end = s.Add(3, kE4);
    start->stemDirection = -1;
    end->stemDirection = -1;
    start->layoutX = 100;
    end->layoutX = 100 + length;
    start->SetFrame(100, 50, 12, 12);
    end->SetFrame(100 + static_cast<float>(length), 50, 12, 12);
    return {start, end};
}

} // namespace

TEST(NoteSlurs, LayoutFollowsTheNotesUnlessTheCurveIsTheUsers)
{
    SmallStaff s;
    const auto [start, end] = SlurredPair(s, 40);
    end->LayoutSlurCurve(start);
    EXPECT_TRUE(end->flags & kItemSlurEnd);
    // A level slur 37 units long, bending 10 below its ends: the control
    // point lies near the middle and below.
    EXPECT_NEAR(end->Slur().slurControlOffset.x, 37 / 2.0, 0.5);
    EXPECT_GT(end->Slur().slurControlOffset.y, 8);
    EXPECT_LT(end->Slur().slurControlOffset.y, 12);
    // The notes move apart: the curve the layout made is made again, half
    // as long as the 97 units between the new ends.
    end->layoutX = 200;
    end->LayoutSlurCurve(start);
    EXPECT_NEAR(end->Slur().slurControlOffset.x, 97 / 2.0, 0.5);
    // A curve the user shaped (or a file held) stays as it is.
    end->SlurForWrite().slurCurveAutomatic = false;
    const Platform::CGPoint kept = end->Slur().slurControlOffset;
    end->layoutX = 140;
    end->LayoutSlurCurve(start);
    EXPECT_EQ(end->Slur().slurControlOffset.x, kept.x);
    EXPECT_EQ(end->Slur().slurControlOffset.y, kept.y);
    end->ClearSlurFlags();
    EXPECT_FALSE(end->flags & kItemSlurEnd);
    end->LayoutSlurCurve(start);
    EXPECT_NE(end->Slur().slurControlOffset.x, kept.x);
}

// A level slur bends with its length up to two staff spaces at its middle
// (its control point twice as far from the line between its ends); one
// over several measures swept through the staff below.
TEST(NoteSlurs, ALongSlurBendsNoDeeperThanTwoStaffSpaces)
{
    // The control point's depth below the ends: a quarter of the length up
    // to the bound (a level slur is turned by a hundredth of a radian,
    // which lifts the far end's side a little).
    const struct {
        int32_t length;
        double least;
        double most;
    } cases[] = {{120, 29, 31}, {192, 46, 48.5}, {400, 40, 48.5}, {1600, 30, 48.5}};
    for (const auto& row : cases) {
        SmallStaff s;
        const auto [start, end] = SlurredPair(s, row.length);
        end->LayoutSlurCurve(start);
        EXPECT_GE(end->Slur().slurControlOffset.y, row.least) << row.length;
        EXPECT_LE(end->Slur().slurControlOffset.y, row.most) << row.length;
        EXPECT_NEAR(end->Slur().slurControlOffset.x, (row.length - 3) / 2.0, 1.0) << row.length;
    }
}

TEST(NoteSlurs, DrawingThroughTheContext)
{
    SmallStaff s;
    StaffItemNote* start = s.Add(3, kE4);
    StaffItemNote* end = s.Add(3, kE4);
    start->SetFrame(100, 50, 12, 12);
    end->SetFrame(140, 50, 12, 12);
    start->SlurForWrite().slurStyle = 4;
    end->SlurForWrite().slurControlOffset = Platform::CGPoint{20, 10};
    end->RareForWrite().hitParts[kHitSlurSelected] = true;
    Platform::RecordingContext context;
    end->DrawSlur(&context, start);
    const auto curves = context.CallsNamed("QuadCurveTo");
    ASSERT_EQ(curves.size(), 1u);
    // Stems not set bend the slur below: it starts 7 right of the start
    // head's left and 4 below its bottom (100 + 7, 50 + 12 + 4), ends 4 right
    // of the end head's left at that height, the control point (20, 10) on.
    const auto moves = context.CallsNamed("MoveTo");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].args, (std::vector<double>{107, 66}));
    EXPECT_EQ(curves[0].args, (std::vector<double>{127, 76, 144, 66}));
    EXPECT_EQ(curves[0].state.dash, 5.0);
    EXPECT_EQ(context.CallsNamed("StrokeRect").size(), 3u);
    EXPECT_EQ(end->Slur().slurHandleFrames[0].origin.x, 93);
    EXPECT_EQ(context.State().saveDepth, 0);

    // An end left of the start draws nothing.
    Platform::RecordingContext nothing;
    start->DrawSlur(&nothing, end);
    EXPECT_TRUE(nothing.CallsNamed("QuadCurveTo").empty());
}

TEST(NoteExercises, RandomChangesMoveOneNoteOneStep)
{
    for (int round = 0; round < 20; ++round) {
        SmallStaff s;
        StaffItemNote* head = s.Add(3, kC4);
        StaffItemNote* e = s.Member(head, 3, kE4, 1);
        StaffItemNote* g = s.Member(head, 3, kG4, 1);
        const int before[3] = {kC4, kE4, kG4};
        head->RandomChordNote();
        int changed = 0;
        StaffItemNote* notes[3] = {head, e, g};
        for (int i = 0; i < 3; ++i) {
            if (notes[i]->GetPitchCode() == before[i])
                continue;
            ++changed;
            const int steps = PitchLetterIndex(notes[i]->GetPitchCode()) - PitchLetterIndex(before[i]);
            EXPECT_TRUE(steps == 1 || steps == -1);
        }
        EXPECT_EQ(changed, 1);

        StaffItemNote single(3, kF4 + kSharp, 3, nullptr);
        single.RandomChordNoteSpelled();
        EXPECT_EQ(single.GetPitchCode(), kF4); // a sharp becomes the natural
    }
}
