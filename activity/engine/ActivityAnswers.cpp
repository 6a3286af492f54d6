/*
 * Answers questions about an activity, and passes on requests to it, for code that knows only the
 * ActivityAnswers interface. The activity comes in as an argument with each call, and the answer
 * is read from its state or obtained from its own methods. The answering object keeps no state, so
 * a single shared instance serves every activity. It has to be installed before the code below the
 * engine asks through the interface.
 */
#include "activity/engine/ActivityAnswers.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/RunningActivity.h"
#include "core/song/Staff.h"

namespace CantavoCore {

namespace {

class EngineAnswers final : public ActivityAnswers {
public:
    int32_t Type(const Activity& a) const override { return a.identity.activityType; }
    uint32_t Id(const Activity& a) const override { return a.GetActivityId(); }
    uint16_t DefinitionVersion(const Activity& a) const override { return a.identity.definitionVersion; }
    // A weak pointer does not keep the token alive. A holder can lock it later to find out whether
    // the token still exists.
    std::weak_ptr<ActivityToken> Token(const Activity& a) const override { return a.Token(); }
    // The pointer can be null, since an activity may have no song, and the caller gets no
    // ownership with it.
    Song* SongOf(const Activity& a) const override { return a.songs.song; }
    int32_t CurrentSubactivity(const Activity& a) const override { return a.exercise.currentSubactivity; }
    bool HasExamples(const Activity& a) const override { return !a.songs.exampleList.empty(); }
    // The interface allows for no draw at all, but this implementation always returns a value,
    // narrowed to 16 bits.
    std::optional<uint16_t> Draw(Activity& a, int16_t n) const override
    {
        return static_cast<uint16_t>(a.RandomUpTo(n));
    }

    bool AllowsChordDrag(const Activity& a) const override { return a.IsNotType20(); }
    bool AllowsItemEdit(const Activity& a, int32_t kind) const override { return a.AllowsItemEdit(kind); }
    bool AllowsSignatureEdits(const Activity& a) const override { return a.AllowsSignatureEdits(); }
    bool AllowsDeletingSelection(const Activity& a) const override { return a.AllowsDeletingSelection(); }
    // Flags kept as numbers are compared with 0 here and in the similar answers below, so any
    // nonzero value counts as true.
    bool DisablesMouseEntry(const Activity& a) const override { return a.timers.mouseEntryDisabled != 0; }
    bool LocksStaffMouse(const Activity& a) const override { return a.playBar.staffMouseLock != 0; }
    bool AcceptsNotationClicks(const Activity& a) const override { return a.AcceptsNotationClicks(); }
    bool ShowsAnswerCaptions(const Activity& a) const override { return a.ShowsAnswerCaptions(); }
    bool UsesNeighbourVoices(const Activity& a) const override { return a.UsesNeighbourVoices(); }
    bool NeedsSongOptionBit7(const Activity& a) const override { return a.NeedsSongOptionBit7(); }
    uint32_t SongReadFlags(const Activity& a) const override { return a.GetSongReadFlags(); }

    bool ComparesByKey(const Activity& a) const override { return a.exercise.compareByKey != 0; }
    // Either output may be null if the caller does not want it. Number and text come from one
    // reading of the chosen box, so they describe the same choice.
    void ChosenAnswer(const Activity& a, uint32_t* number, std::wstring* text) const override
    {
        const uint32_t box = a.answerBoxes.chosenBox;
        if (number)
            *number = box;
        if (text)
            *text = a.GetAnswerChoiceText(static_cast<int>(box));
    }
    std::wstring ChosenChordText(const Activity& a) const override { return a.GetChosenChordText(); }
    ChordObject* PaletteChord(const Activity& a, int32_t index) const override { return a.GetChordObject(index); }
    ChordIdentifier* ChordIdentifierOf(Activity& a) const override { return a.GetChordIdentifier(); }
    bool TakesInstrumentInput(const Activity& a) const override { return a.exercise.instrumentInput != 0; }
    bool TakesInstrumentNotes(const Activity& a) const override { return a.TakesInstrumentNotes(); }
    bool Answered(const Activity& a) const override { return a.exercise.answered != 0; }
    bool EvaluatesWhenComplete(const Activity& a) const override { return a.exercise.evaluateWhenComplete != 0; }
    bool IsWaitingForClick(const Activity& a) const override { return a.IsWaitingForClick(); }
    bool MayPlayExample(const Activity& a) const override { return a.MayPlayExample(); }
    bool PerformanceRunning(const Activity& a) const override { return a.exercise.performanceRunning != 0; }
    bool IsInAnalyzerExceptionSet(const Activity& a) const override { return a.IsInAnalyzerExceptionSet(); }
    void CopyCounterpointStyleRecord(Activity& a, CounterpointStyleRecord* out) const override
    {
        a.CopyCounterpointStyleRecord(out);
    }

    void DoTask(Activity& a, uint32_t code) const override { a.DoTask(code); }
    void QueueTask(Activity& a, int32_t code) const override { a.QueueTask(code); }
    void SetDelayedTask(Activity& a, uint32_t delayMs, int32_t code) const override
    {
        a.SetDelayedTask(delayMs, code);
    }
    void DoToolAction(Activity& a, int32_t tool, int32_t toolSet) const override { a.DoToolAction(tool, toolSet); }
    // A null song does nothing. Without that test it would equal the null song of an activity that
    // has none, and the palette would be re-keyed.
    void RekeyChordPalette(Activity& a, const Song* song) const override
    {
        // Only the activity's own song: the palette is keyed from it, and the
        // pattern songs that re-keying reads make staves active too.
        if (song && a.songs.song == song)
            a.SetChordPaletteKey(nullptr);
    }
    void ReleaseChordPlaySongs(Activity& a) const override { a.ReleaseChordPlaySongs(); }
    void HandleNoteInput(Activity& a, uint32_t* pitch, uint64_t time) const override { a.HandleNoteInput(pitch, time); }
    void HandleNoteRelease(Activity& a, uint32_t* pitch, uint64_t time) const override
    {
        a.HandleNoteRelease(pitch, time);
    }
    void UpdatePlayedChord(Activity& a) const override { a.UpdatePlayedChord(); }
    void IdentifyStudentChord(Activity& a, StaffItem* note) const override { a.IdentifyStudentChord(note); }
    void ReleaseHeldNote(Activity& a, int32_t noteNumber) const override { a.ReleaseHeldNote(noteNumber); }
    void ClearInputEvents(Activity& a) const override { a.ClearInputEvents(); }
    // Drops the raw pointers that expected events hold into a staff. The search walks the staff's
    // own item list, so this must run while the items are still linked there; once they are
    // unlinked, their pointers would no longer be found. The events themselves stay in the list.
    void ForgetExpectedEvents(Activity& a, const Staff* staff, bool staffGoes) const override
    {
        if (!staff)
            return;
        // Only addresses are compared; the wanted item itself is not read. A null wanted item ends
        // the search at once.
        auto onStaff = [staff](const StaffItem* wanted) {
            for (StaffItem* item = staff->firstItem; wanted && item; item = item->next)
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    if (member == wanted)
                        return true;
            return false;
        };
        for (const std::unique_ptr<ExpectedEvent>& event : a.exercise.expectedEvents) {
            // The list may contain empty slots, which are passed over.
            if (!event)
                continue;
            if (onStaff(event->noteItem))
                event->noteItem = nullptr;
            if (onStaff(event->restItem))
                event->restItem = nullptr;
            // When only the items go, the staff remains and the event keeps its owner. The owner
            // is cleared only when the staff itself goes too.
            if (staffGoes && event->ownerStaff == staff)
                event->ownerStaff = nullptr;
        }
    }
    void OnNotationMouseDown(Activity& a) const override { a.OnNotationMouseDown(); }
    void UpdateInputMarks(Activity& a) const override { a.UpdateInputMarks(); }
    void SetUpBeatMarker(Activity& a) const override { a.SetUpBeatMarker(); }
    void OnPlaybackEnded(Activity& a) const override { a.OnPlaybackEnded(); }
    // Only the pointer is replaced; the previous song is not released here.
    void SetSong(Activity& a, Song* song) const override { a.songs.song = song; }
    void ContinueAfterClick(Activity& a) const override { a.ContinueAfterClick(); }
    void ShowAnalyzerMessage(Activity& a, const std::wstring& text) const override { a.ShowAnalyzerMessage(text); }
    void ComposeChordsForSong(Activity& a) const override { a.ComposeChordsForSong(); }
    // GenerateCantusFirmusExample reads this flag and saves an undo state of its own only while
    // the flag is 0. Setting it after a snapshot keeps one request from leaving two undo states.
    void SetUndoSnapshotTaken(Activity& a, bool taken) const override { a.music.undoSnapshotTaken = taken ? 1 : 0; }
    // The entry is cleared only if it is this very record, compared by address. Forgetting any
    // other record leaves it in place.
    void ForgetScoreEntry(Activity& a, const DataRecord* record) const override
    {
        if (a.results.scoreEntry == record)
            a.results.scoreEntry = nullptr;
    }
};

} // namespace

void InstallActivityAnswers()
{
    // A local static is constructed once, on the first call, and lasts until the program ends, so
    // the installed pointer outlives every activity. Later calls install the same address again.
    static const EngineAnswers kAnswers;
    ActivityAnswers::Install(&kAnswers);
}

} // namespace CantavoCore
