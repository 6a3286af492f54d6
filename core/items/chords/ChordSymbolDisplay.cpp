// Chord symbols in the chord row: laying out and drawing the name in the
// panorama, on a page and in a box, hit testing, and dragging to another beat.

#include "core/items/chords/ChordObject.h"

#include "core/song/RunningActivity.h"
#include "core/items/ItemServices.h"
#include "core/song/Song.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// The tool set whose clicks choose answers on the chord line.
constexpr int32_t kChordLineToolSet = 2012;

// Moves all four sides outwards: a 40 by 20 rectangle at (10, 10) grown by 4 is 48 by 28 at (6,
// 6).
Platform::CGRect Grown(const Platform::CGRect& r, double by)
{
    return Platform::MakeCGRect(r.origin.x - by, r.origin.y - by, r.size.width + 2 * by,
                                r.size.height + 2 * by);
}

// Moves the bottom edge alone; the top-left corner and the width stay.
Platform::CGRect Deeper(const Platform::CGRect& r, double extra)
{
    return Platform::MakeCGRect(r.origin.x, r.origin.y, r.size.width, r.size.height + extra);
}

// The saved state keeps the line width and the half-transparent red from reaching later strokes in
// the same context.
void StrokeMarksEllipse(Platform::DrawingContext* ctx, const Platform::CGRect& hit)
{
    ContextSaveState(ctx);
    ContextSetLineWidth(ctx, 2);
    ContextSetStrokeRGBA(ctx, 1, 0, 0, 0.5f);
    ContextStrokeEllipse(ctx, Grown(hit, 4));
    ContextRestoreState(ctx);
}

// The name's measured size (0 by 0 without a name).
Platform::CGSize NameSize(const std::string& name, const FontRef& font)
{
    if (name.empty() || !font)
        return {};
    return ::GetTextSize(name, font.get());
}

} // namespace

namespace {

// Width and height of the name box by the rules shared by the row and the
// page: a kept name reserves the row height and at least the stored width.
struct NameBox {
    double w = 0;
    double h = 0;
};

// Also updates nameWidth, which Draw and DrawForPage set to 32 beforehand, so 32 is the least
// width while a kept name exists. With a kept name, a 20-wide name gets a box of 32; without one
// it gets 20. A kept name alone takes the stored 32, and no name at all gives 0 by 0. The box
// keeps the fraction that nameWidth drops: 50.6 is stored as 50.
NameBox LayoutNameBox(ChordObject& chord, const FontRef& font)
{
    const bool hasName = !chord.displayNameNS.empty();
    const bool hasKept = !chord.keptNameNS.empty();
    const Platform::CGSize size = NameSize(chord.displayNameNS, font);
    NameBox box;
    if (hasName && hasKept) {
        box.w = std::max(size.width, static_cast<double>(chord.nameWidth));
        chord.nameWidth = static_cast<int16_t>(box.w);
    } else if (hasName) {
        box.w = size.width;
        chord.nameWidth = static_cast<int16_t>(box.w);
    } else if (hasKept) {
        box.w = chord.nameWidth;
    }
    box.h = hasKept ? chord.rowHeight : size.height;
    return box;
}

// Fills the UTF-8 copies only while they are empty. Code that changes displayName or keptName must
// therefore replace or clear the copy too, or the old text goes on being drawn.
void RebuildPlatformNames(ChordObject& chord)
{
    if (chord.displayNameNS.empty() && !chord.displayName.empty())
        chord.displayNameNS = Platform::Utf8FromWide(chord.displayName);
    if (chord.keptNameNS.empty() && !chord.keptName.empty())
        chord.keptNameNS = Platform::Utf8FromWide(chord.keptName);
}

// Centred by its own width, not the box's, so it may reach beyond the box on both sides. Black is
// set again because the text colour outlives this call.
void DrawKeptName(const ChordObject& chord, const FontRef& font, double centreX, double top, double h)
{
    const double kw = NameSize(chord.keptNameNS, font).width;
    ::SetContextColorGreen();
    ::DrawTextInRect(chord.keptNameNS, font.get(), Platform::MakeCGRect(centreX - kw / 2, top, kw, h));
    ::SetContextColorBlack();
}

} // namespace

// Measures the text afresh instead of using nameWidth, which may hold the minimum of 32. Gives 0
// without an owner or when the name is hidden.
double ChordObject::PrintedNameWidth()
{
    if (!owner || (flags & kChordNameHidden))
        return 0;
    RebuildPlatformNames(*this);
    return NameSize(displayNameNS, owner->GetChordFont()).width;
}

// Panorama drawing, with y near the bottom of the name. It lays out the name, then sets hitRect,
// which HitTest, DragBy and DropAt rely on, so the marks and highlights must come after that.
void ChordObject::Draw(Platform::DrawingContext* ctx, int y)
{
    Song* song = owner;
    if (!song)
        return;
    const FontRef font = song->GetChordFont();
    RebuildPlatformNames(*this);
    nameWidth = 32;
    rowHeight = static_cast<int16_t>(song->chords.chordFontSize + 8);

    const int margin = static_cast<int>(song->GetBeatLeftMarginInView(beat));
    // The flag is refreshed from the song's setting on each draw, so a change of the setting shows
    // at the next one.
    if (song->chords.boxedChords)
        flags |= kChordBoxed;
    else
        flags &= ~kChordBoxed;

    // Centre of the name in the view: the beat's position less the part scrolled off at the left,
    // plus the beat's margin.
    const double x = static_cast<double>(song->GetBeatPosition(beat)) - ::GetLeftHidden() + margin;
    frameRect.origin.x = static_cast<float>(x);
    frameRect.corner.y = static_cast<float>(y);

    const NameBox box = LayoutNameBox(*this, font);
    const double w = box.w;
    const double h = box.h;
    const double left = x - w / 2;
    // With y 100 and h 20 the frame runs from 83 to 100 and the name's text starts at 86. The
    // shift by 4 further down makes the frame 79 to 99, and hitRect starts at 79.
    frameRect = Rect(Point2D{static_cast<float>(left), static_cast<float>(y - h + 3)},
                     Point2D{static_cast<float>(left + w), static_cast<float>(y)});
    const double nameTop = y - h + 6;
    if (!displayNameNS.empty())
        ::DrawTextInRect(displayNameNS, font.get(), Platform::MakeCGRect(left, nameTop, w, h));

    // Drawn 30 above the displayed name, and left out while the question flag hides it.
    if (!(flags & kChordHiddenForQuestion) && !keptNameNS.empty())
        DrawKeptName(*this, font, x, nameTop - 30, h);

    frameRect.origin.y -= 4;
    frameRect.corner.y = static_cast<float>(frameRect.origin.y + h);
    hitRect = Platform::MakeCGRect(left, frameRect.origin.y, w, h);
    // A displayed name gets 4 more on each side. Without one the area is a fixed 40 wide, so that
    // even an empty symbol, whose box is 0 wide, can be hit; it then starts at the beat's centre
    // and extends to the right.
    if (!displayNameNS.empty()) {
        hitRect.origin.x -= 4;
        hitRect.size.width += 8;
    } else {
        hitRect.size.width = 40;
        hitRect.size.height = rowHeight - 3;
    }

    if (flags & kChordBoxed)
        ContextStrokeRect(ctx, Deeper(hitRect, 12));
    if (marks != 0)
        StrokeMarksEllipse(ctx, hitRect);
    // A drag takes precedence over the selection. The highlight has the dragged position but the
    // size of the current layout.
    if (dragging)
        ContextHighlightRect(ctx, Platform::MakeCGRect(dragRect.origin.x, dragRect.origin.y, hitRect.size.width,
                                                       hitRect.size.height + 12));
    else if (IsSelected())
        ContextHighlightRect(ctx, Deeper(hitRect, 12));
}

namespace {

// The frame grown by 4 on every side, and the hit rectangle that follows it:
// its top-left corner with the name's size plus 8 each way.
void PlaceFrameAround(ChordObject& chord, double left, double top, double w, double h)
{
    // Both rectangles cover the same area, one stored as two corners and the other as corner and
    // size: left 100 and w 50 give 96 to 154, a width of 58.
    chord.frameRect = Rect(Point2D{static_cast<float>(left - 4), static_cast<float>(top - 4)},
                           Point2D{static_cast<float>(left + w + 4), static_cast<float>(top + h + 4)});
    chord.hitRect = Platform::MakeCGRect(chord.frameRect.origin.x, chord.frameRect.origin.y, w + 8, h + 8);
}

// Call after PlaceFrameAround, since everything but the drag highlight is drawn from hitRect.
void DrawPageMarks(ChordObject& chord, Platform::DrawingContext* ctx, bool boxed, bool withEllipse)
{
    if (boxed)
        ContextStrokeRect(ctx, chord.hitRect);
    if (withEllipse && chord.marks != 0)
        StrokeMarksEllipse(ctx, chord.hitRect);
    if (chord.dragging)
        ContextHighlightRect(ctx, chord.dragRect);
    else if (chord.IsSelected())
        ContextHighlightRect(ctx, chord.hitRect);
}

} // namespace

// Here y is the bottom of the name box and x its centre, already in page coordinates, so no
// scrolling or margin is applied. With y 200 and a height of 20 the name starts at 180 and the
// kept name at 154.
void ChordObject::DrawForPage(Platform::DrawingContext* ctx, int y, int x)
{
    Song* song = owner;
    if (!song)
        return;
    const FontRef font = song->GetChordFont();
    RebuildPlatformNames(*this);
    nameWidth = 32;
    rowHeight = static_cast<int16_t>(song->chords.chordFontSize + 8);
    if (song->chords.boxedChords)
        flags |= kChordBoxed;
    else
        flags &= ~kChordBoxed;

    const NameBox box = LayoutNameBox(*this, font);
    const double left = x - box.w / 2;
    const double top = y - box.h;
    if (!displayNameNS.empty())
        ::DrawTextInRect(displayNameNS, font.get(), Platform::MakeCGRect(left, top, box.w, box.h));
    if (!(flags & kChordHiddenForQuestion) && !keptNameNS.empty())
        DrawKeptName(*this, font, x, top - 26, box.h);
    PlaceFrameAround(*this, left, top, box.w, box.h);
    DrawPageMarks(*this, ctx, song->chords.boxedChords != 0, true);
}

// Here y is the top of the name. The kept name and the marks ellipse are not drawn, and nameWidth,
// rowHeight and the boxed flag stay untouched.
void ChordObject::DrawBoxed(Platform::DrawingContext* ctx, double x, double y)
{
    Song* song = owner;
    if (!song)
        return;
    const FontRef font = song->GetChordFont();
    RebuildPlatformNames(*this);
    const Platform::CGSize size = NameSize(displayNameNS, font);
    const double left = x - size.width / 2;
    if (!displayNameNS.empty())
        ::DrawTextInRect(displayNameNS, font.get(), Platform::MakeCGRect(left, y, size.width, size.height));
    PlaceFrameAround(*this, left, y, size.width, size.height);
    DrawPageMarks(*this, ctx, song->chords.boxedChords != 0, false);
}

// More than a test: a hit also restarts dragRect at the symbol's place, and with the chord-line
// tool set it writes the chosen answer into the symbol. The area reaches 10 beyond hitRect, edges
// included.
bool ChordObject::HitTest(double x, double y)
{
    const Platform::CGRect area = Grown(hitRect, 10);
    if (x < area.origin.x || x > area.origin.x + area.size.width || y < area.origin.y ||
        y > area.origin.y + area.size.height)
        return false;
    dragRect = hitRect;
    if (ItemServices::GetSelectedToolSet() == kChordLineToolSet) {
        uint32_t number = 0;
        std::wstring text;
        if (ItemServices::CurrentAnswerChoice(&number, &text)) {
            answerIndex = static_cast<uint16_t>(number);
            displayName = text;
            // Replaced along with displayName, because RebuildPlatformNames would keep a copy that
            // is not empty.
            displayNameNS = Platform::Utf8FromWide(displayName);
        }
    }
    return true;
}

// Takes the step since the last call, not the total: steps of 5 and 3 move dragRect by 8. Only the
// horizontal position changes.
void ChordObject::DragBy(double dx)
{
    // A drag that is no longer allowed is abandoned; DropAt then leaves the chord on its beat.
    if (!RunningActivity::AllowsChordDrag()) {
        dragging = 0;
        return;
    }
    // The first step starts from hitRect, so the distance between the two rectangles is the whole
    // drag, which DropAt needs.
    if (!dragging) {
        dragRect = hitRect;
        if (owner)
            owner->chords.chordDrag = 1;
    }
    dragging = 1;
    dragRect.origin.x += dx;
}

// With the beat at 300, hitRect at 280 and dragRect at 325, the drag is 45 and the beat nearest to
// 345 is taken. Using the difference cancels the scrolling, the margin and half the name's width,
// which both rectangles contain.
void ChordObject::DropAt()
{
    if (dragging) {
        dragging = 0;
        if (owner) {
            // The name is centred on its beat's position, so the dragged
            // centre is the beat position moved by the drag.
            const int32_t x =
                static_cast<int32_t>(owner->GetBeatPosition(beat) + (dragRect.origin.x - hitRect.origin.x));
            // The chain stays in beat order with one symbol a beat.
            owner->MoveChordToBeat(this, owner->FindNearestBeatAtPosition(x));
        }
    }
    // Runs without a drag as well, so a plain click also marks the song changed.
    if (owner) {
        owner->MarkChanged();
        owner->chords.chordDrag = 0;
    }
}

} // namespace CantavoCore
