// The chord walks that notes and rests share, where they are not already
// shown through a note's or a rest's own operations.

#include "core/items/ChordMembers.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/song/Staff.h"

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
