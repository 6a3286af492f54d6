// The example of a generated question composed on real songs with the seeded
// composer: the staves filled by question mode, stored examples that compose
// nothing, the description in use, and the finishing of interval,
// transposition, choice and layered rhythm questions.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Builds a song from short staff scripts, lends it to an activity and checks what one call of
// MakeExample leaves behind in the staves, the activity's fields and the calls the bridge
// recorded. UseSong comes first, then the question mode, activity type or list mode, because
// MakeExample reads them all from the activity. The fixture owns the song and the activity only
// borrows it, so staff pointers taken before a new UseSong are dead after it. The settings tests
// further down skip the song and work on the melody description alone.
struct MakeExample : TestSupport::CountedDraws {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Song* song = nullptr;

    // The starting state is a two-measure description. Tests that need another length, or no
    // description at all, change it themselves.
    MakeExample()
    {
        // The fixture's Seed and the activity's own generator are separate sources of chance, so
        // both get a fixed number and a failing run can be repeated.
        Seed(3);
        bridge.SetCurrentActivity(&activity);
        activity.music.randomGenerator->SetSeed(3);
        MelodyDescription& description = *activity.music.melodyDescription;
        // The flag decides how length is read: with it, 2 means two measures, without it two
        // notes.
        description.flags |= MelodyDescription::kLengthInMeasures;
        description.length = 2;
        activity.settings.questionVariant = 0;
    }
    // The bridge forgets the activity first, and the song pointer is cleared before the delete, so
    // that Stop at the end runs without a song instead of reaching into a freed one.
    ~MakeExample() override
    {
        bridge.SetCurrentActivity(nullptr);
        activity.songs.song = nullptr;
        delete song;
        activity.Stop();
    }
    // A new song of example staves (edit-locked) and student staves, from the top.
    void UseSong(const std::vector<std::pair<std::string, bool>>& staves)
    {
        // The activity lets go of the old song before it is deleted. On the first call song is
        // still null, and deleting null does nothing.
        activity.songs.song = nullptr;
        delete song;
        song = new Song;
        // Staves are placed at 100, 250, 400 and so on, so list order is also order from the top.
        int32_t y = 100;
        for (const auto& [script, student] : staves) {
            Staff* staff = TestSupport::AppendScoredStaff(*song, script, y);
            // The assignment replaces the whole flag word: a student staff has just the editable
            // and student bits, an example staff none.
            staff->flags = student ? (kStaffEditable | kStaffStudent) : 0u;
            y += 150;
        }
        // The top staff starts as the active one, which lets tests see whether MakeExample moves
        // it. The list must hold at least one staff, since front() of an empty one is undefined.
        song->activeStaff = song->staves.front();
        activity.songs.song = song;
    }
    static int Notes(const Staff* staff) { return staff->CountNotes(); }
};

} // namespace

TEST_F(MakeExample, QuestionModeTwelveFillsFourStavesEachKeepingItsClef)
{
    // The clefs alternate, so a composer that gave all four staves the same clef would be caught
    // by the clef numbers below.
    UseSong({{"clef |", false}, {"clef:bass |", false}, {"clef |", false}, {"clef:bass |", false}, {"clef |", true}});
    activity.exercise.questionMode = 12;
    EXPECT_EQ(activity.MakeExample(), (TaskOutcome{TaskResult::kDone}));
    // The loop stops at index 3. The student staff at index 4 is not part of this check.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(Notes(song->staves[static_cast<size_t>(i)]), 0) << i;
    EXPECT_EQ(song->staves[1]->clef.number, 2) << "the bass staves keep their clef";
    EXPECT_EQ(song->staves[3]->clef.number, 2);
    EXPECT_EQ(song->staves[2]->clef.number, 1);
    // The song is handed over once as a whole, not once for each filled staff.
    EXPECT_EQ(bridge.CountOf("SetNotationSong"), 1u);

    // Question mode 9 fills the top example staff alone.
    UseSong({{"clef |", false}, {"clef |", false}, {"clef |", true}});
    // Three staves would leave room for a second voice, so the empty staff at index 1 shows that
    // the mode, not the number of staves, limits the composing.
    activity.exercise.questionMode = 9;
    activity.MakeExample();
    EXPECT_GT(Notes(song->staves[0]), 0);
    EXPECT_EQ(Notes(song->staves[1]), 0);
}

TEST_F(MakeExample, ADuetQuestionLeavesItsSecondStaffToBePlayedLive)
{
    const struct {
        const char* name;
        uint16_t mode;
        std::vector<std::pair<std::string, bool>> staves;
        int liveStaff; // index of the song's live-input staff, -1 none
    } cases[] = {
        {"two example staves", 10, {{"clef |", false}, {"clef |", false}, {"clef |", true}}, 1},
        {"one example staff, then the student's", 10, {{"clef |", false}, {"clef |", true}}, 1},
        {"a trio", 11, {{"clef |", false}, {"clef |", false}, {"clef |", false}, {"clef |", true}}, -1},
        {"one staff", 9, {{"clef |", false}, {"clef |", false}, {"clef |", true}}, -1},
    };
    for (const auto& c : cases) {
        // Each case gets a new song, so a live staff found by one case can't carry over into the
        // cases that expect none.
        UseSong(c.staves);
        activity.exercise.questionMode = c.mode;
        activity.MakeExample();
        // Index -1 becomes a null pointer, the value the song holds when no staff is played live.
        // In the second case index 1 is the student's own staff.
        Staff* expected = c.liveStaff < 0 ? nullptr : song->staves[static_cast<size_t>(c.liveStaff)];
        EXPECT_EQ(song->input.liveInputStaff, expected) << c.name;
    }

    // The song forgets the staff when it goes.
    UseSong(cases[0].staves);
    activity.exercise.questionMode = 10;
    activity.MakeExample();
    // Without this stop the null check at the end would also pass if no live staff had been set at
    // all.
    ASSERT_EQ(song->input.liveInputStaff, song->staves[1]);
    // RemoveActiveStaff works on the active staff, so the live one has to be made active before
    // the removal.
    song->SetActiveStaff(song->staves[1]);
    song->RemoveActiveStaff();
    EXPECT_EQ(song->input.liveInputStaff, nullptr);
}

TEST_F(MakeExample, TheHandedOverSongHasNoPagePassWaiting)
{
    const struct {
        const char* name;
        int32_t viewMode;
        uint16_t listMode;
        uint8_t pending; // the page re-layout flag afterwards
    } cases[] = {
        {"panorama", kPanoramaView, 0, 0},
        {"page view", kPageView, 0, 0},
        {"a list's example is not handed over", kPanoramaView, 2, 1},
    };
    for (const auto& c : cases) {
        UseSong({{"clef q@180 |", false}, {"clef |", true}});
        song->layout.viewMode = c.viewMode;
        // The flag is raised by hand before the call. A 0 afterwards shows that the handover
        // cleared it, and the 1 in the list case that nothing touched it.
        song->layout.pageLayoutPending = 1;
        activity.songs.exampleListMode = c.listMode;
        activity.exercise.questionMode = 9;
        activity.MakeExample();
        EXPECT_EQ(song->layout.pageLayoutPending, c.pending) << c.name;
    }
}

TEST_F(MakeExample, AStoredExampleComposesNothing)
{
    UseSong({{"clef q@180 |", false}, {"clef |", true}});
    activity.songs.exampleListMode = 2;
    // The count below should cover this one MakeExample call, so calls recorded while setting up
    // are dropped.
    bridge.ClearCalls();
    activity.MakeExample();
    EXPECT_EQ(Notes(song->staves[0]), 1) << "the stored example stays";
    EXPECT_EQ(bridge.CountOf("SetNotationSong"), 0u) << "list mode 2 hands nothing over";

    // In list mode 1 a stored example still to show sets the advance bit.
    activity.songs.exampleListMode = 1;
    // One entry and example number 1 make up the stored example that is still to show. The staff
    // again keeps its single note.
    activity.songs.exampleList.push_back(std::make_unique<ExampleEntry>());
    activity.songs.currentExampleNumber = 1;
    activity.MakeExample();
    EXPECT_EQ(Notes(song->staves[0]), 1);
    EXPECT_TRUE(activity.exercise.c3Word & (1u << 24));
}

TEST_F(MakeExample, WithoutADescriptionTheApplicationsIsCopiedAndNotKept)
{
    UseSong({{"clef |", false}, {"clef |", true}});
    // The activity holds its description by plain pointer, so the test deletes it and also clears
    // the pointer. A null pointer is what sends MakeExample to the description of the bridge.
    delete activity.music.melodyDescription;
    activity.music.melodyDescription = nullptr;
    MelodyDescription handed;
    handed.flags |= MelodyDescription::kLengthInMeasures;
    handed.length = 3;
    bridge.SetMelodyDescription(&handed);
    activity.exercise.questionMode = 9;
    activity.MakeExample();
    // The copy must be gone again after the call. A kept one would hide later changes to the
    // application's description, and a kept pointer to the local object would dangle once this
    // test returns.
    EXPECT_EQ(activity.music.melodyDescription, nullptr);
    EXPECT_GT(Notes(song->staves[0]), 0);
}

TEST_F(MakeExample, IntervalQuestionsStartAwayFromTheExamplesFirstPitch)
{
    for (uint16_t type : {22, 23}) {
        // The start pitch is drawn by chance, so one seed proves little. Two types with 200 seeds
        // each give 400 questions, none of which may start on the example's first pitch.
        for (int seed = 1; seed <= 200; ++seed) {
            UseSong({{"clef |", false}, {"clef |", true}});
            activity.identity.activityType = type;
            activity.exercise.questionMode = 9;
            // The try count is set back so that each seed starts like a first question and doesn't
            // depend on the rounds before it.
            activity.exercise.exampleTryCount = 0;
            activity.music.randomGenerator->SetSeed(seed);
            Seed(seed);
            activity.MakeExample();
            const int first = song->staves[0]->FirstNotePitch();
            // A first pitch of 0 would make the comparison with the start pitch worthless, so the
            // test stops here rather than go on.
            ASSERT_NE(first, 0);
            EXPECT_NE(activity.question.startPitch, first) << type << " seed " << seed;
            EXPECT_NE(activity.question.startPitch, 0);
        }
    }
}

TEST_F(MakeExample, ATranspositionWithOneAllowedKeyKeepsItAfterThreeHundredDraws)
{
    UseSong({{"clef |", false}, {"clef |", true}});
    activity.identity.activityType = 24;
    activity.exercise.questionMode = 9;
    // Only bit 2 is set, so the one key that can be drawn has signature 2. The requested key can't
    // differ from the question's, and a search for a different one has to give up and keep it.
    activity.music.melodyDescription->allowedKeys = 1u << 2;
    activity.identity.melodyDescriptionGiven = 1;
    activity.MakeExample();
    EXPECT_EQ(activity.practice.requestedKey.keySignature, activity.music.questionKey.keySignature);
    EXPECT_EQ(activity.practice.requestedKey.keySignature, 2);
}

TEST_F(MakeExample, ChoiceStavesAreLetteredAndTheCorrectOneIsLettered)
{
    UseSong({{"clef |", false}, {"clef |", false}, {"clef |", false}});
    activity.identity.activityType = 33;
    activity.exercise.questionMode = 9;
    activity.settings.variationKind = 4;
    activity.MakeExample();
    EXPECT_EQ(song->staves[0]->label, L"A");
    EXPECT_EQ(song->staves[1]->label, L"B");
    EXPECT_EQ(song->staves[2]->label, L"C");
    // Boxes count from 1, so three staves give the range 1 to 3.
    EXPECT_GE(activity.draws.correctBox, 1);
    EXPECT_LE(activity.draws.correctBox, 3);
    ASSERT_NE(activity.correctStaff, nullptr);
    std::set<uint32_t> prints;
    // Equal fingerprints fall together in the set, so three entries for three staves mean that no
    // two are alike.
    for (Staff* staff : song->staves)
        prints.insert(Activity::StaffFingerprint(staff));
    EXPECT_EQ(prints.size(), 3u) << "the variants differ from each other and from the correct staff";
    // Counted here, before the loop below calls MakeExample again and could add to the number.
    EXPECT_EQ(bridge.CountOf("HideStaffInfoButtons"), 1u);

    // Five staves: only four boxes answer, and the fourth is reached.
    std::set<int> boxes;
    // Stops at the first seed that draws box 4. If the four boxes came up evenly, all 40 seeds
    // would miss it with a chance of about 1 in 100,000, so a failure points to a range that ends
    // too early.
    for (int seed = 1; seed <= 40 && !boxes.count(4); ++seed) {
        UseSong({{"clef |", false}, {"clef |", false}, {"clef |", false}, {"clef |", false}, {"clef |", false}});
        activity.music.randomGenerator->SetSeed(seed);
        activity.MakeExample();
        boxes.insert(activity.draws.correctBox);
        // The fifth staff can't be an answer, so it gets no letter.
        EXPECT_TRUE(song->staves[4]->label.empty());
    }
    for (int box : boxes) {
        EXPECT_GE(box, 1);
        EXPECT_LE(box, 4);
    }
    EXPECT_TRUE(boxes.count(4));
}

TEST_F(MakeExample, APerfectRhythmAnswerAddsALayerUpToEightStaves)
{
    // Two student staves above one example staff, which is the last layer and stands at 400 before
    // the call.
    UseSong({{"clef q@180 |", true}, {"clef q@180 |", true}, {"clef q@180 |", false}});
    activity.identity.activityType = 46;
    activity.exercise.questionMode = 9;
    // 10 of 10 points is the perfect answer that earns a new layer, taking the song from three
    // staves to four.
    activity.results.possiblePoints = 10;
    activity.results.examplePoints = 10;
    activity.MakeExample();
    ASSERT_EQ(song->staves.size(), 4u);
    Staff* added = song->staves.back();
    // Counted from zero, channel 9 is the percussion channel of General MIDI.
    EXPECT_EQ(added->midiChannel, 9);
    EXPECT_EQ(added->instrument, 129);
    EXPECT_GT(Notes(added), 0);
    // A layer plays its rhythm twice: the whole copy follows the original.
    std::vector<int> durations;
    for (StaffItem* note = added->FirstNote(); note; note = note->GetNextNote())
        durations.push_back(note->GetDurationCode());
    // An odd count can't be two equal halves, and the comparison below would then leave the last
    // note out unnoticed.
    ASSERT_EQ(durations.size() % 2, 0u);
    // Compares the first half with the second: with six notes, durations 0 to 2 against 3 to 5. An
    // empty list would pass too, but the note count above has ruled that out.
    EXPECT_TRUE(std::equal(durations.begin(), durations.begin() + static_cast<long>(durations.size() / 2),
                           durations.begin() + static_cast<long>(durations.size() / 2)));
    EXPECT_EQ(song->staves[2]->yPosition, 29) << "the old layer moved to the top";

    EXPECT_EQ(song->composingFlag, 0) << "a doubled layer is no longer the composer's melody";

    // The first layer is doubled too; any other activity's example stays as composed.
    for (const uint16_t type : {uint16_t{46}, uint16_t{6}}) {
        UseSong({{"clef |", false}, {"clef |", true}});
        activity.identity.activityType = type;
        // With no points possible there is no perfect answer to reward, so this looks at the
        // composed first staff itself. The flag tells the two types apart: 0 after doubling for
        // 46, 1 for 6.
        activity.results.possiblePoints = 0;
        activity.MakeExample();
        EXPECT_EQ(song->composingFlag, type == 46 ? 0 : 1) << type;
    }
    // The loop ended on type 6 with no points. Both are put back, and with examplePoints still at
    // 10 the answer counts as perfect again.
    activity.identity.activityType = 46;
    activity.results.possiblePoints = 10;

    // Seven student staves and one example staff reach the limit of eight. The same perfect answer
    // that added a fourth staff above must not add a ninth here.
    std::vector<std::pair<std::string, bool>> eight(7, {"clef q@180 |", true});
    eight.push_back({"clef q@180 |", false});
    UseSong(eight);
    activity.MakeExample();
    EXPECT_EQ(song->staves.size(), 8u);
}

TEST_F(MakeExample, AStoredChordQuestionHidesItsChordNames)
{
    UseSong({{"clef 4/4 h@180 h@184 | w@180 |", false}, {"clef |", true}});
    TestSupport::AddNamedChordSymbol(*song, 1, L"V");
    TestSupport::AddNamedChordSymbol(*song, 5, L"I");
    // List mode 2 keeps the three scripted notes in place, so the chord names are all that may
    // change.
    activity.songs.exampleListMode = 2;
    for (int type : {20, 21}) {
        SCOPED_TRACE(type);
        // The names are shown again before each type, so names hidden in one round can't be
        // counted in the next.
        for (ChordObject* chord = song->chords.firstChord; chord; chord = chord->next)
            chord->RevealName();
        activity.identity.activityType = static_cast<uint16_t>(type);
        activity.MakeExample();
        int hidden = 0;
        // An empty display name counts as hidden. With two chords in the song, type 21 must give 2
        // and type 20 must give 0.
        for (ChordObject* chord = song->chords.firstChord; chord; chord = chord->next)
            hidden += chord->displayName.empty() ? 1 : 0;
        EXPECT_EQ(hidden, type == 21 ? 2 : 0) << "only type 21 asks the chord names";
        EXPECT_EQ(Notes(song->staves[0]), 3) << "nothing composed";
    }
}

// Types 27 and 45 copy each example staff to the student staff below it:
// 27 asks for the bar lines (the copy has none, the examples are joined by
// their bar lines), 45 for the beams (the copy is unbeamed).
TEST_F(MakeExample, CopyExercisesLeaveOutTheBarLinesOrTheBeams)
{
    for (int type : {27, 45}) {
        SCOPED_TRACE(type);
        UseSong({{"clef 4/4 e@180 e@182 e@184 e@186 h@188 | e@186 e@184 e@182 e@180 h@178 |", false},
                 {"clef |", true}});
        Staff* example = song->staves[0];
        Staff* student = song->staves[1];
        // Beams have to exist before the copy is made, and the counts are taken now so that they
        // describe the example as it was before the call.
        example->Autobeam();
        const int exampleBars = example->CountBars();
        int exampleBeamed = 0;
        for (StaffItem* note = example->FirstNote(); note; note = note->GetNextNote())
            exampleBeamed += note->IsBeamed() ? 1 : 0;
        // With no beamed notes in the example, an unbeamed copy would prove nothing.
        ASSERT_GT(exampleBeamed, 0);
        activity.songs.exampleListMode = 2;
        activity.identity.activityType = static_cast<uint16_t>(type);
        activity.MakeExample();

        EXPECT_EQ(Notes(student), Notes(example)) << "the student staff holds the copy";
        // UseSong made the example staff active, so this shows that MakeExample moved the activity
        // to the staff the student has to complete.
        EXPECT_EQ(song->activeStaff, student);
        int studentBeamed = 0;
        for (StaffItem* note = student->FirstNote(); note; note = note->GetNextNote())
            studentBeamed += note->IsBeamed() ? 1 : 0;
        if (type == 27) {
            EXPECT_EQ(student->CountBars(), 0) << "the bar lines are the question";
            EXPECT_EQ(example->CountBars(), exampleBars);
            EXPECT_EQ(example->barConnection, 2);
            // Taking out the bar lines must not cost the copy its beams.
            EXPECT_EQ(studentBeamed, exampleBeamed);
        } else {
            EXPECT_EQ(studentBeamed, 0) << "the beams are the question";
            // The copy may have one bar line fewer than the example, but no more may be lost along
            // with the beams.
            EXPECT_GE(student->CountBars(), exampleBars - 1);
        }
    }
}

TEST_F(MakeExample, ARhythmVariantKeepsThePitchesAndChangesTheRhythm)
{
    UseSong({{"clef 4/4 q@180 q@182 q@184 q@186 | h@188 q@186 q@184 |", false}, {"clef |", true}});
    Staff* model = song->staves[0];
    // Taken before the call, because it serves twice: the student staff must differ from it and
    // the model must still match it.
    const uint32_t modelPrint = Activity::StaffFingerprint(model);
    const int modelBars = model->CountBars();
    activity.songs.exampleListMode = 2;
    activity.identity.activityType = 30;
    activity.MakeExample();

    Staff* student = song->FindStudentStaffBelow(0);
    ASSERT_NE(student, nullptr);
    EXPECT_NE(Activity::StaffFingerprint(student), modelPrint) << "a new rhythm";
    EXPECT_EQ(Activity::StaffFingerprint(model), modelPrint) << "the model stays";
    // The set ignores order and repeats. A variant may use a pitch twice or leave one out, but may
    // not bring in a pitch the model lacks.
    std::set<int32_t> modelPitches;
    for (StaffItem* note = model->FirstNote(); note; note = note->GetNextNote())
        modelPitches.insert(note->GetPitchCode());
    for (StaffItem* note = student->FirstNote(); note; note = note->GetNextNote())
        EXPECT_TRUE(modelPitches.count(note->GetPitchCode())) << "only the rhythm varies";
    EXPECT_EQ(student->CountBars(), modelBars) << "every measure keeps its length";
    EXPECT_TRUE(model->options & (1u << 7)) << "the model is heard, not shown";
    // The student staff must stay open for editing, unlike in the play-back example below, where
    // each staff is locked.
    EXPECT_FALSE(student->IsEditLocked());
}

// A play-it-back example locks every staff, and the composed melody on the
// active staff is still what the performance is graded against.
TEST_F(MakeExample, APlayBackExampleLocksTheStavesAndGivesThePerformanceItsNotes)
{
    UseSong({{"clef |", false}, {"clef |", true}});
    activity.identity.activityType = 11;
    activity.exercise.questionMode = 9;
    activity.MakeExample();
    // This includes the second staff, which UseSong had made editable for the student.
    for (Staff* staff : song->staves)
        EXPECT_TRUE(staff->IsEditLocked());
    EXPECT_EQ(song->GetActiveStaff(), song->staves[0]);
    // The expected notes are taken from the active staff, so this has to come after MakeExample.
    // Locking must not make the staff be skipped.
    activity.PrepareExpectedEvents();
    // Keeps the comparison below from passing as 0 against 0.
    EXPECT_GT(Notes(song->staves[0]), 0);
    EXPECT_EQ(activity.exercise.expectedNoteCount, Notes(song->staves[0]));
}

// ---- the example's length, rhythm and scale settings ----------------------------------------

TEST_F(MakeExample, LengthRhythmAndScaleSettingsWithoutADescription)
{
    // Without a description the getters have to answer with fixed values and the setters must do
    // nothing, rather than follow the null pointer.
    delete activity.music.melodyDescription;
    activity.music.melodyDescription = nullptr;
    struct Case {
        uint32_t id;
        int32_t length; // what the example length setting reads
        int32_t afterSetting; // the progression length after setting 5
    } cases[] = {
        {0x4D560101, 6, 4},
        {0xBC6D2F14, 4, 5}, // the chord-progression activity keeps its length as the progression's
    };
    for (const Case& c : cases) {
        activity.identity.activityId = c.id;
        // Set again for each case, because the setter may change it: the first activity ignores
        // the 5 and stays at 4, the second stores it and reads 5.
        activity.scoring.progressionLength = 4;
        // The melody length falls back to 8 for both activities, while the example length setting
        // has its own fallback of 6 or takes the progression length.
        EXPECT_EQ(activity.GetMelodyLengthInMeasures(), 8) << std::hex << c.id;
        EXPECT_EQ(activity.GetExampleLengthSetting(), c.length) << std::hex << c.id;
        activity.SetExampleLengthSetting(5);
        EXPECT_EQ(activity.scoring.progressionLength, c.afterSetting) << std::hex << c.id;
        EXPECT_EQ(activity.GetRhythmMask(), 0x4002) << std::hex << c.id;
        activity.SetRhythmMask(0x0101);
        activity.SetMelodyLengthAndRhythmMask(3, 0x0101);
        EXPECT_EQ(activity.GetRhythmMask(), 0x4002) << "nothing to set";
        EXPECT_EQ(activity.GetDescriptionScale(), 9) << std::hex << c.id;
        EXPECT_EQ(activity.music.melodyDescription, nullptr) << "none is made";
    }
}

TEST_F(MakeExample, LengthRhythmAndScaleSettingsOfTheDescription)
{
    MelodyDescription& description = *activity.music.melodyDescription;
    struct Case {
        const char* name;
        uint16_t length;
        bool measures;
        uint8_t beats;
        // A length in measures is returned as it is. A length in notes is divided by the beats of
        // a measure and the rest dropped: 12 / 3 = 4, 10 / 4 = 2, 3 / 4 = 0.
        uint16_t inMeasures;
    } cases[] = {
        {"12 measures", 12, true, 3, 12},
        {"12 notes of 3/4", 12, false, 3, 4},
        {"10 notes of 4/4: whole measures", 10, false, 4, 2},
        {"3 notes of 4/4", 3, false, 4, 0},
    };
    for (const Case& c : cases) {
        description.length = c.length;
        // The whole flag word is replaced, so the measures flag set by the fixture doesn't linger
        // in the cases that count notes.
        description.flags = static_cast<uint16_t>(c.measures ? MelodyDescription::kLengthInMeasures
                                                             : MelodyDescription::kLengthInNotes);
        activity.draws.exampleMeter.beatsPerMeasure = c.beats;
        for (uint32_t id : {0x4D560101u, 0xBC6D2F14u}) {
            activity.identity.activityId = id;
            EXPECT_EQ(activity.GetMelodyLengthInMeasures(), c.inMeasures) << c.name;
            EXPECT_EQ(activity.GetExampleLengthSetting(), c.inMeasures) << c.name << ": the description's, for any activity";
        }
    }
    // The loop ended on the activity that otherwise keeps its length as the progression's. With a
    // description present the 7 goes there instead, and the progression length stays 4.
    activity.scoring.progressionLength = 4;
    activity.SetExampleLengthSetting(7);
    EXPECT_EQ(description.length, 7);
    EXPECT_EQ(activity.scoring.progressionLength, 4);
    description.rhythm = 0x0006;
    EXPECT_EQ(activity.GetRhythmMask(), 0x0006);
    activity.SetRhythmMask(0x1234);
    EXPECT_EQ(description.rhythm, 0x1234);
    activity.SetMelodyLengthAndRhythmMask(9, 0x0042);
    EXPECT_EQ(description.length, 9);
    EXPECT_EQ(description.rhythm, 0x0042);
    // The chosen scale, or one drawn from the allowed ones when none is.
    description.scale = 11;
    EXPECT_EQ(activity.GetDescriptionScale(), 11);
    description.scale = 0;
    // Bit numbers run one above the scale numbers: bit 13 alone allows scale 12.
    description.allowedScales = 1u << 13; // Mixolydian only
    EXPECT_EQ(activity.GetDescriptionScale(), 12);
    // The drawn scale is stored in the description, so later readers get the same one instead of a
    // new draw.
    EXPECT_EQ(description.scale, 12);
}

TEST_F(MakeExample, ScaleAndPlayAlongStaff)
{
    // Walks the staves by height, starting above the top one, and turns each staff's flags into a
    // letter. A question mark means neither role, as for an example staff that still has no flags.
    const auto roles = [this] {
        std::string shown;
        for (Staff* staff = song->GetNextStaff(-1); staff; staff = song->GetNextStaff(staff->yPosition)) {
            const bool student = (staff->flags & kStaffStudent) && (staff->flags & kStaffEditable) &&
                                 !(staff->flags & kStaffEditLocked);
            const bool playAlong = (staff->flags & kStaffEditLocked) && !(staff->flags & kStaffStudent);
            shown += student ? "S" : playAlong ? "P" : "?";
        }
        return shown;
    };
    struct Case {
        const char* name;
        uint32_t id;
        int n;
        const char* roles; // from the top: S a student staff, P the play-along staff
    } cases[] = {
        {"the second plays along", 0x4D560101, 2, "SPS"},
        {"the first plays along", 0x4D560101, 1, "PSS"},
        {"none plays along", 0x4D560101, 0, "SSS"},
        {"past the last", 0x4D560101, 4, "SSS"},
        {"an activity that keeps its staves", 0x12C62589, 2, "??S"},
    };
    for (const Case& c : cases) {
        // The call changes the staff flags, so each case needs fresh staves. The row that expects
        // two question marks and an S simply shows these starting flags.
        UseSong({{"clef |", false}, {"clef |", false}, {"clef |", true}});
        activity.identity.activityId = c.id;
        MelodyDescription& description = *activity.music.melodyDescription;
        // Starts from a length in notes, so the measures flag found afterwards must come from the
        // call.
        description.flags = MelodyDescription::kLengthInNotes;
        // The two keys have different signatures, 2 and 3. Both must survive while the scale
        // changes from 1 to 12, which shows that only the scale is replaced.
        activity.music.questionKey = KeyDefinition{1, 2, 0, 0};
        activity.practice.requestedKey = KeyDefinition{1, 3, 0, 0};
        activity.SetScaleAndPlayAlongStaff(12, 6, c.n);
        EXPECT_EQ(activity.music.questionKey.scale, 12) << c.name;
        EXPECT_EQ(activity.music.questionKey.keySignature, 2) << c.name;
        EXPECT_EQ(activity.practice.requestedKey.scale, 12) << c.name;
        EXPECT_EQ(activity.practice.requestedKey.keySignature, 3) << c.name;
        EXPECT_EQ(description.length, 6) << c.name;
        EXPECT_TRUE(description.flags & MelodyDescription::kLengthInMeasures) << c.name;
        EXPECT_EQ(description.allowedScales, 12u) << c.name;
        EXPECT_EQ(roles(), c.roles) << c.name;
    }
}

TEST_F(MakeExample, TheStaffInfoButtonHooksReachTheBridge)
{
    activity.HideStaffInfoButtonsHook();
    EXPECT_EQ(bridge.CountOf("HideStaffInfoButtons"), 1u);
    // Together with the count above this shows that the two hooks are not swapped.
    EXPECT_EQ(bridge.CountOf("ShowStaffInfoButtons"), 0u);
    activity.ShowStaffInfoButtonsHook();
    EXPECT_EQ(bridge.CountOf("ShowStaffInfoButtons"), 1u);
}
