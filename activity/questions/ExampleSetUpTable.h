#pragma once
// How a stored example is arranged for the activity that shows it: a list of
// common steps by activity identifier, or one of the recipes of their own.

#include <cstdint>
#include <span>

namespace CantavoCore {

enum class ExampleSetUpStep : uint8_t {
    kExampleStaves,        // every staff an example staff
    kStudentStaves,        // every staff a student staff
    kRefreshLabels,        // item labels refreshed
    kTypedLabelsForExample,
    kHideTypedLabels,
    kHideTextItems,
    kShowTextItems,
    kHideTextControls,     // and the chord line off
    kHideMusic,
    kHideExampleMusic,
    kHideEndingDirections,
    kHideTimeSignatures,
    kResetChords,
    kCompleteFinalBars,
    kCentreInPanorama,
    kScrollAndRedraw,
    kScrollOnly,
    kPossiblePoints,
    kHideChordSymbols,
    kChordLineOff,
    kStopLiveRecording,
};

enum class ExampleSetUpRecipe : uint8_t {
    kSteps,             // the common steps of the entry
    kGuidedOneLine,     // one-line example staves, each above a guided student staff
    kChordNames,        // chord-name question over four staves
    kGuideWithCopy,     // a guide staff with a student copy
    kHiddenExample,     // a hidden example with an empty student copy
    kHiddenLockedModel, // a hidden locked model with a guided student copy
};

struct ExampleSetUp {
    ExampleSetUpRecipe recipe = ExampleSetUpRecipe::kSteps;
    std::span<const ExampleSetUpStep> steps;
};

// The arrangement of the identifier; null for one the table does not name.
const ExampleSetUp* FindExampleSetUp(uint32_t activityId);

} // namespace CantavoCore
