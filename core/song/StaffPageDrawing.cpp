// The page pass: one staff drawn into one system of a page in page view.
// Each call continues where the previous system of the page ended (the
// staff's page start item) and tells the page view whether another system
// follows.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/InterfaceBridge.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace CantavoCore {

namespace {

// An empty staff in translucent blue: where the staff is silent but its
// segment goes on.
constexpr double kContinuationBlue[4] = {0, 0, 1, 0.5};

// The staff's lines from x0 to x1 as one path: the single line of a
// one-line staff, else five, the top one at base + 72.
void StrokeStaffLines(Platform::DrawingContext* context, double x0, double x1, double base, bool oneLine)
{
    context->BeginPath();
    for (int line = 0; line < 5; ++line) {
        if (oneLine && line != 2)
            continue;
        const double y = base + 72 + 12 * line;
        context->MoveTo(x0, y);
        context->LineTo(x1, y);
    }
    context->StrokePath();
}

void StrokeBlueStaff(Platform::DrawingContext* context, double x0, double x1, double base, bool oneLine)
{
    context->SaveState();
    context->SetStrokeRGBA(kContinuationBlue[0], kContinuationBlue[1], kContinuationBlue[2], kContinuationBlue[3]);
    context->SetLineWidth(1);
    StrokeStaffLines(context, x0, x1, base, oneLine);
    context->RestoreState();
}

bool IsHeaderItem(StaffItem* item) { return (item->flags & kItemSystemHeader) != 0; }

bool IsSign(const StaffItem* item)
{
    return item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature || item->kind == kStaffItemTimeSignature;
}

// Whether the system that starts at the item opens with a header: the
// courtesy signs made at the break, or a staff's own clef, key or meter
// change right after the break, which takes the courtesy clef's place and
// is drawn in the header as well. Either way the system's music stands
// after the song's header width, as on every other staff.
bool OpensWithHeader(StaffItem* start) { return IsHeaderItem(start) || IsSign(start); }

// Where a system's music starts: the first item after the system header
// items (courtesy clef, key and start repeat) that open it. The header
// items keep the x they got when the break was made, before the system's
// beats were spread, so the music is measured from the item after them.
// A clef, key or meter change that opens the measure after the break
// stands in the header (a clef or key for the courtesy one): it is drawn
// there and its width is in the header width, so the music starts after
// it too. A dynamic or a wedge that opens the system keeps the x of the
// break, and grace notes stand before their note's beat: measured from
// them, the staff's music stood right or left of the other staves'.
StaffItem* FirstAfterHeader(StaffItem* start)
{
    if (!OpensWithHeader(start))
        return start;
    StaffItem* item = start;
    while (item && (IsHeaderItem(item) || item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature ||
                    item->kind == kStaffItemTimeSignature || item->kind == kStaffItemSymbol ||
                    item->kind == kStaffItemPerformanceDirection || (IsNoteOrRestKind(item->kind) && item->IsGrace())))
        item = item->GetNext();
    return item ? item : start;
}

// The ending bracket and the hairpin, begun in one of the two systems
// before, that reach past `from` (the layout x where this system's music
// starts). The walk back takes the first ending and the first hairpin it
// meets: a bracket ends where the next one begins.
std::vector<StaffItemPerformanceDirection*> MarksCarriedPast(StaffItem* lastOfPrevious, int32_t from)
{
    std::vector<StaffItemPerformanceDirection*> carried;
    bool endingSeen = false;
    bool hairpinSeen = false;
    int systemStarts = 0;
    for (StaffItem* item = lastOfPrevious; item && !(endingSeen && hairpinSeen); item = item->GetPrevious()) {
        if ((item->flags & kItemSystemStart) && ++systemStarts > 2)
            break;
        if (item->kind != kStaffItemPerformanceDirection)
            continue;
        const int code = item->itemCode;
        const bool ending = code == StaffItemPerformanceDirection::kEndingOpen ||
                            code == StaffItemPerformanceDirection::kEndingClosed;
        const bool hairpin = code == StaffItemPerformanceDirection::kCrescendo ||
                             code == StaffItemPerformanceDirection::kDecrescendo;
        if ((ending && endingSeen) || (hairpin && hairpinSeen) || !(ending || hairpin))
            continue;
        (ending ? endingSeen : hairpinSeen) = true;
        auto* mark = static_cast<StaffItemPerformanceDirection*>(item);
        if (mark->CarriedEnd() > from)
            carried.push_back(mark);
    }
    return carried;
}

} // namespace

int32_t Song::GetCurrentPageEndSystem() const
{
    const int32_t first = GetCurrentPageFirstSystem();
    const int32_t next = GetPageFirstSystem((layout.currentPage < 1 ? 1 : layout.currentPage) + 1);
    // The heights list grows as systems are drawn; the starts list holds every system laid out.
    const size_t known = std::max(layout.systemHeights.size(), layout.systemStarts.size());
    const int32_t count = static_cast<int32_t>(std::clamp<size_t>(known, 1, INT32_MAX));
    return next > first && next < count ? next : count;
}

uint8_t Staff::DrawPage(const Platform::CGRect& dirty)
{
    (void)dirty;  // the whole system is drawn
    Platform::DrawingContext* context = ::GetCurrentDrawingContext();
    if (!context)
        context = Platform::CurrentDrawingContext();
    if (!song || !context)
        return kPageNothingMore;
    Platform::ScopedCurrentContext current(context);
    Song& owner = *song;

    // ---- step 1: the system's place on the page
    lineStarts.clear();
    lineEnds.clear();
    const int32_t s = owner.layout.drawingSystemIndex;
    const int32_t pageHeight = owner.GetPageHeight();
    const int32_t li = static_cast<int32_t>(owner.GetSystemLeftMarginInView(s));
    const int32_t top = owner.GetSystemTop(s);
    const int lineCount = GetLineCount();
    const bool oneLine = lineCount == 1;
    const bool printing = owner.layout.printing != 0;
    int32_t playFrom = owner.playback.playFromBeat;
    if (playFrom < 2)
        playFrom = 0;
    lineOpenAtStart = drawInSegment;
    drawingBaseline = static_cast<float>(yPosition - 163);
    const double b = drawingBaseline;
    const size_t systemEntries = systemBreaks.size();

    // ---- step 2: where this system starts
    StaffItem* start = nullptr;
    int32_t firstBeat = 0;
    bool goesOn = false;
    if (StaffItem* q = currentPageItem) {
        lineOpenAtStart = q->inSegment;
        start = q->GetNext();
        const int32_t shiftFrom = start ? FirstAfterHeader(start)->layoutX : q->layoutX + q->CalculateWidth();
        // A meter change or grace notes before the system's first beat stand
        // after the header: the music starts that much later.
        const int32_t leadIn = owner.beatTable ? owner.beatTable->GetSystemLeadIn(q->beatNumber + 1) : 0;
        pageXShift = shiftFrom - owner.GetKeyedValue(q->GetTime()) - leadIn;
        firstBeat = q->beatNumber + 1;
        if (playFrom <= q->beatNumber)
            playFrom = 0;
        goesOn = start && systemEntries >= static_cast<size_t>(std::max(s, 0));
    } else if (systemEntries > static_cast<size_t>(std::max(s, 0))) {
        start = firstItem;
        pageXShift = 0;
        goesOn = start != nullptr;
    }
    if (start)
        drawInSegment = start->inSegment;

    // ---- step 3: nothing of this staff in the system
    if (!goesOn) {
        // Not drawn here: the system's start bar, brace and bracket leave it out.
        lineOpenAtStart = 0;
        if (top + b + 72 < pageHeight && !printing && drawInSegment && lineCount != 0) {
            const int32_t from = owner.GetSystemLeftMargin(s);
            StrokeBlueStaff(context, from, static_cast<double>(from) + owner.GetSystemExtent(s) - 1, top + b, oneLine);
        }
        return kPageNothingMore;
    }

    bool ended = false;
    bool systemBreakSeen = false;
    if (!(options & kOptionHidden)) {
        // ---- step 5: set-up
        const int32_t shift = currentPageItem ? pageXShift : 0;
        context->SaveState();
        std::fill(std::begin(lastDrawnNote), std::end(lastDrawnNote), nullptr);
        ChordStarts starts;
        const int32_t headerWidth =
            currentPageItem && OpensWithHeader(start) ? owner.GetSystemHeaderWidth(start->beatNumber + 1) : 0;
        const int leftHidden = ::GetLeftHiddenAtLastDraw();
        const int32_t extent = owner.GetSystemExtent(s);

        const int32_t measure = start->measureNumber;
        if (measure >= 2) {
            if ((owner.layout.measureNumbering & 0xF) == 3 && showMeasureNumbers) {
                const int32_t textSize = owner.fonts.scoreTextFontSize;
                const int32_t size = textSize > 0 ? textSize : 14;
                const int32_t drop = textSize > 0 ? size / 3 : 4;
                const FontRef font = owner.GetScoreTextFont();
                if (font)
                    ::DrawNotationText(std::to_wstring(measure), font.get(), size, li + 3, top + b + 48 - drop);
            }
            // A label on every system stands at that system, not at the page's top.
            if (repeatLabel)
                DrawStaffLabelAt(context, s, top);
        } else {
            DrawStaffLabelAt(context, s, top);
        }
        if (lineOpenAtStart)
            lineStarts.push_back(li);
        int32_t lineEndLimit = li + extent;
        if (currentPageItem) {
            const StaffItem* first = FirstAfterHeader(start);
            const double pageOffset = static_cast<double>(headerWidth) - shift + li;
            for (StaffItemPerformanceDirection* mark : MarksCarriedPast(currentPageItem, first->layoutX))
                mark->DrawCarriedInto(context, top + yPosition, pageOffset, first->layoutX + pageOffset - 4,
                                      li + extent);
        }
        int32_t headerX = 0;

        // ---- step 6: the items of the system
        const bool active = owner.activeStaff == this;
        bool headerDone = false;
        bool deferredPending = false;
        bool ranOut = false;
        int32_t lastBeat = firstBeat;
        std::vector<StaffItem*> deferred;
        for (StaffItem* item = start; item;) {
            if (playFrom >= 2 && playFrom <= item->beatNumber && !printing) {
                DrawPlayFromMarker(item->layoutX + li - shift + headerWidth, yPosition + top - 133);
                playFrom = 0;
            }
            item->systemHeight = top;
            item->systemIndex = s;

            int32_t x;
            if (!headerDone && (IsHeaderItem(item) || (item->CalculateWidth() != 0 && item->GetDurationCode() == 0))) {
                x = item->GetX() + headerX;
                if (x < 0 && item == firstItem) {
                    item->SetX(0);
                    x = headerX;
                }
                // A meter change that opens the system follows the header's
                // clef and key, whose widths are those in force here: a key
                // wider than the song's first one reached past the place the
                // leading widths give.
                if (item->kind == kStaffItemTimeSignature && !IsHeaderItem(item))
                    x = std::max(x, headerWidth);
                if (item->kind == kStaffItemKeySignature)
                    headerX += owner.GetMaxKeySignatureWidth();
                else if (item->kind == kStaffItemClef)
                    headerX += owner.GetMaxClefWidth();
                else
                    headerX += item->CalculateWidth();
            } else {
                x = item->layoutX + headerWidth - shift;
            }
            const int32_t w = item->GetDrawWidth();

            StaffItem* const next = item->GetNext();
            if ((item->flags & (kItemSystemStart | kItemPageStart)) || !next) {
                if (item->flags & kItemSystemStart)
                    systemBreakSeen = true;
                if (item->kind == kStaffItemBar && (item->flags & kItemSegmentStart) && !drawInSegment)
                    drawInSegment = 1;
                currentPageItem = item;
                if (!item->NextSpacedItem() && x + li + w <= li + extent) {
                    lineEndLimit = std::min(lineEndLimit, x + li + w - 1);
                } else {
                    x = extent - w;
                    lineEndLimit = li + extent;
                }
                if (item->flags & kItemPageStart)
                    ended = true;
            }

            bool skipped = false;
            switch (item->kind) {
            case kStaffItemNote:
            case kStaffItemRest:
                headerDone = true;
                break;
            case kStaffItemSymbol:
            case kStaffItemPerformanceDirection:
                if (next) {
                    deferred.push_back(item);
                    deferredPending = true;
                    skipped = true;
                } else {
                    skipped = deferredPending;
                }
                break;
            case kStaffItemClef:
                item->GetClef(&clef);
                if (IsHeaderItem(item))
                    skipped = !item->inSegment;
                else
                    x += item->GetX();
                break;
            case kStaffItemKeySignature:
            case kStaffItemTimeSignature:
                if (item->kind == kStaffItemKeySignature) {
                    KeyDefinition itemKey;
                    item->GetKey(&itemKey);
                    if (itemKey.keySignature != key.keySignature)
                        key = itemKey;
                } else {
                    item->GetMeter(&meter);
                }
                if (IsHeaderItem(item)) {
                    if (!drawInSegment) {
                        skipped = true;
                        deferredPending = true;
                    }
                } else {
                    x += item->GetX();
                }
                break;
            case kStaffItemBar:
                owner.layout.currentMeasureNumber = item->measureNumber;
                if (item->flags & kItemSegmentStart) {
                    drawInSegment = 1;
                    lineStarts.push_back(x + li);
                    if (!(item->flags & kItemSystemStart))
                        ::DrawInternalStartBar(this, s, x + li, item);
                } else if (item->flags & kBarSegmentEnd) {
                    drawInSegment = 0;
                    lineEnds.push_back(item->GetDrawWidth() + li + x - 1);
                }
                break;
            default:
                break;
            }

            // x counts from the margin: an item at the system's extent lies past its end.
            const bool pastTheEnd = x >= extent;
            if (x >= 0 && !skipped && !pastTheEnd) {
                deferredPending = false;
                if (active && item == insertionItem)
                    ::MoveInsertionBlinker(song, staffId);
                DrawChord(context, item, static_cast<float>(x + li), top, starts, leftHidden);
                for (StaffItem* later : deferred)
                    later->Draw(context, static_cast<float>(x), this);
                deferred.clear();
            }

            if (ended || pastTheEnd)
                break;
            lastBeat = item->beatNumber;
            if (!next)
                ranOut = true;
            if (!next || systemBreakSeen)
                break;
            item = next;
        }
        if (ranOut)
            ended = true;

        // ---- step 7: the system's beat positions, kept by the first staff
        if (!owner.staves.empty() && owner.staves.front() == this && firstBeat >= 2 && owner.beatTable) {
            BeatTable& table = *owner.beatTable;
            const int32_t from = table.GetBeatPosition(firstBeat) - headerWidth;
            for (int32_t beat = firstBeat; beat <= lastBeat; ++beat)
                table.SetBeatAuxValue(static_cast<uint32_t>(from), beat);
            const int32_t after = table.GetBeatPosition(lastBeat + 1) - headerWidth;
            for (int32_t beat = std::max(firstBeat, lastBeat + 1); beat <= lastBeat + 2; ++beat)
                table.SetBeatAuxValue(static_cast<uint32_t>(after), beat);
        }

        if (lineCount != 0) {
            // ---- step 8: the staff lines, segment by segment
            context->SetStrokeRGBA(0, 0, 0, 1);
            context->SetLineWidth(1);
            for (size_t i = 0; i < lineStarts.size(); ++i) {
                const double to = i < lineEnds.size() ? lineEnds[i] : lineEndLimit - 1;
                StrokeStaffLines(context, lineStarts[i], to, top + b, oneLine);
            }

            // ---- step 9: guides
            if (active) {
                const int32_t s0 = lineStarts.empty() ? li : lineStarts.back();
                DrawLedgerGuides(context, static_cast<float>(s0), static_cast<float>(top + b),
                                 static_cast<float>(li - s0 + extent));
            }
            if (((owner.layout.textPlacementMode && active) || showLyricLines) && lyricLineCount != 0 &&
                top + b + 72 < pageHeight && !printing) {
                const int32_t firstLineY = top + static_cast<int32_t>(yPosition - lyricBaseline);
                double bottom = pageHeight;
                if (const std::optional<double> end = LyricGuidesEnd())
                    bottom = std::min(bottom, top + *end);
                DrawLyricGuides(context, static_cast<float>(li), static_cast<float>(extent), firstLineY, firstLineY,
                                bottom);
            }

            // ---- step 10: the silent rest of a staff whose items ran out
            if (ranOut && drawInSegment) {
                if (top < pageHeight && !printing && lineEndLimit < owner.GetSystemExtent(s) + 1 + li)
                    StrokeBlueStaff(context, lineEndLimit, static_cast<double>(owner.GetSystemExtent(0)) + li - 1,
                                    top + b, oneLine);
                // A heights list from a file may hold advances of 0 or below:
                // the walk ends with the page's last system.
                const int32_t pageEnd = owner.GetCurrentPageEndSystem();
                int64_t y = top;
                for (int32_t system = s + 1; system < pageEnd && !printing; ++system) {
                    y += owner.GetSystemHeight(system);
                    if (y + 72 >= pageHeight)
                        break;
                    const int32_t from = static_cast<int32_t>(owner.GetSystemLeftMarginInView(s + 1));
                    StrokeBlueStaff(context, from, static_cast<double>(from) + owner.GetSystemExtent(s + 1),
                                    b + static_cast<double>(y), oneLine);
                }
            }
            for (int voice = 1; voice <= 8; ++voice)
                if (StaffItem* note = lastDrawnNote[voice]; note && note->kind == kStaffItemNote)
                    static_cast<StaffItemNote*>(note)->DrawTie(context);
        }

        // ---- step 11
        context->RestoreState();
    }

    // ---- step 12: the tail, also of a hidden staff (which never marks an end or a break)
    if (displayFlags & kDisplayEvaluationMarks)
        DrawEvaluationMarks(context);
    const uint8_t result = ended ? kPageEnded : systemBreakSeen ? kPageSystemBreak : kPageNothingMore;
    if (options & kOptionQuestionShown)
        DrawQuestionMark(context);
    return result;
}

} // namespace CantavoCore
