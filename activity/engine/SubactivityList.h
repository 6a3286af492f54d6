#pragma once
// The subactivities of a multi-part activity: record 0 is the activity
// itself, records 1 and up are the parts played after it, each a complete
// definition of its own that is applied on top of the activity's. Some
// records start a level. The list switches the activity between them.

#include "activity/engine/Activity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {

struct SubactivityRecord {
    AdvanceCondition advanceCondition;
    SetupParameters setupParameters;
    uint32_t levelNumber = 0;     // 0: no level starts here
    Activity* owner = nullptr;    // record 0 only: its definition is the activity's
    std::vector<uint8_t> definition; // records 1 and up: their own chunks

    // The record's definition bytes: the activity's for record 0.
    const std::vector<uint8_t>& Definition() const;
    bool HasDefinition() const { return !Definition().empty(); }
};

class SubactivityList {
public:
    // Record 0 from the activity's own condition and parameters, level 1.
    explicit SubactivityList(Activity* activity);
    ~SubactivityList();
    SubactivityList(const SubactivityList&) = delete;
    SubactivityList& operator=(const SubactivityList&) = delete;

    // Inserts a copy before `slot`, or appends when the slot is past the end.
    void AddRecord(const SubactivityRecord& record, int32_t slot);
    // Numbers the level starts 1, 2, ... in list order; their count becomes
    // the activity's level count.
    void RenumberLevels();
    void KeepFirstOnly();
    int32_t GetCount() const { return static_cast<int32_t>(records.size()); }
    SubactivityRecord* GetRecord(int32_t index) const;
    void GetAdvanceCondition(AdvanceCondition* out, int32_t index) const;
    void GetSetupParameters(SetupParameters* out, int32_t index) const;
    void SetDefinition(std::vector<uint8_t> bytes, int32_t index);
    void SetLevelNumber(uint32_t number, int32_t index);
    bool IsLevelStart(int32_t index) const;
    // Searching down from `index` to 1: the first record that starts a level; 0 for none.
    int32_t FindLevelStart(int32_t index) const;

    // Asked after each answer: whether the activity moved on to the next subactivity.
    bool TryAdvance(Activity& activity);
    // Whether the activity's current section has met its advance condition
    // and TryAdvance has not yet acted on it.
    bool IsAdvanceDue(Activity& activity) const;
    bool GoTo(Activity& activity, int32_t index);
    bool GoToLevelStart(Activity& activity, int32_t index);
    bool AdvanceToNextSublevel(int32_t index);

    std::vector<std::unique_ptr<SubactivityRecord>> records;
    int32_t current = 0;
    Activity* owner = nullptr;
    uint32_t ownerId = 0;
    uint32_t savedReportId = 0;

    // ---- names read from the records' definitions (ActivityTitles.cpp) --------
    // Empty outside the list or without the chunk.
    std::wstring GetLevelName(int32_t index) const;
    // Record 0: the activity's subactivity name; later records their title.
    std::wstring GetSubactivityName(int32_t index) const;

private:
    // The common steps of every switch.
    void SwitchTo(Activity& activity, int32_t index, bool setLevel);
    // Whether the record's condition is met.
    static bool ConditionMet(Activity& activity, const AdvanceCondition& condition);
};

} // namespace CantavoCore
