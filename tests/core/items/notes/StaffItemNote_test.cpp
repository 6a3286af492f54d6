// Notes: ticks and written values, the duration-change steps, ties, chord
// links and copies, pitch and staff position, stem and beam marks.

#include "core/items/ItemServices.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/ResourceFactory.h"
#include "framework/resources/ResourceManager.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace CantavoCore;

namespace {

// Pitch codes rise by 8 for a whole step and 7 for a half step (E to F, B to C), so an octave is
// 54: 180 + 54 = 234. Tests below write a sharp as the code plus 1, a flat as the code minus 1,
// and a note an octave higher as the code plus 54.
constexpr int kC4 = 180, kD4 = 188, kE4 = 196, kF4 = 203, kG4 = 211, kA4 = 219, kB4 = 227, kC5 = 234;

// Ticks computed from first principles: a sixty-fourth is 945 ticks.
int32_t Ticks(int type, int dots)
{
    // Each higher type number halves the length: type 7 is 945 ticks, type 3 a quarter of 945 << 4
    // = 15120, and type 0 a double whole note of 120960.
    const int32_t plain = 945 << (7 - type);
    // The multiplication comes before the division, so a fraction is dropped just once, at the
    // end: a dotted sixty-fourth is 2835 / 2 = 1417.
    if (dots == 1)
        return plain * 3 / 2;
    // Two dots add a half and a quarter of the value: a double-dotted quarter is 15120 * 7 / 4 =
    // 26460.
    if (dots == 2)
        return plain * 7 / 4;
    return plain;
}

uint16_t Code(int type, int dots)
{
    // The type sits in the low bits and the dots in two separate bits: a dotted eighth is 0x2004,
    // a double-dotted one 0x4004, a plain one 0x0004.
    return static_cast<uint16_t>(type | (dots == 1 ? 0x2000 : dots == 2 ? 0x4000 : 0));
}

// A staff that owns what is appended to it, in a song of its own.
struct SmallStaff {
    Song song;
    // The staff is created by its member initializer, so it exists by the time the constructor
    // body hands it to the song.
    Staff* staff = new Staff;
    SmallStaff() { song.AppendStaff(staff); }
    // Appends the new note to the staff, so notes stand in the order of the calls. Tests that need
    // a chord member create the note themselves and join it to a head instead, because an appended
    // note would become a neighbour.
    StaffItemNote* Add(int type, int pitch, int dots = 0)
    {
        auto* note = new StaffItemNote(type, pitch, Code(type, dots), staff);
        staff->AppendItem(note);
        return note;
    }
};

} // namespace

TEST(NoteDurations, TicksOfEveryWrittenValue)
{
    // The constructor takes both dot counts for each type, sixty-fourths included, and the code
    // reads back unchanged. SetDurationCode is stricter and refuses a double-dotted thirty-second,
    // as its own test shows.
    for (int type = 0; type <= 7; ++type) {
        for (int dots = 0; dots <= 2; ++dots) {
            StaffItemNote note(type, kC4, Code(type, dots), nullptr);
            EXPECT_EQ(note.GetDurationTicks(), Ticks(type, dots)) << type << " dots " << dots;
            EXPECT_EQ(note.GetDurationType(), type);
            EXPECT_EQ(note.GetDurationCode(), Code(type, dots));
        }
    }
}

TEST(NoteDurations, NamedValuesAndTuplets)
{
    // A ratio of {3, 2} multiplies the written length by 2/3, so an eighth of 7560 gives 5040. {5,
    // 4} on a quarter gives 15120 * 4 / 5 = 12096. With a first number of 0 the second is ignored
    // and the half keeps its 30240.
    struct Case {
        int type, dots;
        RhythmWord ratio;
        int32_t ticks;
    } cases[] = {
        {3, 1, {0, 0}, 22680}, {3, 2, {0, 0}, 26460}, {4, 0, {3, 2}, 5040},
        {7, 1, {0, 0}, 1417},  {3, 0, {5, 4}, 12096}, {2, 0, {0, 7}, 30240}, // numerator 0: no tuplet
    };
    for (const Case& c : cases) {
        StaffItemNote note(c.type, kC4, Code(c.type, c.dots), nullptr);
        note.SetTupletRatio(c.ratio);
        EXPECT_EQ(note.GetDurationTicks(), c.ticks) << c.type;
    }
}

TEST(NoteDurations, VisualOnlyNoteHasNoLength)
{
    StaffItemNote note(5, kC4, Code(5, 1), nullptr);
    // The flag is set on a finished dotted sixteenth, so the getters have to look at it on each
    // call instead of trusting the stored value. A type of 0 therefore does not by itself mean a
    // double whole note.
    note.flags |= kItemVisualOnly;
    EXPECT_EQ(note.GetDurationTicks(), 0);
    EXPECT_EQ(note.GetDurationCode(), 0);
    EXPECT_EQ(note.GetDurationType(), 0);
    EXPECT_EQ(note.GetTiedDurationTicks(), 0);
}

TEST(NoteDurations, UnitsInSixtyFourths)
{
    const int plain[8] = {128, 64, 32, 16, 8, 4, 2, 1};
    const int dotted[8] = {192, 96, 48, 24, 12, 6, 3, 1};
    // Fractions of a unit are not rounded in one way. A double-dotted thirty-second would be 3.5
    // units but counts as its plain 2, while a double-dotted sixteenth still comes out exact at 4
    // + 2 + 1 = 7. A sixty-fourth stays at 1 with any number of dots here.
    const int doubled[8] = {224, 112, 56, 28, 14, 7, 2, 1};
    for (int type = 0; type <= 7; ++type) {
        EXPECT_EQ(StaffItemNote(type, kC4, Code(type, 0), nullptr).GetDurationUnits(), plain[type]);
        EXPECT_EQ(StaffItemNote(type, kC4, Code(type, 1), nullptr).GetDurationUnits(), dotted[type]);
        EXPECT_EQ(StaffItemNote(type, kC4, Code(type, 2), nullptr).GetDurationUnits(), doubled[type]);
    }
}

TEST(NoteDurations, LengtheningStep)
{
    // The step picks the longest plain or single-dotted value that fits the request and returns
    // what is left over: 20000 takes a quarter of 15120 and leaves 4880. Its ceiling is the dotted
    // double whole, 181440. One tick more and the note keeps its value, with just the excess over
    // that ceiling returned.
    struct Case {
        int type;
        int32_t request;
        int32_t remainder;
        int newType, newDots;
    } cases[] = {
        {4, 15120, 0, 3, 0},        // exactly a quarter
        {4, 20000, 4880, 3, 0},     // the longest value below, and the rest
        {4, 22680, 0, 3, 1},        // exactly a dotted quarter
        {7, 181440, 0, 0, 1},       // the longest value
        {4, 181441, 1, 4, 0},       // too long: value kept, excess reported
        {4, 500000, 500000 - 181440, 4, 0},
        {7, 945, 0, 7, 0},
        {5, 1000, 55, 7, 0},
    };
    for (const Case& c : cases) {
        // The old value sets no lower bound: in the last case a sixteenth of 3780 ticks asked for
        // 1000 becomes a sixty-fourth and leaves 1000 - 945 = 55. Whether a request really
        // lengthens the note is decided in ChangeDuration.
        StaffItemNote note(c.type, kC4, Code(c.type, 0), nullptr);
        EXPECT_EQ(note.SetDurationFromTicks(c.request), c.remainder) << c.request;
        EXPECT_EQ(note.durationType, c.newType) << c.request;
        EXPECT_EQ(note.dotted, c.newDots == 1) << c.request;
        EXPECT_FALSE(note.doubleDotted);
    }
}

TEST(NoteDurations, LengtheningBelowTheShortestValueKeepsTheValue)
{
    StaffItemNote note(7, kC4, Code(7, 0), nullptr);
    // As a triplet this sixty-fourth lasts 945 * 2 / 3 = 630 ticks and would fit into 700. The
    // step compares written values, the shortest of which is 945, so nothing fits and the whole
    // request comes back as the remainder.
    note.SetTupletRatio({3, 2});
    EXPECT_EQ(note.SetDurationFromTicks(700), 700);
    EXPECT_EQ(note.durationType, 7);
}

TEST(NoteDurations, ShorteningStep)
{
    // Here the result is the new length minus the request, so it is zero or negative when a value
    // was found: 10000 gives an eighth, 7560 - 10000 = -2440. A request of 500 lies below the
    // shortest value, so the half stays and its own 30240 ticks are returned. A positive result
    // thus means that nothing was changed.
    struct Case {
        int type, dots;
        int32_t request, result;
        int newType;
        bool newDotted;
    } cases[] = {
        {2, 0, 10000, -2440, 4, false},
        {2, 0, 500, 30240, 2, false},
        {2, 2, 22680, 0, 3, true},
        {1, 0, 11340, 0, 4, true},
        {0, 1, 945, 0, 7, false},
    };
    for (const Case& c : cases) {
        StaffItemNote note(c.type, kC4, Code(c.type, c.dots), nullptr);
        EXPECT_EQ(note.SetDurationAtMostTicks(c.request), c.result) << c.request;
        EXPECT_EQ(note.durationType, c.newType) << c.request;
        EXPECT_EQ(note.dotted, c.newDotted) << c.request;
        EXPECT_FALSE(note.doubleDotted);
    }
}

TEST(NoteDurations, ChangeDurationPicksTheStep)
{
    StaffItemNote note(3, kC4, Code(3, 0), nullptr);
    // A request equal to the present length leaves the note alone and returns 0.
    EXPECT_EQ(note.ChangeDuration(15120), 0);
    EXPECT_EQ(note.durationType, 3);
    // The next candidate above a half is a dotted half of 45360, too long for 35000, so the half
    // is taken and 4760 ticks are left. The sign tells the two steps apart: a leftover is positive
    // after lengthening and negative after shortening, as in the call below.
    EXPECT_EQ(note.ChangeDuration(35000), 35000 - 30240); // longer: lengthening
    EXPECT_EQ(note.durationType, 2);
    EXPECT_EQ(note.ChangeDuration(9000), 7560 - 9000); // shorter: shortening
    EXPECT_EQ(note.durationType, 4);
}

TEST(NoteDurations, ChordDurationFollowsTheHead)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(3, kC4);
    // One member is shorter than the head and one is longer, a whole note of 60480 ticks that
    // already exceeds the request. Both must end as halves, which shows that the members take the
    // head's new value and are not each stepped from their own.
    auto* member = new StaffItemNote(4, kE4, Code(4, 0), s.staff);
    auto* longer = new StaffItemNote(1, kG4, Code(1, 0), s.staff);
    head->JoinChord(member);
    head->JoinChord(longer);
    EXPECT_EQ(head->ChangeChordDuration(30240), 0);
    EXPECT_EQ(head->durationType, 2);
    EXPECT_EQ(member->durationType, 2);
    EXPECT_EQ(longer->durationType, 2);
}

TEST(NoteDurations, FitsDuration)
{
    StaffItemNote dottedQuarter(3, kC4, Code(3, 1), nullptr);
    // Despite its form as a question, the call changes the note: when the written value is longer
    // than the given room, it cuts the note to a value that fits and returns true. A dotted
    // quarter of 22680 given 7560 becomes an eighth and loses its dot.
    EXPECT_TRUE(dottedQuarter.FitsDuration(7560));
    EXPECT_EQ(dottedQuarter.durationType, 4);
    EXPECT_FALSE(dottedQuarter.dotted);

    StaffItemNote keeps(3, kC4, Code(3, 1), nullptr);
    // The note is already shorter than the room, so there is nothing to cut. The answer is false
    // and value and dot stay. A room of 0 is refused in the same way.
    EXPECT_FALSE(keeps.FitsDuration(30240));
    EXPECT_EQ(keeps.durationType, 3);
    EXPECT_TRUE(keeps.dotted);
    EXPECT_FALSE(keeps.FitsDuration(0));

    // The tuplet ratio plays no part: a triplet half fits 30240 as it stands.
    StaffItemNote triplet(2, kC4, Code(2, 0), nullptr);
    // The triplet half lasts 20160 ticks, less than 25000, so a comparison by sounding length
    // would leave it alone. By its written 30240 it is too long and is cut to a dotted quarter of
    // 22680.
    triplet.SetTupletRatio({3, 2});
    EXPECT_FALSE(triplet.FitsDuration(30240));
    EXPECT_TRUE(triplet.FitsDuration(25000));
    EXPECT_EQ(triplet.durationType, 3);
    EXPECT_TRUE(triplet.dotted);
}

TEST(NoteDurations, DurationCodeFromTicks)
{
    // A request past the longest value is capped here, not refused: 200000 becomes a dotted double
    // whole of 181440, where SetDurationFromTicks would keep the old value. 130000 lies between
    // 120960 and 181440 and takes the plain value.
    struct Case {
        int32_t ticks;
        int type;
        bool dotted;
    } cases[] = {{130000, 0, false}, {22680, 3, true}, {7560, 4, false}, {200000, 0, true}};
    for (const Case& c : cases) {
        // The note starts double-dotted so that the loop also proves the second dot is cleared by
        // the new value.
        StaffItemNote note(5, kC4, Code(5, 2), nullptr);
        note.SetDurationCodeFromTicks(c.ticks);
        EXPECT_EQ(note.durationType, c.type) << c.ticks;
        EXPECT_EQ(note.dotted, c.dotted) << c.ticks;
        EXPECT_FALSE(note.doubleDotted);
    }
    StaffItemNote tooShort(5, kC4, Code(5, 0), nullptr);
    // 500 ticks are less than a sixty-fourth, so no value fits and the sixteenth stays as it was.
    tooShort.SetDurationCodeFromTicks(500);
    EXPECT_EQ(tooShort.durationType, 5);
}

TEST(NoteDurations, ABeamedEighthMadeAQuarterLosesItsBeamGroup)
{
    SmallStaff s;
    StaffItemNote* a = s.Add(4, kC4);
    StaffItemNote* b = s.Add(4, kD4);
    StaffItemNote* c = s.Add(4, kE4);
    a->SetBeamStart(15, true);
    // The middle note gets the flag alone, with no level mark set, and must still count as beamed.
    b->flags |= kItemBeamStart; // a beam passes through
    c->SetBeamEnd(15, true);
    ASSERT_TRUE(a->IsBeamed() && b->IsBeamed() && c->IsBeamed());
    // A quarter carries no beam, so the beam through the middle note cannot stay. The change has
    // to reach both neighbours as well: a start left on the first note or an end on the last would
    // point at a beam that is gone. Each of the three gets its own stem back.
    b->SetDurationCodeFromTicks(15120);
    EXPECT_EQ(b->durationType, 3);
    for (StaffItemNote* note : {a, b, c}) {
        EXPECT_FALSE(note->IsBeamed());
        EXPECT_EQ(note->beamLevels, 0);
        EXPECT_TRUE(note->flags & kItemOwnStem);
    }
}

TEST(NoteDurations, SetDurationCode)
{
    // The note starts as a plain half, type 2, so a 2 in the expected type means that the type in
    // the code was not taken over. A refused code also leaves the note undotted.
    struct Case {
        uint16_t code;
        int type;
        bool dotted, doubleDotted;
    } cases[] = {
        {0x0003, 3, false, false}, {0x2004, 4, true, false}, {0x4005, 5, false, true},
        {0x4006, 2, false, false}, // a double-dotted thirty-second keeps the type
        {0x6003, 2, false, false}, // both dot bits: neither
    };
    for (const Case& c : cases) {
        StaffItemNote note(2, kC4, Code(2, 0), nullptr);
        note.SetDurationCode(c.code);
        EXPECT_EQ(note.durationType, c.type) << std::hex << c.code;
        EXPECT_EQ(note.dotted, c.dotted);
        EXPECT_EQ(note.doubleDotted, c.doubleDotted);
    }
}

TEST(NoteTies, TiedChainLengthAndLastNote)
{
    SmallStaff s;
    StaffItemNote* a = s.Add(3, kC4);
    StaffItemNote* b = s.Add(3, kC4);
    StaffItemNote* c = s.Add(3, kC4);
    StaffItemNote* d = s.Add(3, kD4);
    // Forward ties are set first because SetTiedBackwardIfPreviousTies looks at the note before
    // and marks this one only if that note ties on. Called in the other order, it would find no
    // tie to answer.
    a->SetTieForward();
    b->SetTieForward();
    b->SetTiedBackwardIfPreviousTies();
    c->SetTiedBackwardIfPreviousTies();
    EXPECT_EQ(a->GetLastTiedNote(), c);
    // The length is summed along the chain from the note asked: three quarters, 3 * 15120 = 45360.
    // A note without a tie is its own last note and gives its own length.
    EXPECT_EQ(a->GetTiedDurationTicks(), 45360);
    EXPECT_EQ(d->GetLastTiedNote(), d);
    EXPECT_EQ(d->GetTiedDurationTicks(), 15120);
    EXPECT_TRUE(b->IsTiedBackward());
    EXPECT_TRUE(c->IsTiedBackward());
    EXPECT_FALSE(d->IsTiedBackward());
    EXPECT_EQ(c->FirstNoteOfTie(), a);
    EXPECT_EQ(a->LastNoteOfTie(), c);
}

TEST(NoteTies, TheFirstNoteOfATieChain)
{
    SmallStaff s;
    StaffItemNote* a = s.Add(3, kC4);
    StaffItemNote* b = s.Add(3, kC4);
    StaffItemNote* c = s.Add(3, kC4);
    StaffItemNote* d = s.Add(3, kD4);
    a->SetTieForward();
    b->SetTieForward();
    b->SetTiedBackwardIfPreviousTies();
    c->SetTiedBackwardIfPreviousTies();
    EXPECT_EQ(c->FirstNoteOfTieChain(), a);
    EXPECT_EQ(b->FirstNoteOfTieChain(), a);
    // The search goes back only while a note is tied from before. The first note has just a
    // forward tie, so it stops at itself, and so does the untied last note of the staff.
    EXPECT_EQ(a->FirstNoteOfTieChain(), a) << "tied on, not from before";
    EXPECT_EQ(d->FirstNoteOfTieChain(), d);
}

TEST(NoteTies, ClearingKeepsFlagsAndFieldsTogether)
{
    StaffItemNote note(3, kC4, Code(3, 0), nullptr);
    note.SetTieForward();
    note.SetTiedBackward(true);
    // The forward tie's style and its frame are kept outside the note's plain fields, in two
    // separate places. Both are filled here so that clearing the tie can be seen to reset them
    // along with the field and the flag.
    note.RareForWrite().tieStyle = 1;
    note.TieForWrite().tieFrame = Platform::MakeCGRect(1, 2, 3, 4);
    // Only the forward half goes: the tie from the note before is a separate field and flag, and
    // it must survive until ClearTies removes both halves.
    note.ClearTieForward();
    EXPECT_FALSE(note.tiedForward);
    EXPECT_FALSE(note.flags & kItemTiedForward);
    EXPECT_EQ(note.Rare().tieStyle, 0);
    EXPECT_EQ(note.Tie().tieFrame.size.width, 0);
    EXPECT_TRUE(note.IsTiedBackward());
    note.ClearTies();
    EXPECT_FALSE(note.IsTiedBackward());
    EXPECT_FALSE(note.flags & (kItemTiedForward | kItemTiedBackward));

    // The flag bit alone counts as a tie and sets the field.
    StaffItemNote flagged(3, kC4, Code(3, 0), nullptr);
    flagged.flags |= kItemTiedForward;
    EXPECT_TRUE(flagged.IsTiedForward());
    EXPECT_TRUE(flagged.tiedForward);
}

TEST(NoteTies, ChordTiesReachEveryNoteMember)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(3, kC4);
    auto* member = new StaffItemNote(3, kE4, Code(3, 0), s.staff);
    head->JoinChord(member);
    StaffItemNote* next = s.Add(3, kC4);
    auto* nextMember = new StaffItemNote(3, kE4, Code(3, 0), s.staff);
    next->JoinChord(nextMember);
    // The call is made on a member and still reaches the head, so a caller may hold any note of
    // the chord. The two calls further down start from the head and reach the member.
    member->SetTieForwardForChord();
    EXPECT_TRUE(head->IsTiedForward());
    EXPECT_TRUE(member->IsTiedForward());
    next->SetTiedBackwardForChord();
    EXPECT_TRUE(next->IsTiedBackward());
    EXPECT_TRUE(nextMember->IsTiedBackward());
    head->ClearTieForwardForChord();
    EXPECT_FALSE(head->IsTiedForward());
    EXPECT_FALSE(member->IsTiedForward());
}

TEST(NoteChords, LinksAndQueries)
{
    SmallStaff s;
    StaffItemNote* before = s.Add(3, kA4);
    StaffItemNote* head = s.Add(3, kC4);
    StaffItemNote* after = s.Add(3, kB4);
    // The members are created without a staff and joined before the head gets one, so SetStaff on
    // the head has to pass the staff on along the chord.
    auto* e = new StaffItemNote(3, kE4, Code(3, 0), nullptr);
    auto* g = new StaffItemNote(3, kG4, Code(3, 0), nullptr);
    head->JoinChord(e);
    head->JoinChord(g);
    head->SetStaff(s.staff);
    EXPECT_EQ(e->GetChordHead(), head);
    EXPECT_EQ(g->GetChordHead(), head);
    EXPECT_EQ(g->staff, s.staff);
    // Members are not linked into the staff's own chain. They answer for their neighbours through
    // the head, so next and previous are the items around the whole chord and never another
    // member.
    EXPECT_EQ(e->GetNext(), after);
    EXPECT_EQ(g->GetPrevious(), before);
    EXPECT_EQ(head->CountNotesInChord(), 3);
    EXPECT_TRUE(head->IsInSameChord(g));
    EXPECT_FALSE(e->IsInSameChord(head)); // only the members after a note
    EXPECT_FALSE(head->IsAnySelected());
    // Selecting one member does not select the head, yet both queries asked of the head look
    // through the whole chord and find it.
    g->Select();
    EXPECT_TRUE(head->IsAnySelected());
    EXPECT_EQ(head->FirstSelected(), g);
    // Removing a member from the middle has to close the gap: the head's link now leads straight
    // to the next member, and the count falls from 3 to 2.
    head->RemoveFromChord(e);
    EXPECT_EQ(head->nextInChord, g);
    EXPECT_EQ(head->CountNotesInChord(), 2);
    head->RemoveFromChord(head); // the head stays
    EXPECT_EQ(head->CountNotesInChord(), 2);
}

TEST(NoteChords, SpacingFactorOfTheHeadGovernsTheChord)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(3, kC4);
    auto* member = new StaffItemNote(3, kE4, Code(3, 0), s.staff);
    head->JoinChord(member);
    // A factor set through a member is stored on the head, and the member reads it back from
    // there, so the notes of a chord cannot be spaced differently.
    member->SetSpacingFactor(1500);
    EXPECT_EQ(head->perMille, 1500);
    EXPECT_EQ(member->GetSpacingFactor(), 1500);
    // Scaling multiplies the present factor by the given thousandths, 1500 * 500 / 1000 = 750, and
    // does not replace it.
    head->ScaleSpacingForChord(500);
    EXPECT_EQ(head->perMille, 750);
}

TEST(NoteCopies, CopyIsWholeAndAlone)
{
    SmallStaff s;
    // The head gets something of each kind a copy has to carry: plain fields, a rarely set field,
    // a dot, a tuplet object, a label and a chord member.
    StaffItemNote* head = s.Add(4, kC4, 1);
    head->voice = 3;
    head->RareForWrite().velocity = 77;
    head->articulations = kArticulationAccent;
    head->SetTupletRatio({3, 2});
    head->AttachTuplet(0x0203);
    head->SetLabelText(L"x");
    head->JoinChord(new StaffItemNote(4, kE4, Code(4, 1), s.staff));
    std::unique_ptr<StaffItem> copy(head->Copy());
    auto* note = static_cast<StaffItemNote*>(copy.get());
    // Copy takes this one note and not its chord: the result is its own head with no members,
    // though the source has one. Duplicate and CloneUnlinked, tested below, are the calls that
    // matter when a chord has to go along.
    EXPECT_EQ(note->GetChordHead(), note);
    EXPECT_EQ(note->nextInChord, nullptr);
    EXPECT_EQ(note->voice, 3);
    EXPECT_EQ(note->Rare().velocity, 77);
    EXPECT_EQ(note->articulations, kArticulationAccent);
    EXPECT_TRUE(note->dotted);
    EXPECT_EQ(note->GetPitchCode(), kC4);
    ASSERT_NE(note->tuplet, nullptr);
    // The tuplet is a new object whose first item is the copy. Its last item is empty, because the
    // note that ends the tuplet was not copied; keeping the old pointer would tie the copy to an
    // item in the source's staff.
    EXPECT_NE(note->tuplet, head->tuplet);
    EXPECT_EQ(note->tuplet->firstItem, note);
    EXPECT_EQ(note->tuplet->lastItem, nullptr);
    ASSERT_NE(note->Marks().label, nullptr);
    EXPECT_NE(note->Marks().label, head->Marks().label);
    // The copy keeps the staff pointer although it has not been linked into that staff's chain.
    EXPECT_EQ(note->staff, s.staff);
}

TEST(NoteCopies, SeldomSetFieldsGoWithEveryCopyAndStayItsOwn)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(4, kC4, 1);
    StaffItemNote* plain = s.Add(4, kE4, 1);
    head->SetVelocity(77);
    head->SetCents(-7);
    head->SetFillerLength(960);
    head->RareForWrite().tremoloStrokes = 2;
    head->RareForWrite().tieStyle = 1;
    head->RareForWrite().extraLong = -123456;
    head->RareForWrite().stemBase = Point2D{3, 4};
    head->SetAlternatePitch(195);
    // The syllable room belongs to the relayout that found it: copies start
    // without it. The voices' positions, out of line as well, go along.
    head->RareForWrite().lyricRoomPass = 5;
    head->RareForWrite().lyricRoom = 30;
    head->VoiceEndsForWrite()[2] = 15120;
    struct Case {
        const char* how;
        // Lambdas without captures convert to plain function pointers, so the three ways of
        // copying can share one table and run through the same checks.
        StaffItem* (*copy)(StaffItem*);
    };
    const Case cases[] = {
        {"Copy", [](StaffItem* n) { return n->Copy(); }},
        {"Duplicate", [](StaffItem* n) { return n->Duplicate(); }},
        {"CloneUnlinked", [](StaffItem* n) { return StaffItem::CloneUnlinked(n); }},
    };
    // The source note is reused by each round, so a write through one copy that reached it would
    // also spoil the rounds that follow.
    for (const Case& c : cases) {
        std::unique_ptr<StaffItem> copy(c.copy(head));
        auto* note = AsNote(copy.get());
        ASSERT_NE(note, nullptr) << c.how;
        EXPECT_EQ(note->GetVelocity(), 77) << c.how;
        EXPECT_EQ(note->GetCents(), -7) << c.how;
        EXPECT_EQ(note->Rare().fillerLength, 960u) << c.how;
        EXPECT_EQ(note->Rare().tremoloStrokes, 2) << c.how;
        EXPECT_EQ(note->Rare().tieStyle, 1) << c.how;
        EXPECT_EQ(note->Rare().extraLong, -123456) << c.how;
        EXPECT_EQ(note->Rare().stemBase, (Point2D{3, 4})) << c.how;
        EXPECT_EQ(note->GetAlternatePitch(), 195) << c.how;
        EXPECT_EQ(note->Rare().lyricRoomPass, 0u) << c.how;
        EXPECT_EQ(note->Rare().lyricRoom, 0) << c.how;
        EXPECT_EQ(note->VoiceEnds()[2], 15120u) << c.how;
        // The copy's fields are its own.
        note->SetVelocity(20);
        note->RareForWrite().tieStyle = 0;
        EXPECT_EQ(head->GetVelocity(), 77) << c.how;
        EXPECT_EQ(head->Rare().tieStyle, 1) << c.how;
        EXPECT_EQ(head->Rare().lyricRoomPass, 5u) << c.how;
        // The voices' positions need their own check, since they are written through a separate
        // accessor from the other rarely set fields.
        note->VoiceEndsForWrite()[2] = 0;
        EXPECT_EQ(head->VoiceEnds()[2], 15120u) << c.how;

        // A note that never set them, and its copies, read the defaults.
        std::unique_ptr<StaffItem> plainCopy(c.copy(plain));
        // By now other notes have written their fields, so this also proves that such writes do
        // not touch the defaults which unset notes read. The defaults are not all zero: velocity
        // reads 100 and moved reads true.
        for (StaffItem* item : {static_cast<StaffItem*>(plain), plainCopy.get()}) {
            const StaffItemNote* n = AsNote(item);
            EXPECT_EQ(n->Rare().velocity, 100) << c.how;
            EXPECT_TRUE(n->Rare().moved) << c.how;
            EXPECT_EQ(n->Rare().cents, 0) << c.how;
            EXPECT_EQ(n->Rare().fillerLength, 0u) << c.how;
            EXPECT_EQ(n->Rare().tieStyle, 0) << c.how;
            EXPECT_EQ(n->Rare().alternatePitch, 0) << c.how;
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(n->VoiceEnds()[k], 0u) << c.how;
        }
    }
}

TEST(NoteCopies, DuplicateCopiesTheChordInOrder)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(3, kC4);
    // The beam marks are set by hand on a quarter, so that the copy can be seen to take them as
    // they stand and not work them out again from the value.
    head->beamLevels = 0x0A;
    head->JoinChord(new StaffItemNote(3, kE4, Code(3, 0), s.staff));
    head->JoinChord(new StaffItemNote(3, kG4, Code(3, 0), s.staff));
    std::unique_ptr<StaffItem> copy(StaffItem::CloneUnlinked(head));
    ASSERT_NE(copy, nullptr);
    // The copied chord stands outside any chain: its next link is empty, whatever the source was
    // linked to.
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(static_cast<StaffItemNote*>(copy.get())->beamLevels, 0x0A);
    std::vector<int> pitches;
    // The walk goes over the copy's own chain. Each member must name the new head, since a member
    // still pointing to the old head would lead later calls back into the source chord.
    for (StaffItem* m = copy.get(); m; m = m->GetNextInChord()) {
        pitches.push_back(m->GetPitchCode());
        EXPECT_EQ(m->GetChordHead(), copy.get());
        EXPECT_NE(m, head);
    }
    EXPECT_EQ(pitches, (std::vector<int>{kC4, kE4, kG4}));
    // The members are deleted while the head that links them is still alive; the unique_ptr then
    // deletes the head.
    copy->DeleteChordMembers();
}

TEST(NoteCopies, CopySelectedMembers)
{
    SmallStaff s;
    StaffItemNote* head = s.Add(3, kC4);
    StaffItemNote* notes[4] = {head, new StaffItemNote(3, kE4, Code(3, 0), s.staff),
                               new StaffItemNote(3, kG4, Code(3, 0), s.staff),
                               new StaffItemNote(3, kC5, Code(3, 0), s.staff)};
    for (int i = 1; i < 4; ++i)
        head->JoinChord(notes[i]);
    // With nothing selected in the chord there is nothing to copy, and the result is null, so
    // callers must test it.
    EXPECT_EQ(head->CopySelected(), nullptr);
    notes[1]->Select();
    notes[2]->Select();
    notes[3]->Select();
    // The call starts from a member in the middle, yet the result holds the selected note before
    // it as well, in chord order. The unselected head is left out, and E4, the first selected
    // note, becomes the head of the copy.
    std::unique_ptr<StaffItem> first(notes[2]->CopySelected());
    ASSERT_NE(first, nullptr);
    std::vector<int> pitches;
    for (StaffItem* m = first.get(); m; m = m->GetNextInChord())
        pitches.push_back(m->GetPitchCode());
    EXPECT_EQ(pitches, (std::vector<int>{kE4, kG4, kC5}));
    first->DeleteChordMembers();
}

TEST(NotePitch, SetPitchKeepsPositionAndFrameInStep)
{
    SmallStaff s;
    s.staff->yPosition = 100;
    StaffItemNote* note = s.Add(3, kB4);
    // Positions count staff steps upward. Under the treble clef C4 is 11 and B4, on the middle
    // line, is 17.
    EXPECT_EQ(note->ComputeStaffPosition(), 17);
    // The offset and the displaced mark belong to the old position, where the head had to make way
    // for another. A new pitch clears both.
    note->headOffset = 4;
    note->flags |= kItemHeadDisplaced;
    note->SetPitch(kC5);
    EXPECT_EQ(note->GetStaffPosition(), 18);
    EXPECT_EQ(note->headOffset, 0);
    EXPECT_FALSE(note->flags & kItemHeadDisplaced);
    // A pitch code of 0 is stored as given, but it names no position, so the note stays at the
    // step it had.
    note->SetPitch(0);
    EXPECT_EQ(note->GetPitchCode(), 0);
    EXPECT_EQ(note->GetStaffPosition(), 18);
    note->layoutX = 40;
    note->RareForWrite().dragY = 5;
    // The frame is rebuilt from the layout's x and the new step. Each step is 6 units up from the
    // staff's y, so C4 gives 100 - 66 = 34. The drag offset is cleared, or the head would be drawn
    // away from its new pitch.
    note->SetPitch(kC4);
    EXPECT_EQ(note->GetStaffPosition(), 11);
    EXPECT_EQ(note->Marks().frameRect.origin.x, 40);
    EXPECT_EQ(note->Marks().frameRect.origin.y, 100 - 6 * 11); // position of the first step, under the treble clef
    EXPECT_EQ(note->Marks().frameRect.size.height, 12);
    EXPECT_EQ(note->Rare().dragY, 0);
}

TEST(NotePitch, StaffPositionUnderOtherClefs)
{
    StaffItemNote note(3, kC4, Code(3, 0), nullptr);
    const ClefDefinition bass = ClefDefinitionForNumber(kClefBass);
    const ClefDefinition alto = ClefDefinitionForNumber(kClefAlto);
    // Without a staff there is no clef in force, so each clef is handed in. Middle C lies on the
    // middle line under the alto clef, position 17, the step B4 has under the treble clef. Under
    // the bass clef it is 6 steps higher, at 23.
    EXPECT_EQ(note.ComputeStaffPositionFromClef(&bass), 23);
    EXPECT_EQ(note.ComputeStaffPositionFromClef(&alto), 17);
    EXPECT_EQ(note.ComputeStaffPositionForClef(kClefTreble), 11);
}

TEST(NotePitch, AlternateSpellingSounds)
{
    StaffItemNote note(3, kC4 + 1, Code(3, 0), nullptr); // C sharp
    // The alternate spelling, 187, becomes what GetPitch returns, while GetPitchCode keeps the
    // written 181. Both name the same key, so the note number is 61 either way.
    note.SetAlternatePitchFlagged(kD4 - 1);              // D flat
    EXPECT_EQ(note.GetPitch(), kD4 - 1);
    EXPECT_EQ(note.GetPitchCode(), kC4 + 1);
    EXPECT_EQ(note.GetNoteNumber(), 61);
}

TEST(NoteGlyphs, ItemCodeFollowsValueStemAndDots)
{
    // The code is 32 plus the type. From the eighth on, stem direction 1 adds 16, which gives 36 +
    // 16 = 52; longer values have the same code for both directions. The dot bits are added on
    // top, with the same values as in the duration code.
    struct Case {
        int type, dots;
        int8_t stem;
        int16_t code;
    } cases[] = {
        {0, 0, -1, 32}, {1, 0, 1, 33},   {3, 0, 1, 35},          {4, 0, -1, 36},
        {4, 0, 1, 52},  {7, 0, -1, 39},  {7, 0, 1, 55},          {4, 1, -1, 36 + 0x2000},
        {4, 1, 1, 52 + 0x2000},          {3, 2, -1, 35 + 0x4000},
    };
    for (const Case& c : cases) {
        StaffItemNote note(c.type, kC4, Code(c.type, c.dots), nullptr);
        note.SetStemDirection(c.stem);
        EXPECT_EQ(note.itemCode, c.code) << c.type << " " << int(c.stem);
        EXPECT_EQ(note.frameHeight, 12);
    }
}

TEST(NoteGlyphs, BeatLengthInBeatsOfTheMeter)
{
    StaffItemNote note(4, kC4, Code(4, 1), nullptr); // dotted eighth: 12 sixty-fourths
    // With no meter set the beat is a quarter of 16 sixty-fourths, so the dotted eighth is 12 / 16
    // = 0.75 of a beat.
    EXPECT_FLOAT_EQ(note.GetBeatLength(), 12.0f / 16.0f);
    note.meterInForce = MeterDefinition{6, 8, 2, 24};
    // The meter is assigned straight to the field, so the glyph step is run again before the
    // length is asked. In 6/8 with two beats of 24 sixty-fourths each, the note fills 12 / 24 =
    // 0.5.
    note.SetGlyphForDuration();
    EXPECT_FLOAT_EQ(note.GetBeatLength(), 0.5f);
}

TEST(NoteWidths, SpacingRules)
{
    struct Case {
        int32_t mode;
        int type, dots;
        RhythmWord ratio;
        int32_t width;
    } cases[] = {
        // Worked by hand from a new song's spacing base 50. Graded: a quarter
        // 50 x 256 / 512 = 25, dotted 25 + 25 / 3 = 33, an eighth triplet
        // 50 x 170 x 2/3 / 512 = 11. Proportional: a quarter 50, a dotted half
        // 100 + 50 = 150, an eighth triplet 25 x 2/3 = 16. Fixed: the base;
        // an unknown mode: 35.
        {515, 3, 0, {0, 0}, 25}, {515, 3, 1, {0, 0}, 33}, {515, 4, 0, {3, 2}, 11},
        {258, 3, 0, {0, 0}, 50}, {258, 2, 1, {0, 0}, 150}, {258, 4, 0, {3, 2}, 16},
        {257, 0, 0, {0, 0}, 50}, {999, 3, 0, {0, 0}, 35},
    };
    for (const Case& c : cases) {
        // Each case gets a song of its own, so a mode or a width from one case cannot carry over
        // into the next.
        SmallStaff s;
        s.song.layout.noteSpacingMode = c.mode;
        StaffItemNote* note = s.Add(c.type, kC4, c.dots);
        note->SetTupletRatio(c.ratio);
        EXPECT_EQ(note->CalculateWidth(), c.width) << c.mode << " " << c.type;
        EXPECT_EQ(note->width, c.width);
    }
    // Without a staff every note is 35 wide; the head's spacing factor scales.
    StaffItemNote loose(3, kC4, Code(3, 0), nullptr);
    EXPECT_EQ(loose.CalculateWidth(), 35);
    loose.perMille = 2000;
    EXPECT_EQ(loose.CalculateWidth(), 70);
}

TEST(NoteStems, DirectionRules)
{
    // A note on the middle line (B4) or above it gets direction 1, which is stem down; below the
    // line it gets -1, stem up.
    struct Case {
        int pitch;
        int8_t direction;
    } single[] = {{kB4, 1}, {kA4, -1}, {kC5, 1}, {kC4, -1}};
    for (const Case& c : single) {
        StaffItemNote note(3, c.pitch, Code(3, 0), nullptr);
        note.AutoStemDirection();
        EXPECT_EQ(note.stemDirection, c.direction) << c.pitch;
    }
    // Chords: the farther end from the middle line decides; a tie goes up.
    struct ChordCase {
        int low, high;
        int8_t direction;
    } chords[] = {
        {kF4, kG4 + 54, 1},  // 3 below, 5 above
        {kD4, kE4 + 54, -1}, // 5 below, 3 above
        {kE4, kF4 + 54, -1}, // 4 and 4
    };
    for (const ChordCase& c : chords) {
        SmallStaff s;
        StaffItemNote* head = s.Add(3, c.low);
        auto* top = new StaffItemNote(3, c.high, Code(3, 0), s.staff);
        // The whole note has no stem. It keeps -1 even in the first case, where the rest of the
        // chord turns to 1, and it takes no part in choosing the direction.
        auto* whole = new StaffItemNote(1, kB4, Code(1, 0), s.staff);
        head->JoinChord(top);
        head->JoinChord(whole);
        head->ChordStemDirection();
        EXPECT_EQ(head->stemDirection, c.direction) << c.low;
        EXPECT_EQ(top->stemDirection, c.direction);
        EXPECT_EQ(whole->stemDirection, -1);
    }
}

TEST(NoteStems, SetStemDirectionResetsLengthOnlyOnChange)
{
    StaffItemNote note(3, kC4, Code(3, 0), nullptr);
    // The first call fixes the direction, so that the second one, after the length was changed by
    // hand, is certain to be a repeat. A repeat must keep 55; a real change puts the length back
    // to 40.
    note.SetStemDirection(-1);
    note.stemLength = 55;
    note.SetStemDirection(-1);
    EXPECT_EQ(note.stemLength, 55);
    note.SetStemDirection(1);
    EXPECT_EQ(note.stemLength, 40);
    // The tie curves away from the stem, so its value has the opposite sign: stem direction 1
    // gives -15 and -1 gives 15.
    EXPECT_FLOAT_EQ(note.tieDirection, -15.0f);
    note.SetStemDown(false);
    EXPECT_EQ(note.stemDirection, -1);
    EXPECT_FLOAT_EQ(note.tieDirection, 15.0f);
}

TEST(NoteBeams, MarksByLevelMask)
{
    StaffItemNote sixteenth(5, kC4, Code(5, 0), nullptr);
    // The mask names four levels, but a sixteenth has two beams. Each level takes two bits, with
    // 10 for a start, so the mask 15 stores 0xAA. The two upper marks are stored but do not count:
    // BeamStartsAt answers false for levels 2 and 3.
    sixteenth.SetBeamStart(15, true);
    EXPECT_TRUE(sixteenth.BeamStartsAt(0) && sixteenth.BeamStartsAt(1));
    EXPECT_FALSE(sixteenth.BeamStartsAt(2) || sixteenth.BeamStartsAt(3));
    EXPECT_EQ(sixteenth.beamLevels, 0xAA);
    EXPECT_TRUE(sixteenth.flags & kItemBeamStart);
    EXPECT_FALSE(sixteenth.flags & kItemOwnStem);
    // Mask 1 is the first level alone: its two low bits go and 0xAA becomes 0xA8. The stem flag
    // comes back although the second level's start is still stored.
    sixteenth.SetBeamStart(1, false);
    EXPECT_EQ(sixteenth.beamLevels, 0xA8);
    EXPECT_TRUE(sixteenth.flags & kItemOwnStem);

    StaffItemNote other(5, kC4, Code(5, 0), nullptr);
    other.SetBeamStart(2, true);
    // A level holds one mark, so the end replaces the start set just before: bits 0x08 become 0x04
    // within the pair 0x0C of the second level. The two flags are kept apart from the marks, and
    // both stay set.
    other.SetBeamEnd(2, true);
    EXPECT_FALSE(other.BeamStartsAt(1));
    EXPECT_TRUE(other.BeamEndsAt(1));
    EXPECT_EQ(other.beamLevels & 0x0C, 0x04);
    EXPECT_TRUE((other.flags & (kItemBeamStart | kItemBeamEnd)) == (kItemBeamStart | kItemBeamEnd));
}

TEST(NoteBeams, RepairOfAStartOnTheLastNote)
{
    SmallStaff s;
    StaffItemNote* first = s.Add(4, kC4);
    StaffItemNote* last = s.Add(4, kD4);
    first->SetBeamStart(1, true);
    last->SetBeamStart(1, true);
    // The result says that a start was found, not that it was removed. The first note has a
    // follower and keeps its start, the last one loses it, and both return true. Asked once more,
    // the last note has no start left and returns false.
    EXPECT_TRUE(first->RepairBeamStart());
    EXPECT_TRUE(first->BeamStartsAt(0));
    EXPECT_TRUE(last->RepairBeamStart());
    EXPECT_FALSE(last->BeamStartsAt(0));
    EXPECT_FALSE(last->IsBeamed());
    EXPECT_FALSE(last->RepairBeamStart());
}

// The accidental glyphs a note's width and drawing take, against the
// manager's own answer for "FON241.pdf" .. "FON245.pdf": from a folder
// missing the fifth (asked for again, not kept as missing), from another
// manager in its place, and from the first again.
TEST(StaffItemNoteGlyphs, TheAccidentalGlyphsAreTheServingManagersOwn)
{
    AppEngine::ResourceFactory::Initialize();
    TestSupport::RecordingHub bridge;
    // Declared after the hub it installs, so it is destroyed first and the hub is still alive
    // while it is taken out.
    ScopedBridgeHub installed{&bridge};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("melvane_accidentals_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int sign = 1; sign <= 4; ++sign) {
        const std::string name = "FON" + std::to_string(240 + sign) + ".pdf";
        std::filesystem::copy_file(TestSupport::BuiltResourceDir() + name, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The expected answer comes from asking the manager by file name, without going through the
    // note's own lookup.
    const auto model = [](AppEngine::ResourceManager* manager, int sign) {
        return manager->GetPDFResource("FON" + std::to_string(240 + sign) + ".pdf");
    };
    {
        AppEngine::ResourceManager partial(folder.string());
        partial.RegisterExtension(".pdf", AppEngine::kPDFResource);
        partial.LoadResourceFolder();
        AppEngine::ResourceManager* whole = TestSupport::BuiltGlyphManager();
        // Each manager takes its turn twice, so a glyph kept from one would show up under the
        // other. The second round asks the same manager again, where a kept answer may be used but
        // the missing fifth glyph must still come back as null.
        for (AppEngine::ResourceManager* manager : {&partial, whole, &partial, whole}) {
            bridge.ServeResourceManager(manager);
            for (int round = 0; round < 2; ++round)
                for (int sign = 1; sign <= 5; ++sign)
                    EXPECT_EQ(StaffItemNote::AccidentalGlyph(sign), model(manager, sign))
                        << "sign " << sign << (manager == whole ? " whole" : " partial");
        }
        // These two checks show that the managers really differ on the fifth sign. Without that,
        // the loop above could pass while mixing them up.
        EXPECT_EQ(model(&partial, 5), nullptr);
        EXPECT_NE(model(whole, 5), nullptr);
        // Signs run from 1 to 5. The values just outside that range have no glyph and must not
        // reach past either end.
        EXPECT_EQ(StaffItemNote::AccidentalGlyph(0), nullptr);
        EXPECT_EQ(StaffItemNote::AccidentalGlyph(6), nullptr);
        // The hub must stop serving the local manager before the block ends and destroys it.
        bridge.ServeResourceManager(nullptr);
    }
    std::filesystem::remove_all(folder);
}

namespace {

// Four notes (an eighth with its flag, two quarters, a half), stems up, on a
// staff of their own, built the same way every time: one twin measures
// before and after a change, the other only after it, from scratch.
struct WidthTwin {
    Song song;
    Staff* staff = new Staff;
    std::vector<StaffItemNote*> notes;
    explicit WidthTwin(int base)
    {
        song.AppendStaff(staff);
        song.layout.noteSpacingMode = 258;
        song.layout.baseNoteSpacing = base;
        const int types[] = {kEighth, kQuarter, kQuarter, kHalf};
        const int pitches[] = {kC4, kD4, kE4, kF4};
        for (int k = 0; k < 4; ++k) {
            auto* note = new StaffItemNote(types[k], pitches[k], Code(types[k], 0), staff);
            staff->AppendItem(note);
            // The direction is assigned to the field directly, so the glyph has to be set
            // afterwards for the head and flag to match it.
            note->stemDirection = -1;
            note->SetGlyphForDuration();
            notes.push_back(note);
        }
    }
    // Unlike the helper of the same name in SmallStaff, this one leaves the note unlinked. The
    // caller joins it to a chord or links it into the staff.
    StaffItemNote* Add(int type, int pitch)
    {
        auto* note = new StaffItemNote(type, pitch, Code(type, 0), staff);
        note->stemDirection = -1;
        note->SetGlyphForDuration();
        return note;
    }
    // Every note's width, frame and least room after it, chain order,
    // chord members after their head.
    std::vector<int32_t> Measures()
    {
        std::vector<int32_t> out;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (StaffItemNote* note = AsNote(member)) {
                    // The width comes first because it also brings the frame width up to date, and
                    // the least room is then asked of a note already measured. LeastRooms exists
                    // to ask in the other order.
                    out.push_back(note->CalculateWidth());
                    out.push_back(note->frameWidth);
                    out.push_back(note->LeastRoomAfter());
                }
        return out;
    }
    std::vector<int32_t> MeasuresFromScratch()
    {
        ForgetKeptWidths();
        return Measures();
    }
    // Every note's least room after it alone, in the same order.
    std::vector<int32_t> LeastRooms()
    {
        std::vector<int32_t> out;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (StaffItemNote* note = AsNote(member))
                    out.push_back(note->LeastRoomAfter());
        return out;
    }
    std::vector<int32_t> LeastRoomsFromScratch()
    {
        ForgetKeptWidths();
        return LeastRooms();
    }
    // With the mark cleared, a note may not answer from a kept width and has to measure again.
    // Chord members keep widths of their own, so they are cleared as well as the heads.
    void ForgetKeptWidths()
    {
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (StaffItemNote* note = AsNote(member))
                    note->widthsKept = false;
    }
};

} // namespace

TEST(NoteWidths, KeptWidthsAnswerAsAFreshMeasureAfterEveryChangeOfWhatTheyRead)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    TestSupport::ServeBuiltGlyphs(bridge);
    using Step = void (*)(WidthTwin&);
    // Each case changes one fact that the widths are worked out from. The cases past 16 bits move
    // a value to another with the same low bits, such as 67036 to 1500: a kept copy cut to 16 bits
    // would look unchanged and wrongly let the old width stand.
    struct Case {
        const char* name;
        int base; // a wide base shows the room by value, a narrow one the ink
        Step setup;
        Step change;
    } cases[] = {
        {"written value", 50, nullptr, [](WidthTwin& t) { t.notes[1]->durationType = kHalf; }},
        {"dot", 50, nullptr, [](WidthTwin& t) { t.notes[1]->dotted = true; }},
        {"double dot", 50, nullptr, [](WidthTwin& t) { t.notes[1]->doubleDotted = true; }},
        {"tuplet ratio", 50, nullptr, [](WidthTwin& t) { t.notes[1]->SetTupletRatio({3, 2}); }},
        {"tuplet ratio's second number", 50, [](WidthTwin& t) { t.notes[1]->SetTupletRatio({3, 2}); },
         [](WidthTwin& t) { t.notes[1]->SetTupletRatio({3, 4}); }},
        {"second dot of a dotted note", 50, [](WidthTwin& t) { t.notes[1]->dotted = true; },
         [](WidthTwin& t) { t.notes[1]->doubleDotted = true; }},
        {"spacing factor", 50, nullptr, [](WidthTwin& t) { t.notes[1]->perMille = 1500; }},
        {"spacing factor of a chord's head", 50,
         [](WidthTwin& t) { t.notes[1]->AddToChord(t.Add(kQuarter, kA4)); },
         [](WidthTwin& t) { t.notes[1]->perMille = 700; }},
        {"spacing mode", 50, nullptr, [](WidthTwin& t) { t.song.layout.noteSpacingMode = 515; }},
        {"spacing base", 50, nullptr, [](WidthTwin& t) { t.song.layout.baseNoteSpacing = 70; }},
        // Facts past what the kept fields hold, changed to their low bits.
        {"spacing factor past 16 bits", 50, [](WidthTwin& t) { t.notes[1]->perMille = 65536 + 1500; },
         [](WidthTwin& t) { t.notes[1]->perMille = 1500; }},
        {"spacing base past 16 bits", 50, [](WidthTwin& t) { t.song.layout.baseNoteSpacing = 65536 + 70; },
         [](WidthTwin& t) { t.song.layout.baseNoteSpacing = 70; }},
        {"written value past 16 bits", 50, [](WidthTwin& t) { t.notes[1]->durationType = 65536 + kHalf; },
         [](WidthTwin& t) { t.notes[1]->durationType = kHalf; }},
        {"own stem", 4, nullptr, [](WidthTwin& t) { t.notes[0]->flags &= ~static_cast<uint32_t>(kItemOwnStem); }},
        {"grace", 50, nullptr, [](WidthTwin& t) { t.notes[1]->flags |= kItemGrace; }},
        {"beam start", 4, nullptr, [](WidthTwin& t) { t.notes[0]->flags |= kItemBeamStart; }},
        {"stem direction", 4, nullptr, [](WidthTwin& t) { t.notes[0]->stemDirection = 1; }},
        {"head moved right", 4, nullptr, [](WidthTwin& t) { t.notes[1]->headOffset = 6; }},
        {"head glyph", 4, nullptr, [](WidthTwin& t) { t.notes[1]->glyph = ItemServices::LoadNumberedGlyph(40); }},
        {"flag glyph", 4, nullptr, [](WidthTwin& t) { t.notes[0]->flagGlyph = nullptr; }},
        {"the next note's accidental", 50, nullptr, [](WidthTwin& t) { t.notes[1]->accidental = kSignSharp; }},
        {"the next note's accidental offset", 4, [](WidthTwin& t) { t.notes[1]->accidental = kSignFlat; },
         [](WidthTwin& t) { t.notes[1]->accidentalOffset = 9; }},
        {"the next note's head moved left", 4, nullptr, [](WidthTwin& t) { t.notes[1]->headOffset = -12; }},
        {"the next note's head displaced", 4, [](WidthTwin& t) { t.notes[1]->stemDirection = 1; },
         [](WidthTwin& t) { t.notes[1]->flags |= kItemHeadDisplaced; }},
        {"a member with a sign joins the next chord", 4, nullptr,
         [](WidthTwin& t) {
             // The member's sign and its shift to the left both reach toward the note before, so
             // the room after the first note must change though nothing on that note did.
             StaffItemNote* member = t.Add(kQuarter, kA4);
             member->accidental = kSignNatural;
             member->headOffset = -12;
             t.notes[1]->AddToChord(member);
         }},
        {"a note with a sign comes in after", 4, nullptr,
         [](WidthTwin& t) {
             StaffItemNote* inserted = t.Add(kQuarter, kG4);
             inserted->accidental = kSignDoubleFlat;
             // The first note now has a different follower, so what it kept about the old one no
             // longer applies.
             t.staff->LinkItemAfter(t.notes[0], inserted);
         }},
        {"the next note goes", 4, nullptr, [](WidthTwin& t) { t.staff->DeleteItem(t.notes[1]); }},
        {"last note of a bracketed tuplet", 4, [](WidthTwin& t) { t.notes[0]->AttachTuplet(0x0302); },
         [](WidthTwin& t) { t.notes[1]->flags |= kItemTupletLast; }},
        {"its bracket hidden", 4,
         [](WidthTwin& t) {
             // The setup repeats the change of the case before, so that hiding the bracket is the
             // one difference measured here.
             t.notes[0]->AttachTuplet(0x0302);
             t.notes[1]->flags |= kItemTupletLast;
         },
         [](WidthTwin& t) { t.notes[0]->GetTupletObject()->flags |= kTupletHidden; }},
    };
    for (const Case& c : cases) {
        WidthTwin kept(c.base);
        if (c.setup)
            c.setup(kept);
        const std::vector<int32_t> before = kept.Measures();
        // The second measure may answer from the kept widths and must agree with the first. The
        // case stops here if not, since the comparisons below rest on these numbers.
        ASSERT_EQ(kept.Measures(), before) << c.name;
        c.change(kept);
        const std::vector<int32_t> after = kept.Measures();

        // The fresh twin goes through the same setup and change but is not measured until
        // afterwards, so it has no earlier widths to fall back on.
        WidthTwin fresh(c.base);
        if (c.setup)
            c.setup(fresh);
        c.change(fresh);
        EXPECT_EQ(after, fresh.MeasuresFromScratch()) << c.name;
        EXPECT_NE(after, before) << c.name << ": the change shows in some width";

        // The least room asked first after the change, before any width
        // measures the notes again: widths kept before it answer only for
        // what the change left as it was.
        WidthTwin asked(c.base);
        if (c.setup)
            c.setup(asked);
        asked.Measures();
        c.change(asked);
        // The fresh twin was already measured above, so its kept widths are dropped before it
        // gives the expected rooms.
        EXPECT_EQ(asked.LeastRooms(), fresh.LeastRoomsFromScratch()) << c.name << ": least room asked first";
    }
}

// The layout measures note after note through one walk, which keeps the
// staff's spacing facts and, for the members of a chord, the item after it
// and that chord's room; every width and frame must be the one the note gives
// measured alone, on a twin, with a note of another song asked in between,
// kept from a measure under this song's spacing and since spaced otherwise.
TEST(NoteWidths, AWalkNoteAfterNoteMeasuresAsEachNoteAlone)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    TestSupport::ServeBuiltGlyphs(bridge);
    // Both twins get the same build. It puts signs, shifted and displaced heads into two chords,
    // and adds a rest and a bar line, so the walk also meets followers that are not notes.
    const auto build = [](WidthTwin& t) {
        t.notes[1]->accidental = kSignFlat;
        t.notes[1]->accidentalOffset = 4;
        StaffItemNote* member = t.Add(kQuarter, kA4);
        member->accidental = kSignSharp;
        member->headOffset = -12;
        t.notes[1]->AddToChord(member);
        t.notes[2]->accidental = kSignNatural;
        t.notes[2]->stemDirection = 1;
        t.notes[2]->flags |= kItemHeadDisplaced;
        StaffItemNote* below = t.Add(kQuarter, kC5);
        below->accidental = kSignDoubleSharp;
        t.notes[2]->AddToChord(below);
        t.notes[3]->accidental = kSignDoubleFlat;
        t.notes[3]->headOffset = -6;
        t.staff->LinkItemAfter(t.notes[0], new StaffItemRest(kQuarter, false, t.staff));
        t.staff->LinkItemAfter(t.notes[2], new StaffItemBar(kBarSingle));
    };
    for (int base : {4, 50}) {
        WidthTwin walked(base), alone(base);
        build(walked);
        build(alone);
        // The note from another song is measured once, then its spacing is changed. 54 - base
        // swaps the two tested bases, 4 for 50 and 50 for 4, so its base never equals the walked
        // song's and its kept width is out of date.
        WidthTwin other(base);
        other.notes[1]->CalculateWidth();
        other.song.layout.baseNoteSpacing = 54 - base;
        other.song.layout.noteSpacingMode = 515;
        // One walk object serves the whole staff, so what it keeps from one item is still there
        // when the next is measured.
        NoteWidthWalk walk;
        std::vector<int32_t> got, want;
        int asked = 0;
        for (StaffItem* item = walked.staff->firstItem; item; item = item->GetNext()) {
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (StaffItemNote* note = AsNote(member)) {
                    got.push_back(note->CalculateWidthBefore(walk));
                    got.push_back(note->frameWidth);
                    // For a member, the walk must hold the item after the whole chord, the same
                    // one it holds for the head.
                    EXPECT_EQ(walk.following, item->NextSpacedItem()) << "base " << base << ", item " << asked;
                }
            ++asked;
            // Asked between two items of the walked staff, this note makes the walk take up
            // another staff's facts and then return. Facts kept too long would show in its width
            // or in that of the next item.
            got.push_back(other.notes[1]->CalculateWidthBefore(walk));
        }
        for (StaffItem* item = alone.staff->firstItem; item; item = item->GetNext()) {
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (StaffItemNote* note = AsNote(member)) {
                    want.push_back(note->CalculateWidth());
                    want.push_back(note->frameWidth);
                }
            // The widths are gathered in the same order as on the walked side, with the other
            // song's note after each item, so the two lists can be compared as a whole.
            want.push_back(other.notes[1]->CalculateWidth());
        }
        EXPECT_EQ(got, want) << "base " << base;
    }
}

TEST(StaffItemNoteGlyphs, AnAccidentalsWidthIsTheServingGlyphsAtItsSignsScale)
{
    AppEngine::ResourceFactory::Initialize();
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    // A folder whose sharp is the built flat: the sharp's glyph changes size
    // with the manager that serves it.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("melvane_accidental_widths_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int sign = 1; sign <= 5; ++sign) {
        // The sharp's file gets the flat's drawing and the other four signs get their own, so the
        // two managers differ in one glyph.
        const int source = sign == kSignSharp ? kSignFlat : sign;
        std::filesystem::copy_file(TestSupport::BuiltResourceDir() + "FON" + std::to_string(240 + source) + ".pdf",
                                   folder / ("FON" + std::to_string(240 + sign) + ".pdf"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Scale of the glyph and what the sign reaches past it, by hand.
    const double kScale[6] = {0, 1.75, 1.75, 1.9, 1.75, 1.6};
    // Both tables are indexed by sign, and entry 0 is filler because signs start at 1.
    const double kPast[6] = {0, 3, 1, 2, 0, 1};
    {
        AppEngine::ResourceManager swapped(folder.string());
        swapped.RegisterExtension(".pdf", AppEngine::kPDFResource);
        swapped.LoadResourceFolder();
        AppEngine::ResourceManager* whole = TestSupport::BuiltGlyphManager();
        const auto glyphWidth = [](AppEngine::ResourceManager* manager, int sign) {
            return ItemServices::GlyphDrawSize(manager->GetPDFResource("FON" + std::to_string(240 + sign) + ".pdf")).width;
        };
        // If the two sharps were equally wide, a width kept from the wrong manager would go
        // unnoticed, so the test stops here in that case.
        ASSERT_NE(glyphWidth(whole, kSignSharp), glyphWidth(&swapped, kSignSharp));
        SmallStaff s;
        StaffItemNote* note = s.Add(kQuarter, kC4);
        for (AppEngine::ResourceManager* manager : {whole, &swapped, whole, &swapped}) {
            bridge.ServeResourceManager(manager);
            // The sharp, whose glyph differs, asked first: the width kept for
            // the last manager's glyph does not answer.
            note->accidental = kSignSharp;
            note->accidentalOffset = 0;
            EXPECT_EQ(note->GetAccidentalWidth(),
                      static_cast<int>(kScale[kSignSharp] * glyphWidth(manager, kSignSharp) + kPast[kSignSharp] + 6));
            for (int sign = 1; sign <= 5; ++sign)
                for (int16_t offset : {0, 7}) {
                    note->accidental = static_cast<uint8_t>(sign);
                    note->accidentalOffset = offset;
                    // The reach is the offset, the scaled glyph and the sign's extra added
                    // together. For sign 3 with offset 7 and a glyph 10 wide it is 7 + 19 + 2 =
                    // 28, and the accidental width then adds 6 for 34. The fraction is cut after
                    // the whole sum, not on each part.
                    const double reach = offset + kScale[sign] * glyphWidth(manager, sign) + kPast[sign];
                    EXPECT_EQ(note->GetAccidentalPlacement().width, reach) << "sign " << sign;
                    EXPECT_EQ(note->GetAccidentalWidth(), static_cast<int>(reach + 6)) << "sign " << sign;
                }
        }
        // Without a sign the width is 0: neither the fixed 6 nor the offset left over from the
        // loop is counted.
        note->accidental = 0;
        EXPECT_EQ(note->GetAccidentalWidth(), 0);
        // The swapped manager is local to this block, so the hub lets go of it before it is
        // destroyed.
        bridge.ServeResourceManager(nullptr);
    }
    std::filesystem::remove_all(folder);
}
