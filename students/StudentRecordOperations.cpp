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

using namespace StudentRecordBytes;
using CantavoCore::Activity;

namespace {

constexpr uint32_t kTagA6Sr = MakeTag("A6Sr");
constexpr uint32_t kTagSbSr = MakeTag("SbSr");
constexpr uint32_t kTagE6Sr = MakeTag("E6Sr");
constexpr uint32_t kTagA7Se = MakeTag("A7Se");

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
    auto remove = [this, running](DataRecord* record) {
        if (running)
            CantavoCore::RunningActivity::ForgetScoreEntry(*running, record);
        m_mainList.Remove(record);
    };
    if (DataRecord* record = FindActivityRecord(activityId))
        remove(record);
    for (uint32_t tag : {kTagSbSr, kTagE6Sr, kTagA7Se}) {
        DataRecord* record = m_mainList.FindNextByTag(nullptr, tag);
        while (record) {
            DataRecord* next = m_mainList.FindNextByTag(record, tag);
            if (Get32(record->bytes + 10) == activityId)
                remove(record);
            record = next;
        }
    }
    m_changed = true;
    return Save(false);
}

bool StudentReport::MergeInto(StudentReport& other)
{
    uint16_t mine[32];
    uint16_t theirs[32];
    GetHeaderName(mine);
    other.GetHeaderName(theirs);
    if (UniStrCmp(mine, theirs) != 0)
        return false;
    bool otherChanged = false;
    bool mineChanged = false;
    auto appendCopy = [&other, &otherChanged](const DataRecord& record) {
        other.m_mainList.Append(record.Clone());
        otherChanged = true;
    };
    for (DataRecord* entry = m_mainList.FindNextByTag(nullptr, kTagA7Se); entry;
         entry = m_mainList.FindNextByTag(entry, kTagA7Se))
        if (!other.m_mainList.FindByTagIdAndLevel(entry))
            appendCopy(*entry);
    // Activity records first, so that none of the others is left without its own.
    struct Kind {
        uint32_t tag;
        size_t valueOffset;
        DataRecord* (DataRecordList::*find)(const DataRecord*) const;
    };
    const Kind kinds[] = {
        {kTagA6Sr, 20, &DataRecordList::FindByTagAndId},
        {kTagSbSr, 22, &DataRecordList::FindByTagIdAndByte102},
        {kTagE6Sr, 24, &DataRecordList::FindByTagIdKeyAndByte18},
    };
    for (const Kind& kind : kinds) {
        for (DataRecord* record = m_mainList.FindNextByTag(nullptr, kind.tag); record;
             record = m_mainList.FindNextByTag(record, kind.tag)) {
            if (DataRecord* match = (other.m_mainList.*kind.find)(record))
                otherChanged = KeepBetter(*record, *match, kind.valueOffset, mineChanged) || otherChanged;
            else if (kind.tag == kTagA6Sr || other.FindActivityRecord(Get32(record->bytes + 10)))
                appendCopy(*record);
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
            if (!same && MergeInto(local))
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
    // Another student's file of the same name keeps what it holds.
    if (!MergeInto(local))
        return false;
    local.MergeInto(*this);
    m_changed = true;
    return Save(true);
}
