// The accidentals the reindexing before a relayout's breaking works out are
// taken by the layout and by the reindexing after the breaking while nothing
// they are read from has changed. Each case runs on twin songs: one as the
// relayout runs it, its twin with the kept accidentals forgotten, so that
// every check is made afresh; the notes and the staff must come out alike,
// and the kept ones must stand only where the case leaves them standing.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Sharps, flats and naturals against the key and the measure, a chord with
// signs on members past its head, ties over bar lines, a key change, and a
// C sharp tied into a chord that doubles it; the last measure is left open.
const std::vector<std::string> kWalkedScripts = {
    "clef key:2 4/4 q@204 q@203 q@204+211 q@181~ | q@181 q@203+196 h@188+189 | "
    "key:0 q@204 q@204 q@226+227 q@181~ | q@181+181 q@180 q@181 q@219 | q@204 q@196+197 h@227",
    "clef:bass key 4/4 h@128 h@127+135 | q@127~ q@127 h@126 | w@128 |",
};

std::vector<StaffItemNote*> WalkedNotes(const Staff& staff)
{
    std::vector<StaffItemNote*> notes;
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote)
                notes.push_back(static_cast<StaffItemNote*>(member));
    return notes;
}

// The head of the first staff's chord doubled on one pitch.
StaffItemNote* WalkedUnisonHead(const Staff& staff)
{
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        if (item->kind == kStaffItemNote && item->GetNextInChord() &&
            item->GetNextInChord()->GetPitch() == item->GetPitch())
            return static_cast<StaffItemNote*>(item);
    return nullptr;
}

std::string DescribeWalkedNotes(const Staff& staff, bool withPlaces)
{
    std::string out;
    for (StaffItemNote* note : WalkedNotes(staff)) {
        out += std::to_string(note->GetPitch()) + " shows " + std::to_string(note->accidental) + " offset " +
               std::to_string(note->accidentalOffset) + " table";
        for (uint8_t entry : note->accidentalState.Unpacked())
            out += " " + std::to_string(entry);
        if (withPlaces)
            out += " at " + std::to_string(note->layoutX) + " width " + std::to_string(note->width);
        out += "\n";
    }
    return out;
}

std::string DescribeWalkedTables(const Staff& staff)
{
    std::string out = "staff table";
    for (uint8_t entry : staff.accidentalState)
        out += " " + std::to_string(entry);
    out += " spelling";
    for (uint16_t code : staff.spelling)
        out += " " + std::to_string(code);
    return out;
}

struct AccidentalTwin {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    AccidentalTwin()
    {
        TestSupport::ServeBuiltGlyphs(bridge);
        song.layout.onScreen = 0;
        TestSupport::AppendScoredStaves(song, kWalkedScripts);
        song.RelayoutAll();
    }
    Staff& First() { return *song.staves.front(); }
};

struct WalkedCase {
    const char* what;
    bool stands; // the kept accidentals stand after the change
    std::function<void(Staff&)> before; // made before the reindexing that keeps them
    std::function<void(Staff&)> between; // made after it
};

} // namespace

TEST(WalkedAccidentals, TheLayoutAndTheReindexingAfterTheBreakingTakeThemOnlyWhileTheyStandAndAsAFreshCheckGives)
{
    const auto none = [](Staff&) {};
    const std::vector<WalkedCase> cases = {
        {"nothing changed", true, none, none},
        {"a pitch moved by an edit", false, none,
         [](Staff& staff) {
             WalkedNotes(staff).at(1)->SetPitch(204);
             staff.StampModificationTime();
         }},
        {"a note unlinked", false, none,
         [](Staff& staff) {
             StaffItemNote* gone = WalkedNotes(staff).at(0);
             staff.UnlinkItem(gone);
             delete gone;
         }},
        {"a relayout between", false, none, [](Staff& staff) { staff.song->RelayoutAll(); }},
        {"a unison's head with an offset", false,
         [](Staff& staff) {
             StaffItemNote* head = WalkedUnisonHead(staff);
             ASSERT_NE(head, nullptr);
             head->headOffset = 12;
             head->accidentalOffset = 0;
         },
         none},
    };
    for (const WalkedCase& c : cases) {
        // The first of the twins as the relayout runs, the second afresh.
        auto kept = std::make_unique<AccidentalTwin>();
        auto fresh = std::make_unique<AccidentalTwin>();
        for (AccidentalTwin* twin : {kept.get(), fresh.get()}) {
            c.before(twin->First());
            twin->First().RemoveSystemStartItems(0, Song::kWholeRange, true);
            c.between(twin->First());
        }
        EXPECT_EQ(kept->First().WalkedAccidentalsStand(), c.stands) << c.what;
        fresh->First().walkedAccidentals.known = false;
        ASSERT_FALSE(fresh->First().WalkedAccidentalsStand()) << c.what;

        for (AccidentalTwin* twin : {kept.get(), fresh.get()})
            twin->First().LayoutRange(0, Song::kWholeRange);
        // The layout leaves the staff's own table to the reindexing after it.
        EXPECT_EQ(DescribeWalkedNotes(kept->First(), true), DescribeWalkedNotes(fresh->First(), true)) << c.what << ", laid out";

        fresh->First().walkedAccidentals.known = false;
        for (AccidentalTwin* twin : {kept.get(), fresh.get()})
            twin->First().ReindexItems();
        EXPECT_EQ(DescribeWalkedNotes(kept->First(), true), DescribeWalkedNotes(fresh->First(), true)) << c.what << ", reindexed";
        EXPECT_EQ(DescribeWalkedTables(kept->First()), DescribeWalkedTables(fresh->First())) << c.what << ", reindexed";
        // Taken once: the next reindexing checks afresh.
        EXPECT_FALSE(kept->First().WalkedAccidentalsStand()) << c.what;
    }
}

TEST(WalkedAccidentals, AWholeRelayoutLeavesEveryStaffAsAReindexingAfreshDoes)
{
    // After each relayout, a reindexing that checks every accidental afresh
    // finds the notes' signs and tables and the staff's spelling as the
    // relayout left them (the placement after the reindexing sets no sign
    // of these notes otherwise: no unison has a head offset here).
    for (int32_t view : {kPanoramaView, kPageView}) {
        AccidentalTwin twin;
        twin.song.layout.viewMode = view;
        twin.song.layout.pageWidth = 300;
        twin.song.RelayoutAll();
        for (Staff* staff : twin.song.staves) {
            const std::string notes = DescribeWalkedNotes(*staff, false);
            std::string spelling;
            for (uint16_t code : staff->spelling)
                spelling += " " + std::to_string(code);
            ASSERT_FALSE(staff->WalkedAccidentalsStand());
            staff->ReindexItems();
            EXPECT_EQ(notes, DescribeWalkedNotes(*staff, false)) << "view " << view;
            std::string again;
            for (uint16_t code : staff->spelling)
                again += " " + std::to_string(code);
            EXPECT_EQ(spelling, again) << "view " << view;
        }
    }
}
