/*
 * Declares the view that runs the account check, the listing and the report download, with the
 * window around it and a separate message window. The view keeps its state between asynchronous
 * steps in members: the account name being worked on, the one downloader, and the last report with
 * the window that shows it. Its public actions and event handlers are plain methods, connected by
 * lambdas and listeners rather than by Qt slots.
 */
#pragma once
// "View student reports": an instructor lists a class account, once the
// server accepts the account's password, and reads a chosen student's
// report as rows (without trash buttons: the report is not the viewer's,
// and nothing of it is saved here).
//
// OrvellesMessagePanel shows one message of the class service ("From: ",
// "Date: " and its text); nothing opens it in this edition.

#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

// Forward declarations are enough for the pointers below, but a unique_ptr needs the full type
// where it is destroyed, which is why the view's destructor is defined in the .cpp.
class AccountCheck;
class Downloader;
class QCheckBox;
class QLineEdit;
class QPushButton;
class StudentListScrollView;
class StudentReport;
class StudentReportRowsView;
namespace AppEngine {
class ListenerBase;
}

class InstructorOrvellesView : public QWidget {
public:
    static constexpr const wchar_t* kNoAccount = L"(You need to enter an account name!)";
    // Also shown when the check could not be started and when the listing comes back refused or
    // with a status outside 2xx.
    static constexpr const wchar_t* kRefused =
        L"I'm unable to connect to that account! Please check that the account name and password are correct and "
        L"that you have an internet connection.";
    static constexpr const wchar_t* kNoConnection =
        L"I'm unable to connect to the internet. Please check your connection.";
    static constexpr const wchar_t* kDownloadFailed = L"There was an error trying to download that file";
    // Shown for any header version below 7, though the text names only version 6.
    static constexpr const wchar_t* kOldFile =
        L"That is an old version 6 file; please view it with Quillon's online tools.";

    explicit InstructorOrvellesView(QWidget* parent);
    ~InstructorOrvellesView() override;

    // Actions.
    void showStudentList();
    void viewChosenReport();
    void cancel();
    void toggleConcealPassword();
    void accountFieldChanged();
    // Event handlers.
    void directoryListReceived();
    void reportDataReceived();

    // For tests.
    QLineEdit* accountField() const { return m_account_field; }
    QLineEdit* passwordField() const { return m_password_field; }
    QCheckBox* concealSwitch() const { return m_conceal_switch; }
    QPushButton* showListButton() const { return m_show_list_button; }
    QPushButton* viewReportButton() const { return m_view_report_button; }
    StudentListScrollView* studentList() const { return m_student_list_view; }
    QString status() const { return m_status_label->text(); }
    QLabel* statusLabel() const { return m_status_label; }
    bool statusIsRed() const { return m_status_red; }
    // Null until a report has been read. The next successful download frees it, so do not hold on
    // to the pointer.
    const StudentReport* downloadedReport() const { return m_student_report.get(); }
    StudentReportRowsView* reportView() const { return m_report_view; }

private:
    void setStatus(const std::wstring& text, bool red);
    void Listen(uint32_t event, void (InstructorOrvellesView::*handler)());
    // Takes the event whose listeners are dropped, but resets the downloader's settings for both
    // kinds of request.
    void EndRequest(uint32_t event);

    QLineEdit* m_account_field = nullptr;
    QLineEdit* m_password_field = nullptr;
    QCheckBox* m_conceal_switch = nullptr;
    QLabel* m_status_label = nullptr;
    QPushButton* m_show_list_button = nullptr;
    QPushButton* m_view_report_button = nullptr;
    StudentListScrollView* m_student_list_view = nullptr;
    // The normalized name set by showStudentList, which may differ from what the field shows.
    std::wstring m_account;
    std::unique_ptr<AccountCheck> m_check;
    std::unique_ptr<Downloader> m_downloader;
    std::unique_ptr<StudentReport> m_student_report;
    // A plain pointer to a child window that reads m_student_report, so it must be deleted before
    // that report is replaced.
    StudentReportRowsView* m_report_view = nullptr;
    bool m_status_red = false;
    // Owns each listener together with the event it was added under, which the destructor needs to
    // remove it.
    std::vector<std::pair<uint32_t, std::unique_ptr<AppEngine::ListenerBase>>> m_listeners;
};

class InstructorOrvellesPanel : public QWidget {
public:
    // The key under which FloatingPanels finds a panel that is already open.
    static constexpr const char* kPanelKind = "InstructorOrvellesPanel";
    explicit InstructorOrvellesPanel(QWidget* parent = nullptr);
    InstructorOrvellesView* view() const { return m_view; }
    static InstructorOrvellesPanel* Show(QWidget* near);

private:
    InstructorOrvellesView* m_view;
};

class OrvellesMessagePanel : public QWidget {
public:
    OrvellesMessagePanel(const QString& from, const QString& date, const QString& message, QWidget* parent = nullptr);
    QString fromText() const { return m_from->text(); }
    QString dateText() const { return m_date->text(); }
    QString messageText() const { return m_message->text(); }
    QLabel* fromLabel() const { return m_from; }
    QLabel* messageLabel() const { return m_message; }

private:
    QLabel* m_from;
    QLabel* m_date;
    QLabel* m_message;
};
