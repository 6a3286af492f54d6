/*
 * Computes places over the score from the song's layout and changes neither song nor staff. Beat
 * marker rectangles are filled as one list, and playback then picks from that list by beat number.
 * The caret functions look the staff up by identifier and measure from its insertion item, while
 * the handle function judges one drag step by its numbers and the systems' places. A missing song
 * or staff yields an empty list, no value or a fallback, so callers must handle those results.
 */
#include "notation/Markers.h"

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "playback/PlayRecord.h"

#include <cmath>

namespace CantavoCore {

namespace {

// The marker and the caret stand this far above the staff's drawing baseline.
constexpr int32_t kBeatMarkerRise = 91;
// Subtracted from a staff's y to place the caret, so the caret starts 12 units higher than the
// beat marker on the same staff.
constexpr int32_t kCaretRise = 103;
constexpr double kStaffDepth = 48;
constexpr double kBeatMarkerWidth = 8;
// Play modes above this one show no beat marker.
constexpr int32_t kLastMarkedPlayMode = 7;

// A null song gives a null staff, so callers that test the staff have tested the song as well.
Staff* CaretStaff(const Song* song, int32_t staffIdentifier)
{
    return song ? song->GetStaffById(static_cast<uint32_t>(staffIdentifier)) : nullptr;
}

bool StaffHidden(const Staff& staff) { return (staff.options & Staff::kOptionHidden) != 0; }

// Cuts the fraction off toward zero, so a frame at 12.8 gives 12. Both caret functions build on
// this whole-unit edge.
double LeftEdge(const StaffItem& item) { return std::trunc(item.Marks().frame.origin.x); }

} // namespace

// ---- beat marker ------------------------------------------------------------------------------

std::vector<Platform::CGRect> FillBeatMarkerRects(Song* song, Staff* target)
{
    std::vector<Platform::CGRect> rects;
    if (!song)
        return rects;
    Staff* top = target ? target : song->GetTopStaff();
    Staff* bottom = target ? target : song->GetBottomStaff();
    if (!top || !bottom)
        return rects;
    // A length of 4 gives last = 5 and so five rectangles; the extra one stands at the beat after
    // the song's end.
    const int16_t length = static_cast<int16_t>(song->timing.songLengthBeats);
    if (length < 0)
        return rects;
    // Measured from the top staff's y to the bottom staff's, plus one staff's depth: staves at 100
    // and 220 give 168. With a target staff both ends are the same staff and the height is 48.
    const double height = bottom->yPosition - top->yPosition + kStaffDepth;
    const bool pageView = song->layout.viewMode == kPageView;
    const int32_t last = length + 1;
    rects.reserve(static_cast<size_t>(last));
    for (int32_t beat = 1; beat <= last; ++beat) {
        double x = 0;
        double y = 0;
        // Outside page view the score is one long system, so the beat's position is used as it is
        // and every rectangle shares the same y.
        if (!pageView) {
            x = std::trunc(song->GetFirstSystemLeftMarginInView()) + song->GetBeatPosition(beat);
            y = top->yPosition + song->GetSystemHeight(0) - kBeatMarkerRise;
        } else {
            const int32_t position = song->GetBeatPosition(beat);
            const int32_t system = song->GetBeatSystem(beat);
            // Beat positions run on through the whole song, so the start of the beat's system is
            // taken off to get an x within that system. The later systems then add their header's
            // width.
            x = std::trunc(song->GetBeatLeftMarginInView(beat)) + position - song->GetSystemStartForPosition(position);
            if (system > 0)
                x += song->GetSystemHeaderWidth(beat);
            y = song->GetBeatMarkerSystemY(system, song->GetPageOfPosition(position));
        }
        rects.push_back({{x, y}, {kBeatMarkerWidth, height}});
        if (length == 0)
            break;
    }
    return rects;
}

Platform::CGRect BeatMarkerRectAt(const std::vector<Platform::CGRect>& rects, int32_t i)
{
    if (i < 0 || static_cast<size_t>(i) >= rects.size())
        return {};
    return rects[static_cast<size_t>(i)];
}

std::optional<Platform::CGRect> BeatMarkerRectForPlay(const std::vector<Platform::CGRect>& rects,
                                                      const PlayRecord* record)
{
    if (!record || record->playMode > kLastMarkedPlayMode)
        return std::nullopt;
    const int32_t beat = record->currentBeat;
    // With five rectangles, beats 1 to 4 give elements 0 to 3 and beat 5 gives none. A song of no
    // beats has one rectangle, so playback gets no marker there.
    if (beat < 1 || static_cast<size_t>(beat) >= rects.size())
        return std::nullopt;
    return rects[static_cast<size_t>(beat - 1)];
}

// Gives the same y as the rectangles outside page view when this staff is the target. A staff
// without a song counts its system height as 0.
double BeatMarkerTargetY(const Staff& staff)
{
    const int32_t systemHeight = staff.song ? staff.song->GetSystemHeight(0) : 0;
    return staff.yPosition - kBeatMarkerRise + systemHeight;
}

// ---- insertion caret --------------------------------------------------------------------------

bool InsertionPointAllowed(const Song* song)
{
    return song && !song->layout.printing && !song->IsInsertionPointSuppressed();
}

bool InsertionPointShown(const Song* song, int32_t staffIdentifier)
{
    if (!InsertionPointAllowed(song))
        return false;
    const Staff* staff = CaretStaff(song, staffIdentifier);
    return staff && !StaffHidden(*staff) && !staff->IsEditLocked();
}

std::optional<Platform::CGPoint> InsertionPointStartPosition(Song* song, int32_t staffIdentifier)
{
    // This check also proves that the song and the staff exist, so both are used below without
    // another test.
    if (!InsertionPointShown(song, staffIdentifier))
        return std::nullopt;
    Staff* staff = CaretStaff(song, staffIdentifier);
    double x = 0;
    double y0 = song->GetSystemHeight(0);
    if (StaffItem* item = staff->GetInsertionItem()) {
        x = LeftEdge(*item) + item->CalculateWidth();
        y0 = item->systemHeight;
    }
    return Platform::CGPoint{x, y0 + staff->yPosition - kCaretRise};
}

std::optional<Platform::CGPoint> InsertionPointMovePosition(Song* song, int32_t staffIdentifier)
{
    Staff* staff = CaretStaff(song, staffIdentifier);
    if (!staff || StaffHidden(*staff))
        return std::nullopt;
    // Printing and the edit lock are not looked at here, unlike for the start position; just a
    // missing or hidden staff gives no place.
    double x = 0;
    double y0 = 0;
    if (StaffItem* item = staff->GetInsertionItem()) {
        x = LeftEdge(*item) + item->GetDrawWidth() + 1;
        y0 = item->systemHeight;
    } else {
        x = staff->firstItem ? LeftEdge(*staff->firstItem) : std::trunc(song->GetSystemLeftMargin(0));
        y0 = song->GetCurrentPageTop();
    }
    return Platform::CGPoint{x, y0 + staff->yPosition - kCaretRise};
}

// ---- system handles ---------------------------------------------------------------------------

SystemHandleOutcome DecideSystemHandleStep(Song* song, const SystemHandleStep& step)
{
    SystemHandleOutcome outcome;
    const double d = step.down;
    // An upward drag ends once the handle's top (before this step) is above the limit.
    if (d <= 0 && step.frameY + d < kSystemHandleTopLimit) {
        outcome.stopped = true;
        return outcome;
    }
    // The tag counts from the page's first system: tag 2 on a page that starts with system 5 means
    // system 7.
    const int32_t n = step.tag;
    const int32_t s = song ? song->GetCurrentPageFirstSystem() : 0;
    const int32_t k = s + n;
    // The first handle of any page moves system 0's advance, which places
    // the first system of every page.
    outcome.system = n == 0 ? 0 : k;
    if (d > 0) {
        outcome.applies = true;
    } else if (d < 0 && n > 0) {
        // Not above the system before it: the limit is that system's place on the page.
        double a = song ? song->GetSystemYOnPage(k - 1) : 0;
        if (song && s > 0)
            a -= song->GetSystemYOnPage(s);
        // With a = 200 and zoom 1.5 the limit is 300. A handle at frameY 330 with content offset
        // 20 has c = 310, so a step of -8 applies (302) and one of -12 does not (298).
        const double limit = std::trunc(a * step.zoom);
        const double c = (step.frameY - kSystemHandleTopLimit) + step.contentYOffset;
        outcome.applies = c + d >= limit && c > limit;
    } else {
        // Reached by a step of 0 or by the page's first handle going up. The first handle is held
        // back by the top limit alone; another one needs its system's top to lie below the lowest
        // y reported for it.
        outcome.applies = n == 0 || (song && song->GetSystemTop(k) > song->GetSystemLowestY(k));
    }
    return outcome;
}

} // namespace CantavoCore
