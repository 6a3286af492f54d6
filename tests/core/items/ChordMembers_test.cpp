// The chord walks that notes and rests share, where they are not already
// shown through a note's or a rest's own operations.

#include "core/items/ChordMembers.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;

namespace {

struct Member {
    int type;
    int8_t stem; // -1 up, 1 down
    bool selected;
};

// A chord of notes headed by the first; the head deletes the others.
struct Chord {
    StaffItemNote* head = nullptr;
    explicit Chord(const std::vector<Member>& members)
    {
        for (const Member& m : members) {
            auto* note = new StaffItemNote(m.type, 180, static_cast<uint16_t>(m.type), nullptr);
            note->SetStemDirection(m.stem);
            if (m.selected)
                note->flags |= kItemSelected;
            if (!head)
                head = note;
            else
                head->AddToChord(note);
        }
    }
    ~Chord()
    {
        head->DeleteChordMembers();
        delete head;
    }
};

} // namespace

TEST(ChordMembers, StemVotesOfAllAndOfSelectedFlaggedMembers)
{
    // Expected values counted by hand: only members with a flag vote; a tie
    // goes to the first voter's direction.
    struct Case {
        const char* what;
        std::vector<Member> members;
        int all, selected;
    } cases[] = {
        {"two up one down, none selected", {{kEighth, -1, false}, {kEighth, -1, false}, {kEighth, 1, false}}, -1, 0},
        {"two down one up, the up one selected", {{kEighth, 1, false}, {kSixteenth, 1, false}, {kEighth, -1, true}}, 1, -1},
        {"tie, first up", {{kEighth, -1, true}, {kEighth, 1, true}}, -1, -1},
        {"tie, first down", {{kEighth, 1, true}, {kEighth, -1, true}}, 1, 1},
        {"quarters have no flag", {{kQuarter, 1, true}, {kQuarter, 1, true}, {kEighth, -1, false}}, -1, 0},
        {"no flagged member", {{kHalf, 1, true}, {kQuarter, -1, true}}, 0, 0},
    };
    for (const Case& c : cases) {
        Chord chord(c.members);
        EXPECT_EQ(ChordMembers::StemVote(chord.head), c.all) << c.what;
        EXPECT_EQ(ChordMembers::SelectedStemVote(chord.head), c.selected) << c.what;
        EXPECT_EQ(chord.head->GetChordStemVote(), c.all) << c.what;
        EXPECT_EQ(chord.head->SelectedChordStemVote(), c.selected) << c.what;
    }
}

TEST(ChordMembers, SetStaffReachesEveryMemberFromTheFirst)
{
    Staff first, second;
    Staff* const before = &first;
    Staff* const after = &second;
    StaffItemRest head(kQuarter, false, nullptr);
    auto* note = new StaffItemNote(kQuarter, 180, kQuarter, nullptr);
    auto* rest = new StaffItemRest(kEighth, false, nullptr);
    head.AddToChord(note);
    head.AddToChord(rest);
    for (StaffItem* member = &head; member; member = member->GetNextInChord())
        member->staff = before;
    // From a member on: the members before it keep their staff.
    ChordMembers::SetStaff(note, after);
    EXPECT_EQ(head.staff, before);
    EXPECT_EQ(note->staff, after);
    EXPECT_EQ(rest->staff, after);
    head.SetStaff(after);
    EXPECT_EQ(head.staff, after);
    head.DeleteChordMembers();
}

// The timing pass carries each voice's last note or rest along instead of
// walking back for it from every item: its answers are the walk's, from the
// first item on and from a start in the middle of the staff, for voices that
// fell silent long before, chords of several voices and members of a chord.
// Only notes and rests look back (a bar line or a clef has no voice).
TEST(ChordMembers, TheVoiceLookbackAnswersAsTheWalkBack)
{
    Song song;
    Staff* staff = song.AddStaff(0);
    TestSupport::WriteScore(*staff, "clef key 4/4 v2:q q q+v3:h | -q v2:q q@188+v2:e+v4:q h | "
                                    "q q q q | v3:-h q@190+196 q | v4:w | q q h");
    song.RelayoutAll();
    std::vector<StaffItem*> chain;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        chain.push_back(item);
    for (size_t start : {size_t{0}, size_t{3}, chain.size() / 2, chain.size() - 1}) {
        ChordMembers::VoiceLookback lookback;
        for (size_t i = start; i < chain.size(); ++i) {
            StaffItem* item = chain[i];
            lookback.at = item;
            if (!IsNoteOrRestKind(item->kind)) { // only notes and rests look back
                lookback.Passed(item);
                continue;
            }
            for (int voice = 1; voice <= 8; ++voice)
                EXPECT_EQ(lookback.Previous(item, voice), item->PreviousNoteOrRestOfVoice(voice))
                    << "item " << i << " from " << start << ", voice " << voice;
            if (StaffItem* member = item->GetNextInChord()) {
                EXPECT_EQ(lookback.Previous(member, 1), member->PreviousNoteOrRestOfVoice(1))
                    << "a member of the chord at " << i;
            }
            lookback.Passed(item);
        }
    }
}
