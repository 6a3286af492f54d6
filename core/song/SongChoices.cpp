// Chord names as answer choices: the distinct names of a song's chord
// symbols, and each chord symbol's number in a list of answers.

#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/text/UniString.h"

namespace CantavoCore {

namespace {

// Inversion figures and the slash after a numeral (V65, V6/4); 7 stays,
// since a seventh chord is another answer.
bool IsTrailingFigure(wchar_t c) { return std::wstring_view(L" 1234568/").find(c) != std::wstring_view::npos; }

std::wstring WithoutTrailingFigures(const std::wstring& name)
{
    size_t end = name.size();
    while (end > 0 && IsTrailingFigure(name[end - 1]))
        --end;
    return name.substr(0, end);
}

// The numeral and its quality mark of a kept name (V7/IV gives VIV).
std::wstring NumeralAndQuality(const std::wstring& name)
{
    std::wstring out;
    for (wchar_t c : name)
        if (std::wstring_view(L"+IViv\u00B0").find(c) != std::wstring_view::npos)
            out += c;
    return out;
}

// 1-based index of the first equal entry; 0 for none.
uint16_t ChoiceIndex(const std::vector<std::wstring>& choices, const std::wstring& text)
{
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == text)
            return static_cast<uint16_t>(i + 1);
    return 0;
}

} // namespace

void Song::CollectChordNameChoices(std::vector<std::wstring>& choices, uint8_t mode)
{
    choices.clear();
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next) {
        std::wstring name = chord->keptName.empty() ? chord->displayName : chord->keptName;
        // Stored slash chords use "|"; the name shows "/".
        if (const size_t bar = name.find(L'|', 1); bar != std::wstring::npos) {
            name[bar] = L'/';
            chord->displayName = name;
        }
        if (!mode) {
            choices.push_back(name);
        } else if (std::wstring trimmed = WithoutTrailingFigures(name); !trimmed.empty()) {
            choices.push_back(trimmed);
        }
    }
    SortUniqueStrings(choices);
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next) {
        const std::wstring shown = mode ? WithoutTrailingFigures(chord->displayName) : chord->displayName;
        if (const uint16_t index = ChoiceIndex(choices, shown))
            chord->SetChoiceNumber(index);
    }
}

void Song::AssignChordChoiceNumbers(const std::vector<std::wstring>& choices, uint8_t mode)
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next) {
        if (chord->keptName.empty())
            continue;
        const std::wstring compared = mode ? NumeralAndQuality(chord->keptName) : chord->keptName;
        if (const uint16_t index = ChoiceIndex(choices, compared))
            chord->SetChoiceNumber(index);
    }
}

} // namespace CantavoCore
