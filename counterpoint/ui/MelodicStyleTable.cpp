// The melodic panel's table: rules of w0, exceptions of w1. An exception
// switches its rule on and shows its bit only while the rule is set.

#include "counterpoint/ui/StyleFamilyTable.h"

namespace {

using Kind = StyleFamilyEntry::Kind;
using StyleTable::kThird;
using StyleTable::Separator;

using namespace CantavoCore;

// The mask must have exactly one bit set, because NamedBit turns it into an index by counting
// trailing zeros: 0x8 gives bit 3, while a mask of two bits would name just the lower one.
StyleBit W0(MelodicRuleBits bit) { return StyleTable::NamedBit(0, bit); }
StyleBit W1(MelodicExceptionBits bit) { return StyleTable::NamedBit(1, bit); }

// Adds no links to other bits, so the box shows its bit as it stands and a click on it sets no
// other bit. Exception, Tessitura and the two limit entries start from this and add their own
// links.
StyleFamilyEntry Rule(const char* label, StyleBit bit, double xf, double xo, double wf, double wo, int row = 1)
{
    return StyleTable::Box(label, bit, xf, xo, wf, wo, row);
}

// The link runs one way: clicking the exception on also sets the rule, but clicking it off leaves
// the rule set. Switching the rule off keeps the exception's bit stored, so the exception shows
// again once the rule is set.
StyleFamilyEntry Exception(const char* label, StyleBit bit, StyleBit rule, double xf, double xo, double wf, double wo,
                           int row = 1)
{
    StyleFamilyEntry entry = Rule(label, bit, xf, xo, wf, wo, row);
    entry.alsoSets = {rule};
    entry.shownWhile = {rule};
    return entry;
}

// One of a run of radio buttons, in row 1 and an eighth of the width wide. The choices are
// separate bits of the word, so each button has to list the others for clearing.
StyleFamilyEntry Tessitura(const char* label, StyleBit bit, double xf)
{
    StyleFamilyEntry entry = Rule(label, bit, xf, 0, 0.125, 0);
    entry.kind = Kind::kRadio;
    // For Tenth this lists Octave and Twelfth. Unlimited passes an empty StyleBit, which equals
    // none of the three, so it lists them all: that choice is stored as three clear bits.
    for (MelodicRuleBits other : {kMelodicTessituraOctave, kMelodicTessituraTenth, kMelodicTessituraTwelfth})
        if (!(W0(other) == bit))
            entry.excludes.push_back(W0(other));
    return entry;
}

// The order of the entries is the layout. Row numbers restart after each separator, and the view
// measures a group's height from the row of its last box, not from the highest row, so a box in
// the highest row must come last in its group.
std::vector<StyleFamilyEntry> MelodicEntries()
{
    std::vector<StyleFamilyEntry> e;
    e.push_back(Rule("Avoid leaps greater than a 5th", W0(kMelodicLeapsGreaterThanFifth), 0, 10, kThird, 0));
    e.push_back(Exception("Allow ascending m6", W1(kMelodicAllowAscendingMin6), W0(kMelodicLeapsGreaterThanFifth),
                          kThird, 0, kThird, 0));
    e.push_back(Exception("Allow ascending M6", W1(kMelodicAllowAscendingMaj6), W0(kMelodicLeapsGreaterThanFifth), 0.66,
                          0, kThird, 0));
    // Row 2 is split into quarters, with 15 taken off each width to leave a gap: at a width of
    // 600, descending 8va spans 150 to 285 and ascending m7 spans 300 to 435.
    e.push_back(Exception("Allow ascending 8va", W1(kMelodicAllowAscending8va), W0(kMelodicLeapsGreaterThanFifth), 0,
                          30, 0.25, -15, 2));
    e.push_back(Exception("Allow descending 8va", W1(kMelodicAllowDescending8va), W0(kMelodicLeapsGreaterThanFifth),
                          0.25, 0, 0.25, -15, 2));
    e.push_back(Exception("Allow ascending m7", W1(kMelodicAllowAscendingMin7), W0(kMelodicLeapsGreaterThanFifth), 0.5,
                          0, 0.25, -15, 2));
    e.push_back(Exception("Allow dim7 desc. from 6", W1(kMelodicAllowDescendingDim7), W0(kMelodicLeapsGreaterThanFifth),
                          0.75, -10, 0.25, -15, 2));
    // The last box is in row 2, so the line falls 25 + 30 = 55 below the group's top and the next
    // group starts at 65. After a group of one row these are 30 and 40.
    e.push_back(Separator());
    e.push_back(Rule("Avoid leaps greater than an octave", W0(kMelodicLeapsGreaterThanOctave), 0, 10, kThird, 0));
    // Hangs on the octave rule alone: clicking it sets that rule and leaves the rule on leaps
    // above a 5th as it was.
    e.push_back(Exception("Allow ascending 9th", W1(kMelodicAllowAscending9th), W0(kMelodicLeapsGreaterThanOctave),
                          kThird, 0, kThird, 0));
    e.push_back(Exception("Allow ascending 10th", W1(kMelodicAllowAscending10th), W0(kMelodicLeapsGreaterThanOctave),
                          0.66, 0, kThird, 0));
    e.push_back(Separator());
    e.push_back(Rule("An octave leap should be both preceded and followed by notes within the octave",
                     W0(kMelodicBalanceOctaveLeaps), 0, 10, 1, -10));
    e.push_back(Separator());
    e.push_back(Rule("Avoid successive leaps", W0(kMelodicAvoidSuccessiveLeaps), 0, 10, kThird, 0));
    // None of the four exceptions here excludes another, so several can be on together.
    e.push_back(Exception("Allow if direction changes", W1(kMelodicAllowSuccessiveWithDirectionChange),
                          W0(kMelodicAvoidSuccessiveLeaps), kThird, 0, kThird, 0));
    e.push_back(Exception("Allow if outlining a triad", W1(kMelodicAllowSuccessiveInTriad),
                          W0(kMelodicAvoidSuccessiveLeaps), 0.66, 0, kThird, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(kMelodicAllowSuccessiveBeatOrMore),
                          W0(kMelodicAvoidSuccessiveLeaps), 0, 30, 0.5, -30, 2));
    e.push_back(Exception("Allow if they total less than an octave", W1(kMelodicAllowSuccessiveWithinOctave),
                          W0(kMelodicAvoidSuccessiveLeaps), 0.5, 0, 0.5, 0, 2));
    e.push_back(Separator());
    // The two limits are check boxes, not radios, so clicking the one that is on clears it and
    // leaves no limit set. A click never turns a radio off.
    StyleFamilyEntry two =
        Rule("Limit allowed successive leaps to two", W0(kMelodicLimitAllowedLeapsToTwo), 0, 10, 0.5, 0);
    // The view clears just what the clicked entry lists, so the exclusion has to be written in
    // both entries. With one side missing, both limits could end up set.
    two.excludes = {W0(kMelodicLimitAllowedLeapsToThree)};
    e.push_back(two);
    StyleFamilyEntry three =
        Rule("Limit allowed successive leaps to three", W0(kMelodicLimitAllowedLeapsToThree), 0, 10, 0.5, 0, 2);
    three.excludes = {W0(kMelodicLimitAllowedLeapsToTwo)};
    e.push_back(three);
    // Built with Rule because it belongs to two rules and has no single one to switch on: a click
    // sets its own bit and neither limit.
    StyleFamilyEntry more =
        Rule("Allow more if values are a beat or more", W1(kMelodicAllowMoreIfBeatOrMore), 0.5, 0, 0.5, 0, 2);
    // Either limit is enough. Going from two to three clears the first bit, sets the second and
    // shows this box again from its own bit, so a choice made under one limit carries over to the
    // other.
    more.shownWhile = {W0(kMelodicLimitAllowedLeapsToTwo), W0(kMelodicLimitAllowedLeapsToThree)};
    e.push_back(more);
    // With the last box in row 2, the line falls 25 + 42 = 67 below the group's top and the next
    // group starts at 77.
    e.push_back(Separator(42));
    e.push_back(Rule("In three notes ascending, a leap should be followed by a smaller interval; the reverse in "
                     "descending",
                     W0(kMelodicLeapOrder), 0, 10, 1, 0));
    e.push_back(Exception("Allow otherwise if notes are a beat or more", W1(kMelodicAllowLeapOrderBeatOrMore),
                          W0(kMelodicLeapOrder), 0, 30, 0.5, -30, 2));
    e.push_back(Exception("Allow otherwise if first note is offbeat", W1(kMelodicAllowLeapOrderOffbeat),
                          W0(kMelodicLeapOrder), 0.5, 0, 0.5, 0, 2));
    e.push_back(Separator());
    e.push_back(
        Rule("Avoid ascending leaps from accented notes", W0(kMelodicAvoidAscendingLeapsFromAccented), 0, 10, 0.5, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(kMelodicAllowAscendingAccentedIfBeatOrMore),
                          W0(kMelodicAvoidAscendingLeapsFromAccented), 0.5, 0, 0.5, 0));
    e.push_back(Separator());
    e.push_back(Rule("Compensate leaps of a 5th", W0(kMelodicCompensateLeapsOfFifth), 0, 10, kThird, 0));
    e.push_back(Exception("Allow if descending", W1(kMelodicAllowUncompensatedDescendingFifth),
                          W0(kMelodicCompensateLeapsOfFifth), kThird, 0, kThird, 0));
    // The same label stands under several rules. The view finds boxes by their bit and never by
    // their text, so each of them needs a bit of its own.
    e.push_back(Exception("Allow if values are a beat or more", W1(kMelodicAllowUncompensatedFifthOfBeatOrMore),
                          W0(kMelodicCompensateLeapsOfFifth), 0.66, 0, kThird, 0));
    e.push_back(Separator());
    e.push_back(Rule("Compensate leaps of a 6th", W0(kMelodicCompensateLeapsOfSixth), 0, 10, kThird, 0));
    // Linked like an exception although its bit lies in w0 beside its rule; Exception works with
    // bits of either word.
    e.push_back(Exception("Compensate by step only", W0(kMelodicCompensateSixthsByStepOnly),
                          W0(kMelodicCompensateLeapsOfSixth), kThird, 0, kThird, 0));
    e.push_back(Exception("Allow if values are a beat or more", W1(kMelodicAllowUncompensatedSixthOfBeatOrMore),
                          W0(kMelodicCompensateLeapsOfSixth), 0.66, 0, kThird, 0));
    e.push_back(Separator());
    e.push_back(Rule("Ascending leaps >= 6th must compensate by step",
                     W0(kMelodicCompensateByStepAscendingLeapsOfSixthOrMore), 0, 10, 0.5, 0));
    e.push_back(Exception("Allow if values are a beat or more",
                          W1(kMelodicAllowUncompensatedAscendingSixthOfBeatOrMore),
                          W0(kMelodicCompensateByStepAscendingLeapsOfSixthOrMore), 0.5, 0, 0.5, 0));
    e.push_back(Separator());
    e.push_back(Rule("Avoid chromatic movement", W0(kMelodicAvoidChromaticMovement), 0, 10, kThird, 0));
    e.push_back(Exception("Allow chromatic half step (aug. or dim. unison)", W1(kMelodicAllowChromaticHalfstep),
                          W0(kMelodicAvoidChromaticMovement), kThird, 0, 0.66, 0));
    e.push_back(Exception("Allow ascending aug. 2nd", W1(kMelodicAllowAscendingAug2nd),
                          W0(kMelodicAvoidChromaticMovement), kThird, 0, kThird, 0, 2));
    e.push_back(Exception("Allow descending aug. 2nd", W1(kMelodicAllowDescendingAug2nd),
                          W0(kMelodicAvoidChromaticMovement), 0.66, 0, kThird, 0, 2));
    e.push_back(Exception("Allow dim. leap if compensated by step (excluding dim. 5th)",
                          W1(kMelodicAllowDimLeapIfCompensated), W0(kMelodicAvoidChromaticMovement), kThird, 0, 0.66, 0,
                          3));
    e.push_back(Exception("Allow descending dim. 7th from minor 6th degree", W1(kMelodicAllowDescendingDim7thFromMin6),
                          W0(kMelodicAvoidChromaticMovement), kThird, 0, 0.66, 0, 4));
    e.push_back(Separator());
    e.push_back(Rule("Avoid outlining a tritone or diminished 5th", W0(kMelodicAvoidOutliningTritone), 0, 10, 1, -20));
    e.push_back(Separator());
    e.push_back(Rule("Avoid repeating a pitch consecutively (e.g. don't write D, E, E, G)",
                     W0(kMelodicAvoidRepeatingPitch), 0, 10, 1, -20));
    e.push_back(Exception("Allow up to two (e.g. D,E,E,G)", W1(kMelodicAllowRepeatToTwo),
                          W0(kMelodicAvoidRepeatingPitch), 0, 25, kThird, 0, 2));
    // A bit separate from the plain "up to two" above, with no exclusion between them, so both can
    // be set at once.
    e.push_back(Exception("Allow up to two only if inner voices", W1(kMelodicAllowRepeatToTwoIfInner),
                          W0(kMelodicAvoidRepeatingPitch), 0.5, 0, 0.5, 0, 2));
    e.push_back(Exception("Allow up to three (e.g. D,E,E,E,G)", W1(kMelodicAllowRepeatToThree),
                          W0(kMelodicAvoidRepeatingPitch), 0, 25, kThird, 0, 3));
    e.push_back(Exception("Allow up to three only if inner voices", W1(kMelodicAllowRepeatToThreeIfInner),
                          W0(kMelodicAvoidRepeatingPitch), kThird, 0, kThird, 0, 3));
    e.push_back(Exception("Allow if the repetition is an anticipation", W1(kMelodicAllowRepeatIfAnticipation),
                          W0(kMelodicAvoidRepeatingPitch), 0.66, 0, kThird, 0, 3));
    e.push_back(Separator());
    e.push_back(Rule("Avoid consecutive pitch pairs (e.g. C,D,C,D) unless rhythm changes",
                     W0(kMelodicAvoidConsecutivePitchPairs), 0, 10, 0.75, 0));
    e.push_back(Exception("Allow for inner voices", W1(kMelodicAllowConsecutivePairsIfInner),
                          W0(kMelodicAvoidConsecutivePitchPairs), 0.75, 0, 0.25, 0));
    e.push_back(Separator());
    // As a label it also marks where the run of radios begins: the view takes adjacent radio
    // entries as one run, so nothing may be put between the four below.
    e.push_back(StyleTable::Label("Tessitura:", 0, 10, 0.125, 0));
    // If a stored style has more than one of these bits set, the view shows the first in this
    // order, so Octave wins over Tenth and Tenth over Twelfth.
    e.push_back(Tessitura("Octave", W0(kMelodicTessituraOctave), 0.125));
    e.push_back(Tessitura("Tenth", W0(kMelodicTessituraTenth), 0.25));
    e.push_back(Tessitura("Twelfth", W0(kMelodicTessituraTwelfth), 0.375));
    // Shown as chosen when none of the three bits is set, so the run has a button on for every
    // stored style.
    e.push_back(Tessitura("Unlimited", StyleBit{}, 0.5));
    e.push_back(StyleTable::End(30));
    return e;
}

} // namespace

const StyleFamily& MelodicStyleFamily()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and each caller gets the same object. The {0, 1} must match the words that W0 and W1
    // address.
    static const StyleFamily family{
        "MelodicStylePanel", "Pitch aspects of melody",
        "Melodic Style. These principles apply to each melodic line, independent of the other voices", {0, 1},
        MelodicEntries()};
    return family;
}
