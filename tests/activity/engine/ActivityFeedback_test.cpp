// The feedback step: which record's text is shown for the circumstance
// words, when a text is drawn, and the milestone chime that follows a passed
// level.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "framework/events/EventTable.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Random.h"
#include "hub/HeadlessSetUp.h"
#include "tests/activity/engine/UmlsChunk.h"
#include "tests/support/LoggingSampler.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <random>

using namespace CantavoCore;
using TestSupport::EncodeUmls;
using TestSupport::RecordingHub;

namespace {

// Runs the feedback step against a recording hub. Records enter through the same chunk readers the
// activity uses, the step is called with circumstance words set by hand, and the result is read
// back from the recorded ShowMessage calls and from the sampler's log. The hub is declared before
// the headless set-up that is built on it.
class ActivityFeedback : public ::testing::Test {
protected:
    void SetUp() override { bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler)); }
    // The sampler is a member and dies after this, so the hub must let go of it first. The
    // listener table is static and outlives each test, so entries left by an activity would
    // otherwise reach the next one.
    void TearDown() override
    {
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(nullptr));
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // A record of the definition (or of the subactivity) read from its chunk.
    static void Add(Activity& activity, uint32_t required3, uint32_t excluded3, const std::vector<std::u16string>& texts,
                    bool subactivity = false, uint32_t required4 = 0)
    {
        // The order is that of the chunk: required and excluded bits of the third word, then the
        // required bits of the fourth. The last mask stays 0 in all these tests.
        const uint32_t masks[4] = {required3, excluded3, required4, 0};
        // The readers take the body alone, so the first 8 bytes are skipped and taken off the
        // length as well.
        const std::vector<uint8_t> chunk = EncodeUmls(masks, texts);
        if (subactivity)
            activity.ReadSubactivityMessage(chunk.data() + 8, static_cast<int32_t>(chunk.size() - 8));
        else
            activity.ReadDefinitionMessage(chunk.data() + 8, static_cast<int32_t>(chunk.size() - 8));
    }
    // The texts come in the order they were shown, repeats included, so the size of the result
    // also tells how often a message went out.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowMessage"))
            texts.push_back(call.args.at(0));
        return texts;
    }

    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    TestSupport::LoggingSampler sampler;
};

void Seed(Activity& activity, int32_t seed)
{
    // An existing generator is kept and only gets the new seed, so calling this twice does not
    // replace the object.
    if (!activity.music.randomGenerator)
        activity.music.randomGenerator = new RandomGenerator;
    activity.music.randomGenerator->SetSeed(seed);
}

} // namespace

TEST_F(ActivityFeedback, OneTextIsShownWithoutADraw)
{
    Activity activity;
    Add(activity, kC3PresentingExample, 0, {u"Play the interval."});
    Seed(activity, 777);
    activity.exercise.c3Word = kC3PresentingExample;
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Play the interval."}));
    EXPECT_EQ(activity.feedback.messageText, L"Play the interval.");
    // The state is still the seed, which proves that a single text costs no random number. A draw
    // here would shift the later draws of an exercise.
    EXPECT_EQ(activity.music.randomGenerator->state, 777);
    EXPECT_EQ(activity.exercise.messageC3, kC3PresentingExample);
    EXPECT_EQ(activity.exercise.messageC4, 0u);
}

TEST_F(ActivityFeedback, ThreeTextsAreDrawnOnceForTheSameWords)
{
    const std::vector<std::u16string> texts = {u"Right!", u"Well done.", u"Exactly."};
    for (int32_t seed : {1, 2, 3, 4, 5, 99, 12345}) {
        Activity activity;
        Add(activity, 0, 0, texts, false, kC4AnswerHasNoError);
        Seed(activity, seed);
        // A second generator with the same seed predicts the draw. Its bound is the last index, 2
        // for three texts, and the test fails if the step draws more than once or with another
        // bound before choosing.
        RandomGenerator twin;
        twin.SetSeed(seed);
        const int expected = twin.Random(2);
        activity.exercise.c4Word = kC4AnswerHasNoError;
        bridge.ClearCalls();
        activity.ShowCircumstanceMessage();
        const std::u16string& text = texts.at(static_cast<size_t>(expected));
        // Copying character by character is enough because the texts are plain ASCII.
        EXPECT_EQ(Shown(), (std::vector<std::string>{std::string(text.begin(), text.end())})) << seed;
        // The same words again: nothing drawn, nothing shown.
        const int32_t state = activity.music.randomGenerator->state;
        // The first call stored the words it handled, and since they have not changed this one
        // stops before the search.
        activity.ShowCircumstanceMessage();
        EXPECT_EQ(Shown().size(), 1u);
        EXPECT_EQ(activity.music.randomGenerator->state, state);
    }
}

TEST_F(ActivityFeedback, NoMatchClearsTheLineAndRemembersTheWords)
{
    Activity activity;
    Add(activity, kC3DisplayingScore, 0, {u"Scored."});
    activity.feedback.messageText = L"earlier";
    // The only record asks for kC3DisplayingScore, which this word lacks, so the search comes back
    // empty.
    activity.exercise.c3Word = kC3PresentingExample;
    activity.exercise.c4Word = kC4AnswerIsIncomplete;
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 1u);
    EXPECT_TRUE(Shown().empty());
    // Clearing the line on screen leaves the stored text as it was.
    EXPECT_EQ(activity.feedback.messageText, L"earlier");
    EXPECT_EQ(activity.exercise.messageC3, kC3PresentingExample);
    EXPECT_EQ(activity.exercise.messageC4, kC4AnswerIsIncomplete);
    // Words without a message are remembered too, so the line is not cleared a second time.
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 1u);
}

TEST_F(ActivityFeedback, AnEmptySlotKeepsTheMessageOnScreen)
{
    Activity activity;
    // Built by hand, since the text has to sit in slot 1 while the count is 1. The step can then
    // only pick slot 0, which is empty.
    auto record = std::make_unique<CircumstanceMessage>();
    record->SetText(L"never drawn", 1);
    record->textCount = 1;
    activity.feedback.definitionMessages.push_back(std::move(record));
    // Pushing straight into the definition list goes round the readers, which keep the search list
    // up to date, so it has to be merged here before the record can be found.
    activity.MergeMessageLists();
    activity.feedback.messageText = L"earlier";
    activity.exercise.c3Word = kC3PresentingExample;
    activity.ShowCircumstanceMessage();
    EXPECT_TRUE(Shown().empty());
    // This is the difference from finding no record: a match with an empty slot leaves the screen
    // alone, while no match clears it.
    EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 0u);
    EXPECT_EQ(activity.feedback.messageText, L"earlier");
    EXPECT_EQ(activity.exercise.messageC3, kC3PresentingExample);
}

TEST_F(ActivityFeedback, AnEmptyExpansionShowsABlank)
{
    Activity activity;
    Add(activity, 0, 0, {u"[ShortAnalysis]"});
    activity.exercise.c3Word = kC3DisplayingScore;
    activity.ShowCircumstanceMessage();
    // The token expands to nothing here, and a single space is shown in its place. Unlike an empty
    // slot, this does replace the message on screen.
    EXPECT_EQ(Shown(), (std::vector<std::string>{" "}));
    EXPECT_EQ(activity.feedback.messageText, L" ");
}

TEST_F(ActivityFeedback, ANewlyPassedLevelWaitsForAClickAndChimesAfterTheMessage)
{
    Activity activity;
    Add(activity, kC3LevelPassed | kC3WaitingForClick, 0, {u"Level passed! Click to go on."});
    Add(activity, kC3LevelPassed, 0, {u"without the wait"});
    // The wait bit is left out on purpose. The step adds it for a newly passed level before it
    // searches, which is why the first record matches. Without that the second one would be shown.
    activity.exercise.c3Word = kC3DisplayingScore | kC3LevelPassed;
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Level passed! Click to go on."}));
    EXPECT_EQ(activity.exercise.c3Word, kC3DisplayingScore | kC3LevelPassed | kC3WaitingForClick);
    // The words are remembered with the added bit, so the next call compares like with like.
    EXPECT_EQ(activity.exercise.messageC3, activity.exercise.c3Word);
    EXPECT_TRUE(activity.IsWaitingForClick());
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 84 #1"}));
    EXPECT_EQ(activity.feedback.levelFinished, 0);
    // The chime comes after the message.
    const std::vector<std::string> calls = bridge.CallNames();
    // The search for the synth call starts at the message, so a chime fetched only before it would
    // fail.
    const auto shown = std::find(calls.begin(), calls.end(), "ShowMessage");
    ASSERT_NE(shown, calls.end());
    EXPECT_NE(std::find(shown, calls.end(), "GetMusicSynth"), calls.end());
    // Still passed: no second chime.
    activity.exercise.c4Word = kC4AnswerHasNoError;
    // The fourth word has changed, so the step does not stop at the comparison with the remembered
    // words. It is the chime itself that must not repeat.
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(sampler.log.size(), 1u);
    // Tasks still pending are stopped before the local activity goes out of scope.
    activity.StopPendingTasks();
}

TEST_F(ActivityFeedback, OneActivityNeverChimesFromTheFeedbackStep)
{
    Activity activity;
    activity.identity.activityId = 0x173D0689;
    Add(activity, kC3LevelPassed, 0, {u"Passed."});
    activity.exercise.c3Word = kC3LevelPassed;
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Passed."}));
    EXPECT_TRUE(sampler.log.empty());
    // After a chime this is 0, as in the test above. For this activity the step leaves it at 1.
    EXPECT_EQ(activity.feedback.levelFinished, 1);
}

TEST_F(ActivityFeedback, ThePracticeBitFollowsPracticeModeAlsoForUnchangedWords)
{
    Activity activity;
    Add(activity, kC3InPracticeMode, 0, {u"Practice."});
    activity.exercise.practiceMode = 1;
    activity.exercise.c3Word = kC3PresentingExample;
    // The remembered word already has the practice bit and c3Word does not. The step sets the bit
    // first and compares afterwards, so the words count as unchanged and nothing is shown,
    // although the record would match.
    activity.exercise.messageC3 = kC3PresentingExample | kC3InPracticeMode;
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(activity.exercise.c3Word, kC3PresentingExample | kC3InPracticeMode);
    EXPECT_TRUE(Shown().empty());

    activity.exercise.practiceMode = 0;
    // The bit is now taken out, which makes the words differ from the remembered ones. A search
    // follows, the only record requires practice mode, and the line is cleared.
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(activity.exercise.c3Word, kC3PresentingExample);
    EXPECT_EQ(activity.exercise.messageC3, kC3PresentingExample);
    EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 1u);
}

TEST_F(ActivityFeedback, TheFirstMatchingRecordOfTheSearchOrderWins)
{
    struct Case {
        const char* what;
        bool catchAllFirst;
        bool subactivityOverride;
        const char* shown;
    } cases[] = {
        {"the earlier of two matching records", false, false, "specific"},
        {"a record with all masks 0 first catches everything", true, false, "anything"},
        // Overriding "specific" moves the subactivity's record to the end,
        // where the earlier "later" hides it.
        {"a subactivity record takes its definition record's place at the end", false, true, "later"},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        // A new activity for each case, so that no records carry over.
        Activity activity;
        if (c.catchAllFirst)
            Add(activity, 0, 0, {u"anything"});
        Add(activity, kC3PresentingExample, 0, {u"specific"});
        Add(activity, kC3PresentingExample, 0, {u"same masks, never shown"});
        // This record has no required bits and matches any word without kC3DisplayingScore, so it
        // competes with the specific ones.
        Add(activity, 0, kC3DisplayingScore, {u"later"});
        // The same masks as "specific", so both definition records with these masks drop out of
        // the search list. What remains is "later" and then "override", and "later" matches first.
        if (c.subactivityOverride)
            Add(activity, kC3PresentingExample, 0, {u"override"}, true);
        activity.exercise.c3Word = kC3PresentingExample;
        activity.ShowCircumstanceMessage();
        EXPECT_EQ(Shown(), (std::vector<std::string>{c.shown})) << c.what;
    }
    // The search list: the definition's first of each set of equal
    // conditions, then the subactivity's records.
    Activity activity;
    // Traced: the masks come in as 1, 2, 1 and then 2 and 4 from the subactivity. The second 1 is
    // a duplicate, and the definition's 2 gives way to the subactivity's, which leaves a, b', c.
    Add(activity, 1, 0, {u"a"});
    Add(activity, 2, 0, {u"b"});
    Add(activity, 1, 0, {u"a again"});
    Add(activity, 2, 0, {u"b'"}, true);
    Add(activity, 4, 0, {u"c"}, true);
    std::vector<std::wstring> order;
    for (const CircumstanceMessage* record : activity.feedback.activeMessages)
        order.push_back(record->GetText(0));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"b'", L"c"}));
    EXPECT_EQ(activity.FindMessage(2, 0)->GetText(0), L"b'");
    EXPECT_EQ(activity.FindMessage(8, 0), nullptr);
    // A body without a text adds no record.
    activity.ReadDefinitionMessage(nullptr, 40);
    const uint8_t shortBody[20] = {};
    activity.ReadDefinitionMessage(shortBody, 20);
    // The three are a, b and the second a: duplicates and overridden records stay in the
    // definition list and are only left out of the search list.
    EXPECT_EQ(activity.feedback.definitionMessages.size(), 3u);
}

TEST_F(ActivityFeedback, TheShownTextHasItsTokensExpanded)
{
    Activity activity;
    Add(activity, 0, 0, {u"You earned [PointsEarnedForAnswer] of [PointsPossibleForAnswer] points."});
    // The two numbers differ so that swapped tokens would show. The earned points are read from
    // examplePoints.
    activity.results.examplePoints = 7;
    activity.results.possiblePoints = 10;
    activity.exercise.c3Word = kC3DisplayingScore;
    activity.ShowCircumstanceMessage();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"You earned 7 of 10 points."}));
}

TEST_F(ActivityFeedback, TheSearchListKeptRecordByRecordEqualsTheMergedList)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(78);
    for (int round = 0; round < 50; ++round) {
        Activity activity;
        for (int i = 0; i < 40; ++i) {
            // Only five different masks for forty records, so duplicates and overrides come up
            // constantly. About a third of the records go to the subactivity.
            const uint32_t mask = 1u << (random() % 5);
            Add(activity, mask, 0, {u"t"}, random() % 3 == 0);
            // Copied before the merge rebuilds the list. Pointers are compared, so both ways must
            // give the same records in the same order, and equal texts would not be enough.
            const std::vector<CircumstanceMessage*> kept = activity.feedback.activeMessages;
            activity.MergeMessageLists();
            ASSERT_EQ(kept, activity.feedback.activeMessages) << round << " " << i;
        }
    }
}
