/*
 * Keeps a style's rules as ten words of bits and its name twice, as wide text and as zero-padded
 * UTF-16 units. Setting the wide name rewrites the units, while loading a record fills the units
 * alone. Presets are rows of a constant table, copied over the rule words or compared with them,
 * so a style holds no note of the preset it came from.
 */
#include "counterpoint/style/CounterpointStyle.h"

#include "core/song/RunningActivity.h"
#include "core/song/Song.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// The numeric value of a preset picks its row, so the rows must stay in the order of
// CounterpointPreset: kPalestrina is 5 and takes the sixth row.
constexpr uint32_t kPresetWords[kCounterpointPresetCount][CounterpointStyleRecord::kRuleWordCount] = {
    {0x0005670D, 0x24004187, 0x00000400, 0x00000000, 0x0000000E, 0x00000000, 0x00011983, 0x00011043, 0x0001CE51, 0x01435800},
    {0x0005670D, 0x25404987, 0x00000800, 0x00000000, 0x00104076, 0x00000000, 0x00011883, 0x00001043, 0x0001CE75, 0x016BDB40},
    {0x00016F1D, 0x25404987, 0x00001000, 0x00000000, 0x00304076, 0x00040000, 0x00011883, 0x00001043, 0x0001CE75, 0x01EBD8C0},
    {0x00016F3D, 0x21005987, 0x00002000, 0x00000000, 0x00204A76, 0x10017080, 0x00011883, 0x00001043, 0x0000CE75, 0x012BD8C0},
    {0x00016F1D, 0x21004987, 0x0000425D, 0x00000003, 0x00314AF6, 0x50077180, 0x00011883, 0x00001043, 0x0000CE75, 0x012BD8C0},
    {0x00010F6B, 0x00047187, 0x0000005B, 0x00000001, 0x00514A56, 0xB08409C4, 0x00010882, 0x00001000, 0x00004675, 0x0007DCC2},
    {0x0000630B, 0xAC00079F, 0x00000000, 0x00000000, 0x0006C356, 0x12BE0FFF, 0x00008E84, 0x00002F04, 0x00000415, 0x000E78C6},
    {0x00000008, 0x00000780, 0x00000000, 0x00000000, 0x0000C056, 0x0FBF0FFF, 0x00000804, 0x00006004, 0x00008011, 0x01007806},
};

} // namespace

const uint32_t* CounterpointPresetWords(CounterpointPreset preset)
{
    return kPresetWords[static_cast<int>(preset)];
}

CounterpointStyle::CounterpointStyle() : word10(0), activityId(0)
{
    std::fill(std::begin(ruleWords), std::end(ruleWords), 0u);
    std::fill(std::begin(name), std::end(name), uint16_t{0});
}

// The default constructor runs first, so assignment starts from zeroed words and an empty wide
// name. Assignment leaves the owner alone, so a copy starts with none.
CounterpointStyle::CounterpointStyle(const CounterpointStyle& other) : CounterpointStyle()
{
    *this = other;
}

CounterpointStyle& CounterpointStyle::operator=(const CounterpointStyle& other)
{
    if (this == &other)
        return *this;
    std::copy(std::begin(other.ruleWords), std::end(other.ruleWords), ruleWords);
    word10 = other.word10;
    activityId = other.activityId;
    displayName = other.displayName;
    // A style read from a file has stored units and no wide name yet.
    if (displayName.empty())
        std::copy(std::begin(other.name), std::end(other.name), name);
    else
        WriteStoredName();
    return *this;
}

void CounterpointStyle::SetDisplayName(const std::wstring& text)
{
    displayName = text;
    WriteStoredName();
}

void CounterpointStyle::WriteStoredName()
{
    // Cleared first, so a shorter name leaves no tail of the one before.
    std::fill(std::begin(name), std::end(name), uint16_t{0});
    int unit = 0;
    for (const wchar_t c : displayName) {
        const auto code = static_cast<uint32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            continue; // not a character UTF-16 can carry
        if (code >= 0x10000) {
            if (unit + 2 > kNameLength)
                break; // a pair is never split
            // U+1D11E gives v = 0xD11E, and so the units 0xD800 + 0x34 = 0xD834 and 0xDC00 + 0x11E
            // = 0xDD1E.
            const uint32_t v = code - 0x10000;
            name[unit++] = static_cast<uint16_t>(0xD800 + (v >> 10));
            name[unit++] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
        } else {
            // A name may fill all 32 units with no zero after it, so a reader must also stop at
            // kNameLength.
            if (unit + 1 > kNameLength)
                break;
            name[unit++] = static_cast<uint16_t>(code);
        }
    }
}

std::wstring CounterpointStyle::GetStoredName() const
{
    std::wstring text;
    for (int i = 0; i < kNameLength && name[i] != 0; ++i) {
        const uint32_t unit = name[i];
        // A high unit joins the low unit after it into one character; a unit without its partner
        // passes through unchanged.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < kNameLength && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (name[i + 1] - 0xDC00));
            ++i;
        } else {
            text += static_cast<wchar_t>(unit);
        }
    }
    return text;
}

void CounterpointStyle::SetPreset(CounterpointPreset preset)
{
    const uint32_t* words = CounterpointPresetWords(preset);
    std::copy(words, words + kRuleWordCount, ruleWords);
}

bool CounterpointStyle::IsPreset(CounterpointPreset preset) const
{
    const uint32_t* words = CounterpointPresetWords(preset);
    return std::equal(words, words + kRuleWordCount, ruleWords);
}

void CounterpointStyle::ToggleBits(int index, uint32_t bits)
{
    // A partly set mask counts as set: word 0101 with mask 0011 becomes 0100, and a second toggle
    // gives 0111, not the word it began with.
    if (ruleWords[index] & bits)
        ruleWords[index] &= ~bits;
    else
        ruleWords[index] |= bits;
}

bool CounterpointStyle::operator==(const CounterpointStyle& other) const
{
    // The units after the name's end are compared too, so stale units there would make equal names
    // differ.
    return std::equal(std::begin(ruleWords), std::end(ruleWords), std::begin(other.ruleWords)) &&
           word10 == other.word10 && std::equal(std::begin(name), std::end(name), std::begin(other.name)) &&
           activityId == other.activityId;
}

void CounterpointStyle::SetOwnerActivity(Activity* activity)
{
    // A null activity clears the owner but keeps the last activity id.
    ownerActivity = activity;
    if (activity)
        activityId = RunningActivity::Id(*activity);
}

void CounterpointStyle::CopyFrom(const CounterpointStyleRecord& record)
{
    std::copy(std::begin(record.ruleWords), std::end(record.ruleWords), ruleWords);
    // The wide name is not touched, so after a load GetStoredName gives the record's name.
    std::copy(std::begin(record.name), std::end(record.name), name);
    activityId = record.activityId;
}

void CounterpointStyle::CopyTo(CounterpointStyleRecord* record) const
{
    std::copy(std::begin(ruleWords), std::end(ruleWords), record->ruleWords);
    std::copy(std::begin(name), std::end(name), record->name);
    record->activityId = activityId;
}

// ---- the song's own style -------------------------------------------------------------

void Song::SetCounterpointStyle(const CounterpointStyle& style)
{
    // Made on first use and then written in place, so other holders of the shared pointer see the
    // new rules too.
    if (!counterpointStyle)
        counterpointStyle = std::make_shared<CounterpointStyle>();
    *counterpointStyle = style;
}

} // namespace CantavoCore
