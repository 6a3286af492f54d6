#pragma once
// The rows of a student's report as the instructor and the student read
// them: one row per activity, sublevel and example record, a level title
// before each sublevel that begins a level, and the report's totals; then
// one row per session (each start of an activity, with the points and time
// that run added) and the sessions' totals. Each row keeps the record's
// numbers and gives the texts its view draws.

#include <cstdint>
#include <string>
#include <vector>

class DataRecord;
class StudentReport;

namespace ReportRows {

enum class Kind { kActivity, kSublevel, kExample, kTotals, kLevelTitle, kSession, kSessionTotals };

// The star an activity row shows.
enum class Star { kNone, kEmpty, kGold };

inline constexpr uint16_t kFromInstructorFlag = 0x400;
inline constexpr uint16_t kExamFlag = 0x800;
inline constexpr uint16_t kCustomizedFlag = 2;

struct Row {
    Kind kind = Kind::kActivity;
    uint32_t activityId = 0;
    uint16_t version = 0;
    uint16_t flags = 0;
    // The activity's, sublevel's or example's name; the level title.
    std::wstring name;
    uint32_t points = 0;
    uint32_t seconds = 0;
    // The milestone goal; an exam's length; a session's points required.
    uint32_t goal = 0;
    uint32_t possiblePoints = 0;
    uint32_t scoreSum = 0;
    uint32_t exampleCount = 0;
    uint32_t examplesCompleted = 0;
    // A sublevel's advance condition met; an example's points reaching its possible points.
    bool completed = false;
    // A session's start.
    uint8_t day = 0, month = 0;
    uint16_t year = 0;

    bool IsExam() const { return (flags & kExamFlag) != 0; }
    // A current exam from the instructor, whose score the student cannot delete.
    bool IsInstructorExam() const { return (flags & kFromInstructorFlag) && IsExam(); }
    // How many times the goal fits into the points (none without a goal or
    // for an exam); an activity whose examples are all completed counts one.
    uint32_t MilestoneCount() const;
    uint32_t MilestoneValue() const { return MilestoneCount() * goal; }
    // An exam's points per hundred of its length; -1 without a length.
    int32_t ScorePercent() const;
    Star StarShown() const;
    // The texts of the row, left to right.
    std::vector<std::wstring> Texts() const;
};

// "(Exam from instructor)", "(From instructor)", "(Customized practice
// exam)", "(Practice exam)", "(Customized)" or nothing, by the flags.
std::wstring SourceTag(uint16_t flags);
// Hours, minutes and two-digit seconds: "1:02:05".
std::wstring TimeText(uint32_t seconds);
// What the trash button asks, or for an instructor's current exam why
// nothing can be deleted (then there is nothing to confirm).
std::wstring DeleteQuestion(const Row& row);

Row ActivityRow(const DataRecord& record);
Row SublevelRow(const DataRecord& record);
Row ExampleRow(const DataRecord& record);
// The level a sublevel record begins: its title, or "Chooseable level".
Row LevelTitleRow(const DataRecord& record);
// A score entry ('A7Se'): the points and seconds its run added, its start
// date and the points required; `name` is its activity's.
Row SessionRow(const DataRecord& record, const std::wstring& name);

// Every row of the report, each activity followed by its sublevels and
// examples, then the totals; then each session in the report's order and,
// when there is one, the sessions' totals.
std::vector<Row> RowsOf(const StudentReport& report);

} // namespace ReportRows
