/*
 * Finds the next passage in a song that matches a copy of the selected one, then selects it and
 * scrolls to it. FindNext drives the search: it checks that the remembered position still holds,
 * turns the pattern into lists of pitches, durations and intervals, and tries candidates one after
 * another with Check. Pattern, position and staff stamps live on between calls, so repeated calls
 * step from match to match. An edit resets the position, while another song resets everything.
 */
#include "notation/FindPassage.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>

namespace CantavoCore {

const char* const kFindNoMatchText = "(No match found)";
const char* const kFindMatchText = "(Matching passage is selected)";
const char* const kFindNeedsSelectionText = "(Please select a passage before choosing the Find command)";

namespace {

bool IsNote(const StaffItem* item) { return item && item->kind == kStaffItemNote; }

// The note itself, else the next note after it.
StaffItem* NoteFrom(StaffItem* item)
{
    if (!item)
        return nullptr;
    return IsNote(item) ? item : item->GetNextNote();
}

uint16_t PitchOf(StaffItem* item) { return static_cast<uint16_t>(item->GetPitch()); }

int PitchClass(uint16_t pitch) { return PitchSlot(pitch); }

} // namespace

// With conditions 0 only useTonalIntervals is on, and Check then accepts its candidate as it
// stands.
FindOptions FindOptions::FromConditions(uint8_t conditions)
{
    FindOptions options;
    options.matchStartingPitch = (conditions & kFindStartingPitch) != 0;
    options.matchMelodicShape = (conditions & kFindMelodicShape) != 0;
    // The tonal button is on exactly when the real one is off.
    options.useTonalIntervals = (conditions & kFindRealIntervals) == 0;
    options.matchPitchClasses = (conditions & kFindPitchClasses) != 0;
    options.matchRhythm = (conditions & kFindRhythm) != 0;
    return options;
}

FindPassage::~FindPassage() { FreePattern(); }

// Forgets first even when given the same song, so a new pattern is taken at the next search.
void FindPassage::SetSong(Song* song)
{
    Forget();
    m_song = song;
    if (song) {
        m_songSerial = song->serial;
        m_staffListGeneration = song->undo.staffListGeneration;
        m_stamp = StampOf(song);
    }
}

void FindPassage::Forget()
{
    FreePattern();
    m_song = nullptr;
    m_songSerial = 0;
    m_stamp.clear();
    m_staffListGeneration = 0;
    m_first_item_for_search = nullptr;
    m_match_start = nullptr;
    m_pitch_list.clear();
    m_rhythm_list.clear();
    m_interval_list.clear();
}

void FindPassage::FreePattern()
{
    // The pattern is this object's own copy. The null pointer afterwards prevents a second delete
    // and makes FindNext take a new pattern.
    StaffItem::DeleteChain(m_pattern);
    m_pattern = nullptr;
}

// Stamps follow the order of the staves, so a reordered staff list also compares as changed.
std::vector<FindPassage::StaffStamp> FindPassage::StampOf(Song* song) const
{
    std::vector<StaffStamp> stamp;
    stamp.reserve(song->staves.size());
    for (Staff* staff : song->staves)
        stamp.push_back({staff, staff->generation});
    return stamp;
}

// Walks the items of every staff until it finds the address, so the cost grows with the song.
bool FindPassage::StillInStaff(StaffItem* item) const
{
    // Compared by address only, so a freed item is never read.
    if (!item || !m_song)
        return false;
    for (Staff* staff : m_song->staves)
        for (StaffItem* linked = staff->firstItem; linked; linked = linked->GetNext())
            if (linked == item)
                return true;
    return false;
}

bool FindPassage::CanSearch(Song* song) { return song && (song->HasSelectedNotes() || song->HasSelectedRests()); }

const char* FindPassage::MessageFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Match:
        return kFindMatchText;
    case Outcome::NoMatch:
        return kFindNoMatchText;
    case Outcome::NoSong:
        break;
    }
    return "";
}

// The interval from a to b with its direction as the sign: a size of 4 becomes -4 when b is lower,
// and equal pitches keep the sign they got.
int16_t FindPassage::IntervalValue(ChordIdentifier& identifier, uint16_t a, uint16_t b, bool tonal)
{
    uint16_t pitches[6] = {a, b, 0, 0, 0, 0};
    int size;
    if (tonal) {
        size = identifier.GetIntervalNumber(pitches);
    } else {
        const int code = identifier.IntervalCode(pitches);
        // Codes above the offset are brought down by it, so offset + 4 and plain 4 both give 4.
        size = code > kIntervalCodeOffset ? code - kIntervalCodeOffset : code;
    }
    if (static_cast<int16_t>(b) < static_cast<int16_t>(a))
        size = -size;
    return static_cast<int16_t>(size);
}

void FindPassage::TakePattern(Song* song)
{
    FreePattern();
    // The staff of the first selected item, where the search starts too.
    StaffItem* first = song->GetFirstSelectedItem();
    if (first && first->staff)
        m_pattern = first->staff->CopySelectedItems();
}

// Runs at each search because the tonal option may have changed while the pattern stayed. Rests
// count for rhythm only: note, rest, note, note gives three pitches, four durations and two
// intervals.
void FindPassage::BuildLists(ChordIdentifier& identifier)
{
    m_pitch_list.clear();
    m_rhythm_list.clear();
    m_interval_list.clear();
    for (StaffItem* item = m_pattern; item; item = item->NextNoteOrRest()) {
        if (item->kind == kStaffItemNote)
            m_pitch_list.push_back(PitchOf(item));
        if (IsNoteOrRestKind(item->kind))
            m_rhythm_list.push_back(item->GetDurationCode());
    }
    for (size_t i = 1; i < m_pitch_list.size(); ++i)
        m_interval_list.push_back(IntervalValue(identifier, m_pitch_list[i - 1], m_pitch_list[i], m_use_tonal_intervals));
}

// Every enabled test must pass. start and end are written only on success, and candidate must not
// be null.
bool FindPassage::Check(ChordIdentifier& identifier, StaffItem* candidate, StaffItem** start, StaffItem** end)
{
    StaffItem* s = candidate;
    StaffItem* last = candidate;
    // Moves forward from the candidate to the first note of the wanted pitch class, so the match
    // may start later than the candidate. The other tests then judge that note alone.
    if (m_match_starting_pitch && !m_pitch_list.empty()) {
        const int wanted = PitchClass(m_pitch_list.front());
        StaffItem* note = NoteFrom(candidate);
        while (note && PitchClass(PitchOf(note)) != wanted)
            note = note->GetNextNote();
        if (!note)
            return false;
        s = last = note;
    }
    // The rhythm and pitch class tests begin at from. The shape test may move it on from a rest to
    // the next note, while s stays the reported start.
    StaffItem* from = s;
    if (m_match_melodic_shape) {
        StaffItem* n = NoteFrom(s);
        if (!n)
            return false;
        from = n;
        StaffItem* m = n->GetNextNote();
        if (!m)
            return false;
        last = m;
        if (PitchOf(n) != 0 && PitchOf(m) != 0) {
            // Two intervals need three notes: i = 0 and i = 1 compare, then i = 2 ends the loop
            // with last on the third note. If the notes run out after the first interval, 1 < 2
            // rejects the candidate; after the second, the match stands.
            for (size_t i = 0;; ++i) {
                if (i >= m_interval_list.size()) {
                    last = n;
                    break;
                }
                if (IntervalValue(identifier, PitchOf(n), PitchOf(m), m_use_tonal_intervals) != m_interval_list[i])
                    return false;
                n = m;
                last = n;
                m = m->GetNextNote();
                if (!m) {
                    if (i + 1 < m_interval_list.size())
                        return false;
                    break;
                }
                if (PitchOf(n) == 0)
                    break;
            }
        }
    }
    // Compares durations item by item, rests included; running out of items before the list ends
    // is a failure.
    if (m_match_rhythm) {
        StaffItem* item = from;
        for (size_t i = 0; i < m_rhythm_list.size(); ++i) {
            if (!item || item->GetDurationCode() != m_rhythm_list[i])
                return false;
            last = item;
            item = item->NextNoteOrRest();
        }
    }
    // Steps from note to note, so rests in between do not matter here.
    if (m_match_pitch_classes) {
        StaffItem* note = NoteFrom(from);
        for (size_t i = 0; i < m_pitch_list.size(); ++i) {
            if (!note || PitchClass(PitchOf(note)) != PitchClass(m_pitch_list[i]))
                return false;
            last = note;
            note = note->GetNextNote();
        }
    }
    *start = s;
    *end = last;
    return true;
}

FindPassage::Outcome FindPassage::FindNext(Song* song, const FindOptions& options)
{
    // BuildLists and Check read the options from these members, so they are set before either
    // runs.
    m_match_starting_pitch = options.matchStartingPitch;
    m_match_melodic_shape = options.matchMelodicShape;
    m_use_tonal_intervals = options.useTonalIntervals;
    m_match_pitch_classes = options.matchPitchClasses;
    m_match_rhythm = options.matchRhythm;
    if (!song)
        return Outcome::NoSong;

    // Another song: a fresh search with a new pattern. The music changed
    // since the last search: the position may name an item that is gone, so
    // the search starts again from the selection; the pattern is a copy of
    // its own and stays.
    if (song != m_song || song->serial != m_songSerial) {
        SetSong(song);
    } else {
        const std::vector<StaffStamp> now = StampOf(song);
        // The size comparison must come before std::equal, which reads as many stamps from m_stamp
        // as now holds.
        const bool same = song->undo.staffListGeneration == m_staffListGeneration && now.size() == m_stamp.size() &&
                          std::equal(now.begin(), now.end(), m_stamp.begin(), [](const StaffStamp& x, const StaffStamp& y) {
                              return x.staff == y.staff && x.generation == y.generation;
                          });
        if (!same) {
            m_first_item_for_search = nullptr;
            m_staffListGeneration = song->undo.staffListGeneration;
            m_stamp = now;
        }
    }
    if (m_first_item_for_search && !StillInStaff(m_first_item_for_search))
        m_first_item_for_search = nullptr;
    // Later searches keep the first pattern, even though the selection has moved on to a match.
    if (!m_pattern)
        TakePattern(song);

    m_match_start = nullptr;
    StaffItem* startItem = m_first_item_for_search ? m_first_item_for_search : song->GetFirstSelectedItem();
    ChordIdentifier identifier(::GetCurrentActivity());
    // Set before BuildLists, so that pattern and candidates are measured by the same identifier in
    // the same mode.
    identifier.intervalMode = 1;
    BuildLists(identifier);
    if (!startItem)
        return Outcome::NoMatch;

    // Skips what is still selected, so the search does not begin inside the passage it came from
    // or the match just found.
    StaffItem* candidate = startItem;
    while (candidate && (!IsNoteOrRestKind(candidate->kind) || candidate->IsAnySelected()))
        candidate = candidate->NextNoteOrRest();
    // With nothing left to try, the end of the last match becomes the candidate. On a first search
    // that is null, and the result is NoMatch.
    if (!candidate)
        candidate = m_first_item_for_search;

    StaffItem* matchStart = nullptr;
    StaffItem* matchEnd = nullptr;
    // Runs forward only, without wrapping to the beginning. A failed search leaves the stored
    // position as it was.
    for (; candidate; candidate = candidate->NextNoteOrRest())
        if (Check(identifier, candidate, &matchStart, &matchEnd))
            break;
    if (!candidate)
        return Outcome::NoMatch;

    // Selects both ends and the notes and rests between them.
    for (StaffItem* item = matchStart; item; item = item->NextNoteOrRest()) {
        item->Select();
        if (item == matchEnd)
            break;
    }
    ScrollTo(song, matchStart);
    song->Refresh();
    m_match_start = matchStart;
    // The next search starts from this end and passes over it while it is selected.
    m_first_item_for_search = matchEnd;
    // Going to the match's page may lay the score out again; what counts as
    // an edit from here on is measured from now.
    m_staffListGeneration = song->undo.staffListGeneration;
    m_stamp = StampOf(song);
    return Outcome::Match;
}

void FindPassage::ScrollTo(Song* song, StaffItem* item)
{
    // The drawn frame is empty until the item was first drawn; its layout
    // place is always known.
    if (song->layout.viewMode == 2) {
        const int32_t page = song->GetPageOfPosition(item->layoutX);
        if (page > 0)
            song->GoToPage(page);
    }
    // Read after the page change, which may have moved the item. A layoutX of 400 with a margin of
    // 30 gives 430, and the goal lies 50 to its left at 380.
    const double x = static_cast<double>(item->layoutX) + song->GetSystemLeftMargin(item->systemIndex);
    ::SetScrollGoal(x - 50, 0, 0.5f);
    ::ScrollToGoal();
}

} // namespace CantavoCore
