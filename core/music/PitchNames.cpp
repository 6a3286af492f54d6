/*
 * Writes pitch codes as localised names with an octave number and reads typed names back. Both
 * directions use the same name list, indexed by slot, so a typed name must match the list's own
 * wording apart from case. Reading finds the slot from the text without its outer digits, then
 * takes the octave from the first digit anywhere in the text.
 */
#include "core/music/PitchNames.h"

#include "core/music/Pitch.h"
#include "framework/strings/LocalizedLists.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr int32_t kPitchNameList = 256;

std::wstring LowerCase(const std::wstring& text)
{
    std::wstring out = text;
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

bool IsDecimalDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

std::wstring PitchNameWithOctaveW(int code)
{
    if (code < 1)
        return {};
    std::wstring name = GetLocalizedListString(kPitchNameList, code % kPitchCodesPerOctave);
    name += std::to_wstring(ScientificOctave(code));
    return name;
}

std::string PitchNameWithOctave(int code)
{
    return Platform::Utf8FromWide(PitchNameWithOctaveW(code));
}

int ParsePitchName(const std::string& text)
{
    const std::wstring wide = Platform::WideFromUtf8(text);
    if (wide.empty())
        return 0;
    // Digits go from both ends, so "4c" and "c4" both leave "c".
    size_t first = 0;
    size_t last = wide.size();
    while (first < last && IsDecimalDigit(wide[first]))
        ++first;
    while (last > first && IsDecimalDigit(wide[last - 1]))
        --last;
    const std::wstring name = LowerCase(wide.substr(first, last - first));
    if (name.empty())
        return 0;
    int slot = 0;
    // The lowest slot wins if two share a name, and empty list entries are passed over.
    for (int s = 1; s <= 51 && slot == 0; ++s) {
        const std::wstring candidate = GetLocalizedListString(kPitchNameList, s);
        if (!candidate.empty() && LowerCase(candidate) == name)
            slot = s;
    }
    if (slot == 0)
        return 0;
    // A digit past either end names the nearest octave the codes hold.
    for (wchar_t c : wide) {
        if (!IsDecimalDigit(c))
            continue;
        // Subtracting the slot leaves whole octaves: "c4" gives (180 - 18) / 54 = 3, while "c9"
        // gives 8, held to 6, and so code 342.
        const int index = (CodeInScientificOctave(slot, c - L'0') - slot) / kPitchCodesPerOctave;
        return std::clamp(index, 0, kHighestPitchCode / kPitchCodesPerOctave) * kPitchCodesPerOctave + slot;
    }
    return slot;
}
