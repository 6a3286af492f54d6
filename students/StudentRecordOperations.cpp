// The record operations of a student report: the running activity's
// progress loaded from and written into its activity, subactivity, example
// and score-entry records; deleting an activity's records; merging two
// reports of one student and reconciling a report with its local file.
// Records are found by their keys and edited in place; every record is
// kept at its kind's size, so each field here lies inside its record.

#include "students/StudentReport.h"

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/text/UniString.h"
#include "students/StudentRecordBytes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

using namespace StudentRecordBytes;
using CantavoCore::Activity;
using CantavoCore::ExampleEntry;

namespace {

constexpr uint32_t kTagA6Sr = MakeTag("A6Sr");
constexpr uint32_t kTagSbSr = MakeTag("SbSr");
constexpr uint32_t kTagE6Sr = MakeTag("E6Sr");
constexpr uint32_t kTagA7Se = MakeTag("A7Se");

// Makes a zeroed record with the head shared by the kinds created here: tag at 0, size at 4,
// version at 8. The caller fills the other fields and puts the record into the list itself.
DataRecord* NewRecord(uint32_t tag, uint32_t size, uint16_t version)
{
    auto* bytes = new uint8_t[size]();
    Put32(bytes, tag);
    Put32(bytes + 4, size);
    Put16(bytes + 8, version);
    return new DataRecord(bytes, size);
}

// A name field of 64 bytes: at most 32 units, zero-filled after the text.
void PutName(uint8_t* at, const std::wstring& name)
{
    // The field is cleared first because WriteUnits leaves what stands after the new text: "Bo"
    // over "Alice" would otherwise read "Boice".
    std::memset(at, 0, 64);
    WriteUnits(at, name, 32, false);
}

// The same name field from an array of units, which ends at its first 0 or after 32 units.
void PutUnits(uint8_t* at, const uint16_t* units)
{
    std::memset(at, 0, 64);
    for (int i = 0; i < 32 && units[i]; ++i)
        Put16(at + 2 * i, units[i]);
}

bool HasLevels(Activity& activity) { return activity.GetSubactivityList() && activity.GetLevelCount() > 0; }

bool BeginsLevel(Activity& activity)
{
    const CantavoCore::SubactivityList* list = activity.GetSubactivityList();
    return list && list->IsLevelStart(activity.exercise.currentSubactivity);
}

uint32_t ExamplesDone(const Activity& activity)
{
    return std::max(activity.results.examplesDone, activity.results.examplesDoneHigh);
}

// A negative total is stored as 0. Taken as an unsigned number, -5 would be 4294967291, and the
// maximum in UpdateActivityRecord would then keep it for good.
uint32_t Points(const Activity& activity)
{
    return static_cast<uint32_t>(std::max(activity.results.points, 0));
}

// The four runs fill bytes 170 to 185, right up to the first date group at 186.
void PutRuns(uint8_t* record, const Activity& activity)
{
    Put32(record + 170, activity.results.bestRun);
    Put32(record + 174, activity.results.currentRun);
    Put32(record + 178, activity.results.bestRunWithoutHelp);
    Put32(record + 182, activity.results.currentRunWithoutHelp);
}

// The better of two records of one key goes over the worse (when both are
// of one size); true when the other record changed.
bool KeepBetter(DataRecord& mine, DataRecord& theirs, size_t offset, bool& mineChanged)
{
    const uint32_t myValue = Get32(mine.bytes + offset);
    const uint32_t theirValue = Get32(theirs.bytes + offset);
    // Equal values leave both records alone, even if their other fields differ. Unequal sizes do
    // too, since the copy below needs a target as long as its source.
    if (myValue == theirValue || mine.size != theirs.size)
        return false;
    // The whole record is copied, not the greatest of each field: 120 points in 300 seconds over
    // 90 points in 500 seconds leaves both sides with 120 points and 300 seconds.
    if (myValue > theirValue) {
        std::memcpy(theirs.bytes, mine.bytes, mine.size);
        return true;
    }
    std::memcpy(mine.bytes, theirs.bytes, mine.size);
    // A change to this side is told through the parameter, because the return value speaks only
    // for the other side.
    mineChanged = true;
    return false;
}

} // namespace

// ---- the activity record ------------------------------------------------------------------

DataRecord* StudentReport::FindActivityRecord(uint32_t activityId) const
{
    // Walks the list from its start and gives the first record with the id, so a second one of the
    // same id is never reached from here.
    for (DataRecord* record = m_mainList.FindNextByTag(nullptr, kTagA6Sr); record;
         record = m_mainList.FindNextByTag(record, kTagA6Sr))
        if (Get32(record->bytes + 10) == activityId)
            return record;
    return nullptr;
}

DataRecord* StudentReport::FindActivityRecord(const Activity& activity) const
{
    return FindActivityRecord(activity.GetActivityId());
}

// Does nothing when the activity already has a record, so it never resets stored progress.
// UpdateActivityRecord and LoadActivityProgress come here when they find none.
void StudentReport::CreateActivityRecord(Activity& activity)
{
    const uint32_t id = activity.GetActivityId();
    if (FindActivityRecord(id))
        return;
    DataRecord* record = NewRecord(kTagA6Sr, kActivityRecordSize, 7);
    uint8_t* bytes = record->bytes;
    Put32(bytes + 10, id);
    bytes[15] = static_cast<uint8_t>(activity.GetSubactivityCount());
    Put32(bytes + 16, activity.results.activitySeconds);
    Put32(bytes + 20, Points(activity));
    Put32(bytes + 24, static_cast<uint32_t>(activity.results.examplePoints));
    Put32(bytes + 28, activity.results.goalCount);
    Put32(bytes + 32, activity.results.examplesDone);
    uint16_t flags = activity.results.activityFlags;
    if (::IsFromInstructor(id))
        flags |= 0x0400;
    Put16(bytes + 36, flags);
    // The array starts zeroed, so a name that fills less than 32 units still ends at a 0 for
    // PutUnits.
    uint16_t name[32] = {};
    activity.CopyActivityName(name);
    PutUnits(bytes + 38, name);
    Put16(bytes + 102, static_cast<uint16_t>(activity.songs.exampleList.size()));
    Put16(bytes + 104, static_cast<uint16_t>(activity.exercise.currentSubactivity));
    PutName(bytes + 106, activity.GetSubactivityName(0));
    PutRuns(bytes, activity);
    // Both date groups begin as today. UpdateActivityRecord rewrites only the one at 194, so the
    // one at 186 keeps the day the record was made.
    PutDateGroup(bytes + 186);
    PutDateGroup(bytes + 194);
    Put32(bytes + 202, activity.results.possiblePointsDone);
    // Without levels the name field at 206 stays zero, which reads as an empty text.
    if (HasLevels(activity))
        PutName(bytes + 206, activity.GetLevelName(activity.GetCurrentLevelStart()));
    m_mainList.Append(record);
    m_changed = true;
}

// Writes the running activity's state over its record, or makes the record from that state when
// there is none. Apart from time and points, the fields written here are replaced, so they can
// also go down.
void StudentReport::UpdateActivityRecord(Activity& activity)
{
    DataRecord* record = FindActivityRecord(activity);
    if (!record) {
        CreateActivityRecord(activity);
        return;
    }
    uint8_t* bytes = record->bytes;
    // Time and points only grow: a shorter run never lowers the record.
    Put32(bytes + 16, std::max(Get32(bytes + 16), activity.results.activitySeconds));
    Put32(bytes + 20, std::max(Get32(bytes + 20), Points(activity)));
    bytes[14] = 0;
    bytes[15] = static_cast<uint8_t>(activity.GetSubactivityCount());
    Put32(bytes + 24, static_cast<uint32_t>(activity.results.examplePoints));
    Put32(bytes + 28, activity.results.goalCount);
    // The higher of the two counts is stored, so a count that fell below its high mark does not
    // lower the record.
    Put32(bytes + 32, ExamplesDone(activity));
    PutRuns(bytes, activity);
    Put16(bytes + 36, activity.results.activityFlags);
    Put16(bytes + 102, static_cast<uint16_t>(activity.songs.exampleList.size()));
    Put16(bytes + 104, static_cast<uint16_t>(activity.exercise.currentSubactivity));
    Put32(bytes + 202, activity.results.possiblePointsDone);
    uint16_t name[32] = {};
    activity.CopyActivityName(name);
    PutUnits(bytes + 38, name);
    uint16_t subactivity[32] = {};
    activity.CopySubactivityName(subactivity);
    PutUnits(bytes + 106, subactivity);
    PutDateGroup(bytes + 194);
    m_changed = true;
}

// Takes the stored progress into the activity. Without a record it goes the other way: the
// activity keeps its values, a new record is made from them, and no subactivity score is loaded.
void StudentReport::LoadActivityProgress(Activity& activity)
{
    DataRecord* record = FindActivityRecord(activity);
    if (!record) {
        CreateActivityRecord(activity);
        return;
    }
    const uint8_t* bytes = record->bytes;
    const uint16_t version = Get16(bytes + 8);
    auto& results = activity.results;
    // The AtLoad members get the same values as the running ones, so the state at the start stays
    // known while time and points move on.
    results.activitySeconds = results.activitySecondsAtLoad = Get32(bytes + 16);
    results.points = results.pointsAtLoad = static_cast<int32_t>(Get32(bytes + 20));
    results.examplePoints = static_cast<int32_t>(Get32(bytes + 24));
    results.examplesDone = results.examplesDoneHigh = results.lastMilestone = Get32(bytes + 32);
    // The runs are zeroed first because records below version 4 do not supply them, and version 4
    // supplies only the first pair.
    results.bestRun = results.currentRun = results.bestRunWithoutHelp = results.currentRunWithoutHelp = 0;
    if (version >= 4) {
        // A current run longer than the stored best counts as the best: best 4 and current 6 load
        // as best 6.
        results.bestRun = std::max(Get32(bytes + 170), Get32(bytes + 174));
        results.currentRun = Get32(bytes + 174);
    }
    if (version >= 5) {
        results.bestRunWithoutHelp = std::max(Get32(bytes + 178), Get32(bytes + 182));
        results.currentRunWithoutHelp = Get32(bytes + 182);
    }
    // Only records from version 7 on are read at 202; for older ones the example points at 24
    // stand in.
    results.possiblePointsDone = Get32(bytes + (version >= 7 ? 202 : 24));
    // The index is restored before the score is loaded, since LoadSubactivityScore finds its
    // record by the current subactivity.
    activity.SetCurrentSubactivityIndex(0, static_cast<int16_t>(Get16(bytes + 104)));
    if (activity.GetSubactivityCount() > 0)
        LoadSubactivityScore(activity);
    m_changed = true;
}

// Appends a new entry on each call, without looking for an earlier one, and returns it so that the
// caller can go on filling it. Bytes 16 to 23 are left zero here, and both dates start as today.
DataRecord* StudentReport::AddScoreEntry(Activity& activity)
{
    DataRecord* record = NewRecord(kTagA7Se, kScoreEntrySize, 2);
    uint8_t* bytes = record->bytes;
    Put32(bytes + 10, activity.GetActivityId());
    bytes[14] = static_cast<uint8_t>(activity.GetCurrentLevelStart());
    // The list is tested first, so an activity without subactivities gets 0 levels.
    bytes[15] = static_cast<uint8_t>(activity.GetSubactivityList() ? activity.GetLevelCount() : 0);
    PutShortDate(bytes + 24);
    PutShortDate(bytes + 28);
    Put32(bytes + 32, activity.results.goalCount);
    m_mainList.Append(record);
    m_changed = true;
    return record;
}

// ---- the subactivity record ---------------------------------------------------------------

DataRecord* StudentReport::FindSubactivityRecord(uint32_t activityId, int32_t index) const
{
    // The index is matched by its low byte, as it is stored: -1 is kept as 0xFF and is found again
    // as -1.
    for (DataRecord* record = m_mainList.FindNextByTag(nullptr, kTagSbSr); record;
         record = m_mainList.FindNextByTag(record, kTagSbSr))
        if (Get32(record->bytes + 10) == activityId &&
            static_cast<int8_t>(record->bytes[102]) == static_cast<int8_t>(index))
            return record;
    return nullptr;
}

// Needs the activity's own record, since the new one is placed right after it; without that record
// nothing is made. An existing record for the same index is left as it is.
void StudentReport::CreateSubactivityRecord(Activity& activity)
{
    const uint32_t id = activity.GetActivityId();
    const int32_t index = activity.exercise.currentSubactivity;
    DataRecord* owner = FindActivityRecord(id);
    if (!owner || FindSubactivityRecord(id, index))
        return;
    DataRecord* record = NewRecord(kTagSbSr, kSubactivityRecordSize, 7);
    uint8_t* bytes = record->bytes;
    const auto& results = activity.results;
    Put32(bytes + 10, id);
    // Without a definition id of its own, the subactivity is stored under the activity's id.
    Put32(bytes + 14, results.subactivityDefinitionId ? results.subactivityDefinitionId : id);
    Put32(bytes + 18, results.levelSeconds);
    Put32(bytes + 22, activity.exercise.pointsEarned);
    Put32(bytes + 26, results.subactivityPossiblePoints);
    Put32(bytes + 30, results.subactivityScoreSum);
    Put32(bytes + 34, results.examplesDone);
    uint16_t name[32] = {};
    activity.CopySubactivityName(name);
    PutUnits(bytes + 38, name);
    bytes[102] = static_cast<uint8_t>(index);
    bytes[103] = static_cast<uint8_t>(activity.GetSubactivityCount());
    // Only a subactivity that begins a level carries the mark at 104 and a level name; for the
    // others both stay zero.
    if (BeginsLevel(activity)) {
        bytes[104] = 1;
        PutName(bytes + 106, activity.GetLevelName(index));
    }
    m_mainList.InsertAfter(owner, record);
    m_changed = true;
}

// Replaces the scores with the current ones, with no maximum as in the activity's record, so they
// can go down. The names written at creation are not touched.
void StudentReport::UpdateSubactivityRecord(Activity& activity)
{
    DataRecord* record = FindSubactivityRecord(activity.GetActivityId(), activity.exercise.currentSubactivity);
    if (!record) {
        CreateSubactivityRecord(activity);
        return;
    }
    uint8_t* bytes = record->bytes;
    const auto& results = activity.results;
    Put32(bytes + 18, results.levelSeconds);
    Put32(bytes + 22, activity.exercise.pointsEarned);
    Put32(bytes + 26, results.subactivityPossiblePoints);
    Put32(bytes + 30, results.subactivityScoreSum);
    Put32(bytes + 34, results.examplesDone);
    bytes[102] = static_cast<uint8_t>(activity.exercise.currentSubactivity);
    bytes[103] = static_cast<uint8_t>(activity.GetLevelCount());
    bytes[104] = BeginsLevel(activity) ? 1 : 0;
    // A newly created record has 0 here; the met condition is first stored by an update that finds
    // the record.
    bytes[105] = activity.exercise.advanceDone ? 1 : 0;
    m_changed = true;
}

// Loads time, points and score sums of the current subactivity. If it has no record yet, one is
// made from the activity's present values and those stay as they are.
void StudentReport::LoadSubactivityScore(Activity& activity)
{
    DataRecord* record = FindSubactivityRecord(activity.GetActivityId(), activity.exercise.currentSubactivity);
    if (!record) {
        CreateSubactivityRecord(activity);
        return;
    }
    const uint8_t* bytes = record->bytes;
    auto& results = activity.results;
    results.levelSeconds = results.levelSecondsAtLoad = Get32(bytes + 18);
    activity.exercise.pointsEarned = Get32(bytes + 22);
    results.subactivityPossiblePoints = Get32(bytes + 26);
    results.subactivityScoreSum = Get32(bytes + 30);
    m_changed = true;
}

// ---- the example record -------------------------------------------------------------------

DataRecord* StudentReport::FindExampleRecord(const Activity& activity, const ExampleEntry& entry) const
{
    // An example is known by three fields together: activity, entry id and subactivity number. The
    // same example used in two subactivities therefore has two records, each with its own points.
    const uint32_t id = activity.GetActivityId();
    for (DataRecord* record = m_mainList.FindNextByTag(nullptr, kTagE6Sr); record;
         record = m_mainList.FindNextByTag(record, kTagE6Sr))
        if (Get32(record->bytes + 10) == id && Get32(record->bytes + 14) == entry.id &&
            record->bytes[18] == static_cast<uint8_t>(entry.subactivityNumber))
            return record;
    return nullptr;
}

// Like a subactivity record, it is placed right after its activity's record and is not made
// without one. Among records inserted there, the latest stands first.
void StudentReport::CreateExampleRecord(Activity& activity, const ExampleEntry& entry)
{
    DataRecord* owner = FindActivityRecord(activity);
    if (!owner || FindExampleRecord(activity, entry))
        return;
    DataRecord* record = NewRecord(kTagE6Sr, kExampleRecordSize, 7);
    uint8_t* bytes = record->bytes;
    Put32(bytes + 10, activity.GetActivityId());
    Put32(bytes + 14, entry.id);
    // The entry's own subactivity: the key it is found by again.
    bytes[18] = static_cast<uint8_t>(entry.subactivityNumber);
    bytes[19] = static_cast<uint8_t>(entry.attempted);
    Put32(bytes + 20, entry.exampleSeconds);
    Put32(bytes + 24, entry.bestPoints);
    Put32(bytes + 28, entry.possiblePoints);
    Put32(bytes + 32, entry.answerValue);
    PutName(bytes + 38, entry.name);
    m_mainList.InsertAfter(owner, record);
    m_changed = true;
}

void StudentReport::LoadExampleRecord(Activity& activity, const ExampleEntry& entry)
{
    DataRecord* record = FindExampleRecord(activity, entry);
    if (!record) {
        CreateExampleRecord(activity, entry);
        return;
    }
    uint8_t* bytes = record->bytes;
    // Points above the possible points are lowered in the record itself before they are read: 12
    // of 10 possible becomes 10, both in the file's record and in the results.
    if (Get32(bytes + 24) > Get32(bytes + 28))
        Put32(bytes + 24, Get32(bytes + 28));
    activity.results.exampleSeconds = activity.results.exampleSecondsAtLoad = Get32(bytes + 20);
    activity.results.bestPoints = Get32(bytes + 24);
    activity.results.examplePossiblePoints = Get32(bytes + 28);
    m_changed = true;
}

// Only reads: without a record the entry keeps its values, and none is created. This is why it can
// be const while LoadExampleRecord, which may create or correct a record, cannot.
void StudentReport::LoadExampleEntry(const Activity& activity, ExampleEntry& entry) const
{
    if (const DataRecord* record = FindExampleRecord(activity, entry)) {
        entry.exampleSeconds = Get32(record->bytes + 20);
        entry.bestPoints = Get32(record->bytes + 24);
        entry.possiblePoints = Get32(record->bytes + 28);
        entry.answerValue = Get32(record->bytes + 32);
    }
}

void StudentReport::SaveExampleEntry(Activity& activity, ExampleEntry& entry)
{
    DataRecord* record = FindExampleRecord(activity, entry);
    if (!record) {
        CreateExampleRecord(activity, entry);
        return;
    }
    // The limit is set on the entry and not just on the stored number, so the caller's entry and
    // its record agree afterwards.
    if (entry.bestPoints > entry.possiblePoints)
        entry.bestPoints = entry.possiblePoints;
    uint8_t* bytes = record->bytes;
    Put32(bytes + 20, entry.exampleSeconds);
    Put32(bytes + 24, entry.bestPoints);
    Put32(bytes + 28, entry.possiblePoints);
    Put32(bytes + 32, entry.answerValue);
    Put16(bytes + 36, 0);
    m_changed = true;
}

// ---- the current subactivity --------------------------------------------------------------

void StudentReport::SetCurrentSubactivity(const Activity& activity, int32_t index)
{
    if (DataRecord* record = FindActivityRecord(activity))
        Put16(record->bytes + 104, static_cast<uint16_t>(index));
}

int16_t StudentReport::GetCurrentSubactivity(const Activity& activity) const
{
    // An activity without a record gives 0, the same as one whose first subactivity is current.
    // The stored 16 bits are read as signed, so 0xFFFF comes back as -1.
    const DataRecord* record = FindActivityRecord(activity);
    return record ? static_cast<int16_t>(Get16(record->bytes + 104)) : 0;
}

// ---- deleting and merging -----------------------------------------------------------------

bool StudentReport::DeleteActivityRecords(uint32_t activityId)
{
    // The running activity's score entry may be among them.
    Activity* running = ::GetCurrentActivity();
    // Carried across the calls of the test below, so that it can tell the first activity record
    // from later ones.
    bool activityRecordRemoved = false;
    m_mainList.RemoveIf([&](const DataRecord& record) {
        const uint32_t tag = record.GetTag();
        if (record.GetActivityId() != activityId)
            return false;
        // The activity's first record, and all of its others.
        if (tag == kTagA6Sr) {
            if (activityRecordRemoved)
                return false;
            activityRecordRemoved = true;
        } else if (tag != kTagSbSr && tag != kTagE6Sr && tag != kTagA7Se) {
            // Records of other kinds stay, even if they name the same activity.
            return false;
        }
        // The running activity holds a plain pointer to its score entry; it is cleared before the
        // entry is removed, or it would point at a record that is gone.
        if (running && running->results.scoreEntry == &record)
            running->results.scoreEntry = nullptr;
        return true;
    });
    // Set before saving, and also when no record matched; the result is that of the save.
    m_changed = true;
    return Save(false);
}

namespace {

// A record's key among its kind: the tag and the fields it is matched by;
// empty (matching nothing) for a record too short to hold them.
std::string MergeKey(const DataRecord& record)
{
    const uint32_t tag = record.GetTag();
    // Each length is one past the last byte the key reads: 102 for a subactivity, 18 for an
    // example, 14 for a score entry, 13 for an activity.
    const uint32_t needed = tag == kTagSbSr ? 103 : tag == kTagE6Sr ? 19 : tag == kTagA7Se ? 15 : 14;
    if (record.size < needed)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(record.bytes);
    // The lengths are given explicitly because ids often contain zero bytes, at which a plain C
    // string would end.
    std::string key(bytes, 4);
    key.append(bytes + 10, 4);
    if (tag == kTagA7Se)
        key += bytes[14];
    else if (tag == kTagSbSr)
        key += bytes[102];
    else if (tag == kTagE6Sr)
        key.append(bytes + 14, 5);
    return key;
}

bool IsMergedKind(uint32_t tag) { return tag == kTagA7Se || tag == kTagA6Sr || tag == kTagSbSr || tag == kTagE6Sr; }

} // namespace

// Brings this report's records into the other one. It works mainly one way: of records both have,
// the better goes to either side, but records only the other has are not fetched. Callers
// therefore run it a second time in the opposite direction. False means the header names differ,
// and then neither report was changed.
bool StudentReport::MergeInto(StudentReport& other)
{
    uint16_t mine[32];
    uint16_t theirs[32];
    GetHeaderName(mine);
    other.GetHeaderName(theirs);
    if (UniStrCmp(mine, theirs) != 0)
        return false;
    // The other's first record of each key, found at once: a copy of tens
    // of thousands of records merges in one walk of each.
    std::unordered_map<std::string, DataRecord*> found;
    // emplace keeps the entry already there, so the first record of a key wins, as it does in the
    // Find methods.
    for (DataRecord* record = other.m_mainList.first; record; record = record->next)
        if (IsMergedKind(record->GetTag()))
            if (std::string key = MergeKey(*record); !key.empty())
                found.emplace(std::move(key), record);
    bool otherChanged = false;
    bool mineChanged = false;
    // A clone is appended because the original stays in this report's list. The clone enters the
    // map too, so a second record of the same key here meets it and is not appended again.
    auto appendCopy = [&](const DataRecord& record) {
        DataRecord* copy = record.Clone();
        other.m_mainList.Append(copy);
        if (std::string key = MergeKey(*copy); !key.empty())
            found.emplace(std::move(key), copy);
        otherChanged = true;
    };
    auto find = [&found](const DataRecord& record) -> DataRecord* {
        const std::string key = MergeKey(record);
        const auto at = key.empty() ? found.end() : found.find(key);
        return at == found.end() ? nullptr : at->second;
    };
    // Builds the key MergeKey gives an activity record, the tag and then the id's four bytes from
    // the highest down: 0x00012345 adds 00 01 23 45. The two must stay in step, or no activity
    // would be found.
    auto hasActivityRecord = [&found](uint32_t id) {
        std::string key("A6Sr", 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            key += static_cast<char>(id >> shift);
        return found.count(key) != 0;
    };
    // Score entries first, then activity records, so that none of the others
    // is left without its own.
    struct Kind {
        uint32_t tag;
        size_t valueOffset;
    };
    // The offsets are those of the points that decide which record is better: 20, 22 and 24. Score
    // entries are not compared, so their 0 is unused.
    const Kind kinds[] = {{kTagA7Se, 0}, {kTagA6Sr, 20}, {kTagSbSr, 22}, {kTagE6Sr, 24}};
    for (const Kind& kind : kinds) {
        for (DataRecord* record = m_mainList.first; record; record = record->next) {
            if (record->GetTag() != kind.tag)
                continue;
            DataRecord* match = find(*record);
            if (kind.tag == kTagA7Se) {
                if (!match)
                    appendCopy(*record);
            } else if (match) {
                // KeepBetter stands before the "or": the other way round, it would be skipped as
                // soon as one change was noted, and later records would not be merged.
                otherChanged = KeepBetter(*record, *match, kind.valueOffset, mineChanged) || otherChanged;
            } else if (kind.tag == kTagA6Sr || hasActivityRecord(Get32(record->bytes + 10))) {
                appendCopy(*record);
            }
        }
    }
    if (otherChanged)
        other.m_changed = true;
    if (mineChanged)
        m_changed = true;
    return true;
}

// Brings this report and the local file of the same name together in memory. A missing or empty
// local file is written from this report instead.
void StudentReport::AdoptLocalCopy()
{
    FileHandler* handler = ::GetFileHandler();
    if (handler && !GetFileName().empty()) {
        std::vector<uint8_t> data;
        if (!handler->ReadStudentFile(m_fileName, data) || data.empty()) {
            handler->WriteStudentFile(m_fileName, Image());
        } else {
            StudentReport local(data);
            uint32_t mineSize = 0;
            uint32_t theirSize = 0;
            std::unique_ptr<uint8_t[]> mine(m_mainList.Flatten(&mineSize));
            std::unique_ptr<uint8_t[]> theirs(local.m_mainList.Flatten(&theirSize));
            // Equal record lists need no merge. With two empty lists memcmp is not called, so it
            // gets no pointer to nothing.
            const bool same = mineSize == theirSize && (mineSize == 0 || std::memcmp(mine.get(), theirs.get(), mineSize) == 0);
            // A local file the reader refused is left as it is.
            if (!same && !local.Refused() && MergeInto(local))
                local.MergeInto(*this);
        }
    }
    // Done whatever became of the local file, even without a handler or a file name.
    if (!m_account.empty())
        ::SetOrvellesAccount(m_account);
}

// With no local file to read, this is a plain save. Otherwise both reports are merged and this
// one, which then holds the joined records, is saved.
bool StudentReport::MergeWithLocalFile()
{
    FileHandler* handler = ::GetFileHandler();
    std::vector<uint8_t> data;
    if (!handler || GetFileName().empty() || !handler->ReadStudentFile(m_fileName, data) || data.empty())
        return Save(false);
    StudentReport local(data);
    // Another student's file of the same name, or one the reader refused,
    // keeps what it holds.
    if (local.Refused() || !MergeInto(local))
        return false;
    local.MergeInto(*this);
    // Marked as changed even when the merges altered nothing in this report, since the result is
    // to be saved in any case.
    m_changed = true;
    return Save(true);
}
