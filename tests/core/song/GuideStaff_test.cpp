// The guide staff: it takes no clicks, hands its modes down to the staff
// below after each layout, clones as a guide staff, and gives its first
// pitch to the guided staff's first note.

#include "core/items/StaffItem.h"
#include "core/song/GuideStaff.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

// Staff flag bits that the cases below combine: this one makes the guide's layout set rangeMode to
// 1 on the staff below.
constexpr uint32_t kOneLine = 1u << 8;
// The guard bit. While the guide carries it, its layout leaves the staff below alone.
constexpr uint32_t kHandingDown = 1u << 11;
// Makes the guide's layout set voiceLock to 1 on the staff below and pass its pitches on.
constexpr uint32_t kLocked = 1u << 12;

// Member order matters: the hub is constructed before it is installed and the song comes last, so
// the song is destroyed while the hub is still installed. AddStaff picks the staff type from its
// argument: 0x20 gives a GuideStaff, 0 a plain staff.
struct GuideStaffTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* guide = song.AddStaff(0x20);
    Staff* below = song.AddStaff(0);
};

} // namespace

TEST_F(GuideStaffTest, ClicksAndDragsPassThroughIt)
{
    ASSERT_NE(dynamic_cast<GuideStaff*>(guide), nullptr);
    EXPECT_EQ(guide->keptSettingF, 348);
    const std::string script = "clef key 4/4 q q |";
    WriteScore(*guide, script);
    // Frames are set by hand, so the lookups below meet items that have a frame, not an empty or
    // unplaced chain.
    for (StaffItem* item = guide->firstItem; item; item = item->next)
        item->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(item->layoutX, 80, 12, 12));

    // A plain staff in the same place takes the point.
    Staff plain(&song);
    plain.SetYPosition(guide->yPosition);
    const double y = song.GetSystemHeight(0) + guide->yPosition - 67;  // between the top and bottom lines
    ASSERT_TRUE(plain.ContainsPoint(Point2D{0, static_cast<float>(y)}));

    EXPECT_FALSE(guide->ContainsPoint(Point2D{0, static_cast<float>(y)}));
    EXPECT_FALSE(guide->AboveStaffContainsY(Point2D{0, static_cast<float>(y)}));
    // Taken before the clicks, so a click that moved the insertion point would show even though it
    // returned null.
    const uint32_t insertion = guide->insertionIndex;
    for (double x : {0.0, 6.0, 40.0}) {
        EXPECT_EQ(guide->MouseDown(x, y), nullptr);
        EXPECT_EQ(guide->MouseDownInPanorama(x, y), nullptr);
        EXPECT_EQ(guide->ItemAtPoint(x, y), nullptr);
        EXPECT_EQ(guide->FindNoteNearLine(static_cast<int>(x)), nullptr);
    }
    EXPECT_EQ(guide->insertionIndex, insertion);
    EXPECT_FALSE(guide->hasSelection);
    EXPECT_EQ(Describe(*guide), script);
}

TEST_F(GuideStaffTest, LayoutHandsItsModesDownToTheStaffBelow)
{
    struct Case {
        uint32_t flags;
        uint8_t rangeMode;
        uint8_t voiceLock;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kOneLine, 1, 0},
        {kLocked, 0, 1},
        {kOneLine | kLocked, 1, 1},
        // A hand-down already running is not started again.
        {kOneLine | kLocked | kHandingDown, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Assigned whole, not or-ed in, so no bit of the previous case survives.
        guide->flags = kStaffEditable | c.flags;
        // Both modes start from 0 in each case. Without this the last case, which expects 0 and 0,
        // would still read the 1 and 1 left by the case before it.
        below->rangeMode = 0;
        below->voiceLock = 0;
        // Twice: the second layout hands down the same again.
        for (int pass = 0; pass < 2; ++pass) {
            guide->Layout();
            EXPECT_EQ(below->rangeMode, c.rangeMode);
            EXPECT_EQ(below->voiceLock, c.voiceLock);
            // The guard bit must end as it began: clear after a hand-down that ran, still set in
            // the case that started with it.
            EXPECT_EQ(guide->flags, kStaffEditable | c.flags);
        }
    }

    // The staff above the guide is not touched, nor is anything without a staff below.
    below->SetYPosition(10);
    below->rangeMode = 0;
    // This also clears the guard bit left by the last case, which would stop the hand-down by
    // itself and hide the effect of the new position.
    guide->flags = kStaffEditable | kOneLine | kLocked;
    guide->Layout();
    EXPECT_EQ(below->rangeMode, 0);
    EXPECT_EQ(guide->flags, kStaffEditable | kOneLine | kLocked);
}

TEST_F(GuideStaffTest, ALockedModelGivesItsPitchesToTheStaffBelow)
{
    WriteScore(*guide, "clef key 4/4 q@211 q@196 h@188");
    WriteScore(*below, "clef key 4/4 q@180 q@180 h@180");
    guide->Reformat();
    below->Reformat();
    // Walks the chain afresh on each call, so the same lambda reads the pitches before and after
    // the hand-down.
    auto pitches = [&] {
        std::vector<int32_t> found;
        for (StaffItem* note = below->FirstNote(); note; note = note->GetNextNote())
            found.push_back(note->GetPitch());
        return found;
    };

    // Without the lock the staff below keeps its own pitches.
    guide->flags = kStaffEditable | kOneLine;
    guide->Layout();
    EXPECT_EQ(pitches(), (std::vector<int32_t>{180, 180, 180}));

    // Pitches go over note by note: 180, 180, 180 become 211, 196, 188.
    guide->flags = kStaffEditable | kLocked;
    guide->Layout();
    EXPECT_EQ(below->voiceLock, 1);
    EXPECT_EQ(pitches(), (std::vector<int32_t>{211, 196, 188}));
    EXPECT_EQ(below->flags & kHandingDown, 0u);
    // Describe leaves pitches out, so this shows that the items and their lengths stayed the same
    // while the pitches changed.
    EXPECT_EQ(Describe(*below), "clef key 4/4 q q h");
    EXPECT_EQ(ChainFault(*below), "");
}

TEST_F(GuideStaffTest, AGuideClonesAsAGuide)
{
    WriteScore(*guide, "clef key 4/4 q@188 h@196 |");
    // A bit beyond the staff's initial flags, so the comparison of flags below shows that the
    // clone carries it over.
    guide->flags |= kOneLine;
    Song other;
    // Clone returns a raw pointer that the caller deletes. The other song is declared first and so
    // outlives the copy.
    std::unique_ptr<Staff> copy(guide->Clone(&other));
    ASSERT_NE(dynamic_cast<GuideStaff*>(copy.get()), nullptr);
    EXPECT_EQ(copy->keptSettingF, 348);
    EXPECT_EQ(copy->flags, guide->flags);
    EXPECT_EQ(Describe(*copy), Describe(*guide));
    EXPECT_EQ(ChainFault(*copy), "");

    // A plain staff still clones as a plain staff.
    std::unique_ptr<Staff> plain(below->Clone(&other));
    EXPECT_EQ(dynamic_cast<GuideStaff*>(plain.get()), nullptr);
    EXPECT_EQ(plain->keptSettingF, 0);
}

TEST_F(GuideStaffTest, TheFirstNoteShowsWithTheGuidesPitch)
{
    // In the first row both staves open with a rest: the guide's first note, 211, replaces the 180
    // of the staff's own first note, and the guide's later 196 plays no part. With only a rest in
    // the guide, the note is still revealed but keeps 180.
    struct Case {
        const char* name;
        const char* guideScript;  // null: no guide
        const char* ownScript;
        int32_t pitchAfter;       // of the first note; -1 when there is none
    };
    const Case cases[] = {
        {"guide with notes", "clef key 4/4 -q q@211 h@196", "clef key 4/4 -q q@180 h@180", 211},
        {"guide without notes", "clef key 4/4 -w", "clef key 4/4 -q q@180 h@180", 180},
        {"no guide", nullptr, "clef key 4/4 q@188", 188},
        {"no note of its own", "clef key 4/4 q@211", "clef key 4/4 -w", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guide->ClearItems();
        below->ClearItems();
        // The staves are shared by all rows, so the link is cut here; otherwise the row without a
        // guide would keep the one set by the row before.
        below->guideStaff = nullptr;
        if (c.guideScript) {
            WriteScore(*guide, c.guideScript);
            below->guideStaff = guide;
        }
        WriteScore(*below, c.ownScript);
        for (StaffItem* item = below->firstItem; item; item = item->next)
            item->flags |= kItemHidden;
        // Read after the score is written and hidden, so a difference could come only from the
        // reveal.
        const uint64_t generation = below->generation;
        below->RevealFirstNoteFromGuide();
        StaffItem* first = below->FirstNote();
        if (c.pitchAfter < 0) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(below->generation, generation);
            // A rest does not stand in for the missing note: it stays hidden.
            EXPECT_TRUE(below->FirstNoteOrRest()->flags & kItemHidden);
            continue;
        }
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(first->flags & kItemHidden);
        EXPECT_EQ(first->GetPitch(), c.pitchAfter);
        // Only the first note shows.
        for (StaffItem* item = below->firstItem; item; item = item->next) {
            if (item != first) {
                EXPECT_TRUE(item->flags & kItemHidden);
            }
        }
    }
}
