// The activity's settings that the chord tools, the style panels and the
// generators reach: the chord palette's cached performances, the counterpoint
// style and its record, and the melody description.

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// The rules an activity without a style of its own checks.
constexpr uint32_t kDefaultStyleWords[CounterpointStyleRecord::kRuleWordCount] = {
    0x0000630B, 0xAC00079F, 0x00000000, 0x00000000, 0x0006C356,
    0x12BE0FFF, 0x00008E84, 0x00002F04, 0x00000415, 0x000E78C6,
};

} // namespace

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

void Activity::CopyCounterpointStyleRecord(CounterpointStyleRecord* out)
{
    if (!music.counterpointStyleRecord) {
        auto* record = new CounterpointStyleRecord;
        std::copy(std::begin(kDefaultStyleWords), std::end(kDefaultStyleWords), record->ruleWords);
        record->activityId = GetActivityId();
        music.counterpointStyleRecord = record;
    }
    if (!out)
        return;
    *out = *music.counterpointStyleRecord;
    out->activityId = GetActivityId();
}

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

TaskOutcome Activity::ComposeChordsForSong()
{
    Song* song = songs.song;
    if (!song)
        return TaskOutcome{TaskResult::kNothingToDo};
    // The generators work from the description that the ideas panel edits.
    ::GetMelodyDescription(GetMelodyDescription());
    // The composer that would write the progression is not part of the program yet.
    song->RedrawVisibleArea();
    return TaskOutcome{TaskResult::kNotAvailable, "ComposeChordProgression"};
}

} // namespace CantavoCore
