// The independence panel's table: rules of w8, exceptions of w9. An exception
// switches its rule on; every box shows its own bit.

#include "counterpoint/ui/StyleFamilyTable.h"

namespace {

using StyleTable::Box;
using StyleTable::kThird;
using StyleTable::Separator;

StyleBit W8(int bit) { return StyleTable::Bit(8, bit); }
StyleBit W9(int bit) { return StyleTable::Bit(9, bit); }

std::vector<StyleFamilyEntry> IndependenceEntries()
{
    std::vector<StyleFamilyEntry> e;
    e.push_back(Box("Avoid parallel fifths and octaves between adjacent notes", W8(0), 0, 10, 0.66, 0));
    e.push_back(Box("Allow if syncopated", W9(0), 0.66, 0, kThird, 0, 1, {W8(0)}));
    e.push_back(Box("Allow 5ths if contrary and one voice is inner", W9(1), 0, 30, 0.5, 0, 2, {W8(0)}));
    e.push_back(Box("Allow if at least one voice is 'nonessential'", W9(2), 0.5, 0, 0.5, 0, 2, {W8(0)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fifths and octaves between any part of a beat and an accented note on the next "
                    "beat",
                    W8(1), 0, 10, 1, -20));
    e.push_back(Box("Allow if first notes do not begin simultaneously", W9(3), 0, 30, 0.6, 0, 2, {W8(1)}));
    e.push_back(Box("Allow if both first notes are offbeat", W9(4), 0.6, 0, 0.4, 0, 2, {W8(1)}));
    e.push_back(Box("Allow if intervening notes are concords", W9(5), 0, 30, 1, -30, 3, {W8(1)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fifths and octaves between notes on adjacent accents", W8(2), 0, 10, 1, -20));
    e.push_back(Box("Allow if the faster voice leaps by more than a 3rd from the first perfect interval", W9(6), 0, 30,
                    1, -30, 2, {W8(2)}));
    e.push_back(Box("Allow if an intervening note is concordant", W9(7), 0, 30, 1, -30, 3, {W8(2)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fifths and octaves between notes immediately following adjacent accents", W8(3), 0,
                    10, 1, -20));
    e.push_back(Box("Allow if each of the notes forming the parallel is approached from a different direction", W9(8),
                    0, 30, 1, -30, 2, {W8(3)}));
    e.push_back(Box("Allow if either perfect interval is 'nonessential' (not part of the prevailing harmony)", W9(9), 0,
                    30, 1, -30, 3, {W8(3)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid 'direct' or 'hidden' fifths or octaves (similar motion to those intervals)", W8(4), 0, 10, 1,
                    -20));
    e.push_back(Box("Allow if disguised by syncopation", W9(10), 0, 30, 0.5, 0, 2, {W8(4)}));
    e.push_back(Box("Allow at cadence in 3 or more voices", W9(11), 0.5, 0, 0.5, 0, 2, {W8(4)}));
    e.push_back(Box("Allow if one voice is inner and exposed voice moves by step", W9(12), 0, 30, 1, -30, 3, {W8(4)}));
    e.push_back(Box("Allow direct 5th in outer parts if upper voice moves by step", W9(13), 0, 30, 1, -30, 4, {W8(4)}));
    e.push_back(Box("Allow direct 5th or 8va in outer parts if upper voice moves by step", W9(14), 0, 30, 1, -30, 5,
                    {W8(4)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid leaping motion in two voices moving to a perfect interval", W8(5), 0, 10, 0.75, 0));
    e.push_back(Box("Allow if either is an inner voice", W9(15), 0.65, 0, 0.35, 0, 1, {W8(5)}));
    e.push_back(Separator());
    e.push_back(Box("Of two voices leaping similarly only one can leap > 4th, unless an 8va", W8(6), 0, 10, 0.65, 0));
    e.push_back(Box("Allow if either is an inner voice", W9(16), 0.65, 0, 0.35, 0, 1, {W8(6)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid similar motion in more than 2 voices at once (can't use this if >4 voices)", W8(7), 0, 10, 1,
                    -20));
    e.push_back(Box("Avoid similar motion in outer voices", W8(8), 0, 10, 1, -20, 2));
    e.push_back(Box("Avoid similar motion from a 2nd to a 3rd", W8(9), 0, 10, 1, -20, 3));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fourths", W8(10), 0, 10, 0.25, 0));
    e.push_back(Box("Allow if combined with pitch class a 6th above lower tone of the 4th", W9(17), 0.25, 0, 0.75, 0, 1,
                    {W8(10)}));
    // Reaches under the next box, which lies above it; its label stays clear.
    e.push_back(Box("Allow if syncopated", W9(18), 0.25, 0, 0.75, 0, 2, {W8(10)}));
    e.push_back(Box("Allow if at least one pitch is 'nonessential'", W9(19), 0.5, 0, 0.5, 0, 2, {W8(10)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel thirds if they produce a tritone", W8(11), 0, 10, 0.5, 0));
    e.push_back(Box("Allow if no more than one pair in succession", W9(20), 0.5, 0, 0.5, 0, 1, {W8(11)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid overlapping voices (a voice rising above or falling below previous pitch in another voice)",
                    W8(12), 0, 10, 1, -20));
    e.push_back(Box("Avoid crossing voices", W8(13), 0, 10, kThird, 0, 2));
    // Overlapping is the rule it relaxes unless crossing already is.
    StyleFamilyEntry cross = Box("Allow an overlap or crossing in upper voices if 3 or more parts", W9(21), kThird, 0,
                                 0.66, 0, 2, {W8(12)});
    cross.alsoSetsUnless = {W8(13)};
    e.push_back(cross);
    e.push_back(Separator());
    e.push_back(Box("Avoid more than 3 successive same intervals in the same voices (allowed in 3+ parts or when "
                    "crossing)",
                    W8(14), 0, 10, 1, -20));
    e.push_back(Separator());
    // Reaches to its exception, so that its label shows whole.
    e.push_back(Box("Avoid following a perfect consonance with another in the same voices", W8(15), 0, 10, 0.7, -10));
    e.push_back(Box("Allow if one moves stepwise", W9(24), 0.7, 0, 0.3, 0, 1, {W8(15)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid unisons", W8(16), 0, 10, 0.25, 0));
    e.push_back(Box("Allow in initial or final sonority", W9(22), 0.33, 0, 0.33, 0, 1, {W8(16)}));
    // Starts where the other right-hand exceptions do, so that its label ends clear of the scroller.
    e.push_back(Box("Allow if not first note of a measure", W9(23), 0.65, 0, 0.35, 0, 1, {W8(16)}));
    e.push_back(StyleTable::End(25));
    return e;
}

} // namespace

const StyleFamily& IndependenceStyleFamily()
{
    static const StyleFamily family{"IndependenceStylePanel", "Independence of voices", "Independence of voices",
                                    {8, 9}, IndependenceEntries()};
    return family;
}
