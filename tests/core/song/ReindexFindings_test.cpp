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
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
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

// The latest sign time of each beat, as the reindexing inside a free-space
// sweep reads it, against a model over the chain: the greatest time of an
// item that is neither a note nor a rest with its beat at or below each
// beat. Staves with clef changes inside beats and a tempo mark; a grace
// note leaves the table unused, and the table serves only its own sweep and
// chain.
TEST_F(ReindexFindings, TheLatestSignTimeOfEachBeatIsTheModelsAndServesOnlyItsSweepAndChain)
{
    Song signs;
    signs.layout.onScreen = 0;
    const std::vector<std::string> scripts = {
        "clef key 4/4 q e clef:bass e q q | e e e clef:treble e h | w |",
        "clef:bass key:2 4/4 h q e e | q clef:alto q h | e e q h |",
        "clef key 3/4 q q q | q e e q | h. |",
    };
    TestSupport::AppendScoredStaves(signs, scripts);
    Staff& withTempo = *signs.staves[1];
    auto* tempo = new StaffItemPerformanceDirection(StaffItemPerformanceDirection::kTempoChange, &withTempo);
    withTempo.LinkItemAfter(Notes(withTempo).at(2), tempo);
    // A grace note on the third staff.
    StaffItemNote* grace = Notes(*signs.staves[2]).at(4);
    grace->graceMode = 1;
    grace->flags |= kItemGrace;
    signs.RelayoutAll();

    const auto model = [](const Staff& staff, int beat) {
        int32_t latest = INT32_MIN;
        for (StaffItem* item = staff.firstItem; item; item = item->next)
            if (item->kind != kStaffItemNote && item->kind != kStaffItemRest && item->beatNumber <= beat)
                latest = std::max(latest, item->time);
        return latest;
    };
    {
        const Song::FreeSpaceSweep sweep(signs);
        for (Staff* staff : signs.staves)
            staff->ReindexItems();
        for (size_t k = 0; k < 2; ++k) {
            const Staff& staff = *signs.staves[k];
            const Staff::LatestSignTimes* latest = staff.CurrentLatestSignTimes();
            ASSERT_NE(latest, nullptr) << "staff " << k;
            ASSERT_FALSE(latest->byBeat.empty());
            int lastBeat = 0;
            for (StaffItem* item = staff.firstItem; item; item = item->next)
                lastBeat = std::max<int>(lastBeat, item->beatNumber);
            // Past the last beat the last entry stands for every later beat.
            for (int beat = 0; beat <= lastBeat + 3; ++beat) {
                const size_t at = std::min(static_cast<size_t>(beat), latest->byBeat.size() - 1);
                EXPECT_EQ(latest->byBeat[at], model(staff, beat)) << "staff " << k << " beat " << beat;
            }
        }
        // The clef change inside the first measure's third beat counts there.
        std::vector<StaffItem*> clefs;
        for (StaffItem* item = signs.staves[0]->firstItem; item; item = item->next)
            if (item->kind == kStaffItemClef)
                clefs.push_back(item);
        ASSERT_GE(clefs.size(), 2u);
        StaffItem* clefChange = clefs[1];
        EXPECT_GT(clefChange->time % 15120, 0) << "inside its beat";
        EXPECT_GE(signs.staves[0]->CurrentLatestSignTimes()->byBeat.at(clefChange->beatNumber), clefChange->time);
        EXPECT_EQ(signs.staves[2]->CurrentLatestSignTimes(), nullptr) << "a grace note: the index answers";

        // A change of the chain puts the table out of use.
        Staff& changed = *signs.staves[0];
        auto* bar = new StaffItemPerformanceDirection(StaffItemPerformanceDirection::kTempoChange, &changed);
        changed.LinkItemAfter(Notes(changed).at(1), bar);
        EXPECT_EQ(changed.CurrentLatestSignTimes(), nullptr);
        EXPECT_NE(signs.staves[1]->CurrentLatestSignTimes(), nullptr);
    }
    // After its sweep the table serves none.
    EXPECT_EQ(signs.staves[1]->CurrentLatestSignTimes(), nullptr);
    {
        const Song::FreeSpaceSweep later(signs);
        EXPECT_EQ(signs.staves[1]->CurrentLatestSignTimes(), nullptr) << "read in an earlier sweep";
    }
}

} // namespace

// A reindexing while no link or unlink came since the last one keeps the
// chain's order, places, backward links and directions as that one left
// them. After edits in place, relayouts in both views and edits of the
// chain, each staff reindexed so is checked against a walk of its chain
// written here, and field by field against the same staff reindexed whole.
TEST_F(ReindexFindings, AReindexingOfAnUnchangedChainStandsAsAWholeOne)
{
    const auto describe = [](Staff& staff) {
        std::string out = "items " + std::to_string(staff.itemCount) + " selection " +
                          std::to_string(staff.hasSelection) + " breaks " + std::to_string(staff.systemBreakCount) +
                          " pages " + std::to_string(staff.pageBreaks.size()) + " slurs " +
                          std::to_string(staff.reindexFindings.slurMarks) + " starts " +
                          std::to_string(staff.reindexFindings.systemStarts.size()) + " width " +
                          std::to_string(staff.layoutWidth) + " clef " + std::to_string(staff.clef.Value()) + "\n";
        int position = 0;
        for (StaffItem* item = staff.firstItem; item; item = item->next, ++position) {
            out += std::to_string(position) + ": kind " + std::to_string(item->kind) + " measure " +
                   std::to_string(item->measureNumber) + " system " + std::to_string(item->systemIndex) +
                   " segment " + std::to_string(item->inSegment) + " clef " + std::to_string(item->clefInForce.Value()) +
                   " key " + std::to_string(item->keyInForce.keySignature) + " meter " +
                   std::to_string(item->meterInForce.numerator) + "/" + std::to_string(item->meterInForce.denominator) +
                   (item == staff.insertionItem ? " insertion" : "") + "\n";
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (member->kind == kStaffItemNote) {
                    auto* note = static_cast<StaffItemNote*>(member);
                    out += "  note " + std::to_string(note->GetPitch()) + " shown " + std::to_string(note->accidental) +
                           " staff " + std::to_string(note->staff == &staff) + "\n";
                }
        }
        return out;
    };
    // The chain as a walk of its next links gives it.
    const auto expectChainByWalk = [](Staff& staff, const std::string& after) {
        std::vector<StaffItem*> walked;
        for (StaffItem* item = staff.firstItem; item; item = item->next)
            walked.push_back(item);
        EXPECT_EQ(staff.chainOrder, walked) << after;
        EXPECT_EQ(staff.lastItem, walked.empty() ? nullptr : walked.back()) << after;
        EXPECT_EQ(staff.itemCount, walked.size()) << after;
        for (size_t k = 0; k < walked.size(); ++k) {
            EXPECT_EQ(walked[k]->chainPosition, k) << after << ", item " << k;
            EXPECT_EQ(walked[k]->previous, k ? walked[k - 1] : nullptr) << after << ", item " << k;
            EXPECT_EQ(walked[k]->staff, &staff) << after << ", item " << k;
        }
        EXPECT_EQ(staff.reindexFindings.directions, DirectionsByWalk(staff)) << after;
    };
    struct Step {
        const char* what;
        bool chainKept; // no link or unlink since the last reindexing
        std::function<void()> change;
    };
    Staff& middle = *song.staves[1];
    const std::vector<Step> steps = {
        {"a relayout in panorama", true, [&] { song.RelayoutAll(); }},
        {"a pitch moved in place", true, [&] { Notes(middle).at(4)->SetPitch(181); }},
        {"an item selected in place", true, [&] { Notes(*song.staves[2]).at(1)->flags |= kItemSelected; }},
        {"the insertion point moved", true, [&] { middle.PlaceInsertionPointAfter(Notes(middle).at(6)); }},
        {"a slur marked in place", true,
         [&] {
             Notes(middle).at(2)->flags |= kItemSlurStart;
             Notes(middle).at(3)->flags |= kItemSlurEnd;
         }},
        {"two directions linked", false,
         [&] {
             AddDynamicAfterNote(middle, 7);
             AddDynamicAfterNote(middle, 1);
         }},
        {"a relayout after them", true, [&] { song.RelayoutAll(); }},
        {"a note deleted", false, [&] { middle.DeleteItem(Notes(middle).at(5)); }},
        {"a relayout in page view", true,
         [&] {
             song.layout.viewMode = kPageView;
             song.layout.pageWidth = 300;
             song.RelayoutAll();
         }},
        {"a direction unlinked", false,
         [&] {
             StaffItem* gone = DirectionsByWalk(middle).at(0);
             middle.UnlinkItem(gone);
             delete gone;
         }},
        {"a relayout back in panorama", true,
         [&] {
             song.layout.viewMode = kPanoramaView;
             song.RelayoutAll();
         }},
    };
    song.RelayoutAll();
    for (const Step& step : steps) {
        step.change();
        const std::string after = std::string("after ") + step.what;
        for (size_t s = 0; s < song.staves.size(); ++s) {
            Staff& staff = *song.staves[s];
            const std::string where = after + ", staff " + std::to_string(s);
            if (&staff == &middle || step.chainKept) {
                EXPECT_EQ(staff.ReindexFindingsCurrent(), step.chainKept) << where;
            }
            staff.ReindexItems();
            expectChainByWalk(staff, where);
            const std::string kept = describe(staff);
            // The same staff reindexed whole.
            staff.reindexFindings.known = false;
            staff.ReindexItems();
            expectChainByWalk(staff, where + ", reindexed whole");
            EXPECT_EQ(kept, describe(staff)) << where;
        }
    }
}
