/*
 * Holds what the item panels show and writes the user's choices back to the score. The controllers
 * bound to an item hand each change to WriteBack as a lambda, together with flags for the steps
 * that go with it, such as marking the song unsaved or refreshing the view. The label editor and
 * the tie and slur panel work on a copy loaded beforehand, by Configure or the constructor; the
 * others read the item each time. The tuplet maker is bound to no item: it works on the current
 * song's selection and saves the undo state itself.
 */
#include "panels/items/ItemControllers.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/Tuplet.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "hub/CoreHub.h"

#include <charconv>

namespace ItemPanels {

// ---- label editor -------------------------------------------------------------------------------

LabelEditController::LabelEditController(CantavoCore::StaffItem* item) : ItemPanelController(item) {}

void LabelEditController::Configure()
{
    // The old state is cleared first, so a second call for an item without a label does not show
    // the texts of the one before.
    m_flags = 0;
    m_colour.reset();
    m_texts = {};
    CantavoCore::StaffItem* owner = item();
    if (!owner)
        return;
    if (const CantavoCore::StaffItemLabel* label = owner->Marks().label) {
        m_flags = label->flags;
        // Without a foreground colour m_colour stays empty, which makes Apply write no attributes
        // at all.
        if (label->attributes && label->attributes->hasForeground) {
            const float* c = label->attributes->foreground;
            m_colour = std::array<float, 4>{c[0], c[1], c[2], c[3]};
        }
        m_texts = {label->text, label->text2, label->text3, label->text4};
    }
    m_font = owner->GetLabelFont();
    if (!m_font)
        m_font = CantavoCore::ItemServices::SystemFont(12);
}

bool LabelEditController::ChangeFont(const FontRef& font)
{
    if (!font)
        return false;
    // No steps are asked for, as the item itself is not touched: its label takes the new font when
    // Apply next runs.
    return WriteBack(0, [this, &font] {
        m_font = font;
        if (CantavoCore::Song* s = song())
            s->SetLabelFont(font);
    });
}

bool LabelEditController::Apply(const std::array<std::wstring, 4>& typed)
{
    // The limit counts UTF-16 units, not characters. An emoji outside the basic plane takes two,
    // so 16 of them make 32 units and no longer fit into 31.
    return WriteBack(kUnsaved | kRefresh, [this, &typed] {
        for (std::size_t i = 0; i < typed.size(); ++i)
            m_texts[i] = CutToUtf16Units(typed[i], kMaxTextUnits);
        CantavoCore::StaffItem* owner = item();
        // The test comes after the cut. Texts two to four go from the item along with the label,
        // though the editor still holds them in m_texts.
        if (m_texts[0].empty()) {
            // The first text decides whether there is a label at all.
            owner->DeleteLabel();
            return;
        }
        // A label that is already there is changed in place. The pointer is read back from the
        // item afterwards, so the lines below serve a new label and an old one alike.
        if (!owner->Marks().label)
            owner->SetLabel(new CantavoCore::StaffItemLabel(owner));
        CantavoCore::StaffItemLabel* label = owner->Marks().label;
        label->flags = m_flags;
        label->SetText(m_texts[0]);
        label->SetFont(m_font);
        if (m_colour) {
            // The attributes are built anew, so nothing of the old ones is carried over but the
            // colour that Configure read. They repeat the font, which has to match the label's
            // own.
            auto attributes = std::make_unique<CantavoCore::TextAttributes>();
            attributes->font = m_font;
            attributes->hasForeground = true;
            for (int i = 0; i < 4; ++i)
                attributes->foreground[i] = (*m_colour)[i];
            label->SetTextAttributes(std::move(attributes));
        } else {
            label->SetTextAttributes(nullptr);
        }
        label->text2 = m_texts[1];
        label->text3 = m_texts[2];
        label->text4 = m_texts[3];
    });
}

// ---- tie and slur -------------------------------------------------------------------------------

namespace {

// Tie and slur keep their dashed bit in different words and at different places, so m_flags can
// only be read together with m_curve.
constexpr uint16_t kTieDashed = 0x1;
constexpr uint16_t kSlurDashed = 0x4;

} // namespace

TieSlurController::TieSlurController(CantavoCore::StaffItem* note, Curve curve)
    : ItemPanelController(note), m_curve(curve)
{
    // An item that is no note leaves the flags at 0, which reads as not dashed. Of the slur's
    // style word only the low 16 bits are taken.
    if (CantavoCore::StaffItemNote* n = CantavoCore::AsNote(note))
        m_flags = curve == Curve::Tie ? n->Rare().tieStyle : static_cast<uint16_t>(n->Slur().slurStyle);
}

bool TieSlurController::IsDashed() const { return m_flags & (m_curve == Curve::Tie ? kTieDashed : kSlurDashed); }

bool TieSlurController::ChooseDashed(bool dashed)
{
    return WriteBack(kUnsaved | kRefresh, [this, dashed] {
        const uint16_t bit = m_curve == Curve::Tie ? kTieDashed : kSlurDashed;
        // Only the one bit changes. A slur word of 0x11 becomes 0x15 when dashed and 0x11 again
        // when not.
        m_flags = dashed ? (m_flags | bit) : (m_flags & ~bit);
        CantavoCore::StaffItemNote* note = CantavoCore::AsNote(item());
        if (!note)
            return;
        // For a slur, 0x8004 is stored as -32764, which is 0xFFFF8004 in 32 bits; the
        // constructor's cast brings back 0x8004.
        if (m_curve == Curve::Tie)
            note->SetRare(&CantavoCore::NoteRareFields::tieStyle, m_flags);
        else // the 32-bit word takes the copy with the sign of its bit 15
            note->SlurForWrite().slurStyle = static_cast<int16_t>(m_flags);
    });
}

bool TieSlurController::Remove()
{
    // A tie is part of what plays; a slur only of what shows.
    const unsigned steps = kUnsaved | kRefresh | (m_curve == Curve::Tie ? kMarkChanged : 0u);
    return WriteBack(steps, [this] {
        CantavoCore::StaffItemNote* note = CantavoCore::AsNote(item());
        if (!note)
            return;
        if (m_curve == Curve::Tie)
            note->RemoveTie();
        else
            note->RemoveSlur();
    });
}

// ---- fermata ------------------------------------------------------------------------------------

FermataController::FermataController(CantavoCore::StaffItem* fermata) : ItemPanelController(fermata) {}

// The 0 for a missing item lies below kMinPercent, so it cannot be mistaken for a value that
// SetPercent stored.
int FermataController::Percent() const { return item() ? item()->GetTempoValue() : 0; }

bool FermataController::SetPercent(int percent)
{
    // Out of range values are pulled to the nearest limit rather than refused: 3 becomes 5, 140
    // becomes 100, and 60 stays.
    const int kept = percent < kMinPercent ? kMinPercent : (percent > kMaxPercent ? kMaxPercent : percent);
    // The lambda uses item() without a test, so it must run only while the item is there.
    return WriteBack(kUnsaved | kMarkChanged | kRefresh, [this, kept] { item()->SetTempoValue(kept); });
}

bool FermataController::IsVisualOnly() const { return item() && (item()->flags & CantavoCore::kItemVisualOnly); }

bool FermataController::ToggleVisualOnly()
{
    return WriteBack(kUnsaved | kMarkChanged, [this] { item()->flags ^= CantavoCore::kItemVisualOnly; });
}

int FermataController::Beat() { return IsAlive() ? ShownBeat(item()) : 0; }

// ---- symbol -------------------------------------------------------------------------------------

namespace {

constexpr int16_t kFirstEnding = 156;
constexpr int16_t kSecondEnding = 157;
constexpr int16_t kFirstResizable = 158;
constexpr int16_t kSecondResizable = 159;

} // namespace

SymbolController::SymbolController(CantavoCore::StaffItem* item) : ItemPanelController(item) {}

// The item code counts only together with the kind; the number alone does not make an ending.
bool SymbolController::IsEnding() const
{
    const CantavoCore::StaffItem* s = item();
    return s && s->kind == CantavoCore::kStaffItemPerformanceDirection &&
           (s->itemCode == kFirstEnding || s->itemCode == kSecondEnding);
}

std::wstring SymbolController::Hint() const
{
    const CantavoCore::StaffItem* s = item();
    const bool resizable = s && s->kind == CantavoCore::kStaffItemPerformanceDirection &&
                           (s->itemCode == kFirstResizable || s->itemCode == kSecondResizable);
    if (resizable || IsEnding())
        return L"(To change size: select, hold down shift key, and drag sizing rectangle)";
    return L"(This symbol can be moved by dragging it with the arrow tool.)";
}

std::wstring SymbolController::EndingText() const
{
    std::wstring text;
    if (IsEnding())
        item()->GetDirectionText(&text);
    return text;
}

// The limit counts the characters kept, so dropped ones take up no room. "1.–3. volta" loses its
// long dash, which lies above U+00FF, and gives "1.3. vo".
std::wstring SymbolController::EndingTextKept(const std::wstring& text)
{
    std::wstring kept;
    for (wchar_t c : text) {
        if (kept.size() == kMaxEndingChars)
            break;
        if (c >= 0x20 && c <= 0xFF)
            kept.push_back(c);
    }
    return kept;
}

// For an item that is no ending nothing is written, and the cut text still comes back.
std::wstring SymbolController::SetEndingText(const std::wstring& text)
{
    const std::wstring kept = EndingTextKept(text);
    if (!IsEnding())
        return kept;
    WriteBack(kUnsaved | kRefresh, [this, &kept] { item()->SetDirectionText(kept); });
    return kept;
}

bool SymbolController::IsVisualOnly() const { return item() && (item()->flags & CantavoCore::kItemVisualOnly); }

bool SymbolController::ToggleVisualOnly()
{
    return WriteBack(kUnsaved | kMarkChanged, [this] { item()->flags ^= CantavoCore::kItemVisualOnly; });
}

int SymbolController::Beat() { return IsAlive() ? ShownBeat(item()) : 0; }

// ---- tuplet marking -----------------------------------------------------------------------------

namespace {

constexpr uint32_t kTupletHidden = 0x800;

} // namespace

// The base class is bound to the tuplet's first item and that item's song. A null tuplet, or one
// without a first item, binds it to neither.
TupletOptionsController::TupletOptionsController(CantavoCore::Tuplet* tuplet)
    : ItemPanelController(tuplet ? tuplet->firstItem : nullptr,
                          tuplet && tuplet->firstItem ? tuplet->firstItem->GetSong() : nullptr),
      m_tuplet(tuplet)
{
}

// Only the address is compared. The tuplet behind m_tuplet may be freed by now, so it must not be
// read here.
bool TupletOptionsController::StillValid() const
{
    // Undo gives the item a copy of its tuplet: the old one is gone.
    return m_tuplet && item()->GetTupletObject() == m_tuplet;
}

int TupletOptionsController::Selected() const
{
    const CantavoCore::Tuplet* t = tuplet();
    if (!t)
        return 0;
    // No mark can be recorded by the hidden bit or by marking 3, and either one outranks the
    // choice. After that, choice 0 with marking 1 gives 0, and choice 2 with marking 2 gives 2.
    if ((t->flags & kTupletHidden) || t->marking == 3)
        return 3;
    return t->markingChoice == 0 ? 0 : t->marking;
}

bool TupletOptionsController::Choose(int marking)
{
    if (marking < 0 || marking > 3)
        return false;
    return WriteBack(kUnsaved | kRefresh, [this, marking] {
        // While the hidden bit is set Selected answers 3, so another choice has to clear it.
        // Choosing 3 need not set it, as the marking says the same.
        if (marking != 3)
            m_tuplet->flags &= ~kTupletHidden;
        m_tuplet->markingChoice = static_cast<uint8_t>(marking);
        if (marking != 0)
            m_tuplet->marking = static_cast<uint8_t>(marking);
    });
}

bool TupletOptionsController::MakeDefault()
{
    // What is copied is the marking, not the choice. The score does not change, so no steps
    // follow, and without a CoreHub nothing happens.
    return WriteBack(0, [this] {
        if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()))
            hub->setDefaultTupletMarking(m_tuplet->marking);
    });
}

// ---- tuplet maker -------------------------------------------------------------------------------

std::pair<std::wstring, std::wstring> TupletMakerController::StartTexts()
{
    if (!::GetCurrentSong())
        return {L"5", L"4"};
    const RhythmWord ratio = CantavoCore::Song::GetDefaultTupletRatio();
    return {std::to_wstring(ratio.numerator), std::to_wstring(ratio.denominator)};
}

std::optional<int> TupletMakerController::ReadNumber(const std::wstring& text)
{
    std::string digits;
    std::size_t begin = text.find_first_not_of(L" \t");
    std::size_t end = text.find_last_not_of(L" \t");
    // Text of blanks alone has neither a first nor a last character; past this test both positions
    // are valid.
    if (begin == std::wstring::npos)
        return std::nullopt;
    for (std::size_t i = begin; i <= end; ++i) {
        const wchar_t c = text[i];
        // Five digits are let through and a sixth is refused, which keeps the value well inside an
        // int. Leading zeros count too: "00127" gives 127, "000127" gives none. A blank or a sign
        // between or before the digits is refused as well.
        if (c < L'0' || c > L'9' || digits.size() > 4)
            return std::nullopt;
        digits.push_back(static_cast<char>(c));
    }
    int value = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || ptr != digits.data() + digits.size() || value < 1 || value > 127)
        return std::nullopt;
    return value;
}

TupletMakerController::Result TupletMakerController::Apply(const std::wstring& numerator,
                                                           const std::wstring& denominator, bool noMarking)
{
    // Both numbers are checked before the song is looked for, so wrong input gets its message even
    // with no song open.
    const std::optional<int> n = ReadNumber(numerator);
    const std::optional<int> d = ReadNumber(denominator);
    if (!n || !d) {
        ::ShowMessagePanel(kRangeMessage);
        return Result::Refused;
    }
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return Result::NoSong;
    // The undo state has to be saved before the selection is changed, or undo would bring back the
    // changed one.
    song->SaveUndoState();
    auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed());
    const int32_t marking = ::GetDefaultTupletMarking();
    // A new tuplet takes the hub's default marking: "no mark" for this group.
    if (noMarking && hub)
        hub->setDefaultTupletMarking(3);
    // The ratio travels in one number, the numerator in the upper byte: 5 to 4 is 5 * 256 + 4 =
    // 1284. With both at most 127 the denominator cannot spill into the upper byte, and the
    // largest value is 32639.
    song->ModifySelectedItems(13, *n * 256 + *d);
    // The earlier default returns only after the tuplets are made, so the change is limited to
    // this group.
    if (noMarking && hub)
        hub->setDefaultTupletMarking(marking);
    song->Refresh();
    return Result::Applied;
}

} // namespace ItemPanels
