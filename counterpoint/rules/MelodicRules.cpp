// The melodic family's table: which check serves which bit of w0.

#include "counterpoint/rules/MelodicRules.h"

namespace CantavoCore {

std::vector<RuleEntry> MelodicRuleChecks()
{
    using namespace Melodic;
    constexpr RuleFamily kFamily = RuleFamily::kMelodic;
    // Bit 1 yields to bit 0 inside its check; bits 4 and 18 share one check,
    // which runs for each of them that is set.
    return {
        {kFamily, BitIndex(kMelodicLeapsGreaterThanFifth), CheckLeapsBeyondFifth},
        {kFamily, BitIndex(kMelodicLeapsGreaterThanOctave), CheckLeapsBeyondOctave},
        {kFamily, BitIndex(kMelodicBalanceOctaveLeaps), CheckOctaveLeapFrame},
        {kFamily, BitIndex(kMelodicAvoidSuccessiveLeaps), CheckSuccessiveLeapRule},
        {kFamily, BitIndex(kMelodicLimitAllowedLeapsToTwo), CheckSuccessiveLeapCount},
        {kFamily, BitIndex(kMelodicLeapOrder), CheckLeapOrder},
        {kFamily, BitIndex(kMelodicAvoidAscendingLeapsFromAccented), CheckLeapFromAccent},
        {kFamily, BitIndex(kMelodicCompensateLeapsOfFifth), CheckFifthCompensation},
        {kFamily, BitIndex(kMelodicCompensateLeapsOfSixth), CheckSixthCompensation},
        {kFamily, BitIndex(kMelodicAvoidChromaticMovement), CheckChromaticMotion},
        {kFamily, BitIndex(kMelodicAvoidOutliningTritone), CheckOutlinedTritone},
        {kFamily, BitIndex(kMelodicAvoidRepeatingPitch), CheckRepeatedPitch},
        {kFamily, BitIndex(kMelodicAvoidConsecutivePitchPairs), CheckPitchPairs},
        {kFamily, BitIndex(kMelodicLimitAllowedLeapsToThree), CheckSuccessiveLeapCount},
    };
}

} // namespace CantavoCore
