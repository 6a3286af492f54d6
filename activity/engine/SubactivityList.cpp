/*
 * Keeps the ordered parts of an activity and moves the activity from one to another. Each switch
 * first checks that the target has a definition, then sets `current`, and a common routine reloads
 * the activity and applies the part's bytes on top. After an answer, the advance check tests the
 * current section's condition and either switches at once or leaves work to run after a chime.
 * Level numbers live in the records, and their count is mirrored into the activity.
 */
#include "activity/engine/SubactivityList.h"

#include "activity/engine/Circumstances.h"

namespace CantavoCore {

namespace {
// A met condition that must not be met again sets its count out of reach.
constexpr uint16_t kUnreachableCount = 10000;
// The chime sounds this long before the result is handed on.
constexpr uint32_t kChimeWaitMs = 2000;
} // namespace

// Returns a reference into the activity or the record, so it lasts only until those bytes are
// replaced or the record goes away.
const std::vector<uint8_t>& SubactivityRecord::Definition() const
{
    return owner ? owner->identity.definitionBytes : definition;
}

SubactivityList::SubactivityList(Activity* activity) : owner(activity)
{
    auto first = std::make_unique<SubactivityRecord>();
    first->advanceCondition = activity->exercise.advanceCondition;
    first->setupParameters = activity->exercise.setupParameters;
    first->levelNumber = 1;
    first->owner = activity;
    records.push_back(std::move(first));
    ownerId = activity->identity.activityId;
}

SubactivityList::~SubactivityList()
{
    if (!records.empty())
        records[0]->owner = nullptr;
}

// A negative slot appends too. With three records, slot 1 pushes the old records 1 and 2 to 2 and
// 3, while slot 3 adds at the end.
void SubactivityList::AddRecord(const SubactivityRecord& record, int32_t slot)
{
    auto copy = std::make_unique<SubactivityRecord>(record);
    // A copy of record 0 would otherwise go on reading and writing the activity's own definition.
    copy->owner = nullptr;
    if (slot >= 0 && slot < GetCount())
        records.insert(records.begin() + slot, std::move(copy));
    else
        records.push_back(std::move(copy));
    RenumberLevels();
}

// Any nonzero number only marks a level start; its old value is lost. Numbers 1, 0, 5, 0, 2 become
// 1, 0, 2, 0, 3, and the level count becomes 3.
void SubactivityList::RenumberLevels()
{
    uint32_t count = 0;
    for (auto& record : records) {
        if (record->levelNumber)
            record->levelNumber = ++count;
    }
    if (owner)
        owner->exercise.levelCount = count;
}

// Neither `current` nor the activity's level count changes here; the count follows at the next
// renumbering.
void SubactivityList::KeepFirstOnly()
{
    if (records.size() > 1)
        records.erase(records.begin() + 1, records.end());
}

SubactivityRecord* SubactivityList::GetRecord(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return records[static_cast<size_t>(index)].get();
}

void SubactivityList::GetAdvanceCondition(AdvanceCondition* out, int32_t index) const
{
    if (const SubactivityRecord* record = GetRecord(index))
        *out = record->advanceCondition;
}

void SubactivityList::GetSetupParameters(SetupParameters* out, int32_t index) const
{
    if (const SubactivityRecord* record = GetRecord(index))
        *out = record->setupParameters;
}

void SubactivityList::SetDefinition(std::vector<uint8_t> bytes, int32_t index)
{
    SubactivityRecord* record = GetRecord(index);
    if (!record)
        return;
    if (record->owner) {
        // The size has to be read before the bytes are moved away on the next line.
        record->owner->identity.definitionSize = static_cast<uint32_t>(bytes.size());
        record->owner->identity.definitionBytes = std::move(bytes);
    } else {
        record->definition = std::move(bytes);
    }
}

void SubactivityList::SetLevelNumber(uint32_t number, int32_t index)
{
    if (SubactivityRecord* record = GetRecord(index))
        record->levelNumber = number;
}

// A lone record counts as a level start whatever its flag says.
bool SubactivityList::IsLevelStart(int32_t index) const
{
    const SubactivityRecord* record = GetRecord(index);
    if (!record)
        return false;
    return GetCount() == 1 || record->advanceCondition.levelStart != 0;
}

// Goes by the `levelStart` flag, not the level number. An index past the end is clamped: 9 in a
// list of four starts at 3. Record 0 is never tested, being the answer when nothing else matches.
int32_t SubactivityList::FindLevelStart(int32_t index) const
{
    for (int32_t i = std::min(index, GetCount() - 1); i >= 1; --i) {
        if (records[static_cast<size_t>(i)]->advanceCondition.levelStart)
            return i;
    }
    return 0;
}

// The activity is reloaded as subactivity 0 first, so a part's chunks land on the base definition
// and not on the previous part's. For index 0 the reload is all that is needed. Callers pass
// `setLevel` false when the level number is to be left alone here.
void SubactivityList::SwitchTo(Activity& activity, int32_t index, bool setLevel)
{
    activity.ReleaseExampleListPanel();
    activity.exercise.currentSubactivity = 0;
    activity.Reload();
    if (index > 0) {
        activity.exercise.currentSubactivity = index;
        if (setLevel)
            activity.SetCurrentLevelNumber(records[static_cast<size_t>(index)]->levelNumber);
        // The record's bytes are copied: the readers may rewrite the record list.
        const std::vector<uint8_t> own = records[static_cast<size_t>(index)]->Definition();
        activity.ApplyDefinitionChunks(own.data(), static_cast<uint32_t>(own.size()));
    }
    // Taken after the definition is applied, so it holds the record id the activity has once
    // switched.
    savedReportId = activity.results.studentRecordId;
    activity.ClearScoreHistory();
}

// An index outside the list or an empty definition is refused before anything changes.
bool SubactivityList::GoTo(Activity& activity, int32_t index)
{
    const SubactivityRecord* record = GetRecord(index);
    if (!record || !record->HasDefinition())
        return false;
    current = index;
    SwitchTo(activity, index, true);
    return true;
}

bool SubactivityList::GoToLevelStart(Activity& activity, int32_t index)
{
    int32_t target = index;
    const SubactivityRecord* record = GetRecord(index);
    if (!record || !record->levelNumber) {
        // Level 1 falls back to record 0 when record 1 is absent or starts no level; any other
        // such index is refused.
        if (index != 1)
            return false;
        target = 0;
        record = GetRecord(0);
    }
    if (!record || !record->HasDefinition())
        return false;
    current = target;
    activity.StopExampleTimer();
    // Must come before the switch, since it reports the points of the section being left.
    activity.FinishCurrentSubactivity();
    SwitchTo(activity, target, false);
    return true;
}

// Moves on only within a level: a next record with a nonzero level number is refused.
bool SubactivityList::AdvanceToNextSublevel(int32_t index)
{
    const SubactivityRecord* next = GetRecord(index + 1);
    if (!owner || !next || next->levelNumber || !next->HasDefinition())
        return false;
    current = index + 1;
    SwitchTo(*owner, current, true);
    owner->exercise.c3Word |= kC3SubactivityJustAdvanced;
    return true;
}

// The automatic flag is masked off so that it doesn't affect which test runs. Kind 2 treats -1 as
// no percentage, which never meets the condition; unknown kinds are never met.
bool SubactivityList::ConditionMet(Activity& activity, const AdvanceCondition& condition)
{
    switch (condition.conditionKind & ~kAdvanceAutomatically) {
    case 1:
        return activity.exercise.pointsEarned >= condition.targetPoints;
    case 2: {
        const int32_t percent = activity.PercentInLast(condition.problemCount);
        return percent != -1 && percent >= condition.targetPercent;
    }
    case 3:
        return activity.exercise.problemsAnswered >= condition.problemCount;
    default:
        return false;
    }
}

bool SubactivityList::IsAdvanceDue(Activity& activity) const
{
    const SubactivityRecord* record = GetRecord(activity.exercise.currentSubactivity);
    return record && !activity.exercise.advanceDone && ConditionMet(activity, record->advanceCondition);
}

bool SubactivityList::TryAdvance(Activity& activity)
{
    if (!IsAdvanceDue(activity))
        return false;
    const int32_t at = activity.exercise.currentSubactivity;
    SubactivityRecord* record = GetRecord(at);
    // Set before anything else so that further answers during the chime wait don't trigger the
    // advance again.
    activity.exercise.advanceDone = 1;
    if (!(record->advanceCondition.conditionKind & kAdvanceAutomatically)) {
        // The result is handed on once the chime has sounded.
        activity.PlayMilestoneChime();
        activity.ContinueAfter(kChimeWaitMs, [](Activity& later) { later.UpdateSubactivityRecord(); });
        return false;
    }
    // The result is recorded while the finished section is still the current one.
    activity.UpdateSubactivityRecord();
    const int32_t next = at + 1;
    const SubactivityRecord* nextRecord = GetRecord(next);
    if (nextRecord && nextRecord->HasDefinition()) {
        current = next;
        activity.StopExampleTimer();
        activity.UpdateStudentReport(false);
        SwitchTo(activity, next, false);
        // Reopens the check for the new section, which has its own condition to meet.
        activity.exercise.advanceDone = 0;
        activity.exercise.c3Word |= kC3SubactivityJustAdvanced;
        return true;
    }
    // Past the last subactivity: the condition is put out of reach, and the
    // list stays where the activity is.
    activity.exercise.c3Word |= kC3RequestingPastLastExample | kC3SubactivityJustAdvanced;
    activity.PlayMilestoneChime();
    // Example: at record 2 of three there is no record 3, so record 2 itself is changed. If record
    // 3 exists but has no definition, record 3 is changed instead.
    const int32_t outOfReach = GetRecord(next) ? next : at;
    activity.ContinueAfter(kChimeWaitMs, [outOfReach](Activity& later) {
        // Looked up again: the records may have been read anew meanwhile.
        SubactivityList* list = later.exercise.subactivityList;
        if (SubactivityRecord* target = list ? list->GetRecord(outOfReach) : nullptr)
            target->advanceCondition.problemCount = kUnreachableCount;
    });
    return false;
}

} // namespace CantavoCore
