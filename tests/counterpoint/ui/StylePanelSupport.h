#pragma once
// Helpers shared by the style editor's tests: a family view's boxes numbered
// as the panels number them, and a style's words as one comparable value.

#include "counterpoint/style/CounterpointStyle.h"
#include "counterpoint/ui/StyleFamilyView.h"

#include <QAbstractButton>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace StylePanelTests {

// The buttons of a family view in table order, numbered from 1 as the boxes are.
inline std::vector<QAbstractButton*> Boxes(const StyleFamilyView* view)
{
    std::vector<QAbstractButton*> boxes{nullptr};
    for (size_t i = 0; i < view->family().entries.size(); ++i)
        if (QAbstractButton* button = view->button(i))
            boxes.push_back(button);
    return boxes;
}

using StyleWords = std::array<uint32_t, CantavoCore::CounterpointStyle::kRuleWordCount>;

inline StyleWords Words(const CantavoCore::CounterpointStyle& style)
{
    StyleWords words{};
    std::copy(std::begin(style.ruleWords), std::end(style.ruleWords), words.begin());
    return words;
}

constexpr uint32_t Bit(int bit) { return 1u << bit; }

} // namespace StylePanelTests
