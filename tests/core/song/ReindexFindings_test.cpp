// What a reindexing finds on its walk and the relayout reads instead of
// walking the chain again: the staff's performance directions (for the
// direction spacing) and whether any note is slurred (for the slur layout).
// Each is checked against a walk of the chain written here, and against the
// chain changing or a slur being marked in place after the reindexing.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;

namespace {

struct ReindexFindings : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    ReindexFindings()
    {
        TestSupport::ServeBuiltGlyphs(bridge);
        song.layout.onScreen = 0;
        TestSupport::FillGeneratedScore(song, 3, 12);
    }

    static std::vector<StaffItem*> DirectionsByWalk(const Staff& staff)
    {
        std::vector<StaffItem*> found;
        for (StaffItem* item = staff.firstItem; item; item = item->next)
            if (item->kind == kStaffItemPerformanceDirection)
                found.push_back(item);
        return found;
    }

    static std::vector<StaffItemNote*> Notes(const Staff& staff)
    {
        std::vector<StaffItemNote*> notes;
        for (StaffItem* item = staff.firstItem; item; item = item->next)
            if (item->kind == kStaffItemNote)
                notes.push_back(static_cast<StaffItemNote*>(item));
        return notes;
    }

    // A dynamic mark after the staff's n-th note.
    static StaffItem* AddDynamicAfterNote(Staff& staff, size_t n)
    {
        auto* mark = new StaffItemPerformanceDirection(241, &staff);
        staff.LinkItemAfter(Notes(staff).at(n), mark);
        return mark;
    }
};

TEST_F(ReindexFindings, TheDirectionsAreTheChainsInOrderAndGoStaleWhenTheChainChanges)
{
    Staff& staff = *song.staves[1];
    song.RelayoutAll();
    ASSERT_NE(staff.KnownDirections(), nullptr);
    EXPECT_TRUE(staff.KnownDirections()->empty());

    StaffItem* late = AddDynamicAfterNote(staff, 9);
    StaffItem* early = AddDynamicAfterNote(staff, 2);
    // Linked since the reindexing: the old list is not the chain's.
    EXPECT_EQ(staff.KnownDirections(), nullptr);
    song.RelayoutAll();
    ASSERT_NE(staff.KnownDirections(), nullptr);
    EXPECT_EQ(*staff.KnownDirections(), DirectionsByWalk(staff));
    EXPECT_EQ(*staff.KnownDirections(), (std::vector<StaffItem*>{early, late}));
    for (const Staff* other : {song.staves[0], song.staves[2]})
        EXPECT_TRUE(other->KnownDirections() && other->KnownDirections()->empty());

    staff.UnlinkItem(early);
    delete early;
    EXPECT_EQ(staff.KnownDirections(), nullptr);
    song.RelayoutAll();
    EXPECT_EQ(*staff.KnownDirections(), (std::vector<StaffItem*>{late}));
}

TEST_F(ReindexFindings, ASlurMarkedInPlaceAfterARelayoutIsLaidOutByTheNext)
{
    Staff& staff = *song.staves[0];
    song.RelayoutAll();
    EXPECT_FALSE(staff.reindexFindings.slurMarks);
    // Marked in place: the chain does not change.
    const std::vector<StaffItemNote*> notes = Notes(staff);
    ASSERT_GT(notes.size(), 6u);
    StaffItemNote* start = notes[3];
    StaffItemNote* end = notes[5];
    ASSERT_EQ(start->GetVoice(), end->GetVoice());
    start->flags |= kItemSlurStart;
    end->flags |= kItemSlurEnd;
    EXPECT_EQ(end->Slur().slurControlOffset.x, 0);
    EXPECT_EQ(end->Slur().slurControlOffset.y, 0);
    song.RelayoutAll();
    EXPECT_TRUE(staff.reindexFindings.slurMarks);
    const Platform::CGPoint laid = end->Slur().slurControlOffset;
    EXPECT_TRUE(laid.x != 0 || laid.y != 0) << "the relayout laid the new slur out";
    // The same curve as the slur layout's own walk makes.
    staff.LayoutSlurs();
    EXPECT_EQ(end->Slur().slurControlOffset.x, laid.x);
    EXPECT_EQ(end->Slur().slurControlOffset.y, laid.y);
    for (const Staff* other : {song.staves[1], song.staves[2]})
        EXPECT_FALSE(other->reindexFindings.slurMarks);
}

// Every system start the breaking made in a page view of three staves: the
// list of the last reindexing against a walk over the flags, and the removal
// over the whole range from the list against the removal by a walk (a range
// one beat short of the whole, which the list does not serve).
TEST_F(ReindexFindings, TheSystemStartsAreTheOnesTheBreakingMadeAndGoAsAWalkWouldTakeThem)
{
    const auto madeByTheLayout = [](const Staff& staff) {
        std::vector<StaffItem*> found;
        for (StaffItem* item = staff.firstItem; item; item = item->next)
            if ((item->flags & kItemSystemHeader) &&
                (item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature || item->kind == kStaffItemBar))
                found.push_back(item);
        return found;
    };
    // The chain as kinds, beats, times and flags.
    const auto chainOf = [](const Staff& staff) {
        std::vector<std::vector<int64_t>> chain;
        for (StaffItem* item = staff.firstItem; item; item = item->next)
            chain.push_back({item->kind, item->beatNumber, item->GetTime(), item->flags, item->itemCode});
        return chain;
    };
    Song walked;
    walked.layout.onScreen = 0;
    TestSupport::FillGeneratedScore(walked, 3, 12);
    for (Song* each : {&song, &walked}) {
        each->layout.viewMode = kPageView;
        each->RelayoutAll();
    }
    for (size_t k = 0; k < song.staves.size(); ++k) {
        Staff& staff = *song.staves[k];
        const std::vector<StaffItem*> starts = madeByTheLayout(staff);
        ASSERT_GE(starts.size(), 2u) << "staff " << k << " is broken into systems";
        ASSERT_TRUE(staff.ReindexFindingsCurrent());
        EXPECT_EQ(staff.reindexFindings.systemStarts, starts);
        ASSERT_EQ(chainOf(staff), chainOf(*walked.staves[k]));

        staff.RemoveSystemStartItems(0, Song::kWholeRange);
        walked.staves[k]->RemoveSystemStartItems(0, Song::kWholeRange - 1);
        EXPECT_TRUE(madeByTheLayout(staff).empty());
        EXPECT_EQ(chainOf(staff), chainOf(*walked.staves[k]));
        EXPECT_EQ(staff.itemCount, walked.staves[k]->itemCount);
    }
    // And laid out again, the same systems come back.
    song.RelayoutAll();
    walked.RelayoutAll();
    for (size_t k = 0; k < song.staves.size(); ++k)
        EXPECT_EQ(chainOf(*song.staves[k]), chainOf(*walked.staves[k]));
}

} // namespace
