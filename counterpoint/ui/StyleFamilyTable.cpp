/*
 * Fills in the entries that the family tables list, each returned by value for the caller to
 * extend. Box sets the text, bit, geometry and the rules to switch on, and leaves the other links
 * at their defaults. Label goes through Box and then changes the kind, while separators, gaps and
 * the end carry just a kind and an advance.
 */
#include "counterpoint/ui/StyleFamilyTable.h"

namespace StyleTable {

using Kind = StyleFamilyEntry::Kind;

StyleFamilyEntry Box(const char* label, StyleBit bit, double xf, double xo, double wf, double wo, int row,
                     std::initializer_list<StyleBit> alsoSets)
{
    StyleFamilyEntry entry;
    entry.label = label;
    entry.bit = bit;
    entry.xFactor = xf;
    entry.xOffset = xo;
    entry.widthFactor = wf;
    entry.widthOffset = wo;
    entry.row = row;
    entry.alsoSets = alsoSets;
    return entry;
}

StyleFamilyEntry Label(const char* label, double xf, double xo, double wf, double wo, int row)
{
    // An empty StyleBit ties the text to no rule word.
    StyleFamilyEntry entry = Box(label, StyleBit{}, xf, xo, wf, wo, row);
    entry.kind = Kind::kLabel;
    return entry;
}

namespace {

StyleFamilyEntry Advance(Kind kind, int advance)
{
    StyleFamilyEntry entry;
    entry.kind = kind;
    entry.advance = advance;
    return entry;
}

} // namespace

StyleFamilyEntry Separator(int advance) { return Advance(Kind::kSeparator, advance); }
StyleFamilyEntry Gap(int advance) { return Advance(Kind::kGap, advance); }
StyleFamilyEntry End(int advance) { return Advance(Kind::kEnd, advance); }

} // namespace StyleTable
