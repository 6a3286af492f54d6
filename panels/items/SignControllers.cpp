/*
 * Carries out what the key signature, custom key, clef, meter and bar line panels ask of their
 * staff item. Changes to the item go as lambdas to WriteBack, together with step bits that say
 * what has to follow, such as a relayout or a refresh. The custom key and meter controllers
 * collect choices in a working copy and write it in Apply, while the others write at once. The
 * readers that look at the item test it for null first and then answer false, 0 or a neutral
 * value.
 */
#include "panels/items/SignControllers.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"

#include <algorithm>

namespace ItemPanels {

namespace {

// Step sets for WriteBack, open to further bits: a new key or meter adds kMarkChanged to kLaidOut.
// kPlayed carries no kRefresh, unlike the other two.
constexpr unsigned kDrawn = kUnsaved | kRefresh;
constexpr unsigned kPlayed = kUnsaved | kMarkChanged;
constexpr unsigned kLaidOut = kUnsaved | kRelayout | kRefresh;

// The kind test is what makes the static_cast valid. Null comes back for a missing item and for
// any other kind, so callers must test the result.
CantavoCore::StaffItemBar* BarOf(CantavoCore::StaffItem* item)
{
    return item && item->kind == CantavoCore::kStaffItemBar ? static_cast<CantavoCore::StaffItemBar*>(item) : nullptr;
}

} // namespace

// ---- key signature ------------------------------------------------------------------------------

KeySignatureController::KeySignatureController(CantavoCore::StaffItem* keyItem) : ItemPanelController(keyItem) {}

bool KeySignatureController::IsInvisible() const { return item() && (item()->flags & CantavoCore::kItemHidden); }

bool KeySignatureController::ToggleInvisible()
{
    // The XOR runs on the item's present flags, so two calls bring back the first state.
    return WriteBack(kDrawn, [this] { item()->flags ^= CantavoCore::kItemHidden; });
}

bool KeySignatureController::PrepareCustomKey()
{
    // GetKey below goes through the item pointer, so a dead item has to leave first. WriteBack
    // with no steps and no lambda supplies the answer.
    if (!IsAlive())
        return WriteBack(0, nullptr);
    KeyDefinition key;
    item()->GetKey(&key);
    if (key.IsCustom())
        return true;
    // The lambda holds its own copy of the key and fills in that copy, hence mutable.
    return WriteBack(kUnsaved, [this, key]() mutable {
        key.customKeySignature = CustomKeys::StandardSignatureMask(key.keySignature);
        key.customKeyTonic = static_cast<uint16_t>(GetKeyTonic(&key));
        item()->SetKeyAndWidth(key);
    });
}

// ---- custom key editor --------------------------------------------------------------------------

CustomKeyController::CustomKeyController(CantavoCore::StaffItem* keyItem) : ItemPanelController(keyItem)
{
    // Without an item the working key stays as default-constructed.
    if (keyItem)
        keyItem->GetKey(&m_key);
    // A tonic code of 0 stands for none chosen, so the letter looked up below has a real code to
    // start from.
    if (m_key.customKeyTonic == 0)
        m_key.customKeyTonic = 18; // C natural
    m_tonic_letter = CustomKeys::LetterOfTonicCode(m_key.customKeyTonic);
}

CustomKeys::Choice CustomKeyController::ChoiceOf(int letter) const
{
    return CustomKeys::ChoiceOfLetter(m_key.customKeySignature, letter);
}

void CustomKeyController::Choose(int letter, CustomKeys::Choice choice)
{
    // A letter outside 0 to kLetterCount - 1 changes nothing.
    if (letter >= 0 && letter < CustomKeys::kLetterCount)
        m_key.customKeySignature = CustomKeys::WithChoice(m_key.customKeySignature, letter, choice);
}

void CustomKeyController::ChooseTonic(int letter)
{
    // Stores the letter alone. The tonic code in m_key stays as it was until Apply hands both to
    // ApplyCustomKey.
    if (letter >= 0 && letter < CustomKeys::kLetterCount)
        m_tonic_letter = letter;
}

bool CustomKeyController::Apply()
{
    // The notes after the key take it in force: spelled and played anew.
    return WriteBack(kLaidOut | kMarkChanged, [this] {
        // The result replaces the working copy too, so a panel that rereads the controller after
        // Apply shows the key as written.
        m_key = CustomKeys::ApplyCustomKey(m_key, m_tonic_letter);
        item()->SetKeyAndWidth(m_key);
    });
}

// ---- clef ---------------------------------------------------------------------------------------

const std::array<ClefController::Row, 11>& ClefController::Rows()
{
    // The row at index i must hold clef number i + 1, because ChooseClef and the clef panel look
    // rows up by number - 1: tenor C is number 4 at index 3.
    static const std::array<Row, 11> rows = {{
        {L"treble G", 1, 14},
        {L"bass F", 2, 2},
        {L"alto C (viola and some other instruments)", 3, 8},
        {L"tenor C (sometimes in cello and others)", 4, 6},
        {L"soprano C (historical)", 5, 12},
        {L"mezzo-soprano c (historical)", 6, 10},
        {L"octava G (good substitute for alto C clef)", 7, 7},
        {L"French G (historical)", 8, 16},
        {L"baritone F (historical)", 9, 4},
        {L"sub bass F (historical)", 10, 0},
        {L"baritone c (historical)", 11, 4},
    }};
    return rows;
}

ClefController::ClefController(CantavoCore::StaffItem* clefItem) : ItemPanelController(clefItem) {}

int ClefController::ClefNumber() const
{
    // 0 is no clef's number in Rows(), so the panel turns on no radio for it.
    if (!item())
        return 0;
    ClefDefinition clef;
    item()->GetClef(&clef);
    return clef.number;
}

bool ClefController::IsSmall() const { return item() && (item()->flags & CantavoCore::kItemGrace); }

bool ClefController::ToggleSmall()
{
    return WriteBack(kDrawn, [this] { item()->flags ^= CantavoCore::kItemGrace; });
}

bool ClefController::ChooseClef(int number)
{
    // Checked before the lookup: 0 or 12 would index outside the eleven rows.
    if (number < 1 || number > static_cast<int>(Rows().size()))
        return false;
    const Row& row = Rows()[number - 1];
    // ClefDefinition takes the offset first and the number second, the reverse of Row. The row may
    // be captured by reference because the table is static.
    return WriteBack(kLaidOut, [this, &row] { item()->SetClef(ClefDefinition{row.offset, row.number}); });
}

// ---- time signature -----------------------------------------------------------------------------

namespace {

// Finds the exponent plus one: 8 is 1 << 3, so its position is 4. The result is 0 for a value that
// isn't a power of two from 1 to 64, such as 6.
int PositionOfDenominator(int denominator)
{
    for (int position = 1; position <= MeterController::kDenominatorPositions; ++position)
        if (denominator == 1 << (position - 1))
            return position;
    return 0;
}

} // namespace

MeterController::MeterController(CantavoCore::StaffItem* meterItem) : ItemPanelController(meterItem)
{
    if (meterItem)
        meterItem->GetMeter(&m_meter);
    // The meter has no compound flag of its own read here; it is told by the beat. A dotted
    // quarter is 24 64ths, divisible by 3, and a quarter is 16, which is not.
    m_compound = m_meter.beatValueIn64ths % 3 == 0;
}

int MeterController::DenominatorPosition() const { return PositionOfDenominator(m_meter.denominator); }

void MeterController::CountBeats()
{
    // Rounds up so that a short last beat still counts: 6 gives 8 / 3 = 2, and 5 gives 7 / 3 = 2.
    // A numerator under 3 is raised to 3, and stays raised if the meter is later made simple.
    if (m_compound) {
        if (m_meter.numerator < 3)
            m_meter.numerator = 3;
        m_meter.beatsPerMeasure = static_cast<uint8_t>((m_meter.numerator + 2) / 3);
    } else {
        m_meter.beatsPerMeasure = m_meter.numerator;
    }
}

void MeterController::StepNumerator(int numerator)
{
    // Clamping comes before the cast, so a large or negative number can't wrap in 8 bits.
    m_meter.numerator = static_cast<uint8_t>(std::clamp(numerator, 1, kMaxNumerator));
    CountBeats();
}

void MeterController::StepDenominator(int position)
{
    position = std::clamp(position, 1, kDenominatorPositions);
    m_meter.denominator = static_cast<uint8_t>(1 << (position - 1));
    // The beat follows the radio that is on, so the beats fill the measure.
    const int simple = 64 / m_meter.denominator;
    // For denominator 8 the simple beat is 8 and the compound one 24. The largest value, 3 * 64 =
    // 192 for a whole note, still fits in 8 bits.
    m_meter.beatValueIn64ths = static_cast<uint8_t>(m_compound ? 3 * simple : simple);
}

void MeterController::ChooseSimple()
{
    m_compound = false;
    // Position 0 covers a denominator of 0 as well, so the division below can't be by zero; the
    // old beat value is then kept.
    if (PositionOfDenominator(m_meter.denominator) != 0)
        m_meter.beatValueIn64ths = static_cast<uint8_t>(64 / m_meter.denominator);
    CountBeats();
}

void MeterController::ChooseCompound()
{
    m_compound = true;
    if (PositionOfDenominator(m_meter.denominator) != 0)
        m_meter.beatValueIn64ths = static_cast<uint8_t>(3 * 64 / m_meter.denominator);
    CountBeats();
}

bool MeterController::Apply()
{
    return WriteBack(kLaidOut | kMarkChanged, [this] { item()->SetMeter(m_meter); });
}

bool MeterController::IsInvisible() const { return item() && (item()->flags & CantavoCore::kItemHidden); }

bool MeterController::ToggleInvisible()
{
    return WriteBack(kDrawn, [this] { item()->flags ^= CantavoCore::kItemHidden; });
}

// ---- bar line -----------------------------------------------------------------------------------

BarController::BarController(CantavoCore::StaffItem* bar) : ItemPanelController(bar) {}

int BarController::MeasureSize() const { return item() ? item()->perMille : 0; }
int BarController::MeasureNumber() const { return item() ? item()->GetMeasureNumber() : 0; }
bool BarController::HasCustomNumber() const { return BarOf(item()) && BarOf(item())->HasNumberingStart(); }
int BarController::RepeatCount() const { return item() ? item()->GetEndingNumber() : 0; }
uint32_t BarController::Flags() const { return item() ? item()->flags : 0; }

BarController::Segment BarController::SegmentState() const
{
    // The start flag is tested first, so it wins when both flags are set.
    if (Flags() & CantavoCore::kItemSegmentStart)
        return Segment::Begin;
    if (Flags() & CantavoCore::kBarSegmentEnd)
        return Segment::End;
    return Segment::Neither;
}

bool BarController::SetMeasureSize(int perMille)
{
    // The lower bound also keeps the value positive for the unsigned cast below.
    perMille = std::clamp(perMille, kMinMeasureSize, kMaxMeasureSize);
    // The bar re-spaces its measure and the song lays itself out again.
    return WriteBack(kUnsaved, [this, perMille] {
        if (CantavoCore::StaffItemBar* bar = BarOf(item()))
            bar->SetMeasureSpacing(static_cast<uint32_t>(perMille));
    });
}

bool BarController::Renumber(int32_t numberingStart)
{
    return WriteBack(kUnsaved | kRefresh, [this, numberingStart] {
        if (CantavoCore::StaffItemBar* bar = BarOf(item()))
            bar->numberingStart = numberingStart;
        // Comes after the bar's own start is set, since the count has to run with the new value. A
        // start of 0 takes the bar's own number away.
        if (song())
            song()->RenumberMeasures();
    });
}

int BarController::NumberFromStart()
{
    // The field shows the number the bar has once its own is gone, before the count runs again.
    if (CantavoCore::StaffItemBar* bar = IsAlive() ? BarOf(item()) : nullptr) {
        const int shown = bar->measureNumber;
        Renumber(0);
        return shown;
    }
    Renumber(0);
    return 0;
}

int BarController::NumberFromHere()
{
    // The bar's present number becomes its own start: a bar counted as 12 is fixed at 12.
    const int number = MeasureNumber();
    Renumber(number);
    return number;
}

int BarController::TypeNumber(const std::wstring& text)
{
    // The bar record keeps the number in 16 bits.
    const int number = std::clamp(ReadLeadingInteger(text), 1, kMaxMeasureNumber);
    Renumber(number);
    return number;
}

bool BarController::StepRepeatCount(int count)
{
    // Leaving here keeps an unchanged count from going through WriteBack.
    if (!IsAlive() || count == RepeatCount())
        return false;
    return WriteBack(kPlayed, [this, count] { item()->SetEndingNumber(count); });
}

bool BarController::ToggleLineBreak()
{
    return WriteBack(kLaidOut, [this] {
        // Taking the line break away takes the page break with it. Together with TogglePageBreak
        // this keeps a rule: after either toggle, a page break has its line break too.
        uint32_t& flags = item()->flags;
        if (flags & CantavoCore::kItemSystemBreak)
            flags &= ~(CantavoCore::kItemSystemBreak | CantavoCore::kItemPageBreak);
        else
            flags |= CantavoCore::kItemSystemBreak;
    });
}

bool BarController::TogglePageBreak()
{
    return WriteBack(kLaidOut, [this] {
        uint32_t& flags = item()->flags;
        if (!(flags & CantavoCore::kItemPageBreak))
            flags |= CantavoCore::kItemSystemBreak | CantavoCore::kItemPageBreak;
        else
            flags &= ~CantavoCore::kItemPageBreak;
    });
}

bool BarController::ToggleFlag(uint32_t bit, unsigned steps)
{
    return WriteBack(steps, [this, bit] { item()->flags ^= bit; });
}

bool BarController::ToggleInvisible() { return ToggleFlag(CantavoCore::kItemHidden, kDrawn); }
bool BarController::ToggleNoNumber() { return ToggleFlag(CantavoCore::kBarNoMeasureNumber, kDrawn); }
bool BarController::ToggleDaCapo() { return ToggleFlag(CantavoCore::kItemDaCapo, kPlayed); }
bool BarController::ToggleDalSegno() { return ToggleFlag(CantavoCore::kBarDalSegno, kPlayed); }
bool BarController::ToggleFine() { return ToggleFlag(CantavoCore::kBarFine, kPlayed); }
bool BarController::ToggleConnect() { return ToggleFlag(CantavoCore::kBarConnectsBelow, kDrawn); }

bool BarController::ChooseSegment(Segment segment)
{
    return WriteBack(kDrawn, [this, segment] {
        CantavoCore::StaffItemBar* bar = BarOf(item());
        if (!bar)
            return;
        // End and Neither clear the start first, because SegmentState looks at the start flag
        // before the end flag and would go on answering Begin if it stayed set.
        switch (segment) {
        case Segment::Begin: bar->SetStartSegment(); break;
        case Segment::End:
            bar->ClearStartSegment();
            bar->SetEndSegment();
            break;
        case Segment::Neither:
            bar->ClearStartSegment();
            bar->SetNoSegment();
            break;
        }
    });
}

} // namespace ItemPanels
