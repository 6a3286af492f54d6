// Small staff operations that other parts of the program call at fixed
// points: beams, tuplets and slurs rebuilt from the flags a song file stores,
// the text and lyric lookups of the MusicXML writer and importer, the
// selection tests of the beam, slur and tie commands, the text font of the
// font panels and what the staff header draws.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "platform/strings/Utf8.h"

namespace CantavoCore {

namespace {

constexpr int32_t kInstrumentNameList = 113;   // the General MIDI instrument names
constexpr int32_t kInstrumentNameUnits = 64;

TextItem* NextText(TextItem* text) { return static_cast<TextItem*>(text->GetNext()); }

// The messages of the selection commands stay quiet while it lives: what a
// file stores is rebuilt, not asked for by the user.
class QuietMessages {
public:
    explicit QuietMessages(Staff& staff) : m_staff(staff), m_was(staff.quietMessages) { staff.quietMessages = 1; }
    ~QuietMessages() { m_staff.quietMessages = m_was; }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;

private:
    Staff& m_staff;
    uint8_t m_was;
};

// A negative beat number reads as 0, and is stored so.
int16_t NormalizedBeat(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

// From the first selected item on, whether a selected note passes the test.
template <class Test>
bool AnySelectedNoteFrom(StaffItem* first, Test test)
{
    for (StaffItem* item = first; item; item = item->GetNextNote())
        if (test(item) && (item->flags & kItemSelected))
            return true;
    return false;
}

} // namespace

// ---- beams, tuplets and slurs from a file's flags ---------------------------------------

void Staff::RestoreBeams()
{
    QuietMessages quiet(*this);
    for (StaffItem* note = firstItem ? firstItem->GetNextNote() : nullptr; note; note = note->GetNextNote())
        for (StaffItem* member = note; member; member = member->GetNextInChord()) {
            if (!(member->flags & kItemBeamStart))
                continue;
            member->Select();
            if (member->flags & kItemBeamEnd) {
                ModifySelectedItems(kBeam, 1);
                DeselectAll();
            }
        }
    DeselectAll();
}

void Staff::RestoreTuplets()
{
    bool inRun = false;
    StaffItem* before = nullptr;
    for (StaffItem* item = firstItem ? firstItem->NextNoteOrRest() : nullptr; item; item = item->NextNoteOrRest()) {
        RhythmWord ratio{};
        item->GetTupletRatio(&ratio);
        if ((item->flags & kItemTupletFirst) && ratio.numerator != 0) {
            item->AttachTuplet((ratio.denominator << 8) | static_cast<uint8_t>(ratio.numerator));
            inRun = true;
        } else if (ratio.numerator == 0 && inRun) {
            if (before)
                before->flags |= kItemTupletLast;
            inRun = false;
        }
        before = item;
    }
}

void Staff::RestoreSlurs()
{
    QuietMessages quiet(*this);
    const auto slur = [this] { ModifySelectedItems(kSlur, 1); };
    bool inRun = false;
    StaffItem* before = nullptr;
    for (StaffItem* item = firstItem ? firstItem->NextNoteOrRest() : nullptr; item; item = item->NextNoteOrRest()) {
        if (item->kind == kStaffItemRest) {
            if (before && inRun)
                slur();
            DeselectAll();
            inRun = false;
            before = item;
            continue;
        }
        if (item->flags & kItemSlurStart) {
            if (before && inRun) {
                slur();
                DeselectAll();
            }
            inRun = true;
            item->Select();
        } else if (inRun) {
            item->Select();
        }
        if (item->flags & kItemSlurEnd) {
            item->Select();
            slur();
            DeselectAll();
            inRun = false;
        }
        before = item;
    }
    DeselectAll();
}

// ---- texts and lyrics for the MusicXML writer and importer --------------------------------

void Staff::ClearTextItemWrittenMarks()
{
    for (TextItem* text = firstTextItem; text; text = NextText(text))
        text->writtenMark = 0;
}

namespace {

// An unwritten text of the line standing at the beat.
bool UnwrittenAt(TextItem* text, int line, int16_t beat)
{
    return !text->writtenMark && text->line == line && NormalizedBeat(text) == beat;
}

// The first or last unwritten text of the line at the beat, from texts in
// chain order.
template <class Texts>
TextItem* FindUnwritten(const Texts& texts, int line, int16_t beat, bool last)
{
    TextItem* found = nullptr;
    for (TextItem* text : texts)
        if (UnwrittenAt(text, line, beat)) {
            found = text;
            if (!last)
                break;
        }
    return found;
}

// A staff's text chain as a range.
struct TextChain {
    TextItem* first;
    struct iterator {
        TextItem* at;
        TextItem* operator*() const { return at; }
        iterator& operator++()
        {
            at = NextText(at);
            return *this;
        }
        bool operator!=(const iterator& other) const { return at != other.at; }
    };
    iterator begin() const { return {first}; }
    iterator end() const { return {nullptr}; }
};

const std::vector<TextItem*>* TextsAt(const Staff::TextsByBeat& index, int16_t beat)
{
    const auto found = index.atBeat.find(beat);
    return found == index.atBeat.end() ? nullptr : &found->second;
}

} // namespace

TextItem* Staff::FindTextAtBeat(StaffItem* item)
{
    return item ? FindUnwritten(TextChain{firstTextItem}, 0, NormalizedBeat(item), false) : nullptr;
}

TextItem* Staff::FindLyricAtBeat(StaffItem* item, int line)
{
    return item ? FindUnwritten(TextChain{firstTextItem}, line, NormalizedBeat(item), true) : nullptr;
}

Staff::TextsByBeat Staff::IndexTextsByBeat()
{
    TextsByBeat index;
    for (TextItem* text = firstTextItem; text; text = NextText(text))
        index.atBeat[NormalizedBeat(text)].push_back(text);
    return index;
}

TextItem* Staff::FindTextAtBeat(StaffItem* item, const TextsByBeat& index)
{
    if (!item)
        return nullptr;
    const int16_t beat = NormalizedBeat(item);
    const std::vector<TextItem*>* texts = TextsAt(index, beat);
    return texts ? FindUnwritten(*texts, 0, beat, false) : nullptr;
}

TextItem* Staff::FindLyricAtBeat(StaffItem* item, int line, const TextsByBeat& index)
{
    if (!item)
        return nullptr;
    const int16_t beat = NormalizedBeat(item);
    const std::vector<TextItem*>* texts = TextsAt(index, beat);
    return texts ? FindUnwritten(*texts, line, beat, true) : nullptr;
}

void Staff::GetInstrumentNameUniStr(uint16_t out[64])
{
    WStringToUTF16Field(out, GetLocalizedListString(kInstrumentNameList, instrument), kInstrumentNameUnits);
}

void Staff::SetPartName(const std::wstring& name) { partName = name; }

void Staff::SetFirstTextItem(TextItem* item)
{
    m_appendedText = nullptr;
    firstTextItem = item;
}

void Staff::AnchorTextItemsToNotes()
{
    const std::vector<TextItem::TimedNote> notes = TextItem::NotesAndRestsByTime(*this);
    for (TextItem* text = firstTextItem; text; text = NextText(text))
        text->AnchorToNoteAtTime(notes);
}

// ---- what the beam, slur and tie commands ask ---------------------------------------------

bool Staff::HasSelectedBeamedNote()
{
    return AnySelectedNoteFrom(GetFirstSelectedItem(), [](StaffItem* item) { return item->IsBeamed(); });
}

bool Staff::HasSelectedSlurMiddleNote()
{
    return AnySelectedNoteFrom(GetFirstSelectedItem(), [](StaffItem* item) { return item->IsSlurMiddle(); });
}

bool Staff::HasSelectedTiedNote()
{
    return AnySelectedNoteFrom(GetFirstSelectedItem(), [](StaffItem* item) { return item->IsTiedForward(); });
}

// ---- text font and header ------------------------------------------------------------------

FontRef Staff::GetSelectedTextFont()
{
    for (TextItem* text = firstTextItem; text; text = NextText(text))
        if (text->flags & kItemSelected) {
            textSelection = 1;
            return text->font;
        }
    return textFont;
}

void Staff::SetTextFont(FontRef font)
{
    // The record keeps the font's name: a text that only held the object
    // would lose its font on the next save.
    const std::wstring name = font ? Platform::WideFromUtf8(ItemServices::FontName(font)) : std::wstring();
    for (TextItem* text = firstTextItem; text; text = NextText(text)) {
        if (textSelection && !(text->flags & kItemSelected))
            continue;
        text->font = font;
        if (!name.empty())
            text->fontName = name;
    }
    textFont = font;
    if (song) {
        song->RelayoutAll();
        song->Refresh();
    }
}

int32_t Staff::GetHeaderDrawInfo(StaffItem** clefOut, StaffItem** keyOut) const
{
    if (clefOut)
        *clefOut = clefItem;
    if (keyOut)
        *keyOut = keyItem;
    return firstDrawnBeat;
}

} // namespace CantavoCore
