#pragma once
// The builders the family tables are written with: a table lists its boxes,
// labels and separators in display order, each at a fraction of the width
// plus an offset.

#include "counterpoint/rules/RuleTerms.h"
#include "counterpoint/ui/StyleFamilyView.h"

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace StyleTable {

constexpr double kThird = 1.0 / 3.0;

inline StyleBit Bit(int word, int bit) { return StyleBit{static_cast<int8_t>(word), static_cast<int8_t>(bit)}; }
// The box of a word's bit given by its name (a one-bit mask of RuleTerms.h).
inline StyleBit NamedBit(int word, uint32_t mask) { return Bit(word, std::countr_zero(mask)); }

// A check box at x = xf W + xo, width wf W + wo, in the given row of its group.
StyleFamilyEntry Box(const char* label, StyleBit bit, double xf, double xo, double wf, double wo, int row = 1,
                     std::initializer_list<StyleBit> alsoSets = {});
// A text line 20 high.
StyleFamilyEntry Label(const char* label, double xf, double xo, double wf, double wo, int row = 1);
// Ends a group with a grey rule `advance` below its last row, then 10 more.
StyleFamilyEntry Separator(int advance = 30);
// Ends a group `advance` below its last row without a rule.
StyleFamilyEntry Gap(int advance);
// Ends the table `advance` below its last row.
StyleFamilyEntry End(int advance);

} // namespace StyleTable
