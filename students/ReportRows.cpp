/*
 * Turns the records of a student report into rows, and a row into the texts, star and delete
 * question that go with it. RowsOf drives the work: it walks the report's record list, hands each
 * relevant record to the builder for its kind, and adds the totals rows. The builders copy fields
 * from fixed byte offsets, which differ between record kinds, through readers that check the
 * record's size first. What a row displays is computed afterwards from its fields alone, so Texts,
 * StarShown and DeleteQuestion need no report.
 */
#include "students/ReportRows.h"

#include "framework/bytes/ByteOrder.h"
#include "framework/bytes/DataRecord.h"
#include "students/LegacyTitles.h"
#include "students/StudentRecordBytes.h"
#include "students/StudentReport.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

using namespace StudentRecordBytes;

namespace ReportRows {

namespace {

// A field past the record's end reads as absent.
uint32_t U32(const DataRecord& record, uint32_t at) { return at + 4 <= record.size ? Get32(record.bytes + at) : 0; }
uint16_t U16(const DataRecord& record, uint32_t at) { return at + 2 <= record.size ? Get16(record.bytes + at) : 0; }
uint8_t U8(const DataRecord& record, uint32_t at) { return at < record.size ? record.bytes[at] : 0; }
// Reads at most 32 units, or as many whole ones as the record still holds. The cap is also the
// field's width: a name at 38 takes 64 bytes and ends at 102, where ActivityRow reads the example
// count.
std::wstring Name(const DataRecord& record, uint32_t at)
{
    if (at + 2 > record.size)
        return {};
    const int32_t units = static_cast<int32_t>(std::min<uint32_t>(32, (record.size - at) / 2));
    return ReadUnits(record.bytes + at, units, false);
}

// The 64-bit part keeps the multiplication by 100 from overflowing for 32-bit counts. The result
// is rounded down, so 2 of 3 gives 66%. A whole of 0 would divide by zero, so callers test it
// first.
std::wstring Percent(uint64_t part, uint64_t whole) { return std::to_wstring(part * 100 / whole) + L"%"; }

} // namespace

uint32_t Row::MilestoneCount() const
{
    if (kind != Kind::kActivity || IsExam())
        return 0;
    // Whole multiples of the goal reached: 250 points with a goal of 100 give 2. Finishing all the
    // examples counts as one milestone only when the points gave none, so it never adds to them,
    // but it does work for an activity without a goal.
    uint32_t count = goal ? points / goal : 0;
    if (exampleCount && examplesCompleted >= exampleCount && count == 0)
        count = 1;
    return count;
}

// For an exam the goal is its length, so this is points per length, rounded down. The -1 means
// there is no score, which StarShown must tell apart from a real score of 0.
int32_t Row::ScorePercent() const
{
    if (!IsExam() || goal == 0)
        return -1;
    return static_cast<int32_t>(static_cast<uint64_t>(points) * 100 / goal);
}

Star Row::StarShown() const
{
    if (kind != Kind::kActivity)
        return Star::kNone;
    if (IsExam()) {
        const int32_t score = ScorePercent();
        // Because the score is rounded down, 179 of 200 counts as 89 and does not reach gold.
        return score < 0 ? Star::kNone : score >= 90 ? Star::kGold : Star::kEmpty;
    }
    if (MilestoneCount() > 0)
        return Star::kGold;
    return goal ? Star::kEmpty : Star::kNone;
}

// The order of the tests sets the precedence: an instructor's item is tagged as such even when it
// is also customized.
std::wstring SourceTag(uint16_t flags)
{
    if (flags & kFromInstructorFlag)
        return (flags & kExamFlag) ? L"(Exam from instructor)" : L"(From instructor)";
    if (flags & kExamFlag)
        return (flags & kCustomizedFlag) ? L"(Customized practice exam)" : L"(Practice exam)";
    if (flags & kCustomizedFlag)
        return L"(Customized)";
    return {};
}

// Hours are neither padded nor wrapped into days, while minutes and seconds take two digits: 3725
// seconds give 1:02:05.
std::wstring TimeText(uint32_t seconds)
{
    const uint32_t hours = seconds / 3600;
    const uint32_t minutes = seconds / 60 % 60;
    const uint32_t rest = seconds % 60;
    std::wstring text = std::to_wstring(hours) + L":";
    text += (minutes < 10 ? L"0" : L"") + std::to_wstring(minutes) + L":";
    text += (rest < 10 ? L"0" : L"") + std::to_wstring(rest);
    return text;
}

// For an instructor's exam the text is a refusal and not a question, so a caller has to check the
// row itself before offering a deletion.
std::wstring DeleteQuestion(const Row& row)
{
    if (row.IsInstructorExam())
        return row.name + L" is a current exam from your instructor and its score cannot be deleted.";
    return L"Delete scores for this level of " + row.name +
           L", including any related example scores and sublevels? This cannot be undone.";
}

// The number of texts varies with the row's values, since parts that do not apply are left out. A
// text's position therefore does not tell which value it holds.
std::vector<std::wstring> Row::Texts() const
{
    std::vector<std::wstring> texts;
    switch (kind) {
    case Kind::kActivity: {
        texts.push_back(name);
        texts.push_back(L" Points: " + std::to_wstring(points));
        // A goal of 0 has no milestones and an exam of length 0 no score.
        if (goal)
            texts.push_back((IsExam() ? L"Exam length: " : L"Milestones at: ") + std::to_wstring(goal));
        texts.push_back(TimeText(seconds));
        if (IsExam()) {
            if (goal)
                texts.push_back(L"Score: " + Percent(points, goal));
        } else if (possiblePoints && points <= possiblePoints) {
            // Reached only when the points do not exceed the possible points, so an activity never
            // displays a rate above 100%.
            texts.push_back(L"Rate: " + Percent(points, possiblePoints));
        }
        if (std::wstring tag = SourceTag(flags); !tag.empty())
            texts.push_back(std::move(tag));
        break;
    }
    case Kind::kSublevel:
        texts.push_back(name);
        texts.push_back(L" Points: " + std::to_wstring(points));
        texts.push_back(L" Time: " + TimeText(seconds));
        // The rate comes from the score sum and not from the points displayed above. A sum of 0
        // gives no rate at all, and a sum without possible points gives 0% instead of a division
        // by zero.
        if (scoreSum)
            texts.push_back(L"Rate: " + (possiblePoints ? Percent(scoreSum, possiblePoints) : std::wstring(L"0%")));
        break;
    case Kind::kExample:
        texts.push_back(name);
        texts.push_back(possiblePoints ? std::to_wstring(points) + L" of " + std::to_wstring(possiblePoints)
                                       : std::wstring(L"(Just for fun)"));
        texts.push_back(L" Time: " + TimeText(seconds));
        break;
    case Kind::kTotals:
        texts.push_back(L"Total points: " + std::to_wstring(points));
        texts.push_back(L" Total time: " + TimeText(seconds));
        break;
    case Kind::kLevelTitle:
        texts.push_back(name);
        break;
    case Kind::kSession:
        texts.push_back(name);
        // The goal only decides whether the points are mentioned; its value is not displayed.
        if (goal)
            texts.push_back(L"Points added: " + std::to_wstring(points));
        texts.push_back(L"Time added: " + TimeText(seconds));
        texts.push_back(std::to_wstring(month) + L"/" + std::to_wstring(day) + L"/" + std::to_wstring(year));
        break;
    case Kind::kSessionTotals:
        texts.push_back(L"Total points added: " + std::to_wstring(points));
        texts.push_back(L" Total time added: " + TimeText(seconds));
        break;
    }
    return texts;
}

Row ActivityRow(const DataRecord& record)
{
    Row row;
    row.kind = Kind::kActivity;
    row.version = U16(record, 8);
    row.activityId = U32(record, 10);
    row.seconds = U32(record, 16);
    row.points = U32(record, 20);
    row.goal = U16(record, 28);
    row.examplesCompleted = U32(record, 32);
    row.flags = U16(record, 36);
    row.name = Name(record, 38);
    row.exampleCount = U16(record, 102);
    // Records below version 7 keep the row's default here, even when they are long enough to have
    // bytes at 202.
    if (row.version >= 7)
        row.possiblePoints = U32(record, 202);
    return row;
}

// The id and the name lie where an activity record has them, but the time and the points start two
// bytes later, so the offsets cannot be shared between the builders.
Row SublevelRow(const DataRecord& record)
{
    Row row;
    row.kind = Kind::kSublevel;
    row.version = U16(record, 8);
    row.activityId = U32(record, 10);
    row.seconds = U32(record, 18);
    row.points = U32(record, 22);
    row.possiblePoints = U32(record, 26);
    row.scoreSum = U32(record, 30);
    row.name = Name(record, 38);
    row.completed = record.size >= 106 && U8(record, 105) == 1;
    return row;
}

Row ExampleRow(const DataRecord& record)
{
    Row row;
    row.kind = Kind::kExample;
    row.version = U16(record, 8);
    row.activityId = U32(record, 10);
    row.seconds = U32(record, 20);
    row.points = U32(record, 24);
    row.possiblePoints = U32(record, 28);
    row.name = Name(record, 38);
    // An example without possible points is never completed; otherwise 0 of 0 would pass the
    // comparison.
    row.completed = row.possiblePoints && row.points >= row.possiblePoints;
    return row;
}

// Takes a sublevel record, not one of its own kind: RowsOf calls it for those whose byte 104 is 1,
// and the title follows the sublevel's own fields at 106. A missing or empty title gets the fixed
// text.
Row LevelTitleRow(const DataRecord& record)
{
    Row row;
    row.kind = Kind::kLevelTitle;
    row.activityId = U32(record, 10);
    if (record.size >= 107)
        row.name = Name(record, 106);
    if (row.name.empty())
        row.name = L"Chooseable level";
    return row;
}

// The name is passed in because RowsOf finds it outside the session record, through the activity
// id.
Row SessionRow(const DataRecord& record, const std::wstring& name)
{
    Row row;
    row.kind = Kind::kSession;
    row.version = U16(record, 8);
    row.activityId = U32(record, 10);
    row.name = name;
    row.points = U32(record, 16);
    row.seconds = U32(record, 20);
    row.day = U8(record, 24);
    row.month = U8(record, 25);
    row.year = U16(record, 26);
    row.goal = U32(record, 32);
    return row;
}

// Gives each activity followed by its sublevels and examples, then the totals, then the sessions
// with their own totals. Sublevels and examples may stand anywhere in the list, but those whose id
// matches no activity record get no row. The collected pointers lead into the report's list, which
// must not change during the call.
std::vector<Row> RowsOf(const StudentReport& report)
{
    static constexpr uint32_t kActivityTag = MakeTag("A6Sr");
    static constexpr uint32_t kSublevelTag = MakeTag("SbSr");
    static constexpr uint32_t kExampleTag = MakeTag("E6Sr");
    static constexpr uint32_t kSessionTag = MakeTag("A7Se");
    std::vector<Row> rows;
    Row totals;
    totals.kind = Kind::kTotals;
    const DataRecordList& list = report.MainList();
    // Each activity's level and example records, and its first activity
    // record, gathered in one walk: a report of many records is laid out in
    // time proportional to them.
    std::unordered_map<uint32_t, std::vector<const DataRecord*>> levels;
    std::unordered_map<uint32_t, std::vector<const DataRecord*>> examples;
    std::unordered_map<uint32_t, const DataRecord*> activities;
    for (const DataRecord* record = list.first; record; record = record->next) {
        const uint32_t tag = record->GetTag();
        if (tag == kSublevelTag)
            levels[U32(*record, 10)].push_back(record);
        else if (tag == kExampleTag)
            examples[U32(*record, 10)].push_back(record);
        else if (tag == kActivityTag)
            activities.emplace(U32(*record, 10), record);
    }
    for (const DataRecord* activity = list.first; activity; activity = activity->next) {
        if (activity->GetTag() != kActivityTag)
            continue;
        rows.push_back(ActivityRow(*activity));
        // Copied out because the rows pushed below can move the vector's storage.
        const uint32_t id = rows.back().activityId;
        // Only activity rows are summed; adding the sublevels and examples too would change what
        // the totals mean.
        totals.points += rows.back().points;
        totals.seconds += rows.back().seconds;
        if (const auto found = levels.find(id); found != levels.end()) {
            for (const DataRecord* level : found->second) {
                // The title row goes in front of the sublevel whose record carries it.
                if (U8(*level, 104) == 1)
                    rows.push_back(LevelTitleRow(*level));
                rows.push_back(SublevelRow(*level));
            }
        }
        if (const auto found = examples.find(id); found != examples.end())
            for (const DataRecord* example : found->second)
                rows.push_back(ExampleRow(*example));
    }
    // Added even for a report without activities, so the list is never empty when its last row is
    // examined below.
    rows.push_back(totals);

    Row sessionTotals;
    sessionTotals.kind = Kind::kSessionTotals;
    for (const DataRecord* entry = list.first; entry; entry = entry->next) {
        if (entry->GetTag() != kSessionTag)
            continue;
        // The session is named after its activity: the activity's record, else an older title.
        const uint32_t id = U32(*entry, 10);
        std::wstring name;
        // When several activity records share an id, emplace kept the first, and that one names
        // the session.
        if (const auto activity = activities.find(id); activity != activities.end())
            name = Name(*activity->second, 38);
        // The lookup may give null, and then the session keeps an empty name. A title found is
        // widened character by character, which suits plain ASCII text.
        if (name.empty())
            if (const char* title = LegacyTitleFor(id))
                name.assign(title, title + std::strlen(title));
        rows.push_back(SessionRow(*entry, name));
        sessionTotals.points += rows.back().points;
        sessionTotals.seconds += rows.back().seconds;
    }
    // The last row is a session only if the loop added one; otherwise it is still the activity
    // totals, and no session totals follow.
    if (rows.back().kind == Kind::kSession)
        rows.push_back(sessionTotals);
    return rows;
}

} // namespace ReportRows
