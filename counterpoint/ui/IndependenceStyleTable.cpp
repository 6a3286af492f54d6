// The independence panel's table: rules of w8, exceptions of w9. An exception
// switches its rule on; every box shows its own bit.

#include "counterpoint/ui/StyleFamilyTable.h"

namespace {

using StyleTable::Box;
using StyleTable::kThird;
using StyleTable::Separator;

using namespace CantavoCore;

// Lays out the panel for the independence of voices as data: groups of checkboxes on bits of style
// words 8 and 9, parted by separators. IndependenceEntries builds the list in panel order, and
// IndependenceStyleFamily stores it in a family made on first use and shared by later callers. An
// exception names the rule that goes on with it, while rule boxes name nothing. One exception can
// relax either of two rules, so it carries a second, conditional list.
StyleBit W8(IndependenceRuleBits bit) { return StyleTable::NamedBit(8, bit); }
// Fixes word 9 for the exceptions as W8 fixes word 8 for the rules, so the entries never spell a
// word number. A bit named through the wrong helper would point to another word.
StyleBit W9(IndependenceExceptionBits bit) { return StyleTable::NamedBit(9, bit); }

// A Box takes its left edge and its width, both as a share of the panel's width plus a fixed
// amount, then its row in the group, 1 when left out, then the bits that go on with it. At a width
// of 600, "0, 30, 0.6, 0" starts at 30 and is 360 wide. Rows count from 1 again after a separator.
std::vector<StyleFamilyEntry> IndependenceEntries()
{
    std::vector<StyleFamilyEntry> e;
    e.push_back(Box("Avoid parallel fifths and octaves between adjacent notes", W8(kIndependenceAvoidParallelPerfect),
                    0, 10, 0.66, 0));
    e.push_back(Box("Allow if syncopated", W9(kIndependenceAllowParallelPerfectIfSyncopated), 0.66, 0, kThird, 0, 1,
                    {W8(kIndependenceAvoidParallelPerfect)}));
    e.push_back(Box("Allow 5ths if contrary and one voice is inner", W9(kIndependenceAllowContraryPerfectIfInner), 0,
                    30, 0.5, 0, 2, {W8(kIndependenceAvoidParallelPerfect)}));
    // Second box of row 2. Like the other two exceptions in the group it names only the parallel
    // rule, so the three can be combined freely.
    e.push_back(Box("Allow if at least one voice is 'nonessential'",
                    W9(kIndependenceAllowParallelPerfectIfNonessential), 0.5, 0, 0.5, 0, 2,
                    {W8(kIndependenceAvoidParallelPerfect)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fifths and octaves between any part of a beat and an accented note on the next "
                    "beat",
                    W8(kIndependenceAvoidParallelPerfectToAccent), 0, 10, 1, -20));
    // Names the rule about accents on the next beat, not the adjacent-note rule of the group
    // above. The groups have similar labels, so check the bit and not the wording when moving an
    // entry.
    e.push_back(Box("Allow if first notes do not begin simultaneously",
                    W9(kIndependenceAllowParallelToAccentIfNotSimultaneous), 0, 30, 0.6, 0, 2,
                    {W8(kIndependenceAvoidParallelPerfectToAccent)}));
    e.push_back(Box("Allow if both first notes are offbeat", W9(kIndependenceAllowParallelToAccentIfOffbeat), 0.6, 0,
                    0.4, 0, 2, {W8(kIndependenceAvoidParallelPerfectToAccent)}));
    e.push_back(Box("Allow if intervening notes are concords", W9(kIndependenceAllowParallelToAccentWithIntervening), 0,
                    30, 1, -30, 3, {W8(kIndependenceAvoidParallelPerfectToAccent)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fifths and octaves between notes on adjacent accents",
                    W8(kIndependenceAvoidParallelOnAdjacentAccents), 0, 10, 1, -20));
    e.push_back(Box("Allow if the faster voice leaps by more than a 3rd from the first perfect interval",
                    W9(kIndependenceAllowParallelAccentedWithLeap), 0, 30, 1, -30, 2,
                    {W8(kIndependenceAvoidParallelOnAdjacentAccents)}));
    // Has its own bit although a similar permission stands in the group above: each of the two
    // relaxes the rule of its own group.
    e.push_back(Box("Allow if an intervening note is concordant", W9(kIndependenceAllowParallelAccentedWithIntervening),
                    0, 30, 1, -30, 3, {W8(kIndependenceAvoidParallelOnAdjacentAccents)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fifths and octaves between notes immediately following adjacent accents",
                    W8(kIndependenceAvoidParallelFollowingAccents), 0, 10, 1, -20));
    e.push_back(Box("Allow if each of the notes forming the parallel is approached from a different direction",
                    W9(kIndependenceAllowParallelFollowingContraryApproach), 0, 30, 1, -30, 2,
                    {W8(kIndependenceAvoidParallelFollowingAccents)}));
    e.push_back(Box("Allow if either perfect interval is 'nonessential' (not part of the prevailing harmony)",
                    W9(kIndependenceAllowParallelFollowingIfNonessential), 0, 30, 1, -30, 3,
                    {W8(kIndependenceAvoidParallelFollowingAccents)}));
    e.push_back(Separator());
    // Five exceptions hang from this rule, in rows 2 to 5 with two of them side by side in row 2.
    e.push_back(Box("Avoid 'direct' or 'hidden' fifths or octaves (similar motion to those intervals)",
                    W8(kIndependenceAvoidDirectPerfect), 0, 10, 1, -20));
    e.push_back(Box("Allow if disguised by syncopation", W9(kIndependenceAllowDirectIfSyncopated), 0, 30, 0.5, 0, 2,
                    {W8(kIndependenceAvoidDirectPerfect)}));
    e.push_back(Box("Allow at cadence in 3 or more voices", W9(kIndependenceAllowDirectAtCadence), 0.5, 0, 0.5, 0, 2,
                    {W8(kIndependenceAvoidDirectPerfect)}));
    e.push_back(Box("Allow if one voice is inner and exposed voice moves by step",
                    W9(kIndependenceAllowDirect5thIfOuterByStep), 0, 30, 1, -30, 3,
                    {W8(kIndependenceAvoidDirectPerfect)}));
    e.push_back(Box("Allow direct 5th in outer parts if upper voice moves by step",
                    W9(kIndependenceAllowDirectOuter5thIfUpperByStep), 0, 30, 1, -30, 4,
                    {W8(kIndependenceAvoidDirectPerfect)}));
    // Wider than the box before it, as it covers the octave as well as the fifth. The bits are
    // separate and neither box names the other, so both can be on together.
    e.push_back(Box("Allow direct 5th or 8va in outer parts if upper voice moves by step",
                    W9(kIndependenceAllowDirectOuter5thOr8vaIfUpperByStep), 0, 30, 1, -30, 5,
                    {W8(kIndependenceAvoidDirectPerfect)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid leaping motion in two voices moving to a perfect interval",
                    W8(kIndependenceAvoidDoubleLeapToPerfect), 0, 10, 0.75, 0));
    e.push_back(Box("Allow if either is an inner voice", W9(kIndependenceAllowDoubleLeapIfOneInner), 0.65, 0, 0.35, 0,
                    1, {W8(kIndependenceAvoidDoubleLeapToPerfect)}));
    e.push_back(Separator());
    e.push_back(Box("Of two voices leaping similarly only one can leap > 4th, unless an 8va",
                    W8(kIndependenceLimitSimilarLargeLeaps), 0, 10, 0.65, 0));
    // Fills the row from 0.65 to the right edge, since 0.65 + 0.35 is 1: at 600 it runs from 390
    // to 600.
    e.push_back(Box("Allow if either is an inner voice", W9(kIndependenceAllowSimilarLargeLeapsIfInner), 0.65, 0, 0.35,
                    0, 1, {W8(kIndependenceLimitSimilarLargeLeaps)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid similar motion in more than 2 voices at once (can't use this if >4 voices)",
                    W8(kIndependenceLimitSimilarMotionTo2Voices), 0, 10, 1, -20));
    // The three entries of this group are rules that stand alone. Rows 2 and 3 keep the offset of
    // 10 that marks a rule, and no bits are listed.
    e.push_back(Box("Avoid similar motion in outer voices", W8(kIndependenceAvoidSimilarMotionInOuterVoices), 0, 10, 1,
                    -20, 2));
    e.push_back(
        Box("Avoid similar motion from a 2nd to a 3rd", W8(kIndependenceAvoidSimilarFrom2ndTo3rd), 0, 10, 1, -20, 3));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel fourths", W8(kIndependenceAvoidParallelFourths), 0, 10, 0.25, 0));
    // Starts at a quarter of the width and takes the other three quarters, so at 600 it runs from
    // 150 to 600.
    e.push_back(Box("Allow if combined with pitch class a 6th above lower tone of the 4th",
                    W9(kIndependenceAllowFourthsInTriad), 0.25, 0, 0.75, 0, 1,
                    {W8(kIndependenceAvoidParallelFourths)}));
    // Reaches under the next box, which lies above it; its label stays clear.
    e.push_back(Box("Allow if syncopated", W9(kIndependenceAllowFourthsIfSyncopated), 0.25, 0, 0.75, 0, 2,
                    {W8(kIndependenceAvoidParallelFourths)}));
    // Has to be pushed after the syncopation box. At 600 that one runs from 150 to 600 and this
    // one from 300 to 600, so they share the right half; in the other order the syncopation box
    // would lie over this label.
    e.push_back(Box("Allow if at least one pitch is 'nonessential'", W9(kIndependenceAllowFourthsIfNonessential), 0.5,
                    0, 0.5, 0, 2, {W8(kIndependenceAvoidParallelFourths)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid parallel thirds if they produce a tritone", W8(kIndependenceAvoidParallel3rdTritone), 0, 10,
                    0.5, 0));
    e.push_back(Box("Allow if no more than one pair in succession", W9(kIndependenceAllowThirdsTritoneTo2), 0.5, 0, 0.5,
                    0, 1, {W8(kIndependenceAvoidParallel3rdTritone)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid overlapping voices (a voice rising above or falling below previous pitch in another voice)",
                    W8(kIndependenceAvoidOverlappingVoices), 0, 10, 1, -20));
    // Shares row 2 with an exception that can relax either this rule or the overlap rule in row 1.
    e.push_back(Box("Avoid crossing voices", W8(kIndependenceAvoidCrossingVoices), 0, 10, kThird, 0, 2));
    // Overlapping is the rule it relaxes unless crossing already is.
    StyleFamilyEntry cross = Box("Allow an overlap or crossing in upper voices if 3 or more parts",
                                 W9(kIndependenceAllowCrossForUpperVoices), kThird, 0, 0.66, 0, 2,
                                 {W8(kIndependenceAvoidOverlappingVoices)});
    // Holds back the listed overlap rule when the crossing rule is already on. With both rules
    // off, switching the box on sets its own bit and the overlap bit; with crossing on, it sets
    // its own bit and leaves overlap as it was. Without this line the overlap rule would go on in
    // both cases.
    cross.alsoSetsUnless = {W8(kIndependenceAvoidCrossingVoices)};
    // The list receives a copy, so the conditional bits must be set before this call; a later
    // change to the local would not reach the panel.
    e.push_back(cross);
    e.push_back(Separator());
    e.push_back(Box("Avoid more than 3 successive same intervals in the same voices (allowed in 3+ parts or when "
                    "crossing)",
                    W8(kIndependenceAvoidSuccessiveSameIntervals), 0, 10, 1, -20));
    e.push_back(Separator());
    // Reaches to its exception, so that its label shows whole.
    e.push_back(Box("Avoid following a perfect consonance with another in the same voices",
                    W8(kIndependenceAvoidSuccessivePerfect), 0, 10, 0.7, -10));
    // Starts at 0.7 and is 0.3 wide, so it fills the row to the right edge beside its rule.
    e.push_back(Box("Allow if one moves stepwise", W9(kIndependenceAllowSuccessivePerfectStepwise), 0.7, 0, 0.3, 0, 1,
                    {W8(kIndependenceAvoidSuccessivePerfect)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid unisons", W8(kIndependenceAvoidUnison), 0, 10, 0.25, 0));
    // One of two exceptions on the same row as their rule. Both name the unison rule and nothing
    // else, so either can be used without the other.
    e.push_back(Box("Allow in initial or final sonority", W9(kIndependenceAllowUnisonInitialOrFinal), 0.33, 0, 0.33, 0,
                    1, {W8(kIndependenceAvoidUnison)}));
    // Starts where the other right-hand exceptions do, so that its label ends clear of the scroller.
    e.push_back(Box("Allow if not first note of a measure", W9(kIndependenceAllowUnisonIfNot1stInMeasure), 0.65, 0,
                    0.35, 0, 1, {W8(kIndependenceAvoidUnison)}));
    // Comes last in the list; a new group goes above it, with its own separator.
    e.push_back(StyleTable::End(25));
    return e;
}

} // namespace

const StyleFamily& IndependenceStyleFamily()
{
    // Made once, on the first call, even when threads race for it. The words {8, 9} must be those
    // of W8 and W9, because a commit carries over just the family's two words. Callers get a
    // reference to the static object, so its address can be kept, as the editor does, to tell one
    // family from another.
    static const StyleFamily family{"IndependenceStylePanel", "Independence of voices", "Independence of voices",
                                    {8, 9}, IndependenceEntries()};
    return family;
}
