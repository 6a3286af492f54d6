// The melodic panel's table: rules of w0, exceptions of w1. An exception
// switches its rule on and shows its bit only while the rule is set.

#include "counterpoint/ui/StyleFamilyTable.h"

namespace {

using Kind = StyleFamilyEntry::Kind;
using StyleTable::kThird;
using StyleTable::Separator;

StyleBit W0(int bit) { return StyleTable::Bit(0, bit); }
StyleBit W1(int bit) { return StyleTable::Bit(1, bit); }

StyleFamilyEntry Rule(const char* label, StyleBit bit, double xf, double xo, double wf, double wo, int row = 1)
{
    return StyleTable::Box(label, bit, xf, xo, wf, wo, row);
}

StyleFamilyEntry Exception(const char* label, StyleBit bit, StyleBit rule, double xf, double xo, double wf, double wo,
                           int row = 1)
{
    StyleFamilyEntry entry = Rule(label, bit, xf, xo, wf, wo, row);
    entry.alsoSets = {rule};
    entry.shownWhile = {rule};
    return entry;
}

StyleFamilyEntry Tessitura(const char* label, StyleBit bit, double xf)
{
    StyleFamilyEntry entry = Rule(label, bit, xf, 0, 0.125, 0);
    entry.kind = Kind::kRadio;
    for (int other : {15, 16, 17})
        if (!(W0(other) == bit))
            entry.excludes.push_back(W0(other));
    return entry;
}

std::vector<StyleFamilyEntry> MelodicEntries()
{
    std::vector<StyleFamilyEntry> e;
    e.push_back(Rule("Avoid leaps greater than a 5th", W0(0), 0, 10, kThird, 0));
    e.push_back(Exception("Allow ascending m6", W1(2), W0(0), kThird, 0, kThird, 0));
    e.push_back(Exception("Allow ascending M6", W1(30), W0(0), 0.66, 0, kThird, 0));
    e.push_back(Exception("Allow ascending 8va", W1(0), W0(0), 0, 30, 0.25, -15, 2));
    e.push_back(Exception("Allow descending 8va", W1(1), W0(0), 0.25, 0, 0.25, -15, 2));
    e.push_back(Exception("Allow ascending m7", W1(3), W0(0), 0.5, 0, 0.25, -15, 2));
    e.push_back(Exception("Allow dim7 desc. from 6", W1(4), W0(0), 0.75, -10, 0.25, -15, 2));
    e.push_back(Separator());
    e.push_back(Rule("Avoid leaps greater than an octave", W0(1), 0, 10, kThird, 0));
    e.push_back(Exception("Allow ascending 9th", W1(5), W0(1), kThird, 0, kThird, 0));
    e.push_back(Exception("Allow ascending 10th", W1(6), W0(1), 0.66, 0, kThird, 0));
    e.push_back(Separator());
    e.push_back(Rule("An octave leap should be both preceded and followed by notes within the octave", W0(2), 0, 10,
                     1, -10));
    e.push_back(Separator());
    e.push_back(Rule("Avoid successive leaps", W0(3), 0, 10, kThird, 0));
    e.push_back(Exception("Allow if direction changes", W1(7), W0(3), kThird, 0, kThird, 0));
    e.push_back(Exception("Allow if outlining a triad", W1(8), W0(3), 0.66, 0, kThird, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(9), W0(3), 0, 30, 0.5, -30, 2));
    e.push_back(Exception("Allow if they total less than an octave", W1(10), W0(3), 0.5, 0, 0.5, 0, 2));
    e.push_back(Separator());
    StyleFamilyEntry two = Rule("Limit allowed successive leaps to two", W0(4), 0, 10, 0.5, 0);
    two.excludes = {W0(18)};
    e.push_back(two);
    StyleFamilyEntry three = Rule("Limit allowed successive leaps to three", W0(18), 0, 10, 0.5, 0, 2);
    three.excludes = {W0(4)};
    e.push_back(three);
    StyleFamilyEntry more = Rule("Allow more if values are a beat or more", W1(11), 0.5, 0, 0.5, 0, 2);
    more.shownWhile = {W0(4), W0(18)};
    e.push_back(more);
    e.push_back(Separator(42));
    e.push_back(Rule("In three notes ascending, a leap should be followed by a smaller interval; the reverse in "
                     "descending",
                     W0(5), 0, 10, 1, 0));
    e.push_back(Exception("Allow otherwise if notes are a beat or more", W1(12), W0(5), 0, 30, 0.5, -30, 2));
    e.push_back(Exception("Allow otherwise if first note is offbeat", W1(13), W0(5), 0.5, 0, 0.5, 0, 2));
    e.push_back(Separator());
    e.push_back(Rule("Avoid ascending leaps from accented notes", W0(6), 0, 10, 0.5, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(14), W0(6), 0.5, 0, 0.5, 0));
    e.push_back(Separator());
    e.push_back(Rule("Compensate leaps of a 5th", W0(7), 0, 10, kThird, 0));
    e.push_back(Exception("Allow if descending", W1(15), W0(7), kThird, 0, kThird, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(16), W0(7), 0.66, 0, kThird, 0));
    e.push_back(Separator());
    e.push_back(Rule("Compensate leaps of a 6th", W0(8), 0, 10, kThird, 0));
    e.push_back(Exception("Compensate by step only", W0(19), W0(8), kThird, 0, kThird, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(17), W0(8), 0.66, 0, kThird, 0));
    e.push_back(Separator());
    e.push_back(Rule("Ascending leaps >= 6th must compensate by step", W0(9), 0, 10, 0.5, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(18), W0(9), 0.5, 0, 0.5, 0));
    e.push_back(Separator());
    e.push_back(Rule("Avoid chromatic movement", W0(10), 0, 10, kThird, 0));
    e.push_back(Exception("Allow chromatic half step (aug. or dim. unison)", W1(19), W0(10), kThird, 0, 0.66, 0));
    e.push_back(Exception("Allow ascending aug. 2nd", W1(20), W0(10), kThird, 0, kThird, 0, 2));
    e.push_back(Exception("Allow descending aug. 2nd", W1(21), W0(10), 0.66, 0, kThird, 0, 2));
    e.push_back(Exception("Allow dim. leap if compensated by step (excluding dim. 5th)", W1(22), W0(10), kThird, 0,
                          0.66, 0, 3));
    e.push_back(Exception("Allow descending dim. 7th from minor 6th degree", W1(23), W0(10), kThird, 0, 0.66, 0, 4));
    e.push_back(Separator());
    e.push_back(Rule("Avoid outlining a tritone or diminished 5th", W0(11), 0, 10, 1, -20));
    e.push_back(Separator());
    e.push_back(Rule("Avoid repeating a pitch consecutively (e.g. don't write D, E, E, G)", W0(13), 0, 10, 1, -20));
    e.push_back(Exception("Allow up to two (e.g. D,E,E,G)", W1(24), W0(13), 0, 25, kThird, 0, 2));
    e.push_back(Exception("Allow up to two only if inner voices", W1(28), W0(13), 0.5, 0, 0.5, 0, 2));
    e.push_back(Exception("Allow up to three (e.g. D,E,E,E,G)", W1(26), W0(13), 0, 25, kThird, 0, 3));
    e.push_back(Exception("Allow up to three only if inner voices", W1(31), W0(13), kThird, 0, kThird, 0, 3));
    e.push_back(Exception("Allow if the repetition is an anticipation", W1(27), W0(13), 0.66, 0, kThird, 0, 3));
    e.push_back(Separator());
    e.push_back(Rule("Avoid consecutive pitch pairs (e.g. C,D,C,D) unless rhythm changes", W0(14), 0, 10, 0.75, 0));
    e.push_back(Exception("Allow for inner voices", W1(29), W0(14), 0.75, 0, 0.25, 0));
    e.push_back(Separator());
    e.push_back(StyleTable::Label("Tessitura:", 0, 10, 0.125, 0));
    e.push_back(Tessitura("Octave", W0(15), 0.125));
    e.push_back(Tessitura("Tenth", W0(16), 0.25));
    e.push_back(Tessitura("Twelfth", W0(17), 0.375));
    e.push_back(Tessitura("Unlimited", StyleBit{}, 0.5));
    e.push_back(StyleTable::End(30));
    return e;
}

} // namespace

const StyleFamily& MelodicStyleFamily()
{
    static const StyleFamily family{
        "MelodicStylePanel", "Pitch aspects of melody",
        "Melodic Style. These principles apply to each melodic line, independent of the other voices", {0, 1},
        MelodicEntries()};
    return family;
}
