#pragma once
// The requests of the ideas panel: each press takes one undo snapshot, fits
// a copy of the panel's description to the active staff's key, hands it to
// the hub and runs the generation tasks in a row. The panel's own
// description keeps the scales the user ticked: only the copy is narrowed,
// and the ticked set goes back to the hub once the tasks are done.

#include "core/music/KeyDefinition.h"
#include "generation/description/MelodyDescription.h"

#include <cstdint>
#include <memory>

namespace CantavoCore {

class Activity;

enum class IdeaRequest {
    kMelodyAlone,
    kMelodyWithChords,
    kMelodyToChords,
    kAdaptMelodyToChords,
    kMelodyToRhythm,
    kSuggestChords,
    kChordProgression,
};

// What a request does to the program, one call per step, so that the order
// of the steps can be followed.
class IdeaSteps {
public:
    virtual ~IdeaSteps() = default;
    // The key of the song's active staff.
    virtual KeyDefinition ActiveKey() = 0;
    // The song's undo snapshot; the tasks that follow take none of their own.
    virtual void SaveUndoState() = 0;
    // The description becomes the hub's.
    virtual void HandOver(const MelodyDescription& description) = 0;
    virtual void RunTask(uint32_t code) = 0;
    virtual void ComposeChordsForSong() = 0;
    virtual void FitChordPatternsToMeter() = 0;
    virtual void MarkUnsaved() = 0;
};

// The steps on the activity and its song; null without either.
std::unique_ptr<IdeaSteps> MakeActivityIdeaSteps(Activity* activity);

// A copy of the description with a scale picked at random among its allowed
// scales, in the key's signature, the picked scale its only allowed one.
MelodyDescription PrepareWithPickedScale(const MelodyDescription& ticked, KeyDefinition key);
// A copy of the description in the key as it is, its scale the only
// allowed one when the scale has a bit of the mask.
MelodyDescription PrepareWithStaffKey(const MelodyDescription& ticked, const KeyDefinition& key);

// Runs the request's steps with the panel's description.
void RunIdeaRequest(IdeaRequest request, const MelodyDescription& ticked, IdeaSteps& steps);

} // namespace CantavoCore
