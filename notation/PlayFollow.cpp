/*
 * Works out where the view should scroll, and when the page turns, as the play position moves.
 * FromSong copies the song's page and system lists into plain vectors, and the holder passes such
 * a copy between threads behind a shared pointer. PageFollow looks positions up in that copy and
 * settles the page before it picks a scroll goal, carrying the page from call to call in the
 * caller's state. PanoramaFollow needs only the view's geometry and keeps nothing between calls.
 */
#include "notation/PlayFollow.h"

#include "core/song/Song.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CantavoCore {

namespace {

// Goals this close to the left edge, or to where the play started scrolled,
// are not worth a scroll.
constexpr double kNearGoal = 100;
// How far the page-view view stays left of the play position.
constexpr int32_t kLeadIn = 40;
// Added to the turn threshold once a beat reaches it; if a further page exists, that page's own
// next threshold replaces the sum at once.
constexpr int32_t kPageTurnStep = 100;

// Rounds toward zero, so -2.7 gives -2. The value must fit an int32_t, as the cast is undefined
// beyond that.
int32_t Truncated(double value) { return static_cast<int32_t>(std::trunc(value)); }

// Lookup that never leaves the list: an index past either end gets the nearest entry, and the
// fallback serves only an empty list.
template <class T>
T At(const std::vector<T>& list, int64_t index, T fallback)
{
    if (list.empty())
        return fallback;
    // Tested before the cast below, which would turn a negative index into a huge one and pick the
    // last entry.
    if (index < 0)
        return list.front();
    if (static_cast<size_t>(index) >= list.size())
        return list.back();
    return list[static_cast<size_t>(index)];
}

ScrollRequest Request(double x, double y, float duration) { return ScrollRequest{x, y, duration}; }

} // namespace

// ---- the snapshot ---------------------------------------------------------------------------

int32_t SystemSnapshot::PageFirstBeat(int32_t page) const { return At(pageFirstBeats, page, 1); }
int32_t SystemSnapshot::BeatSystem(int32_t beat) const { return At(beatSystems, beat, 0); }
int32_t SystemSnapshot::SystemTop(int32_t system) const { return At(systemTops, system, 0); }
int32_t SystemSnapshot::SystemHeight(int32_t system) const { return At(systemHeights, system, 250); }

SystemSnapshot SystemSnapshot::FromSong(Song& song)
{
    SystemSnapshot snapshot;
    snapshot.viewMode = song.layout.viewMode;
    snapshot.currentPage = song.layout.currentPage;
    snapshot.pageCount = song.layout.pageCount;
    snapshot.pageWidth = song.GetPageWidthAndZoom().width;
    snapshot.pageHeight = song.GetPageHeight();
    snapshot.leftMargin = song.GetSystemLeftMargin(0);
    snapshot.drawingSystemHeight = song.GetSystemHeight(song.layout.drawingSystemIndex);
    // Outside page view the lists stay empty, so the lookups answer with their fallbacks.
    if (snapshot.viewMode != kPageView)
        return snapshot;
    // PageFollow asks for the page after the current one, so the list runs past the last page: 3
    // pages give indexes 0 to 5.
    const int32_t lastPage = std::max(1, snapshot.pageCount) + 2;
    snapshot.pageFirstBeats.assign(static_cast<size_t>(lastPage) + 1, 1);
    for (int32_t page = 1; page <= lastPage; ++page)
        snapshot.pageFirstBeats[static_cast<size_t>(page)] = song.GetPageFirstBeat(page);
    // Spare entries again, since PageFollow looks up the beat after the current one.
    const int32_t lastBeat = std::max(1, song.timing.songLengthBeats) + 2;
    snapshot.beatSystems.resize(static_cast<size_t>(lastBeat) + 1);
    for (int32_t beat = 0; beat <= lastBeat; ++beat)
        snapshot.beatSystems[static_cast<size_t>(beat)] = song.GetBeatSystem(beat);
    // At least one entry, so that system 0 gets the song's own values even when the song lists no
    // heights.
    const size_t systems = std::max<size_t>(1, song.layout.systemHeights.size());
    snapshot.systemTops.resize(systems);
    snapshot.systemHeights.resize(systems);
    for (size_t s = 0; s < systems; ++s) {
        snapshot.systemTops[s] = song.GetSystemTop(static_cast<int32_t>(s));
        snapshot.systemHeights[s] = song.GetSystemHeight(static_cast<int32_t>(s));
    }
    return snapshot;
}

void SystemSnapshotHolder::Publish(SystemSnapshot snapshot)
{
    // Allocated before the lock is taken, so a reading tick does not wait for it.
    auto made = std::make_shared<const SystemSnapshot>(std::move(snapshot));
    std::lock_guard<std::mutex> guard(m_mutex);
    m_snapshot = std::move(made);
}

std::shared_ptr<const SystemSnapshot> SystemSnapshotHolder::Read() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The copied pointer keeps this snapshot alive and unchanged for the tick, even if Publish
    // replaces it meanwhile.
    return m_snapshot;
}

// ---- the rules ------------------------------------------------------------------------------

int32_t RightLimit(const FollowView& view, int32_t k, double margin)
{
    const double z = view.zoom;
    // With width 900, zoom 2, k 100, margin 15 and no offsets: 75, then 375, then 275, then 260.
    // Fractions are dropped at each step, so merging the steps can shift the limit by one.
    int32_t limit = Truncated(view.leftHidden + (view.width / 6 + view.cx) / z);
    limit = Truncated(limit + (2 * view.width / 3) / z);
    limit -= k;
    return Truncated(limit - margin);
}

std::optional<ScrollRequest> PanoramaFollow(FollowTick tick, const FollowView& view, int32_t x, int32_t previousX,
                                            double scrollPointX, double margin)
{
    const auto farEnough = [scrollPointX](int32_t goal) {
        return goal > kNearGoal && std::abs(goal - scrollPointX) > kNearGoal;
    };
    switch (tick) {
    case FollowTick::Play: {
        // Three quarters across the view: width 800, zoom 2 and offset 100 give 400. A position
        // beyond it scrolls to the limit itself, not to x.
        const int32_t limit = Truncated(view.width * 0.75 / view.zoom + view.unscaledX);
        std::optional<int32_t> goal;
        if (x > limit)
            goal = limit;
        else if (x < previousX)
            goal = x;
        if (goal && farEnough(*goal))
            return Request(*goal, view.cy, 0.8f);
        return std::nullopt;
    }
    case FollowTick::Record: {
        const int32_t limit = RightLimit(view, 100, margin);
        std::optional<int32_t> goal;
        if (x > limit)
            goal = limit;
        else if (x < previousX)
            goal = x;
        // Recording skips the distance test, so even a short jump back makes a request.
        if (goal)
            return Request(static_cast<double>(view.zoom) * *goal, view.cy, 1.0f);
        return std::nullopt;
    }
    case FollowTick::Resume: {
        const int32_t limit = RightLimit(view, 150, margin);
        // Resume follows forward only; a jump back asks for nothing here.
        if (x > limit && farEnough(limit))
            return Request(limit, view.cy, 0.8f);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

PageFollowResult PageFollow(FollowTick tick, const FollowView& view, const SystemSnapshot& systems,
                            PageFollowState& state, int32_t beat, int32_t x, int32_t previousX, int32_t nextX)
{
    PageFollowResult result;
    const double z = view.zoom;
    state.systemHeight = static_cast<int32_t>(systems.drawingSystemHeight * z);
    // Read afresh on each tick, so a newly published snapshot counts at once.
    state.nextPageFirstBeat = systems.PageFirstBeat(state.page + 1);

    // 1. Page turns.
    if (beat >= state.nextPageFirstBeat) {
        // One page per tick going forward: with pages starting at beats 1, 17 and 33, beat 40 on
        // page 1 turns to page 2 now and to page 3 on the next tick. The jump back below crosses
        // several pages in one tick.
        state.nextPageFirstBeat += kPageTurnStep;
        if (state.page < systems.pageCount) {
            ++state.page;
            state.nextPageFirstBeat = systems.PageFirstBeat(state.page + 1);
            result.nextPage = true;
        }
    } else if (beat < systems.PageFirstBeat(state.page)) {
        // A jump back: to the page that holds the beat.
        while (state.page >= 2 && beat < systems.PageFirstBeat(state.page))
            --state.page;
        result.goToPage = state.page;
    }

    const int32_t system = systems.BeatSystem(beat + 1);
    const double top = systems.SystemTop(system);
    const double systemHeight = systems.SystemHeight(system);
    const double visibleWidth = view.width / z;
    const double margin = systems.leftMargin / z;

    if (systems.pageWidth <= visibleWidth) {
        // 2. The whole page width is in view: follow the systems downward.
        if (systems.currentPage != state.page)
            return result;
        // The snapshot's tops belong to its current page. Ticks after a turn have returned above
        // until a snapshot of the new page arrives, as the old tops would scroll to the wrong
        // place.
        switch (tick) {
        case FollowTick::Play:
            // A system above the view is fetched quickly. One below must be over 100 down and
            // still on the page: with cy 200, top 290 stays put, while top 310 scrolls to 280.
            if (top < view.cy)
                result.request = Request(view.cx, top, 0.1f);
            else if (top > view.cy + 100 && top < systems.pageHeight)
                result.request = Request(view.cx, top - 30, 0.5f);
            break;
        case FollowTick::Record:
            // Recording wants the whole system in view: cy 200, height 600 and zoom 2 show down to
            // 500, so a system from 300 to 550 scrolls to 300.
            if (!(top >= view.cy && top + systemHeight <= view.cy + view.height / z))
                result.request = Request(view.cx, top, 0.5f);
            break;
        case FollowTick::Resume:
            if (top < view.cy)
                result.request = Request(view.cx, top, 0.1f);
            else if (!((systemHeight + top - view.cy) / z <= view.height / z))
                result.request = Request(view.cx, z * top, 0.5f);
            break;
        }
        return result;
    }

    // 3. The page is wider than the view: follow sideways.
    const bool record = tick == FollowTick::Record;
    const float duration = record ? 0.5f : 0.7f;
    // A smaller x, now or at the next step, means the position returns to the left, so the view
    // goes to the left edge at the system's top. Moving on past the limit keeps the height
    // instead.
    if (x < previousX || nextX < previousX)
        result.request = Request(0, top, duration);
    else if (x > RightLimit(view, record ? 100 : 150, margin))
        result.request = Request(x - kLeadIn, view.cy, duration);
    return result;
}

} // namespace CantavoCore
