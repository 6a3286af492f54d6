// The activity's settings that the chord tools, the style panels and the
// generators reach: the chord palette's cached performances, the counterpoint
// style and its record, and the melody description.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/composer/Composer.h"
#include "generation/description/MelodyDescription.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

void Activity::ReleaseChordPlaySongs()
{
    for (ChordObject* chord : playBar.chordPalette)
        if (chord)
            chord->InvalidatePlayRecord();
}

CounterpointStyle* Activity::GetCounterpointStyle()
{
    if (!music.counterpointStyle)
        music.counterpointStyle = new CounterpointStyle;
    music.counterpointStyle->SetOwnerActivity(this);
    return music.counterpointStyle;
}

void Activity::AdoptSongStyle(const CounterpointStyle* style)
{
    CounterpointStyle* own = GetCounterpointStyle();
    if (!style)
        return;
    if (IsInAnalyzerExceptionSet() || style->GetActivityId() == GetActivityId()) {
        *own = *style;
        return;
    }
    const std::string name = ::GetActivityName(style->GetActivityId());
    if (!name.empty())
        ShowMessage(L"This composition was saved by " + Platform::WideFromUtf8(name) +
                    L" and should be opened from that activity.");
}

void Activity::CopyCounterpointStyleRecord(CounterpointStyleRecord* out)
{
    if (!music.counterpointStyleRecord) {
        auto* record = new CounterpointStyleRecord;
        // An activity without a style of its own checks the Bach vocal rules.
        const uint32_t* words = CounterpointPresetWords(CounterpointPreset::kBachVocal);
        std::copy(words, words + CounterpointStyleRecord::kRuleWordCount, record->ruleWords);
        record->activityId = GetActivityId();
        music.counterpointStyleRecord = record;
    }
    if (!out)
        return;
    *out = *music.counterpointStyleRecord;
    out->activityId = GetActivityId();
}

bool Activity::IsInAnalyzerExceptionSet() const
{
    const uint32_t id = GetActivityId();
    return id >= 470123245u && id <= 470123247u;
}

void Activity::ShowAnalyzerMessage(const std::wstring& text) { ShowMessage(text); }

MelodyDescription* Activity::GetMelodyDescription()
{
    if (!music.melodyDescription)
        music.melodyDescription = new MelodyDescription;
    return music.melodyDescription;
}

void Activity::SetMelodyDescription(const MelodyDescription& description)
{
    GetMelodyDescription()->Assign(description);
}

// Runs one composer operation on the song, the composer set from the hub's
// description (taken into the activity's) unless the operation works from
// its own defaults.
template <class Operation>
TaskOutcome Activity::RunComposer(bool fromDescription, Operation operation)
{
    Song* song = songs.song;
    if (!song)
        return TaskOutcome{TaskResult::kNothingToDo};
    Composer composer;
    if (fromDescription) {
        // The generators work from the description that the ideas panel edits.
        ::GetMelodyDescription(GetMelodyDescription());
        composer.SetParameters(GetMelodyDescription());
    }
    operation(composer, song);
    song->RedrawVisibleArea();
    return TaskOutcome{TaskResult::kDone};
}

TaskOutcome Activity::ComposeChordsForSong()
{
    return RunComposer(true, [](Composer& composer, Song* song) { composer.ComposeChordProgression(song); });
}

TaskOutcome Activity::FitMelodyToChords()
{
    return RunComposer(true, [](Composer& composer, Song* song) { composer.FitMelodyToChords(song); });
}

TaskOutcome Activity::ComposePitchesForRhythm()
{
    return RunComposer(true, [this](Composer& composer, Song* song) {
        // A description without clefs of its own writes in the staff's clef.
        if (GetMelodyDescription()->allowedClefs == 0)
            song->GetActiveClef(&composer.clef);
        composer.ComposePitchesForRhythm(song);
    });
}

TaskOutcome Activity::SuggestChords()
{
    return RunComposer(false, [](Composer& composer, Song* song) { composer.ComposeOverProgression(song); });
}

} // namespace CantavoCore
