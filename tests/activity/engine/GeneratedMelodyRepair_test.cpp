// Melodies of task 43 over many seeds and every scale whose melodies are
// repaired, checked again under the style they were repaired with: a
// melody carries no mark, or marks that a further repair round does not
// remove, or its loop ran to its limit. The cadence's notes stay fixed. The shares of clean melodies, the rounds used and the codes left
// are printed.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

struct GeneratedMelodyRepair : TestSupport::CountedDraws {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;

    GeneratedMelodyRepair() { bridge.SetCurrentActivity(&activity); }
    ~GeneratedMelodyRepair() override
    {
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }
};

} // namespace

TEST_F(GeneratedMelodyRepair, ARepairedMelodyKeepsOnlyMarksNoFurtherRepairRemovesAndItsCadence)
{
    // The scale bits of every scale whose melodies the loop repairs.
    const std::vector<std::pair<uint32_t, const char*>> scales = {
        {0x1, "major"},      {0x4, "natural minor"}, {0x10, "harmonic minor"}, {0x20, "melodic minor"},
        {0x400, "Dorian"},   {0x800, "Phrygian"},    {0x1000, "Lydian"},       {0x2000, "Mixolydian"},
        {0x8, "Aeolian"},    {0x8000, "Locrian"},
    };
    constexpr int kSeeds = 50;
    for (const auto& [bit, name] : scales) {
        int clean = 0;
        int totalRounds = 0;
        int roundsAtLimit = 0;
        std::map<uint32_t, int> codesLeft;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            Seed(seed);
            auto* song = new Song;
            Staff* staff = TestSupport::AppendScoredStaff(*song, "clef key 4/4", 100);
            song->activeStaff = staff;
            delete activity.songs.song;
            activity.songs.song = song;
            MelodyDescription description;
            description.allowedScales = bit;
            description.length = 4;
            bridge.SetMelodyDescription(&description);
            activity.DoTask(Activity::kTaskGenerateMelody);
            totalRounds += activity.music.melodyRepairRounds;
            roundsAtLimit += activity.music.melodyRepairRounds == 200 ? 1 : 0;

            // The cadence's two notes stay as the cadence left them.
            StaffItem* last = staff->LastNote();
            ASSERT_NE(last, nullptr) << name << " seed " << seed;
            EXPECT_TRUE(Analyzer::IsFixedNote(last)) << name << " seed " << seed;
            EXPECT_TRUE(Analyzer::IsFixedNote(last->PreviousNote())) << name << " seed " << seed;

            // Checked again under the same style.
            Analyzer check(&activity);
            CounterpointStyleRecord record;
            activity.CopyGeneratedMelodyStyleRecord(&record);
            check.SetStyleRecord(&record);
            check.Analyze(song);
            const bool marked = staff->CountMarkedItems() != 0;
            clean += marked ? 0 : 1;
            if (marked) {
                for (const ErrorMarker& marker : song->errorViews)
                    for (uint32_t code : marker.messages)
                        ++codesLeft[code];
                // Unless the loop ran to its limit, they are marks that a
                // further repair round does not remove.
                if (activity.music.melodyRepairRounds < 200) {
                    check.SetOptions(kAnalyzerRepairMode);
                    check.Analyze(song);
                    check.Analyze(song);
                    check.ClearOptions(kAnalyzerRepairMode);
                    check.Analyze(song);
                    EXPECT_NE(staff->CountMarkedItems(), 0)
                        << name << " seed " << seed << ": a repair the loop left undone";
                }
            }
            check.ClearSongMarks(song);
        }
        std::cout << "[ repairs  ] " << name << ": " << clean << " of " << kSeeds << " clean, "
                  << totalRounds << " rounds, " << roundsAtLimit << " at the limit; codes left:";
        for (const auto& [code, count] : codesLeft)
            std::cout << " " << code << " x" << count;
        std::cout << "\n";
        RecordProperty(std::string(name) + " clean", clean);
        EXPECT_GT(clean, 0) << name;
    }
}
