/*
 * Gives imported directions and symbols the beats they carry, and ending brackets the widths they
 * are drawn with. Both jobs walk a staff's item chain once from its first item and hold a mark
 * back until the note, rest or bar line that decides its value turns up. Beats are derived from
 * the numbers already on bars and notes, widths from layoutX, so the first job needs the timing
 * done and the second the layout.
 */
#include "files/import/ImportEndings.h"

#include "core/items/StaffItem.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

StaffItem* MakeClosingEndingMark(Staff& staff)
{
    StaffItem* item = staff.CreateItem(kStaffItemPerformanceDirection, StaffItemPerformanceDirection::kEndingOpen, 0);
    if (!item)
        return nullptr;
    // ReachEndingsToTheirBars tests this flag and never stretches a hidden mark, so the zero width
    // set here survives it.
    item->flags |= kItemHidden;
    item->SetDirectionText(L"");
    item->SetDrawWidth(0);
    return item;
}

namespace {

// The segno acts from the beat after its own.
bool IsSegno(const StaffItem* item)
{
    return (item->kind == kStaffItemPerformanceDirection || item->kind == kStaffItemSymbol)
           && item->itemCode == StaffItemPerformanceDirection::kSegno;
}

} // namespace

void PlaceMarkBeats(Song& song, bool marksFollowTheirNote)
{
    for (Staff* staff : song.staves) {
        if (!staff)
            continue;
        int beat = 1;
        const StaffItem* lastNote = nullptr; // the note or rest marks that follow their note stand after
        std::vector<StaffItem*> waiting; // marks before the next note or rest
        std::vector<StaffItem*> segnos;  // segno signs before the next note or rest
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            PrefetchChainAhead(*staff, item);
            if (item->kind == kStaffItemBar && !(item->flags & kItemSystemHeader)) {
                // A bar line numbered 4 makes this 5, which an ending standing next takes at once,
                // without waiting for a note.
                beat = item->beatNumber + 1;
            } else if (item->kind == kStaffItemPerformanceDirection
                       && (item->itemCode == StaffItemPerformanceDirection::kEndingOpen
                           || item->itemCode == StaffItemPerformanceDirection::kEndingClosed)) {
                item->beatNumber = static_cast<int16_t>(std::clamp(beat, 1, 32767));
            } else if (IsSegno(item)) {
                // Kept apart from the waiting marks, and looking forward even when marks follow
                // their note, since its beat is reckoned from what comes after it.
                segnos.push_back(item);
            } else if ((item->kind == kStaffItemPerformanceDirection &&
                        item->itemCode != StaffItemPerformanceDirection::kTempoChange) ||
                       item->kind == kStaffItemSymbol) {
                // A tempo mark takes the beat the layout finds at its place.
                if (marksFollowTheirNote && lastNote)
                    item->beatNumber = lastNote->beatNumber;
                else
                    waiting.push_back(item);
            } else if (IsNoteOrRestKind(item->kind) || item->kind == kStaffItemChordHeadWithoutGlyph) {
                for (StaffItem* mark : waiting)
                    mark->beatNumber = item->beatNumber;
                waiting.clear();
                // Before a note on beat 5 a segno gets 4, so that it acts from 5; before beat 0 it
                // stays at 0.
                for (StaffItem* segno : segnos)
                    segno->beatNumber = static_cast<int16_t>(std::max(item->beatNumber - 1, 0));
                segnos.clear();
                lastNote = item;
            }
        }
        // No note follows these marks, so the last bar line decides; the clamp keeps the beat
        // within int16_t.
        for (StaffItem* mark : waiting)
            mark->beatNumber = static_cast<int16_t>(std::clamp(beat, 1, 32767));
        for (StaffItem* segno : segnos)
            segno->beatNumber = static_cast<int16_t>(std::clamp(beat - 1, 0, 32767));
    }
}

void ReachMarkTo(StaffItem* mark, const StaffItem* end)
{
    // An end at or left of the mark would give a zero or negative width, so the mark keeps the one
    // it has.
    if (!mark || !end || end->layoutX <= mark->layoutX)
        return;
    const int32_t width = end->layoutX - mark->layoutX;
    mark->SetDrawWidth(width);
    mark->EditMarks().frameRect.size.width = width;
}

namespace {

bool IsEndingMark(const StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection
           && (item->itemCode == StaffItemPerformanceDirection::kEndingOpen
               || item->itemCode == StaffItemPerformanceDirection::kEndingClosed);
}

} // namespace

void ReachEndingsToTheirBars(Staff& staff)
{
    constexpr int16_t kSingleBar = 162;
    StaffItem* open = nullptr;     // the ending whose bar line is looked for
    const StaffItem* lastBar = nullptr; // the last bar line since it
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        if (IsEndingMark(item)) {
            // The open ending met only single bar lines, or none; with none lastBar is null and
            // its width stays.
            if (open)
                ReachMarkTo(open, lastBar);
            open = (item->flags & kItemHidden) ? nullptr : item;
            lastBar = nullptr;
        } else if (open && item->kind == kStaffItemBar && !(item->flags & kItemSystemHeader)) {
            // A single bar line is only remembered, as a bracket may span several measures; any
            // other code settles the width at once.
            lastBar = item;
            if (item->itemCode != kSingleBar) {
                ReachMarkTo(open, item);
                open = nullptr;
            }
        }
    }
    if (open)
        ReachMarkTo(open, lastBar);
}

} // namespace CantavoCore
