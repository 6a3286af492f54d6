// A stored example arranged for the activity that shows it: example and
// student staves, hidden labels or music, guide staves beside the example,
// chord names as answer choices; then the example's points and the tempo.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityStaves.h"
#include "activity/questions/ExampleSetUpTable.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/GuideStaff.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"

#include <memory>

namespace CantavoCore {

namespace {

// Arranges the current song's staves for the activity on screen. SetUpExampleForActivityId looks
// the activity identifier up in a table and either runs the entry's list of small steps or calls
// one of five recipes that build the staves by hand. All of them work on songs.song, which the
// entry point has checked for null, and the recipes end by storing the points in
// results.possiblePoints. The entry point then copies that value into the current example, so it
// must run after the staves have their final form.
constexpr int32_t kCounterpointEdition = 567;
constexpr int32_t kNotePalette = 2004;
constexpr uint32_t kBracketStarts = 2;
constexpr uint32_t kBracketEnds = 4;
// The four bits together make 30. They are cleared as one group, so a new mark replaces the old
// one instead of adding to it.
constexpr uint32_t kConnectionMarks = 2 | 4 | 8 | 16;
constexpr int32_t kChordNameLineY = 310;

// Consulted only for identifiers without a table entry: 0x1C0582ED, 0x1C0582EE and 0x1C0582EF are
// exempt from PrepareAnswerStaves.
bool KeepsAnswerStaves(uint32_t id) { return id >= 0x1C0582ED && id <= 0x1C0582EF; }

void SetConnection(Staff* staff, uint32_t value)
{
    // Bits outside the mask survive: connections 5 with value 2 becomes (5 & ~30) | 2 = 3.
    staff->connections = (staff->connections & ~kConnectionMarks) | value;
}

// A new student staff below `model` that takes the model as its guide.
Staff* AppendGuidedStudentStaff(Song& song, Staff* model, int32_t y)
{
    auto* student = new Staff(&song);
    student->flags |= kStaffStudent;
    student->SetYPosition(y);
    student->MarkAsGuidedStudentStaff();
    student->hideTextControls = 1;
    song.AppendStaff(student);
    student->CopyFromGuideStaff(model);
    return student;
}

// The staff leaves the song through its one removal path.
void RemoveStaff(Song& song, Staff* staff)
{
    // RemoveActiveStaff takes no argument, so the staff has to be made active first or another one
    // would go. Callers read what they need from the staff beforehand and do not touch the pointer
    // again.
    song.SetActiveStaff(staff);
    song.RemoveActiveStaff();
}

} // namespace

// Steps run in the order of the table entry, and each sees the song as the earlier ones left it.
// The song pointer is dereferenced unchecked, so the caller must have ruled out null.
void Activity::RunExampleSetUpSteps(const ExampleSetUp& setUp)
{
    Song& song = *songs.song;
    for (ExampleSetUpStep step : setUp.steps) {
        switch (step) {
        case ExampleSetUpStep::kExampleStaves:
            song.MarkAllAsExampleStaves();
            break;
        case ExampleSetUpStep::kStudentStaves:
            song.MarkAllAsStudentStaves();
            break;
        case ExampleSetUpStep::kRefreshLabels:
            song.RefreshItemLabelsAll();
            break;
        case ExampleSetUpStep::kTypedLabelsForExample:
            song.MarkTypedLabelsForExample();
            break;
        case ExampleSetUpStep::kHideTypedLabels:
            song.HideTypedLabelsOnAllStaves();
            break;
        case ExampleSetUpStep::kHideTextItems:
            song.HideTextItemsOnAllStaves();
            break;
        case ExampleSetUpStep::kShowTextItems:
            song.ShowTextItemsOnAllStaves();
            break;
        case ExampleSetUpStep::kHideTextControls:
            song.HideTextControlsAll();
            // Hiding the text controls also turns the chord line off; kChordLineOff does only this
            // half.
            song.chords.chordLineShown = 0;
            break;
        case ExampleSetUpStep::kHideMusic:
            song.HideMusicOnAllStaves();
            break;
        case ExampleSetUpStep::kHideExampleMusic:
            song.HideExampleStaffMusic();
            break;
        case ExampleSetUpStep::kHideEndingDirections:
            song.HideEndingDirectionsOnAllStaves();
            break;
        case ExampleSetUpStep::kHideTimeSignatures:
            song.HideTimeSignaturesOnAllStaves();
            break;
        case ExampleSetUpStep::kResetChords:
            song.ResetChordsForExample();
            break;
        case ExampleSetUpStep::kCompleteFinalBars:
            song.CompleteFinalBars();
            break;
        case ExampleSetUpStep::kCentreInPanorama:
            // fetch_or adds the one bit and leaves the other song options as they are.
            song.options.fetch_or(kSongCentredExample);
            break;
        case ExampleSetUpStep::kScrollAndRedraw:
            song.ScrollToPlayStart();
            ::RequestFullScreenRedraw();
            break;
        case ExampleSetUpStep::kScrollOnly:
            song.ScrollToPlayStart();
            break;
        case ExampleSetUpStep::kPossiblePoints:
            // Counts the song as it stands at this point of the list. A list without this step
            // leaves the earlier value in place, and that value is what the ending copies.
            results.possiblePoints = GetPossiblePoints(&song);
            break;
        case ExampleSetUpStep::kHideChordSymbols:
            song.chords.chordSymbolsHidden = 1;
            break;
        case ExampleSetUpStep::kChordLineOff:
            song.chords.chordLineShown = 0;
            break;
        case ExampleSetUpStep::kStopLiveRecording:
            song.input.recording = 0;
            break;
        }
    }
}

// Pairs every staff with a student staff 100 below it, at a spacing of 200 per pair. With the top
// staff at 100 and two staves, the examples land at 100 and 300 and the students at 200 and 400.
void Activity::SetUpGuidedOneLineStaves()
{
    Song& song = *songs.song;
    // This list is a copy taken before any student staff is added, so the loop does not visit the
    // staves it appends.
    const std::vector<Staff*> collected = StavesFromTop(song);
    if (collected.empty())
        return;
    int32_t y = collected.front()->yPosition;
    int32_t pitch = 0;
    for (Staff* staff : collected) {
        // The pitch is read before the staff is reduced to one line, and later given to the
        // student's first note. A staff without notes keeps the pitch of the staff above it, or 0
        // at the top.
        if (StaffItem* first = staff->FirstNote())
            pitch = first->GetPitchCode();
        staff->SetYPosition(y);
        staff->flags = (staff->flags & ~kStaffStudent) | kStaffEditLocked | kStaffExample;
        staff->hideTextControls = 1;
        staff->MakeOneLineStaff();
        Staff* student = AppendGuidedStudentStaff(song, staff, y + 100);
        if (StaffItem* first = student->FirstNote())
            first->UpdatePitchDisplay(pitch);
        y += 200;
    }
    ::ShowToolPalette(kNotePalette);
    results.possiblePoints = GetPossiblePoints(&song);
    // Collected again because the first list lacks the new student staves, and the bracket must
    // span both kinds.
    const std::vector<Staff*> all = StavesFromTop(song);
    for (Staff* staff : all)
        SetConnection(staff, 0);
    SetConnection(all.front(), kBracketStarts);
    // All marks were cleared first. With a single staff, front and back are the same, so the start
    // mark is repeated here rather than replaced by an end mark.
    SetConnection(all.back(), all.size() > 1 ? kBracketEnds : kBracketStarts);
}

// Lays the staves out from 450 in slots of 90, where the first and fourth also get a student
// staff. Four staves give 450 with its student at 540, hidden staves at 630 and 720, then 810 with
// its student at 900.
void Activity::SetUpChordNameQuestion()
{
    Song& song = *songs.song;
    song.input.recording = 0;
    const std::vector<Staff*> collected = StavesFromTop(song);
    for (Staff* staff : collected)
        staff->MarkAsExampleStaff();
    int32_t y = 450;
    for (size_t i = 0; i < collected.size(); ++i) {
        Staff* staff = collected[i];
        // A staff without items has no last item and is passed over.
        if (StaffItem* last = staff->LastItem())
            last->flags |= kItemVisualOnly;
        staff->SetYPosition(y);
        staff->hideTextControls = 1;
        staff->flags = (staff->flags & ~kStaffStudent) | kStaffEditLocked;
        // Only these two staves stay visible and get a student. The bracket runs from the first
        // staff down to the student of the fourth, so the staves between carry no mark.
        if (i == 0 || i == 3) {
            staff->volume = 100;
            staff->MakeOneLineStaff();
            Staff* student = AppendGuidedStudentStaff(song, staff, y + 90);
            student->volume = 100;
            SetConnection(staff, i == 0 ? kBracketStarts : 0);
            SetConnection(student, i == 0 ? 0 : kBracketEnds);
            // Accounts for the student's slot; the step at the end of the loop accounts for the
            // staff itself.
            y += 90;
        } else {
            staff->volume = 70;
            SetConnection(staff, 0);
            // A hidden staff still takes its slot of 90, and is set to volume 70 against 100 for
            // the outer staves.
            staff->options |= Staff::kOptionHidden;
        }
        y += 90;
    }
    song.chords.chordLineY = kChordNameLineY;
    song.chords.chordLineShown = 1;
    std::vector<std::wstring> names;
    // The names are gathered while the chords are still as stored, before ResetChordsForExample
    // changes them.
    song.CollectChordNameChoices(names, 0);
    // Texts from an earlier question must not reach CreateChoiceBoxes.
    answerBoxes.choiceTexts.clear();
    SortChordNames(names);
    song.ResetChordsForExample();
    ::CreateChoiceBoxes(answerBoxes.choiceTexts);
    ::SetChoiceBoxesStickyState(true);
    ::ShowChoiceBoxes();
    ::ShowToolPalette(kNotePalette);
    results.possiblePoints = GetPossiblePoints(&song);
}

// Replaces the first staff by a one-line guide and puts an emptied student copy 100 below it.
// Without a staff only the points are computed.
void Activity::SetUpGuideWithStudentCopy()
{
    Song& song = *songs.song;
    Staff* first = song.GetStaff(0);
    if (first) {
        // The clone, the position and the guide's items are all taken from the original before
        // RemoveStaff; afterwards the original is not used.
        Staff* copy = first->Clone(&song);
        const int32_t y = first->yPosition;
        auto* guide = new GuideStaff(&song);
        guide->SetYPosition(y);
        guide->CopyItems(*first);
        guide->MakeOneLineStaff();
        guide->MarkAsExampleStaff();
        guide->hideTextControls = 1;
        RemoveStaff(song, first);
        song.AppendStaff(guide);
        guide->MarkAsQuestionStaff();
        song.AppendStaff(copy);
        copy->volume = 100;
        copy->MarkAsStudentStaff();
        // The cloned music goes first, so that what CopyFromGuideStaff brings in does not join the
        // old notes.
        copy->ClearMusic();
        copy->SetYPosition(y + 100);
        copy->MarkAsGuidedStudentStaff();
        copy->CopyFromGuideStaff(guide);
        copy->hideTextControls = 1;
        // The link is set before the calls below, which are passed no guide as an argument.
        copy->guideStaff = guide;
        copy->CopyLeadingRestsFromGuide();
        if (settings.firstItemGiven == 2)
            copy->RevealFirstNoteFromGuide();
        guide->LockEditing();
    }
    results.possiblePoints = GetPossiblePoints(&song);
}

// Keeps the original staff in the song as the hidden example and adds a visible student staff. The
// metronome is switched on even when there is no staff.
void Activity::SetUpHiddenExample()
{
    Song& song = *songs.song;
    ::SetMetronomeState(true);
    if (Staff* example = song.GetStaff(0)) {
        example->MarkAsExampleStaff();
        example->hideTextControls = 1;
        // Without a meter item at this place, draws.exampleMeter keeps its previous value.
        if (StaffItem* meter = example->FindMeterItemAt(1))
            meter->GetMeter(&draws.exampleMeter);
        const int32_t y = example->yPosition;
        // Cloned before the example is hidden and locked, so the student staff does not start from
        // that state. The clone does come after MarkAsExampleStaff, hence the student marking that
        // follows.
        Staff* student = example->Clone(&song);
        student->MarkAsStudentStaff();
        student->SetYPosition(y + 100);
        song.AppendStaff(student);
        student->volume = 100;
        student->flags |= kStaffStudent;
        student->ClearMusic();
        example->HideMusic();
        example->HideBarLines();
        student->ReindexItems();
        student->hideTextControls = 1;
        example->options |= Staff::kOptionHidden;
        example->LockEditing();
    }
    results.possiblePoints = GetPossiblePoints(&song);
}

// Unlike SetUpHiddenExample, this one swaps the original for a hidden GuideStaff and links the
// student staff to it, so that leading rests can be copied from the guide.
void Activity::SetUpHiddenLockedModel()
{
    Song& song = *songs.song;
    ::SetMetronomeState(true);
    if (Staff* example = song.GetStaff(0)) {
        example->MarkAsExampleStaff();
        const int32_t y = example->yPosition;
        // Both the student clone and the guide's items must be taken before the example is
        // removed.
        Staff* student = example->Clone(&song);
        auto* guide = new GuideStaff(&song);
        guide->CopyItems(*example);
        guide->MarkAsLockedModelStaff();
        guide->MarkAsExampleStaff();
        RemoveStaff(song, example);
        guide->SetYPosition(y);
        song.AppendStaff(guide);
        guide->options |= Staff::kOptionHidden;
        student->volume = 100;
        student->flags |= kStaffStudent;
        student->ClearMusic();
        student->SetYPosition(y + 100);
        student->SetStudentAndBit14Flags();
        song.AppendStaff(student);
        student->guideStaff = guide;
        student->CopyLeadingRestsFromGuide();
        guide->LockEditing();
    }
    results.possiblePoints = GetPossiblePoints(&song);
}

// A table entry takes precedence; the edition is asked for only when the identifier has none. With
// no song nothing changes, not even the example's points.
void Activity::SetUpExampleForActivityId()
{
    Song* song = songs.song;
    if (!song)
        return;
    const uint32_t id = GetActivityId();
    if (const ExampleSetUp* setUp = FindExampleSetUp(id)) {
        switch (setUp->recipe) {
        case ExampleSetUpRecipe::kSteps:
            RunExampleSetUpSteps(*setUp);
            break;
        case ExampleSetUpRecipe::kGuidedOneLine:
            SetUpGuidedOneLineStaves();
            break;
        case ExampleSetUpRecipe::kChordNames:
            SetUpChordNameQuestion();
            break;
        case ExampleSetUpRecipe::kGuideWithCopy:
            SetUpGuideWithStudentCopy();
            break;
        case ExampleSetUpRecipe::kHiddenExample:
            SetUpHiddenExample();
            break;
        case ExampleSetUpRecipe::kHiddenLockedModel:
            SetUpHiddenLockedModel();
            break;
        }
    } else if (Forward(&HubStateReceiver::GetEditionCode) == kCounterpointEdition && !KeepsAnswerStaves(id)) {
        PrepareAnswerStaves();
    }

    // The ending, for every identifier.
    if (songs.currentExample)
        songs.currentExample->possiblePoints = results.possiblePoints;
    // Comes after every recipe and step, so this tempo replaces whatever the set-up left.
    if (::IsUserSetTempo())
        song->SetTempoBPM(::GetDefaultTempo());
}

} // namespace CantavoCore
