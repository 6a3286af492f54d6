// The tool list chunk in both directions, the palette, play-bar and keyboard
// chunks, and the set-up that hands them to the bottom panel and keyboard.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/DefinitionEncoder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include "tests/support/ToolListRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::BridgeCall;
using TestSupport::Words;

namespace {

using List = TestSupport::ToolIdList;
using TestSupport::Join;
using TestSupport::Range;

// Hand-built chunk bodies are passed to the activity's readers, and the resulting tool lists,
// play-bar fields and keyboard settings are compared with what the format should give. For the
// other direction ToolListsBody writes a body that a second activity reads back. The set-up tests
// compare the calls that reach the recording hub, name, arguments and order together, so they
// clear its log right before the step they check. Many chunk entries are group codes that open
// into a whole range of tools, and comparing the lists checks their order too.
const List kClefs = {647, 648, 649, 650, 652, 657, 655, 656, 653, 654, 651};
// The number 8 is not a key here: the fifteen are 0 to 7 and 9 to 15.
const List kKeys = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
// Range includes both ends. 733 and 740 are left out, which makes 14 + 6 + 3 = 23 symbols.
const List kSymbols = Join(Join(Range(719, 732), Range(734, 739)), Range(741, 743));
// The reader appends these two to the action list itself. They are absent when the body is too
// short to hold a count, and in edition 60.
const List kArrows = {744, 745};

class ActivityToolLists : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Listeners sit in a static table, so those left behind would still be there for the next
        // test.
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // A body reader run on a heap copy of exactly the body's size.
    static void Body(Activity& activity, void (Activity::*reader)(const uint8_t*, int32_t),
                     const std::vector<uint8_t>& body)
    {
        // Without spare bytes behind the body, a memory checker can catch a reader that runs past
        // the end. An empty body still gets one byte, so the pointer refers to real storage.
        auto copy = std::make_unique<uint8_t[]>(body.size() ? body.size() : 1);
        std::copy(body.begin(), body.end(), copy.get());
        (activity.*reader)(copy.get(), static_cast<int32_t>(body.size()));
    }
    // An 'ETLs' body: the two words 1, the count and the entries.
    static std::vector<uint8_t> Chunk(const List& entries)
    {
        std::vector<uint16_t> words = {1, 1, static_cast<uint16_t>(entries.size())};
        for (int32_t e : entries)
            words.push_back(static_cast<uint16_t>(e));
        // The closing zero word is not part of the count: Chunk({547}) gives the words 1, 1, 1,
        // 547, 0.
        words.push_back(0);
        return Words(words);
    }
    static std::vector<std::string> Names(const std::vector<BridgeCall>& calls)
    {
        std::vector<std::string> out;
        for (const BridgeCall& call : calls) {
            // A call becomes one string, such as "SetToolButtonHidden 2001 true", so a whole
            // sequence can be compared at once.
            std::string text = call.name;
            for (const std::string& arg : call.args)
                text += " " + arg;
            out.push_back(text);
        }
        return out;
    }

    TestSupport::RecordingHub bridge;
    // It holds the hub by reference, so bridge must come first.
    HeadlessSetUp headless{bridge};
};

// ---- 'ETLs' reading ---------------------------------------------------------------

struct ReadCase {
    const char* name;
    uint16_t type;
    uint32_t id;
    // Versions below 0x6500 make some codes bring further tools; the cases use 0x6000 and 0x7000
    // for the two sides.
    uint16_t version;
    int32_t edition;
    std::vector<uint8_t> body;
    int32_t toolSet; // the list looked at
    List expected;
};

// Code 526 depends most on the activity. Type 8 gets the single bar 658, type 1 gets 658 to 665
// with the autobar, and type 5 stops at 664. Type 31 gets the full range for a listed id and
// nothing for another. Below version 0x6500 type 5 also gets the symbols, but type 8 does not.
TEST_F(ActivityToolLists, TheChunkFillsTheListsByItsEntryTable)
{
    // The word 0xFFFD is read as a signed count of -3, so the 503 behind it is not taken. A count
    // of 40 with one entry present ends with the body. Below 0x6500, code 521 adds 921 even if the
    // list has it, giving 921, 521, 921; an entry 921 of its own is dropped when already present,
    // so 521 then 921 gives just the two.
    const std::vector<ReadCase> cases = {
        {"four bytes: nothing, no arrows", 5, 1, 0x7000, 235, Words({1, 1}), kToolSetAction, {}},
        {"count 0: the arrows only", 5, 1, 0x7000, 235, Chunk({}), kToolSetAction, kArrows},
        {"count 0 in edition 60: no arrows", 5, 1, 0x7000, 60, Chunk({}), kToolSetAction, {}},
        {"negative count: the arrows only", 5, 1, 0x7000, 235, Words({1, 1, 0xFFFD, 503, 0}), kToolSetAction, kArrows},
        {"a cut count is not reached", 5, 1, 0x7000, 235, {0, 1, 0, 1, 0}, kToolSetAction, kArrows},
        {"547 twice: every clef twice", 5, 1, 0x7000, 235, Chunk({547, 547}), kToolSetClef, Join(kClefs, kClefs)},
        {"921 twice: once", 5, 1, 0x7000, 235, Chunk({921, 921}), kToolSetNoteRest, {921}},
        {"521 before 0x6500 brings 921", 5, 1, 0x6000, 235, Chunk({521}), kToolSetNoteRest, {521, 921}},
        {"521 from 0x6500 alone", 5, 1, 0x7000, 235, Chunk({521}), kToolSetNoteRest, {521}},
        {"921 then 521 before 0x6500", 5, 1, 0x6000, 235, Chunk({921, 521}), kToolSetNoteRest, {921, 521, 921}},
        {"521 then 921 before 0x6500", 5, 1, 0x6000, 235, Chunk({521, 921}), kToolSetNoteRest, {521, 921}},
        {"539 before 0x6500", 5, 1, 0x6000, 235, Chunk({539}), kToolSetChord,
         Join(Range(572, 578), {541, 540, 542, 717})},
        {"539 from 0x6500", 5, 1, 0x7000, 235, Chunk({539}), kToolSetChord, Range(572, 578)},
        {"636 is the chord group too", 5, 1, 0x7000, 235, Chunk({636}), kToolSetChord, Range(572, 578)},
        {"526 type 8: the single bar", 8, 1, 0x7000, 235, Chunk({526}), kToolSetBarline, {658}},
        {"526 type 8 twice: still one", 8, 1, 0x7000, 235, Chunk({526, 526}), kToolSetBarline, {658}},
        {"526 type 1: with autobar", 1, 1, 0x7000, 235, Chunk({526}), kToolSetBarline, Range(658, 665)},
        {"526 type 5", 5, 1, 0x7000, 235, Chunk({526}), kToolSetBarline, Range(658, 664)},
        {"526 type 5 before 0x6500 brings symbols", 5, 1, 0x6000, 235, Chunk({526}), kToolSetMiscSymbol, kSymbols},
        {"526 type 5 from 0x6500 no symbols", 5, 1, 0x7000, 235, Chunk({526}), kToolSetMiscSymbol, {}},
        {"526 type 8 before 0x6500 no symbols", 8, 1, 0x6000, 235, Chunk({526}), kToolSetMiscSymbol, {}},
        {"526 type 31 listed id", 31, 0x1C0582EE, 0x7000, 235, Chunk({526}), kToolSetBarline, Range(658, 665)},
        {"526 type 31 other id", 31, 0x1C0582F0, 0x7000, 235, Chunk({526}), kToolSetBarline, {}},
        {"510 type 31 brings autostem", 31, 1, 0x7000, 235, Chunk({510}), kToolSetAction, {510, 667, 744, 745}},
        {"511 type 31 brings autobeam", 31, 1, 0x7000, 235, Chunk({511}), kToolSetAction, {511, 666, 744, 745}},
        {"510 type 5 alone", 5, 1, 0x7000, 235, Chunk({510}), kToolSetAction, {510, 744, 745}},
        {"the arrows in the chunk are ignored", 5, 1, 0x7000, 235, Chunk({745, 744, 503}), kToolSetAction,
         {503, 744, 745}},
        {"658 twice: one", 5, 1, 0x7000, 235, Chunk({658, 658}), kToolSetBarline, {658}},
        {"single tools of groups are ignored", 5, 1, 0x7000, 235, Chunk({556, 647, 659, 670, 700, 733, 8, 926, 0, 999}),
         kToolSetClef, {}},
        {"548: the fifteen keys", 5, 1, 0x7000, 235, Chunk({548}), kToolSetKey, kKeys},
        {"549: every meter", 5, 1, 0x7000, 235, Chunk({549}), kToolSetMeter, Range(668, 686)},
        {"517: the six accidentals", 5, 1, 0x7000, 235, Chunk({517}), kToolSetAccidentals, Range(556, 561)},
        {"key building", 5, 1, 0x7000, 235, Chunk({641, 640, 641}), kToolSetKeyBuilding, {641, 640, 641}},
        {"articulations keep repeats", 5, 1, 0x7000, 235, Chunk({562, 562}), kToolSetArticulation, {562, 562}},
        {"a count past the body stops at its end", 5, 1, 0x7000, 235, Words({1, 1, 40, 547}), kToolSetClef, kClefs},
    };
    for (const ReadCase& c : cases) {
        // A new activity for each case keeps lists from one case out of the next.
        Activity activity;
        // Type, id, version and edition steer the reading, so they must be in place before the
        // body is read.
        activity.identity.activityType = c.type;
        activity.identity.activityId = c.id;
        activity.identity.definitionVersion = c.version;
        bridge.Script("GetEditionCode", c.edition);
        Body(activity, &Activity::ReadToolLists, c.body);
        EXPECT_EQ(activity.ToolList(c.toolSet), c.expected) << c.name;
    }
}

TEST_F(ActivityToolLists, TheReaderShowsTheButtonsOfWhatItRead)
{
    Activity activity;
    activity.identity.activityType = 31;
    activity.identity.activityId = 5;
    // Calls made while the activity was being set up are dropped, so the counts below belong to
    // the reader.
    bridge.ClearCalls();
    // Five entries lead to four shown buttons: 526 shows 2005, 538 shows 2011, and 921 shows 2004
    // twice although the repeat is not added to the list. 640 shows none.
    Body(activity, &Activity::ReadToolLists, Chunk({526, 538, 921, 921, 640}));
    EXPECT_EQ(bridge.CountOf("HideToolButtons"), 1u);
    std::vector<std::string> shown;
    for (const BridgeCall& call : bridge.CallsTo("SetToolButtonHidden"))
        shown.push_back(call.args[0] + ":" + call.args[1]);
    EXPECT_EQ(shown, (std::vector<std::string>{"2005:false", "2011:false", "2004:false", "2004:false"}))
        << "a type-31 bar-line group of another id adds nothing, yet shows its button";
    EXPECT_TRUE(activity.ToolList(kToolSetBarline).empty());
    // The text tool has a field of its own and does not go into a tool list.
    EXPECT_EQ(activity.playBar.textTool, 538u);
    EXPECT_EQ(activity.playBar.listsNoteRestTools, 1);
}

TEST_F(ActivityToolLists, TheToolFreeActivityKeepsItsLists)
{
    Activity activity;
    activity.identity.activityId = 0x3849206E;
    // A clef list set by hand reveals whether the reader clears anything for this id; it must
    // return before it even hides the buttons.
    activity.ToolList(kToolSetClef) = {647};
    bridge.ClearCalls();
    Body(activity, &Activity::ReadToolLists, Chunk({548}));
    EXPECT_EQ(activity.ToolList(kToolSetClef), (List{647}));
    EXPECT_TRUE(activity.ToolList(kToolSetKey).empty());
    EXPECT_TRUE(bridge.Calls().empty());
}

TEST_F(ActivityToolLists, ALaterChunkReplacesTheListsOfAnEarlierOne)
{
    Activity activity;
    activity.identity.activityType = 5;
    Body(activity, &Activity::ReadToolLists, Chunk({547, 538}));
    // The second body holds just the key group, so the clefs and the text tool of the first must
    // be gone, not merged with it.
    Body(activity, &Activity::ReadToolLists, Chunk({548}));
    EXPECT_TRUE(activity.ToolList(kToolSetClef).empty());
    EXPECT_EQ(activity.ToolList(kToolSetKey), kKeys);
    EXPECT_EQ(activity.playBar.textTool, 0u);
}

// ---- 'ETLs' writing ---------------------------------------------------------------

TEST_F(ActivityToolLists, AOneToolBarLineListIsWrittenAsTheSingleBarAndStays)
{
    Activity activity;
    // The autobar alone is written as 658, the single bar. The list in memory must not change with
    // it, because writing also happens while the activity runs on.
    activity.ToolList(kToolSetBarline) = {665};
    EXPECT_EQ(activity.ToolListsBody(), Words({1, 1, 1, 658, 0}));
    EXPECT_EQ(activity.ToolList(kToolSetBarline), (List{665})) << "the running activity keeps its autobar";
}

TEST_F(ActivityToolLists, GroupedListsAreWrittenAsTheirCodeAndZerosFillTheBody)
{
    Activity activity;
    activity.ToolList(kToolSetAccidentals) = Range(556, 561);
    activity.playBar.textTool = 538;
    // The count is of tools, not of codes: six accidentals and the text tool make 7. The six
    // shrink to the one code 517, so two of the seven places are filled, five stay zero, and the
    // closing zero word follows.
    EXPECT_EQ(activity.ToolListsBody(), Words({1, 1, 7, 517, 538, 0, 0, 0, 0, 0, 0}));
    activity.playBar.textTool = 0;
    activity.ToolList(kToolSetAccidentals).clear();
    EXPECT_TRUE(activity.ToolListsBody().empty()) << "nothing offered, no chunk";
}

TEST_F(ActivityToolLists, AWriteAndAReadGiveBackTheListsAsTheFormatKeepsThem)
{
    // The fixed seed gives the same rounds on every run, so a failing round can be found again by
    // its number.
    std::mt19937 random(80);
    // The pools hold tools that are written as themselves. The arrows are left out because the
    // reader adds them.
    const List actionPool = Join(Range(503, 516), {666, 667});
    // 521 is in this pool, and a version below 0x6500 would make it bring 921. The comparison
    // relies on the reading activity's starting version adding no such tool.
    const List valuePool = Join(Join(Join(Range(519, 524), Range(527, 532)), {534, 643, 644, 645, 646, 746}),
                                Join(Range(919, 925), Range(927, 933)));
    const List chordPool = Join(Join(Range(540, 542), Range(572, 578)), {717});
    const auto pick = [&random](const List& pool, size_t count) {
        List out;
        // Drawing with replacement lets a list hold the same tool twice, which is needed to check
        // where repeats survive.
        for (size_t i = 0; i < count; ++i)
            out.push_back(pool[random() % pool.size()]);
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        // These three types differ in how the bar-line code opens. Type 31 is left out, since its
        // 510 and 511 would bring extra tools.
        const uint16_t type = std::vector<uint16_t>{1, 5, 8}[random() % 3];
        Activity written;
        written.identity.activityType = type;
        written.ToolList(kToolSetAccidentals) = random() % 2 ? Range(556, 561) : List{};
        written.ToolList(kToolSetAction) = pick(actionPool, random() % 5);
        written.ToolList(kToolSetArticulation) = pick(Range(562, 566), random() % 3);
        // About a third of the rounds offer no bar lines; the others draw one to three, so both
        // the single bar and the group code are reached.
        written.ToolList(kToolSetBarline) = random() % 3 == 0 ? List{} : pick(Range(658, 665), 1 + random() % 3);
        written.ToolList(kToolSetChord) = pick(chordPool, random() % 4);
        // One clef is enough to be written as the group, so it comes back as the full set of
        // clefs. Keys, meters and symbols below behave the same way.
        written.ToolList(kToolSetClef) = random() % 2 ? List{648} : List{};
        written.ToolList(kToolSetKey) = random() % 2 ? List{3, 4} : List{};
        written.ToolList(kToolSetMeter) = random() % 2 ? List{670} : List{};
        written.ToolList(kToolSetMiscSymbol) = random() % 2 ? List{720} : List{};
        written.ToolList(kToolSetNoteRest) = pick(valuePool, random() % 6);
        written.ToolList(kToolSetKeyBuilding) = pick({640, 641}, random() % 3);
        written.playBar.textTool = random() % 2 ? 538 : 0;
        // An activity that offers nothing gives an empty body.
        const std::vector<uint8_t> body = written.ToolListsBody();

        Activity read;
        // The type is not stored in the body, so the reader must be given the same one or the bar
        // lines would open differently.
        read.identity.activityType = type;
        Body(read, &Activity::ReadToolLists, body.empty() ? std::vector<uint8_t>{} : body);
        // Actions and note values lose their repeats on reading, and the first of each keeps its
        // place. Articulations, chords and key-building tools keep theirs and are compared as
        // written.
        const auto unique = [](const List& list) {
            List out;
            for (int32_t t : list)
                if (std::find(out.begin(), out.end(), t) == out.end())
                    out.push_back(t);
            return out;
        };
        // For lists written as a group code: empty stays empty, and any content at all returns as
        // the whole group.
        const auto whole = [&written](int32_t toolSet, const List& group) {
            return written.ToolList(toolSet).empty() ? List{} : group;
        };
        List barlines;
        const List& writtenBars = written.ToolList(kToolSetBarline);
        // The size is taken before repeats are removed. For type 5 a list of 660 twice has size 2
        // and returns as 658 to 664, while a single 660 returns as 658. In type 8 any number of
        // bar lines gives 658.
        if (writtenBars.size() == 1 || (!writtenBars.empty() && type == 8))
            barlines = {658};
        else if (!writtenBars.empty())
            barlines = Range(658, type == 1 ? 665 : 664);
        List actions = unique(written.ToolList(kToolSetAction));
        // An empty body has no count, so the reader adds no arrows either.
        if (!body.empty())
            actions = Join(actions, kArrows);
        const std::string name = "round " + std::to_string(round);
        EXPECT_EQ(read.ToolList(kToolSetAccidentals), whole(kToolSetAccidentals, Range(556, 561))) << name;
        EXPECT_EQ(read.ToolList(kToolSetAction), actions) << name;
        EXPECT_EQ(read.ToolList(kToolSetArticulation), written.ToolList(kToolSetArticulation)) << name;
        EXPECT_EQ(read.ToolList(kToolSetBarline), barlines) << name;
        EXPECT_EQ(read.ToolList(kToolSetChord), written.ToolList(kToolSetChord)) << name;
        EXPECT_EQ(read.ToolList(kToolSetClef), whole(kToolSetClef, kClefs)) << name;
        EXPECT_EQ(read.ToolList(kToolSetKey), whole(kToolSetKey, kKeys)) << name;
        EXPECT_EQ(read.ToolList(kToolSetMeter), whole(kToolSetMeter, Range(668, 686))) << name;
        EXPECT_EQ(read.ToolList(kToolSetMiscSymbol), whole(kToolSetMiscSymbol, kSymbols)) << name;
        EXPECT_EQ(read.ToolList(kToolSetNoteRest), unique(written.ToolList(kToolSetNoteRest))) << name;
        EXPECT_EQ(read.ToolList(kToolSetKeyBuilding), written.ToolList(kToolSetKeyBuilding)) << name;
        EXPECT_EQ(read.playBar.textTool, written.playBar.textTool) << name;
    }
}

// ---- HasTool, durations, chord palette ------------------------------------------------

TEST_F(ActivityToolLists, HasToolAnswersFromTheLists)
{
    struct Row {
        int32_t tool;
        // The callback fills the lists before HasTool is asked, so a row can set several lists or
        // the text tool.
        std::function<void(Activity&)> offer;
        bool offered;
    };
    // 518 and 626 are refused even when listed. 526 needs more than one bar-line tool, whereas 628
    // is met by the single bar. 658 counts only while it stands alone: adding 665 turns its answer
    // to false. 564 and 641 are granted because another tool of their list is there, but 572 and
    // 922 must be listed themselves. Codes such as 547 and 636 ask whether their list has any
    // content.
    const std::vector<Row> rows = {
        {518, [](Activity& a) { a.ToolList(kToolSetAction) = {518}; a.ToolList(kToolSetNoteRest) = {518}; }, false},
        {626, [](Activity& a) { for (auto& l : a.playBar.toolLists) l = {626}; }, false},
        {526, [](Activity& a) { a.ToolList(kToolSetBarline) = {658}; }, false},
        {526, [](Activity& a) { a.ToolList(kToolSetBarline) = {658, 659}; }, true},
        {628, [](Activity& a) { a.ToolList(kToolSetBarline) = {658}; }, true},
        {658, [](Activity& a) { a.ToolList(kToolSetBarline) = {658}; }, true},
        {658, [](Activity& a) { a.ToolList(kToolSetBarline) = {658, 665}; }, false},
        {665, [](Activity& a) { a.ToolList(kToolSetBarline) = {658, 665}; }, true},
        {665, [](Activity& a) { a.ToolList(kToolSetBarline) = {658}; }, false},
        {636, [](Activity& a) { a.ToolList(kToolSetChord) = {717}; }, true},
        {636, [](Activity& a) { a.ToolList(kToolSetChord) = {636}; }, true},
        {636, [](Activity&) {}, false},
        {572, [](Activity& a) { a.ToolList(kToolSetChord) = {573}; }, false},
        {547, [](Activity& a) { a.ToolList(kToolSetClef) = {648}; }, true},
        {548, [](Activity& a) { a.ToolList(kToolSetKey) = {3}; }, true},
        {564, [](Activity& a) { a.ToolList(kToolSetArticulation) = {562}; }, true},
        {641, [](Activity& a) { a.ToolList(kToolSetKeyBuilding) = {640}; }, true},
        {538, [](Activity& a) { a.playBar.textTool = 538; }, true},
        {921, [](Activity& a) { a.ToolList(kToolSetNoteRest) = {921}; }, true},
        {922, [](Activity& a) { a.ToolList(kToolSetNoteRest) = {921}; }, false},
        {535, [](Activity& a) { a.ToolList(kToolSetAction) = {535}; }, true},
        {517, [](Activity& a) { a.ToolList(kToolSetAccidentals) = {556}; }, true},
        {748, [](Activity& a) { a.ToolList(kToolSetMiscSymbol) = {720}; }, true},
    };
    for (const Row& row : rows) {
        // A new activity for each row, since an offer adds to the lists and does not clear the
        // others.
        Activity activity;
        row.offer(activity);
        EXPECT_EQ(activity.HasTool(row.tool), row.offered) << row.tool;
    }
}

TEST_F(ActivityToolLists, DurationListsFollowTheValueTools)
{
    Activity activity;
    // 921 gives the note length 22680, as the palette test below also shows. The six tools leave
    // three note lengths and two rest lengths, both in rising order.
    activity.ToolList(kToolSetNoteRest) = {921, 1322, 929, 645, 1043, 534};
    activity.BuildDurationLists();
    EXPECT_EQ(activity.playBar.noteDurations, (std::vector<uint32_t>{7560, 22680, 120960}));
    EXPECT_EQ(activity.playBar.restDurations, (std::vector<uint32_t>{22680, 181440}));
}

TEST_F(ActivityToolLists, TheChordPaletteHoldsTheSevenDiatonicChords)
{
    Activity activity;
    activity.music.questionKey = KeyDefinition{};
    // The scale must be set before the palette is built, because the roots and types are worked
    // out from this key.
    activity.music.questionKey.scale = 1;
    activity.BuildDiatonicChordPalette();
    ASSERT_EQ(activity.playBar.chordPalette.size(), 7u);
    const int tonic = GetKeyTonic(&activity.music.questionKey);
    // The chords as the chord object makes them from a root and a type.
    const auto expect = [](const ChordObject* chord, int root, int type, const std::string& name) {
        // The expected chord goes through the same SetChord, so whatever it makes of a root such
        // as tonic + 47 holds for both sides of the comparison.
        ChordObject reference;
        reference.SetChord(root, type);
        reference.UpdateName();
        EXPECT_EQ(chord->GetRoot(), reference.GetRoot()) << name;
        EXPECT_EQ(chord->GetType(), reference.GetType()) << name;
    };
    // Root distances from the tonic for the seven degrees. Neighbours lie 8 apart, except for the
    // 7 between the third and the fourth.
    const int offsets[] = {0, 8, 16, 23, 31, 39, 47};
    // Type 1 stands on degrees one, four and five, type 2 on two, three and six, and type 3 on
    // seven, the pattern of major, minor and diminished triads in a major key.
    const int types[] = {1, 2, 2, 1, 1, 2, 3};
    for (size_t i = 0; i < 7; ++i)
        expect(activity.playBar.chordPalette[i], tonic + offsets[i], types[i], "degree " + std::to_string(i + 1));
    // The comparisons above would also pass if SetChord ignored its type, so this checks that two
    // different types stay different.
    EXPECT_NE(activity.playBar.chordPalette[0]->GetType(), activity.playBar.chordPalette[1]->GetType());
    activity.music.questionKey.scale = 0;
    // The second build must replace the first, so the size is 7 and not 14. In scale 0 the seven
    // chords share the tonic and type 0.
    activity.BuildDiatonicChordPalette();
    ASSERT_EQ(activity.playBar.chordPalette.size(), 7u) << "the old chords go";
    for (ChordObject* chord : activity.playBar.chordPalette)
        expect(chord, GetKeyTonic(&activity.music.questionKey), 0, "scale 0");
}

// ---- palettes ---------------------------------------------------------------------

struct PaletteCase {
    const char* name;
    uint16_t type;
    uint32_t id;
    // When set, the note palette 2004 is hidden instead of being opened.
    uint8_t mouseEntryDisabled;
    // The expected calls in exact order, without those that rebuild the chord palette.
    std::vector<std::string> calls;
};

TEST_F(ActivityToolLists, SetUpToolPalettesHandsEachListToItsPalette)
{
    // A filled list is handed over first and its button shown after that. Palette 2003 has nothing
    // to offer, so it gets just the call that hides its button.
    const std::vector<std::string> lists = {
        "SetToolsList [647] 2001", "SetToolButtonHidden 2001 false", "SetToolButtonHidden 2003 true",
        "SetToolsList [637|3] 2002", "SetToolButtonHidden 2002 false", "ShowToolPalette 2002",
        "SetToolsList [921] 2004", "SetToolButtonHidden 2004 false"};
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Both calls come before any list is handed over, and for the tool-free activity they are the
    // only ones.
    const std::vector<std::string> head = {"HideToolButtons", "RemoveAllToolPalettes"};
    const std::vector<std::string> bars = {"SetToolsList [658|659] 2005", "SetToolButtonHidden 2005 false"};
    const std::vector<std::string> actions = {"SetToolsList [503] 2008", "SetToolButtonHidden 2008 false"};
    // 2011 is the one shown here because textTool is 538; the other four have no tools in this
    // test.
    const std::vector<std::string> tail = {"SetToolButtonHidden 2007 true",    "SetToolButtonHidden 2006 true",
                                           "SetToolButtonHidden 2010 true",    "SetToolButtonHidden 2011 false",
                                           "SetToolButtonHidden 2009 true",    "ShowKeyboardOctaveControl",
                                           "SetZoomSliderHidden false"};
    // The lists are the same throughout, so the differences come from type, id and mouse entry.
    // Type 3 also opens 2004, 2005 and 2008, type 5 opens 2005, and type 1 opens none of these
    // three.
    const std::vector<PaletteCase> cases = {
        {"type 1", 1, 5, 0, join(join(join(join(head, lists), bars), actions), tail)},
        {"type 3", 3, 5, 0,
         join(join(join(join(join(join(head, lists), {"ShowToolPalette 2004"}), bars), {"ShowToolPalette 2005"}),
                   actions),
              join({"ShowToolPalette 2008"}, tail))},
        {"type 5, mouse entry off", 5, 5, 1,
         join(join(join(join(join(head, lists), {"HideToolPalette 2004"}), bars), join({"ShowToolPalette 2005"}, actions)),
              tail)},
        {"the tool-free activity", 3, 0x3849206E, 0, head},
    };
    for (const PaletteCase& c : cases) {
        Activity activity;
        activity.identity.activityType = c.type;
        activity.identity.activityId = c.id;
        activity.timers.mouseEntryDisabled = c.mouseEntryDisabled;
        activity.ToolList(kToolSetClef) = {647};
        activity.ToolList(kToolSetKey) = {637, 3};
        activity.ToolList(kToolSetNoteRest) = {921};
        activity.ToolList(kToolSetBarline) = {658, 659};
        activity.ToolList(kToolSetAction) = {503};
        activity.playBar.textTool = 538;
        // The log is cleared after the fields are set, so the comparison starts with the first
        // call of the set-up.
        bridge.ClearCalls();
        activity.SetUpToolPalettes();
        std::vector<std::string> seen;
        // rfind with position 0 tests whether the string begins with the name. The chord palette
        // has its own test above.
        for (const std::string& call : Names(bridge.Calls()))
            if (call.rfind("ReformChordPalette", 0) != 0)
                seen.push_back(call);
        EXPECT_EQ(seen, c.calls) << c.name;
        // The tool-free activity returns before the durations are built, although its note list
        // holds 921. The others get 22680 from that tool.
        if (c.id == 0x3849206E)
            EXPECT_TRUE(activity.playBar.noteDurations.empty()) << "nothing after the removal";
        else
            EXPECT_EQ(activity.playBar.noteDurations, (std::vector<uint32_t>{22680})) << c.name;
    }
}

TEST_F(ActivityToolLists, ClearingKeepsTheActionAndKeyBuildingLists)
{
    Activity activity;
    // One entry in each list, so a list that is empty afterwards must have been cleared by the
    // call.
    for (auto& list : activity.playBar.toolLists)
        list = {1};
    bridge.ClearCalls();
    activity.ClearToolLists();
    EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"HideToolButtons", "RemoveAllToolPalettes"}));
    // The loop covers the lists from clefs to chords, where the action list is the one exception.
    // The key-building list is checked separately.
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetChord; ++toolSet)
        EXPECT_EQ(activity.ToolList(toolSet).empty(), toolSet != kToolSetAction) << toolSet;
    EXPECT_EQ(activity.ToolList(kToolSetKeyBuilding), (List{1}));
}

TEST_F(ActivityToolLists, HideEmptyNoteToolButtonsHidesOnlyTheEmptyOnes)
{
    Activity activity;
    // The keys have a tool, so 2002 gets no call. The clefs have none and 2001 is hidden. Other
    // lists are empty too, but this method makes no call for them.
    activity.ToolList(kToolSetKey) = {3};
    bridge.ClearCalls();
    activity.HideEmptyNoteToolButtons();
    EXPECT_EQ(Names(bridge.Calls()), (std::vector<std::string>{"SetToolButtonHidden 2001 true"}));
}

TEST_F(ActivityToolLists, PracticeModeOffersDefaultClefsAndKeysOnlyWhereTheDefinitionGivesNone)
{
    struct Case {
        const char* name;
        uint32_t id;
        List clefs;
        List keys;
        // How many times the default set-up runs on the same activity; the second run behaves
        // differently from the first.
        int entries;
        std::vector<std::string> lastCalls;
    };
    const std::string allClefs = "[647|648|649|650|652|657|655|656|653|654|651]";
    const std::string allKeys = "[0|1|2|3|4|5|6|7|9|10|11|12|13|14|15]";
    // The first entry hands out clefs and keys and shows both buttons. On a second entry the key
    // button is hidden, though the keys are still handed over, and the clefs get no call. If the
    // definition brings its own tools, the key palette receives an empty list and its button is
    // hidden.
    const std::vector<Case> cases = {
        {"no tools", 5, {}, {}, 1,
         {"SetToolsList " + allClefs + " 2001", "SetToolButtonHidden 2001 false", "SetToolButtonHidden 2002 false",
          "SetToolsList " + allKeys + " 2002"}},
        {"the definition offers keys", 5, {648}, {3}, 1, {"SetToolButtonHidden 2002 true", "SetToolsList [] 2002"}},
        {"a second entry", 5, {}, {}, 2, {"SetToolButtonHidden 2002 true", "SetToolsList " + allKeys + " 2002"}},
        {"an activity without defaults", 0x5756A287, {}, {}, 1, {"SetToolsList [] 2002"}},
    };
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityId = c.id;
        activity.ToolList(kToolSetClef) = c.clefs;
        activity.ToolList(kToolSetKey) = c.keys;
        for (int i = 0; i < c.entries; ++i) {
            // Clearing inside the loop leaves just the calls of the last entry for the comparison.
            bridge.ClearCalls();
            activity.SetUpDefaultToolLists();
        }
        EXPECT_EQ(Names(bridge.Calls()), c.lastCalls) << c.name;
        // The defaults go to the panel and not into the activity's lists, so HasTool still answers
        // from the definition alone.
        EXPECT_EQ(activity.HasTool(547), !c.clefs.empty()) << c.name;
        EXPECT_EQ(activity.HasTool(548), !c.keys.empty()) << c.name;
        EXPECT_EQ(activity.ToolList(kToolSetClef), c.clefs) << "the definition's lists stay as they were";
    }
}

// ---- palette positions, play-bar buttons, keyboard ---------------------------------------

TEST_F(ActivityToolLists, PalettePositionsKeepTheFirstEntryOfEachPalette)
{
    Activity activity;
    std::vector<uint8_t> body;
    // An entry is three big-endian 32-bit numbers: palette, x and y. The second 2003 is a repeat,
    // and 0 and 2015 are not taken, so the five entries leave 2003 at 10, 20 and 2005.
    for (uint32_t v : {2003u, 10u, 20u, 2003u, 30u, 40u, 0u, 1u, 2u, 2015u, 5u, 6u, 2005u, 7u, 8u})
        TestSupport::PutBig32(body, v);
    // Five entries take 60 bytes, and with 13 zeros and the last number the body has 77. The sixth
    // entry is therefore all zeros, and the 5 bytes after it are too few for a seventh.
    body.insert(body.end(), 13, 0); // the writer's trailing zeros, and one byte more
    TestSupport::PutBig32(body, 2010);
    Body(activity, &Activity::ReadPalettePositions, body);
    ASSERT_EQ(activity.playBar.viewPositions.size(), 2u) << "an entry cut by the body's end is not read";
    EXPECT_EQ(activity.playBar.viewPositions[0].viewId, 2003);
    EXPECT_EQ(activity.playBar.viewPositions[0].x, 10);
    EXPECT_EQ(activity.playBar.viewPositions[0].y, 20);
    EXPECT_EQ(activity.playBar.viewPositions[1].viewId, 2005);
}

TEST_F(ActivityToolLists, PlayBarLabelsAreCutTo31UnitsAndTheNextStillReadsInPlace)
{
    Activity activity;
    std::u16string longLabel(40, u'a');
    // The count 2 comes first, then six task words, of which the first two are used. The labels
    // follow directly behind them.
    std::vector<uint8_t> body = Words({2, 3, 6, 0, 0, 0, 0});
    // The first label is longer than its field. The reader must step over all 40 units, not just
    // the 31 it keeps, or the second label would begin within the first.
    body = TestSupport::Concat(body, TestSupport::Units(longLabel));
    body = TestSupport::Concat(body, TestSupport::Units(u"Next"));
    Body(activity, &Activity::ReadPlayBarButtons, body);
    EXPECT_EQ(activity.playBar.playBarButtonCount, 2u);
    EXPECT_EQ(activity.playBar.playBarTasks[1], 6);
    EXPECT_EQ(activity.playBar.nextExampleButtonPresent, 1);
    EXPECT_EQ(activity.identity.hasPlayBarChunk, 1);
    // Reading the field as a string stops at the terminator, so a length of 31 also shows that the
    // label was closed.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(activity.playBar.playBarLabels[0])), std::u16string(31, u'a'));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(activity.playBar.playBarLabels[1])), u"Next");
}

TEST_F(ActivityToolLists, KeyboardChunksReadOnlyWholeFields)
{
    {
        Activity activity;
        // The kind is a 16-bit word, here 2, followed by single bytes. The body ends after the
        // latch, so keyboardOption1 keeps its starting value of 1.
        Body(activity, &Activity::ReadKeyboardSettings, {0, 2, 1});
        EXPECT_EQ(activity.timers.keyboardStyle, 2);
        EXPECT_EQ(activity.timers.keyboardLatch, 1);
        EXPECT_EQ(activity.timers.keyboardOption1, 1) << "not reached";
        // The flag is set even for a body that is cut short.
        EXPECT_EQ(activity.identity.keyboardSettingsGiven, 1);
    }
    {
        Activity activity;
        // One byte is half of the kind word, so nothing can be read from it.
        Body(activity, &Activity::ReadKeyboardSettings, {2});
        EXPECT_EQ(activity.timers.keyboardStyle, 0) << "a cut kind is not read";
        EXPECT_EQ(activity.timers.keyboardLatch, 0) << "nor what follows it";
    }
    {
        Activity activity;
        // A flag byte of 5 is stored as 1, whereas the last two options keep their values 4 and 3.
        Body(activity, &Activity::ReadKeyboardSettings, {0, 9, 0, 0, 5, 0, 1, 7, 4, 3});
        EXPECT_EQ(activity.timers.keyboardStyle, 0) << "a kind outside 0 to 3 reads as the piano";
        EXPECT_EQ(activity.timers.keyboardOption1, 0);
        EXPECT_EQ(activity.timers.keyboardOption2, 1);
        EXPECT_EQ(activity.timers.mouseEntryDisabled, 1);
        EXPECT_EQ(activity.timers.keyLabelStyle, 0);
        EXPECT_EQ(activity.timers.keyboardOption4, 4);
        EXPECT_EQ(activity.timers.keyboardOption5, 3);
    }
    // For these ids the kind in the chunk is overruled: the body says 2 and the style becomes 1.
    for (uint32_t id : {0x35900245u, 0x35900246u, 0x3590C823u, 0x217807AAu, 0x43DFB94Bu, 0x44126091u, 0x9FBD84ACu}) {
        Activity activity;
        activity.identity.activityId = id;
        Body(activity, &Activity::ReadKeyboardSettings, {0, 2, 1});
        EXPECT_EQ(activity.timers.keyboardStyle, 1) << std::hex << id;
    }
    {
        Activity activity;
        // The old form uses words instead of bytes and has the style last, here 3, where the newer
        // form has it first.
        Body(activity, &Activity::ReadOldKeyboardSettings, Words({1, 0, 1, 0, 1, 2, 9, 3}));
        EXPECT_EQ(activity.timers.keyboardLatch, 1);
        EXPECT_EQ(activity.timers.keyboardOption1, 0);
        EXPECT_EQ(activity.timers.keyboardOption2, 1);
        EXPECT_EQ(activity.timers.mouseEntryDisabled, 1);
        EXPECT_EQ(activity.timers.keyLabelStyle, 2);
        EXPECT_EQ(activity.timers.keyboardStyle, 3);
    }
    {
        Activity activity;
        bridge.ClearCalls();
        // 307 alone leads to style 1, but with 301 also in the list the result is 0.
        Body(activity, &Activity::ReadKeyboardCodes, Words({307, 301}));
        EXPECT_EQ(activity.timers.keyboardStyle, 0);
        Body(activity, &Activity::ReadKeyboardCodes, Words({307, 0, 301}));
        EXPECT_EQ(activity.timers.keyboardStyle, 1) << "a 0 code ends the list";
        // The style is sent to the hub once for each chunk, not once for each code.
        EXPECT_EQ(Names(bridge.Calls()), (std::vector<std::string>{"ChangeKeyboardStyle 0", "ChangeKeyboardStyle 1"}));
    }
}

TEST_F(ActivityToolLists, KeyboardSettingsResetWithoutAChunkAndTheEditionTakesTheUsersDefaults)
{
    Activity activity;
    // These values differ from the starting ones, and no chunk is marked as given, so the call
    // must put them back: the latch and mouse entry to 0, keyboardOption1 to 1.
    activity.timers.keyboardLatch = 1;
    activity.timers.keyLabelStyle = 2;
    activity.timers.mouseEntryDisabled = 1;
    activity.timers.keyboardOption1 = 0;
    bridge.Script("GetEditionCode", int32_t{60});
    bridge.ClearCalls();
    activity.ApplyKeyboardSettings();
    EXPECT_EQ(activity.timers.keyboardLatch, 0);
    EXPECT_EQ(activity.timers.mouseEntryDisabled, 0);
    EXPECT_EQ(activity.timers.keyboardOption1, 1);
    EXPECT_EQ(Names(bridge.CallsTo("SetKeyboardLatch")), (std::vector<std::string>{"SetKeyboardLatch 0"}));

    // With a chunk marked as given, the latch of 1 is kept and passed on. In edition 235 the style
    // and the labels come from the user's defaults, scripted here as 2 and 3.
    activity.identity.keyboardSettingsGiven = 1;
    activity.timers.keyboardLatch = 1;
    bridge.Script("GetEditionCode", int32_t{235});
    bridge.Script("GetDefaultKeyboardType", int32_t{2});
    bridge.Script("GetDefaultKeyboardLabeling", int32_t{3});
    bridge.ClearCalls();
    activity.ApplyKeyboardSettings();
    std::vector<std::string> shown;
    // Questions put to the hub and calls about other parts of the panel are left out, so just the
    // keyboard changes are compared, in their order.
    for (const std::string& call : Names(bridge.Calls()))
        if (call.find("Keyboard") != std::string::npos && call.rfind("Get", 0) != 0)
            shown.push_back(call);
    EXPECT_EQ(shown, (std::vector<std::string>{"ChangeKeyboardStyle 2", "SetKeyboardLabelStyle 3", "SetKeyboardLatch 1"}));
}

TEST_F(ActivityToolLists, WhileMouseEntryIsDisabledAClickPlacesNothing)
{
    Song song;
    Staff* staff = new Staff(&song);
    song.AppendStaff(staff);
    // The items follow the script: clef, key, meter, note and bar line, so items[3] is the note
    // and items[4] the bar line after it.
    const std::vector<StaffItem*> items = TestSupport::WriteScore(*staff, "clef key 4/4 q@180 |");
    Activity activity;
    // The staff is not given the activity, so the activity must be the current one for its
    // mouse-entry setting to count.
    bridge.SetCurrentActivity(&activity);
    // Declared after the activity, this guard is destroyed before it, so the hub does not keep a
    // pointer to an activity that is gone.
    struct Restore {
        TestSupport::RecordingHub& hub;
        ~Restore() { hub.SetCurrentActivity(nullptr); }
    } restore{bridge};
    const auto clicked = [staff] { return std::make_unique<StaffItemSymbol>(1, staff); };
    activity.timers.mouseEntryDisabled = 1;
    // A refused item stays with its unique_ptr, which frees it. Releasing it is right only after a
    // successful insertion.
    auto refused = clicked();
    EXPECT_FALSE(staff->InsertUserItemAfter(items[3], refused.get()));
    // The note must still be followed by the bar line: a refusal leaves the chain of items as it
    // was.
    EXPECT_EQ(items[3]->GetNext(), items[4]);
    activity.timers.mouseEntryDisabled = 0;
    auto placed = clicked();
    EXPECT_TRUE(staff->InsertUserItemAfter(items[3], placed.get()));
    EXPECT_EQ(items[3]->GetNext(), placed.release()) << "the staff owns it now";
}

} // namespace
