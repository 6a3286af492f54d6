// The accidentals the reindexing before a relayout's breaking works out are
// taken by the layout and by the reindexing after the breaking while nothing
// they are read from has changed. Each case runs on twin songs: one as the
// relayout runs it, its twin with the kept accidentals forgotten, so that
// every check is made afresh; the notes and the staff must come out alike,
// and the kept ones must stand only where the case leaves them standing.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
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

namespace {

// The first staff's first bar line, and its second note, inside the first
// measure after a sharp written against the key.
StaffItem* FirstBarLine(const Staff& staff)
{
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        if (item->kind == kStaffItemBar)
            return item;
    return nullptr;
}
StaffItem* InsideFirstMeasure(const Staff& staff) { return WalkedNotes(staff).at(1); }

enum class Made { kSameKey, kOtherKey, kSameClef, kOtherClef, kStartRepeat };

// A system-start item as the breaking makes one, linked after `after`.
StaffItem* LinkMadeByTheLayout(Staff& staff, StaffItem* after, Made made)
{
    StaffItem* item = nullptr;
    switch (made) {
    case Made::kSameKey:
        item = staff.NewSystemStartItem<StaffItemKeySignature>(after->keyInForce, &staff);
        break;
    case Made::kOtherKey: {
        KeyDefinition other = after->keyInForce;
        other.keySignature = static_cast<uint8_t>(other.keySignature == 0 ? 3 : 0);
        item = staff.NewSystemStartItem<StaffItemKeySignature>(other, &staff);
        break;
    }
    case Made::kSameClef:
        item = staff.NewSystemStartItem<StaffItemClef>(after->clefInForce);
        break;
    case Made::kOtherClef: {
        ClefDefinition other = after->clefInForce;
        other.number = other.number == kClefBass ? kClefTreble : kClefBass;
        other.offset = static_cast<int8_t>(other.offset + 12);
        item = staff.NewSystemStartItem<StaffItemClef>(other);
        break;
    }
    case Made::kStartRepeat:
        item = staff.NewSystemStartItem<StaffItemBar>(kBarStartRepeat);
        break;
    }
    item->flags |= kItemSystemHeader;
    item->SetStaff(&staff);
    item->SetClefInForce(after->clefInForce);
    item->SetKeyDefinition(after->keyInForce);
    item->beatNumber = after->beatNumber;
    item->SetTime(after->GetTime());
    staff.LinkSystemStartItem(after, item);
    return item;
}

std::string DescribeWalkedChain(const Staff& staff)
{
    std::string out = "items " + std::to_string(staff.itemCount) + " insertion at ";
    out += staff.insertionItem ? std::to_string(staff.insertionItem->chainPosition) : "none";
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        out += " " + std::to_string(item->kind) + "/" + std::to_string(item->measureNumber);
    return out;
}

struct LinkedCase {
    const char* what;
    bool overLinks; // every change since the walk was a link the layout made
    std::function<void(Staff&)> between;
};

} // namespace

TEST(WalkedAccidentals, TheReindexingAfterTheBreakingTakesThemOverTheSystemStartItemsLinkedOnlyAsAFreshCheckGives)
{
    const auto link = [](StaffItem* (*where)(const Staff&), Made made) {
        return [where, made](Staff& staff) {
            StaffItem* after = where(staff);
            ASSERT_NE(after, nullptr);
            LinkMadeByTheLayout(staff, after, made);
        };
    };
    // After a bar line the table is the key's: a key like the one in force,
    // a clef or a start repeat there changes nothing of it. Inside the
    // measure a key or a bar line resets what the notes before it wrote.
    const std::vector<LinkedCase> cases = {
        {"the same key after a bar line", true, link(FirstBarLine, Made::kSameKey)},
        {"the same key inside a measure", true, link(InsideFirstMeasure, Made::kSameKey)},
        {"another key after a bar line", true, link(FirstBarLine, Made::kOtherKey)},
        {"the same clef inside a measure", true, link(InsideFirstMeasure, Made::kSameClef)},
        {"another clef after a bar line", true, link(FirstBarLine, Made::kOtherClef)},
        {"a start repeat after a bar line", true, link(FirstBarLine, Made::kStartRepeat)},
        {"a start repeat inside a measure", true, link(InsideFirstMeasure, Made::kStartRepeat)},
        {"a clef, key and repeat after a bar line", true,
         [](Staff& staff) {
             StaffItem* bar = FirstBarLine(staff);
             ASSERT_NE(bar, nullptr);
             StaffItem* clef = LinkMadeByTheLayout(staff, bar, Made::kSameClef);
             StaffItem* key = LinkMadeByTheLayout(staff, clef, Made::kSameKey);
             LinkMadeByTheLayout(staff, key, Made::kStartRepeat);
         }},
        {"a key linked and taken out again", false,
         [](Staff& staff) {
             StaffItem* key = LinkMadeByTheLayout(staff, FirstBarLine(staff), Made::kSameKey);
             staff.UnlinkItem(key);
             delete key;
         }},
        {"a key linked after a pitch moved", false,
         [](Staff& staff) {
             WalkedNotes(staff).at(1)->SetPitch(204);
             staff.StampModificationTime();
             LinkMadeByTheLayout(staff, FirstBarLine(staff), Made::kSameKey);
         }},
    };
    for (const LinkedCase& c : cases) {
        auto kept = std::make_unique<AccidentalTwin>();
        auto fresh = std::make_unique<AccidentalTwin>();
        for (AccidentalTwin* twin : {kept.get(), fresh.get()}) {
            twin->First().RemoveSystemStartItems(0, Song::kWholeRange, true);
            c.between(twin->First());
        }
        EXPECT_FALSE(kept->First().WalkedAccidentalsStand()) << c.what;
        EXPECT_EQ(kept->First().WalkedAccidentalsStandOverLayoutLinks(), c.overLinks) << c.what;
        fresh->First().walkedAccidentals.known = false;
        ASSERT_FALSE(fresh->First().WalkedAccidentalsStandOverLayoutLinks()) << c.what;

        for (AccidentalTwin* twin : {kept.get(), fresh.get()})
            twin->First().ReindexItems();
        EXPECT_EQ(DescribeWalkedNotes(kept->First(), false), DescribeWalkedNotes(fresh->First(), false)) << c.what;
        EXPECT_EQ(DescribeWalkedTables(kept->First()), DescribeWalkedTables(fresh->First())) << c.what;
        EXPECT_EQ(DescribeWalkedChain(kept->First()), DescribeWalkedChain(fresh->First())) << c.what;
        EXPECT_FALSE(kept->First().WalkedAccidentalsStandOverLayoutLinks()) << c.what;
    }
}
