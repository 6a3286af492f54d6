// The scrolling pass that draws one staff of the panorama view, and the
// small steps it shares with the page pass: the staff lines in segments,
// the label, the play-from marker, ledger and lyric guides, the "?" of a
// question staff, the answer captions and the text items.

#include "core/song/RunningActivity.h"
#include "core/song/ChainPrefetch.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/resources/ImageResource.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace CantavoCore {

namespace {

// With clipping off every item lies left of this.
constexpr int32_t kUnclippedRightLimit = 0x7ffffff;

// A voice outside 0 to 8 counts as voice 1, because DrawChord indexes its slur and beam starts
// with the result and makes no further check: both -1 and 9 give 1.
int VoiceEntry(int voice) { return voice >= 0 && voice <= 8 ? voice : 1; }

// A negative beat number found while drawing is reset to 0 in the item.
int32_t DrawnBeat(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

// Adds a line to the open path without stroking it, so the caller has to call BeginPath before and
// StrokePath after; a whole group of lines then costs one stroke.
void StrokeHorizontal(Platform::DrawingContext* context, double x0, double x1, double y)
{
    context->MoveTo(x0, y);
    context->LineTo(x1, y);
}

// One line of text aligned in its box, in the fill colour given (black when null).
void DrawBoxedText(Platform::DrawingContext* context, const std::wstring& text, const Platform::Font& font,
                   const Platform::CGRect& box, Platform::TextAlignment alignment, const double* rgba = nullptr)
{
    // The fill colour belongs to the saved state, so the caller's colour survives the text. A
    // colour that is passed in must point to four values.
    context->SaveState();
    if (rgba)
        context->SetFillRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    else
        context->SetFillRGBA(0, 0, 0, 1);
    context->DrawTextAligned(StdStringFromWString(text), box, font, alignment);
    context->RestoreState();
}

// The scrolling pass over a clipped view walks only the heads whose x may
// be drawn; of those left and right of them, the ones whose effect outlasts
// them (the clef, key and meter in force, the segments, the deferred
// symbols) take the same step, which draws none of them.
template <class Step>
void WalkVisibleHeads(const Staff::PaintIndex& index, int32_t li, int32_t x0, int32_t rightLimit, Step&& step)
{
    // The x of the heads need not rise along the chain, but partition_point needs an ordered
    // sequence. It gets one from greatestX, the running maximum from the front, and leastX, the
    // running minimum from the back. Heads before the first cut lie too far left and heads from
    // the second cut on too far right; one between them may still lie outside, so the step tests x
    // again.
    const auto& heads = index.heads;
    const auto drawnFrom = std::partition_point(index.greatestX.begin(), index.greatestX.end(), [&](int32_t x) {
        return int64_t{x} + li < int64_t{x0} - 200;
    });
    const auto drawnTo = std::partition_point(index.leastX.begin(), index.leastX.end(), [&](int32_t x) {
        return int64_t{x} < int64_t{rightLimit} + 100;
    });
    const auto from = static_cast<size_t>(drawnFrom - index.greatestX.begin());
    const auto to = static_cast<size_t>(drawnTo - index.leastX.begin());
    // The lasting indexes rise, so this loop stops at the first one inside the window. The heads
    // are thus stepped in chain order, and the clef, key and segment state builds up as it would
    // on a walk over the whole chain.
    auto lasting = index.lasting.begin();
    for (; lasting != index.lasting.end() && *lasting < from; ++lasting)
        step(heads[*lasting]);
    for (size_t i = from; i < to; ++i)
        step(heads[i]);
    // Lasting heads inside the window were stepped by the loop above, so the search resumes behind
    // it; a second step would push their segment starts and ends twice.
    for (lasting = std::lower_bound(lasting, index.lasting.end(), std::max(from, to)); lasting != index.lasting.end();
         ++lasting)
        step(heads[*lasting]);
}

} // namespace

// ---- line count, queries -----------------------------------------------------------------

void Staff::SetLineCount(int count)
{
    // The flag tells a stored count from an untouched one: options of 0 read as five lines in
    // GetLineCount, while a stored 0 reads as no lines. Once set, the flag stays, and a later 5 is
    // read from the masked bits.
    options = (options & ~kOptionLineCountMask) | (static_cast<uint32_t>(count) & kOptionLineCountMask);
    if (count != 5)
        options |= kOptionLineCountSet;
}

int Staff::GetLineCount() const
{
    return (options & kOptionLineCountSet) ? static_cast<int>(options & kOptionLineCountMask) : 5;
}

bool Staff::HasLineStartAt(int32_t x) const
{
    // The list is the one the last visible pass of DrawInContext left, and its values include the
    // left margin, so x has to include it too.
    return std::find(lineStarts.begin(), lineStarts.end(), x) != lineStarts.end();
}

int Staff::GetViewType() const { return song ? song->layout.viewMode : 1; }

// ---- the scrolling pass --------------------------------------------------------------------

void Staff::DrawInContext(const Platform::CGRect& dirty)
{
    firstDrawnItem = nullptr;
    lastDrawnItem = nullptr;
    Platform::DrawingContext* context = ::GetCurrentDrawingContext();
    if (!context)
        context = Platform::CurrentDrawingContext();
    if (!song || !context)
        return;
    // Items and colour changes without a context of their own draw into this one.
    Platform::ScopedCurrentContext current(context);
    const int32_t h0 = song->GetSystemHeight(0);
    // The index is rebuilt here without a height, so a rebuild leaves new items unstamped, and a
    // changed height leaves old stamps behind. Both cases need the stamping pass, because the
    // clipped walk below doesn't reach the heads it skips.
    if (UpdatePaintIndex() || paintIndex.stampedHeight != h0)
        StampPanoramaSystem(h0);

    if (!(options & kOptionHidden)) {
        pageXShift = 0;
        lineStarts.clear();
        lineEnds.clear();
        context->SaveState();
        std::fill(std::begin(lastDrawnNote), std::end(lastDrawnNote), nullptr);

        const float margin = static_cast<float>(song->GetSystemLeftMarginInView(0));
        const int32_t li = static_cast<int32_t>(margin);
        int32_t playFrom = song->playback.playFromBeat;
        if (playFrom == 1)
            playFrom = 0;
        // The baseline is the zero from which the staff lines are measured. With yPosition 300 and
        // h0 0 it is 137; the top line at 72 below it falls on 209, which is the 91 above
        // yPosition that LyricGuidesEnd counts on, and the fifth line falls on 257.
        drawingBaseline = static_cast<float>(yPosition - 163 + h0);
        const float b = drawingBaseline;

        DrawStaffLabel(context);

        const int32_t x0 = ::GetUnscaledContentXOffset();
        int32_t rightLimit = kUnclippedRightLimit;
        const bool clipped = song->ShouldClipDrawingToView();
        // The step adds another 100 to this limit. With x0 500 and a view 1000 wide the limit is
        // 1600, and heads are drawn while x is below 1700 and x plus the margin is at least 300.
        if (clipped)
            rightLimit = static_cast<int32_t>(x0 + ::GetBoundsRect().size.width + 100);

        // This is where a segment without an end bar stops. A narrow redraw is extended: a dirty
        // area at 400 with width 50 gives 451, then 552.
        int32_t lineEnd = static_cast<int32_t>(dirty.origin.x + dirty.size.width + 1.0);
        if (dirty.size.width < 100)
            lineEnd += 101;
        if (song->IsInsertionPointSuppressed())
            lineEnd = contentEnd + li + 60;

        // Starts and ends are paired by their index in the two lists. A staff that begins inside a
        // segment has no start bar for it, so the margin stands in; without it the first end would
        // be matched with the second start.
        lineOpenAtStart = startsInSegment;
        if (lineOpenAtStart)
            lineStarts.push_back(li);

        ChordStarts starts;
        std::vector<StaffItem*> deferred;
        const bool active = song->activeStaff == this;
        // Takes one head in chain order. The switch updates the running state before the window
        // test, so a clef, key, meter or segment bar counts even when it is not drawn itself.
        auto step = [&](StaffItem* item) {
            item->systemHeight = h0;
            item->systemIndex = 0;
            int32_t x = item->layoutX;
            switch (item->kind) {
            case kStaffItemSymbol:
            case kStaffItemPerformanceDirection:
                // A symbol waits for the next head that is drawn and is painted after it, at that
                // head's x. It keeps waiting over heads outside the window. The last item of the
                // chain has no such head to wait for, so it goes on to the normal drawing.
                if (x >= -99 && item->GetNext()) {
                    deferred.push_back(item);
                    return;
                }
                break;
            case kStaffItemClef:
                item->GetClef(&clef);
                x += item->GetX();
                break;
            case kStaffItemKeySignature: {
                KeyDefinition itemKey;
                item->GetKey(&itemKey);
                if (itemKey.keySignature != key.keySignature || itemKey.customKeySignature != key.customKeySignature)
                    key = itemKey;
                x += item->GetX();
                break;
            }
            case kStaffItemTimeSignature:
                item->GetMeter(&meter);
                x += item->GetX();
                break;
            case kStaffItemBar:
                if (item->flags & kItemSegmentStart) {
                    lineStarts.push_back(x + li);
                    if (!(item->flags & kItemSystemStart))
                        ::DrawInternalStartBar(this, 0, x + li, item);
                } else if (item->flags & kBarSegmentEnd) {
                    // The end is the right edge of the bar less one: a bar at x 300 with width 4
                    // and a margin of 50 ends its segment at 353.
                    lineEnds.push_back(item->GetDrawWidth() + li + x - 1);
                }
                break;
            default:
                break;
            }

            const int32_t d = x + li;
            if (x < rightLimit + 100 && d >= x0 - 200) {
                // Heads up to 200 left of the view are drawn so that wide ones still show, but the
                // first visible item must start at x0 or later. Hence firstDrawnItem can stay null
                // while lastDrawnItem is set.
                if (d >= x0 && !firstDrawnItem)
                    firstDrawnItem = item;
                lastDrawnItem = item;
                // The marker goes to the first drawn head at or past the play-from beat. Clearing
                // playFrom ends the search even when the beat itself lies left of the view;
                // otherwise the next head would be tested and could get a marker that belongs
                // further left.
                if (playFrom >= 2 && x > 0 && DrawnBeat(item) >= playFrom) {
                    const int32_t beatX = song->GetBeatPosition(playFrom);
                    playFrom = 0;
                    if (beatX > x0)
                        DrawPlayFromMarker(d, yPosition + h0 - 133);
                }
                DrawChord(context, item, static_cast<float>(d), h0, starts);
                // A clef or key remembered as lying left of the view is forgotten once it is drawn
                // inside it again, since these fields outlive the pass.
                if (x0 < x) {
                    if (clefItem == item)
                        clefItem = nullptr;
                    if (keyItem == item)
                        keyItem = nullptr;
                }
                for (StaffItem* later : deferred)
                    later->Draw(context, static_cast<float>(x), this);
                deferred.clear();
                if (active && item == insertionItem)
                    ::MoveInsertionBlinker(song, staffId);
            }
            // This runs for undrawn heads too. Later heads overwrite earlier ones, so the fields
            // end on the last clef and the last key signature left of x0.
            if (d < x0) {
                if (item->kind == kStaffItemKeySignature)
                    keyItem = item;
                else if (item->kind == kStaffItemClef)
                    clefItem = item;
            }
        };

        if (!clipped) {
            for (StaffItem* item = firstItem; item; item = item->GetNext())
                step(item);
        } else {
            WalkVisibleHeads(paintIndex, li, x0, rightLimit, step);
        }

        // The lines are stroked after the walk because the segment lists are complete only then. A
        // start without a matching end, as the open last segment has, runs to lineEnd. A single
        // line lies at 96, the middle of the five heights from 72 to 120.
        if (GetLineCount() != 0) {
            if (flags & kStaffExample)
                context->SetStrokeRGBA(0, 0, 1, 1);
            else
                context->SetStrokeRGBA(0, 0, 0, 1);
            context->SetLineWidth(1);
            const bool oneLine = GetLineCount() == 1;
            for (size_t i = 0; i < lineStarts.size(); ++i) {
                const double from = lineStarts[i];
                const double to = i < lineEnds.size() ? lineEnds[i] : lineEnd;
                context->BeginPath();
                if (oneLine)
                    StrokeHorizontal(context, from, to, b + 96);
                else
                    for (int line = 0; line < 5; ++line)
                        StrokeHorizontal(context, from, to, b + 72 + 12 * line);
                context->StrokePath();
            }
            // From here lineEnd means the end of the last closed segment, which the ledger guides
            // below use for their width.
            if (!lineEnds.empty())
                lineEnd = lineEnds.back();
        }

        if (active) {
            const int32_t s = lineStarts.empty() ? li : lineStarts.back();
            DrawLedgerGuides(context, static_cast<float>(s), b, static_cast<float>(lineEnd - s));
        }

        if (((song->layout.textPlacementMode && active) || showLyricLines) && lyricLineCount != 0) {
            const int32_t firstLineY = h0 + static_cast<int32_t>(yPosition - lyricBaseline);
            double bottom = dirty.origin.y + dirty.size.height;
            // The limit comes back relative to the system, so h0 is added before it is compared
            // with the dirty area.
            if (const std::optional<double> end = LyricGuidesEnd())
                bottom = std::min(bottom, h0 + *end);
            DrawLyricGuides(context, static_cast<float>(dirty.origin.x), static_cast<float>(dirty.size.width),
                            firstLineY, dirty.origin.y, bottom);
        }

        context->RestoreState();
        // The marks find their range through firstDrawnItem and lastDrawnItem, so they have to
        // follow the walk.
        if (displayFlags & kDisplayEvaluationMarks)
            DrawEvaluationMarks(context);
    }

    // The visible beats of this pass, before the text items are limited to them.
    firstDrawnBeat = firstDrawnItem ? DrawnBeat(firstDrawnItem) : 1;
    // The last beat gets a margin of four, and DrawTextItems takes beats below the sum: after a
    // last head on beat 12 a text on beat 15 can still be drawn, one on beat 16 is left out of a
    // clipped view.
    lastDrawnBeat = lastDrawnItem ? DrawnBeat(lastDrawnItem) + 4 : beatCount + 4;

    DrawTextItems();
    if (options & kOptionQuestionShown)
        DrawQuestionMark(context);
    if (song->IsInsertionPointSuppressed()) {
        if ((flags & kStaffEditable) && !(flags & kStaffEditLocked))
            DrawStudentCaption(context);
        else
            DrawAnswerCaption(context);
    }
    song->SetVisibleBeatRange(firstDrawnBeat, lastDrawnBeat);
}

namespace {

inline void StampHeadInPanorama(StaffItem* head, int32_t systemHeight)
{
    // The system index is set on the head alone, the height on the head and its chord members.
    head->systemIndex = 0;
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        member->systemHeight = systemHeight;
}

} // namespace

bool Staff::UpdatePaintIndex(const int32_t* stampHeight)
{
    PaintIndex& index = paintIndex;
    // These values stand for the state of the chain. A change that keeps the count and both ends,
    // such as a reordering in the middle, has to raise chainChanges as SortItemsByX does, or the
    // pass goes on using the old list of heads.
    const PaintIndex::Source source{generation, chainChanges, itemCount, song ? song->layout.relayoutsDone : 0,
                                    firstItem, lastItem};
    if (index.built && index.source == source)
        return false;
    // The chain holds itemCount heads: the lists are sized once and filled
    // in place through their data, and only a chain longer than its count
    // grows them.
    size_t room = std::max<size_t>(itemCount, 1);
    index.heads.resize(room);
    index.greatestX.resize(room);
    index.leastX.resize(room);
    index.lasting.clear();
    StaffItem** heads = index.heads.data();
    int32_t* greatestX = index.greatestX.data();
    int32_t* leastX = index.leastX.data();
    const bool stamp = stampHeight != nullptr;
    const int32_t height = stamp ? *stampHeight : 0;
    size_t filled = 0;
    int32_t greatest = INT32_MIN;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        PrefetchChainAhead(*this, item);
        int32_t x = item->layoutX;
        bool lasting = false;
        switch (item->kind) {
        case kStaffItemSymbol:
        case kStaffItemPerformanceDirection:
            lasting = true;
            break;
        case kStaffItemClef:
        case kStaffItemKeySignature:
        case kStaffItemTimeSignature:
            // The item's own offset is added here exactly as the drawing step adds it. If the two
            // sums differed, the walk could cut off a head that the step would draw.
            x += item->GetX();
            lasting = true;
            break;
        case kStaffItemBar:
            // A plain bar has no effect beyond its own place, so the clipped walk may skip it; one
            // that opens or closes a segment must be met for the line lists to pair up.
            lasting = (item->flags & (kItemSegmentStart | kBarSegmentEnd)) != 0;
            break;
        default:
            break;
        }
        if (lasting)
            index.lasting.push_back(static_cast<uint32_t>(filled));
        greatest = std::max(greatest, x);
        // Growing may move the storage, so the three raw pointers are fetched again before the
        // next write.
        if (filled == room) [[unlikely]] {
            room *= 2;
            index.heads.resize(room);
            index.greatestX.resize(room);
            index.leastX.resize(room);
            heads = index.heads.data();
            greatestX = index.greatestX.data();
            leastX = index.leastX.data();
        }
        heads[filled] = item;
        greatestX[filled] = greatest;
        leastX[filled] = x;
        ++filled;
        if (stamp)
            StampHeadInPanorama(item, height);
    }
    // The backward pass turns each x into the smallest x from that head to the end. For x of 10,
    // 50, 40, 90 greatestX holds 10, 50, 50, 90 and leastX becomes 10, 40, 40, 90.
    int32_t least = INT32_MAX;
    for (size_t i = filled; i-- > 0;) {
        least = std::min(least, leastX[i]);
        leastX[i] = least;
    }
    // The searches run over the full vectors, so entries beyond the heads actually met must go.
    index.heads.resize(filled);
    index.greatestX.resize(filled);
    index.leastX.resize(filled);
    if (stamp)
        index.stampedHeight = height;
    index.built = true;
    index.source = source;
    return true;
}

void Staff::StampPanoramaSystem(int32_t systemHeight)
{
    // A rebuilt index has stamped the items on its walk.
    if (UpdatePaintIndex(&systemHeight))
        return;
    for (StaffItem* head : paintIndex.heads)
        StampHeadInPanorama(head, systemHeight);
    paintIndex.stampedHeight = systemHeight;
}

void Staff::DrawChord(Platform::DrawingContext* context, StaffItem* head, float x, int32_t systemOffset,
                      ChordStarts& starts, int leftHidden)
{
    // A beam group that reaches the drawing with stems of two directions (a
    // song saved so, a stem turned by hand) takes its first note's.
    if (StaffItem* first = head->FirstNoteInChord())
        first->MatchBeamStemDirection(this);
    for (StaffItem* member = head; member; member = member->GetNextInChord()) {
        member->systemHeight = systemOffset;
        member->Draw(context, x, this);
        if (member->kind != kStaffItemNote)
            continue;
        const int voice = VoiceEntry(member->GetVoice());
        // Items of the note kind that are no note objects (stand-ins) draw
        // their slurs only from the starts the pass met.
        auto* note = dynamic_cast<StaffItemNote*>(member);
        // The end is handled before the start, because one note may close a slur and open the next
        // in the same voice; the other way round it would overwrite the start it still needs and
        // be joined to itself.
        if (member->flags & kItemSlurEnd) {
            // A slur begun on an earlier system, or left of the drawn area.
            StaffItem* start = starts.slur[voice];
            if (!start && note)
                start = note->SlurStartNote();
            if (start) {
                member->DrawSlur(context, start);
                starts.slur[voice] = nullptr;
            }
        }
        if (member->flags & kItemSlurStart) {
            starts.slur[voice] = member;
            if (note)
                note->DrawSlurToSystemEnd(context);
        }
        // As with slurs, the old beam is closed before a new start is stored. A beam whose first
        // note this pass did not meet has no start here and gets no stems from this branch; the
        // entry is cleared in either case.
        if (member->HasBeamEnd()) {
            if (StaffItem* start = starts.beam[voice]; start && member->GetPitch() != 0)
                member->DrawStemAndFlags(context, leftHidden, start);
            starts.beam[voice] = nullptr;
        }
        if (member->RepairBeamStart())
            starts.beam[voice] = member;
    }
}

// ---- the steps around the items --------------------------------------------------------------

void Staff::DrawStaffLabel(Platform::DrawingContext* context)
{
    if (label.empty() || !song || !context)
        return;
    DrawStaffLabelAt(context, song->layout.currentPage > 1 ? 1 : 0, song->GetCurrentPageTop());
}

void Staff::DrawStaffLabelAt(Platform::DrawingContext* context, int32_t systemIndex, double systemTop)
{
    if (label.empty() || !song || !context)
        return;
    // The margin is divided by the scale to get drawing units. A margin of 60 at 50 percent gives
    // 120, so the box of width 80 starts at 30 and its right-aligned text ends at 110, 10 left of
    // the margin.
    const double x = song->GetSystemLeftMargin(systemIndex) / (song->GetScalingPercent() / 100.0) - 90;
    const double y = yPosition - 82 + systemTop;
    const Platform::Font font = Platform::Font::SystemFont(labelFontSize);
    static const double kBlue[4] = {0, 0, 1, 1};
    static const double kDarkGrey[4] = {1.0 / 3, 1.0 / 3, 1.0 / 3, 1};
    DrawBoxedText(context, label, font, Platform::MakeCGRect(x, y, 80, 48), Platform::TextAlignment::Right,
                  labelStyle == kLabelColourBlue ? kBlue : kDarkGrey);
}

void Staff::DrawPlayFromMarker(int32_t x, int32_t y)
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    // The cast gives null for a missing resource and for one that is not an image, and the marker
    // is then left out.
    auto* marker = manager ? dynamic_cast<AppEngine::ImageResource*>(manager->GetResource("playfrom.png")) : nullptr;
    if (marker)
        marker->DrawAtPoint(x, y);
}

void Staff::DrawLedgerGuides(Platform::DrawingContext* context, float x, float y, float width)
{
    if (!context || ::GetSelectedNoteTool() == 0 || (song && song->layout.printing))
        return;
    context->SaveState();
    context->SetStrokeRGBA(0, 0.5, 0.5, 0.5);
    context->SetLineWidth(1);
    context->SetDash(2);
    context->BeginPath();
    // The guides carry on the staff's grid of 12 on both sides: 24 to 60 above the lines at 72 to
    // 120, and 132 to 168 below them.
    for (int line = 0; line < 4; ++line) {
        StrokeHorizontal(context, x, x + width, y + 24 + 12 * line);
        StrokeHorizontal(context, x, x + width, y + 132 + 12 * line);
    }
    context->StrokePath();
    context->RestoreState();
}

std::optional<double> Staff::LyricGuidesEnd() const
{
    // The top staff line stands 91 above a staff's y; the guides keep 4 clear of it.
    constexpr double kTopLineAboveY = 91;
    constexpr double kClearance = 4;
    if (!song)
        return std::nullopt;
    // Stays empty when no visible staff lies lower, and the guides then run to the end of the
    // redrawn area. For a staff at 300 with others at 500 and 700 the nearer one decides: 500 - 91
    // - 4 = 405.
    std::optional<double> end;
    for (const Staff* other : song->staves) {
        if (!other || other == this || other->yPosition <= yPosition || (other->options & kOptionHidden))
            continue;
        const double top = other->yPosition - kTopLineAboveY - kClearance;
        if (!end || top < *end)
            end = top;
    }
    return end;
}

void Staff::DrawLyricGuides(Platform::DrawingContext* context, float x, float width, int32_t firstLineY,
                            double top, double bottom)
{
    if (!context || lyricLineCount <= 0 || lyricLineSpacing <= 0 || bottom < top)
        return;
    // Only the lines inside the redrawn rows: a count read from a file may be huge.
    const double spacing = lyricLineSpacing;
    // The rows are found by division, which is why a spacing of 0 or less was turned away above.
    // With the first line at 100, spacing 20 and rows 130 to 175, firstK is 2 and lastK 3, giving
    // lines at 140 and 160.
    const double firstK = std::max(0.0, std::ceil((top - firstLineY) / spacing));
    const double lastK = std::min(static_cast<double>(lyricLineCount) - 1, std::floor((bottom - firstLineY) / spacing));
    if (lastK < firstK)
        return;
    context->SaveState();
    context->SetStrokeRGBA(0, 1, 0, 1);
    context->SetLineWidth(1);
    context->BeginPath();
    for (double k = firstK; k <= lastK; ++k)
        StrokeHorizontal(context, x, x + width, firstLineY + spacing * k);
    context->StrokePath();
    context->RestoreState();
}

void Staff::DrawQuestionMark(Platform::DrawingContext* context)
{
    if (!song || !context)
        return;
    const double x = static_cast<int32_t>(song->GetFirstSystemLeftMarginInView());
    const double y = song->GetSystemHeight(0) + yPosition - 96;
    DrawBoxedText(context, L"?", Platform::Font::BoldSystemFont(48), Platform::MakeCGRect(x, y, 300, 48),
                  Platform::TextAlignment::Centre);
}

namespace {

// Whether a caption shows at all, and where its row lies.
bool CaptionsShown(const Staff& staff)
{
    if ((staff.options & (Staff::kOptionHidden | Staff::kOptionMusicHidden)) || !staff.song ||
        !staff.song->IsInsertionPointSuppressed())
        return false;
    const Activity* activity = RunningActivity::Current();
    return activity && RunningActivity::ShowsAnswerCaptions(*activity);
}

void DrawCaption(Staff& staff, Platform::DrawingContext* context, const std::wstring& text, double leftOffset,
                 double width)
{
    // The caller must have passed CaptionsShown, which checks the song used here. The offset is 10
    // more than the width in both captions, so with a margin of 200 the boxes span 100 to 190 and
    // 50 to 190, and the text ends at the same place.
    const double lf = static_cast<int32_t>(staff.song->GetFirstSystemLeftMargin());
    const double y = staff.song->GetSystemHeight(0) + staff.yPosition - 78;
    DrawBoxedText(context, text, Platform::Font::SystemFont(18), Platform::MakeCGRect(lf - leftOffset, y, width, 24),
                  Platform::TextAlignment::Right);
}

} // namespace

void Staff::DrawAnswerCaption(Platform::DrawingContext* context)
{
    if (!context || (flags & kStaffStudent) || !CaptionsShown(*this))
        return;
    DrawCaption(*this, context, L"answer:", 100, 90);
}

void Staff::DrawStudentCaption(Platform::DrawingContext* context)
{
    // DrawInContext chooses between the two captions by the editing flags, while this test goes by
    // the student flag. A staff sent here without that flag shows no caption.
    if (!context || !(flags & kStaffStudent) || !CaptionsShown(*this))
        return;
    const bool chose = RunningActivity::Type() == 2;
    DrawCaption(*this, context, chose ? L"you chose:" : L"you played:", 150, 140);
}

void Staff::DrawTextItems()
{
    const bool clipped = song && song->ShouldClipDrawingToView();
    const int32_t firstX = clipped ? song->GetBeatPosition(firstDrawnBeat) : 0;
    for (StaffItem* t = firstTextItem; t; t = t->GetNext()) {
        auto* item = static_cast<TextItem*>(t);
        // The extra 100 keeps a text that starts left of the view but reaches near it. With firstX
        // 500, an item at 350 of width 60 gives 510 and is drawn; one at 340 gives 500 and is
        // skipped. Without clipping the test is bypassed.
        if (clipped && !(DrawnBeat(item) < lastDrawnBeat && item->layoutX + item->GetDrawWidth() + 100 > firstX))
            continue;
        item->Draw();
    }
}

} // namespace CantavoCore
