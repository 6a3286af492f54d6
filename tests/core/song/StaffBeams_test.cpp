// Automatic beams, stems and slur curves.
#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Per note: "[" a beam begins, "=" it goes on, "]" it ends, "o" the note
// stands alone with its own flag or stem, "." neither.
std::string Beams(const Staff& staff)
{
    std::string out;
    for (StaffItem* item = staff.firstItem; item; item = item->next) {
        if (item->kind != kStaffItemNote)
            continue;
        std::string mark = ".";
        if (!(item->flags & kItemBeamStart))
            mark = (item->flags & kItemOwnStem) ? "o" : ".";
        else if (item->IsBeamBegin(4))
            mark = "[";
        else if (item->IsBeamEnd(4))
            mark = "]";
        else if (item->IsBeamContinue(4))
            mark = "=";
        out += (out.empty() ? "" : " ") + mark;
    }
    return out;
}

// Beams and stem directions of every note and chord member.
std::string BeamsAndStems(const Staff& staff)
{
    std::string out = Beams(staff) + " /";
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote)
                out += " " + std::to_string(member->GetStemDirection()) + ":" +
                       std::to_string(member->flags & (kItemBeamStart | kItemBeamEnd | kItemOwnStem));
    return out;
}

using BeamTest = TestSupport::StaffFixture;

} // namespace

TEST_F(BeamTest, AutobeamGroupsByBeats)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        // Each note on a beat closes the group before it and opens one.
        {"clef key 4/4 e e e e e e e e", "[ ] [ ] [ ] [ ]"},
        // A quarter inside the beat ends the first eighth's group unbeamed.
        {"clef key 4/4 e q e q q", "o o o o o"},
        // The group closes before a rest; a group of one stays unbeamed.
        {"clef key 4/4 e -e e e q q", "o [ ] o o"},
        {"clef key 4/4 e e -e e q q", "[ ] o o o"},
        // Sixteenths of one beat form one group.
        {"clef key 4/4 s s s s e e h", "[ = = ] [ ] o"},
        // A bar line closes the group.
        {"clef key 2/4 q e e | e e q", "o [ ] [ ] o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->DeleteAllItems();
        Write(c.script);
        staff->Autobeam();
        EXPECT_EQ(Beams(*staff), c.expected);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    }
}

TEST_F(BeamTest, ATripletClosesTheGroupOpenBeforeItEvenOffTheBeat)
{
    const auto items = Write("clef key 2/4 e s s s q");
    for (size_t i = 4; i <= 6; ++i)
        items[i]->SetTupletRatio(RhythmWord{3, 2});
    staff->Autobeam();
    EXPECT_EQ(Beams(*staff), "o [ = ] o");
}

TEST_F(BeamTest, AutobeamRemovesOldBeamsAndStampsAndRelaysOut)
{
    const auto items = Write("clef key 4/4 q e e q q");
    // A beam the rhythm does not give: from the quarter over the eighths.
    items[3]->SetBeamStart(15, true);
    items[4]->flags |= kItemBeamStart;
    const uint64_t generation = staff->generation;
    staff->Autobeam();
    EXPECT_EQ(Beams(*staff), "o [ ] o o");
    EXPECT_GT(staff->generation, generation);
}

TEST_F(BeamTest, BeamByBeatsBeamsEachBeatOfVoiceOne)
{
    Write("clef key 4/4 e e e e q q");
    staff->BeamByBeats();
    EXPECT_EQ(Beams(*staff), "[ ] [ ] o o");
    // The notes of a group share one stem direction.
    StaffItem* first = staff->FirstNote();
    for (StaffItem* note = first; note && note->HasFlag(); note = note->GetNextNote())
        EXPECT_EQ(note->GetStemDirection(), first->GetStemDirection());
}

TEST_F(BeamTest, AutostemGivesAGroupItsFirstNotesDirectionAndUnisonsOppositeStems)
{
    // A high first note points down; the low second note follows it.
    const auto items = Write("clef key 4/4 e@240 e@170 q@180+180 h");
    staff->Autobeam();
    items[4]->SetStemDirection(-1);
    staff->Autostem();
    EXPECT_EQ(items[3]->GetStemDirection(), 1);
    EXPECT_EQ(items[4]->GetStemDirection(), 1);
    StaffItem* unison = items[5]->GetNextInChord();
    ASSERT_NE(unison, nullptr);
    EXPECT_EQ(unison->GetStemDirection(), -items[5]->GetStemDirection());
}

TEST_F(BeamTest, ChainedSlursBothGetCurves)
{
    const auto items = Write("clef key 4/4 q@180 q@200 q@190 q");
    items[3]->flags |= kItemSlurStart;
    items[4]->flags |= kItemSlurStart | kItemSlurEnd;
    items[5]->flags |= kItemSlurEnd;
    staff->LayoutSlurs();
    auto curved = [](StaffItem* item) {
        const auto* note = static_cast<StaffItemNote*>(item);
        return note->Slur().slurControlOffset.x != 0 || note->Slur().slurControlOffset.y != 0;
    };
    EXPECT_FALSE(curved(items[3]));
    EXPECT_TRUE(curved(items[4]));
    EXPECT_TRUE(curved(items[5]));
    EXPECT_FALSE(curved(items[6]));
}

// Two voices in chords, each with a slur from the first chord to the third:
// the upper voice's slur ends first, and each end gets its own voice's curve,
// as the drawing pairs them (a curve left unmade draws a straight line).
TEST_F(BeamTest, SlursOfTwoVoicesPairWithinEachVoice)
{
    const auto items = Write("clef key 4/4 q@208+v2:q@184 q@212+v2:q@188 q@216+v2:q@192 q@212+v2:q@188");
    StaffItem* upper[2] = {items[3], items[5]};
    StaffItem* lower[2] = {items[3]->GetNextInChord(), items[5]->GetNextInChord()};
    ASSERT_NE(lower[0], nullptr);
    ASSERT_NE(lower[1], nullptr);
    ASSERT_EQ(lower[0]->GetVoice(), 2);
    for (StaffItem** pair : {upper, lower}) {
        pair[0]->flags |= kItemSlurStart;
        pair[1]->flags |= kItemSlurEnd;
    }
    staff->LayoutSlurs();
    for (StaffItem* end : {upper[1], lower[1]}) {
        const auto* note = static_cast<StaffItemNote*>(end);
        EXPECT_TRUE(note->Slur().slurControlOffset.x != 0 || note->Slur().slurControlOffset.y != 0) << end->GetVoice();
        // Level notes two chords apart: the control point stands near the
        // middle of the slur, never past its end.
        EXPECT_GT(note->Slur().slurControlOffset.x, 0) << end->GetVoice();
        EXPECT_LT(note->Slur().slurControlOffset.x, end->layoutX - items[3]->layoutX + 8) << end->GetVoice();
    }
}

// Song files and merged staves hold chords headed by a rest whose members
// are notes. The rest ends the group before it; a rest has no stem end, so
// the chord's flagged note member carries the beam from there.
TEST_F(BeamTest, AChordHeadedByARestBeamsByItsNoteMembers)
{
    struct Case {
        const char* before;  // written before the chord
        const char* after;   // written after it
        const char* beams;   // of the chain's notes, the chord left out
        bool memberBeamed;   // the chord's note member is beamed on
    };
    const Case cases[] = {
        // On the beat the member opens a group that the next eighth closes.
        {"clef key 4/4", "e q h", "] o o", true},
        {"clef key 4/4 q", "e e h", "o ] o o", true},
        // Inside the beat the rest ends the eighth's group; the member
        // starts one that the next beat closes with one note.
        {"clef key 4/4 e", "q h", "o o o", false},
        // Followed by a rest, the member's group closes before it.
        {"clef key 4/4 e", "-e q h", "o o o", false},
    };
    for (const int direction : {-1, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.before) + " (chord) " + c.after + " stems " + std::to_string(direction));
            staff->DeleteAllItems();
            Write(c.before);
            StaffItem* rest = staff->CreateItem(kStaffItemRest, 176 + kEighth, 0);
            StaffItem* note = staff->CreateItem(kStaffItemNote, 32 + kEighth, 190);
            note->SetVoice(1);
            note->SetStemDirection(static_cast<int8_t>(direction));
            rest->AddToChord(note);
            staff->AppendItem(rest);
            Write(c.after);
            staff->Autobeam();
            EXPECT_EQ(Beams(*staff), c.beams);
            EXPECT_EQ(TestSupport::ChainFault(*staff), "");
            EXPECT_EQ(static_cast<bool>(note->flags & kItemBeamStart), c.memberBeamed);
            EXPECT_EQ(static_cast<bool>(note->flags & kItemOwnStem), !c.memberBeamed);
        }
    }
}

TEST_F(BeamTest, AnEmptyStaffComesThrough)
{
    staff->Autobeam();
    staff->Autostem();
    staff->LayoutSlurs();
    staff->BeamByBeats();
    EXPECT_EQ(staff->firstItem, nullptr);
}

TEST_F(BeamTest, GeneratedStavesBeamTheSameWayTwice)
{
    std::mt19937 random(151226);
    static const char* tokens[] = {"e", "e", "s", "s", "e.", "q", "-e", "-s", "e@200+190", "|"};
    for (int round = 0; round < 200; ++round) {
        staff->DeleteAllItems();
        std::string script = round % 2 ? "clef key 4/4" : "clef key 6/8";
        const int count = 3 + static_cast<int>(random() % 16);
        for (int i = 0; i < count; ++i)
            script += std::string(" ") + tokens[random() % 10];
        SCOPED_TRACE(script);
        Write(script);
        staff->Autobeam();
        const std::string once = BeamsAndStems(*staff);
        staff->Autobeam();
        EXPECT_EQ(BeamsAndStems(*staff), once);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        if (HasFailure())
            break;
    }
}
