// The dissonance panel's table: rules of w4, exceptions of w5. Switching a
// box on also switches on the boxes above it in its group; every box shows
// its own bit, so an exception whose rule is off still shows.

#include "counterpoint/ui/StyleFamilyTable.h"

namespace {

using StyleTable::Box;
using StyleTable::kThird;
using StyleTable::Separator;

using namespace CantavoCore;

// Lays out one style panel as data: an ordered list of checkboxes, separators and one line of
// text, where a checkbox is tied to a single bit of style word 4 or 5. DissonanceEntries fills the
// list from top to bottom; DissonanceStyleFamily wraps it with the panel's name, texts and pair of
// words, and returns the same object on later calls. An exception, or a rule that refines one,
// also names the bits that go on together with it. Nothing here reads or changes a style.
StyleBit W4(DissonanceRuleBits bit) { return StyleTable::NamedBit(4, bit); }
// Fixes word 5 beside the exception type, as W4 fixes word 4 beside the rule type. Entries pick
// the word through the helper they call, so moving a bit to the other word means changing the
// helper at its own box and in the lists that name it.
StyleBit W5(DissonanceExceptionBits bit) { return StyleTable::NamedBit(5, bit); }

// In a Box the first two numbers give the left edge and the next two the width, both as a share of
// the panel's width plus a fixed amount. Then comes the row within the group, 1 when left out;
// rows start again after a separator. At a width of 600, "0, 10, 0.5, -10" runs from 10 to 300,
// where a box with "0.5, 0" begins. The braces name the bits that go on with the box.
std::vector<StyleFamilyEntry> DissonanceEntries()
{
    std::vector<StyleFamilyEntry> e;
    e.push_back(Box("Treat the 3rd and 6th as dissonant (could be used for a very early polyphonic style)",
                    W4(kDissonance3rdAnd6thAreDissonant), 0, 10, 1, -20));
    e.push_back(Box("Treat a perfect 4th with the bass as dissonant", W4(kDissonanceP4thWithBassIsDissonant), 0, 10, 1,
                    -20, 2));
    e.push_back(Box("Treat the aug. 4th and dim. 5th as consonant if not involving bass",
                    W4(kDissonanceAug4thAndDim5ConsonantWithoutBass), 0, 10, 1, -20, 3));
    e.push_back(Box("Treat the min. or dim. 7th of a chord as 'essential'", W4(kDissonanceMinAndDim7AreEssential), 0,
                    10, 0.5, -10, 4));
    // Shares row 4 with the rule it depends on and names that one alone. The three rules higher in
    // the group are independent of it, so they are not listed.
    e.push_back(Box("Allow free dissonance between essential tones", W5(kDissonanceEssentialsDissonateFreely), 0.5, 0,
                    0.5, 0, 4, {W4(kDissonanceMinAndDim7AreEssential)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid all dissonance (as in 1st species)", W4(kDissonanceNoDissonance), 0, 10, 0.5, -10));
    // Worded as a permission but held among the rule bits, so it takes W4 and not W5. It still
    // names the ban on all dissonance, which it loosens.
    e.push_back(Box("Allow 'essential' dissonances", W4(kDissonanceAllowOnlyEssentialDissonance), 0.5, 0, 0.5, 0, 1,
                    {W4(kDissonanceNoDissonance)}));
    e.push_back(Separator());
    e.push_back(Box("Avoid leaping to dissonance", W4(kDissonanceNoLeapToDissonance), 0, 10, 0.5, -10));
    e.push_back(Box("Allow an unaccented leap to an anticipation", W5(kDissonanceAllowUnaccentedLeapToAnticipation),
                    0.5, 0, 0.5, 0, 1, {W4(kDissonanceNoLeapToDissonance)}));
    e.push_back(Box("Allow if leap is between essential tones", W5(kDissonanceAllowLeapBetweenEssentials), 0, 30, 0.5,
                    -30, 2, {W4(kDissonanceNoLeapToDissonance)}));
    e.push_back(Box("Allow leap to suspension", W5(kDissonanceAllowLeapToSuspension), 0.5, 0, 0.5, 0, 2,
                    {W4(kDissonanceNoLeapToDissonance)}));
    e.push_back(Box("Allow leap to dissonance in cambiata", W5(kDissonanceAllowCambiataLeapTo), 0, 30, 0.5, -30, 3,
                    {W4(kDissonanceNoLeapToDissonance)}));
    // A rule that tightens an exception, so it names both the ban on leaps and the cambiata
    // permission. Switched on in an empty group it gives three set bits: two in word 4 and one in
    // word 5.
    e.push_back(Box("Leap in cambiata must be downward", W4(kDissonanceCambiataMustLeapDownward), 0.5, 0, 0.5, 0, 3,
                    {W4(kDissonanceNoLeapToDissonance), W5(kDissonanceAllowCambiataLeapTo)}));
    e.push_back(Box("Allow appoggiatura", W5(kDissonanceAllowAppoggiatura), 0, 30, kThird, -30, 4,
                    {W4(kDissonanceNoLeapToDissonance)}));
    // The middle one of three boxes in row 4. The width 0.66 - kThird makes it end at 0.66, where
    // the next box starts, whatever kThird is. Moving one edge means moving the neighbour's edge
    // too.
    e.push_back(Box("Allow inverted appoggiatura", W5(kDissonanceAllowInvertedAppoggiatura), kThird, 0, 0.66 - kThird,
                    0, 4, {W4(kDissonanceNoLeapToDissonance)}));
    e.push_back(Box("Allow unaccented appoggiatura", W5(kDissonanceAllowUnaccentedAppoggiatura), 0.66, 0, 0.34, 0, 4,
                    {W4(kDissonanceNoLeapToDissonance)}));
    e.push_back(Separator());
    e.push_back(
        Box("Avoid beginning dissonant tones simultaneously", W4(kDissonanceNoSimultaneousDissonance), 0, 10, 1, -20));
    e.push_back(Separator());
    // The entries from here to the next separator all name this bit. A new one in the group has to
    // name it as well if switching it on is to bring the rule with it.
    e.push_back(Box("Avoid accented dissonances (below exceptions can include those listed above for appoggiatura)",
                    W4(kDissonanceAvoidAccentedDissonance), 0, 10, 1, -20));
    // Starts short of a third of the width, so that its label ends clear of the scroller.
    e.push_back(Box("Allow suspension", W5(kDissonanceAllowSuspension), 0, 30, 0.3, -30, 2,
                    {W4(kDissonanceAvoidAccentedDissonance)}));
    // Starts at 0.3, exactly where the suspension box ends (30 + 0.3 of the width - 30). It
    // restricts that permission, so it names the permission next to the group's rule.
    e.push_back(Box("Require suspension preparation to be equal to or longer than dissonance",
                    W4(kDissonanceRequireLongSuspensionPrep), 0.3, 0, 0.7, 0, 2,
                    {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    // The offset of 60 marks a level below suspension, which sits at 30. The width gives the 60
    // back, so at 600 the box runs from 60 to 300 and meets its neighbour.
    e.push_back(Box("Allow delayed resolution of suspension", W5(kDissonanceAllowDelayedSuspensionResolution), 0, 60,
                    0.5, -60, 3, {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    e.push_back(Box("Require unaccented preparation of suspension", W4(kDissonanceRequireUnaccentedSuspensionPrep), 0.5,
                    0, 0.5, 0, 3, {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    e.push_back(Box("Allow 'repeated note' suspension", W5(kDissonanceAllowRepeatedNoteSuspension), 0, 60, 0.5, -60, 4,
                    {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    e.push_back(Box("Allow 'consonant fourth' preparation of suspension", W5(kDissonanceAllowConsonantFourthSuspension),
                    0.5, 0, 0.5, 0, 4, {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    e.push_back(Box("Avoid using note of resolution in dissonant sonority if less than 4 parts",
                    W4(kDissonanceAvoidNoteOfResolution), 0, 60, 1, -60, 5,
                    {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    e.push_back(Box("Allow upward resolution of suspension", W5(kDissonanceAllowUpwardResolutionOfSuspension), 0, 60,
                    0.5, -60, 6, {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    e.push_back(Box("Avoid continued 6th in a 4-3 suspension", W4(kDissonanceAvoidContinuedSixth), 0.5, 0, 0.5, 0, 6,
                    {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowSuspension)}));
    // Back to an offset of 30 and one listed bit: this exception hangs from the ban on accented
    // dissonance itself, not from suspension.
    e.push_back(Box("Allow accented passing or neighbor tones", W5(kDissonanceAllowAccentedPassingOrNeighbor), 0, 30,
                    0.5, -30, 7, {W4(kDissonanceAvoidAccentedDissonance)}));
    e.push_back(Box("Accented passing tones must resolve downward", W4(kDissonanceRequireDownwardResForAccentedPt), 0.5,
                    0, 0.5, 0, 7,
                    {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowAccentedPassingOrNeighbor)}));
    // A rule under a rule: it brings the ban with it, and is in turn the second bit named by the
    // three boxes of row 9.
    e.push_back(Box("Allowed accented dissonances should resolve to imperfect consonances (3rds or 6ths)",
                    W4(kDissonanceAccentedResolvesToImperfect), 0, 30, 1, -30, 8,
                    {W4(kDissonanceAvoidAccentedDissonance)}));
    // Three boxes share row 9, and the offset of 60 is given back only in the last width. At 600
    // they run from 60 to 180, 180 to 300 and 300 to 600, so a change to one offset has to be
    // carried through the row.
    e.push_back(Box("Allow 9-8", W5(kDissonanceAllowAccented98), 0, 60, 0.2, 0, 9,
                    {W4(kDissonanceAvoidAccentedDissonance), W4(kDissonanceAccentedResolvesToImperfect)}));
    e.push_back(Box("Allow 2-1", W5(kDissonanceAllowAccented21), 0.2, 60, 0.2, 0, 9,
                    {W4(kDissonanceAvoidAccentedDissonance), W4(kDissonanceAccentedResolvesToImperfect)}));
    e.push_back(Box("Allow 4-5", W5(kDissonanceAllowAccented45), 0.4, 60, 0.6, -60, 9,
                    {W4(kDissonanceAvoidAccentedDissonance), W4(kDissonanceAccentedResolvesToImperfect)}));
    e.push_back(Box("Accented dissonances must be at least one beat in value", W4(kDissonanceAccentedMinimum1Beat), 0,
                    30, 0.6, -30, 10, {W4(kDissonanceAvoidAccentedDissonance)}));
    // Relaxes the one-beat minimum and not the ban directly, hence the minimum in its list beside
    // the group's rule.
    e.push_back(Box("Can be shorter if on weak beat", W5(kDissonanceAccentedUnder1BeatIfWeak), 0.6, 0, 0.4, 0, 10,
                    {W4(kDissonanceAvoidAccentedDissonance), W4(kDissonanceAccentedMinimum1Beat)}));
    e.push_back(Box("Upper tone of an accented 7th and lower tone of an accented 2nd should resolve downward",
                    W4(kDissonance7thsMustResolveDownward), 0, 30, 1, -30, 11,
                    {W4(kDissonanceAvoidAccentedDissonance)}));
    e.push_back(Box("Allow pedal tone dissonance", W5(kDissonanceAllowPedalTone), 0, 30, 0.4, 0, 12,
                    {W4(kDissonanceAvoidAccentedDissonance)}));
    // Keeps the offset of 30 because the box before it is not shortened: at 600 that one ends at
    // 30 + 240 = 270, and this one starts there and is 330 wide, ending at 600.
    e.push_back(Box("Pedal must be tonic or dominant", W4(kDissonancePedalMustBe1Or5), 0.4, 30, 0.6, -30, 12,
                    {W4(kDissonanceAvoidAccentedDissonance), W5(kDissonanceAllowPedalTone)}));
    e.push_back(Separator());
    e.push_back(Box("Resolve dissonance immediately by step", W4(kDissonanceResolveByStep), 0, 10, 1, -20));
    e.push_back(
        Box("Allow cambiata", W5(kDissonanceAllowCambiata), 0, 30, kThird, -30, 2, {W4(kDissonanceResolveByStep)}));
    e.push_back(Box("Allow double auxiliary", W5(kDissonanceAllowDoubleAuxiliary), kThird, 0, 0.66 - kThird, 0, 2,
                    {W4(kDissonanceResolveByStep)}));
    e.push_back(Box("Allow indirect resolution of 4th", W5(kDissonanceAllowIndirectResolutionOf4th), 0.66, 0, 0.34, 0,
                    2, {W4(kDissonanceResolveByStep)}));
    e.push_back(Box("Allow escape tone", W5(kDissonanceAllowEscapeTone), 0, 30, kThird, -30, 3,
                    {W4(kDissonanceResolveByStep)}));
    // The width 1 - kThird takes whatever the escape tone box leaves of the row. It narrows that
    // permission, so it names it as well as the group's rule.
    e.push_back(Box("Escape must be downward", W4(kDissonanceEscapeMustBeDownward), kThird, 0, 1 - kThird, 0, 3,
                    {W4(kDissonanceResolveByStep), W5(kDissonanceAllowEscapeTone)}));
    e.push_back(Box("Allow intervening essential tone", W5(kDissonanceAllowInterveningEssentialTone), 0, 30, 0.5, -30,
                    4, {W4(kDissonanceResolveByStep)}));
    e.push_back(Box("Essential dissonance can serve as resolution", W5(kDissonanceEssentialCanResolve), 0.5, 0, 0.5, 0,
                    4, {W4(kDissonanceResolveByStep)}));
    // Plain text with no bit, so no box can name it. It still takes up row 5, which is why the
    // boxes after it go on from row 6.
    e.push_back(StyleTable::Label("'Rapid' in the following has the meaning specified in the Rhythmic style choices", 0,
                                  10, 1, -20, 5));
    // Stricter than the next box, as it also asks for an unaccented first dissonance. The two have
    // separate bits and neither names the other.
    e.push_back(Box("Allow 2 successive dissonances if rapid, stepwise in same direction, and first is unaccented",
                    W5(kDissonanceAllow2SuccessiveIfShortStepwiseUnaccented), 0, 30, 1, -30, 6,
                    {W4(kDissonanceResolveByStep)}));
    e.push_back(Box("Allow 2 successive dissonances if rapid and stepwise in same direction",
                    W5(kDissonanceAllow2SuccessiveIfShortStepwise), 0, 30, 1, -30, 7, {W4(kDissonanceResolveByStep)}));
    e.push_back(Box("Allow 2 successive dissonances if the second is an anticipation",
                    W5(kDissonanceAllow2SuccessiveIfAnticipation), 0, 30, 1, -30, 8, {W4(kDissonanceResolveByStep)}));
    e.push_back(Separator());
    // Rules start at the rules' indent, which also leaves the first label room before its exception.
    e.push_back(
        Box("Avoid upper auxiliary tones (upper neighbor tones)", W4(kDissonanceAvoidUpperAuxiliary), 0, 10, 0.5, -10));
    e.push_back(Box("Allow upper auxiliary if note of return is longer", W5(kDissonanceAllowUpperAuxiliaryIfLongReturn),
                    0.5, 0, 0.5, 0, 1, {W4(kDissonanceAvoidUpperAuxiliary)}));
    // A rule of its own in row 2: it shares the group with the auxiliary rule but does not bring
    // it on, so it lists nothing.
    e.push_back(Box("Avoid anticipation (unaccented dissonance resolved by movement of other voices)",
                    W4(kDissonanceAvoidUnaccentedResolutionByOtherVoice), 0, 10, 1, -20, 2));
    e.push_back(StyleTable::End(25));
    return e;
}

} // namespace

const StyleFamily& DissonanceStyleFamily()
{
    // Built on the first call, and just once even if several threads arrive together. The pair {4,
    // 5} must match W4 and W5: a commit carries over the family's two words, so a box on some
    // other word would be lost. The editor keeps pointers to families, and a static object stays
    // valid for them until the program ends.
    static const StyleFamily family{
        "DissonanceStylePanel", "Dissonance handling",
        "Dissonance handling. References to intervals include the compound forms unless indicated.", {4, 5},
        DissonanceEntries()};
    return family;
}
