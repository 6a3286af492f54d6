// The definition writer: the bytes of a small definition, rewrites that
// read back as they were written, and the two entries' own rules.

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "core/music/ToolID.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/activity/engine/UmlsChunk.h"
#include "tests/support/DefinitionEncoder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::Big32;
using TestSupport::Concat;
using TestSupport::DefinitionEncoder;
using TestSupport::Units;
using TestSupport::Words;

namespace {

// One tagged block of a definition as the tests see it: the four tag characters and the body
// alone, without the 8 bytes of tag and size that precede it in the file. The bodies are compared
// whole, so an expected value must leave those 8 bytes out too.
struct Chunk {
    std::string tag;
    std::vector<uint8_t> body;
};

// The chunks of a definition after its 12-byte head.
std::vector<Chunk> ChunksOf(const std::vector<uint8_t>& bytes)
{
    // Chunks lie back to back with no padding: four tag bytes, a big-endian 32-bit body size, then
    // the body. A chunk at offset 12 with a size of 4 has its body at 20 to 23, and the next tag
    // is looked for at 24.
    std::vector<Chunk> out;
    size_t at = 12;
    // A tag and a size must both fit before either is read, so a tail shorter than 8 bytes is
    // ignored and an empty input gives no chunks.
    while (at + 8 <= bytes.size()) {
        const uint32_t size = ReadBigEndian32(bytes.data() + at + 4);
        Chunk chunk{std::string(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + 4)), {}};
        // A size that runs past the input is clamped to its end. The cut chunk is still listed
        // with whatever body there is, and the loop then stops.
        const size_t end = std::min(bytes.size(), at + 8 + size);
        chunk.body.assign(bytes.begin() + static_cast<ptrdiff_t>(at + 8), bytes.begin() + static_cast<ptrdiff_t>(end));
        out.push_back(chunk);
        at = end;
    }
    return out;
}

// Tags are returned in file order with repeats kept, so comparing this list checks which chunks
// were written, how many times and in what order.
std::vector<std::string> TagsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> tags;
    for (const Chunk& chunk : ChunksOf(bytes))
        tags.push_back(chunk.tag);
    return tags;
}

// The result points into the given vector and is good only as long as that vector lives, which is
// why the tests keep the chunks in a named variable. The first chunk with the tag wins, and a
// missing tag gives null.
const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& tag)
{
    for (const Chunk& chunk : chunks)
        if (chunk.tag == tag)
            return &chunk;
    return nullptr;
}

class ActivityDefinitionWriter : public ::testing::Test {
protected:
    // The listener table is reached through static calls and outlives a single test, so listeners
    // left there would carry over into the next one. GoogleTest runs this after the test body,
    // when the activities local to that body have already been destroyed.
    void TearDown() override
    {
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Rewrites the activity's own definition and returns a copy of it. The returned pointer is not
    // freed here, because the bytes stay with the activity. The copy lets a test compare them
    // after the activity has changed again. A null result becomes an empty vector.
    static std::vector<uint8_t> Rebuild(Activity& activity)
    {
        uint32_t length = 0;
        const uint8_t* bytes = activity.RebuildDefinition(&length);
        return bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>{};
    }
    // Unlike the rebuild, serializing hands over a new array that the caller must release, so the
    // pointer goes straight into a unique_ptr with the array form of delete.
    static std::vector<uint8_t> Serialize(Activity& activity)
    {
        uint32_t length = 0;
        std::unique_ptr<uint8_t[]> bytes(activity.SerializeDefinition(&length));
        return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
    }
    // The activity reads from a temporary buffer that is freed on return, so nothing it keeps may
    // point into those bytes. A failed ASSERT_TRUE returns from this helper only: the test is
    // marked as failed, but its body carries on after the call.
    static void Read(Activity& activity, const std::vector<uint8_t>& bytes)
    {
        auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), copy.get());
        ASSERT_TRUE(activity.ReadActivityFile(copy.get(), static_cast<int32_t>(bytes.size())));
    }

    // The hub must be declared before the set-up that takes a reference to it. Members are built
    // in this order and destroyed in reverse, so the hub is there for the whole life of the
    // set-up.
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};

// Reads a hand-built definition of five chunks and rewrites it at once. What the input gave must
// come back, and the chunks it lacked must be filled in by the writer.
TEST_F(ActivityDefinitionWriter, ASmallDefinitionIsWrittenChunkByChunk)
{
    const uint32_t masks[4] = {1, 2, 4, 8};
    const std::vector<uint8_t> umls = TestSupport::EncodeUmls(masks, {u"Well done"});
    DefinitionEncoder::Step step;
    step.kind = 3;
    step.points = 70;
    step.percent = 80;
    step.problems = 5;
    step.level = 4;
    step.slot = 0; // the activity's own condition
    // Two entries of three big-endian 32-bit values each, 24 bytes in all.
    std::vector<uint8_t> positions;
    for (uint32_t v : {2003u, 10u, 20u, 2005u, 30u, 40u})
        TestSupport::PutBig32(positions, v);
    const std::vector<uint8_t> clefs = Concat(std::vector<uint8_t>(4, 0), {14, 1, 2, 3, 0, 0});
    const std::vector<uint8_t> input = DefinitionEncoder(0x7003)
                                           .Chunk("AcId", Big32(0x1234ABCD))
                                           .Chunk("TPPs", positions)
                                           .Raw(umls)
                                           .Chunk("CfLs", clefs)
                                           .Chunk("6SCn", DefinitionEncoder::Subactivity(step, {}))
                                           .bytes;
    Activity activity;
    Read(activity, input);
    const std::vector<uint8_t> written = Rebuild(activity);

    // The smallest length the fixed offsets below need: a 12-byte head, 8 bytes of tag and size
    // for the first chunk, and its 4-byte identifier. That puts the identifier at offset 20,
    // provided 'AcId' is written first.
    ASSERT_GE(written.size(), 24u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "TCAc");
    EXPECT_EQ(ReadBigEndian16(written.data() + 8), 0x7003);
    EXPECT_EQ(ReadBigEndian32(written.data() + 20), 0x1234ABCDu) << "the identifier where the resource looks for it";
    // Five of these tags were in the input. The other seven, from 'ASId' to 'K7Ds', are supplied
    // by the writer and stand between the identifier and the remaining input chunks.
    EXPECT_EQ(TagsOf(written), (std::vector<std::string>{"AcId", "ASId", "AOId", "AcTl", "AcDs", "ScPn", "RqVr", "K7Ds",
                                                         "TPPs", "UMLs", "CfLs", "6SCn"}));
    const std::vector<Chunk> chunks = ChunksOf(written);
    EXPECT_EQ(Find(chunks, "AcTl")->body, Units(u"Untitled"));
    EXPECT_EQ(activity.identity.activityTitle, L"Untitled");
    EXPECT_EQ(Find(chunks, "AcDs")->body.size(), 60u);
    EXPECT_EQ(Find(chunks, "ScPn")->body.size(), 48u);
    // This value is separate from the version in the head: the head keeps 0x7003 while the chunk
    // says 0x7000.
    EXPECT_EQ(Find(chunks, "RqVr")->body, Words({0x7000}));
    EXPECT_EQ(Find(chunks, "K7Ds")->body, (std::vector<uint8_t>{0, 0, 0, 1, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Find(chunks, "TPPs")->body, Concat(positions, {0, 0})) << "26 bytes: the entries and a zero per entry";
    EXPECT_EQ(Find(chunks, "CfLs")->body, clefs);
    EXPECT_EQ(Find(chunks, "6SCn")->body, DefinitionEncoder::Subactivity(step, {}));
    // The encoder returns a complete chunk, which is why it went into the input through Raw. Its 8
    // bytes of tag and size are dropped here to leave the body that ChunksOf reports.
    const std::vector<uint8_t> writtenUmls(umls.begin() + 8, umls.end());
    EXPECT_EQ(Find(chunks, "UMLs")->body, writtenUmls);
    EXPECT_EQ(activity.identity.definitionBytes, written) << "the rewrite is the activity's own definition";
    EXPECT_EQ(activity.identity.definitionVersion, 0x7003);
}

// Sets fields directly on a fresh activity, writes it and reads the bytes into a second one. That
// way the result can only come from the definition, not from state left in the first activity.
TEST_F(ActivityDefinitionWriter, MendedCasesReadBackWhatTheRunningActivityHeld)
{
    Activity activity;
    activity.identity.activityId = 7;
    // A button with a task and no label keeps its place before a labelled one.
    activity.playBar.playBarTasks[0] = 6;
    activity.playBar.playBarTasks[1] = 96;
    const char16_t ideas[] = u"Ideas";
    // The array's end includes the terminating zero, so six units are copied for the five letters.
    std::copy(std::begin(ideas), std::end(ideas), activity.playBar.playBarLabels[1]);
    // Scales in a question mode other than 3 and 13, start pitches, a range, the grading chunk.
    activity.exercise.questionMode = 9;
    activity.playBar.scaleCandidates.push_back(ScaleListEntry{4, 1, 2, L"Dorian"});
    activity.playBar.startPitchList.push_back({30, 1, 2});
    activity.playBar.exampleRange = RangeDefinition{3, 4, 12, 0};
    activity.identity.extraGradingFlag = 1;
    activity.ToolList(kToolSetBarline) = {665};
    const std::vector<uint8_t> written = Rebuild(activity);
    // The test never sets the count. After the rebuild it is 2, because the first button has a
    // task and counts even without a label.
    EXPECT_EQ(activity.playBar.playBarButtonCount, 2u);
    EXPECT_EQ(activity.ToolList(kToolSetBarline), (std::vector<int32_t>{665}));

    Activity read;
    Read(read, written);
    EXPECT_EQ(read.playBar.playBarButtonCount, 2u);
    EXPECT_EQ(read.playBar.playBarLabels[0][0], 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(read.playBar.playBarLabels[1])), u"Ideas");
    EXPECT_EQ(read.playBar.playBarTasks[1], 96);
    ASSERT_EQ(read.playBar.scaleCandidates.size(), 1u);
    EXPECT_EQ(read.playBar.scaleCandidates[0].name, L"Dorian");
    EXPECT_EQ(read.playBar.startPitchList, activity.playBar.startPitchList);
    EXPECT_EQ(read.playBar.exampleRange, activity.playBar.exampleRange);
    EXPECT_EQ(read.identity.extraGradingFlag, 1);
    // This list does not come back by value. The writer leaves the activity's own 665 alone, as
    // checked above, but reading the chunk gives 658 in its place.
    EXPECT_EQ(read.ToolList(kToolSetBarline), (std::vector<int32_t>{658}));
}

// The limit counts UTF-16 units, not wchar_t elements. The clef U+1D11E takes two units, so the
// title is 32 units long whatever the width of wchar_t. A plain cut at 31 would keep half of the
// pair, so the title stops at 30, while the forty plain letters are cut at exactly 31.
TEST_F(ActivityDefinitionWriter, NamesAreCutTo31UnitsWithoutSplittingAPair)
{
    Activity activity;
    activity.exercise.subactivityName = std::wstring(40, L'n');
    activity.identity.activityTitle = std::wstring(30, L't') + L"\U0001D11E";
    const std::vector<Chunk> chunks = ChunksOf(Rebuild(activity));
    EXPECT_EQ(Find(chunks, "SbTl")->body, Units(std::u16string(31, u'n')));
    EXPECT_EQ(Find(chunks, "AcTl")->body, Units(std::u16string(30, u't'))) << "the clef would be split at 31";
}

// Compares the two entries on one activity. Rebuilding writes the stored example even though the
// level flag is not set, while serializing leaves it out until levelExamplesGiven is 1.
TEST_F(ActivityDefinitionWriter, SerializeWritesStoredExamplesOnlyForALevelThatGaveThem)
{
    Activity activity;
    activity.identity.activityId = 11;
    auto example = std::make_unique<ExampleEntry>();
    example->id = 99;
    example->name = L"One";
    // 22 bytes whose leading big-endian length says 20. The length counts its own four bytes, so
    // the image ends after the value 16, and the last two bytes, 17 and 18, must not be written.
    example->songBytes = {0, 0, 0, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    activity.songs.exampleList.push_back(std::move(example));
    EXPECT_EQ(TagsOf(Serialize(activity)), (std::vector<std::string>{"AcId"}));
    const std::vector<Chunk> whole = ChunksOf(Rebuild(activity));
    const Chunk* stored = Find(whole, "6Exp");
    ASSERT_NE(stored, nullptr);
    const std::vector<uint8_t> image = {0, 0, 0, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(stored->body, Concat(Concat(Words({1}), Concat(Big32(99), Units(u"One"))), image))
        << "the image as long as its own length field says";
    activity.identity.levelExamplesGiven = 1;
    EXPECT_EQ(TagsOf(Serialize(activity)), (std::vector<std::string>{"AcId", "6Exp"}));
}

// Rebuilds, clears the list in memory and reloads from the stored bytes, so the tools found
// afterwards can only have come from the rewritten definition. One clef tool went in and eleven
// come out: the chunk brings back the whole group, not the single tool.
TEST_F(ActivityDefinitionWriter, ARebuiltDefinitionIsWhatAReloadReads)
{
    Activity activity;
    activity.identity.activityId = 21;
    activity.identity.activityType = 5;
    activity.ToolList(kToolSetClef) = {648};
    activity.RebuildDefinition();
    activity.ToolList(kToolSetClef).clear();
    // A separate copy keeps the input apart from the activity's own definition while that same
    // activity is reading.
    const std::vector<uint8_t> own = activity.identity.definitionBytes;
    auto copy = std::make_unique<uint8_t[]>(own.size());
    std::copy(own.begin(), own.end(), copy.get());
    ASSERT_TRUE(activity.ReadSubactivityFile(copy.get(), static_cast<int32_t>(own.size())));
    EXPECT_EQ(activity.ToolList(kToolSetClef).size(), 11u) << "the clef group of the rewritten chunk";
}

// Each round fills an activity with drawn values, writes it, reads it into a second activity and
// writes that one again. Both the two byte sequences and the fields are compared. The drawn values
// keep to what the reader gives back unchanged, so a new field here needs values that survive a
// reload.
TEST_F(ActivityDefinitionWriter, RandomActivitiesReadBackAsTheyWereWritten)
{
    // The fixed seed makes each run draw the same values, so a failing round can be repeated.
    // Adding or moving a draw changes all the values after it.
    std::mt19937 random(1207);
    // Both ends are included: draw(0, 3) takes the remainder by 4. The range must not span all 32
    // bits, since high - low + 1 would then wrap to zero. The plain remainder also gives the same
    // numbers with any standard library, which the standard distributions do not promise.
    const auto draw = [&random](uint32_t low, uint32_t high) { return low + random() % (high - low + 1); };
    const auto word = [&](uint32_t high) { return static_cast<uint16_t>(draw(0, high)); };
    for (int round = 0; round < 60; ++round) {
        // Scripted before either activity of the round is built, so both get the same answer from
        // the hub. The keyboard style compared further down is not set by the test itself.
        bridge.Script("GetKeyboardKind", static_cast<int32_t>(draw(0, 3)));
        Activity activity;
        activity.identity.activityId = draw(1, 0x7FFFFFFF);
        activity.identity.activityType = static_cast<uint16_t>(std::vector<uint16_t>{1, 3, 5, 8}[random() % 4]);
        activity.identity.activityTitle = L"Title " + std::to_wstring(round);
        activity.exercise.levelName = L"Level " + std::to_wstring(draw(1, 9));
        activity.exercise.subactivityName = L"Part " + std::to_wstring(draw(1, 9));
        // Up to 80 units, well past the 31 allowed for names, and it is still expected back whole.
        activity.identity.descriptionText = std::wstring(draw(1, 80), L'd');
        activity.identity.instructionsPage = "<p>" + std::to_string(round) + "</p>";
        activity.music.defaultTempo = draw(70, 200);
        activity.music.randomSeed = draw(0, 0xFFFFFFF);
        activity.songs.exampleListMode = word(2);
        activity.exercise.answerKind = word(10);
        activity.settings.questionVariant = word(100);
        activity.settings.variationKind = word(100);
        activity.scoring.rootFunction = word(5);
        // Scoring as the reader leaves it: a mode it reads, and its flag 0x10.
        activity.scoring.scoringMode = static_cast<uint16_t>(draw(1, 2));
        activity.scoring.passThreshold = static_cast<int16_t>(draw(0, 100));
        activity.scoring.scoringFlags = static_cast<uint16_t>(word(0xFF) | 0x10);
        activity.scoring.progressionLength = static_cast<int32_t>(draw(0, 8));
        activity.identity.startToolSet = static_cast<uint16_t>(draw(0, 1) ? 2004 : 0);
        activity.identity.startTool = 921;
        // All or nothing, because a clef list that holds any tool reads back as the full group of
        // eleven. The order matters as well, since the lists are later compared element by
        // element.
        activity.ToolList(kToolSetClef) = draw(0, 1) ? std::vector<int32_t>{647, 648, 649, 650, 652, 657, 655, 656, 653, 654, 651}
                                                     : std::vector<int32_t>{};
        activity.ToolList(kToolSetNoteRest) = {921, 922};
        activity.ToolList(kToolSetAction) = {503, 744, 745};
        activity.ToolList(kToolSetArticulation) = {static_cast<int32_t>(draw(562, 566))};
        activity.playBar.textTool = draw(0, 1) ? 538 : 0;
        activity.playBar.viewPositions = {{2003, static_cast<int32_t>(draw(0, 900)), static_cast<int32_t>(draw(0, 900))}};
        activity.playBar.playBarTasks[0] = word(100);
        activity.playBar.playBarLabels[0][0] = u'P';
        activity.timers.keyboardLatch = word(1);
        activity.timers.keyLabelStyle = word(3);
        activity.timers.mouseEntryDisabled = static_cast<uint8_t>(word(1));
        activity.timers.keyboardOption5 = word(200);
        activity.playBar.allowedClefs = {ClefDefinition{14, 1}, ClefDefinition{2, 3}};
        activity.playBar.allowedKeys = {KeyDefinition{1, static_cast<uint8_t>(draw(0, 7))}};
        activity.playBar.meterList = {MeterDefinition{3, 4, 3, 16}};
        activity.playBar.startPitchList = {{static_cast<uint16_t>(draw(1, 60)), 0, 1}};
        activity.playBar.exampleRange = RangeDefinition{static_cast<uint8_t>(draw(1, 9)), 2, 0, 0};
        activity.playBar.intervalsPerQuestion = static_cast<int32_t>(draw(1, 3));
        auto interval = std::make_unique<IntervalListEntry>();
        interval->intervalCode = static_cast<int16_t>(draw(1, 12));
        interval->answerNumber = 1;
        interval->noteCode = 35;
        interval->name = L"Third";
        activity.question.intervalList.push_back(std::move(interval));
        activity.playBar.scaleCandidates = {ScaleListEntry{static_cast<int16_t>(draw(1, 15)), 1, 1, L"Scale"}};
        auto chord = std::make_unique<ChordEntry>();
        chord->chordType = 1;
        chord->pitches[0] = static_cast<uint16_t>(draw(20, 40));
        chord->root = chord->pitches[0];
        chord->noteValue = 33;
        chord->answerId = 1;
        chord->playType = 1;
        activity.playBar.chordChoices.push_back(std::move(chord));

        const std::vector<uint8_t> first = Rebuild(activity);
        Activity read;
        Read(read, first);
        const std::string name = "round " + std::to_string(round);
        const std::vector<uint8_t> second = Rebuild(read);
        // Equal bytes show that reading lost nothing the writer puts down, including values not
        // compared one by one below, such as the pass threshold. They cannot show a value that is
        // dropped in both writes, and the field checks are there for that.
        EXPECT_EQ(second, first) << name;
        const std::vector<Chunk> before = ChunksOf(first);
        const std::vector<Chunk> after = ChunksOf(second);
        // Fatal, because the loop below uses one index for both lists. The whole comparison above
        // does not stop the test, so this loop can still name the chunk that differs.
        ASSERT_EQ(TagsOf(second), TagsOf(first)) << name;
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].body, before[i].body) << name << " " << before[i].tag;
        // Field by field; the kept losses (names past 31 units, 'AcDs' value 4,
        // 'ScPn' value 9) do not arise in these activities.
        EXPECT_EQ(read.identity.activityId, activity.identity.activityId) << name;
        EXPECT_EQ(read.identity.activityType, activity.identity.activityType) << name;
        EXPECT_EQ(read.identity.activityTitle, activity.identity.activityTitle) << name;
        EXPECT_EQ(read.exercise.levelName, activity.exercise.levelName) << name;
        EXPECT_EQ(read.exercise.subactivityName, activity.exercise.subactivityName) << name;
        EXPECT_EQ(read.identity.descriptionText, activity.identity.descriptionText) << name;
        EXPECT_EQ(read.identity.instructionsPage, activity.identity.instructionsPage) << name;
        EXPECT_EQ(read.music.defaultTempo, activity.music.defaultTempo) << name;
        EXPECT_EQ(read.music.randomSeed, activity.music.randomSeed) << name;
        EXPECT_EQ(read.songs.exampleListMode, activity.songs.exampleListMode) << name;
        EXPECT_EQ(read.exercise.answerKind, activity.exercise.answerKind) << name;
        EXPECT_EQ(read.settings.questionVariant, activity.settings.questionVariant) << name;
        EXPECT_EQ(read.settings.variationKind, activity.settings.variationKind) << name;
        EXPECT_EQ(read.scoring.rootFunction, activity.scoring.rootFunction) << name;
        EXPECT_EQ(read.scoring.progressionLength, activity.scoring.progressionLength) << name;
        EXPECT_EQ(read.identity.startToolSet, activity.identity.startToolSet) << name;
        // Walks the whole range of tool set numbers, whether or not the round filled them, so a
        // tool that reading adds to an empty set is caught too.
        for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetKeyBuilding; ++toolSet)
            EXPECT_EQ(read.ToolList(toolSet), activity.ToolList(toolSet)) << name << " tool set " << toolSet;
        EXPECT_EQ(read.playBar.textTool, activity.playBar.textTool) << name;
        // The size checks before an element access are fatal, so a list that came back empty ends
        // the test instead of being indexed.
        ASSERT_EQ(read.playBar.viewPositions.size(), 1u) << name;
        EXPECT_EQ(read.playBar.viewPositions[0].x, activity.playBar.viewPositions[0].x) << name;
        EXPECT_EQ(read.playBar.playBarTasks[0], activity.playBar.playBarTasks[0]) << name;
        EXPECT_EQ(read.timers.keyboardStyle, activity.timers.keyboardStyle) << name;
        EXPECT_EQ(read.timers.keyboardLatch, activity.timers.keyboardLatch) << name;
        EXPECT_EQ(read.timers.keyLabelStyle, activity.timers.keyLabelStyle) << name;
        EXPECT_EQ(read.timers.mouseEntryDisabled, activity.timers.mouseEntryDisabled) << name;
        EXPECT_EQ(read.timers.keyboardOption5, activity.timers.keyboardOption5) << name;
        ASSERT_EQ(read.playBar.allowedClefs.size(), 2u) << name;
        // The second value of the second clef given above, {2, 3}, which also shows that the order
        // of the entries is kept.
        EXPECT_EQ(read.playBar.allowedClefs[1].number, 3) << name;
        EXPECT_EQ(read.playBar.allowedKeys, activity.playBar.allowedKeys) << name;
        EXPECT_EQ(read.playBar.meterList.size(), 1u) << name;
        EXPECT_EQ(read.playBar.startPitchList, activity.playBar.startPitchList) << name;
        EXPECT_EQ(read.playBar.exampleRange, activity.playBar.exampleRange) << name;
        EXPECT_EQ(read.playBar.intervalsPerQuestion, activity.playBar.intervalsPerQuestion) << name;
        ASSERT_EQ(read.question.intervalList.size(), 1u) << name;
        EXPECT_EQ(read.question.intervalList[0]->intervalCode, activity.question.intervalList[0]->intervalCode) << name;
        EXPECT_EQ(read.question.intervalList[0]->name, L"Third") << name;
        ASSERT_EQ(read.playBar.scaleCandidates.size(), 1u) << name;
        EXPECT_EQ(read.playBar.scaleCandidates[0].scaleCode, activity.playBar.scaleCandidates[0].scaleCode) << name;
        ASSERT_EQ(read.playBar.chordChoices.size(), 1u) << name;
        EXPECT_EQ(read.playBar.chordChoices[0]->root, activity.playBar.chordChoices[0]->root) << name;
    }
}

} // namespace
