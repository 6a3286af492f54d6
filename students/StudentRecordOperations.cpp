// The record operations of a student report: finding an activity's
// records by id; deleting an activity's records; merging two reports of one
// student and reconciling a report with its local file. Records are found by
// their keys and edited in place; every record is kept at its kind's size,
// so each field here lies inside its record. The operations that load an
// activity's progress from its records and write it into them stand beside
// the activity, in activity/engine/StudentReportProgress.cpp.

#include "students/StudentReport.h"

#include "core/song/RunningActivity.h"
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

namespace {

// The better of two records of one key goes over the worse (when both are
// of one size); true when the other record changed.
bool KeepBetter(DataRecord& mine, DataRecord& theirs, size_t offset, bool& mineChanged)
{
    const uint32_t myValue = Get32(mine.bytes + offset);
    const uint32_t theirValue = Get32(theirs.bytes + offset);
    if (myValue == theirValue || mine.size != theirs.size)
        return false;
    if (myValue > theirValue) {
        std::memcpy(theirs.bytes, mine.bytes, mine.size);
        return true;
    }
    std::memcpy(mine.bytes, theirs.bytes, mine.size);
    mineChanged = true;
    return false;
}

} // namespace

// ---- finding records by id ----------------------------------------------------------------

DataRecord* StudentReport::FindActivityRecord(uint32_t activityId) const
{
    for (DataRecord* record = m_mainList.FindNextByTag(nullptr, kTagA6Sr); record;
         record = m_mainList.FindNextByTag(record, kTagA6Sr))
        if (Get32(record->bytes + 10) == activityId)
            return record;
    return nullptr;
}

DataRecord* StudentReport::FindSubactivityRecord(uint32_t activityId, int32_t index) const
{
    for (DataRecord* record = m_mainList.FindNextByTag(nullptr, kTagSbSr); record;
         record = m_mainList.FindNextByTag(record, kTagSbSr))
        if (Get32(record->bytes + 10) == activityId &&
            static_cast<int8_t>(record->bytes[102]) == static_cast<int8_t>(index))
            return record;
    return nullptr;
}

// ---- deleting and merging -----------------------------------------------------------------

bool StudentReport::DeleteActivityRecords(uint32_t activityId)
{
    // The running activity's score entry may be among them.
    Activity* running = ::GetCurrentActivity();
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
            return false;
        }
        if (running)
            CantavoCore::RunningActivity::ForgetScoreEntry(*running, &record);
        return true;
    });
    m_changed = true;
    return Save(false);
}

namespace {

// A record's key among its kind: the tag and the fields it is matched by;
// empty (matching nothing) for a record too short to hold them.
std::string MergeKey(const DataRecord& record)
{
    const uint32_t tag = record.GetTag();
    const uint32_t needed = tag == kTagSbSr ? 103 : tag == kTagE6Sr ? 19 : tag == kTagA7Se ? 15 : 14;
    if (record.size < needed)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(record.bytes);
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
    for (DataRecord* record = other.m_mainList.first; record; record = record->next)
        if (IsMergedKind(record->GetTag()))
            if (std::string key = MergeKey(*record); !key.empty())
                found.emplace(std::move(key), record);
    bool otherChanged = false;
    bool mineChanged = false;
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
            const bool same = mineSize == theirSize && (mineSize == 0 || std::memcmp(mine.get(), theirs.get(), mineSize) == 0);
            // A local file the reader refused is left as it is.
            if (!same && !local.Refused() && MergeInto(local))
                local.MergeInto(*this);
        }
    }
    if (!m_account.empty())
        ::SetOrvellesAccount(m_account);
}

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
    m_changed = true;
    return Save(true);
}
