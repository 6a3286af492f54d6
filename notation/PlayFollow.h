#pragma once
// Following the play position: the scroll goal a play, record or resume tick
// asks the notation scroll view for, and the page turns of page view. Plain
// values in, a request out, so that the rules are checked without a view.
//
// A tick reads only published values: the scroll view's geometry snapshot and
// the systems snapshot below, which the main thread publishes when a run
// starts, after each drawing pass of a run and after a page turn. A tick never
// reads the song's system lists, which the main thread may be rebuilding.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CantavoCore {

class Song;

enum class FollowTick { Play, Record, Resume };

// What the scroll view shows, in the units the rules use.
struct FollowView {
    double cx = 0;          // content x offset
    double cy = 0;          // content y offset
    double width = 0;       // W: width of the visible bounds
    double height = 0;      // H: height of the visible bounds
    double leftHidden = 0;  // lh
    double unscaledX = 0;   // u: the unscaled content x offset
    float zoom = 1;         // z, never 0 (the magnification query's value)
};

struct ScrollRequest {
    double x = 0;
    double y = 0;
    float duration = 0;
    bool operator==(const ScrollRequest&) const = default;
};

// The systems and pages of a page-view song as the main thread last saw them.
struct SystemSnapshot {
    int32_t viewMode = 1;
    int32_t currentPage = 1;
    int32_t pageCount = 1;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int32_t leftMargin = 0;          // GetSystemLeftMargin of system 0, score units
    int32_t drawingSystemHeight = 250;
    std::vector<int32_t> pageFirstBeats;  // index = page; index 0 unused
    std::vector<int32_t> beatSystems;     // index = beat
    std::vector<int32_t> systemTops;      // on the current page
    std::vector<int32_t> systemHeights;

    int32_t PageFirstBeat(int32_t page) const;
    int32_t BeatSystem(int32_t beat) const;
    int32_t SystemTop(int32_t system) const;
    int32_t SystemHeight(int32_t system) const;

    // Read on the main thread from the song.
    static SystemSnapshot FromSong(Song& song);
};

// Published whole by the main thread, read whole by a tick without copying
// the lists (a tick allocates nothing).
class SystemSnapshotHolder {
public:
    void Publish(SystemSnapshot snapshot);
    std::shared_ptr<const SystemSnapshot> Read() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const SystemSnapshot> m_snapshot = std::make_shared<const SystemSnapshot>();
};

// The right limit R(k): each step truncated as the rules say. `margin` is
// the left margin of system 0 already divided by the zoom.
int32_t RightLimit(const FollowView& view, int32_t k, double margin);

// Panorama view. `scrollPointX` is the play scrolling point's x.
std::optional<ScrollRequest> PanoramaFollow(FollowTick tick, const FollowView& view, int32_t x, int32_t previousX,
                                            double scrollPointX, double margin);

// The driver's page-view state, carried from tick to tick.
struct PageFollowState {
    int32_t page = 1;
    int32_t nextPageFirstBeat = 2147483647;
    int32_t systemHeight = 0;
};

// What a page-view tick decided besides its scroll request.
struct PageFollowResult {
    std::optional<ScrollRequest> request;
    bool nextPage = false;          // fire the page-turn event on the main queue
    std::optional<int32_t> goToPage; // go back to this page on the main queue
};

// Page view. `beat` is the record's current beat, `nextX` its next x.
PageFollowResult PageFollow(FollowTick tick, const FollowView& view, const SystemSnapshot& systems,
                            PageFollowState& state, int32_t beat, int32_t x, int32_t previousX, int32_t nextX);

} // namespace CantavoCore
