#pragma once
// The controllers of the tie, slur, fermata, symbol and tuplet marking
// panels, the tuplet maker and the label editor: each panel's state, texts
// and actions, with no widget in sight.

#include "panels/items/ItemPanelController.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace CantavoCore {
class Tuplet;
struct TextAttributes;
} // namespace CantavoCore

namespace Platform {
class Font;
}

namespace ItemPanels {

using FontRef = std::shared_ptr<const Platform::Font>;

// ---- label editor -------------------------------------------------------------------------------

class LabelEditController : public ItemPanelController {
public:
    // What a label record keeps of each text, and what the help text promises.
    static constexpr std::size_t kMaxTextUnits = 31;

    explicit LabelEditController(CantavoCore::StaffItem* item);

    // Loads the item's label (or the empty state and the song's label font).
    void Configure();

    const std::array<std::wstring, 4>& texts() const { return m_texts; }
    uint32_t flags() const { return m_flags; }
    bool drawsBox() const { return m_flags & 1u; }
    const FontRef& font() const { return m_font; }
    // The colour chosen for the text (red, green, blue, alpha from 0 to 1).
    const std::optional<std::array<float, 4>>& colour() const { return m_colour; }

    void ToggleBox() { m_flags ^= 1u; }
    // A font the user picked: the editor's, and the song's label font.
    bool ChangeFont(const FontRef& font);
    void ChangeColour(const std::array<float, 4>& rgba) { m_colour = rgba; }
    // Writes the texts: an empty first text removes the label.
    bool Apply(const std::array<std::wstring, 4>& texts);

private:
    std::array<std::wstring, 4> m_texts;
    uint32_t m_flags = 0;
    FontRef m_font;
    std::optional<std::array<float, 4>> m_colour;
};

// ---- tie and slur -------------------------------------------------------------------------------

class TieSlurController : public ItemPanelController {
public:
    enum class Curve { Tie, Slur };
    TieSlurController(CantavoCore::StaffItem* note, Curve curve);

    Curve curve() const { return m_curve; }
    bool IsDashed() const;
    bool ChooseDashed(bool dashed);
    // Removes the tie the note is tied back by, or the slur it starts.
    bool Remove();

private:
    Curve m_curve;
    uint16_t m_flags = 0; // the panel's copy of the note's style word
};

// ---- fermata ------------------------------------------------------------------------------------

class FermataController : public ItemPanelController {
public:
    static constexpr int kMinPercent = 5;
    static constexpr int kMaxPercent = 100;

    explicit FermataController(CantavoCore::StaffItem* fermata);

    int Percent() const;
    bool SetPercent(int percent);
    bool IsVisualOnly() const;
    bool ToggleVisualOnly();
    // The beat it affects; a negative beat is set to 0 first.
    int Beat();
};

// ---- symbol -------------------------------------------------------------------------------------

class SymbolController : public ItemPanelController {
public:
    // The record of an ending bracket keeps one byte of each of its first seven characters.
    static constexpr std::size_t kMaxEndingChars = 7;

    explicit SymbolController(CantavoCore::StaffItem* item);

    bool IsEnding() const;
    std::wstring Hint() const;
    std::wstring EndingText() const;
    // Stores the text as far as the bracket keeps it; answers what was stored.
    std::wstring SetEndingText(const std::wstring& text);
    bool IsVisualOnly() const;
    bool ToggleVisualOnly();
    int Beat();

    // The text an ending bracket keeps: at most seven characters from U+0020 to U+00FF.
    static std::wstring EndingTextKept(const std::wstring& text);
};

// ---- tuplet marking -----------------------------------------------------------------------------

class TupletOptionsController : public ItemPanelController {
public:
    explicit TupletOptionsController(CantavoCore::Tuplet* tuplet);

    CantavoCore::Tuplet* tuplet() const { return IsDetached() ? nullptr : m_tuplet; }
    // The radio that is on: 0 default, 1 bracket and number, 2 number only, 3 no mark.
    int Selected() const;
    bool Choose(int marking);
    // The hub's default marking for new tuplets becomes this one's shown marking.
    bool MakeDefault();

protected:
    bool StillValid() const override;

private:
    CantavoCore::Tuplet* m_tuplet;
};

// ---- tuplet maker -------------------------------------------------------------------------------

class TupletMakerController {
public:
    static constexpr const wchar_t* kRangeMessage = L"Please enter two numbers from 1 to 127.";
    enum class Result { Applied, Refused, NoSong };

    // The starting texts: the song's default ratio, or 5 and 4.
    static std::pair<std::wstring, std::wstring> StartTexts();
    // Groups the selection of the current song; numbers outside 1 to 127 are
    // refused with a message and change nothing.
    static Result Apply(const std::wstring& numerator, const std::wstring& denominator, bool noMarking);
    // A whole number from 1 to 127, else none.
    static std::optional<int> ReadNumber(const std::wstring& text);
};

} // namespace ItemPanels
