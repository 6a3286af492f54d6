// The chord name that the chosen answer box gives a clicked chord symbol, on
// its own and through a song's chord row with the activity running.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/ChordArithmetic.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Types.h"
#include "tests/support/RecordingHub.h"
#include "framework/text/UniString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace CantavoCore;

// Boxes count from 1, and 0 means none. Box 2 reads the second choice text, "IV", or in practice
// mode the second practice name, "F". Box 3 is past the two practice names and falls back to "V";
// box 5 is past both lists and gives an empty text.
TEST(ActivityChordChoices, TheChosenBoxNamesTheChordOnlyInChordNaming)
{
    Activity activity;
    activity.answerBoxes.choiceTexts = {L"I", L"IV", L"V"};
    activity.exercise.practiceChordNames = {L"C", L"F"};
    struct Case {
        uint16_t type;
        uint32_t box;
        uint8_t practice;
        const wchar_t* text;
    } cases[] = {
        {20, 2, 0, L"IV"},
        {20, 0, 0, L""},  // no box chosen
        {20, 4, 0, L""},  // past the boxes
        {21, 2, 0, L""},  // another activity type
        {2, 1, 0, L""},
        {20, 2, 1, L"F"}, // practice mode names from the practice chords
        {20, 3, 1, L"V"}, // past them: the box's own text
        {20, 5, 1, L""},
    };
    for (const Case& c : cases) {
        activity.identity.activityType = c.type;
        activity.answerBoxes.chosenBox = c.box;
        activity.exercise.practiceMode = c.practice;
        EXPECT_EQ(activity.GetChosenChordText(), c.text) << c.type << " box " << c.box << " practice " << int(c.practice);
    }
}

TEST(ActivityChordChoices, AClickOnAChordSymbolTakesTheChosenName)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    activity.identity.activityType = 20;
    activity.answerBoxes.choiceTexts = {L"I", L"IV", L"V"};
    bridge.SetCurrentActivity(&activity);
    // Declared after the activity, so it runs first at the end of the test, also when an assertion
    // leaves early: the hub never keeps a pointer to a destroyed activity.
    struct Restore {
        TestSupport::RecordingHub& hub;
        ~Restore() { hub.SetCurrentActivity(nullptr); }
    } restore{bridge};

    Song song;
    auto* chord = new ChordObject(1);
    song.chords.currentBeat = 1;
    song.AddChord(chord);
    // Covers x 100 to 140 and y 10 to 30, so the click at (110, 20) hits and the one at (300, 20)
    // misses.
    chord->hitRect = Platform::MakeCGRect(100, 10, 40, 20);
    chord->displayName = L"ii";

    // No box chosen yet: the chord symbol keeps its name.
    EXPECT_EQ(song.HitChordAt(110, 20), chord);
    EXPECT_EQ(chord->displayName, L"ii");
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 0u);

    activity.answerBoxes.chosenBox = 3;
    EXPECT_EQ(song.HitChordAt(300, 20), nullptr) << "a miss changes nothing";
    EXPECT_EQ(chord->displayName, L"ii");
    EXPECT_EQ(song.HitChordAt(110, 20), chord);
    EXPECT_EQ(chord->displayName, L"V");
    EXPECT_EQ(chord->GetAnswerIndex(), 3u);
    // One redraw in total: the click without a chosen box and the miss before it asked for none.
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);

    // Off screen the name still changes, without a redraw.
    song.layout.onScreen = 0;
    activity.answerBoxes.chosenBox = 1;
    EXPECT_EQ(song.HitChordAt(110, 20), chord);
    EXPECT_EQ(chord->displayName, L"I");
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);

    // Another activity type leaves the name alone.
    activity.identity.activityType = 21;
    activity.answerBoxes.chosenBox = 2;
    EXPECT_EQ(song.HitChordAt(110, 20), chord);
    EXPECT_EQ(chord->displayName, L"I");
}

// ---- answer boxes and the chord choices ------------------------------------------------

TEST(ActivityChordChoices, AChosenBoxSelectsAChordToolOrEvaluatesByType)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    // Types 20 and 48 select a tool whether answered or not. Types 2, 47 and 33 grade the choice,
    // and types 2 and 33 are shown to refuse a second time once answered. Type 5 has no use for a
    // box. An empty outcome means the choice was taken.
    struct Case {
        uint16_t type;
        uint8_t answered;
        TaskOutcome outcome;
        size_t toolSelections;
    } cases[] = {
        {20, 0, {}, 1},
        {48, 1, {}, 1}, // the chord tool is selected even once answered
        {2, 0, {}, 0}, // evaluated at once: without a song nothing is graded
        {47, 0, {}, 0},
        {33, 0, {}, 0},
        {2, 1, {TaskResult::kNothingToDo}, 0},
        {33, 1, {TaskResult::kNothingToDo}, 0},
        {5, 0, {TaskResult::kNothingToDo}, 0},
    };
    for (const Case& c : cases) {
        // The recording hub is shared by the cases, so calls of the case before must not count in
        // this one.
        bridge.ClearCalls();
        Activity activity;
        activity.identity.activityType = c.type;
        activity.exercise.answered = c.answered;
        EXPECT_EQ(activity.ChooseBox(3), c.outcome) << c.type;
        // The box is stored even when the outcome is kNothingToDo.
        EXPECT_EQ(activity.answerBoxes.chosenBox, 3u);
        EXPECT_EQ(bridge.CountOf("SetSelectedTool"), c.toolSelections) << c.type;
    }
    bridge.ClearCalls();
    Activity activity;
    activity.identity.activityType = 21;
    activity.ChooseBox(2);
    const auto calls = bridge.CallsTo("SetSelectedTool");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"2", "2012"}));
}

TEST(ActivityChordChoices, TheChosenChoiceGivesTheGraderItsChordCode)
{
    Activity activity;
    activity.identity.activityType = 33;
    activity.exercise.questionMode = 4;
    ChordEntry major, seventh;
    major.chordType = 1;
    seventh.chordType = 5;
    activity.AddChordChoice(&major);
    activity.AddChordChoice(&seventh);
    activity.ChooseBox(2);
    EXPECT_EQ(activity.answerBoxes.chosenChordCode, 5u);
    activity.ChooseBox(7); // no such choice: the code stays, the answer is still graded
    EXPECT_EQ(activity.answerBoxes.chosenChordCode, 5u);
    activity.exercise.questionMode = 2;
    // Choice 1 would give code 1, so a 5 left standing shows that this mode did not read the list.
    activity.ChooseBox(1);
    EXPECT_EQ(activity.answerBoxes.chosenChordCode, 5u) << "only question mode 4 reads the choices";
}

// Adding copies the record and writes the new number into both the copy and the caller's record.
// Numbers start at 1 while GetChordChoice counts from 0, so choice 0 carries answerId 1.
TEST(ActivityChordChoices, ChoicesAreNumberedCopies)
{
    Activity activity;
    ChordEntry panel[3];
    for (int i = 0; i < 3; ++i) {
        panel[i].chordType = static_cast<int16_t>(i + 1);
        ChordEntry* kept = activity.AddChordChoice(&panel[i]);
        ASSERT_NE(kept, nullptr);
        EXPECT_NE(kept, &panel[i]) << "the panel's record may go; the activity keeps its own";
        EXPECT_EQ(kept->answerId, i + 1);
        EXPECT_EQ(panel[i].answerId, i + 1);
    }
    panel[0].chordType = 9;
    EXPECT_EQ(activity.GetChordChoice(0)->chordType, 1);

    // With three choices, 3 is the first index past the end; it and -1 are ignored.
    activity.RemoveChordChoice(3);
    activity.RemoveChordChoice(-1);
    EXPECT_EQ(activity.playBar.chordChoices.size(), 3u);
    activity.RemoveChordChoice(0);
    ASSERT_EQ(activity.playBar.chordChoices.size(), 2u);
    // Removal does not renumber. After the first choice is gone, index 0 holds answerId 2 and
    // index 1 holds 3, so an index and an id can no longer be turned into each other by adding 1.
    EXPECT_EQ(activity.GetChordChoice(0)->answerId, 2);
    EXPECT_EQ(activity.GetChordChoice(1)->answerId, 3);
    EXPECT_EQ(activity.GetChordChoice(2), nullptr);
    EXPECT_EQ(activity.AddChordChoice(nullptr), nullptr);
}

TEST(ActivityChordChoices, ANewChoiceIsCMajorInAnyScaleTone)
{
    const ChordEntry entry = Activity::NewChordChoice();
    EXPECT_EQ(entry.chordType, 1);
    // An octave is 54 codes: 234 is 180 + 54, the C again, and root 18 is the slot of 180, since
    // 180 - 3 x 54 = 18. The last two places are empty.
    EXPECT_EQ(std::vector<int16_t>(entry.pitches, entry.pitches + 6), (std::vector<int16_t>{180, 196, 211, 234, 0, 0}));
    EXPECT_EQ(UniStrToWString(entry.displayName, 32), L"major");
    EXPECT_EQ(entry.root, 18);
    EXPECT_EQ(entry.voicing, 0x0381);
    // Any scale tone: transposed, neither appropriate nor secondary roots.
    EXPECT_TRUE(entry.voicing & kChordOptionTranspose);
    EXPECT_FALSE(entry.voicing & (kChordOptionAppropriateRoot | kChordOptionSecondaryRoot));
    EXPECT_EQ(entry.noteValue, 33);
    EXPECT_EQ(entry.playType, 1);
    EXPECT_EQ(entry.answerId, 0);
}

// The root is first brought into one octave, where 0 is read as 18: both 72 and -36 become 18. The
// chord then starts at 18 + 108 = 126, with the third 15 codes up for minor or 16 for major, and
// the fifth 31 up. Type 1000 has no formula, so its pitches stay as given.
TEST(ActivityChordChoices, AChoiceIsRealizedFromItsTypeAndRoot)
{
    struct Case {
        const char* what;
        int16_t type, root;
        std::vector<int16_t> before, after;
    } cases[] = {
        {"minor over C", 2, 18, {0, 0, 0, 0, 0, 0}, {126, 141, 157, 0, 0, 0}},
        {"root 0 is C", 1, 0, {0, 0, 0, 0, 0, 0}, {126, 142, 157, 0, 0, 0}},
        {"a root past the first octave", 1, 18 + 54, {0, 0, 0, 0, 0, 0}, {126, 142, 157, 0, 0, 0}},
        {"a negative root", 1, 18 - 54, {0, 0, 0, 0, 0, 0}, {126, 142, 157, 0, 0, 0}},
        {"given by pitches", 1000, 18, {180, 190, 200, 0, 0, 0}, {180, 190, 200, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ChordEntry entry;
        entry.chordType = c.type;
        entry.root = c.root;
        std::copy(c.before.begin(), c.before.end(), entry.pitches);
        RealizeChordChoicePitches(&entry);
        EXPECT_EQ(std::vector<int16_t>(entry.pitches, entry.pitches + 6), c.after) << c.what;
    }
}

// Empty places are closed up first, keeping the order of the tones. In the second case 165, 180
// and 196 lie 15 and 31 codes above the lowest tone, a minor chord, and its root slot is 165 - 3 x
// 54 = 3.
TEST(ActivityChordChoices, AChoiceIsIdentifiedFromItsPitches)
{
    Activity activity;
    struct Case {
        std::array<int16_t, 6> pitches, compacted;
        int16_t type;
        int16_t root;
    } cases[] = {
        {{0, 180, 0, 196, 211, 0}, {180, 196, 211, 0, 0, 0}, 1, 18},
        {{165, 0, 180, 196, 0, 0}, {165, 180, 196, 0, 0, 0}, 2, 3},
    };
    for (const Case& c : cases) {
        ChordEntry entry;
        std::copy(c.pitches.begin(), c.pitches.end(), entry.pitches);
        activity.IdentifyChordChoice(&entry);
        EXPECT_EQ(std::vector<int16_t>(entry.pitches, entry.pitches + 6),
                  std::vector<int16_t>(c.compacted.begin(), c.compacted.end()));
        EXPECT_EQ(entry.chordType, c.type);
        // Compared within the octave, so the test does not depend on which octave the identifier
        // reports.
        EXPECT_EQ(entry.root % 54, c.root);
    }
    // Two tones match no chord of the table: the unknown chord.
    ChordEntry interval;
    interval.pitches[0] = 180;
    interval.pitches[1] = 211;
    activity.IdentifyChordChoice(&interval);
    EXPECT_EQ(interval.chordType, 58);
    // The identifier is made when first needed and then kept; changing the comparison mode later
    // changes its interval mode from 1 to 2 at the next identification.
    ASSERT_NE(activity.music.chordIdentifier, nullptr);
    EXPECT_EQ(activity.music.chordIdentifier->intervalMode, 1);
    activity.exercise.pitchComparisonMode = 3;
    activity.IdentifyChordChoice(&interval);
    EXPECT_EQ(activity.music.chordIdentifier->intervalMode, 2);
    EXPECT_EQ(activity.GetChordIdentifier(), activity.music.chordIdentifier);
}

// The calls build on each other. The first names C major and stores root slot 18; the second holds
// two keys, which give a passage code of 501 or more, set the chord code back to 0 and leave that
// root in place.
TEST(ActivityChordChoices, TheStudentsChordIsNamedFromANoteOrTheHeldKeys)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    activity.identity.activityType = 49;
    // Without a note: the held keys.
    activity.exercise.heldNotes[0] = 180;
    activity.exercise.heldNotes[1] = 196;
    activity.exercise.heldNotes[2] = 211;
    activity.IdentifyStudentChord(nullptr);
    EXPECT_EQ(activity.exercise.chordCode, 1u);
    EXPECT_EQ(activity.exercise.chordRoot % 54, 18);

    // A passage keeps the root it had.
    std::fill(std::begin(activity.exercise.heldNotes), std::end(activity.exercise.heldNotes), uint16_t{0});
    activity.exercise.heldNotes[0] = 180;
    activity.exercise.heldNotes[1] = 211;
    activity.IdentifyStudentChord(nullptr);
    EXPECT_GE(activity.exercise.chordResult, 501u);
    EXPECT_EQ(activity.exercise.passageCode, activity.exercise.chordResult);
    EXPECT_EQ(activity.exercise.chordCode, 0u);
    EXPECT_EQ(activity.exercise.chordRoot % 54, 18);

    // Other activity types name nothing.
    Activity other;
    other.identity.activityType = 33;
    other.exercise.heldNotes[0] = 180;
    other.exercise.heldNotes[1] = 196;
    other.exercise.heldNotes[2] = 211;
    other.IdentifyStudentChord(nullptr);
    EXPECT_EQ(other.exercise.chordCode, 0u);
    // For this type the call ends before an identifier is even made.
    EXPECT_EQ(other.music.chordIdentifier, nullptr);
}
