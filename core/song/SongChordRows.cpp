// What belongs to a whole system rather than to one staff: the chord symbol
// row with its beat numbers (panorama and page view), and the joining line,
// brackets and braces at a system's start or at a segment-start bar.

#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "platform/graphics/DrawingContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace CantavoCore {

namespace {


// Connection word bits of a staff: brackets and braces open downward here or end here.
constexpr uint32_t kBracketStarts = 1u << 1;
constexpr uint32_t kBracketEnds = 1u << 2;
constexpr uint32_t kBraceStarts = 1u << 3;
constexpr uint32_t kBraceEnds = 1u << 4;

// A staff's top line lies 91 and its bottom line 43 above its position.
constexpr int64_t kTopLineRise = 91;
// The two lines are 48 apart. Since y grows downward, a staff at position 200 reaches from 109 to
// 157.
constexpr int64_t kBottomLineRise = 43;

void DrawGroupGlyph(Platform::DrawingContext* context, const char* file, double x, double y, double width,
                    double height)
{
    ItemServices::DrawGlyphInRect(context, ItemServices::LoadGlyph(file), Platform::MakeCGRect(x, y, width, height));
}

void StrokeLine(Platform::DrawingContext* context, double x0, double y0, double x1, double y1)
{
    context->SetLineWidth(1.0);
    context->BeginPath();
    context->MoveTo(x0, y0);
    context->LineTo(x1, y1);
    context->StrokePath();
}

void StrokeBlueRow(Platform::DrawingContext* context, double x0, double x1, double y)
{
    context->SetStrokeRGBA(0, 0, 1, 1);
    StrokeLine(context, x0, y, x1, y);
}

// Tells whether a staff takes part in the joining line and groups: its line must be open at the
// system's start and the staff must not be hidden.
bool CountsAtSystemStart(const Staff* staff)
{
    return staff->lineOpenAtStart && !(staff->options & Staff::kOptionHidden);
}

} // namespace

// ---- chord rows ---------------------------------------------------------------------------------------

bool Song::IsChordRowAsked() const
{
    // Any one of these asks for the row: the chord line's own rule, a chord being dragged, or
    // visible beat markers.
    return ShouldDrawChordLine() || chords.chordDrag != 0 || AreBeatMarkersShown();
}

// Draws the chord row for the unpaged view as one strip at a single height. Beat numbers depend on
// the row being asked for and the blue line on a drag, but the symbols themselves are drawn either
// way.
void Song::DrawChordRow(Platform::DrawingContext* context, const Platform::CGRect& dirtyRect)
{
    if (!context)
        return;
    context->SaveState();
    const float y = GetCurrentPageTop() + static_cast<float>(chords.chordLineY);
    const auto width = static_cast<float>(::NotationScrollViewFrame().width);
    if (IsChordRowAsked()) {
        if (beatTable)
            beatTable->DrawBeatNumbers(context);
        if (chords.chordDrag)
            StrokeBlueRow(context, dirtyRect.origin.x, dirtyRect.origin.x + width, y);
    }
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->Draw(context, static_cast<int>(y));
    context->RestoreState();
}

// Finds the page's last system as the one before the next page's first. If page 2 begins with
// system 4, page 1 ends with 3.
int32_t Song::GetPageLastSystem(int32_t page) const
{
    const int32_t next = GetPageFirstSystem(page + 1);
    const auto known = static_cast<int32_t>(std::max(layout.systemHeights.size(), layout.systemStarts.size()));
    // Without a next page, the longer of the two system lists gives the end. The page's first
    // system is the floor, since empty lists would give -1.
    int32_t last = std::max(known - 1, GetPageFirstSystem(page));
    if (next > 0 && next - 1 < last)
        last = next - 1;
    return last;
}

void Song::DrawChordRowsForPage(Platform::DrawingContext* context, const Platform::CGRect& dirtyRect)
{
    (void)dirtyRect; // every system of the page is drawn whole
    const bool rowAsked = IsChordRowAsked();
    // A page has something to draw if there are visible chord symbols or if the row is asked for;
    // the beat table is needed in both cases, because it places the beats.
    if (!context || !beatTable || !((!chords.chordSymbolsHidden && chords.firstChord) || rowAsked))
        return;
    context->SaveState();
    const int32_t page = layout.currentPage < 1 ? 1 : layout.currentPage;
    int32_t system = GetCurrentPageFirstSystem();
    // A heights list read from a file may hold 0 or negative advances: the
    // walk ends with the page's last system whatever y does.
    const int32_t lastSystem = std::max(system, GetPageLastSystem(page));
    const int64_t pageHeight = GetPageHeight();
    const int32_t usable = GetSystemExtent(system);
    const double pageWidth = GetPageWidthAndZoom().width;
    const int32_t songLength = timing.songLengthBeats;

    int32_t first = GetPageFirstBeat(page);
    // The header is the room taken at a system's start before its first beat; the first system of
    // page 1 counts none. The base is the table position of the system's first beat, and
    // subtracting it turns song positions into positions within the system.
    int64_t header = page == 1 ? 0 : GetSystemHeaderWidth(first);
    int64_t base = first > 1 ? beatTable->GetBeatPosition(first) : 0;
    int64_t right = 0;
    int32_t last = 0;
    // The beat at the system's right edge; one that begins a measure of
    // several beats belongs to the next system.
    const auto findLast = [&] {
        // The table position that falls on the system's right edge. With an extent of 1000, a
        // header of 100 and a base of 5000 it is 5900. The clamp keeps the narrowing to int in
        // range.
        right = std::clamp<int64_t>(usable - header + base, INT32_MIN, INT32_MAX);
        last = beatTable->FindBeatAtPosition(static_cast<int>(right));
        if (beatTable->GetBeatInMeasure(last) == 1 && beatTable->GetBeatsPerMeasure(last) > 1)
            --last;
    };
    findLast();

    int64_t y = int64_t{GetSystemTop(system)} + chords.chordLineY;
    while (y < pageHeight && system <= lastSystem) {
        const int yRow = static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
        if (rowAsked) {
            // Past the song's end the beat at the right edge is taken as found, without the step
            // back that findLast may have made, so the numbers run on to the edge.
            if (last > songLength)
                last = beatTable->FindBeatAtPosition(static_cast<int>(right));
            beatTable->DrawBeatNumbersForPage(context, yRow, first, last);
            if (system == 0)
                StrokeBlueRow(context, 0, pageWidth, static_cast<double>(yRow));
        }
        for (int32_t beat = first; beat <= last; ++beat) {
            ChordObject* chord = FindChordAt(beat);
            if (!chord)
                continue;
            // The reverse of findLast's sum. With a margin of 40, a header of 100, a base of 5000
            // and a beat at 5200, the symbol stands at x = 340.
            const int64_t x = static_cast<int64_t>(std::trunc(GetBeatLeftMarginInView(beat))) + header - base +
                              GetBeatPosition(beat);
            chord->DrawForPage(context, yRow, static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)));
        }
        ++system;
        // Read after the increment: the height stored for a system is the advance from the one
        // before it, and SetCurrentBeatAtPoint counts the same way.
        y += GetSystemHeight(system);
        // The new first beat, header and base all derive from the old last beat, and findLast
        // reads header and base. It therefore has to run after all three are set, when it replaces
        // `last` and `right`.
        const int32_t oldLast = last;
        first = last + 1;
        header = GetSystemHeaderWidth(oldLast);
        base = beatTable->GetBeatPosition(first);
        findLast();
    }
    context->RestoreState();
}

// ---- system start bars --------------------------------------------------------------------------------

void Song::DrawStartBarGroups(Platform::DrawingContext* context, int32_t systemIndex)
{
    if (!context)
        return;
    const double x = GetSystemLeftMarginInView(systemIndex);
    const int64_t top = GetSystemTop(systemIndex);
    // The walks between neighbouring staves are limited by the number of staves, so they end even
    // if the neighbour links ran in a circle.
    const size_t bound = staves.size();
    Staff* first = GetTopStaff();
    for (size_t step = 0; first && !CountsAtSystemStart(first) && step <= bound; ++step)
        first = GetStaffBelow(first);
    Staff* bottom = GetBottomStaff();
    for (size_t step = 0; bottom && !CountsAtSystemStart(bottom) && step <= bound; ++step)
        bottom = GetStaffAbove(bottom);
    // Fewer than two staves to join means no line and no groups. The test of both ends is repeated
    // because a walk stopped by its bound can end on a staff that does not count.
    if (!first || !bottom || first == bottom || !CountsAtSystemStart(first) || !CountsAtSystemStart(bottom))
        return;

    StrokeLine(context, x, static_cast<double>(first->yPosition - kTopLineRise + top), x,
               static_cast<double>(bottom->yPosition - kBottomLineRise + top));

    // A bracket or brace joins the staves of its group drawn in this system:
    // from the first of them to the last, and none for fewer than two.
    const double gx = x - 8;
    // `open` is set by a start mark even on a staff that is not drawn, while `first` and `last`
    // take only drawn staves. `first` may therefore still be null when the group closes.
    struct Group {
        Staff* first = nullptr;
        Staff* last = nullptr;
        bool open = false;
    };
    Group bracket, brace;
    const auto drawBracket = [&](const Group& group) {
        if (!group.first || group.first == group.last)
            return;
        DrawGroupGlyph(context, "FON216.pdf", gx, static_cast<double>(group.first->yPosition - kTopLineRise + top) - 4,
                       8, 48);
        DrawGroupGlyph(context, "FON217.pdf", gx, static_cast<double>(group.last->yPosition - kTopLineRise + top), 8,
                       48);
        // The upper glyph starts 95 above the staff's position and is 48 high, so the stretched
        // middle part begins where it ends, at 47 above. It runs 2 into the lower glyph, which
        // leaves no gap.
        const auto a = static_cast<double>(group.first->yPosition - 47 + top);
        const auto b = static_cast<double>(group.last->yPosition - 89 + top);
        DrawGroupGlyph(context, "FON218.pdf", gx, a, 3, b - a);
    };
    const auto drawBrace = [&](const Group& group) {
        if (!group.first || group.first == group.last)
            return;
        const auto a = static_cast<double>(group.first->yPosition - kTopLineRise + top);
        const auto t = static_cast<double>(group.last->yPosition - kTopLineRise + top);
        const auto b = static_cast<double>(group.last->yPosition - kBottomLineRise + top);
        // The centre of the middle glyph, 8 above the midpoint of the group. With the staves at
        // 200 and 360 and a top of 0, a is 109, t is 269 and b is 317, so m is 205. The stretched
        // parts then fill 153 to 181 and 229 to 269, on either side of the middle glyph at 181 to
        // 229.
        const double m = a + (b - a) * 0.5 - 8;
        DrawGroupGlyph(context, "FON219.pdf", gx, a - 4, 8, 48);
        DrawGroupGlyph(context, "FON220.pdf", gx, t - 2, 8, 54);
        DrawGroupGlyph(context, "FON221.pdf", gx, a + 44, 4, m - (a + 44));
        DrawGroupGlyph(context, "FON222.pdf", gx, m - 24, 4, 48);
        DrawGroupGlyph(context, "FON221.pdf", gx, m + 24, 4, t - (m + 24));
    };
    // A group's marks are read on every staff, drawn or not: a group whose
    // first or last staff has nothing in this system still joins the others.
    Staff* staff = GetTopStaff();
    for (size_t step = 0; staff && step <= bound; ++step, staff = GetStaffBelow(staff)) {
        const uint32_t marks = staff->connections;
        const bool drawn = CountsAtSystemStart(staff);
        // A start mark begins a fresh group and drops one of its kind that was never closed. When
        // a staff carries both start marks, only the bracket is opened.
        if (marks & kBracketStarts) {
            bracket = {};
            bracket.open = true;
        } else if (marks & kBraceStarts) {
            brace = {};
            brace.open = true;
        }
        // The staff joins the open groups before its end marks are read, so the closing staff
        // still belongs to its group.
        for (Group* group : {&bracket, &brace})
            if (group->open && drawn) {
                if (!group->first)
                    group->first = staff;
                group->last = staff;
            }
        // End marks count only on a staff that starts nothing, so a group cannot close on the
        // staff that opens it.
        if (!(marks & (kBracketStarts | kBraceStarts))) {
            if ((marks & kBracketEnds) && bracket.open) {
                drawBracket(bracket);
                bracket = {};
            } else if ((marks & kBraceEnds) && brace.open) {
                drawBrace(brace);
                brace = {};
            }
        }
        if (staff == GetBottomStaff())
            break;
    }
}

// Draws the joining line and group sign for a segment that starts at a bar inside a system. Only
// the topmost staff with a line start at this x draws it, so that the staves below do not repeat
// it.
void Staff::DrawInternalStartBarGroup(Platform::DrawingContext* context, int32_t systemIndex, int32_t x,
                                      StaffItem* barItem)
{
    if (!context || !song || !barItem || barItem->kind != kStaffItemBar)
        return;
    auto* bar = static_cast<StaffItemBar*>(barItem);
    const int64_t top = song->GetSystemTop(systemIndex);
    // The bar of the staff above draws the group when it starts a segment here too.
    if (Staff* above = song->GetStaffAbove(this); above && above->HasLineStartAt(x))
        return;
    int count = 1;
    Staff* lowest = nullptr;
    const size_t bound = song->staves.size();
    Staff* below = song->GetStaffBelow(this);
    // A staff without a matching bar ends the walk. One whose matching bar starts no segment is
    // passed over: it is not counted, but staves further down can still join.
    for (size_t step = 0; below && below != this && step < bound; ++step, below = song->GetStaffBelow(below)) {
        StaffItemBar* corresponding = below->FindCorrespondingBar(bar);
        if (!corresponding)
            break;
        if (corresponding->flags & kItemSegmentStart) {
            ++count;
            lowest = below;
        }
    }
    if (!lowest)
        return;

    const auto yt = static_cast<double>(yPosition - kTopLineRise + top);
    const auto yb = static_cast<double>(lowest->yPosition - kBottomLineRise + top);
    const double xs = x;
    StrokeLine(context, xs, yt, xs, yb);
    const double gx = xs - 8;
    // Here the number of staves alone decides, not their connection marks: two are joined by a
    // brace, three or more by a bracket.
    if (count == 2) {
        DrawGroupGlyph(context, "FON219.pdf", gx, yt - 4, 8, 48);
        DrawGroupGlyph(context, "FON220.pdf", gx, yb - 41, 8, 48);
        // The middle glyph is centred on m. The upper stretched part starts 4 inside the upper
        // glyph and ends 2 inside the middle one; the lower part ends 1 inside the lower glyph, so
        // the pieces meet without gaps.
        const double m = yt + (yb - yt) * 0.5;
        DrawGroupGlyph(context, "FON222.pdf", gx, m - 24, 4, 48);
        DrawGroupGlyph(context, "FON221.pdf", gx, yt + 40, 4, (m - 24) - (yt + 40) + 2);
        DrawGroupGlyph(context, "FON221.pdf", gx, m + 24, 4, (yb - 40) - (m + 24));
    } else {
        DrawGroupGlyph(context, "FON216.pdf", gx, yt - 8, 8, 48);
        // Starts 1 above the end of the upper glyph, at yt + 40, and ends 1 below the start of the
        // lower one, at yb - 48.
        DrawGroupGlyph(context, "FON218.pdf", gx, yt + 39, 3, (yb - 47) - (yt + 39));
        DrawGroupGlyph(context, "FON217.pdf", gx, yb - 48, 8, 56);
    }
}

} // namespace CantavoCore
