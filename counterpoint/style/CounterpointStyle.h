#pragma once
// A counterpoint style: the rule and exception switches of the analyzer, a
// name and the activity the style belongs to. Copies are plain assignments
// (the owner stays), so a song can keep a style of its own apart from its
// activity's.

#include <cstdint>

namespace CantavoCore {

class Activity;

// The plain record that carries a style in files, the activity and the
// analyzer: ten rule words, an eleventh word, a UTF-16 name and the id of
// the activity the style belongs to.
struct CounterpointStyleRecord {
    static constexpr int kRuleWordCount = 10;
    static constexpr int kNameLength = 32;
    uint32_t ruleWords[kRuleWordCount] = {};
    uint32_t word10 = 0;
    uint16_t name[kNameLength] = {}; // zero units after the end
    uint32_t activityId = 0;
    bool operator==(const CounterpointStyleRecord&) const = default;
};
static_assert(sizeof(CounterpointStyleRecord) == 112);

class CounterpointStyle {
public:
    static constexpr int kRuleWordCount = CounterpointStyleRecord::kRuleWordCount;
    static constexpr int kNameLength = CounterpointStyleRecord::kNameLength;

    // Every rule switch off, no name and no activity.
    CounterpointStyle();
    CounterpointStyle(const CounterpointStyle& other);
    // Copies the switches, the name and the activity id; the owner stays.
    CounterpointStyle& operator=(const CounterpointStyle& other);
    // The switches, name and activity id; the owner is not compared.
    bool operator==(const CounterpointStyle& other) const;

    // Stores the owner and, for an activity, its effective activity id.
    void SetOwnerActivity(Activity* activity);
    Activity* GetOwnerActivity() const { return ownerActivity; }
    // The rule words, the name and the activity id from or into a record;
    // the record's `word10` is neither read nor written.
    void CopyFrom(const CounterpointStyleRecord& record);
    void CopyTo(CounterpointStyleRecord* record) const;

    uint32_t ruleWords[kRuleWordCount];
    uint32_t word10;
    uint16_t name[kNameLength]; // UTF-16, zero-padded
    uint32_t activityId;

private:
    Activity* ownerActivity = nullptr; // not owned
};

} // namespace CantavoCore
