/*
 * Builds, copies, saves and loads the text items of a staff. The setters keep the wide text and
 * its UTF-8 twin in step, and changes of font size or name pass through LayOutAgain, which marks
 * the item stale before laying it out. While an editor is attached it holds the newer values, so
 * Clone fetches them first. RecordBytes turns the item into a 'TexB' record with big-endian fields
 * at fixed offsets, and ReadRecord rebuilds the item from one, branching on the record's version
 * for older layouts. An offset changed in one of these two must change in the other.
 */
#include "core/items/text/TextItem.h"

#include "core/items/ItemRecords.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

namespace {

// Offset of the first text unit, just after the four-byte anchor time at 182. It is also the least
// length ReadRecord accepts, so the fixed fields need no further length checks there.
constexpr uint32_t kTextStart = 186;

// Sixteen-bit units of a wide string: characters beyond the basic plane
// become surrogate pairs, so no character is cut.
std::u16string Utf16FromWide(const std::wstring& wide)
{
    std::u16string units;
    units.reserve(wide.size());
    for (wchar_t c : wide) {
        const uint32_t code = static_cast<uint32_t>(c);
        // Example: 0x1D11E less 0x10000 is 0xD11E; its upper bits, 0x34, give 0xD834 and its low
        // ten bits, 0x11E, give 0xDD1E.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            const uint32_t v = code - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code & 0xFFFF));
        }
    }
    return units;
}

std::wstring WideFromUtf16(const std::u16string& units)
{
    std::wstring wide;
    wide.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        // Only a high unit followed directly by a low one is joined. A lone surrogate passes
        // through as its own character, and Utf16FromWide writes it back unchanged.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            wide.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            wide.push_back(static_cast<wchar_t>(u));
        }
    }
    return wide;
}

// Up to `count` big-endian units from `offset`, within the record.
std::u16string UnitsAt(const BoundedReader& in, size_t offset, size_t count, bool stopAtZero)
{
    std::u16string units;
    // The count may come from the record itself, so each unit is checked against the record's end;
    // a count that is too large gives a shorter string, not a read past the data.
    for (size_t i = 0; i < count && in.HasAt(offset + 2 * i, 2); ++i) {
        const uint16_t u = in.U16At(offset + 2 * i);
        if (stopAtZero && u == 0)
            break;
        units.push_back(static_cast<char16_t>(u));
    }
    return units;
}

FontRef FontOrSystem(const std::wstring& name, int32_t size)
{
    if (FontRef named = ItemServices::NamedFont(Platform::Utf8FromWide(name), size))
        return named;
    return ItemServices::SystemFont(size);
}

} // namespace

TextItem::TextItem(Staff* owner)
{
    kind = kStaffItemText;
    staff = owner;
    beatNumber = 0;
    if (Song* song = GetSong()) {
        fontName = song->fonts.textFontName;
        fontSize = song->fonts.textFontSize;
    }
    frameHeight = fontSize;
    font = FontOrSystem(fontName, fontSize);
}

TextItem::~TextItem()
{
    // A panel showing the item must not outlive it.
    ::CloseItemPanelsOf(this);
    if (editor) {
        ::TextEditorReleaseTextField(editor);
        ::TextEditorRemoveFromNotationView(editor);
        ::NotationViewRequestRedraw();
        editor = nullptr;
    }
}

// ---- text --------------------------------------------------------------------------------

void TextItem::SetText(const std::wstring& newText)
{
    text = newText;
    displayString = Platform::Utf8FromWide(newText);
}

void TextItem::SetTextFromStdString(const std::string& bytes)
{
    std::wstring wide;
    wide.reserve(bytes.size());
    // The step through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes character
    // 0xE9, not a sign-extended value. The bytes are not decoded as UTF-8.
    for (char c : bytes)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    SetText(wide);
}

void TextItem::SetTextFromUTF16(const uint16_t* units)
{
    std::u16string s;
    if (units)
        for (const uint16_t* u = units; *u; ++u)
            s.push_back(static_cast<char16_t>(*u));
    SetText(WideFromUtf16(s));
}

// Works the other way round from SetText: the UTF-8 string is kept exactly as given and the wide
// text is derived from it.
void TextItem::SetTextFromNSString(const std::string& platformString)
{
    displayString = platformString;
    text = Platform::WideFromUtf8(platformString);
}

void TextItem::SetTextFromCString(const char* cString)
{
    SetTextFromNSString(cString ? std::string(cString) : std::string());
}

int32_t TextItem::GetTextLength() const { return static_cast<int32_t>(Utf16FromWide(text).size()); }

uint16_t* TextItem::CopyTextUTF16() const
{
    // The array has no closing zero, so a caller needs GetTextLength for its size.
    if (text.empty())
        return nullptr;
    const std::u16string units = Utf16FromWide(text);
    auto* copy = new uint16_t[units.size()];
    for (size_t i = 0; i < units.size(); ++i)
        copy[i] = units[i];
    return copy;
}

// ---- settings -------------------------------------------------------------------------------

void TextItem::SetFontSize(uint32_t size)
{
    fontSize = static_cast<int32_t>(size);
    LayOutAgain();
}

void TextItem::SetFontName(const std::wstring& name)
{
    fontName = name;
    LayOutAgain();
}

void TextItem::LayOutAgain()
{
    if (!staff || text.empty())
        return;
    // Marked first: free text that cannot be laid out yet (the score was
    // never drawn) stays stale until the next drawing.
    flags |= kTextNeedsLayout;
    UpdateLayout(staff);
}

void TextItem::SetPosition(uint32_t xOffset, int16_t beat)
{
    xOffsetFromBeat = static_cast<int32_t>(xOffset);
    beatNumber = beat;
}

// Moves only the frame's origin; its size, the layout x and the beat offsets stay as they were.
void TextItem::SetLocation(double x, double y) { EditMarks().frameRect.origin = Platform::CGPoint{x, y}; }

// A null view never matches, even when the item has no editor and both handles are null.
bool TextItem::IsEditedBy(TextEditorHandle view) const { return view && editor == view; }

void TextItem::AppendToList(TextItem* head, TextItem* item)
{
    if (!head || !item || head == item)
        return;
    // Walks the whole chain, so the cost grows with its length. The item must not already stand
    // further down this chain, or the new link would close a loop.
    StaffItem* last = head;
    while (last->GetNext())
        last = last->GetNext();
    last->next = item;
}

int32_t TextItem::GetDrawWidth() { return static_cast<int32_t>(Marks().frameRect.size.width); }

void TextItem::TakeValuesFromEditor()
{
    SetText(::TextEditorGetText(editor));
    // The item gets its own copy of the font, independent of the editor's object. The stored
    // fontSize is not touched here; RecordBytes later takes it from the font.
    if (const Platform::Font* editorFont = ::TextEditorGetFont(editor))
        font = std::make_shared<const Platform::Font>(*editorFont);
    yOffsetFromBaseline = ::TextEditorGetYOffsetFromBaseline(editor);
    xOffsetFromBeat = ::TextEditorGetXOffsetFromBeat(editor);
    SetMark(&StaffItemMarks::frameRect, ::TextEditorGetFrame(editor));
}

TextItem* TextItem::Clone()
{
    // The live values are written into this item too, not just into the copy, which is why cloning
    // is not const.
    if (editor)
        TakeValuesFromEditor();
    // The copy carries the same continuation ids as the original, but no editor and no anchor
    // note, and it is not linked into the staff's chain here.
    auto* copy = new TextItem(staff);
    copy->flags = flags;
    copy->layoutX = layoutX;
    copy->font = font;
    copy->fontSize = fontSize;
    copy->frameHeight = frameHeight;
    copy->fontName = fontName;
    copy->line = line;
    copy->continuesId = continuesId;
    copy->continuedById = continuedById;
    copy->yOffsetFromBaseline = yOffsetFromBaseline;
    copy->xOffsetFromBeat = xOffsetFromBeat;
    copy->beatNumber = beatNumber;
    copy->frameViewType = frameViewType;
    if (!text.empty()) {
        copy->text = text;
        copy->displayString = displayString;
    }
    copy->SetMark(&StaffItemMarks::frameRect, Marks().frameRect);
    copy->anchorTime = anchorTime;
    copy->voice = voice;
    copy->dragOffsetX = dragOffsetX;
    copy->dragOffsetY = dragOffsetY;
    return copy;
}

// ---- the 'TexB' record ----------------------------------------------------------------------

std::vector<uint8_t> TextItem::RecordBytes()
{
    if (text.empty())
        return {};
    // Saving refreshes the item itself: a lyric line takes the position and time of the note found
    // at its anchor time, so the record matches the notes as they now stand.
    if (line > 0 && staff) {
        if (StaffItem* note = staff->FindLyricNoteAt(anchorTime)) {
            layoutX = note->layoutX;
            anchorTime = note->GetTime();
        }
    }
    if (font)
        fontSize = static_cast<int32_t>(ItemServices::FontPointSize(font));
    // The margin comes off this copy only, so the item and the system lookup keep the full
    // position. With a margin of 40, a layoutX of 300 is stored as 260.
    int32_t storedX = layoutX;
    if (Song* song = GetSong()) {
        systemIndex = song->FindSystemForPosition(layoutX);
        systemHeight = song->GetSystemYOnPage(systemIndex);
        // The reader adds the left margin back to free text in page view
        // (that of system 0, as the item is new then); without taking it
        // off here the text would move right at every save and open.
        if (line == 0 && song->layout.viewMode == kPageView)
            storedX -= static_cast<int32_t>(song->GetSystemLeftMarginInView(0));
    }

    const std::u16string units = Utf16FromWide(text);
    RecordWriter writer(kTagTextBlock, kFixedRecordLength + 2 * static_cast<uint32_t>(units.size()), kRecordVersion);
    // Edges are cut to whole numbers before the size is added: top 10.7 and height 20.5 give 10
    // and 30. Going through int32_t keeps negative positions valid, so -5 is stored as 0xFFFB.
    const double top = std::trunc(Marks().frameRect.origin.y);
    const double left = std::trunc(Marks().frameRect.origin.x);
    writer.Put16(10, line > 0 ? 1 : 2);
    writer.Put32(12, flags);
    writer.Put16(16, static_cast<uint16_t>(static_cast<int32_t>(top)));
    writer.Put16(18, static_cast<uint16_t>(static_cast<int32_t>(left)));
    writer.Put16(20, static_cast<uint16_t>(static_cast<int32_t>(top + Marks().frameRect.size.height)));
    writer.Put16(22, static_cast<uint16_t>(static_cast<int32_t>(left + Marks().frameRect.size.width)));
    writer.Put32(24, static_cast<uint32_t>(storedX));
    writer.Put16(28, static_cast<uint16_t>(static_cast<int32_t>(Marks().frameRect.size.width)));
    writer.Put16(30, static_cast<uint16_t>(yOffsetFromBaseline));
    writer.Put16(32, static_cast<uint16_t>(xOffsetFromBeat - static_cast<int32_t>(Marks().spacedX)));
    writer.Put16(34, static_cast<uint16_t>(beatNumber));
    writer.Put16(36, static_cast<uint16_t>(static_cast<int32_t>(Marks().frameRect.size.height)));
    writer.Put16(40, static_cast<uint16_t>(fontSize));
    writer.Put16(44, static_cast<uint16_t>(line));
    writer.Put16(46, static_cast<uint16_t>(units.size()));
    writer.Put8(48, voice);
    // The name field holds 60 units; a name that does not fit is cut before
    // a character, never inside a surrogate pair.
    const std::u16string name = Utf16FromWide(fontName);
    // Example: a name of 61 units whose unit 59 is the first half of a pair is written as 59
    // units. The 60 units fill bytes 58 to 177, right up to the system index.
    size_t nameUnits = std::min<size_t>(name.size(), kFontNameUnits);
    if (nameUnits < name.size() && name[nameUnits - 1] >= 0xD800 && name[nameUnits - 1] < 0xDC00)
        --nameUnits;
    for (size_t i = 0; i < nameUnits; ++i)
        writer.Put16(58 + 2 * i, name[i]);
    writer.Put16(178, static_cast<uint16_t>(systemIndex));
    writer.Put16(180, static_cast<uint16_t>(systemHeight));
    writer.Put32(182, static_cast<uint32_t>(anchorTime));
    for (size_t i = 0; i < units.size(); ++i)
        writer.Put16(kTextStart + 2 * i, units[i]);
    return writer.Bytes();
}

// The item's saved fields are refreshed even when there is no chunk to append to. An empty text
// adds nothing and hands the chunk back as it came.
ChunkedBuffer* TextItem::WriteRecord(ChunkedBuffer* chunk)
{
    const std::vector<uint8_t> bytes = RecordBytes();
    if (bytes.empty() || !chunk)
        return chunk;
    return chunk->Append(bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool TextItem::ReadRecord(const uint8_t* record, uint32_t length)
{
    // Must stay ahead of the first assignment, so that a refused record leaves the item unchanged.
    if (!record || length < kTextStart)
        return false;
    const BoundedReader in(record, length);
    const uint16_t v = in.U16At(8);
    Song* song = GetSong();

    voice = v < 258 ? 1 : in.U8At(48);
    flags = in.U32At(12);
    layoutX = static_cast<int32_t>(in.U32At(24));
    anchorTime = v < 260 ? -1 : static_cast<int32_t>(in.U32At(182));
    line = in.S16At(44);
    // A line number outside 0 to 100 turns the item into free text, and the branches below then
    // treat it so.
    if (line > 100 || line < 0)
        line = 0;

    int32_t yOffset = 0;
    if (line == 0) {
        yOffset = in.S16At(30);
        // Before version 263 the offset had the opposite sign and half the scale: a stored 6
        // becomes -12.
        if (v < 263)
            yOffset = -2 * yOffset;
        // Uses the item's system index as it was before the record's own is read below. The writer
        // took off the margin of system 0, so reading the index earlier would add the wrong
        // margin.
        if (song && song->layout.viewMode == kPageView)
            layoutX += static_cast<int32_t>(song->GetSystemLeftMarginInView(systemIndex));
    }
    yOffsetFromBaseline = yOffset;
    if (v >= 261) {
        systemIndex = in.S16At(178);
        systemHeight = in.S16At(180);
    } else if (song) {
        systemIndex = song->FindSystemForPosition(layoutX);
        systemHeight = song->GetSystemYOnPage(systemIndex);
    }

    const double staffY = staff ? staff->yPosition : 0;
    double y = staffY + yOffset;
    // Lyrics ignore the stored vertical offset and take their height from the staff's lyric line:
    // staffY 200 and lineY 30 give y 170. The sign is the reverse of free text, whose offset is
    // added.
    if (line > 0) {
        const int32_t lineY = staff ? staff->GetLyricLineY(line) : 0;
        y = staffY - lineY;
        yOffsetFromBaseline = lineY;
    }
    SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(layoutX, y, in.S16At(28), in.S16At(36)));
    xOffsetFromBeat = in.S16At(32);
    beatNumber = in.S16At(34);

    fontSize = in.S16At(40);
    // Older sizes are doubled as well, so 12 becomes 24; the fallback to 16 comes after and covers
    // zero and negative sizes of every version.
    if (v < 263)
        fontSize *= 2;
    if (fontSize <= 0)
        fontSize = 16;

    if (v >= 257) {
        fontName = WideFromUtf16(UnitsAt(in, 58, kFontNameUnits, true));
        // Replaced before the font is looked up, so the stored name and the loaded font agree.
        if (fontName == L"Chalkboard")
            fontName = L"ChalkboardSE-Regular";
        font = FontOrSystem(fontName, fontSize);
        // The text has its own unit count, so a zero unit inside it is kept, while the name above
        // ends at its first zero.
        SetText(WideFromUtf16(UnitsAt(in, kTextStart, in.U16At(46), false)));
    } else {
        fontName.clear();
        // Names in these records take one byte per character, not two, and end at a zero byte or
        // after 60 characters.
        for (size_t i = 0; i < kFontNameUnits && in.HasAt(58 + i, 1) && in.U8At(58 + i); ++i)
            fontName.push_back(static_cast<wchar_t>(in.U8At(58 + i)));
    }

    // Lyric records before version 260 carry no anchor time, so the note is found from the layout
    // x and supplies the time. The line is marked for layout even when no note is found.
    if (v < 260 && line > 0 && staff) {
        anchorNote = staff->FindAnchorNoteAt(static_cast<uint32_t>(layoutX));
        if (anchorNote)
            anchorTime = anchorNote->GetTime();
        flags |= kTextNeedsLayout;
    }
    return true;
}

} // namespace CantavoCore
