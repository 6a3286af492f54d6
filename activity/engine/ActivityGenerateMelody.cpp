// Task 43: a new melody on the active staff from the hub's melody
// description, given a cadence and repaired by the counterpoint analyzer
// until it obeys the activity's style.

#include "activity/engine/Activity.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/composer/Composer.h"
#include "generation/description/MelodyDescription.h"

#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kMaxRepairRounds = 200;
constexpr int kUnchangedRoundsToStop = 4;

// The melodic words of the style a generated melody is repaired with: the
// rules a singable line needs are forced on and the exceptions that would
// excuse a faulty one forced off.
constexpr int kMelodicRulesWord = 0;
constexpr int kMelodicExceptionsWord = 1;
constexpr uint32_t kForcedMelodicRules = 0x86C8D;
constexpr uint32_t kKeptMelodicExceptions = 0xF2FFFA81;
constexpr uint32_t kForcedMelodicExceptions = 0x100;

// How the new melody is shown, by the activity's question variant: 1 shown,
// 2 hidden, 3 hidden but for its first note.
constexpr uint16_t DisplayOfQuestionVariant(uint16_t variant)
{
    return variant == 3 ? 3 : variant == 2 ? 1 : 2;
}

// Scales whose melodies get no cadence and no repair: the pentatonic
// scales, whole tone and chromatic; the octatonic gets the cadence only.
constexpr bool TakesNoCadence(uint16_t scale)
{
    return scale == 5 || scale == 6 || scale == 7 || scale == 15;
}
constexpr uint16_t kOctatonic = 8;

struct RepairOutcome {
    uint16_t rounds = 0;
    bool repaired = false;
};

// The pitches of the staff's notes in order, rests as 0.
std::vector<uint16_t> PitchesOf(Staff* staff)
{
    std::vector<uint16_t> pitches;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            pitches.push_back(item->GetPitch());
    return pitches;
}

// A repair run and a check run, then, while the staff keeps marks, rounds
// of two repair runs and a check. Each run's preparation clears `changed`,
// so whether any repair run moved a note is gathered here. Rounds that
// leave every note as it was, several in a row, end the loop: the marks
// left are ones the repairs do not remove (a repair that draws at random
// gets those rounds to try again), and the rounds after them would only
// check them again.
RepairOutcome RepairUntilClean(Analyzer& analyzer, Song* song, Staff* staff)
{
    RepairOutcome outcome;
    auto repairRun = [&] {
        analyzer.Analyze(song);
        outcome.repaired = outcome.repaired || analyzer.changed != 0;
    };
    analyzer.SetOptions(kAnalyzerRepairMode);
    repairRun();
    analyzer.ClearOptions(kAnalyzerRepairMode);
    analyzer.Analyze(song);
    std::vector<uint16_t> before = PitchesOf(staff);
    int unchangedRounds = 0;
    while (staff->CountMarkedItems() != 0 && outcome.rounds < kMaxRepairRounds) {
        ++outcome.rounds;
        analyzer.SetOptions(kAnalyzerRepairMode);
        repairRun();
        repairRun();
        analyzer.ClearOptions(kAnalyzerRepairMode);
        analyzer.Analyze(song);
        std::vector<uint16_t> after = PitchesOf(staff);
        unchangedRounds = after == before ? unchangedRounds + 1 : 0;
        if (unchangedRounds == kUnchangedRoundsToStop)
            break;
        before = std::move(after);
    }
    return outcome;
}

} // namespace

void Activity::CopyGeneratedMelodyStyleRecord(CounterpointStyleRecord* out)
{
    if (!out)
        return;
    CopyCounterpointStyleRecord(out);
    out->ruleWords[kMelodicRulesWord] |= kForcedMelodicRules;
    out->ruleWords[kMelodicExceptionsWord] &= kKeptMelodicExceptions;
    out->ruleWords[kMelodicExceptionsWord] |= kForcedMelodicExceptions;
}

TaskOutcome Activity::GenerateCantusFirmusExample()
{
    Song* song = songs.song;
    if (!song)
        return TaskOutcome{TaskResult::kNothingToDo};
    if (!music.undoSnapshotTaken)
        song->SaveUndoState();
    Staff* cantus = song->GetActiveStaff();
    if (!cantus) {
        song->RelayoutAll();
        song->Refresh();
        return TaskOutcome{};
    }

    MelodyDescription* description = GetMelodyDescription();
    ::GetMelodyDescription(description);
    if (description->performanceMode != 0)
        exercise.performanceMode = description->performanceMode;
    description->ChooseScale();
    description->noteDisplay = DisplayOfQuestionVariant(settings.questionVariant);

    TireloComposer composer;
    composer.SetParameters(description);
    const uint16_t scale = description->GetScale();
    KeyDefinition key = cantus->key;
    key.scale = static_cast<uint8_t>(scale);
    song->ChangeKeyAll(key);

    Analyzer analyzer(this);
    // Copied after the analyzer is made, which gives an activity without a
    // style of its own the default rules.
    CounterpointStyleRecord record;
    CopyGeneratedMelodyStyleRecord(&record);
    analyzer.SetStyleRecord(&record);

    // The analysis hears only the new melody; afterwards each staff sounds
    // as the user had it.
    std::vector<std::pair<Staff*, bool>> sounding;
    for (Staff* staff : song->staves)
        if (staff)
            sounding.emplace_back(staff, staff->soundOn != 0);
    song->SoundOnlyStaff(cantus);
    const uint32_t guided = cantus->flags & kStaffGuided;
    cantus->flags &= ~kStaffGuided;
    cantus->ClearMusic();
    composer.Compose(song);

    music.melodyRepairRounds = 0;
    music.melodyRepaired = 0;
    if (!TakesNoCadence(scale)) {
        cantus->AdjustGeneratedMelodyForActivity(static_cast<int>(cantus->itemCount));
        if (scale != kOctatonic) {
            const RepairOutcome outcome = RepairUntilClean(analyzer, song, cantus);
            music.melodyRepairRounds = outcome.rounds;
            music.melodyRepaired = outcome.repaired ? 1 : 0;
            analyzer.ClearSongMarks(song);
            if (outcome.repaired) {
                song->RemoveBarLinesOnAllStaves();
                song->AutobarAll();
                song->AutobeamAll();
                if (!description->allowTies)
                    cantus->ClearAllTies();
            }
        }
    }
    cantus->Autostem();

    cantus->flags |= guided;
    for (const auto& [staff, on] : sounding)
        staff->SetSoundOn(on);
    if (description->noteDisplay != 1) {
        cantus->HideMusic();
        if (description->noteDisplay == 3)
            cantus->ReindexItems();
    }
    song->unsaved = 0;
    song->RelayoutAll();
    song->Refresh();
    return TaskOutcome{};
}

} // namespace CantavoCore
