// The harmonic panel's table: rules of w6, exceptions of w7. An exception
// switches its rule on; every box shows its own bit. w6 bit 18 follows bit 8
// in the analysis and w7 bit 17 is unused: neither has a box.

#include "counterpoint/ui/StyleFamilyTable.h"

namespace {

using StyleTable::Box;
using StyleTable::kThird;
using StyleTable::Separator;

using namespace CantavoCore;

// Lays out the harmony panel as data, with checkboxes tied to bits of style words 6 and 7 and
// gathered into groups by separators. HarmonicEntries lists them in panel order, and
// HarmonicStyleFamily builds the family from that list on first use and returns it by reference
// from then on. The nesting is one level deep: a rule box names no other bit, and an exception box
// names the one rule it relaxes.
StyleBit W6(HarmonicRuleBits bit) { return StyleTable::NamedBit(6, bit); }
StyleBit W7(HarmonicExceptionBits bit) { return StyleTable::NamedBit(7, bit); }

// The numbers in a Box are the left edge and the width, both as a share of the panel's width plus
// a fixed amount, then the row in the group, 1 when left out. At a width of 600, "0, 10, 1, -20"
// runs from 10 to 590, and "0, 30, 1, -30" is indented to 30 and runs to 600.
std::vector<StyleFamilyEntry> HarmonicEntries()
{
    std::vector<StyleFamilyEntry> e;
    e.push_back(Box("Begin and end each work or major section with perfect unisons, fifths, or octaves",
                    W6(kBeginAndEndWithPerfect), 0, 10, 1, -20));
    e.push_back(Box("Allow full major triad at beginning or end if three parts or more",
                    W7(kAllowTerminalTriadIf3PartsPlus), 0, 30, 1, -30, 2, {W6(kBeginAndEndWithPerfect)}));
    e.push_back(Box("Allow imperfect consonance in a voice entering late, if 3 parts or more",
                    W7(kAllowImperfectDelayedStart), 0, 30, 1, -30, 3, {W6(kBeginAndEndWithPerfect)}));
    e.push_back(Separator());
    e.push_back(Box("Do not place a 5th or third below the cantus firmus at either the beginning or the end",
                    W6(kNoFifthBelowCFAtTerminals), 0, 10, 1, -20));
    e.push_back(Separator());
    e.push_back(Box("Avoid empty fifths/fourths (a triad missing its third)", W6(kNoEmptyFifths), 0, 10, 1, -20));
    e.push_back(Box("Allow in passing if the missing tone is present in the same beat",
                    W7(kAllowEmptyFifthsIfThirdInBeat), 0, 30, 1, -30, 2, {W6(kNoEmptyFifths)}));
    e.push_back(Box("Allow at the beginning or end", W7(kAllowEmptyFifthsAtStartOrEnd), 0, 30, 1, -30, 3,
                    {W6(kNoEmptyFifths)}));
    e.push_back(Separator());
    e.push_back(Box("Require the major third in a closing sonority even if thirds are not required elsewhere",
                    W6(kRequireThirdInClosing), 0, 10, 1, -20));
    // A second rule in the same group, not an exception to the one above, so it starts at the
    // rules' offset of 10 and names no bit.
    e.push_back(Box("Require the fifth or fourth in each sonority if there are three or more parts",
                    W6(kRequireFifthOrFourth), 0, 10, 1, -20, 2));
    e.push_back(Separator());
    e.push_back(Box("Avoid doubling", W6(kNoDoubling), 0, 10, kThird, 0));
    // Sits on row 1 beside its rule, so the row number has to be written out here to reach the
    // list that follows it.
    e.push_back(Box("Allow if three voices or more", W7(kAllowDoublingIn3VoicesPlus), kThird, 0, 0.66, 0, 1,
                    {W6(kNoDoubling)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid doubling a major third", W6(kNoDoubledMajorThird), 0, 10, kThird, 0));
    e.push_back(Box("Allow if neither doubled voice is the highest in sonority", W7(kDoubledMaj3rdOKIfNotExposed),
                    kThird, 0, 0.66, 0, 1, {W6(kNoDoubledMajorThird)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid doubling a seventh", W6(kNoDoubledSeventh), 0, 10, 1, -10));
    e.push_back(Separator());
    e.push_back(Box("Require at least three different pitch classes when texture is four or more voices",
                    W6(kRequireThreePitchClassesIn4Parts), 0, 10, 1, -20));
    e.push_back(Box("Not required at beginning or end", W7(kTwoClassesAllowedAtTerminals), 0, 30, 1, -30, 2,
                    {W6(kRequireThreePitchClassesIn4Parts)}));
    e.push_back(Separator());
    e.push_back(Box("Leading tone should not be doubled when harmony is moving to the tonic chord",
                    W6(kNoDoublingLeadingTone), 0, 10, 1, -20));
    e.push_back(Box("Allow if syncopated", W7(kDoubledLeadingOKIfSyncopated), 0, 30, kThird, 0, 2,
                    {W6(kNoDoublingLeadingTone)}));
    // Shares row 2 with the syncopation box, from kThird on. The two are separate permissions for
    // the same rule, and neither names the other.
    e.push_back(Box("Allow if harmony is not dominant (not V, V7, or vii dim)", W7(kDoubledLeadingOKIfNotDominant),
                    kThird, 0, 0.66, 0, 2, {W6(kNoDoublingLeadingTone)}));
    e.push_back(Separator());
    e.push_back(
        Box("Leading tone should move to the tonic if harmony is dominant", W6(kResolveLeadingTone), 0, 10, 1, -20));
    // First of three exceptions to one rule, in rows 2 to 4. Each names the rule alone, so they
    // can be on in any combination.
    e.push_back(Box("Only necessary if combined with subdominant degree", W7(kUnresolvedLeadingOKIfNoSubdominant), 0,
                    30, 1, -30, 2, {W6(kResolveLeadingTone)}));
    e.push_back(Box("Not required if leading tone is an inner voice", W7(kUnresolvedLeadingOKIfInner), 0, 30, 1, -30, 3,
                    {W6(kResolveLeadingTone)}));
    e.push_back(Box("Allow if moving to the submediant instead of tonic", W7(kAllowLeadingToneToSubmediant), 0, 30, 1,
                    -30, 4, {W6(kResolveLeadingTone)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid chromatic cross relation (using in close proximity both a pitch and its chromatically "
                    "altered form)",
                    W6(kAvoidCrossRelation), 0, 10, 1, -20));
    e.push_back(Box("Allow if not adjacent", W7(kCrossRelationOKIfNotAdjacent), 0, 30, kThird, 0, 2,
                    {W6(kAvoidCrossRelation)}));
    // Asks for more than its neighbour in row 2: a different measure as well as not being
    // adjacent. It has a bit of its own and does not bring the neighbour on.
    e.push_back(Box("Allow if not in the same measure and not adjacent", W7(kCrossRelationOKIfNotSameMeasure), kThird,
                    0, 0.66, 0, 2, {W6(kAvoidCrossRelation)}));
    e.push_back(Box("Allow in case of simultaneous differing forms of minor (raised and natural 6th and 7th degrees)",
                    W7(kCrossRelationOKForMinorForms), 0, 30, 1, -30, 3, {W6(kAvoidCrossRelation)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid tritone false relation in 2 parts", W6(kNoTritoneCrossRelation), 0, 10, 0.5, 0));
    e.push_back(Box("Allow if nonessential", W7(kTTCrossRelationOKIfUnessential), 0.5, 0, 0.25, 0, 1,
                    {W6(kNoTritoneCrossRelation)}));
    // Row 1 holds three boxes here. At 600 the two exceptions run from 300 to 450 and from 450 to
    // 600, so this left edge of 0.75 is the sum of the other's 0.5 and 0.25.
    e.push_back(Box("Allow if not stepwise", W7(kTTCrossRelationOKWithLeap), 0.75, 0, 0.25, 0, 1,
                    {W6(kNoTritoneCrossRelation)}));
    e.push_back(Separator());
    e.push_back(
        Box("Place only perfect consonances in accented positions", W6(kAccentedHarmoniesPerfectOnly), 0, 10, 1, -20));
    // From here to the end the group holds independent rules, one to a row. None names another, so
    // a new rule can follow with the next row number.
    e.push_back(Box("Avoid harmonic syncopation (beginning a harmony on weak beat and carrying onto strong)",
                    W6(kAvoidCarryingHarmonyFromWeakToStrong), 0, 10, 1, -20, 2));
    e.push_back(Box("Remain in mode, except for conventional departures", W6(kRemainInMode), 0, 10, 1, -20, 3));
    e.push_back(Box("Require minimum 2 chord changes per measure", W6(kRequireChordChanges), 0, 10, 1, -20, 4));
    e.push_back(Box("Write to specified harmony if supplied", W6(kWriteToSpecifiedHarmony), 0, 10, 1, -20, 5));
    // Ends the list, so new entries go above it.
    e.push_back(StyleTable::End(0));
    return e;
}

} // namespace

const StyleFamily& HarmonicStyleFamily()
{
    // The braces {6, 7} must agree with W6 and W7, since a commit copies the family's two words.
    // It copies them whole, so bits without a box travel along with whatever value the committed
    // style holds. The object is static because the editor keeps pointers to families, which must
    // stay valid while it lives.
    static const StyleFamily family{
        "HarmonicStylePanel", "Harmony",
        "Harmonic style. References to intervals include the compound forms, e.g. 5th = 12th, etc.", {6, 7},
        HarmonicEntries()};
    return family;
}
