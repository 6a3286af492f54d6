// Placing a staff's items at their beats once the song's grid is final:
// notes and rests move to their beats' positions, bar lines to the ends of
// their measures, signs after the item before them and tempo directions to
// their beats; the beat table learns the tempo changes and every beat's
// system.

#include "core/items/ChordMembers.h"
#include "core/items/StaffItem.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace CantavoCore {

namespace {

constexpr uint32_t kFlagDirectionTempo = 1u << 8;
constexpr uint32_t kFlagCentredRest = 1u << 1;
constexpr uint32_t kFlagVisualOnly = 1u << 23;
constexpr uint32_t kFlagSystemStartItem = 1u << 26;
constexpr uint32_t kFlagSystemBreak = kItemSystemStart;  // bit 16: the system ends after the item
constexpr int16_t kKindChordHeadWithoutGlyph = 16;
constexpr int kTempoBetweenItemsA = 138;
constexpr int kTempoBetweenItemsB = 139;
constexpr int kTempoOnNote = 207;
constexpr int32_t kGraceGapAfterBar = 5;

bool IsTempoBetweenItems(StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection &&
           (item->itemCode == kTempoBetweenItemsA || item->itemCode == kTempoBetweenItemsB);
}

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
        auto* rest = dynamic_cast<StaffItemRest*>(ChordMembers::PreviousNoteOrRestOfVoice(member, member->GetVoice()));
        if (!rest || (rest->flags & (kItemHidden | kItemMeasureFiller | kFlagVisualOnly)) ||
            rest->beatNumber != chord->beatNumber)
            continue;
        const int32_t right = rest->GetChordHead()->layoutX + static_cast<int32_t>(std::ceil(rest->DrawnGlyphSize().width));
        least = std::max(least, right + kGap);
    }
    return least;
}

// Voices 1 to 8, and 0 for any other.
constexpr int kVoiceSlots = 9;
int VoiceSlot(StaffItem* item)
{
    const int voice = item->GetVoice();
    return voice >= 1 && voice < kVoiceSlots ? voice : 0;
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

} // namespace

void Staff::PlaceItemsAtBeats(int /*first*/, int last)
{
    // The placement may move beats of this staff's items: free-space walks
    // on it read the chain itself meanwhile, and its index is read again
    // afterwards when a beat moved.
    struct Placing {
        Staff& staff;
        FreeSpaceIndex& index;
        explicit Placing(Staff& placed) : staff(placed), index(placed.freeSpaceIndex)
        {
            index.placing = true;
            index.beatsMoved = false;
            ++index.generation;
            if (staff.song)
                staff.song->FreeSpacePlacing(&staff, true);
        }
        ~Placing()
        {
            if (index.beatsMoved) {
                index.built = false;
                staff.latestSignTimes.usable = false;
            }
            index.placing = false;
            // Widths, offsets and flags of the items may have changed.
            ++index.generation;
            if (staff.song)
                staff.song->FreeSpacePlacing(&staff, false);
        }
    } const placing(*this);
    auto moveBeat = [this](StaffItem* item, int beat) {
        const auto moved = static_cast<int16_t>(beat);
        if (item->beatNumber != moved)
            freeSpaceIndex.beatsMoved = true;
        item->SetBeatNumberUnchecked(moved);
    };
    // The farthest right a grace note may stand: its note's place less the
    // widths of the graces from it to the note (INT_MAX without a note at
    // the start of its beat).
    const auto graceRoomBeforeItsNote = [this](StaffItem* grace) {
        int32_t widths = 0;
        for (StaffItem* item = grace; item; item = item->GetNext()) {
            if (!IsNoteOrRestKind(item->kind) && item->kind != kKindChordHeadWithoutGlyph)
                continue;
            if (item->IsGrace()) {
                widths += item->CalculateWidth();
                continue;
            }
            return item->GetBeatOffset() == 0 ? GetBeatPosition(item->beatNumber) - widths : INT_MAX;
        }
        return INT_MAX;
    };
    layoutWidth = 0;
    BeatTable* grid = song ? song->beatTable : nullptr;
    StaffItem* walked = nullptr;
    placedBars.bars.clear();
    placedBars.whole = false;
    const uint32_t chainBefore = chainChanges;
    const bool fromFirst = timingStart && timingStart == firstItem;
    bool stopped = false;
    if (timingStart && grid) {
        int x = timingStart->layoutX;
        int prevX = timingStart->HasWidth() ? x : 0;
        StaffItem* lastSpaced = nullptr;
        StaffItem* lastPlaced = nullptr;
        StaffItem* lastRest = nullptr;
        StaffItem* centred = nullptr;
        bool seenBar = false;
        int n = 0;
        const bool pageView = song->layout.viewMode == kPageView;
        // The last note or rest placed in each voice.
        StaffItem* lastInVoice[kVoiceSlots] = {};

        for (StaffItem* item = timingStart; item; item = item->GetNext()) {
            PrefetchChainAhead(*this, item);
            if (fromFirst && item->kind == kStaffItemBar)
                placedBars.bars.push_back(item);
            StaffItem* current = item;
            if (current->kind == kKindChordHeadWithoutGlyph && current->GetNextInChord())
                current = current->GetNextInChord();
            walked = current;

            if (current->kind == kStaffItemPerformanceDirection &&
                (current->itemCode == kTempoOnNote || IsTempoBetweenItems(current))) {
                const bool visualOnly = (current->flags & kFlagVisualOnly) != 0;
                current->SetLayoutX(current->GetX() + prevX);
                if (current->itemCode == kTempoOnNote) {
                    if ((current->flags & kFlagDirectionTempo) && !visualOnly) {
                        int beat = grid->FindNearestBeat(current->layoutX);
                        // A mark at the start of a system acts from the
                        // system's first beat, as it does in panorama: the
                        // beat before the system would play the last beat of
                        // the system before at the new tempo.
                        const int systemStart = song->GetSystemStartPosition(current->systemIndex);
                        if (pageView && current->layoutX <= systemStart) {
                            beat = grid->FindBeatAtPosition(systemStart);
                            if (grid->GetBeatPosition(beat) < systemStart)
                                ++beat;
                        }
                        moveBeat(current, beat);
                        grid->ApplyTempoAtBeat(DirectionTempo(song, current), beat, 2);
                    }
                } else {
                    if (lastSpaced) {
                        // The mark stands over the item it follows.
                        current->frameRect = lastSpaced->frameRect;
                        current->frameRect.origin.x += current->GetX();
                        current->frameRect.origin.y = current->verticalOffset + yPosition;
                    }
                    moveBeat(current, grid->FindNearestBeat(current->layoutX));
                    if (!visualOnly)
                        grid->ApplyTempoAtBeat(DirectionTempo(song, current), current->beatNumber, 1);
                }
            } else if (IsNoteOrRestKind(current->kind) && !(current->flags & kFlagVisualOnly)) {
                if (current->kind == kStaffItemRest) {
                    current->flags &= ~kFlagCentredRest;
                    lastRest = current;
                }
                ++n;
                current->NeedsAccidental(this);
                int d = 0;
                bool still = false;
                if (current->IsGrace()) {
                    if (x == 0)
                        still = true;
                    else {
                        // After a bar line or a system's header a grace stands
                        // right before its note: the bar line stands right
                        // before the note's beat (and may yet be moved to line
                        // up with the other staves'); elsewhere it stands after
                        // what comes before it, never past its note.
                        const int32_t room = graceRoomBeforeItsNote(current);
                        const bool afterHeader = lastSpaced && (lastSpaced->flags & kFlagSystemStartItem);
                        const bool afterBar = lastSpaced && lastSpaced->kind == kStaffItemBar && !afterHeader;
                        const int32_t placed = current->GetX() + x;
                        int32_t at = std::min(placed, room);
                        if (afterHeader && room != INT_MAX)
                            at = room;
                        else if (afterBar && room != INT_MAX)
                            at = std::max(room, lastSpaced->layoutX + kGraceGapAfterBar); // never over the bar line
                        d = at - current->layoutX;
                    }
                } else if (const int32_t offset = current->GetBeatOffset(); offset != 0) {
                    // An item inside its beat stands in proportion to its
                    // offset across the room the beat leaves free.
                    const int32_t beatTicks = current->GetBeatTicks();
                    int32_t free = song->GetFreeSpaceInBeat(current);
                    // The bar line that ends a system keeps its place at the
                    // system's end while the pages wait for their layout, and
                    // the next beat opens the next system, after its header:
                    // the notes inside the system's last beat stand before
                    // that bar line, not in the room up to the next beat.
                    if (StaffItem* bar = current->NextBar(); bar && bar->beatNumber == current->beatNumber &&
                                                             (bar->flags & kFlagSystemBreak) &&
                                                             song->IsPageLayoutPending() && bar->GetNext()) {
                        const int32_t beyond = GetBeatPosition(current->beatNumber + 1) - (bar->layoutX + bar->width);
                        if (beyond > 0)
                            free -= beyond;
                    }
                    const double within =
                        beatTicks > 0 ? static_cast<double>(offset) / beatTicks * (free - 4) : 0.0;
                    d = static_cast<int>(std::trunc(GetBeatPosition(current->beatNumber) + within +
                                                    song->GetKeyedValue(current->GetTime()) - current->layoutX));
                    if (const int32_t clear = ClearOfShownRestsBefore(current); clear != INT32_MIN)
                        d = std::max(d, clear - current->layoutX);
                    // The share of the beat never sets a note closer to the
                    // note before it in its voice than that one's ink needs:
                    // a tuplet across beats would otherwise set heads on
                    // top of each other.
                    if (StaffItem* before = lastInVoice[VoiceSlot(current)]; before && !current->IsGrace())
                        d = std::max(d, before->layoutX + LeastRoomOfChord(before) - current->layoutX);
                } else {
                    d = GetBeatPosition(current->beatNumber) - current->layoutX;
                }
                if (!still && d != 0) {
                    StaffItem* head = current->GetChordHead();
                    if (head->kind == kKindChordHeadWithoutGlyph && head->GetNextInChord())
                        head = head->GetNextInChord();
                    if (head != current && IsNoteOrRestKind(head->kind) && head->beatNumber > current->beatNumber &&
                        head->GetBeatOffset() == 0) {
                        stopped = true;
                        break;
                    }
                    int moved = head->layoutX + d;
                    if (moved < 0)
                        moved = 0;
                    head->SetLayoutX(moved);
                    current = head;
                }
                lastPlaced = current;
                if (!current->IsGrace())
                    lastInVoice[VoiceSlot(current)] = current;
            } else if (current->kind != kStaffItemBar) {
                if (current->HasWidth())
                    current->SetLayoutX(x);
                else if (lastSpaced)
                    current->SetLayoutX(lastSpaced->layoutX + lastSpaced->GetX());
            }

            if (current->kind == kStaffItemBar) {
                // A measure's only rest stands mid-measure, the first
                // measure's (at beat 1) as every other.
                if (n == 1 && lastRest && lastRest->beatNumber >= 1) {
                    lastRest->flags |= kFlagCentredRest;
                    centred = lastRest;
                }
                int barX = 0;
                if (lastPlaced) {
                    if (current->flags & kFlagSystemStartItem) {
                        moveBeat(current, lastPlaced->beatNumber + 1);
                        barX = current->layoutX;
                    } else {
                        const int b = current->beatNumber;
                        barX = GetBeatPosition(b + 1) - current->width + current->GetX();
                        if (!pageView || !(current->flags & kFlagSystemBreak))
                            barX -= song->GetKeyedValue(current->GetTime());
                        barX -= grid->GetSignatureSpace(b + 1);
                        // A bar line inside a beat follows the note before it.
                        if (lastPlaced->HasWidth() && current->GetBeatOffset() != 0)
                            barX = lastPlaced->layoutX + lastPlaced->width;
                    }
                } else {
                    barX = current->GetX() + x;
                }
                // A system-break bar line keeps its place while the pages wait
                // for their layout, except at the very end.
                if (!(song->IsPageLayoutPending() && (current->flags & kFlagSystemBreak) && current->GetNext()))
                    current->SetLayoutX(barX);
                if (centred)
                    centred->ComputeCentringShift();
                centred = nullptr;
                lastRest = nullptr;
                n = 0;
                seenBar = true;
            }

            if (current->HasWidth() && !(current->kind == kStaffItemPerformanceDirection &&
                                         (current->itemCode == kTempoOnNote || IsTempoBetweenItems(current)))) {
                x = current->layoutX;
                const bool sign = current->kind == kStaffItemClef || current->kind == kStaffItemKeySignature ||
                                  current->kind == kStaffItemTimeSignature;
                if (sign)
                    x += current->GetX();
                if (sign && !seenBar) {
                    x += current->kind == kStaffItemClef           ? song->GetMaxClefWidth()
                         : current->kind == kStaffItemKeySignature ? song->GetMaxKeySignatureWidth()
                                                                   : song->GetMaxTimeSignatureWidth();
                } else if (current->kind == kStaffItemBar && (current->flags & kFlagSystemStartItem)) {
                    x += 20;
                } else if (!(current->flags & kFlagSystemStartItem)) {
                    x += current->width;
                }
                lastSpaced = current;
                prevX = current->layoutX;
            }
            if (current->beatNumber >= last) {
                stopped = true;
                break;
            }
        }
        placedBars.whole = fromFirst && !stopped && chainChanges == chainBefore;
        placedBars.chainChanges = chainChanges;
    }

    if (last == Song::kWholeRange) {
        if (!lastItem)
            lastItem = walked;
        contentEnd = walked ? walked->layoutX + walked->width : 0;
        layoutWidth = contentEnd;
    }
    if (walked && !walked->GetNext())
        walked->SetFlag16();
    layoutWidth = std::max(layoutWidth, contentEnd);
    if (song && ::GetCurrentSong() == song && song->layout.viewMode == kPanoramaView && contentEnd > ::NotationViewFrame())
        ::ChangeViewWidth(contentEnd + 400);
    RecordBeatSystems();
}

void Staff::RecordBeatSystems()
{
    if (!song || !song->beatTable)
        return;
    int systems = 0;
    int from = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        PrefetchChainAhead(*this, item);
        if (item->flags & kFlagSystemBreak)
            ++systems;
        const int to = std::max<int>(item->beatNumber, 0);
        for (int beat = from; beat < to; ++beat)
            song->beatTable->SetBeatSystem(systems, beat);
        from = std::max(from, to);
    }
}

} // namespace CantavoCore
