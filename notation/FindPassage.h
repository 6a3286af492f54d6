#pragma once
// The search behind the "Find Passage" panel: in the staff of the selection,
// the next passage that agrees with the selected one in the chosen respects
// (starting pitch class, melodic shape by real or tonal intervals, pitch
// classes, rhythm). The panel owns one searcher; everything runs on the main
// thread.
//
// The searcher keeps its pattern as a chain of its own (the user's clipboards
// stay as they are) and keeps it across option changes, so matches that stay
// selected never grow the pattern. It works on the hub's current song: a
// different song means a new pattern from the selection, an edit of the song
// a new start from the selection; the item it continues after is checked to
// be still in its staff before it is read.

#include <cstdint>
#include <string>
#include <vector>

namespace CantavoCore {

class ChordIdentifier;
class Song;
class Staff;
class StaffItem;

// Option bits of the find conditions.
enum FindCondition : uint8_t {
    kFindStartingPitch = 1,
    kFindMelodicShape = 2,
    kFindRealIntervals = 4,
    kFindTonalIntervals = 8,
    kFindPitchClasses = 16,
    kFindRhythm = 32,
};
// Starting pitch, melodic shape, real intervals and rhythm.
constexpr uint8_t kDefaultFindConditions = 39;

extern const char* const kFindNoMatchText;
extern const char* const kFindMatchText;
extern const char* const kFindNeedsSelectionText;

// The options of one search, as the panel's buttons show them.
struct FindOptions {
    bool matchStartingPitch = false;
    bool matchMelodicShape = false;
    bool useTonalIntervals = false;
    bool matchPitchClasses = false;
    bool matchRhythm = false;

    static FindOptions FromConditions(uint8_t conditions);
};

class FindPassage {
public:
    enum class Outcome { NoSong, NoMatch, Match };

    FindPassage() = default;
    ~FindPassage();
    FindPassage(const FindPassage&) = delete;
    FindPassage& operator=(const FindPassage&) = delete;

    // A new song to search: the next search is fresh and takes its pattern
    // from the selection.
    void SetSong(Song* song);
    Song* GetSong() const { return m_song; }
    // An option changed: the next search starts again from the selection,
    // with the pattern already taken.
    void Restart() { m_first_item_for_search = nullptr; }
    // Forgets pattern and position (the song went away).
    void Forget();

    // One press of "Find next" on `song` (the hub's current song; null does
    // nothing). On a match the passage is selected, the view is asked to
    // scroll to it and the song redrawn.
    Outcome FindNext(Song* song, const FindOptions& options);
    static const char* MessageFor(Outcome outcome);

    // Whether the song has a selected note or rest, which a search needs.
    static bool CanSearch(Song* song);

    // The interval value of a pair of pitch codes: the interval's size
    // (real: quality and size, tonal: the generic number), negated when b
    // lies lower than a; 0 when a pitch is 0.
    static int16_t IntervalValue(ChordIdentifier& identifier, uint16_t a, uint16_t b, bool tonal);

    // ---- what the last search found and used
    StaffItem* MatchStart() const { return m_match_start; }
    StaffItem* MatchEnd() const { return m_first_item_for_search; }
    const std::vector<uint16_t>& PitchList() const { return m_pitch_list; }
    const std::vector<uint16_t>& RhythmList() const { return m_rhythm_list; }
    const std::vector<int16_t>& IntervalList() const { return m_interval_list; }
    bool HasPattern() const { return m_pattern != nullptr; }

private:
    struct StaffStamp {
        Staff* staff;
        uint64_t generation;
    };
    std::vector<StaffStamp> StampOf(Song* song) const;
    bool StillInStaff(StaffItem* item) const;
    void TakePattern(Song* song);
    void FreePattern();
    void BuildLists(ChordIdentifier& identifier);
    // The candidate's passage when it passes every enabled check.
    bool Check(ChordIdentifier& identifier, StaffItem* candidate, StaffItem** start, StaffItem** end);
    void ScrollTo(Song* song, StaffItem* item);

    Song* m_song = nullptr;              // the song the pattern and position belong to
    uint64_t m_songSerial = 0;           // ... and its serial, for a new song at the same address
    uint64_t m_staffListGeneration = 0;
    std::vector<StaffStamp> m_stamp;     // the song's staves and their edit generations
    StaffItem* m_pattern = nullptr;      // owned chain: copies of the selected passage
    std::vector<uint16_t> m_pitch_list;
    std::vector<uint16_t> m_rhythm_list;
    std::vector<int16_t> m_interval_list;
    StaffItem* m_first_item_for_search = nullptr; // end of the last match; null for a fresh start
    StaffItem* m_match_start = nullptr;
    bool m_match_starting_pitch = false;
    bool m_match_melodic_shape = false;
    bool m_use_tonal_intervals = false;
    bool m_match_pitch_classes = false;
    bool m_match_rhythm = false;
};

} // namespace CantavoCore
