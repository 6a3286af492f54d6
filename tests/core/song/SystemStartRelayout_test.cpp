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

#include <algorithm>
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

// The pointers into a staff that a removal of system-start items must not
// leave naming one: those marking a place move to the item before, as each
// item goes in the order listed; the others are cleared.
struct RemovalCase {
    const char* what;
    bool reversed;        // listed from the end of the chain
    int every;            // every n-th system-start item goes
    bool withStrayClef;   // a clef linked in no chain is listed too
};

TEST(SystemStartRelayout, TakingSystemStartsOutMovesOrClearsEveryPointerThatNamesThem)
{
    const RemovalCase cases[] = {
        {"all, in chain order", false, 1, false},
        {"all, from the end", true, 1, false},
        {"every second, in chain order", false, 2, false},
        {"all, with a stray clef", false, 1, true},
        {"every second from the end, with a stray clef", true, 2, true},
    };
    for (const RemovalCase& c : cases) {
        TestSupport::RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        Song song;
        MakeSong(song);
        song.RelayoutAll();
        Staff* staff = song.staves[1];
        std::vector<StaffItem*> live;
        std::vector<StaffItem*> made;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            live.push_back(item);
            const bool sign = item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature ||
                              item->kind == kStaffItemBar;
            if (MadeByTheLayout(item) && sign)
                made.push_back(item);
        }
        ASSERT_GE(made.size(), 12u) << c.what;
        std::vector<StaffItem*> going;
        for (size_t i = 0; i < made.size(); i += static_cast<size_t>(c.every))
            going.push_back(made[i]);
        // Pairs where the item before also goes, so that a moved place must
        // move on again.
        std::vector<StaffItem*> targets;
        for (StaffItem* item : going)
            if (item->GetPrevious() && std::count(going.begin(), going.end(), item->GetPrevious()))
                targets.push_back(item);
        for (StaffItem* item : going)
            targets.push_back(item);
        ASSERT_GE(targets.size(), 12u) << c.what;
        StaffItem* kept = nullptr;
        for (StaffItem* item : live)
            if (item->kind == kStaffItemNote)
                kept = item;
        ASSERT_NE(kept, nullptr);

        StaffItem** places[] = {&staff->insertionItem, &staff->previousInsertionItem, &staff->timingStart,
                                &staff->currentPageItem, &staff->firstDrawnItem};
        StaffItem** names[] = {&staff->clefItem,
                               &staff->keyItem,
                               &staff->lastDrawnItem,
                               &staff->freeSpaceCursor.item,
                               &staff->lastDrawnNote[0],
                               &staff->lastDrawnNote[8],
                               &staff->lastDrawnNote[3],
                               &song.input.studentNote,
                               &song.selection.copiedItemsMark,
                               &song.playback.positionMarkerItem,
                               &song.playback.positionMarkerTarget,
                               &song.input.pendingTupletItems[0],
                               &song.input.pendingTupletItems[31],
                               &song.input.pendingTupletItems[7]};
        size_t next = 0;
        for (StaffItem** place : places)
            *place = targets[next++ % targets.size()];
        for (StaffItem** name : names)
            *name = targets[next++ % targets.size()];
        song.input.pendingTupletItems[7] = kept;
        staff->breakWalkCursor.item = targets[1];
        staff->insertionIndex = 40;
        // The break lists lose the items that go and keep the rest in order.
        staff->systemBreaks = {staff->firstItem, targets[2], kept, targets[3]};
        staff->pageBreaks = {nullptr, targets[4], kept};
        const std::vector<StaffItem*> expectedSystemBreaks = {staff->firstItem, kept};
        const std::vector<StaffItem*> expectedPageBreaks = {nullptr, kept};

        std::vector<StaffItem*> listed = going;
        if (c.reversed)
            std::reverse(listed.begin(), listed.end());
        auto* stray = new StaffItemClef(Clef(2, 2));
        stray->flags |= kItemSystemHeader;
        if (c.withStrayClef)
            listed.insert(listed.begin() + 3, stray);

        // The model: each listed item of the chain goes in turn.
        std::vector<StaffItem*> expectedPlaces;
        for (StaffItem** place : places)
            expectedPlaces.push_back(*place);
        uint32_t expectedIndex = staff->insertionIndex;
        std::vector<std::string> told;
        for (StaffItem* item : listed) {
            auto at = std::find(live.begin(), live.end(), item);
            if (at == live.end())
                continue;
            StaffItem* before = at == live.begin() ? nullptr : *(at - 1);
            for (size_t p = 0; p < expectedPlaces.size(); ++p)
                if (expectedPlaces[p] == item) {
                    expectedPlaces[p] = before;
                    if (p == 0 && expectedIndex > 0)
                        --expectedIndex;
                }
            told.push_back(TestSupport::RecordingHub::Format(static_cast<const void*>(item)));
            live.erase(at);
        }
        std::vector<StaffItem*> expectedNames;
        for (StaffItem** name : names)
            expectedNames.push_back(std::count(going.begin(), going.end(), *name) ? nullptr : *name);

        const size_t heard = bridge.CountOf("NotationForgetItem");
        staff->DeleteSystemStartItemsKeepingStorage(listed);

        for (size_t p = 0; p < expectedPlaces.size(); ++p)
            EXPECT_EQ(*places[p], expectedPlaces[p]) << c.what << ", place " << p;
        EXPECT_EQ(staff->insertionIndex, expectedIndex) << c.what;
        for (size_t n = 0; n < expectedNames.size(); ++n)
            EXPECT_EQ(*names[n], expectedNames[n]) << c.what << ", pointer " << n;
        EXPECT_EQ(song.input.pendingTupletItems[7], kept) << c.what;
        EXPECT_EQ(staff->breakWalkCursor.item, nullptr) << c.what;
        EXPECT_EQ(staff->systemBreaks, expectedSystemBreaks) << c.what;
        EXPECT_EQ(staff->pageBreaks, expectedPageBreaks) << c.what;
        std::vector<StaffItem*> chain;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            chain.push_back(item);
        EXPECT_EQ(chain, live) << c.what;
        EXPECT_EQ(staff->itemCount, live.size()) << c.what;
        std::vector<std::string> heardItems;
        for (const auto& call : bridge.CallsTo("NotationForgetItem", heard))
            heardItems.push_back(call.args[0]);
        EXPECT_EQ(heardItems, told) << c.what << ": the views hear of each item that goes, in turn";
        delete stray;
    }
}

} // namespace system_start_relayout
} // namespace
