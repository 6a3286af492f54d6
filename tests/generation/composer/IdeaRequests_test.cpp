// The ideas panel's requests: the steps each runs after its one snapshot,
// and the description each hands over.

#include "activity/engine/Activity.h"
#include "generation/composer/IdeaRequests.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Steps that only note what they are asked, with the descriptions handed over.
struct RecordingSteps : IdeaSteps {
    KeyDefinition key;
    std::vector<std::string> steps;
    std::vector<MelodyDescription> handed;

    // Leaves no entry in steps, so the expected lists hold no matter how often a request asks for
    // the key.
    KeyDefinition ActiveKey() override { return key; }
    void SaveUndoState() override { steps.push_back("snapshot"); }
    void HandOver(const MelodyDescription& description) override
    {
        steps.push_back("hand over");
        // push_back keeps a copy, so each entry shows the description as it stood at that
        // hand-over, even if the request changes it afterwards.
        handed.push_back(description);
    }
    // The code is written in decimal, so RunTask(43) becomes "task 43" in the expected lists.
    void RunTask(uint32_t code) override { steps.push_back("task " + std::to_string(code)); }
    void ComposeChordsForSong() override { steps.push_back("chords for song"); }
    void FitChordPatternsToMeter() override { steps.push_back("patterns"); }
    void MarkUnsaved() override { steps.push_back("unsaved"); }
};

KeyDefinition Key(uint8_t scale, uint8_t signature = 0)
{
    KeyDefinition key;
    key.scale = scale;
    key.keySignature = signature;
    return key;
}

MelodyDescription Ticked(uint32_t scales)
{
    MelodyDescription description;
    description.allowedScales = scales;
    return description;
}

struct IdeaRequests : TestSupport::CountedDraws {
    TestSupport::RecordingHub bridge;
    // Must come after bridge, whose address it takes. Members are destroyed in reverse order, so
    // this scope ends while the hub still exists.
    ScopedBridgeHub installed{&bridge};
    // gtest builds a new fixture for each test, so the draws start from seed 5 every time and do
    // not depend on which tests ran before.
    IdeaRequests() { Seed(5); }
};

} // namespace

TEST_F(IdeaRequests, EachRequestRunsItsStepsAfterOneSnapshot)
{
    struct Case {
        IdeaRequest request;
        std::vector<std::string> steps;
    } cases[] = {
        {IdeaRequest::kMelodyAlone, {"snapshot", "hand over", "task 43", "hand over", "unsaved"}},
        {IdeaRequest::kMelodyWithChords,
         {"snapshot", "hand over", "chords for song", "task 43", "task 97", "task 73", "patterns", "hand over",
          "unsaved"}},
        {IdeaRequest::kMelodyToChords, {"snapshot", "hand over", "task 43", "task 97", "hand over", "unsaved"}},
        {IdeaRequest::kAdaptMelodyToChords, {"snapshot", "hand over", "task 97", "hand over", "unsaved"}},
        {IdeaRequest::kMelodyToRhythm, {"snapshot", "hand over", "task 98", "hand over", "unsaved"}},
        // Suggestions use the composer's defaults: nothing is handed over.
        {IdeaRequest::kSuggestChords, {"snapshot", "task 73", "patterns", "unsaved"}},
        {IdeaRequest::kChordProgression, {"snapshot", "hand over", "chords for song", "hand over", "unsaved"}},
    };
    for (const Case& c : cases) {
        RecordingSteps steps;
        RunIdeaRequest(c.request, Ticked(0x1 | 0x400 | 0x1000), steps);
        // Comparing whole vectors checks order and number together: a second snapshot, a missing
        // "patterns" or a task run before the hand-over would each fail.
        EXPECT_EQ(steps.steps, c.steps) << static_cast<int>(c.request);
    }
}

TEST_F(IdeaRequests, ThePanelsTickedScalesGoBackToTheHubAfterTheTasks)
{
    const uint32_t ticked = 0x1 | 0x400 | 0x1000;
    for (IdeaRequest request : {IdeaRequest::kMelodyAlone, IdeaRequest::kMelodyWithChords,
                                IdeaRequest::kMelodyToChords, IdeaRequest::kChordProgression}) {
        RecordingSteps steps;
        RunIdeaRequest(request, Ticked(ticked), steps);
        // Stops the test here if the count is wrong, because front() and back() below need the
        // entries to exist. The first is what the tasks work from, the second is what the hub is
        // left with.
        ASSERT_EQ(steps.handed.size(), 2u);
        EXPECT_NE(steps.handed.front().allowedScales, ticked) << "the tasks get one scale";
        EXPECT_EQ(steps.handed.back().allowedScales, ticked) << "the next press picks among all again";
    }
}

TEST_F(IdeaRequests, APickedScaleIsTheOnlyOneHandedOverInTheStaffsSignature)
{
    // One ticked scale of each kind, Aeolian and the arbitrary sets among
    // them, whose mask the key alone would leave as it was.
    struct Case {
        uint32_t bit;
        // Scale numbers do not follow the bit order, so they cannot be worked out by shifting: 0x4
        // is scale 2, 0x8 is 13, 0x4000 is 15 and 0x8000 is 14.
        uint16_t scale;
    } cases[] = {{0x1, 1},      {0x4, 2},      {0x8, 13},     {0x10, 3},     {0x20, 4},       {0x40, 5},
                 {0x80, 6},     {0x100, 7},    {0x200, 8},    {0x400, 9},    {0x800, 10},     {0x1000, 11},
                 {0x2000, 12},  {0x4000, 15},  {0x8000, 14},  {0x10000, 17}, {0x20000, 18}};
    for (const Case& c : cases) {
        RecordingSteps steps;
        steps.key = Key(1, 3); // three sharps
        // Two scales are ticked here, so the draw decides which goes over. In the first row both
        // bits are 0x1 and only major remains.
        RunIdeaRequest(IdeaRequest::kMelodyAlone, Ticked(c.bit | 0x1), steps);
        RecordingSteps only;
        only.key = Key(1, 3);
        // With a single bit ticked the pick has one possible result, so mask, scale number and
        // signature can be checked exactly.
        RunIdeaRequest(IdeaRequest::kMelodyAlone, Ticked(c.bit), only);
        const MelodyDescription& handed = only.handed.front();
        EXPECT_EQ(handed.allowedScales, c.bit) << c.scale;
        EXPECT_EQ(handed.scale, c.scale);
        // The signature is used as a bit index: signature 3 gives 1 << 3 = 8, and no other key is
        // allowed.
        EXPECT_EQ(handed.allowedKeys, 1u << 3) << c.scale;
        // The hub picks its scale again among the mask it takes: the same one.
        MelodyDescription hub;
        hub.Assign(handed);
        EXPECT_EQ(hub.scale, c.scale);
        // With major ticked beside it, one of the two, alone.
        const uint32_t mask = steps.handed.front().allowedScales;
        // Equality with one bit, not a test for an overlap: a mask that still held both scales,
        // such as 0x401, must fail.
        EXPECT_TRUE(mask == c.bit || mask == 0x1) << c.scale << " " << mask;
    }
}

TEST_F(IdeaRequests, EveryTickedScaleIsPickedSomePress)
{
    const uint32_t ticked = 0x1 | 0x400 | 0x1000;
    uint32_t seen = 0;
    // The steps are new for each press but the draws run on from the last one, so the picks can
    // differ. Reseeding inside the loop would repeat the same pick.
    for (int press = 0; press < 60; ++press) {
        RecordingSteps steps;
        RunIdeaRequest(IdeaRequest::kMelodyWithChords, Ticked(ticked), steps);
        seen |= steps.handed.front().allowedScales;
    }
    // Equality works both ways: each of the three ticked bits turned up at least once, and no
    // unticked bit ever did.
    EXPECT_EQ(seen, ticked);
}

TEST_F(IdeaRequests, TheStaffsOwnKeyGoesOverWhateverScalesAreTicked)
{
    struct Case {
        KeyDefinition key;
        uint32_t mask;
        uint16_t scale;
    } cases[] = {
        {Key(1), 0x1, 1},      // major though only Dorian is ticked
        {Key(13), 0x8, 13},    // Aeolian, which the key leaves unnarrowed
        {Key(9, 9), 0x400, 9}, // Dorian with a flat
        {Key(17), 0x10000, 17},
        {Key(18), 0x20000, 18},
    };
    // These requests start from what is already on the staff, so its key wins. With Key(1) and
    // only 0x400 ticked, the mask handed over is 0x1. kMelodyAlone and kMelodyWithChords pick
    // among the ticked scales and are left out.
    for (IdeaRequest request : {IdeaRequest::kMelodyToChords, IdeaRequest::kAdaptMelodyToChords,
                                IdeaRequest::kMelodyToRhythm, IdeaRequest::kChordProgression}) {
        for (const Case& c : cases) {
            RecordingSteps steps;
            steps.key = c.key;
            RunIdeaRequest(request, Ticked(0x400), steps);
            const MelodyDescription& handed = steps.handed.front();
            EXPECT_EQ(handed.allowedScales, c.mask) << c.scale;
            EXPECT_EQ(handed.scale, c.scale);
            // Repeats the hand-over on a fresh description: if the mask did not match the staff's
            // scale, Assign could pick another scale and the tasks would work in the wrong one.
            MelodyDescription hub;
            hub.Assign(handed);
            EXPECT_EQ(hub.scale, c.scale) << "the hub keeps the staff's scale";
        }
    }
}

TEST_F(IdeaRequests, WithoutAnActivityOrASongThereAreNoSteps)
{
    EXPECT_EQ(MakeActivityIdeaSteps(nullptr), nullptr);
    // A default Activity has no song yet. The maker answers with null, as it does for a null
    // activity, so callers must test the result before using it.
    Activity activity;
    EXPECT_EQ(MakeActivityIdeaSteps(&activity), nullptr);
}
