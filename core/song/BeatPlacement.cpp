// Placing a staff's items at their beats: see BeatPlacement.h.

#include "core/song/BeatPlacement.h"

#include "core/items/ChordMembers.h"
#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace CantavoCore {

namespace {

constexpr uint32_t kFlagDirectionTempo = 1u << 8;
constexpr uint32_t kFlagCentredRest = 1u << 1;
constexpr int kTempoBetweenItemsA = 138;
constexpr int kTempoBetweenItemsB = 139;
constexpr int kTempoOnNote = 207;
constexpr int32_t kGraceGapAfterBar = 5;

// The tempo period a direction's percentage gives the song's tempo.
int DirectionTempo(const Song* song, StaffItem* direction)
{
    const int percent = direction->GetTempoValue();
    if (percent <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(song->playback.tempoPeriod) / (percent / 100.0));
}

// The least x at which the notes of a chord inside its beat stand clear of
// the rests their voices show before them in that beat; INT32_MIN when none
// does. A rest's glyph can be wider than its share of the beat.
int32_t ClearOfShownRestsBefore(StaffItem* chord)
{
    constexpr int32_t kGap = 2;
    int32_t least = INT32_MIN;
    for (StaffItem* member = chord->GetChordHead(); member; member = member->GetNextInChord()) {
        if (member->kind != kStaffItemNote)
            continue;
        // Mostly a note comes before in the voice: only another kind is
        // looked at as a rest.
        StaffItem* before = ChordMembers::PreviousNoteOrRestOfVoice(member, member->GetVoice());
        auto* rest = before && before->kind != kStaffItemNote ? dynamic_cast<StaffItemRest*>(before) : nullptr;
        if (!rest || (rest->flags & (kItemHidden | kItemMeasureFiller | kItemVisualOnly)) ||
            rest->beatNumber != chord->beatNumber)
            continue;
        const int32_t right = rest->GetChordHead()->layoutX + static_cast<int32_t>(std::ceil(rest->DrawnGlyphSize().width));
        least = std::max(least, right + kGap);
    }
    return least;
}

// The least room any note of the chord from `first` takes before the next.
int32_t LeastRoomOfChord(StaffItem* first)
{
    int32_t least = 0;
    for (StaffItem* member = first; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            least = std::max(least, static_cast<StaffItemNote*>(member)->LeastRoomAfter());
    return least;
}

// The placement may move beats of this staff's items: free-space walks on
// it read the chain itself meanwhile, and its index is read again
// afterwards when a beat moved.
class Placing {
public:
    explicit Placing(Staff& placed) : m_staff(placed), m_index(placed.freeSpaceIndex)
    {
        m_index.placing = true;
        m_index.beatsMoved = false;
        ++m_index.generation;
        if (m_staff.song) {
            m_relayoutsBefore = m_staff.song->layout.relayoutsDone;
            m_staff.song->FreeSpacePlacing(&m_staff, true);
        }
    }
    ~Placing()
    {
        if (m_index.beatsMoved) {
            m_index.built = false;
            m_staff.latestSignTimes.usable = false;
        }
        m_index.placing = false;
        // Widths, offsets and flags of the items may have changed.
        ++m_index.generation;
        // Of a bar line the placement writes its x and the width its class
        // measures (never 0); of a note its x, widths and accidental, of a
        // rest its centring, of a sign its x and the width it measures
        // (never 0), of the chain's last item its system-start mark:
        // nothing a walk from a bar line to a firm item after it reads (the
        // bar line's kind, time, offset and width, the item's beat,
        // automatic mark and width), unless it moved a beat or a relayout
        // ran inside.
        if (m_staff.song)
            m_staff.song->FreeSpacePlacing(&m_staff, false,
                                           !m_index.beatsMoved && m_staff.song->layout.relayoutsDone == m_relayoutsBefore);
    }
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;

private:
    Staff& m_staff;
    Staff::FreeSpaceIndex& m_index;
    uint32_t m_relayoutsBefore = 0;
};

} // namespace

namespace {

// Kept from staff to staff and relayout to relayout: a staff has a run a system.
template <typename Run>
std::vector<Run>& SharedRuns()
{
    thread_local std::vector<Run> runs;
    return runs;
}

} // namespace

BeatSystemRuns::BeatSystemRuns() : m_runs(SharedRuns<Run>()) { m_runs.clear(); }

void BeatSystemRuns::Write(BeatTable& grid) const
{
    for (const Run& run : m_runs)
        grid.SetBeatSystems(run.system, run.from, run.to);
}

BeatPlacement::BeatPlacement(Staff& staff, int last) : m_staff(staff), m_last(last) {}

int BeatPlacement::VoiceSlot(StaffItem* item)
{
    const int voice = item->GetVoice();
    return voice >= 1 && voice < kVoiceSlots ? voice : 0;
}

void BeatPlacement::MoveBeat(StaffItem* item, int beat)
{
    const auto moved = static_cast<int16_t>(beat);
    if (item->beatNumber != moved)
        m_staff.freeSpaceIndex.beatsMoved = true;
    item->SetBeatNumberUnchecked(moved);
}

int32_t BeatPlacement::GraceRoomBeforeItsNote(StaffItem* grace) const
{
    int32_t widths = 0;
    for (StaffItem* item = grace; item; item = item->GetNext()) {
        if (!IsNoteOrRestKind(item->kind) && item->kind != kStaffItemChordHeadWithoutGlyph)
            continue;
        if (item->IsGrace()) {
            widths += item->CalculateWidth();
            continue;
        }
        return item->GetBeatOffset() == 0 ? m_grid->GetBeatPosition(item->beatNumber) - widths : INT_MAX;
    }
    return INT_MAX;
}

void BeatPlacement::Run()
{
    const Placing placing(m_staff);
    m_staff.layoutWidth = 0;
    m_song = m_staff.song;
    m_grid = m_song ? m_song->beatTable : nullptr;
    m_staff.placedBars.bars.clear();
    m_staff.placedBars.whole = false;
    m_chainBefore = m_staff.chainChanges;
    m_fromFirst = m_staff.timingStart && m_staff.timingStart == m_staff.firstItem;
    if (m_fromFirst && m_grid) {
        m_systems.emplace();
        m_recordingOnWalk = true;
        m_relayoutsBefore = m_song->layout.relayoutsDone;
    }
    if (m_staff.timingStart && m_grid) {
        Walk();
        m_staff.placedBars.whole = m_fromFirst && !m_stopped && m_staff.chainChanges == m_chainBefore;
        m_staff.placedBars.chainChanges = m_staff.chainChanges;
    }
    Finish();
    if (!WriteRecordedSystems()) {
        m_systems.reset();
        m_staff.RecordBeatSystems();
    }
}

bool BeatPlacement::WriteRecordedSystems()
{
    // A changed chain, or a layout run from inside the placement's end,
    // leaves items the walk read otherwise than they stand now.
    if (!m_systems || m_staff.chainChanges != m_chainBefore || m_song->layout.relayoutsDone != m_relayoutsBefore ||
        m_song->beatTable != m_grid)
        return false;
    for (StaffItem* item = m_systems->Last() ? m_systems->Last()->GetNext() : m_staff.firstItem; item;
         item = item->GetNext()) {
        PrefetchChainAhead(m_staff, item);
        m_systems->Take(item);
    }
    m_systems->Write(*m_grid);
    return true;
}

StaffItem* BeatPlacement::StandIn(StaffItem* item) const
{
    if (item->kind == kStaffItemChordHeadWithoutGlyph && item->GetNextInChord())
        return item->GetNextInChord();
    return item;
}

bool BeatPlacement::IsTempoDirection(StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection &&
           (item->itemCode == kTempoOnNote || item->itemCode == kTempoBetweenItemsA ||
            item->itemCode == kTempoBetweenItemsB);
}

StaffItem* BeatPlacement::NoteOrRest(StaffItem* current)
{
    if (current->kind == kStaffItemRest) {
        current->flags &= ~kFlagCentredRest;
        m_lastRest = current;
    }
    ++m_n;
    current->NeedsAccidental(&m_staff);
    int d = 0;
    bool still = false;
    StaffItem* const asked = current;
    const bool grace = current->IsGrace();
    if (grace) {
        if (m_x == 0)
            still = true;
        else
            d = GraceShift(current);
    } else if (const int32_t offset = current->GetBeatOffset(); offset != 0) {
        d = ShiftInsideBeat(current, offset);
    } else {
        d = m_grid->GetBeatPosition(current->beatNumber) - current->layoutX;
    }
    if (!still && d != 0) {
        StaffItem* head = StandIn(current->GetChordHead());
        if (head != current && IsNoteOrRestKind(head->kind) && head->beatNumber > current->beatNumber &&
            head->GetBeatOffset() == 0)
            return nullptr;
        int moved = head->layoutX + d;
        if (moved < 0)
            moved = 0;
        head->SetLayoutX(moved);
        current = head;
    }
    m_lastPlaced = current;
    if (current == asked ? !grace : !current->IsGrace())
        m_lastInVoice[VoiceSlot(current)] = current;
    return current;
}

void BeatPlacement::OtherItem(StaffItem* current)
{
    if (current->HasWidth())
        current->SetLayoutX(m_x);
    else if (m_lastSpaced)
        current->SetLayoutX(m_lastSpaced->layoutX + m_lastSpaced->GetX());
}

void BeatPlacement::Advance(StaffItem* current)
{
    m_x = current->layoutX;
    const bool sign = current->kind == kStaffItemClef || current->kind == kStaffItemKeySignature ||
                      current->kind == kStaffItemTimeSignature;
    if (sign)
        m_x += current->GetX();
    if (sign && !m_seenBar) {
        m_x += current->kind == kStaffItemClef           ? m_song->GetMaxClefWidth()
               : current->kind == kStaffItemKeySignature ? m_song->GetMaxKeySignatureWidth()
                                                         : m_song->GetMaxTimeSignatureWidth();
    } else if (current->kind == kStaffItemBar && (current->flags & kItemSystemHeader)) {
        m_x += 20;
    } else if (!(current->flags & kItemSystemHeader)) {
        m_x += current->width;
    }
    m_lastSpaced = current;
    m_prevX = current->layoutX;
}

void BeatPlacement::Walk()
{
    StaffItem* const start = m_staff.timingStart;
    m_x = start->layoutX;
    m_prevX = start->HasWidth() ? m_x : 0;
    m_pageView = m_song->layout.viewMode == kPageView;
    for (StaffItem *item = start, *next = nullptr; item; item = next) {
        PrefetchChainAhead(m_staff, item);
        if (m_fromFirst && item->kind == kStaffItemBar)
            m_staff.placedBars.bars.push_back(item);
        if (item == m_barAhead)
            m_barAheadKnown = false;
        m_item = item;
        StaffItem* current = StandIn(item);
        m_walked = current;

        const bool tempo = IsTempoDirection(current);
        if (tempo) {
            TempoDirection(current);
        } else if (IsNoteOrRestKind(current->kind) && !(current->flags & kItemVisualOnly)) {
            current = NoteOrRest(current);
            if (!current) {
                m_stopped = true;
                break;
            }
        } else if (current->kind != kStaffItemBar) {
            OtherItem(current);
        }
        if (current->kind == kStaffItemBar)
            BarLine(current);
        if (current->HasWidth() && !tempo)
            Advance(current);
        next = item->GetNext();
        // The placement's end marks the last item walked, when it ends the
        // chain, as a system start: such an item is read after it.
        if (m_recordingOnWalk) {
            if (next && (m_walked == item || m_walked->GetNext()))
                m_systems->Take(item);
            else
                m_recordingOnWalk = false;
        }
        if (current->beatNumber >= m_last) {
            m_stopped = true;
            break;
        }
    }
}

void BeatPlacement::TempoDirection(StaffItem* current)
{
    const bool visualOnly = (current->flags & kItemVisualOnly) != 0;
    current->SetLayoutX(current->GetX() + m_prevX);
    if (current->itemCode == kTempoOnNote) {
        if (!(current->flags & kFlagDirectionTempo) || visualOnly)
            return;
        int beat = m_grid->FindNearestBeat(current->layoutX);
        // A mark at the start of a system acts from the system's first
        // beat, as it does in panorama: the beat before the system would
        // play the last beat of the system before at the new tempo.
        const int systemStart = m_song->GetSystemStartPosition(current->systemIndex);
        if (m_pageView && current->layoutX <= systemStart) {
            beat = m_grid->FindBeatAtPosition(systemStart);
            if (m_grid->GetBeatPosition(beat) < systemStart)
                ++beat;
        }
        MoveBeat(current, beat);
        m_grid->ApplyTempoAtBeat(DirectionTempo(m_song, current), beat, 2);
        return;
    }
    if (m_lastSpaced) {
        // The mark stands over the item it follows.
        StaffItemMarks& marks = current->EditMarks();
        marks.frameRect = m_lastSpaced->Marks().frameRect;
        marks.frameRect.origin.x += current->GetX();
        marks.frameRect.origin.y = marks.verticalOffset + m_staff.yPosition;
    }
    MoveBeat(current, m_grid->FindNearestBeat(current->layoutX));
    if (!visualOnly)
        m_grid->ApplyTempoAtBeat(DirectionTempo(m_song, current), current->beatNumber, 1);
}

int32_t BeatPlacement::GraceShift(StaffItem* current)
{
    // After a bar line or a system's header a grace stands right before its
    // note: the bar line stands right before the note's beat (and may yet be
    // moved to line up with the other staves'); elsewhere it stands after
    // what comes before it, never past its note.
    const int32_t room = GraceRoomBeforeItsNote(current);
    const bool afterHeader = m_lastSpaced && (m_lastSpaced->flags & kItemSystemHeader);
    const bool afterBar = m_lastSpaced && m_lastSpaced->kind == kStaffItemBar && !afterHeader;
    const int32_t placed = current->GetX() + m_x;
    int32_t at = std::min(placed, room);
    if (afterHeader && room != INT_MAX)
        at = room;
    else if (afterBar && room != INT_MAX)
        at = std::max(room, m_lastSpaced->layoutX + kGraceGapAfterBar); // never over the bar line
    return at - current->layoutX;
}

int32_t BeatPlacement::ShiftInsideBeat(StaffItem* current, int32_t offset)
{
    // An item inside its beat stands in proportion to its offset across the
    // room the beat leaves free.
    const int32_t beatTicks = current->GetBeatTicks();
    int32_t free = m_song->GetFreeSpaceInBeat(current);
    // The bar line that ends a system keeps its place at the system's end
    // while the pages wait for their layout, and the next beat opens the
    // next system, after its header: the notes inside the system's last beat
    // stand before that bar line, not in the room up to the next beat.
    // Only while the pages wait is the bar line looked for.
    if (StaffItem* bar = m_song->IsPageLayoutPending() ? BarAfter(current) : nullptr;
        bar && bar->beatNumber == current->beatNumber && (bar->flags & kItemSystemStart) && bar->GetNext()) {
        const int32_t beyond = m_grid->GetBeatPosition(current->beatNumber + 1) - (bar->layoutX + bar->width);
        if (beyond > 0)
            free -= beyond;
    }
    const double within = beatTicks > 0 ? static_cast<double>(offset) / beatTicks * (free - 4) : 0.0;
    int32_t d = static_cast<int>(std::trunc(m_grid->GetBeatPosition(current->beatNumber) + within +
                                            m_song->GetKeyedValue(current->GetTime()) - current->layoutX));
    if (const int32_t clear = ClearOfShownRestsBefore(current); clear != INT32_MIN)
        d = std::max(d, clear - current->layoutX);
    // The share of the beat never sets a note closer to the note before it
    // in its voice than that one's ink needs: a tuplet across beats would
    // otherwise set heads on top of each other.
    if (StaffItem* before = m_lastInVoice[VoiceSlot(current)])
        d = std::max(d, before->layoutX + LeastRoomOfChord(before) - current->layoutX);
    return d;
}

StaffItem* BeatPlacement::BarAfter(StaffItem* current)
{
    // The walk moves forward only, so the bar line ahead of it is looked
    // for once a measure, not from every note: a long staff whose bar lines
    // are not made yet (an import's first layout) would be walked to its end
    // from each note.
    if (current->GetChordHead() != m_item)
        return current->NextBar();
    if (!m_barAheadKnown || m_barAheadChanges != m_staff.chainChanges) {
        m_barAhead = current->NextBar();
        m_barAheadKnown = true;
        m_barAheadChanges = m_staff.chainChanges;
    }
    return m_barAhead;
}

void BeatPlacement::BarLine(StaffItem* current)
{
    // A measure's only rest stands mid-measure, the first measure's (at
    // beat 1) as every other.
    if (m_n == 1 && m_lastRest && m_lastRest->beatNumber >= 1) {
        m_lastRest->flags |= kFlagCentredRest;
        m_centred = m_lastRest;
    }
    int barX = 0;
    if (m_lastPlaced) {
        if (current->flags & kItemSystemHeader) {
            MoveBeat(current, m_lastPlaced->beatNumber + 1);
            barX = current->layoutX;
        } else {
            const int b = current->beatNumber;
            barX = m_grid->GetBeatPosition(b + 1) - current->width + current->GetX();
            if (!m_pageView || !(current->flags & kItemSystemStart))
                barX -= m_song->GetKeyedValue(current->GetTime());
            barX -= m_grid->GetSignatureSpace(b + 1);
            // A bar line inside a beat follows the note before it.
            if (m_lastPlaced->HasWidth() && current->GetBeatOffset() != 0)
                barX = m_lastPlaced->layoutX + m_lastPlaced->width;
        }
    } else {
        barX = current->GetX() + m_x;
    }
    // A system-break bar line keeps its place while the pages wait for
    // their layout, except at the very end.
    if (!(m_song->IsPageLayoutPending() && (current->flags & kItemSystemStart) && current->GetNext()))
        current->SetLayoutX(barX);
    if (m_centred)
        m_centred->ComputeCentringShift();
    m_centred = nullptr;
    m_lastRest = nullptr;
    m_n = 0;
    m_seenBar = true;
}

void BeatPlacement::Finish()
{
    Staff& staff = m_staff;
    if (m_last == Song::kWholeRange) {
        if (!staff.lastItem)
            staff.lastItem = m_walked;
        staff.contentEnd = m_walked ? m_walked->layoutX + m_walked->width : 0;
        staff.layoutWidth = staff.contentEnd;
    }
    if (m_walked && !m_walked->GetNext())
        m_walked->SetFlag16();
    staff.layoutWidth = std::max(staff.layoutWidth, staff.contentEnd);
    if (m_song && ::GetCurrentSong() == m_song && m_song->layout.viewMode == kPanoramaView &&
        staff.contentEnd > ::NotationViewFrame())
        ::ChangeViewWidth(staff.contentEnd + 400);
}

} // namespace CantavoCore
