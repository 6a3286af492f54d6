#pragma once
// "Choose your student file": in lab mode a student lists the class
// account, takes their file after its password, or starts a new student
// file through the owner name dialog. The account's listing and the file
// come from the class service; the file's password is checked when the
// student confirms it (Return). The report downloaded here is the
// chooser's until its password is confirmed; then the registry reconciles
// it with the local copy and makes it the current student's.
//
// Each request's listeners are emptied at its end, failure included, and
// before they are registered, so no request is answered twice.

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AccountCheck;
class Downloader;
class QLineEdit;
class QPushButton;
class StudentEntry;
class StudentListScrollView;
class StudentReport;
namespace AppEngine {
class ListenerBase;
}

class LabChooseStudentView : public QWidget {
public:
    static constexpr const wchar_t* kConnectionFailed = L"Unable to connect online.";
    static constexpr const wchar_t* kUnknownAccount = L"(Can't find that account name)";
    static constexpr const wchar_t* kNoNames = L"(So far there are no names in that account)";
    static constexpr const wchar_t* kDownloadFailed = L"There was an error trying to download that file";
    static constexpr const wchar_t* kOldFile =
        L"That is an old version 6 file; it should not be used with this version of Melvane";
    static constexpr const wchar_t* kWrongPassword = L"password is incorrect!";
    static constexpr const wchar_t* kRemovalRefused = L"That file could not be removed";
    enum class Answer { kDelete, kKeep };

    explicit LabChooseStudentView(QWidget* parent);
    ~LabChooseStudentView() override;

    // Keeps the account, shows it and lists it.
    void initOrvellesName(const std::wstring& account);
    // For the next student: nothing chosen, fields emptied and hidden, no
    // message; the account field shows the account in use.
    void resetToDefaults();
    // "Use selected file" enabled for a chosen row while the hub's class
    // account is valid.
    void setUseSelectedButtonState(bool on);
    void setErrorMessage(const std::wstring& message);

    // Actions.
    void viewChosenAccount();
    void loadChosenStudent();
    void createStudent();
    void pressedCancel();
    // "Remove selected student": the account password first (once per
    // chooser), then the question, then the removal.
    void removeSelectedStudent();
    // Return in the account password field: the server checks it.
    void accountPasswordEntered();
    void confirmStudentRemoval();
    void completeStudentRemoval();
    // The removal question; tests answer it.
    std::function<Answer()> askToRemove;
    void accountFieldChanged();
    void accountFieldEditingEnded();
    // Return in the file password field.
    void filePasswordEntered();
    // Event handlers.
    void directoryListReceived();
    void studentFileDataReceived();
    void showConnectionFail();
    // The removal's answer (event 115): removed, the account is listed again.
    void notifyStudentRemoved();
    // The downloaded report becomes the current student's; the chooser closes.
    void passwordConfirmed();

    // For tests.
    QLineEdit* accountField() const { return m_account_name_field; }
    QLineEdit* passwordField() const { return m_password_field; }
    QPushButton* showNameListButton() const { return m_show_namelist_button; }
    QPushButton* useSelectedButton() const { return m_use_selected_button; }
    QPushButton* createStudentButton() const { return m_create_student_button; }
    QPushButton* removeSelectedButton() const { return m_remove_selected_button; }
    QLineEdit* accountPasswordField() const { return m_orvelles_password_field; }
    bool accountPasswordConfirmed() const { return m_orvelles_password_confirmed; }
    QPushButton* cancelButton() const { return m_cancel_button; }
    StudentListScrollView* studentList() const { return m_student_list_view; }
    QString errorMessage() const { return m_error_message->text(); }
    const std::wstring& accountName() const { return m_account_name_string; }
    bool nameListShowing() const { return m_name_list_showing; }
    const StudentReport* downloadedReport() const { return m_current_student_report.get(); }

private:
    void Listen(uint32_t event, void (LabChooseStudentView::*handler)());
    void Empty(uint32_t event);
    void EndListing();
    void EndFileRequest();
    void EndRemoval();
    void DropDownloadedReport();

    QLineEdit* m_account_name_field = nullptr;
    std::wstring m_account_name_string;
    QLabel* m_error_message = nullptr;
    QPushButton* m_show_namelist_button = nullptr;
    StudentListScrollView* m_student_list_view = nullptr;
    QLineEdit* m_password_field = nullptr;
    QPushButton* m_use_selected_button = nullptr;
    QPushButton* m_create_student_button = nullptr;
    QPushButton* m_remove_selected_button = nullptr;
    QLineEdit* m_orvelles_password_field = nullptr;
    std::unique_ptr<AccountCheck> m_account_check;
    // The account password the server accepted, for further removals in
    // this chooser; forgotten at its reset.
    std::wstring m_orvelles_password;
    bool m_orvelles_password_confirmed = false;
    QPushButton* m_cancel_button = nullptr;
    std::unique_ptr<Downloader> m_downloader;
    std::string m_current_path;
    std::string m_file_name;
    // The report downloaded here, until the hub takes it.
    std::unique_ptr<StudentReport> m_current_student_report;
    bool m_name_list_showing = false;
    // Shown by the next listing in place of "Connected".
    std::wstring m_listing_notice;
    std::vector<std::pair<uint32_t, std::unique_ptr<AppEngine::ListenerBase>>> m_listeners;
};

class LabChooseStudentPanel : public QWidget {
public:
    static constexpr const char* kPanelKind = "LabChooseStudentPanel";
    explicit LabChooseStudentPanel(QWidget* parent = nullptr);
    LabChooseStudentView* view() const { return m_view; }
    // Opens it at (200, −350), 400 × 600, as the open panel of its kind.
    static LabChooseStudentPanel* Show(QWidget* near);

private:
    LabChooseStudentView* m_view;
};
