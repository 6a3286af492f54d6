// The rule checks of the five families, one entry per rule bit. A family
// adds its checks here; a bit without an entry is switched but idle.

#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/rules/DissonanceRules.h"
#include "counterpoint/rules/HarmonicRules.h"
#include "counterpoint/rules/IndependenceRules.h"
#include "counterpoint/rules/MelodicRules.h"
#include "counterpoint/rules/RhythmicRules.h"

namespace CantavoCore {

namespace {

void Append(std::vector<RuleEntry>& all, const std::vector<RuleEntry>& family)
{
    all.insert(all.end(), family.begin(), family.end());
}

} // namespace

const std::vector<RuleEntry>& RegisteredRuleChecks()
{
    static const std::vector<RuleEntry> entries = [] {
        std::vector<RuleEntry> all;
        Append(all, MelodicRuleChecks());
        Append(all, DissonanceRuleChecks());
        Append(all, IndependenceRuleChecks());
        Append(all, HarmonicRuleChecks());
        Append(all, RhythmicRuleChecks());
        return all;
    }();
    return entries;
}

StaffCheck RegisteredVoiceRangeCheck() { return CheckVoiceRange; }

} // namespace CantavoCore
