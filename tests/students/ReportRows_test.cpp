// A report's rows as the instructor and the student read them: the texts,
// stars and milestones of each row kind, the source tags, the delete
// question, and the rows of a whole report with its sessions.

#include "students/ReportRows.h"

#include "framework/bytes/DataRecord.h"
#include "students/StudentReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ReportRows;

namespace {

// One number to place in a record: the low `bytes` bytes of `value`, most significant first,
// starting at offset `at`.
struct Field {
    uint32_t at;
    uint32_t value;
    int bytes; // 1, 2 or 4
};

// Builds a record by hand so that each test decides its exact size, version and contents. The
// header comes first, then the fields, then the name, so a later step overwrites an earlier one
// where they overlap. Field offsets are not checked: at + bytes must not pass size. Names are
// clipped instead.
std::unique_ptr<DataRecord> Record(const char* tag, uint32_t size, uint16_t version, const std::vector<Field>& fields,
                                   const std::wstring& name = L"", uint32_t nameAt = 38)
{
    // The parentheses zero the buffer. The tests depend on it, since a field they don't list must
    // read as 0, such as a missing goal or an empty level title.
    auto* bytes = new uint8_t[size]();
    std::memcpy(bytes, tag, 4);
    // The size is stored big-endian: 270 is written as 0, 0, 1, 14.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    bytes[8] = static_cast<uint8_t>(version >> 8);
    bytes[9] = static_cast<uint8_t>(version);
    // A two-byte field is shifted by 8 and then by 0, so the flags 0x800 become the bytes 8 and 0.
    for (const Field& f : fields)
        for (int i = 0; i < f.bytes; ++i)
            bytes[f.at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(f.value >> (8 * (f.bytes - 1 - i)));
    // Each character takes two bytes, high byte first, and is written only if both fit. From
    // offset 38 a record of 102 bytes has room for 32 characters.
    for (size_t i = 0; i < name.size() && nameAt + 2 * i + 1 < size; ++i) {
        bytes[nameAt + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
        bytes[nameAt + 2 * i + 1] = static_cast<uint8_t>(name[i]);
    }
    return std::make_unique<DataRecord>(bytes, size);
}

// An activity record: points, goal, flags, seconds, possible points.
std::unique_ptr<DataRecord> Activity(uint32_t id, uint32_t points, uint16_t goal, uint16_t flags, uint32_t seconds = 0,
                                     uint32_t possible = 0, const std::wstring& name = L"Rhythm")
{
    // Version 7 matters here: the possible points at offset 202 belong to that version, and the
    // rate is worked out from them.
    return Record("A6Sr", 270, 7,
                  {{10, id, 4}, {16, seconds, 4}, {20, points, 4}, {28, goal, 2}, {36, flags, 2}, {202, possible, 4}},
                  name);
}

// Compares whole texts, not parts of them, so the leading space in " Points: 20" counts.
bool Has(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// Each case is one activity record, checked for its milestone count, its star and the texts that
// must or must not appear.
TEST(ReportRows, ActivityRowsShowMilestonesScoresRatesAndStars)
{
    struct Case {
        const char* name;
        uint32_t points;
        uint16_t goal;
        uint16_t flags;
        uint32_t possible;
        uint32_t milestones;
        Star star;
        const wchar_t* expected; // a text the row must show, or null
        const wchar_t* absent;   // a text it must not show, or null
    };
    // Milestones are whole multiples of the goal: 45 points with a goal of 20 give 2, and 19 give
    // 0. With the exam flag 0x800 the goal is the exam length, so 45 of 50 is 90% and earns gold,
    // while 44 of 50 is 88% and leaves the star empty. A rate is points over possible points, 30
    // of 40 being 75%; 50 of 40 would be 125% and must not appear.
    const Case cases[] = {
        {"two milestones", 45, 20, 0, 0, 2, Star::kGold, L"Milestones at: 20", nullptr},
        {"one milestone", 20, 20, 0, 0, 1, Star::kGold, L" Points: 20", nullptr},
        {"none reached", 19, 20, 0, 0, 0, Star::kEmpty, L"Milestones at: 20", nullptr},
        {"no goal", 45, 0, 0, 0, 0, Star::kNone, L" Points: 45", L"Milestones at: 0"},
        {"exam of 90%", 45, 50, 0x800, 0, 0, Star::kGold, L"Score: 90%", nullptr},
        {"exam of 88%", 44, 50, 0x800, 0, 0, Star::kEmpty, L"Score: 88%", nullptr},
        {"exam of length 0", 45, 0, 0x800, 0, 0, Star::kNone, nullptr, L"Score: 0%"},
        {"rate", 30, 0, 0, 40, 0, Star::kNone, L"Rate: 75%", nullptr},
        {"points above the possible", 50, 0, 0, 40, 0, Star::kNone, nullptr, L"Rate: 125%"},
        {"exam length", 10, 50, 0x800, 0, 0, Star::kEmpty, L"Exam length: 50", L"Milestones at: 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is a temporary that is gone after this statement, so the row has to hold its
        // own copies of what it shows. The 3725 seconds are 1 hour, 2 minutes and 5 seconds.
        const Row row = ActivityRow(*Activity(1, c.points, c.goal, c.flags, 3725, c.possible));
        EXPECT_EQ(row.MilestoneCount(), c.milestones);
        // The value is the last milestone reached, not the points: 45 points with a goal of 20
        // give 2 * 20 = 40. It is 0 when no milestone is reached or there is no goal.
        EXPECT_EQ(row.MilestoneValue(), c.milestones * c.goal);
        EXPECT_EQ(row.StarShown(), c.star);
        const std::vector<std::wstring> texts = row.Texts();
        EXPECT_EQ(texts.front(), L"Rhythm");
        EXPECT_TRUE(Has(texts, L"1:02:05"));
        if (c.expected) {
            EXPECT_TRUE(Has(texts, c.expected));
        }
        if (c.absent) {
            EXPECT_FALSE(Has(texts, c.absent));
        }
        // A score only for an exam with a length: none divides by 0.
        const bool scored = std::any_of(texts.begin(), texts.end(), [](const std::wstring& text) {
            return text.find(L"Score: ") != std::wstring::npos;
        });
        // Both parts are needed: the exam of length 0 has the flag but no goal, so it must show no
        // score.
        EXPECT_EQ(scored, c.goal && (c.flags & 0x800));
    }
}

// With a goal of 0 the 5 points can't give a milestone, so the one counted here comes from the
// examples alone: 4 of 4 done gives it, 3 of 4 does not.
TEST(ReportRows, AnActivityWithEveryExampleCompletedCountsOneMilestone)
{
    auto record = Activity(1, 5, 0, 0);
    record->bytes[103] = 4;  // example count
    // This is the low byte of the big-endian number at offset 32.
    record->bytes[35] = 4;   // examples done
    EXPECT_EQ(ActivityRow(*record).MilestoneCount(), 1u);
    EXPECT_EQ(ActivityRow(*record).StarShown(), Star::kGold);
    record->bytes[35] = 3;
    EXPECT_EQ(ActivityRow(*record).MilestoneCount(), 0u);
}

// The order of the checks matters when flags combine. The instructor flag 0x400 wins over the
// customized flag 2, which then leaves no trace in the text, while 0x800 joins with either of them
// into a text of its own.
TEST(ReportRows, SourceTagsFollowTheFlags)
{
    EXPECT_EQ(SourceTag(0x400 | 0x800), L"(Exam from instructor)");
    EXPECT_EQ(SourceTag(0x400), L"(From instructor)");
    EXPECT_EQ(SourceTag(0x400 | 2), L"(From instructor)");
    EXPECT_EQ(SourceTag(0x800 | 2), L"(Customized practice exam)");
    EXPECT_EQ(SourceTag(0x800), L"(Practice exam)");
    EXPECT_EQ(SourceTag(2), L"(Customized)");
    EXPECT_EQ(SourceTag(0), L"");
    EXPECT_TRUE(Has(ActivityRow(*Activity(1, 0, 0, 2)).Texts(), L"(Customized)"));
}

// An instructor's exam needs both 0x400 and 0x800. For such a row the question turns into a
// refusal; an activity that merely comes from the instructor does not count as an exam.
TEST(ReportRows, TheDeleteQuestionAndTheInstructorsCurrentExam)
{
    EXPECT_EQ(DeleteQuestion(ActivityRow(*Activity(1, 0, 0, 0x800))),
              L"Delete scores for this level of Rhythm, including any related example scores and sublevels? This "
              L"cannot be undone.");
    const Row exam = ActivityRow(*Activity(1, 0, 0, 0x400 | 0x800));
    EXPECT_TRUE(exam.IsInstructorExam());
    EXPECT_EQ(DeleteQuestion(exam), L"Rhythm is a current exam from your instructor and its score cannot be deleted.");
    EXPECT_FALSE(ActivityRow(*Activity(1, 0, 0, 0x400)).IsInstructorExam());
}

TEST(ReportRows, SublevelExampleAndLevelTitleRows)
{
    // The rate uses the numbers at offsets 30 and 26, 30 of 40 being 75%, and not the 12 points
    // shown. The byte at 105 is the advance byte that sets the check mark.
    const Row level = SublevelRow(*Record("SbSr", 170, 7,
                                          {{10, 1, 4}, {18, 65, 4}, {22, 12, 4}, {26, 40, 4}, {30, 30, 4}, {105, 1, 1}},
                                          L"Level 1"));
    EXPECT_TRUE(level.completed);
    EXPECT_EQ(level.Texts(), (std::vector<std::wstring>{L"Level 1", L" Points: 12", L" Time: 0:01:05", L"Rate: 75%"}));
    // A record too short for the advance byte shows no check mark; no score sum, no rate.
    const Row shortLevel = SublevelRow(*Record("SbSr", 104, 7, {{22, 3, 4}}, L"L"));
    EXPECT_FALSE(shortLevel.completed);
    EXPECT_EQ(shortLevel.Texts().size(), 3u);

    // Completed means that the best score equals the possible points, here 3 of 3. In the next
    // record the possible points are 0, so the row is just for fun and not completed, although it
    // has 3 points.
    const Row example = ExampleRow(*Record("E6Sr", 102, 7, {{20, 7, 4}, {24, 3, 4}, {28, 3, 4}}, L"Ex"));
    EXPECT_TRUE(example.completed);
    EXPECT_EQ(example.Texts(), (std::vector<std::wstring>{L"Ex", L"3 of 3", L" Time: 0:00:07"}));
    const Row forFun = ExampleRow(*Record("E6Sr", 102, 7, {{24, 3, 4}}, L"Ex"));
    EXPECT_FALSE(forFun.completed);
    EXPECT_EQ(forFun.Texts()[1], L"(Just for fun)");

    // The title is read at offset 106. An empty title falls back to the default, and so does a
    // record of 106 bytes, which ends exactly where the title would begin.
    EXPECT_EQ(LevelTitleRow(*Record("SbSr", 170, 7, {}, L"Beginners", 106)).name, L"Beginners");
    EXPECT_EQ(LevelTitleRow(*Record("SbSr", 170, 7, {})).name, L"Chooseable level");
    EXPECT_EQ(LevelTitleRow(*Record("SbSr", 106, 7, {})).name, L"Chooseable level");
}

// Rows are grouped by the activity id at offset 10, not by list order. The sublevel and the last
// example are appended after the second activity, yet their rows must come under the first.
TEST(ReportRows, AReportGivesEachActivityWithItsRecordsThenTheTotals)
{
    StudentReport report;
    report.SetNames(L"Jane", L"Miller");
    report.CreateHeaderRecord();
    // release() gives up the unique_ptr's ownership, so from here on the test no longer deletes
    // the record.
    report.MainList().Append(Activity(1, 45, 20, 0, 100).release());
    report.MainList().Append(Activity(2, 10, 0, 0, 50, 0, L"Chords").release());
    report.MainList().Append(Record("SbSr", 170, 7, {{10, 1, 4}, {104, 1, 1}}, L"Sub").release());
    report.MainList().Append(Record("E6Sr", 102, 7, {{10, 2, 4}}, L"Ex").release());
    report.MainList().Append(Record("E6Sr", 102, 7, {{10, 1, 4}}, L"Ex1").release());
    const std::vector<Row> rows = RowsOf(report);
    std::vector<Kind> kinds;
    for (const Row& row : rows)
        kinds.push_back(row.kind);
    // Five records after the header give seven rows: the sublevel yields a title row as well as
    // its own, and the totals close the list.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::kActivity, Kind::kLevelTitle, Kind::kSublevel, Kind::kExample,
                                        Kind::kActivity, Kind::kExample, Kind::kTotals}));
    EXPECT_EQ(rows[3].name, L"Ex1");
    EXPECT_EQ(rows[5].name, L"Ex");
    // The sums are 45 + 10 = 55 points and 100 + 50 = 150 seconds, which is 0:02:30.
    EXPECT_EQ(rows.back().Texts(), (std::vector<std::wstring>{L"Total points: 55", L" Total time: 0:02:30"}));
}

namespace {

// A score entry: activity, points and seconds added, start date, points required.
std::unique_ptr<DataRecord> Session(uint32_t id, uint32_t points, uint32_t seconds, uint8_t day, uint8_t month,
                                    uint16_t year, uint32_t goal)
{
    // The record also holds a second date, 1/1/1999, at offsets 28 to 31. It differs from the
    // start date so that a row reading the wrong one would fail.
    return Record("A7Se", 36, 2,
                  {{10, id, 4}, {16, points, 4}, {20, seconds, 4}, {24, day, 1}, {25, month, 1}, {26, year, 2},
                   {28, 1, 1}, {29, 1, 1}, {30, 1999, 2}, {32, goal, 4}});
}

} // namespace

// Points are shown only when the entry has points required; otherwise that text is left out and
// the row is one text shorter. Dates read month, day, year without padding.
TEST(ReportRows, SessionRowsShowThePointsAndTimeTheirRunAdded)
{
    struct Case {
        const char* name;
        std::unique_ptr<DataRecord> record;
        std::vector<std::wstring> texts;
    };
    // The short record is written out byte by byte: activity 1, 7 points, 9 seconds. Its 24 bytes
    // end before the date at 24 and the points required at 32, so the date reads 0/0/0 and the 7
    // points are not shown.
    Case cases[] = {
        {"points required", Session(1, 12, 3725, 16, 12, 2026, 10),
         {L"Rhythm", L"Points added: 12", L"Time added: 1:02:05", L"12/16/2026"}},
        {"no points required", Session(1, 12, 59, 3, 1, 2027, 0), {L"Rhythm", L"Time added: 0:00:59", L"1/3/2027"}},
        // A record cut short: what is past its end reads as absent.
        {"cut short", std::make_unique<DataRecord>(new uint8_t[24]{'A', '7', 'S', 'e', 0, 0, 0, 24, 0, 2, 0, 0, 0, 1,
                                                                   0, 0, 0, 0, 0, 7, 0, 0, 0, 9},
                                                   24),
         {L"Rhythm", L"Time added: 0:00:09", L"0/0/0"}},
    };
    for (const Case& c : cases) {
        // The name is passed in because these entries carry only the activity's id.
        const Row row = SessionRow(*c.record, L"Rhythm");
        EXPECT_EQ(row.kind, Kind::kSession) << c.name;
        EXPECT_EQ(row.Texts(), c.texts) << c.name;
        EXPECT_EQ(row.StarShown(), Star::kNone) << c.name;
        EXPECT_EQ(row.MilestoneCount(), 0u) << c.name;
    }
}

// Unlike sublevels and examples, sessions are not grouped under their activity. They keep their
// list order after the totals, here activities 1, 2, 1 and one without a record, each named by
// looking up its id.
TEST(ReportRows, SessionsFollowTheTotalsNamedAfterTheirActivityThenTheirOwnTotals)
{
    StudentReport report;
    report.SetNames(L"Jane", L"Miller");
    report.CreateHeaderRecord();
    report.MainList().Append(Activity(1, 45, 20, 0, 100).release());
    report.MainList().Append(Session(1, 20, 60, 15, 12, 2026, 20).release());
    report.MainList().Append(Activity(2, 10, 0, 0, 50, 0, L"Chords").release());
    report.MainList().Append(Session(2, 10, 50, 15, 12, 2026, 0).release());
    report.MainList().Append(Session(1, 25, 40, 16, 12, 2026, 20).release());
    // An activity without its record takes its older title.
    report.MainList().Append(Session(0x3849206C, 0, 30, 16, 12, 2026, 0).release());
    const std::vector<Row> rows = RowsOf(report);
    std::vector<Kind> kinds;
    for (const Row& row : rows)
        kinds.push_back(row.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::kActivity, Kind::kActivity, Kind::kTotals, Kind::kSession,
                                        Kind::kSession, Kind::kSession, Kind::kSession, Kind::kSessionTotals}));
    EXPECT_EQ(rows[3].name, L"Rhythm");
    EXPECT_EQ(rows[4].name, L"Chords");
    EXPECT_EQ(rows[5].Texts()[1], L"Points added: 25");
    EXPECT_EQ(rows[6].name, L"Composition");
    // The points are 20 + 10 + 25 + 0 = 55, so the Chords session counts even though its own row
    // hides its points. The time is 60 + 50 + 40 + 30 = 180 seconds.
    EXPECT_EQ(rows.back().Texts(), (std::vector<std::wstring>{L"Total points added: 55", L" Total time added: 0:03:00"}));

    // A report without sessions ends with its totals.
    StudentReport none;
    none.SetNames(L"Al", L"Smith");
    none.CreateHeaderRecord();
    none.MainList().Append(Activity(1, 5, 0, 0).release());
    EXPECT_EQ(RowsOf(none).back().kind, Kind::kTotals);
}
