// The rule checks of the five families, one entry per rule bit. A family
// adds its checks here; a bit without an entry is switched but idle.

#include "counterpoint/analyzer/Analyzer.h"

namespace CantavoCore {

const std::vector<RuleEntry>& RegisteredRuleChecks()
{
    static const std::vector<RuleEntry> entries{};
    return entries;
}

StaffCheck RegisteredVoiceRangeCheck() { return nullptr; }

} // namespace CantavoCore
