// A new melody composed on a staff of the current song: the cantus firmus
// of counterpoint questions and the ideas panel's melody commands. The
// melody is repaired by the counterpoint analyzer until it breaks no rule.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityStaves.h"
#include "activity/engine/CantusAnalysis.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "generation/composer/Composer.h"
#include "generation/description/MelodyDescription.h"

#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

constexpr uint16_t kCantusFirmusActivityType = 31;
constexpr uint16_t kCantusQuestionMode = 14;
constexpr uint32_t kPrepareStavesFlag = 1u << 8;
constexpr int kMaxRepairRounds = 200;
constexpr int kUnchangedRoundsToStop = 4;
// The melodic words the cantus is repaired with, whatever the style says:
// the rules a singable line needs are forced on and the exceptions that
// would excuse a faulty one forced off.
constexpr int kMelodicRulesWord = 0;
constexpr int kMelodicExceptionsWord = 1;
constexpr uint32_t kCantusMelodicRules = 0x86C8D;
constexpr uint32_t kCantusExceptionsKept = 0xF2FFFA81;
constexpr uint32_t kCantusExceptionsAdded = 0x100;

bool KeepsStavesMusic(uint32_t id) { return id >= 0x1C0582ED && id <= 0x1C0582EF; }

// Scales that the analyzer's rules do not fit: pentatonic, whole-tone, chromatic.
bool IsUnanalysedScale(uint16_t scale) { return scale == 5 || scale == 6 || scale == 7 || scale == 15; }
constexpr uint16_t kOctatonicScale = 8;

void Analyze(Analyzer& analyzer, Song* song)
{
    if (cantusAnalysis)
        cantusAnalysis(analyzer, song);
    else
        analyzer.Analyze(song);
}

// The pitches of the staff's notes in order, rests as 0.
std::vector<uint16_t> PitchesOf(Staff* staff)
{
    std::vector<uint16_t> pitches;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            pitches.push_back(static_cast<uint16_t>(item->GetPitch()));
    return pitches;
}

struct RepairOutcome {
    uint16_t rounds = 0;
    bool repaired = false;
};

// A repair run and a check run, then, while the staff keeps marks, rounds
// of two repair runs and a check, at most 200. Each run's preparation
// clears the analyzer's `changed`, so whether any repair run moved a note
// is gathered here. Rounds that leave every note as it was, several in a
// row, end the loop: the marks left are ones the repairs do not remove (a
// repair that draws at random gets those rounds to try again), and the
// rounds after them would only check them again.
RepairOutcome RepairUntilClean(Analyzer& analyzer, Song* song, Staff* staff)
{
    RepairOutcome outcome;
    auto repairRun = [&] {
        Analyze(analyzer, song);
        outcome.repaired = outcome.repaired || analyzer.changed != 0;
    };
    // A check only asks whether the staff keeps a mark: it stops at the first.
    auto checkRun = [&] {
        analyzer.stopOnceMarked = staff;
        Analyze(analyzer, song);
        analyzer.stopOnceMarked = nullptr;
    };
    analyzer.SetOptions(kAnalyzerRepairMode);
    repairRun();
    // Nothing but the passes' repairs changes the song from here on, and
    // they move pitches only.
    analyzer.SetTimesStand(true);
    analyzer.ClearOptions(kAnalyzerRepairMode);
    checkRun();
    std::vector<uint16_t> before = PitchesOf(staff);
    int unchangedRounds = 0;
    while (staff->CountMarkedItems() != 0 && outcome.rounds < kMaxRepairRounds) {
        ++outcome.rounds;
        analyzer.SetOptions(kAnalyzerRepairMode);
        repairRun();
        repairRun();
        analyzer.ClearOptions(kAnalyzerRepairMode);
        checkRun();
        std::vector<uint16_t> after = PitchesOf(staff);
        unchangedRounds = after == before ? unchangedRounds + 1 : 0;
        if (unchangedRounds == kUnchangedRoundsToStop)
            break;
        before = std::move(after);
    }
    analyzer.SetTimesStand(false);
    return outcome;
}

} // namespace

void Activity::CopyGeneratedMelodyStyleRecord(CounterpointStyleRecord* out)
{
    if (!out)
        return;
    CopyCounterpointStyleRecord(out);
    out->ruleWords[kMelodicRulesWord] |= kCantusMelodicRules;
    out->ruleWords[kMelodicExceptionsWord] =
        (out->ruleWords[kMelodicExceptionsWord] & kCantusExceptionsKept) | kCantusExceptionsAdded;
}

CantusAnalysisFunction cantusAnalysis = nullptr;

void Activity::ClearStudentStavesMusic()
{
    Song* song = songs.song;
    if (!song)
        return;
    // Staves never stand above 0: a search from just above finds the top one.
    for (Staff* staff = song->FindStudentStaffBelow(-1); staff;
         staff = song->FindStudentStaffBelow(staff->yPosition))
        staff->ClearMusic();
}

TaskOutcome Activity::GenerateCantusFirmusExample()
{
    Song* song = songs.song;
    if (!song)
        return TaskOutcome{TaskResult::kNothingToDo};
    // A press of the ideas panel took the one undo state of its request.
    if (!music.undoSnapshotTaken)
        song->SaveUndoState();

    // 2. The staff that receives the melody.
    const uint32_t id = GetActivityId();
    Staff* cantus = nullptr;
    if (identity.activityType == kCantusFirmusActivityType) {
        song->ChangeMeterAll(draws.exampleMeter);
        for (int32_t index = 0; Staff* staff = song->GetStaff(index); ++index) {
            staff->SetLabel(L"");
            if (!KeepsStavesMusic(id))
                staff->ClearMusic();
            if (staff->IsEditLocked()) {
                staff->SetLabel(L"c.f.");
                cantus = staff;
            }
        }
    }
    if (!cantus)
        cantus = song->GetActiveStaff();
    if (!cantus) {
        song->RelayoutAll();
        song->Refresh();
        return TaskOutcome{TaskResult::kNothingToDo};
    }
    if (cantus != song->GetActiveStaff())
        cantus->MakeActive();

    // 3. The description, from the application.
    MelodyDescription* description = GetMelodyDescription();
    ::GetMelodyDescription(description);
    if (description->performanceMode != 0)
        exercise.performanceMode = description->performanceMode;
    description->ChooseScale();
    const uint16_t variant = settings.questionVariant;
    const uint16_t display = variant == 3 ? 3 : variant == 2 ? 1 : 2;
    description->noteDisplay = display;

    // 4. The composer and the key.
    TireloComposer composer;
    composer.SetParameters(description);
    KeyDefinition key = cantus->key;
    const uint16_t scale = description->GetScale();
    key.scale = static_cast<uint8_t>(scale);
    song->ChangeKeyAll(key);

    // 5. The analyzer with the activity's style and the cantus's melodic words.
    Analyzer analyzer(this);
    CounterpointStyleRecord style;
    CopyGeneratedMelodyStyleRecord(&style);
    analyzer.SetStyleRecord(&style);
    // The song is laid out once after the repairs (step 10).
    analyzer.layoutLeftToCaller = true;

    // 6. Compose on the cantus staff alone; afterwards each staff sounds as
    // the user had it.
    std::vector<std::pair<Staff*, bool>> sounding;
    for (Staff* staff : song->staves)
        if (staff)
            sounding.emplace_back(staff, staff->soundOn != 0);
    song->SoundOnlyStaff(cantus);
    const uint32_t guided = cantus->flags & kStaffGuided;
    cantus->flags &= ~kStaffGuided;
    cantus->ClearMusic();
    composer.Compose(song);

    // 7. Repair.
    music.melodyRepairRounds = 0;
    music.melodyRepaired = 0;
    if (!IsUnanalysedScale(scale)) {
        cantus->AdjustGeneratedMelodyForActivity(static_cast<int>(cantus->itemCount));
        if (scale != kOctatonicScale) {
            const RepairOutcome outcome = RepairUntilClean(analyzer, song, cantus);
            music.melodyRepairRounds = outcome.rounds;
            music.melodyRepaired = outcome.repaired ? 1 : 0;
            analyzer.ClearSongMarks(song);
            if (outcome.repaired) {
                song->RemoveBarLinesOnAllStaves();
                song->AutobarAll();
                song->AutobeamAll();
                // The closing tonic keeps the ties that hold it for its measure.
                if (!description->allowTies)
                    cantus->ClearTiesButClosingTonic();
            }
        }
    }

    // 8 and 9. Stems, the guide flag and the sound back, the display.
    cantus->Autostem();
    cantus->flags |= guided;
    for (const auto& [staff, on] : sounding)
        staff->SetSoundOn(on);
    if (display == 3) {
        cantus->HideMusic();
        cantus->ReindexItems();
    } else if (display == 2) {
        cantus->HideMusic();
    }
    song->unsaved = 0;

    // 10. The other staves.
    if (((identity.definitionFlags & kPrepareStavesFlag) || exercise.questionMode == kCantusQuestionMode) &&
        !KeepsStavesMusic(id))
        song->PrepareStavesForCantusFirmus(cantus);
    song->RelayoutAll();
    song->Refresh();
    return TaskOutcome{TaskResult::kDone};
}

void Activity::RecomposeIdeas()
{
    Song* song = songs.song;
    if (!song)
        return;
    song->MarkChanged();
    song->DeleteAllChords();
    Staff* active = song->GetActiveStaff();
    if (!active)
        return;
    active->ClearMusic();
    TireloComposer composer;
    if (music.melodyDescription) {
        ::GetMelodyDescription(music.melodyDescription);
        music.melodyDescription->ChooseScale();
        ::SetMelodyDescription(music.melodyDescription);
        composer.SetParameters(music.melodyDescription);
    }
    composer.ComposeWithChords(song);
    AppEngine::FireEvent(AppEngine::kEventRedrawNotation);
}

} // namespace CantavoCore
