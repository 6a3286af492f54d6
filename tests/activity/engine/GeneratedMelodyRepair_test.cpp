// Melodies of task 43 over many seeds and every scale whose melodies are
// repaired, checked again under the style they were repaired with: a
// melody carries no mark, or marks that a further repair round does not
// remove, or its loop ran to its limit. The cadence's notes stay fixed. The shares of clean melodies, the rounds used and the codes left
// are printed. The quick rounds write what whole passes write.

#include "activity/engine/Activity.h"
#include "activity/engine/CantusAnalysis.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "generation/composer/IdeaRequests.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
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
        cantusAnalysis = nullptr;
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }
    // A new song of one active staff written from the script, in the meter
    // when one is given, as the activity's song.
    Song* UseNewSong(const std::string& script, const MeterDefinition* meter = nullptr)
    {
        auto* song = new Song;
        Staff* staff = TestSupport::AppendScoredStaff(*song, script, 100);
        if (meter) {
            auto* signature = new StaffItemTimeSignature;
            signature->SetMeter(*meter);
            staff->AppendItem(signature);
            staff->Reformat();
        }
        song->activeStaff = staff;
        delete activity.songs.song;
        activity.songs.song = song;
        return song;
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
            Song* song = UseNewSong("clef key 4/4");
            Staff* staff = song->activeStaff;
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

namespace {

// Every analysis of the repair rounds as a pass that goes to its end and
// times the song again: what the rounds did before their checks stopped at
// the first mark and their passes kept the song's times.
void WholePasses(Analyzer& analyzer, Song* song)
{
    Staff* const stop = analyzer.stopOnceMarked;
    analyzer.stopOnceMarked = nullptr;
    analyzer.SetTimesStand(false);
    analyzer.Analyze(song);
    analyzer.stopOnceMarked = stop;
}

// The notes of every staff (pitch, length, tie, fixed mark), the chord
// symbols and the rounds.
std::string Written(Song& song, const Activity& activity)
{
    std::string out = std::to_string(activity.music.melodyRepairRounds) + " rounds;";
    for (const ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        out += " " + std::to_string(chord->GetBeat()) + "/" + std::to_string(chord->GetRoot()) + "/" +
               std::to_string(chord->GetType());
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
                out += " " + std::to_string(item->GetPitch()) + ":" + std::to_string(item->GetDurationTicks()) +
                       (item->IsTiedForward() ? "~" : "") + (Analyzer::IsFixedNote(item) ? "f" : "");
    return out;
}

} // namespace

TEST_F(GeneratedMelodyRepair, QuickRoundsWriteTheSongThatWholePassesWrite)
{
    struct Meter {
        const char* name;
        MeterDefinition definition;
    } meters[] = {{"4/4", {4, 4, 4, 16}}, {"5/4", {5, 4, 5, 16}}, {"6/8", {6, 8, 2, 24}}, {"9/8", {9, 8, 3, 24}}};
    int longRounds = 0;
    for (const Meter& meter : meters)
        for (const uint32_t scales : {0x1u, 0x400u})
            for (int seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(std::string(meter.name) + " scales " + std::to_string(scales) + " seed " +
                             std::to_string(seed));
                std::string written[2];
                for (const bool whole : {true, false}) {
                    Seed(seed);
                    Song* song = UseNewSong("clef key", &meter.definition);
                    MelodyDescription ticked;
                    ticked.allowedScales = scales;
                    ticked.length = 12;
                    ticked.flags |= MelodyDescription::kLengthInMeasures;
                    cantusAnalysis = whole ? &WholePasses : nullptr;
                    std::unique_ptr<IdeaSteps> steps = MakeActivityIdeaSteps(&activity);
                    RunIdeaRequest(IdeaRequest::kMelodyWithChords, ticked, *steps);
                    cantusAnalysis = nullptr;
                    written[whole ? 0 : 1] = Written(*song, activity);
                    longRounds += activity.music.melodyRepairRounds > 20 ? 1 : 0;
                }
                EXPECT_EQ(written[1], written[0]);
            }
    EXPECT_GT(longRounds, 0) << "some melodies keep marks for many rounds";
}
