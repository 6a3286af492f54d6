// The chord name that the chosen answer box gives a clicked chord symbol, on
// its own and through a song's chord row with the activity running.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Types.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>

using namespace CantavoCore;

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
    struct Restore {
        TestSupport::RecordingHub& hub;
        ~Restore() { hub.SetCurrentActivity(nullptr); }
    } restore{bridge};

    Song song;
    auto* chord = new ChordObject(1);
    song.chords.currentBeat = 1;
    song.AddChord(chord);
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
