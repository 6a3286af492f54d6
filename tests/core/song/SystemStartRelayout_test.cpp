// The courtesy clefs, keys and start repeats that open the systems of page
// view are taken out and made again by every relayout, in storage the staff
// keeps from the last removal. A song relaid out many times, while edits
// and page widths move its system starts, must stand item for item as a
// twin song with the same music given its first layout at the end.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {
namespace system_start_relayout {

constexpr int kStaves = 4;
constexpr int kMeasures = 48;

bool MadeByTheLayout(const StaffItem* item) { return (item->flags & kItemSystemHeader) != 0; }

// The staff's own bar line after `measure` measures (from 1), the items the
// layout made left aside.
StaffItem* BarAfterMeasure(Staff* staff, int measure)
{
    int seen = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar && !MadeByTheLayout(item) && ++seen == measure)
            return item;
    return nullptr;
}

ClefDefinition Clef(uint8_t number, int8_t offset) { return ClefDefinition{offset, number}; }

// Clef and key changes inside the score and a start repeat on the first
// staff, so that systems open with every kind of courtesy item.
void AddSignChanges(Song& song)
{
    for (int s = 0; s < kStaves; ++s) {
        Staff* staff = song.staves[s];
        staff->LinkItemAfter(BarAfterMeasure(staff, 9 + 2 * s), new StaffItemClef(s % 2 ? Clef(1, 14) : Clef(2, 2)));
        staff->LinkItemAfter(BarAfterMeasure(staff, 21), new StaffItemKeySignature(KeyDefinition{1, 3, 0, 0}, staff));
        staff->LinkItemAfter(BarAfterMeasure(staff, 33 + s), new StaffItemKeySignature(KeyDefinition{1, 8 + 2, 0, 0}, staff));
    }
    BarAfterMeasure(song.staves[0], 16)->itemCode = kBarStartRepeat;
    BarAfterMeasure(song.staves[0], 28)->itemCode = kBarStartRepeat;
}

void MakeSong(Song& song)
{
    song.layout.onScreen = 0;
    song.layout.viewMode = kPageView;
    TestSupport::FillGeneratedScore(song, kStaves, kMeasures);
    AddSignChanges(song);
}

// A change of the music or the page, the same on either song.
struct Step {
    const char* what;
    std::function<void(Song&)> change;
};

void Widen(Song& song, double width) { song.layout.pageWidth = width; }

void AddMeasures(Song& song, int after, int count)
{
    for (int s = 0; s < kStaves; ++s) {
        Staff* staff = song.staves[s];
        StaffItem* at = BarAfterMeasure(staff, after);
        for (int m = 0; m < count; ++m) {
            for (int k = 0; k < 8; ++k) {
                auto* note = new StaffItemNote(kEighth, 180 + 7 * (k % 3), kEighth, staff);
                staff->LinkItemAfter(at, note);
                at = note;
            }
            auto* bar = new StaffItemBar(kBarSingle);
            staff->LinkItemAfter(at, bar);
            at = bar;
        }
        staff->StampModificationTime();
    }
    song.AutostemAll();
}

// The first item of the kind the music has after the bar line, gone.
void DeleteAfterBar(Song& song, int staffIndex, int measure, int16_t kind)
{
    Staff* staff = song.staves[staffIndex];
    for (StaffItem* item = BarAfterMeasure(staff, measure); item; item = item->GetNext())
        if (item->kind == kind && !MadeByTheLayout(item)) {
            staff->DeleteItem(item);
            return;
        }
}

const std::vector<Step>& Steps()
{
    static const std::vector<Step> steps = {
        {"a narrower page", [](Song& song) { Widen(song, 480); }},
        {"two wider measures early", [](Song& song) { AddMeasures(song, 3, 2); }},
        {"a wider page", [](Song& song) { Widen(song, 792); }},
        {"a clef change gone", [](Song& song) { DeleteAfterBar(song, 0, 9, kStaffItemClef); }},
        {"a clef change added",
         [](Song& song) {
             Staff* staff = song.staves[2];
             staff->LinkItemAfter(BarAfterMeasure(staff, 5), new StaffItemClef(Clef(2, 2)));
         }},
        {"the page of the start", [](Song& song) { Widen(song, 612); }},
        {"a key change gone", [](Song& song) { DeleteAfterBar(song, 1, 21, kStaffItemKeySignature); }},
        {"one more measure late", [](Song& song) { AddMeasures(song, 40, 1); }},
        {"the narrowest page", [](Song& song) { Widen(song, 400); }},
    };
    return steps;
}

std::string Describe(const StaffItem* item)
{
    ClefDefinition clef = item->clefInForce;
    KeyDefinition key = item->keyInForce;
    auto* mutableItem = const_cast<StaffItem*>(item);
    if (item->kind == kStaffItemClef)
        mutableItem->GetClef(&clef);
    if (item->kind == kStaffItemKeySignature)
        mutableItem->GetKey(&key);
    const MeterDefinition& meter = item->meterInForce;
    return "kind " + std::to_string(item->kind) + " code " + std::to_string(item->itemCode) + " beat " +
           std::to_string(item->beatNumber) + " time " + std::to_string(item->time) + " x " +
           std::to_string(item->layoutX) + " width " + std::to_string(item->width) + " flags " +
           std::to_string(item->flags) + " system " + std::to_string(item->systemIndex) + " measure " +
           std::to_string(item->measureNumber) + " offset " + std::to_string(item->horizontalOffset) + " per mille " +
           std::to_string(item->perMille) + " frame " + std::to_string(item->frameWidth) + "x" +
           std::to_string(item->frameHeight) + " system height " + std::to_string(item->systemHeight) + " clef " +
           std::to_string(clef.Value()) + " key " + std::to_string(key.scale) + "/" + std::to_string(key.keySignature) +
           " meter " + std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator) + " segment " +
           std::to_string(item->inSegment) + " glyph " + std::to_string(item->glyph != nullptr);
}

// Every staff's chain and the song's systems and pages, item by item.
void ExpectSameLayout(Song& relaid, Song& fresh, const std::string& after)
{
    ASSERT_EQ(relaid.staves.size(), fresh.staves.size());
    for (size_t s = 0; s < relaid.staves.size(); ++s) {
        Staff* a = relaid.staves[s];
        Staff* b = fresh.staves[s];
        ASSERT_EQ(a->itemCount, b->itemCount) << after << ", staff " << s;
        int position = 0;
        int made = 0;
        for (StaffItem *x = a->firstItem, *y = b->firstItem; x || y; x = x->GetNext(), y = y->GetNext(), ++position) {
            ASSERT_TRUE(x && y) << after << ", staff " << s << " ends early at " << position;
            ASSERT_EQ(Describe(x), Describe(y)) << after << ", staff " << s << ", item " << position;
            made += MadeByTheLayout(x);
        }
        EXPECT_GT(made, 0) << after << ": staff " << s << " opens no system with courtesy items";
    }
    EXPECT_EQ(relaid.layout.systemStarts, fresh.layout.systemStarts) << after;
    EXPECT_EQ(relaid.layout.systemOffsets, fresh.layout.systemOffsets) << after;
    EXPECT_EQ(relaid.layout.pageFirstSystems, fresh.layout.pageFirstSystems) << after;
    EXPECT_EQ(relaid.layout.pageCount, fresh.layout.pageCount) << after;
}

TEST(SystemStartRelayout, ARelayoutAfterEditsStandsAsTheSameSongLaidOutFresh)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song relaid;
    MakeSong(relaid);
    relaid.RelayoutAll();
    std::vector<const Step*> done;
    for (const Step& step : Steps()) {
        step.change(relaid);
        relaid.RelayoutAll();
        // A relayout with nothing changed takes the system starts out and
        // puts them back: twice over, the kept storage serves them all.
        relaid.RelayoutAll();
        done.push_back(&step);

        Song fresh;
        MakeSong(fresh);
        for (const Step* earlier : done)
            earlier->change(fresh);
        fresh.RelayoutAll();
        ExpectSameLayout(relaid, fresh, std::string("after ") + step.what);
        if (HasFatalFailure())
            return;
    }
}

// The items the layout makes are no edit: relaying out the song leaves every
// staff's generation, which the undo ring reads, as it was.
TEST(SystemStartRelayout, MakingTheSystemStartsAgainMovesNoStaffsGeneration)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    MakeSong(song);
    song.RelayoutAll();
    std::vector<uint64_t> before;
    for (Staff* staff : song.staves)
        before.push_back(staff->generation);
    for (double width : {480.0, 792.0, 612.0}) {
        Widen(song, width);
        song.RelayoutAll();
        for (size_t s = 0; s < song.staves.size(); ++s)
            EXPECT_EQ(song.staves[s]->generation, before[s]) << "page width " << width << ", staff " << s;
    }
}

// The reindexings before the breaking leave the song's system offsets (the
// header widths at the system starts) to the one after it: whichever staff
// edits go to, or none, and after every edit, the offsets a relayout leaves
// are those a whole reindexing of the staff that carries the systems
// records again.
TEST(SystemStartRelayout, TheSystemOffsetsAreThoseAWholeReindexingRecords)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    struct Case {
        const char* what;
        int32_t view;
        int activeStaff; // -1 for none
    };
    for (const Case& c : {Case{"page view, first staff active", kPageView, 0},
                          Case{"page view, last staff active", kPageView, kStaves - 1},
                          Case{"page view, no staff active", kPageView, -1},
                          Case{"panorama, first staff active", kPanoramaView, 0},
                          Case{"panorama, no staff active", kPanoramaView, -1}}) {
        Song song;
        MakeSong(song);
        song.layout.viewMode = c.view;
        song.activeStaff = c.activeStaff < 0 ? nullptr : song.staves[static_cast<size_t>(c.activeStaff)];
        const auto expectWhole = [&](const std::string& after) {
            song.RelayoutAll();
            const std::vector<int32_t> offsets = song.layout.systemOffsets;
            const std::vector<int32_t> starts(song.layout.systemStarts.begin(), song.layout.systemStarts.end());
            ASSERT_NE(song.longestStaff, nullptr) << c.what << ", " << after;
            song.longestStaff->ReindexItems();
            EXPECT_EQ(offsets, song.layout.systemOffsets) << c.what << ", " << after;
            EXPECT_EQ(offsets.size(), starts.size()) << c.what << ", " << after;
            if (c.view == kPageView) {
                EXPECT_GT(starts.size(), 2u) << c.what << ", " << after << ": the page holds several systems";
            }
        };
        expectWhole("the first layout");
        for (const Step& step : Steps()) {
            step.change(song);
            expectWhole(std::string("after ") + step.what);
            // Nothing changed: the same again.
            expectWhole(std::string("again after ") + step.what);
        }
    }
}

} // namespace system_start_relayout
} // namespace
