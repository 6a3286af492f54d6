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
        {kFamily, 0, CheckLeapsBeyondFifth},  {kFamily, 1, CheckLeapsBeyondOctave},
        {kFamily, 2, CheckOctaveLeapFrame},   {kFamily, 3, CheckSuccessiveLeapRule},
        {kFamily, 4, CheckSuccessiveLeapCount}, {kFamily, 5, CheckLeapOrder},
        {kFamily, 6, CheckLeapFromAccent},    {kFamily, 7, CheckFifthCompensation},
        {kFamily, 8, CheckSixthCompensation}, {kFamily, 10, CheckChromaticMotion},
        {kFamily, 11, CheckOutlinedTritone},  {kFamily, 13, CheckRepeatedPitch},
        {kFamily, 14, CheckPitchPairs},       {kFamily, 18, CheckSuccessiveLeapCount},
    };
}

} // namespace CantavoCore
