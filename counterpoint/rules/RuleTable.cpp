// The rule checks of the five families, one entry per rule bit. A family
// adds its checks here; a bit without an entry is switched but idle.

#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/rules/DissonanceRules.h"

namespace CantavoCore {

const std::vector<RuleEntry>& RegisteredRuleChecks()
{
    static const std::vector<RuleEntry> entries = [] {
        std::vector<RuleEntry> all;
        for (const RuleEntry& entry : DissonanceRuleChecks())
            all.push_back(entry);
        return all;
    }();
    return entries;
}

StaffCheck RegisteredVoiceRangeCheck() { return nullptr; }

} // namespace CantavoCore
