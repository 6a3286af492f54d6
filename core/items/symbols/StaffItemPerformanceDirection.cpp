/*
 * Draws, edits and stores marks that hang on a staff like a symbol but have a length, a text or a
 * tempo value of their own; itemCode selects the behaviour. The frame rectangle is the state its
 * methods share: Draw places it from the layout, the mouse methods move or stretch it, and
 * WriteRecord takes the stored size of brackets and hairpins from it. MouseDown chooses between
 * handle, body and label, MouseDragged acts on that choice, and MouseUp ends it through the
 * symbol's Drop, so they must come in that order. A bracket or hairpin longer than its system is
 * drawn in parts, the first by Draw and the later ones by DrawCarriedInto.
 */
#include "core/items/symbols/StaffItemPerformanceDirection.h"

#include "core/items/ItemRecords.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bytes/BoundedReader.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

namespace {

// Must stay in rising order, because TempoIndexForValue takes the first entry that is large
// enough. Entries 0 and 1 are both 50, and index 11 is 100.
constexpr int kTempoTable[22] = {50,  50,  55,  60,  65,  70,  75,  80,  85,  90,  95,
                                 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200};
constexpr float kGlyphScale = 1.714f;
constexpr float kTempoGlyphScale = 1.7f;
constexpr double kHandleSize = 16;
// Songs without a tempo of their own play at a quarter note per 500 ms.
constexpr int kDefaultBPM = 120;

bool IsEnding(int code)
{
    return code == StaffItemPerformanceDirection::kEndingOpen || code == StaffItemPerformanceDirection::kEndingClosed;
}

bool IsHairpin(int code)
{
    return code == StaffItemPerformanceDirection::kCrescendo || code == StaffItemPerformanceDirection::kDecrescendo;
}

// The part of a hairpin between two fractions of its length: its two lines
// from the opening at the first to the opening at the second (a crescendo
// opens from nothing to its height, a decrescendo closes).
void StrokeHairpinPart(Platform::DrawingContext* context, bool crescendo, double x0, double x1, double y, double h,
                       double from, double to)
{
    // Half the opening at a fraction of the length, measured from the middle line. With h = 15, a
    // crescendo has 0 at fraction 0 and 3.75 at 0.5, so it stands 7.5 high halfway; a decrescendo
    // starts at 7.5 and is down to 3.75 there.
    const auto half = [&](double fraction) { return h / 2 * (crescendo ? fraction : 1 - fraction); };
    const double middle = y + h / 2;
    context->MoveTo(x1, middle - half(to));
    context->LineTo(x0, middle - half(from));
    context->MoveTo(x0, middle + half(from));
    context->LineTo(x1, middle + half(to));
}

// A dynamic that an import made a direction (fp, pp to ff, sf): drawn with
// the glyph of the dynamics symbol of its code.
bool IsDynamicWithGlyph(int code) { return code >= 240 && code <= 255 && StaffItemSymbol::IsKnownType(code); }

// The dynamics without a glyph of their own, drawn as two that have one:
// ppp as p and pp, fff as f and ff.
constexpr int kDynamicPPP = 246;
constexpr int kDynamicFFF = 253;
constexpr int kDynamicP = 248;
constexpr int kDynamicPP = 247;
constexpr int kDynamicF = 251;
constexpr int kDynamicFF = 252;
// The second glyph stands this far into the first one's width, its letters
// as close as within one glyph.
constexpr double kPairedGlyphAdvance = 0.72;

// The two glyphs of ppp or fff, each with its x from the mark's left and
// its scale; stops at a glyph that is missing.
template <typename Visit>
void ForEachPairedGlyph(int code, Visit visit)
{
    // Only ppp and fff may be passed: any code other than ppp is taken as fff.
    const bool soft = code == kDynamicPPP;
    double at = 0;
    for (const int part : {soft ? kDynamicP : kDynamicF, soft ? kDynamicPP : kDynamicFF}) {
        AppEngine::PDFResource* drawn = ItemServices::LoadGlyph(StaffItemSymbol::GlyphFileForCode(part));
        if (!drawn)
            return;
        const float partScale = StaffItemSymbol::ScaleForCode(part);
        visit(drawn, at, partScale);
        // Advances by the scaled width, less the overlap. A p glyph 10 wide at scale 1.724 puts
        // the pp at 10 * 1.724 * 0.72, about 12.4.
        at += ItemServices::GlyphDrawSize(drawn).width * partScale * kPairedGlyphAdvance;
    }
}

} // namespace

double StaffItemPerformanceDirection::DrawnWidth() const
{
    if (itemCode != kDynamicPPP && itemCode != kDynamicFFF)
        return Marks().frameRect.size.width;
    // Each visit overwrites the right edge, so the last glyph drawn decides the width. If the
    // first glyph is missing nothing is visited and the width is 0.
    double right = 0;
    ForEachPairedGlyph(itemCode, [&](AppEngine::PDFResource* drawn, double at, float partScale) {
        right = at + ItemServices::GlyphDrawSize(drawn).width * partScale;
    });
    return right;
}

int StaffItemPerformanceDirection::TempoTableEntry(int index)
{
    // An index outside 0 to 21, as a damaged record may hold, gives 100 percent, which leaves the
    // song's tempo as it is.
    return index >= 0 && index < 22 ? kTempoTable[index] : 100;
}

// Rounds up to the next table entry: 52 gives index 2, whose entry is 55. Values above 200 end at
// index 21. The search starts at 1, so index 0 is never returned.
int StaffItemPerformanceDirection::TempoIndexForValue(int value)
{
    for (int i = 1; i <= 21; ++i)
        if (kTempoTable[i] >= value)
            return i;
    return 21;
}

int StaffItemPerformanceDirection::QNotesPerMinute(int tempo, int percent)
{
    // The tempo in single precision times the fraction in double, rounded to single, then cut.
    const double product = static_cast<float>(tempo) * (percent / 100.0);
    // The step through single precision matters because the cast cuts off the fraction. Tempo 100
    // at 29 percent comes to 28.999999999999996 in double and would be cut to 28; rounded to
    // single it is 29.
    return static_cast<int>(static_cast<float>(product));
}

StaffItemPerformanceDirection::StaffItemPerformanceDirection()
{
    kind = kStaffItemPerformanceDirection;
}

StaffItemPerformanceDirection::StaffItemPerformanceDirection(int code, Staff* owner)
{
    kind = kStaffItemPerformanceDirection;
    itemCode = static_cast<int16_t>(code);
    staff = owner;
    // Stays 0 where no glyph is wanted. It is used only when a glyph was loaded, and each case
    // that loads one also sets its scale.
    float scale = 0;
    switch (code) {
    case kFermata:
    case kFermataBelow:
    case kSegno:
    case kCoda:
        glyph = ItemServices::LoadGlyph(GlyphFileForCode(code));
        scale = kGlyphScale;
        break;
    case kEndingOpen:
    case kEndingClosed:
        directionText = code == kEndingOpen ? L"2." : L"1.";
        endingNumber = 1;
        // Endings share the starting frame of hairpins, 100 by 15, which the user then stretches
        // by the handle.
        [[fallthrough]];
    case kCrescendo:
    case kDecrescendo:
        frameWidth = 100;
        EditMarks().frameRect.size = Platform::CGSize{100, 15};
        break;
    case kTempoChange: {
        glyph = ItemServices::LoadGlyph("FON36.pdf");
        Song* song = GetSong();
        tempoText = L"=" + std::to_wstring(song ? song->GetTempoBPM() : kDefaultBPM);
        flags |= kTempoObeyed | kPrinted;
        scale = kTempoGlyphScale;
        break;
    }
    default:
        if (IsDynamicWithGlyph(code)) {
            glyph = ItemServices::LoadGlyph(GlyphFileForCode(code));
            scale = ScaleForCode(code);
        }
        break;
    }
    // The frame follows the scaled glyph, rounded to whole units: a glyph 12 wide at 1.714 gives
    // 20.568, so 21. If the glyph could not be loaded, the frame keeps the size it had.
    if (glyph) {
        const Platform::CGSize size = ItemServices::GlyphDrawSize(glyph);
        frameWidth = static_cast<int32_t>(std::lround(size.width * scale));
        frameHeight = static_cast<int32_t>(std::lround(size.height * scale));
        EditMarks().frameRect.size = Platform::CGSize{static_cast<double>(frameWidth), static_cast<double>(frameHeight)};
    }
    // Comes last because the corner is worked out from the frame size set above.
    EditMarks().frame.corner = Point2D{static_cast<float>(Marks().frame.origin.x + Marks().frameRect.size.width),
                           static_cast<float>(Marks().frame.origin.y + Marks().frameRect.size.height)};
}

StaffItemPerformanceDirection::~StaffItemPerformanceDirection() = default;

// ---- values -----------------------------------------------------------------------------

int StaffItemPerformanceDirection::GetTempoValue() { return tempoValue; }

// Stores the percentage and rebuilds the text that Draw shows. In a song at 120, a value of 75
// reads "= 90", or "= 75%" with kTempoAsPercent set. A value below 1 becomes 100. The text holds
// the song tempo at the time of this call.
void StaffItemPerformanceDirection::SetTempoValue(int percent)
{
    // The record keeps the value in 16 bits: larger values are held at its top.
    tempoValue = static_cast<int16_t>(percent < 1 ? 100 : (percent > 32767 ? 32767 : percent));
    Song* song = GetSong();
    if (flags & kTempoAsPercent) {
        tempoText = L"= " + std::to_wstring(tempoValue) + L"%";
    } else {
        const int bpm = song ? song->GetTempoBPM() : kDefaultBPM;
        tempoText = L"= " + std::to_wstring(QNotesPerMinute(bpm, tempoValue));
    }
    if (song)
        song->MarkChanged();
}

// Looks ahead in the chain for the repeat bar that closes this ending and takes the number from
// it. The search stops at the next ending bracket, so one bracket does not pick up another's
// number. An end-repeat bar with a count of 0 is passed over. The result is also kept in
// endingNumber, which WriteRecord stores, and it replaces a number given through SetEndingNumber.
int StaffItemPerformanceDirection::GetEndingNumber()
{
    if (!IsEnding(itemCode)) {
        endingNumber = 0;
        return endingNumber;
    }
    for (StaffItem* item = GetNext(); item; item = item->GetNext()) {
        if (item->kind == kStaffItemPerformanceDirection && IsEnding(item->itemCode))
            break;
        const bool endRepeat = item->itemCode == 166 || item->itemCode == 168 || item->itemCode == 170;
        if (item->kind == kStaffItemBar && endRepeat) {
            const int count = item->GetEndingNumber();
            if (count != 0) {
                endingNumber = static_cast<int16_t>(count);
                return endingNumber;
            }
        }
    }
    endingNumber = 0;
    return endingNumber;
}

int StaffItemPerformanceDirection::SetEndingNumber(int number)
{
    endingNumber = static_cast<int16_t>(number);
    return endingNumber;
}

bool StaffItemPerformanceDirection::IsMeasureFiller() { return false; }
bool StaffItemPerformanceDirection::IsHandleGrabbed() { return resizing != 0; }

void StaffItemPerformanceDirection::GetDirectionText(std::wstring* out)
{
    if (out)
        *out = directionText;
}

void StaffItemPerformanceDirection::SetLabelText(const std::wstring& text) { directionText = text; }
void StaffItemPerformanceDirection::SetDirectionText(const std::wstring& text) { directionText = text; }
void StaffItemPerformanceDirection::SetLabelFontSize(int size) { textSize = size; }
void StaffItemPerformanceDirection::ShowInfoPanel() { ::ShowOptionsForSymbol(this); }

// A new member that should survive a copy has to be added here, since the symbol's copy knows only
// its own fields. carriedOn and wholeWidth are left out because Draw sets both before it uses
// them.
StaffItem* StaffItemPerformanceDirection::Duplicate() const
{
    auto* copy = new StaffItemPerformanceDirection;
    copy->CopySymbolFieldsFrom(*this);
    copy->resizing = resizing;
    copy->endingNumber = endingNumber;
    copy->tempoValue = tempoValue;
    copy->tempoUnit = tempoUnit;
    copy->tempoText = tempoText;
    copy->handle = handle;
    copy->directionText = directionText;
    copy->textSize = textSize;
    return copy;
}

// ---- drawing ----------------------------------------------------------------------------

void StaffItemPerformanceDirection::Draw(Platform::DrawingContext* context, float, Staff*)
{
    // PlaceFrameForDrawing overwrites layoutX with a value taken from the preceding spaced item;
    // it is put back at the end so that drawing leaves the layout alone. During a drag that call
    // returns at once, and the frame stays where the pointer took it.
    const int32_t keptLayoutX = layoutX;
    PlaceFrameForDrawing(systemHeight + (staff ? staff->yPosition : 0));

    Song* song = GetSong();
    float scale = 1.0f;
    bool shown = true;
    switch (itemCode) {
    case kFermata:
    case kFermataBelow:
        // Fermatas get this fixed frame on each draw, in place of the glyph's size from the
        // constructor, so a click is tested against 20 by 12.
        EditMarks().frameRect.size = Platform::CGSize{20, 12};
        scale = kGlyphScale;
        break;
    case kSegno:
    case kCoda:
        scale = kGlyphScale;
        break;
    case kTempoChange:
        EditMarks().frameRect.size.width = 42;
        // The printed flag counts only while printing; on screen a tempo change without it still
        // appears.
        if (song && song->layout.printing)
            shown = (flags & kPrinted) != 0;
        break;
    default:
        if (IsDynamicWithGlyph(itemCode))
            scale = ScaleForCode(itemCode);
        break;
    }
    // Has to follow the switch, which may change the size, and precede the cut below, so that it
    // receives the whole width.
    SetFrame(Marks().frameRect.origin.x, Marks().frameRect.origin.y, Marks().frameRect.size.width, Marks().frameRect.size.height);

    // On a page a bracket or hairpin whose end lies in a later system stops
    // at its system's right edge (the rest is drawn there); the model keeps
    // its whole width.
    const double keptWidth = Marks().frameRect.size.width;
    carriedOn = false;
    wholeWidth = keptWidth;
    if (song && song->layout.viewMode == kPageView && (IsEnding(itemCode) || IsHairpin(itemCode))) {
        // With a left margin of 50 and an extent of 700 the system ends at 750. A hairpin 100 wide
        // starting at 700 is cut to 50, and DrawWithoutGlyph then opens a crescendo to 50 / 100 of
        // its height at the cut.
        const double right = song->GetSystemLeftMarginInView(systemIndex) + song->GetSystemExtent(systemIndex);
        if (Marks().frameRect.origin.x + keptWidth > right) {
            // A mark that starts beyond the right edge would give a negative width, so it is held
            // at 0.
            EditMarks().frameRect.size.width = std::max(0.0, right - Marks().frameRect.origin.x);
            carriedOn = true;
        }
    }

    if (shown && !(flags & kItemHidden)) {
        const bool selected = (flags & kItemSelected) != 0;
        if (glyph && itemCode == kTempoChange) {
            ::DrawPerformanceDirectionText(glyph, tempoText, selected, Marks().frameRect);
        } else if (glyph) {
            ItemServices::DrawGlyphAt(context, glyph, Marks().frame.origin.x, Marks().frame.origin.y, scale);
            if (selected)
                ItemServices::HighlightRect(context, Marks().frameRect);
        } else {
            DrawWithoutGlyph(context);
        }
    }
    DrawLabel(context); // also for a hidden direction
    // MouseDragged stretches this width and WriteRecord stores it, so a cut left in place would
    // shorten the mark for good.
    EditMarks().frameRect.size.width = keptWidth;
    layoutX = keptLayoutX;
}

int32_t StaffItemPerformanceDirection::CarriedEnd()
{
    // Returning the mark's own place means that nothing reaches into a later system, which is also
    // the answer for a hidden bracket or hairpin.
    if (!(IsEnding(itemCode) || IsHairpin(itemCode)) || (flags & kItemHidden))
        return layoutX;
    return layoutX + GetDrawWidth();
}

void StaffItemPerformanceDirection::DrawCarriedInto(Platform::DrawingContext* context, double systemTop,
                                                    double pageOffset, double fromX, double rightEdge)
{
    // The width is that of the whole mark, not of the part still to be drawn, because the
    // fractions below are measured along the full length.
    const double width = GetDrawWidth();
    const double end = layoutX + width + pageOffset;
    const double toX = std::min(end, rightEdge);
    // Leaves when the mark ends before this system's part begins. The test for a positive width
    // also keeps the division in fraction valid.
    if (!context || toX <= fromX || width <= 0)
        return;
    const double y = systemTop + Marks().verticalOffset;
    const double h = Marks().frameRect.size.height;
    context->SaveState();
    context->BeginPath();
    if (IsHairpin(itemCode)) {
        // Turns a page x back into a layout x and then into a share of the length. With layoutX
        // 600, width 200 and pageOffset -620, a part from page x 50 to 180 runs from fraction 0.35
        // to 1, so the hairpin continues with the opening it was cut at.
        const auto fraction = [&](double x) { return std::clamp((x - pageOffset - layoutX) / width, 0.0, 1.0); };
        StrokeHairpinPart(context, itemCode == kCrescendo, fromX, toX, y, h, fraction(fromX), fraction(toX));
    } else {
        context->MoveTo(fromX, y);
        context->LineTo(toX, y);
        // The hook belongs to the true end only: a bracket that runs on past this system stays
        // open here too.
        if (end <= rightEdge && itemCode == kEndingClosed)
            context->LineTo(toX, y + h);
    }
    context->StrokePath();
    context->RestoreState();
}

void StaffItemPerformanceDirection::DrawWithoutGlyph(Platform::DrawingContext* context)
{
    // These two have no single glyph and so arrive here. They return before the handle is set, as
    // they cannot be stretched.
    if (itemCode == kDynamicPPP || itemCode == kDynamicFFF) {
        ForEachPairedGlyph(itemCode, [&](AppEngine::PDFResource* drawn, double at, float partScale) {
            ItemServices::DrawGlyphAt(context, drawn, Marks().frame.origin.x + at, Marks().frame.origin.y, partScale);
        });
        return;
    }
    const double x = Marks().frameRect.origin.x, y = Marks().frameRect.origin.y;
    const double w = Marks().frameRect.size.width, h = Marks().frameRect.size.height;
    // The handle covers the lower right corner: a frame of 100 by 15 at 0, 0 gives it x 84 to 100
    // and y -1 to 15. It is placed on the frame as cut by Draw, so on a mark that runs on it sits
    // at the visible end. MouseDown reads it from here.
    handle = Platform::MakeCGRect(x + w - kHandleSize, y + h - kHandleSize, kHandleSize, kHandleSize);
    const bool selected = (flags & kItemSelected) != 0;

    // Cases that return are finished by a single call. Open endings, hairpins and a closed ending
    // cut at the system's end go on to the path below.
    switch (itemCode) {
    case kEndingClosed:
        if (carriedOn)
            break; // open at the system's end: it closes in a later one
        ::DrawPerformanceDirectionWithLine(directionText, selected, Marks().frameRect);
        return;
    case kTempoChange:
        ::DrawPerformanceDirectionText(nullptr, tempoText, selected, Marks().frameRect);
        return;
    case kIntervalLabel:
        if (!directionText.empty())
            ItemServices::DrawText(context, directionText, ItemServices::SystemFont(22), x, y);
        return;
    case kEndingOpen:
    case kCrescendo:
    case kDecrescendo:
        break;
    default:
        return;
    }
    if (!context)
        return;
    // Saved so that the colours and the blend mode set for a selected mark do not reach whatever
    // is drawn next.
    context->SaveState();
    context->BeginPath();
    if (IsEnding(itemCode)) {
        context->MoveTo(x, y + h);
        context->LineTo(x, y);
        context->LineTo(x + w, y);
    } else if (carriedOn && wholeWidth > 0) {
        // Cut at the system's end: the part up to there, opened as far as it goes.
        StrokeHairpinPart(context, itemCode == kCrescendo, x, x + w, y, h, 0, w / wholeWidth);
    } else if (itemCode == kCrescendo) {
        // One stroke from the upper right to the point at the left and back to the lower right; a
        // decrescendo is the same figure mirrored.
        context->MoveTo(x + w, y);
        context->LineTo(x, y + h / 2);
        context->LineTo(x + w, y + h);
    } else {
        context->MoveTo(x, y);
        context->LineTo(x + w, y + h / 2);
        context->LineTo(x, y + h);
    }
    context->StrokePath();
    if (IsEnding(itemCode) && !directionText.empty())
        ItemServices::DrawText(context, directionText, ItemServices::SystemFont(12), x + 4, y);
    if (selected) {
        context->SetStrokeRGBA(0, 0, 0.5f, 0.5f);
        context->StrokeRect(handle);
        // With an opaque red fill, the difference mode inverts the red channel and leaves green
        // and blue, so the lines stay visible under the highlight: white turns cyan and black
        // turns red.
        context->SetBlendMode(Platform::BlendMode::Difference);
        context->SetFillRGBA(1, 0, 0, 1);
        context->FillRect(Marks().frameRect);
    }
    context->RestoreState();
}

// ---- the mouse ----------------------------------------------------------------------------

bool StaffItemPerformanceDirection::MouseDown(double x, double y)
{
    resizing = 0;
    dragging = 0;
    const bool selected = (flags & kItemSelected) != 0;
    bool hit = false;
    // Tested before the frame, because the handle overlaps it and a press there would otherwise
    // start a move. A handle of zero width has not been placed yet, and one that is not selected
    // is not shown.
    if (handle.size.width != 0 && selected && Platform::RectContainsPoint(handle, x, y)) {
        resizing = 1;
        // Keeps the swipe from taking over a drag of the handle; Drop turns the gesture on again
        // at release.
        if (staff)
            staff->DisableSwipeLeftGesture();
        hit = true;
    } else if (Platform::RectContainsPoint(Marks().frameRect, x, y)) {
        // While this is set, Draw does not place the frame from the layout. It stays 0 during a
        // resize, where the origin still follows the layout and only the size changes.
        dragging = 1;
        hit = true;
    }
    if (hit) {
        SetMark(&StaffItemMarks::labelDrag, 0);
        // Stays true until a drag moves or stretches something. Drop then knows a plain click and
        // leaves the mark where it is.
        pressedInPlace = true;
        dragOffsetX = dragOffsetY = 0;
        return true;
    }
    return PressLabel(x, y);
}

void StaffItemPerformanceDirection::MouseDraggedTo(Point2D point)
{
    dragging = 1;
    MouseDragged(point.x, point.y);
}

void StaffItemPerformanceDirection::MouseDragged(double dx, double dy)
{
    // A label caught by PressLabel takes the drag for itself, and the direction stays put.
    if (DragLabel(dx, dy)) {
        ItemServices::RequestRedraw();
        return;
    }
    if (!resizing) {
        MoveWithDrag(dx, dy);
    } else {
        pressedInPlace = false;
        dragOffsetX += dx;
        dragOffsetY += dy;
        // A step that would leave 1 or less is skipped whole, not shortened: at width 10, a dx of
        // -9.5 changes nothing. Width and height are tested separately, so one can change while
        // the other is held.
        if (Marks().frameRect.size.width + dx > 1.0)
            EditMarks().frameRect.size.width += dx;
        // Only hairpins change in height; for an ending the vertical part of the drag has no
        // effect on the frame.
        if (IsHairpin(itemCode) && Marks().frameRect.size.height + dy > 1.0)
            EditMarks().frameRect.size.height += dy;
    }
    ItemServices::RequestRedraw();
}

void StaffItemPerformanceDirection::MouseUp()
{
    resizing = 0;
    // Runs after a resize as well, so a stretched bracket or hairpin also counts as placed by
    // hand, and the song is laid out again.
    Drop();
}

void StaffItemPerformanceDirection::PlaceAtPoint(double x, double y)
{
    EditMarks().frameRect.origin = Platform::CGPoint{x, y};
    dragOffsetX = dragOffsetY = 0;
    // Sets the vertical offset from the staff, and in page view the system too. With the staff at
    // 40 and its system at 200, a y of 230 gives -10. Unlike the symbol's own PlaceAtPoint this
    // does not go on to Drop, so the beat and the place in the chain are not derived here.
    OffsetFromPoint(y);
}

// ---- records ----------------------------------------------------------------------------

ChunkedBuffer* StaffItemPerformanceDirection::WriteRecord(ChunkedBuffer* chunk)
{
    // Segno, coda, single-glyph dynamics and interval labels keep this tag and are stored as plain
    // symbols; the groups below replace both tag and length.
    uint32_t tag = kTagSymbol;
    uint32_t length = kRecordLength;
    if (IsHairpin(itemCode) || IsEnding(itemCode)) {
        tag = IsHairpin(itemCode) ? kTagPerformance : kTagFreeStyleEnding;
        length = IsHairpin(itemCode) ? kPerfLength : kEndingLength;
        // A resize changes only the frame rectangle, so the whole-number fields are brought up to
        // date before the record head is written from this item. The width is stored with
        // spacedWidth added back.
        frameWidth = static_cast<int32_t>(Marks().frameRect.size.width) + Marks().spacedWidth;
        frameHeight = static_cast<int32_t>(Marks().frameRect.size.height);
    } else if (itemCode == kFermata || itemCode == kFermataBelow || itemCode == kTempoChange) {
        tag = kTagTempoChange;
        length = kTempoLength;
    }
    RecordWriter writer(tag, length, kRecordVersion);
    // The offset is stored halved, without spacedY, and the readers double it. An odd value loses
    // a unit: -31 is stored as -15 and comes back as -30.
    WriteItemRecordHead(writer, *this, static_cast<int16_t>((Marks().verticalOffset - Marks().spacedY) / 2));
    if (tag == kTagFreeStyleEnding) {
        writer.Put8(42, static_cast<uint8_t>(endingNumber));
        // Up to seven characters fill bytes 43 to 49 of the 51, each cut to its low 8 bits. Longer
        // texts are shortened.
        for (size_t i = 0; i < 7 && i < directionText.size(); ++i)
            writer.Put8(43 + i, static_cast<uint8_t>(directionText[i]));
    } else if (tag == kTagTempoChange) {
        writer.Put16(42, static_cast<uint16_t>(tempoValue));
        // The nearest table index goes out beside the exact value, as ReadExtraRecord uses one or
        // the other depending on the record's version.
        writer.Put16(44, static_cast<uint16_t>(TempoIndexForValue(tempoValue)));
        writer.Put16(46, static_cast<uint16_t>(tempoUnit));
        writer.Put16(48, 0);
    }
    return WriteLabelRecord(writer.AppendTo(chunk));
}

bool StaffItemPerformanceDirection::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    // Calls StaffItem directly and passes over the symbol's reader, so no glyph is loaded here.
    // The kind is set again afterwards, so that the class decides it and not the record.
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    const BoundedReader in(record, length);
    kind = kStaffItemPerformanceDirection;
    if (frameHeight < 1)
        frameHeight = 20;
    if (beatNumber < 1)
        beatNumber = 1;
    horizontalOffset = in.S16At(28);
    reservedWord = 0;
    SetMark(&StaffItemMarks::verticalOffset, 2 * in.S16At(18));
    SetFrame(Marks().frame.origin.x, Marks().frame.origin.y, frameWidth, frameHeight);
    // A record of 42 bytes, the length used for hairpins, ends before the ending fields and gets
    // number 1 with no text. In longer ones the text runs to a zero byte or the end of the record,
    // and is read only from kRecordVersion on.
    if (length > 42) {
        endingNumber = in.U8At(42);
        directionText.clear();
        if (length > 43 && in.U16At(8) >= kRecordVersion)
            for (size_t i = 43; i < length && in.U8At(i) != 0; ++i)
                directionText.push_back(static_cast<wchar_t>(in.U8At(i)));
    } else {
        endingNumber = 1;
        directionText.clear();
    }
    // A direction is visible after loading, whatever the stored flags said.
    flags &= ~static_cast<uint32_t>(kItemHidden);
    return true;
}

void StaffItemPerformanceDirection::ReadExtraRecord(const uint8_t* record, uint32_t length)
{
    if (!StaffItem::ReadRecord(record, nullptr, length))
        return;
    const BoundedReader in(record, length);
    kind = kStaffItemPerformanceDirection;
    if (frameHeight < 1)
        frameHeight = 20;
    reservedWord = 0;
    horizontalOffset = in.S16At(28);
    if (beatNumber < 1)
        beatNumber = 1;
    int value = tempoValue;
    // Records above version 256 give the percentage itself. Others give a table index, where 11
    // stands for 100 percent.
    if (in.U16At(8) > 256)
        value = in.S16At(42, tempoValue);
    else
        value = TempoTableEntry(in.S16At(44, 11));
    // Removes a handle left from an earlier drawing, so that MouseDown cannot start a resize with
    // it.
    handle.size = Platform::CGSize{0, 0};
    SetMark(&StaffItemMarks::verticalOffset, 2 * in.S16At(18));
    if (itemCode == kTempoChange) {
        glyph = ItemServices::LoadGlyph("FON36.pdf");
        const int16_t unit = in.S16At(46, 2);
        // Units outside 0 to 5 fall back to 2, the value a new direction starts with.
        tempoUnit = (unit < 0 || unit >= 6) ? 2 : unit;
        frameWidth = 42;
        frameHeight = 19;
        EditMarks().frameRect.size = Platform::CGSize{42, 19};
    } else if (itemCode == kFermataBelow || itemCode == kFermata) {
        glyph = ItemServices::LoadGlyph(GlyphFileForCode(itemCode));
    }
    flags &= ~static_cast<uint32_t>(kItemHidden);
    // Comes after the base reader, because the flags decide whether the text shows a percentage or
    // a tempo. It also marks the song as changed when there is one.
    SetTempoValue(value);
    flags |= kTempoObeyed;
}

} // namespace CantavoCore
