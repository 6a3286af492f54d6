/*
 * A press becomes a fixed series of calls on IdeaSteps, and the implementation here carries them
 * out on one activity and the song it had when the steps were made. The two Prepare functions work
 * on copies narrowed to a single scale, so the ticked description is still intact for the last
 * hand-over. Since a task can end the activity or change its song, the steps that touch either
 * look it up again first and do nothing once it is gone. The steps object has to outlive the
 * tasks, because its destructor lifts the undo flag they run under.
 */
#include "generation/composer/IdeaRequests.h"

#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {

namespace {

constexpr uint16_t kOneNoteScale = 16;

// The hub picks its scale again among the allowed ones when it takes a
// description, so the key's scale must be the only one allowed. SetFromKey
// leaves the mask of Aeolian and of the arbitrary sets as it was; those are
// narrowed here too. One-note is left: it is never picked from a mask.
void NarrowToKey(MelodyDescription& description, const KeyDefinition& key)
{
    description.SetFromKey(&key);
    if (key.scale == kOneNoteScale)
        return;
    // A scale that no bit stands for runs through the loop and leaves the mask as SetFromKey set
    // it.
    for (int bit = 0; bit < 32; ++bit)
        if (MelodyDescription::ScaleCodeOfBit(bit) == key.scale) {
            // Assigning instead of or-ing drops the other ticked scales: a match at bit 3 leaves
            // the mask at 8.
            description.allowedScales = 1u << bit;
            return;
        }
}

class ActivityIdeaSteps : public IdeaSteps {
public:
    // The activity is dereferenced for its token here, so it must not be null;
    // MakeActivityIdeaSteps checks that.
    ActivityIdeaSteps(Activity* activity, Song* song)
        : m_activity(activity), m_token(RunningActivity::Token(*activity)), m_song(song)
    {
    }
    ~ActivityIdeaSteps() override
    {
        // Cleared even if no snapshot was taken, so the flag cannot outlast the request.
        if (Activity* activity = Alive())
            RunningActivity::SetUndoSnapshotTaken(*activity, false);
    }

    KeyDefinition ActiveKey() override
    {
        KeyDefinition key;
        if (Song* song = CurrentSong())
            song->GetActiveKey(&key);
        // Without the song this is a default-constructed key.
        return key;
    }
    void SaveUndoState() override
    {
        Activity* activity = Alive();
        Song* song = CurrentSong();
        // The flag may only be raised when a snapshot exists, so both the activity and the song
        // are needed.
        if (!activity || !song)
            return;
        song->SaveUndoState();
        RunningActivity::SetUndoSnapshotTaken(*activity, true);
    }
    void HandOver(const MelodyDescription& description) override
    {
        // The call takes a non-const pointer; the local copy keeps the caller's description out of
        // its reach.
        MelodyDescription handed = description;
        ::SetMelodyDescription(&handed);
    }
    void RunTask(uint32_t code) override
    {
        if (Activity* activity = Alive())
            RunningActivity::DoTask(*activity, code);
    }
    void ComposeChordsForSong() override
    {
        if (Activity* activity = Alive())
            RunningActivity::ComposeChordsForSong(*activity);
    }
    void FitChordPatternsToMeter() override
    {
        if (Song* song = CurrentSong())
            song->FitChordPatternsToMeter();
    }
    void MarkUnsaved() override
    {
        if (Song* song = CurrentSong())
            song->unsaved = 1;
    }

private:
    // A task may end the activity or give it another song; the steps then
    // stop touching either.
    Activity* Alive() const
    {
        // Holding the token for the whole test keeps it from being freed between the checks. The
        // raw activity pointer is only compared here, not followed.
        const std::shared_ptr<ActivityToken> token = m_token.lock();
        return token && token->alive.load() && token->activity == m_activity ? m_activity : nullptr;
    }
    Song* CurrentSong() const
    {
        Activity* activity = Alive();
        // The stored song is handed out only while the activity still names it as its own, so a
        // replaced song is not dereferenced.
        return activity && RunningActivity::SongOf(*activity) == m_song ? m_song : nullptr;
    }

    Activity* m_activity;
    std::weak_ptr<ActivityToken> m_token;
    Song* m_song;
};

} // namespace

std::unique_ptr<IdeaSteps> MakeActivityIdeaSteps(Activity* activity)
{
    Song* song = activity ? RunningActivity::SongOf(*activity) : nullptr;
    if (!song)
        return nullptr;
    return std::make_unique<ActivityIdeaSteps>(activity, song);
}

MelodyDescription PrepareWithPickedScale(const MelodyDescription& ticked, KeyDefinition key)
{
    MelodyDescription prepared = ticked;
    // The pick must come before NarrowToKey, which leaves only one scale to pick from. The key
    // came by value, so its scale can be overwritten while its signature stays.
    prepared.ChooseScale();
    key.scale = static_cast<uint8_t>(prepared.GetScale());
    NarrowToKey(prepared, key);
    return prepared;
}

MelodyDescription PrepareWithStaffKey(const MelodyDescription& ticked, const KeyDefinition& key)
{
    MelodyDescription prepared = ticked;
    NarrowToKey(prepared, key);
    return prepared;
}

void RunIdeaRequest(IdeaRequest request, const MelodyDescription& ticked, IdeaSteps& steps)
{
    // The snapshot precedes every change, so one undo takes back the whole request.
    steps.SaveUndoState();
    switch (request) {
    case IdeaRequest::kMelodyAlone:
        steps.HandOver(PrepareWithPickedScale(ticked, steps.ActiveKey()));
        steps.RunTask(ActivityTaskCodes::kTaskGenerateMelody);
        break;
    case IdeaRequest::kMelodyWithChords:
        steps.HandOver(PrepareWithPickedScale(ticked, steps.ActiveKey()));
        // The progression comes before the melody so that the fitting task has chords to work
        // against; suggestion runs last, on the fitted notes.
        steps.ComposeChordsForSong();
        steps.RunTask(ActivityTaskCodes::kTaskGenerateMelody);
        steps.RunTask(ActivityTaskCodes::kTaskFitMelodyToChords);
        steps.RunTask(ActivityTaskCodes::kTaskSuggestChords);
        steps.FitChordPatternsToMeter();
        break;
    case IdeaRequest::kMelodyToChords:
        steps.HandOver(PrepareWithStaffKey(ticked, steps.ActiveKey()));
        steps.RunTask(ActivityTaskCodes::kTaskGenerateMelody);
        steps.RunTask(ActivityTaskCodes::kTaskFitMelodyToChords);
        break;
    case IdeaRequest::kAdaptMelodyToChords:
        steps.HandOver(PrepareWithStaffKey(ticked, steps.ActiveKey()));
        steps.RunTask(ActivityTaskCodes::kTaskFitMelodyToChords);
        break;
    case IdeaRequest::kMelodyToRhythm:
        steps.HandOver(PrepareWithStaffKey(ticked, steps.ActiveKey()));
        steps.RunTask(ActivityTaskCodes::kTaskComposePitchesForRhythm);
        break;
    case IdeaRequest::kSuggestChords:
        // Suggestions work from the composer's own defaults: nothing is handed over.
        steps.RunTask(ActivityTaskCodes::kTaskSuggestChords);
        steps.FitChordPatternsToMeter();
        steps.MarkUnsaved();
        // Returning here skips the closing hand-over, since no narrowed copy went to the hub.
        return;
    case IdeaRequest::kChordProgression:
        steps.HandOver(PrepareWithStaffKey(ticked, steps.ActiveKey()));
        steps.ComposeChordsForSong();
        break;
    }
    // The next press picks again among every ticked scale.
    steps.HandOver(ticked);
    steps.MarkUnsaved();
}

} // namespace CantavoCore
