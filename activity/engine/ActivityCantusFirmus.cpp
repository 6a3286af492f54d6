// A new melody composed on a staff of the current song: the cantus firmus
// of counterpoint questions and the ideas panel's melody commands. The
// melody is repaired by the counterpoint analyzer until it breaks no rule.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityStaves.h"
#include "activity/engine/CantusAnalysis.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "generation/composer/Composer.h"
#include "generation/description/MelodyDescription.h"

namespace CantavoCore {

namespace {

constexpr uint16_t kCantusFirmusActivityType = 31;
constexpr uint16_t kCantusQuestionMode = 14;
constexpr uint32_t kPrepareStavesFlag = 1u << 8;
constexpr int kMaxRepairRounds = 200;
// The melodic words the cantus is repaired with, whatever the style says.
constexpr uint32_t kCantusMelodicRules = 0x86C8D;
constexpr uint32_t kCantusExceptionsKept = 0xF2FFFA81;
constexpr uint32_t kCantusExceptionsAdded = 0x100;

bool KeepsStavesMusic(uint32_t id) { return id >= 0x1C0582ED && id <= 0x1C0582EF; }

// Scales that the analyzer's rules do not fit: pentatonic, whole-tone, chromatic.
bool IsUnanalysedScale(uint16_t scale) { return scale == 5 || scale == 6 || scale == 7 || scale == 15; }
constexpr uint16_t kOctatonicScale = 8;

} // namespace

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
    CopyCounterpointStyleRecord(&style);
    style.ruleWords[0] |= kCantusMelodicRules;
    style.ruleWords[1] = (style.ruleWords[1] & kCantusExceptionsKept) | kCantusExceptionsAdded;
    analyzer.SetStyleRecord(&style);
    auto analyze = [&analyzer, song]() {
        if (cantusAnalysis)
            cantusAnalysis(analyzer, song);
        else
            analyzer.Analyze(song);
    };

    // 6. Compose on the cantus staff alone.
    song->SoundOnlyStaff(cantus);
    const uint32_t guided = cantus->flags & kStaffGuided;
    cantus->flags &= ~kStaffGuided;
    cantus->ClearMusic();
    composer.Compose(song);

    // 7. Repair.
    if (!IsUnanalysedScale(scale)) {
        cantus->AdjustGeneratedMelodyForActivity(static_cast<int>(cantus->itemCount));
        if (scale != kOctatonicScale) {
            auto repairRound = [&](int repairPasses) {
                analyzer.SetOptions(kAnalyzerRepairMode);
                for (int pass = 0; pass < repairPasses; ++pass)
                    analyze();
                analyzer.ClearOptions(kAnalyzerRepairMode);
                analyze();
            };
            repairRound(1);
            for (int round = 0; round < kMaxRepairRounds && cantus->CountMarkedItems() != 0; ++round)
                repairRound(2);
            analyzer.ClearSongMarks(song);
            if (analyzer.changed) {
                song->RemoveBarLinesOnAllStaves();
                song->AutobarAll();
                song->AutobeamAll();
                if (!description->allowTies)
                    cantus->ClearAllTies();
            }
        }
    }

    // 8 and 9. Stems, the guide flag and the sound back, the display.
    cantus->Autostem();
    cantus->flags |= guided;
    song->SoundOnAllStaves();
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
