#include "core/items/symbols/StaffItemSymbol.h"

#include "core/items/ItemRecords.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/NotationBridge.h"

#include <cmath>
#include <string>

namespace CantavoCore {

namespace {

constexpr double kHitMargin = 4;
constexpr float kDefaultScale = 1.714f;

// Codes with a glyph file of their own.
constexpr int kGlyphCodes[] = {128, 129, 132, 133, 138, 139, 143, 154, 155, 240,
                               242, 243, 247, 248, 249, 250, 251, 252, 254, 255};

// Drawing scales of codes 240 to 255 (the dynamics and the two signs).
constexpr float kScales240[16] = {1.65f, 1.714f, 1.75f, 1.9f, 1.714f, 1.714f, 1.714f, 1.714f,
                                  1.724f, 1.7f, 1.6f, 1.714f, 1.6f, 1.714f, 1.65f, 1.65f};

constexpr int kSharpSign = 242;
constexpr int kFlatSign = 243;
// How much lower than its frame a sign placed by hand is drawn, to stand
// on the line or space clicked.
constexpr double kSharpSignDrop = 7;
constexpr double kFlatSignDrop = 5;

} // namespace

StaffItemSymbol::StaffItemSymbol()
{
    kind = kStaffItemSymbol;
}

StaffItemSymbol::StaffItemSymbol(uint16_t type, Staff* owner)
{
    kind = kStaffItemSymbol;
    itemCode = static_cast<int16_t>(type);
    staff = owner;
    SetSymbolType();
}

// The base destructor deletes the label.
StaffItemSymbol::~StaffItemSymbol() = default;

const char* StaffItemSymbol::GlyphFileForCode(int code)
{
    static const std::string kNames[] = {
        "FON128.pdf", "FON129.pdf", "FON132.pdf", "FON133.pdf", "FON138.pdf", "FON139.pdf", "FON143.pdf",
        "FON154.pdf", "FON155.pdf", "FON240.pdf", "FON242.pdf", "FON243.pdf", "FON247.pdf", "FON248.pdf",
        "FON249.pdf", "FON250.pdf", "FON251.pdf", "FON252.pdf", "FON254.pdf", "FON255.pdf",
    };
    for (size_t i = 0; i < std::size(kGlyphCodes); ++i)
        if (kGlyphCodes[i] == code)
            return kNames[i].c_str();
    return "";
}

bool StaffItemSymbol::IsKnownType(int code) { return GlyphFileForCode(code)[0] != '\0'; }

float StaffItemSymbol::ScaleForCode(int code)
{
    if (code >= 240 && code <= 255)
        return kScales240[code - 240];
    return kDefaultScale;
}

int32_t StaffItemSymbol::SetSymbolType()
{
    const std::string file = GlyphFileForCode(itemCode);
    if (!file.empty())
        if (AppEngine::PDFResource* found = ItemServices::LoadGlyph(file))
            glyph = found;
    if (glyph) {
        const Platform::CGSize size = ItemServices::GlyphDrawSize(glyph);
        EditMarks().frameRect.size = size;
        frameWidth = static_cast<int32_t>(size.width * 1.7);
    }
    return frameWidth;
}

// ---- drawing ----------------------------------------------------------------------------

void StaffItemSymbol::PlaceFrameForDrawing(double systemTop)
{
    if (dragging)
        return;
    const double y = systemTop + Marks().verticalOffset;
    EditMarks().frameRect.origin.y = y;
    EditMarks().frame.origin.y = static_cast<float>(y);
    if (StaffItem* spaced = PreviousSpacedItem()) {
        layoutX = static_cast<int32_t>(spaced->layoutX + horizontalOffset);
        // The offset counts from the item's place in the measure: a measure
        // rest drawn centred does not carry the symbol along.
        double left = std::trunc(spaced->Marks().frame.origin.x);
        if (spaced->kind == kStaffItemRest)
            left -= static_cast<const StaffItemRest*>(spaced)->DrawnCentringShift();
        const double x = std::trunc(left + horizontalOffset);
        EditMarks().frameRect.origin.x = x;
        EditMarks().frame.origin.x = static_cast<float>(x);
    } else {
        Song* song = GetSong();
        const double x = song ? song->GetSystemLeftMargin(systemIndex) : 0;
        EditMarks().frameRect.origin.x = x;
        EditMarks().frame.origin.x = static_cast<float>(x);
    }
}

void StaffItemSymbol::Draw(Platform::DrawingContext* context, float, Staff*)
{
    const int32_t keptLayoutX = layoutX; // drawing never moves the symbol in the model
    PlaceFrameForDrawing(staff ? staff->GetYPositionAt(layoutX) : 0);
    const Platform::CGSize size = glyph ? ItemServices::GlyphDrawSize(glyph) : Marks().frameRect.size;
    const float scale = ScaleForCode(itemCode);
    EditMarks().frame.corner = Point2D{static_cast<float>(Marks().frameRect.origin.x + Marks().frameRect.size.width),
                           static_cast<float>(Marks().frameRect.origin.y + Marks().frameRect.size.height)};
    if (!(flags & kItemHidden)) {
        if (glyph) {
            // A sign placed by hand is drawn lower than its frame: the
            // place a click gives its frame leaves room over the line for a
            // glyph that reaches less far over it than ours.
            const double drop = itemCode == kSharpSign ? kSharpSignDrop : itemCode == kFlatSign ? kFlatSignDrop : 0;
            const double x = Marks().frame.origin.x, y = Marks().frame.origin.y + drop;
            ItemServices::DrawGlyphAt(context, glyph, x, y, scale);
            const double w = size.width * scale, h = size.height * scale;
            if (flags & kItemSelected)
                ItemServices::HighlightRect(context, Platform::MakeCGRect(Marks().frameRect.origin.x, y, w, h));
            if (Marks().markBits & 0x800)
                ItemServices::StrokeMarkerEllipse(context, Platform::MakeCGRect(Marks().frameRect.origin.x - 4, y - 4, w + 8, h + 8));
        }
        DrawLabel(context);
    }
    layoutX = keptLayoutX;
}

// ---- copies and records -----------------------------------------------------------------

void StaffItemSymbol::CopySymbolFieldsFrom(const StaffItemSymbol& other)
{
    CopyBaseFieldsFrom(other);
    dragging = other.dragging;
    dragOffsetX = other.dragOffsetX;
    dragOffsetY = other.dragOffsetY;
    reservedWord = other.reservedWord;
    CopyLabelFrom(other);
}

StaffItem* StaffItemSymbol::Duplicate() const
{
    auto* copy = new StaffItemSymbol;
    copy->CopySymbolFieldsFrom(*this);
    return copy;
}

bool StaffItemSymbol::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    kind = kStaffItemSymbol; // the class decides, never the record
    SetSymbolType();
    return true;
}

ChunkedBuffer* StaffItemSymbol::WriteRecord(ChunkedBuffer* chunk)
{
    RecordWriter writer(kTagSymbol, kRecordLength, kRecordVersion);
    WriteItemRecordHead(writer, *this, static_cast<int16_t>(Marks().verticalOffset / 2));
    return WriteLabelRecord(writer.AppendTo(chunk));
}

// ---- the mouse ----------------------------------------------------------------------------

bool StaffItemSymbol::PressLabel(double x, double y)
{
    SetMark(&StaffItemMarks::labelDrag, 0);
    if (!Marks().label)
        return false;
    SetMark(&StaffItemMarks::labelDrag, Marks().label->HitTest(Platform::CGPoint{x, y}) ? 1 : 0);
    return Marks().labelDrag != 0;
}

bool StaffItemSymbol::MouseDown(double x, double y)
{
    if (Platform::RectContainsPoint(Marks().frameRect, x, y, kHitMargin)) {
        SetMark(&StaffItemMarks::labelDrag, 0); // a press on the glyph drags the symbol, not a label
        pressedInPlace = true;
        dragOffsetX = horizontalOffset;
        dragOffsetY = 0;
        return true;
    }
    return PressLabel(x, y);
}

void StaffItemSymbol::MouseDraggedTo(Point2D point)
{
    dragging = 1;
    MouseDragged(point.x, point.y);
}

void StaffItemSymbol::MoveWithDrag(double dx, double dy)
{
    dragging = 1;
    pressedInPlace = false;
    dragOffsetX += dx;
    dragOffsetY += dy;
    horizontalOffset = static_cast<float>(horizontalOffset + dx);
    SetMark(&StaffItemMarks::verticalOffset, static_cast<int32_t>(Marks().verticalOffset + dy));
    EditMarks().frameRect.origin.x += dx;
    EditMarks().frameRect.origin.y += dy;
    EditMarks().frame.origin.x = static_cast<float>(Marks().frame.origin.x + dx);
    EditMarks().frame.origin.y = static_cast<float>(Marks().frame.origin.y + dy);
}

void StaffItemSymbol::MouseDragged(double dx, double dy)
{
    if (DragLabel(dx, dy)) {
        ItemServices::RequestRedraw();
        return;
    }
    MoveWithDrag(dx, dy);
    ItemServices::RequestRedraw();
}

void StaffItemSymbol::Drop()
{
    dragging = 0;
    if (staff)
        staff->EnableSwipeLeftGesture();
    Song* song = GetSong();
    // A press and release that moved nothing (a click that selects the
    // sign) leaves it where it stands.
    const bool moved = !pressedInPlace;
    pressedInPlace = false;
    if (!staff || !song || !moved) {
        dragOffsetX = dragOffsetY = 0;
        return;
    }
    // Dropped by the user: its place is the user's from now on.
    SetMark(&StaffItemMarks::placedByHand, true);
    SetMark(&StaffItemMarks::spacedX, 0);
    SetMark(&StaffItemMarks::spacedY, 0);
    SetMark(&StaffItemMarks::spacedWidth, 0);

    int32_t beat = 1, system = 0, x = 0, xFromBeat = 0, yFromStaff = 0;
    Staff* target = song->LocatePoint(&beat, &system, &x, &xFromBeat, &yFromStaff, Marks().frameRect.origin.x,
                                      Marks().frameRect.origin.y);
    // A drop on another staff moves the symbol into that staff's chain: a
    // symbol must never point at one staff while linked into another.
    const bool staffChanged = target && target != staff;
    if (staffChanged)
        staff->UnlinkItem(this);
    if (target)
        staff = target;
    layoutX = x < 0 ? 0 : x;
    systemIndex = system;
    systemHeight = song->GetSystemHeight(system);
    beatNumber = static_cast<int16_t>(beat);

    int32_t s = 0;
    if (song->layout.viewMode == kPageView) {
        s = song->SystemAtY(Marks().frameRect.origin.y);
        systemIndex = s;
    }
    SetMark(&StaffItemMarks::verticalOffset, static_cast<int32_t>(Marks().frameRect.origin.y - (staff->yPosition + song->GetSystemYOnPage(s))));
    reservedWord = 0;

    // Keep the chain in the order of the spaced items' positions.
    StaffItem* before = staffChanged ? nullptr : PreviousSpacedItem();
    StaffItem* after = staffChanged ? nullptr : NextSpacedItem();
    if (staffChanged || (before && before->layoutX > layoutX) || (after && after->layoutX < layoutX)) {
        if (!staffChanged)
            staff->UnlinkItem(this);
        StaffItem* place = staff->firstItem;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->HasWidth() && item->layoutX < layoutX)
                place = item;
        staff->LinkItemAfter(place, this);
    }

    StaffItem* spaced = PreviousSpacedItem();
    horizontalOffset = static_cast<float>(spaced ? layoutX - spaced->layoutX : layoutX);
    song->RelayoutAll();
    dragOffsetX = dragOffsetY = 0;
}

void StaffItemSymbol::MouseUp() { Drop(); }

void StaffItemSymbol::OffsetFromPoint(double y)
{
    Song* song = GetSong();
    if (!staff || !song)
        return;
    double top = staff->yPosition;
    if (song->layout.viewMode == kPageView) {
        systemIndex = song->SystemAtY(y);
        top += song->GetSystemYOnPage(systemIndex);
    }
    SetMark(&StaffItemMarks::verticalOffset, static_cast<int32_t>(y - top));
}

void StaffItemSymbol::PlaceAtPoint(double x, double y)
{
    EditMarks().frameRect.origin = Platform::CGPoint{x, y};
    OffsetFromPoint(y);
    // Move the sign so that its body, not its top, sits on the clicked line or space.
    if (itemCode == kSharpSign) {
        EditMarks().frameRect.origin.x += 3;
        EditMarks().frameRect.origin.y -= 25;
        EditMarks().verticalOffset -= 12;
    } else if (itemCode == kFlatSign) {
        EditMarks().frameRect.origin.x -= 3;
        EditMarks().frameRect.origin.y -= 27;
        EditMarks().verticalOffset -= 15;
    }
    MouseUp();
}

void StaffItemSymbol::SetItemType(uint16_t code)
{
    itemCode = static_cast<int16_t>(code);
    SetSymbolType();
}

int StaffItemSymbol::GetSymbolReservedWord() { return static_cast<int>(reservedWord); }

void StaffItemSymbol::ShowInfoPanel() { ::ShowOptionsForSymbol(this); }

} // namespace CantavoCore
