#pragma once
// Where the small views over the score go: the beat marker's rectangle for
// each beat, the insertion caret's conditions and place, and whether a drag
// step of a page-view system handle moves its system. The views themselves
// (notation/ui/markers/) only place what these compute, so every rule here is
// testable without a window.
//
// All values are view units (before the scroll view's magnification).

#include "platform/graphics/Types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace CantavoCore {

class PlayRecord;
class Song;
class Staff;

// Beat marker --------------------------------------------------------------------------------

// The marker's rectangle for every beat, element i for beat i + 1: beats 1 to
// the song's length + 1 (just beat 1 for a song of no beats). With a target
// staff the rectangles span that staff alone, else the top to the bottom
// staff. Empty without a song, without staves or for a negative length.
std::vector<Platform::CGRect> FillBeatMarkerRects(Song* song, Staff* target);

// Element i, or the zero rectangle when i is outside the list.
Platform::CGRect BeatMarkerRectAt(const std::vector<Platform::CGRect>& rects, int32_t i);

// The rectangle for the record's current beat b (element b - 1); none without
// a record, in play modes above 7, or for a beat outside 1 to the count - 1,
// so the last rectangle is never used by playback.
std::optional<Platform::CGRect> BeatMarkerRectForPlay(const std::vector<Platform::CGRect>& rects,
                                                      const PlayRecord* record);

// The y at which a marker limited to a staff stands, and its size there.
double BeatMarkerTargetY(const Staff& staff);
inline constexpr Platform::CGSize kBeatMarkerTargetSize{10, 48};

// Insertion caret ----------------------------------------------------------------------------

// The song exists, is not printing and lets the caret show.
bool InsertionPointAllowed(const Song* song);
// As above, and the caret's staff exists, is shown and may be edited.
bool InsertionPointShown(const Song* song, int32_t staffIdentifier);

// Where a caret that starts blinking goes: after the staff's insertion item
// (its left edge + computed width) in the item's system, or at the left of
// system 0. None when the caret may not show.
std::optional<Platform::CGPoint> InsertionPointStartPosition(Song* song, int32_t staffIdentifier);
// Where a moved caret goes: after the insertion item's drawn width + 1, else
// at the staff's first item or system 0's left margin on the current page.
// None when the staff is missing or hidden.
std::optional<Platform::CGPoint> InsertionPointMovePosition(Song* song, int32_t staffIdentifier);

// The caret's alpha for its blink state.
inline float InsertionPointAlpha(bool blinkState) { return blinkState ? 0.7f : 0.2f; }
inline constexpr uint64_t kInsertionBlinkIntervalNs = 750'000'000;

// System handles of page view --------------------------------------------------------------------

// One drag step of a handle: its tag (index among the current page's
// systems), its frame y after the draggable view moved it by the step, the
// pointer's downward movement d, the zoom and the scroll view's content y offset.
struct SystemHandleStep {
    int32_t tag = 0;
    double frameY = 0;
    double down = 0;
    float zoom = 1.0f;
    int32_t contentYOffset = 0;
};
struct SystemHandleOutcome {
    bool stopped = false;   // an upward drag past the top limit: nothing more happens
    bool applies = false;   // the system moves by down / zoom and the handle goes back
    int32_t system = 0;     // the system the step moves
};
// The top the first handle may not be dragged above.
inline constexpr double kSystemHandleTopLimit = 40;
SystemHandleOutcome DecideSystemHandleStep(Song* song, const SystemHandleStep& step);

} // namespace CantavoCore
