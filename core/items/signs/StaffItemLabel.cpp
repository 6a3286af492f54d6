/*
 * Keeps a text and an optional answer for one score item, draws them next to that item, takes hits
 * on them and converts the text with its look to and from a binary record. The flags steer most of
 * this: whether the label is hidden, shows a placeholder, reveals the answer or keeps a fixed
 * size. The position is stored as an offset from the owner's frame, and Draw and HitTest both
 * rebuild the box origin from it, so the owner's frame has to be up to date before either runs.
 * RecordBytes and ReadRecord share one byte layout and must be changed together.
 */
#include "core/items/signs/StaffItemLabel.h"

#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "platform/strings/Utf8.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// The text starts at byte 94 of the record, so 31 units end at 156 and leave two bytes for a
// closing 0 unit before the colour at 158.
constexpr size_t kMaxTextUnits = 31;
const std::wstring kPlaceholderText = L"  ?";

// Characters above the 16-bit range do not fit the record's UTF-16 units
// one to one; they are written as pairs and counted as two.
std::vector<uint16_t> ToUnits(const std::wstring& text)
{
    std::vector<uint16_t> units;
    for (wchar_t c : text) {
        const uint32_t cp = static_cast<uint32_t>(c);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // A surrogate pair carries the 20 bits above 0x10000, ten in each half. U+1D11E leaves
            // 0xD11E, which splits into 0x34 and 0x11E and gives 0xD834, 0xDD1E.
            units.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
    }
    return units;
}

std::wstring FromUnits(const uint16_t* units, size_t count)
{
    std::wstring text;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t u = units[i];
        // Joins two units only when a high half is followed by a low half within count, which also
        // keeps the look-ahead inside the buffer. A half without its partner is kept as a
        // character of its own. 0xD834, 0xDD1E becomes 0x10000 + 0xD000 + 0x11E = 0x1D11E.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return text;
}

// Reads up to a 0 unit, at most maxUnits, from `offset`; `consumed` gets the
// bytes taken including the terminating 0 unit.
std::wstring ReadUnits(const BoundedReader& in, size_t offset, size_t maxUnits, size_t* consumed)
{
    uint16_t buffer[64] = {};
    BoundedReader at = in;
    // An offset that cannot be reached yields an empty text and 0 bytes consumed, so the caller's
    // position does not move.
    if (!at.Skip(offset)) {
        *consumed = 0;
        return {};
    }
    // At most 63 units go into the 64-unit buffer, which leaves a 0 unit at its end. The bytes
    // consumed count one unit more than the text, for the terminator.
    const size_t count = at.CopyUniString(buffer, std::min<size_t>(maxUnits, 63));
    *consumed = 2 * (count + 1);
    return FromUnits(buffer, count);
}

// Cuts the text to maxUnits and writes no terminator; callers leave room for it.
void PutUnits(RecordWriter& writer, size_t offset, const std::vector<uint16_t>& units, size_t maxUnits)
{
    const size_t count = std::min(units.size(), maxUnits);
    for (size_t i = 0; i < count; ++i)
        writer.Put16(offset + 2 * i, units[i]);
}

uint8_t ColourByte(float component)
{
    // Clamping comes first because converting a float outside the range of a byte is undefined.
    // The product is cut, not rounded: 0.5 gives 127.
    const float clamped = std::clamp(component, 0.0f, 1.0f);
    return static_cast<uint8_t>(clamped * 255);
}

} // namespace

StaffItemLabel::StaffItemLabel(StaffItem* ownerItem) : owner(ownerItem), font(ItemServices::SystemFont(16)) {}

StaffItemLabel::~StaffItemLabel()
{
    text.clear();
    text2.clear();
    text3.clear();
    text4.clear();
    answerText.clear();
}

Platform::CGSize StaffItemLabel::MeasuredSize(const std::wstring& s) const
{
    return ItemServices::MeasureText(s, font);
}

// Flags are copied before SetText, so a fixed size is respected there and the copied box survives.
// SetFont measures while the text is still empty, so the box is assigned after it. The answer text
// is not copied and chosenAnswer starts at 0, so the clone begins without an answer.
StaffItemLabel* StaffItemLabel::Clone(StaffItem* newOwner) const
{
    auto* copy = new StaffItemLabel(newOwner);
    copy->flags = flags;
    copy->offset = offset;
    copy->SetFont(font);
    copy->box = box;
    copy->kind = kind;
    copy->fontSize = fontSize;
    copy->SetText(text);
    copy->text2 = text2;
    copy->text3 = text3;
    copy->text4 = text4;
    // The attributes have a single owner, so the clone gets its own copy and can change it without
    // affecting the original.
    if (attributes)
        copy->attributes = std::make_unique<TextAttributes>(*attributes);
    copy->chosenAnswer = 0;
    return copy;
}

// Empty text leaves the box at its last size, and a size given through SetSize is kept.
void StaffItemLabel::SetText(const std::wstring& newText)
{
    text = newText;
    if (!text.empty() && !(flags & kLabelFixedSize))
        box.size = MeasuredSize(text);
}

// A null font is ignored, so the label keeps a usable one. Fonts inside attributes are not changed
// here, and Draw prefers those where they are set.
void StaffItemLabel::SetFont(const FontRef& newFont)
{
    if (!newFont)
        return;
    font = newFont;
    fontSize = static_cast<int32_t>(ItemServices::FontPointSize(font));
    box.size = MeasuredSize(text);
}

void StaffItemLabel::SetTextAttributes(std::unique_ptr<TextAttributes> newAttributes)
{
    attributes = std::move(newAttributes);
}

// Sets the flag that makes SetText and the box update in HitTest keep this size instead of
// measuring the text.
void StaffItemLabel::SetSize(double w, double h)
{
    box.size = Platform::CGSize{w, h};
    flags |= kLabelFixedSize;
}

void StaffItemLabel::SetAnswerText(const std::wstring& newText)
{
    answerText = newText;
    // The look is created on the first call alone: opaque blue in the font the label has at that
    // moment. Later calls replace the text and keep this look.
    if (!answerAttributes) {
        answerAttributes = std::make_unique<TextAttributes>();
        answerAttributes->font = font;
        answerAttributes->hasForeground = true;
        answerAttributes->foreground[0] = 0;
        answerAttributes->foreground[1] = 0;
        answerAttributes->foreground[2] = 1;
        answerAttributes->foreground[3] = 1;
    }
}

// Does more than measure: it takes the placeholder away and lets Draw show the answer. The box
// then has to fit the real text, because Draw places the answer directly below the box's height.
void StaffItemLabel::Measure()
{
    flags &= ~kLabelPlaceholder;
    flags |= kLabelRevealed;
    if (!text.empty())
        box.size = MeasuredSize(text);
}

void StaffItemLabel::SetVisible(bool visible)
{
    if (visible)
        flags &= ~kLabelHidden;
    else
        flags |= kLabelHidden;
}

// The answer wins over the label's own text when both exist.
std::wstring StaffItemLabel::GetDisplayText() const { return answerText.empty() ? text : answerText; }

bool StaffItemLabel::HasExtraTexts() const { return !text2.empty() || !text3.empty() || !text4.empty(); }

// kind becomes the 1-based place of the display text in the list, so a match with the third name
// gives 3. It is 0 when the text is empty or not found, and the first of two equal names wins.
void StaffItemLabel::SetKindFromList(const std::vector<std::wstring>& names)
{
    kind = 0;
    const std::wstring display = GetDisplayText();
    if (display.empty())
        return;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == display) {
            kind = static_cast<uint32_t>(i + 1);
            return;
        }
    }
}

// Moves the label relative to its owner. With kLabelCentredBelow and an owner, Draw computes the
// offset afresh, so a move does not last there.
void StaffItemLabel::MoveBy(double dx, double dy)
{
    offset.x += dx;
    offset.y += dy;
    ItemServices::RequestRedraw();
}

// Also changes the label: it refreshes the box from the owner's frame and, while the label tool
// set is selected, a hit fills in the current answer choice.
bool StaffItemLabel::HitTest(const Platform::CGPoint& point)
{
    const Platform::CGSize measured = MeasuredSize(text);
    const Platform::CGPoint itemOrigin = owner ? owner->Marks().frameRect.origin : Platform::CGPoint{};
    box.origin = Platform::CGPoint{itemOrigin.x + offset.x, itemOrigin.y + offset.y};
    if (!(flags & kLabelFixedSize))
        box.size = measured;
    if (!Platform::RectContainsPoint(box, point.x, point.y))
        return false;
    if (ItemServices::GetSelectedToolSet() == kLabelToolSet) {
        uint32_t number = 0;
        std::wstring choice;
        // Without a current choice the text becomes "invalid". A filled slot also loses its
        // placeholder, since Draw would show that in place of the text.
        if (!ItemServices::CurrentAnswerChoice(&number, &choice))
            choice = L"invalid";
        chosenAnswer = number;
        text = choice;
        flags &= ~kLabelPlaceholder;
        box.size = MeasuredSize(text);
    }
    // The answer has been stored by now even when this returns false, which happens for a label
    // with a kind unless the activity type is 1.
    return kind == 0 || ItemServices::CurrentActivityType() == 1;
}

void StaffItemLabel::Draw(Platform::DrawingContext* context)
{
    if (flags & kLabelHidden)
        return;
    if (context)
        context->SaveState();
    const Platform::CGPoint itemOrigin = owner ? owner->Marks().frameRect.origin : Platform::CGPoint{};
    // Centres the label on the x of the owner's frame origin and puts it 47 below the staff
    // position. The item's y is subtracted here because it is added again for the box: with the
    // staff at 200 and the item at 150 the offset is 97 and the box starts at 247.
    if ((flags & kLabelCentredBelow) && owner) {
        const double staffY = owner->staff ? owner->staff->yPosition : 0;
        offset.x = -0.5 * box.size.width;
        offset.y = (staffY + 47) - itemOrigin.y;
    }
    box.origin = Platform::CGPoint{itemOrigin.x + offset.x, itemOrigin.y + offset.y};

    const std::wstring* shown = nullptr;
    // The placeholder takes precedence over the text. The box height follows it, because the
    // answer, the outline and the ellipse below are placed by that height.
    if (flags & kLabelPlaceholder) {
        shown = &kPlaceholderText;
        box.size.height = MeasuredSize(kPlaceholderText).height;
    } else if (!text.empty()) {
        shown = &text;
    }
    if (shown) {
        if (attributes && attributes->hasForeground)
            ItemServices::DrawColouredText(context, *shown, attributes->font ? attributes->font : font,
                                           attributes->foreground, box.origin.x, box.origin.y);
        else
            ItemServices::DrawText(context, *shown, attributes && attributes->font ? attributes->font : font,
                                   box.origin.x, box.origin.y);
    }
    // The answer goes one box height below the label's origin, so it stands under the text and
    // does not cover it.
    if ((flags & kLabelRevealed) && !answerText.empty()) {
        const float blue[4] = {0, 0, 1, 1};
        const TextAttributes* a = answerAttributes.get();
        ItemServices::DrawColouredText(context, answerText, a && a->font ? a->font : font,
                                       a ? a->foreground : blue, box.origin.x, box.origin.y + box.size.height);
    }
    // The outline stands 2 outside the box at the sides and 1 above and below, hence the 4 and 2
    // added to its size.
    if (context && (flags & kLabelBox)) {
        context->SetLineWidth(1);
        context->SetStrokeRGBA(0, 0, 0, 1);
        context->StrokeRect(Platform::MakeCGRect(box.origin.x - 2, box.origin.y - 1, box.size.width + 4,
                                                 box.size.height + 2));
    }
    if (context && (flags & kLabelEllipse)) {
        context->SetLineWidth(2);
        context->SetStrokeRGBA(1, 0, 0, 0.5);
        context->StrokeEllipse(Platform::MakeCGRect(box.origin.x - 3, box.origin.y - 2, box.size.width + 6,
                                                    box.size.height + 4));
    }
    if (context)
        context->RestoreState();
}

std::vector<uint8_t> StaffItemLabel::RecordBytes() const
{
    RecordWriter writer(kTagLabel, kFixedRecordLength, kRecordVersion);
    // Offsets and sizes pass through a signed integer, so fractions are cut and negative values
    // survive in 16 bits: -7.5 is stored as 0xFFF9 and read back as -7. y comes before x in the
    // record.
    writer.Put16(10, static_cast<uint16_t>(static_cast<int32_t>(offset.y)));
    writer.Put16(12, static_cast<uint16_t>(static_cast<int32_t>(offset.x)));
    writer.Put16(14, static_cast<uint16_t>(static_cast<int32_t>(box.size.width)));
    writer.Put16(16, static_cast<uint16_t>(static_cast<int32_t>(box.size.height)));
    writer.Put16(18, static_cast<uint16_t>(flags));
    writer.Put16(20, 20);
    writer.Put16(22, static_cast<uint16_t>(static_cast<int32_t>(ItemServices::FontPointSize(font))));
    writer.Put16(24, 0);
    writer.Put16(26, static_cast<uint16_t>(static_cast<int32_t>(ItemServices::FontLeading(font))));
    writer.Put16(28, static_cast<uint16_t>(kind));
    const std::string name = ItemServices::FontName(font);
    PutUnits(writer, 30, ToUnits(Platform::WideFromUtf8(name)), 32);
    PutUnits(writer, 94, ToUnits(text), kMaxTextUnits);
    // A label without a chosen colour is written as opaque black.
    uint8_t rgba[4] = {0, 0, 0, 255};
    if (attributes && attributes->hasForeground)
        for (int i = 0; i < 4; ++i)
            rgba[i] = ColourByte(attributes->foreground[i]);
    for (int i = 0; i < 4; ++i)
        writer.Put8(158 + i, rgba[i]);

    size_t position = kFixedRecordLength;
    // The extra texts follow the fixed part one after another, cut to 31 units and closed by a 0
    // unit. A text2 of three plain letters takes 2 * 3 + 2 = 8 bytes, so the next one starts at
    // 170.
    for (const std::wstring* extra : {&text2, &text3, &text4}) {
        if (extra->empty())
            continue;
        std::vector<uint16_t> units = ToUnits(*extra);
        if (units.size() > kMaxTextUnits)
            units.resize(kMaxTextUnits);
        writer.Grow(2 * units.size() + 2);
        PutUnits(writer, position, units, units.size());
        position += 2 * units.size() + 2;
    }
    return writer.Bytes();
}

ChunkedBuffer* StaffItemLabel::WriteRecord(ChunkedBuffer* chunk) const
{
    if (!chunk)
        return nullptr;
    const std::vector<uint8_t> bytes = RecordBytes();
    return chunk->Append(bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool StaffItemLabel::ReadRecord(const uint8_t* record, uint32_t length)
{
    // Checked before a field is touched, so a null or short record leaves the label as it was.
    if (!record || length < kFixedRecordLength)
        return false;
    const BoundedReader in(record, length);
    const uint16_t version = in.U16At(8);
    offset.y = in.S16At(10);
    offset.x = in.S16At(12);
    box.size.width = in.S16At(14);
    box.size.height = in.S16At(16);
    // The hidden flag is dropped on reading, so a loaded label is visible even if it was saved
    // hidden.
    flags = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(in.U16At(18) & ~kLabelHidden)));
    kind = in.U16At(28);

    size_t consumed = 0;
    const std::wstring name = ReadUnits(in, 30, kMaxTextUnits, &consumed);
    double size = in.S16At(22);
    // Records older than version 257 have font sizes below 16 raised to 16.
    if (version < 257 && size < 16)
        size = 16;
    FontRef named = ItemServices::NamedFont(Platform::Utf8FromWide(name), size);
    // A font that cannot be found by name is replaced by the system font at the same size.
    font = named ? named : ItemServices::SystemFont(size);

    text = ReadUnits(in, 94, kMaxTextUnits, &consumed);

    const uint8_t r = in.U8At(158), g = in.U8At(159), b = in.U8At(160), a = in.U8At(161);
    attributes.reset();
    // Black counts as no chosen colour, so the default written by RecordBytes comes back without
    // attributes.
    if (r || g || b) {
        attributes = std::make_unique<TextAttributes>();
        attributes->font = font;
        attributes->hasForeground = true;
        attributes->foreground[0] = r / 255.0f;
        attributes->foreground[1] = g / 255.0f;
        attributes->foreground[2] = b / 255.0f;
        attributes->foreground[3] = a / 255.0f;
    }

    // Bytes after the fixed part mean extra texts, and such a label gets at least kind 1. Reading
    // moves on by the bytes consumed, terminator included, and stops at the end of the record.
    if (length > kFixedRecordLength) {
        if (kind == 0)
            kind = 1;
        size_t position = kFixedRecordLength;
        for (std::wstring* extra : {&text2, &text3, &text4}) {
            if (position >= length)
                break;
            *extra = ReadUnits(in, position, kMaxTextUnits, &consumed);
            position += consumed;
        }
    }
    return true;
}

std::string StaffItemLabel::GetTextAsNSString() const { return Platform::Utf8FromWide(text); }
std::string StaffItemLabel::GetText2AsNSString() const { return Platform::Utf8FromWide(text2); }
std::string StaffItemLabel::GetText3AsNSString() const { return Platform::Utf8FromWide(text3); }
std::string StaffItemLabel::GetText4AsNSString() const { return Platform::Utf8FromWide(text4); }
// Assigns the text without measuring it, unlike SetText. The box follows later, for example in
// HitTest when the size is not fixed.
void StaffItemLabel::SetTextFromNSString(const std::string& value) { text = Platform::WideFromUtf8(value); }
void StaffItemLabel::SetText2FromNSString(const std::string& value) { text2 = Platform::WideFromUtf8(value); }
void StaffItemLabel::SetText3FromNSString(const std::string& value) { text3 = Platform::WideFromUtf8(value); }
void StaffItemLabel::SetText4FromNSString(const std::string& value) { text4 = Platform::WideFromUtf8(value); }

} // namespace CantavoCore
