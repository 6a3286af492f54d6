// The arrangements of stored examples by activity identifier.

#include "activity/questions/ExampleSetUpTable.h"

#include <array>

namespace CantavoCore {

namespace {

using S = ExampleSetUpStep;
using R = ExampleSetUpRecipe;

// These lists are sequences and not sets: kCentredPointsFirst and kCentredPointsLast hold the same
// six steps and differ only in the order of the last two. The arrays live as long as the program,
// which lets the table keep spans of them without copying.
constexpr S kLabelsHidden[] = {S::kExampleStaves, S::kRefreshLabels, S::kHideTextItems, S::kHideTypedLabels,
                               S::kPossiblePoints};
constexpr S kChordsHiddenTextShown[] = {S::kExampleStaves, S::kRefreshLabels, S::kHideChordSymbols,
                                        S::kShowTextItems, S::kPossiblePoints};
// Five identifiers share this list, so a change here changes all five activities. An activity that
// needs something different needs a list of its own.
constexpr S kTypedLabelsQuestion[] = {S::kTypedLabelsForExample, S::kHideTextItems, S::kHideTextControls,
                                      S::kExampleStaves, S::kRefreshLabels, S::kPossiblePoints};
constexpr S kHiddenMusicShown[] = {S::kExampleStaves, S::kHideMusic, S::kRefreshLabels, S::kScrollAndRedraw};
constexpr S kExampleMusicHidden[] = {S::kHideExampleMusic, S::kRefreshLabels, S::kScrollAndRedraw};
constexpr S kTextHidden[] = {S::kExampleStaves, S::kHideTextItems, S::kRefreshLabels, S::kPossiblePoints};
constexpr S kChordsReset[] = {S::kExampleStaves, S::kResetChords, S::kPossiblePoints};
constexpr S kTypedLabelsShown[] = {S::kExampleStaves, S::kTypedLabelsForExample, S::kRefreshLabels,
                                   S::kScrollAndRedraw};
// kExampleStaves comes twice, before and after the labels and texts are hidden, so a list may
// repeat a step and can't be packed into a set of flags.
constexpr S kEndingsHidden[] = {S::kHideEndingDirections, S::kExampleStaves, S::kHideTypedLabels,
                                S::kHideTextItems, S::kExampleStaves};
constexpr S kCentredFinished[] = {S::kExampleStaves, S::kCompleteFinalBars, S::kCentreInPanorama,
                                  S::kTypedLabelsForExample, S::kHideTextItems, S::kRefreshLabels,
                                  S::kPossiblePoints};
// The steps of kChordsHidden followed by kStudentStaves; no other list makes the staves student
// staves.
constexpr S kStudentChordsHidden[] = {S::kHideChordSymbols, S::kChordLineOff, S::kStopLiveRecording,
                                      S::kStudentStaves};
constexpr S kCentredPointsFirst[] = {S::kHideTextItems, S::kHideTextControls, S::kExampleStaves,
                                     S::kRefreshLabels, S::kPossiblePoints, S::kCentreInPanorama};
constexpr S kCentredPointsLast[] = {S::kHideTextItems, S::kHideTextControls, S::kExampleStaves,
                                    S::kRefreshLabels, S::kCentreInPanorama, S::kPossiblePoints};
// Touches neither the staves nor the possible points. The table adds no step of its own, so
// whatever a list leaves out is simply not asked for.
constexpr S kChordsHidden[] = {S::kHideChordSymbols, S::kChordLineOff, S::kStopLiveRecording};
constexpr S kMetersHidden[] = {S::kExampleStaves, S::kRefreshLabels, S::kHideTimeSignatures, S::kPossiblePoints};
constexpr S kExamplePoints[] = {S::kExampleStaves, S::kRefreshLabels, S::kPossiblePoints};
constexpr S kScrolledQuestion[] = {S::kHideTextItems, S::kHideTextControls, S::kExampleStaves,
                                   S::kRefreshLabels, S::kScrollOnly, S::kPossiblePoints};
constexpr S kPointsOnly[] = {S::kPossiblePoints};
constexpr S kLiveRecordingOff[] = {S::kStopLiveRecording};

// `setUp` is held by value, but its span only points at one of the arrays above. FindExampleSetUp
// gives out the address of this member.
struct Entry {
    uint32_t id;
    ExampleSetUp setUp;
};

// The array turns into a span that carries its length, so a list needs no end mark and can grow
// without a change here.
constexpr ExampleSetUp Steps(std::span<const S> steps) { return ExampleSetUp{R::kSteps, steps}; }
// Leaves `steps` empty, so `recipe` has to be read first: an empty list here means a recipe of its
// own and not an arrangement with nothing to do.
constexpr ExampleSetUp Recipe(R recipe) { return ExampleSetUp{recipe, {}}; }

// Grouped by arrangement and not sorted by identifier (0xA46075A7 stands before 0x0EBD0D0D), so a
// binary search would miss entries. Identifiers must stay unique, because the first match wins and
// a second entry would never be reached.
constexpr Entry kEntries[] = {
    {0x073FB586, Steps(kLabelsHidden)},
    {0x0925764F, Steps(kChordsHiddenTextShown)},
    {0x0AB2EB4B, Steps(kTypedLabelsQuestion)},
    {0x101579BA, Steps(kTypedLabelsQuestion)},
    {0x10901FE3, Steps(kTypedLabelsQuestion)},
    {0x11C79531, Steps(kTypedLabelsQuestion)},
    {0xA46075A7, Steps(kTypedLabelsQuestion)},
    {0x0EBD0D0D, Steps(kHiddenMusicShown)},
    {0x10F7A679, Steps(kHiddenMusicShown)},
    {0x1128063E, Steps(kHiddenMusicShown)},
    {0x0F4F3680, Steps(kExampleMusicHidden)},
    {0x110B860D, Steps(kExampleMusicHidden)},
    {0x0FFD4A8D, Steps(kTextHidden)},
    {0x167CC468, Steps(kTextHidden)},
    {0x13B34920, Steps(kChordsReset)},
    {0x14AB9005, Steps(kTypedLabelsShown)},
    {0x151C7C9A, Steps(kTypedLabelsShown)},
    {0x15A9F15D, Steps(kTypedLabelsShown)},
    {0x16673AF1, Steps(kTypedLabelsShown)},
    {0x15E7704E, Steps(kEndingsHidden)},
    {0x16691430, Steps(kCentredFinished)},
    {0x16D1CF41, Steps(kStudentChordsHidden)},
    {0x4E6CDCE3, Steps(kCentredPointsFirst)},
    {0xA33CCBBF, Steps(kCentredPointsLast)},
    {0xA3BAACD3, Steps(kChordsHidden)},
    {0xA421E4AD, Steps(kMetersHidden)},
    {0xA4221016, Steps(kExamplePoints)},
    {0xA437D5A6, Steps(kScrolledQuestion)},
    {0xCD8EF864, Steps(kPointsOnly)},
    {0xE17E77CE, Steps(kLiveRecordingOff)},
    {0x359000D7, Recipe(R::kGuidedOneLine)},
    {0x16BBD248, Recipe(R::kChordNames)},
    {0x57A50C26, Recipe(R::kGuideWithCopy)},
    {0x57CF6F39, Recipe(R::kHiddenExample)},
    {0x57CF6F3B, Recipe(R::kHiddenLockedModel)},
};

} // namespace

// Walks the table from the top. The result points into constant data: it stays valid for the whole
// run and must not be freed. Null is the normal answer for an activity without an entry, so
// callers have to test for it.
const ExampleSetUp* FindExampleSetUp(uint32_t activityId)
{
    for (const Entry& entry : kEntries)
        if (entry.id == activityId)
            return &entry.setUp;
    return nullptr;
}

} // namespace CantavoCore
