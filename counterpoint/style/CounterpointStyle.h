#pragma once
// A counterpoint style: the rule and exception switches of the analyzer, a
// name and the activity the style belongs to. Copies are plain assignments,
// so a song can keep a style of its own apart from its activity's.

#include <cstdint>

namespace CantavoCore {

class CounterpointStyle {
public:
    static constexpr int kRuleWordCount = 10;
    static constexpr int kNameLength = 32;

    // Every rule switch off, no name and no activity.
    CounterpointStyle();
    CounterpointStyle(const CounterpointStyle&) = default;
    CounterpointStyle& operator=(const CounterpointStyle&) = default;
    bool operator==(const CounterpointStyle&) const = default;

    uint32_t ruleWords[kRuleWordCount];
    uint32_t word10;
    uint16_t name[kNameLength]; // UTF-16, zero-padded
    uint32_t activityId;
};

} // namespace CantavoCore
