// The activity's answer names: teaching order of interval and roman-numeral
// chord names, choice texts by box number, label texts of the current song,
// and the choice boxes of a practice question.

#include "activity/definitions/ListEntries.h"
#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using TestSupport::BridgeCall;
using TestSupport::RecordingHub;

// Each call replaces the choice texts with the given names in teaching order, whether they are
// written short (P5) or long (minor 3rd). The order is not purely by size: an augmented 11th comes
// before a perfect 11th. Repeated names stay repeated, unlike in the label texts below.
TEST(AnswerNames, IntervalOrder)
{
    Activity activity;
    activity.SortIntervalNames({L"P5", L"minor 3rd", L"U", L"Aug4"});
    EXPECT_EQ(activity.answerBoxes.choiceTexts, (std::vector<std::wstring>{L"U", L"minor 3rd", L"Aug4", L"P5"}));
    // A name like "fifth", in neither of the usual forms, is kept at the end and not dropped.
    activity.SortIntervalNames({L"P5", L"fifth"});
    EXPECT_EQ(activity.answerBoxes.choiceTexts, (std::vector<std::wstring>{L"P5", L"fifth"}));
    activity.SortIntervalNames({L"aug. 11th", L"P11", L"Maj2", L"Maj2"});
    EXPECT_EQ(activity.answerBoxes.choiceTexts, (std::vector<std::wstring>{L"Maj2", L"Maj2", L"aug. 11th", L"P11"}));
    // The octave's long name, as the interval names list gives it, comes after the sevenths.
    activity.SortIntervalNames({L"major 3rd", L"major 7th", L"minor 2nd", L"perfect octave", L"perfect 5th"});
    EXPECT_EQ(activity.answerBoxes.choiceTexts, (std::vector<std::wstring>{L"minor 2nd", L"major 3rd", L"perfect 5th",
                                                                           L"major 7th", L"perfect octave"}));
    activity.SortIntervalNames({});
    EXPECT_TRUE(activity.answerBoxes.choiceTexts.empty());
}

TEST(AnswerNames, ChordOrder)
{
    Activity activity;
    std::vector<std::wstring> names = {L"V7", L"I", L"ii6", L"IV"};
    activity.SortChordNames(names);
    EXPECT_EQ(activity.answerBoxes.choiceTexts, (std::vector<std::wstring>{L"I", L"ii6", L"IV", L"V7"}));

    // "V7 of V" sorts by its leading V, ahead of the seventh degree, and N6 follows the plain
    // degrees.
    names = {L"N6", L"I 6|4", L"vii\u00b07", L"V7 of V"};
    activity.SortChordNames(names);
    EXPECT_EQ(activity.answerBoxes.choiceTexts, (std::vector<std::wstring>{L"I 6/4", L"V7 of V", L"vii\u00b07", L"N6"}));

    names = {L"V 6|5", L"Q"};
    activity.SortChordNames(names);
    EXPECT_EQ(activity.answerBoxes.choiceTexts, (std::vector<std::wstring>{L"V 6/5", L"Q"}));
    EXPECT_EQ(names[0], L"V 6/5"); // the replacement stays in the given names
}

// Box numbers count from 1, so box 3 reads index 2. Zero, negative numbers, numbers past the end
// and a box with an empty text all give "invalid", so a caller need not check the range first.
TEST(AnswerNames, ChoiceText)
{
    Activity activity;
    activity.answerBoxes.choiceTexts = {L"I", L"", L"V"};
    EXPECT_EQ(activity.GetAnswerChoiceText(1), L"I");
    EXPECT_EQ(activity.GetAnswerChoiceText(3), L"V");
    EXPECT_EQ(activity.GetAnswerChoiceText(2), L"invalid");
    EXPECT_EQ(activity.GetAnswerChoiceText(0), L"invalid");
    EXPECT_EQ(activity.GetAnswerChoiceText(-1), L"invalid");
    EXPECT_EQ(activity.GetAnswerChoiceText(4), L"invalid");
}

// Walks the labels of the current song's staff. The texts V, I, V and an empty one give I, V:
// sorted, with the repeat and the empty text left out. The stale entry shows that the output list
// is replaced, not appended to.
TEST(AnswerNames, SortedLabelTextsOfTheCurrentSong)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    for (const wchar_t* text : {L"V", L"I", L"V", L""}) {
        auto* item = new StaffItem;
        item->SetMark(&StaffItemMarks::label, new StaffItemLabel(item));
        item->Marks().label->text = text;
        item->Marks().label->kind = 1;
        staff->AppendItem(item);
    }
    staff->AppendItem(new StaffItem); // no label
    auto* plain = new StaffItem;      // a label without a kind is no answer
    plain->SetMark(&StaffItemMarks::label, new StaffItemLabel(plain));
    plain->Marks().label->text = L"plain";
    staff->AppendItem(plain);
    Activity activity;
    std::vector<std::wstring> out = {L"stale"};
    bridge.Script("GetCurrentSong", &song);
    activity.CollectSortedLabelTexts(out);
    // Empty texts are no answers.
    EXPECT_EQ(out, (std::vector<std::wstring>{L"I", L"V"}));
    bridge.Script("GetCurrentSong", static_cast<Song*>(nullptr));
    activity.CollectSortedLabelTexts(out);
    EXPECT_TRUE(out.empty());
}

namespace {

IntervalListEntry Interval(const wchar_t* name)
{
    IntervalListEntry entry;
    entry.name = name;
    return entry;
}

ChordEntry Chord(uint16_t type)
{
    ChordEntry entry;
    entry.chordType = type;
    return entry;
}

} // namespace

// Each case fixes the activity type and the lists that are filled, then compares the complete
// sequence of bridge calls. Intervals take precedence over chords, and chords over songs. A type
// without boxes makes no call at all, while a type with boxes but nothing listed still removes the
// old ones.
TEST(ShowAnswerChoices, BoxesByActivityTypeAndList)
{
    IntervalListEntry fifth = Interval(L"P5"), third = Interval(L"Min3");
    ChordEntry major = Chord(1), dominant = Chord(5), ninth = Chord(13);
    const std::vector<IntervalListEntry*> intervals = {&fifth, &third};
    // Deliberately not in order of type number: the boxes must follow the list, so dominant 7th
    // comes before major.
    const std::vector<ChordEntry*> chords = {&dominant, &major, &ninth};
    const std::vector<uint16_t> songNumbers = {1, 2};

    struct Case {
        const char* what;
        uint16_t type;
        bool withIntervals, withChords, withSongs;
        std::vector<BridgeCall> calls;
        std::vector<std::wstring> texts;
    };
    const BridgeCall remove{"RemoveChoiceBoxes", {}};
    const BridgeCall show{"ShowChoiceBoxes", {}};
    const Case cases[] = {
        {"no boxes in a document activity", 1, true, true, true, {}, {L"kept"}},
        {"no boxes in type 21", 21, true, false, false, {}, {L"kept"}},
        {"no boxes in type 0", 0, true, false, false, {}, {L"kept"}},
        {"interval names as listed", 2, true, false, false,
         {remove, {"CreateChoiceBoxes", {"[P5|Min3]"}}, show}, {L"P5", L"Min3"}},
        {"interval names before chord types", 28, true, true, true,
         {remove, {"CreateChoiceBoxes", {"[P5|Min3]"}}, show}, {L"P5", L"Min3"}},
        {"chord types by their quality names", 20, false, true, false,
         {remove, {"CreateChoiceBoxes", {"[dominant 7th|major|9th]"}}, show},
         {L"dominant 7th", L"major", L"9th"}},
        {"chord types before songs", 37, false, true, true,
         {remove, {"CreateChoiceBoxes", {"[dominant 7th|major|9th]"}}, show},
         {L"dominant 7th", L"major", L"9th"}},
        {"songs without a source song give no names", 37, false, false, true,
         {remove, {"GetCurrentSong", {}}, {"CreateChoiceBoxes", {"[]"}}, show}, {}},
        {"nothing listed: the old boxes go", 2, false, false, false, {remove}, {L"kept"}},
    };
    for (const Case& c : cases) {
        // A fresh hub for each case, since its recorded calls are compared as a whole and earlier
        // ones would spoil the match.
        RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        Activity activity;
        activity.identity.activityType = c.type;
        // A marker text: if it survives, the choice texts were left alone; an empty list means
        // they were replaced by nothing.
        activity.answerBoxes.choiceTexts = {L"kept"};
        if (c.withIntervals)
            activity.practice.practiceIntervalList = intervals;
        if (c.withChords)
            activity.practice.practiceChordList = chords;
        if (c.withSongs)
            activity.practice.practiceSongNumbers = songNumbers;
        activity.ShowAnswerChoices();
        EXPECT_EQ(bridge.Calls(), c.calls) << c.what;
        EXPECT_EQ(activity.answerBoxes.choiceTexts, c.texts) << c.what;
        // A label given box 2 shows what box 2 shows.
        if (c.texts.size() >= 2) {
            EXPECT_EQ(activity.GetAnswerChoiceText(2), c.texts[1]) << c.what;
        }
    }
}

// The mode is bit 16 alone: 0xFFFEFFFF has every other bit set and still gives 0, while 0x10000
// gives 1.
TEST(ShowAnswerChoices, SongPathTakesTheChordNameModeFromBit16)
{
    struct Case {
        uint32_t options;
        uint8_t mode;
    } cases[] = {{0, 0}, {1, 0}, {0x10000, 1}, {0xFFFEFFFF, 0}, {0xFFFFFFFF, 1}};
    for (const Case& c : cases) {
        RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        Song current;
        bridge.Script("GetCurrentSong", &current);
        Activity activity;
        activity.identity.activityType = 20;
        activity.practice.practiceSongNumbers = {3};
        activity.practice.practiceSongOptions = c.options;
        // Neither 0 nor 1, so a mode that was not written cannot pass for either expected result.
        activity.practice.sourceSongOption = 7;
        activity.practice.practiceSourceSongs[0] = new Song; // an existing source song is not rebuilt
        activity.practice.requestedKey.scale = 2;  // a minor key wants the second, which is missing
        activity.ShowAnswerChoices();
        EXPECT_EQ(activity.practice.sourceSongOption, c.mode) << c.options;
        EXPECT_TRUE(activity.answerBoxes.choiceTexts.empty());
        EXPECT_EQ(bridge.CountOf("CreateChoiceBoxes"), 1u);
        EXPECT_EQ(bridge.CountOf("ShowChoiceBoxes"), 1u);
    }
}

// An empty source song is still a song: both are created without staves, no names come out of
// them, and the boxes are built once from an empty list.
TEST(ShowAnswerChoices, SourceSongsWithoutResourcesHoldNothing)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    activity.identity.activityType = 20;
    activity.practice.practiceSongNumbers = {1};
    activity.ShowAnswerChoices();
    // Both songs are built whatever the resources hold; the boxes are built once.
    for (Song* song : activity.practice.practiceSourceSongs) {
        // Must stop the test on null, because the next check dereferences the song.
        ASSERT_NE(song, nullptr);
        EXPECT_TRUE(song->staves.empty());
    }
    EXPECT_EQ(activity.songs.choiceSongs[0], nullptr) << "the definition's source songs are not touched";
    EXPECT_EQ(bridge.CallsTo("CreateChoiceBoxes"), (std::vector<BridgeCall>{{"CreateChoiceBoxes", {"[]"}}}));
}
