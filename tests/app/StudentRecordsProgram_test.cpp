// A student's results in the whole program, offscreen: through File >
// Student Files... a student is made ("Jane Miller", with a password) and
// opened after her password; the "Sight reading" exercise is opened with
// File > Open and worked; the program quits (its "save changes?" questions
// answered); her file then holds the exercise's activity, example and
// score-entry records, and the next start reads them back when her file is
// opened again.

#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/DataRecord.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"
#include "students/ui/LocalStudentFileBrowser.h"
#include "students/ui/StudentNamePanel.h"
#include "students/ui/StudentPasswordPanel.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/TestPaths.h"
#include "tests/app/ProgramWalk.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

using TestSupport::kSightReadingId;
using TestSupport::kPatientMs;

void Pump() { TestSupport::PumpProgram(); }

LocalStudentFilesView* Browser()
{
    auto* browser = dynamic_cast<LocalStudentFileBrowser*>(FloatingPanels::OpenPanel(LocalStudentFileBrowser::kPanelKind));
    return browser && browser->isVisible() ? browser->view() : nullptr;
}

StudentNameView* NewStudentDialog()
{
    auto* panel = dynamic_cast<StudentNamePanel*>(FloatingPanels::OpenPanel("StudioNamePanel"));
    return panel && panel->isVisible() ? panel->view() : nullptr;
}

StudentPasswordView* PasswordPanel()
{
    auto* panel = dynamic_cast<StudentPasswordPanel*>(FloatingPanels::OpenPanel("StudentPasswordPanel"));
    return panel && panel->isVisible() ? panel->view() : nullptr;
}

// The student file browser, opened with File > Student Files... unless shown.
LocalStudentFilesView* ShownBrowser()
{
    if (!Browser() && TestSupport::TriggerMenuItem("File", "Student Files..."))
        Pump();
    return Browser();
}

StudentReport* CurrentStudent() { return Cantavo::cantavo()->core().GetStudentReport(); }

// File > Student Files..., "New Student", the names and the password twice.
bool CreateStudent(const char* first, const char* last, const char* password)
{
    LocalStudentFilesView* browser = ShownBrowser();
    if (!browser)
        return false;
    QTest::mouseClick(browser->newStudentButton(), Qt::LeftButton);
    StudentNameView* dialog = NewStudentDialog();
    if (!dialog)
        return false;
    QTest::keyClicks(dialog->firstNameField(), first);
    QTest::keyClicks(dialog->lastNameField(), last);
    QTest::keyClicks(dialog->passwordField(), password);
    QTest::mouseClick(dialog->finishedButton(), Qt::LeftButton);
    // The dialog asks for the password again.
    QTest::keyClicks(dialog->passwordField(), password);
    Pump();
    return NewStudentDialog() == nullptr;
}

// The browser's row of the file, Open, and the password when one is asked.
bool OpenStudent(const std::string& fileName, const char* password)
{
    LocalStudentFilesView* browser = ShownBrowser();
    if (!browser)
        return false;
    LocalStudentFileListEntry* row = nullptr;
    for (LocalStudentFileListEntry* each : browser->rows())
        if (each->fileName() == fileName)
            row = each;
    if (!row)
        return false;
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(browser->openButton(), Qt::LeftButton);
    Pump();
    if (StudentPasswordView* asked = PasswordPanel()) {
        QTest::keyClicks(asked->passwordField(), password);
        QTest::keyClick(asked->passwordField(), Qt::Key_Return);
        Pump();
    }
    return CurrentStudent() != nullptr;
}

// File > Open and the open panel's choice of an exercise file; the exercise
// runs with its first example on screen.
CantavoCore::Activity* OpenExercise(const std::string& path)
{
    if (!TestSupport::TriggerMenuItem("File", "Open...") || !TestSupport::AnswerOpenPanel(path))
        return nullptr;
    CantavoCore::Activity* exercise = nullptr;
    TestSupport::Eventually(
        [&] {
            QCoreApplication::processEvents();
            exercise = ::GetCurrentActivity();
            return exercise && exercise->GetActivityId() == kSightReadingId && exercise->songs.currentExample &&
                   exercise->timers.pendingTasks.empty();
        },
        kPatientMs);
    return exercise && exercise->GetActivityId() == kSightReadingId ? exercise : nullptr;
}

// The records of the exercise by tag, in a report.
std::map<std::string, int> ExerciseRecords(const StudentReport& report)
{
    std::map<std::string, int> counts;
    for (DataRecord* record = report.MainList().first; record; record = record->next)
        if (record->GetActivityId() == kSightReadingId) {
            const uint32_t tag = record->GetTag();
            const char text[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16),
                                  static_cast<char>(tag >> 8), static_cast<char>(tag), 0};
            ++counts[text];
        }
    return counts;
}

struct StudentRecordsProgram : ::testing::Test {
    TestSupport::ProgramHome home{"student-records-program"};
    TestSupport::ScopedSetting userName{Registry::kUserNameKey, std::nullopt};
    TestSupport::ScopedSetting primary{Registry::kPrimaryUserKey, std::nullopt};
    TestSupport::ScopedSetting installation{Registry::kInstallationSetting, std::nullopt};
    TestSupport::ScopedSetting installationUser{Registry::kInstallationUserSetting, std::nullopt};
    TestSupport::ScopedSetting server{Downloader::kServerSetting, std::nullopt};
    const std::string sightReading = TestSupport::BuiltResourceDir() + "Exercises/SightReading.act";

    ~StudentRecordsProgram() override
    {
        // A new process starts without a student: the hub lets go of the run's.
        Cantavo::cantavo()->core().setStudentReport(nullptr);
    }
    std::string studentFiles() const { return home.documents() + "/" + FileHandler::kStudentFolderName; }
    std::vector<std::string> StudentFiles() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(studentFiles(), error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(StudentRecordsProgram, JanesWorkOnAnExerciseLandsInHerFileAndIsReadBackAtTheNextStart)
{
    struct Seen {
        bool created = false, opened = false;
        std::wstring student;
        bool exerciseRan = false, worked = false;
    } seen;
    std::string janeFile;
    EXPECT_EQ(TestSupport::RunWalk([&] {
                  seen.created = CreateStudent("Jane", "Miller", "tulip");
                  if (!seen.created || StudentFiles().size() != 1)
                      return;
                  janeFile = StudentFiles().front();
                  seen.opened = OpenStudent(janeFile, "tulip");
                  if (!seen.opened)
                      return;
                  seen.student = CurrentStudent()->GetFullName();
                  CantavoCore::Activity* exercise = OpenExercise(sightReading);
                  seen.exerciseRan = exercise != nullptr;
                  if (!exercise)
                      return;
                  // The student's answer is graded.
                  exercise->DoTask(CantavoCore::Activity::kTaskEvaluate);
                  Pump();
                  seen.worked = exercise->exercise.problemsAnswered > 0;
              }),
              0);
    ASSERT_TRUE(seen.created);
    ASSERT_TRUE(seen.opened) << "her file opened after her password";
    EXPECT_EQ(seen.student, L"Jane Miller");
    ASSERT_TRUE(seen.exerciseRan) << "File > Open started the exercise";
    EXPECT_TRUE(seen.worked);

    // Her file on disk, as the quit left it.
    ASSERT_EQ(StudentFiles(), std::vector<std::string>{janeFile});
    const std::vector<uint8_t> image = TestSupport::ReadFileBytes(studentFiles() + "/" + janeFile);
    StudentReport onDisk(image);
    EXPECT_EQ(onDisk.GetFullName(), L"Jane Miller");
    EXPECT_TRUE(onDisk.CheckPassword(L"tulip"));
    std::map<std::string, int> records = ExerciseRecords(onDisk);
    EXPECT_EQ(records["A6Sr"], 1) << "the activity record";
    EXPECT_EQ(records["E6Sr"], 1) << "the example record";
    EXPECT_EQ(records["A7Se"], 1) << "the score entry";

    // The next start: her file opened again holds them, and the exercise
    // adds its second score entry to them.
    Cantavo::cantavo()->core().setStudentReport(nullptr);
    std::map<std::string, int> readBack, afterSecondRun;
    bool secondRan = false;
    EXPECT_EQ(TestSupport::RunWalk([&] {
                  if (CurrentStudent() || !OpenStudent(janeFile, "tulip"))
                      return;
                  readBack = ExerciseRecords(*CurrentStudent());
                  secondRan = OpenExercise(sightReading) != nullptr;
              }),
              0);
    EXPECT_EQ(readBack, records);
    EXPECT_TRUE(secondRan);
    afterSecondRun = ExerciseRecords(StudentReport(TestSupport::ReadFileBytes(studentFiles() + "/" + janeFile)));
    EXPECT_EQ(afterSecondRun["A6Sr"], 1);
    EXPECT_EQ(afterSecondRun["E6Sr"], 1);
    EXPECT_EQ(afterSecondRun["A7Se"], 2);
}
