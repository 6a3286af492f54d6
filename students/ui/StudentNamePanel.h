#pragma once
// The two student name dialogs, one family: the owner name dialog
// ("Owner name", opened by the registry) and the new-student dialog
// ("Student name", opened by the local student file browser). Both take a
// first and last name, trimmed of spaces, hyphens and line breaks; the
// new-student dialog also takes an optional password of at most 11
// characters, entered twice. Both end with event 74 (a name) or 75 (Cancel).
//
// The owner name dialog hands the names to the registry and stores the
// owner's name; the registry makes the report and closes the dialog. The
// new-student dialog makes the student's file itself (with the password),
// saves it and closes.
//
// The panel has no close button, so its end is always one of the two events.

#include <QPointer>
#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class StudentNameView : public QWidget {
public:
    enum class Kind { kOwner, kNewStudent };
    static constexpr int kPasswordLimit = 11;

    StudentNameView(Kind kind, QWidget* parent);

    // The class-service account kept for the owner's record.
    void setOrvellesAccount(const std::wstring& account) { m_orvelles_account = account; }

    // Actions.
    void finished();
    void cancel();
    void toggleConcealPassword();
    // The password field's text changed by the user.
    void controlTextDidChange();

    // The trimmed names: spaces, hyphens, line feeds, tabs and carriage
    // returns cut at both ends.
    static std::wstring Trimmed(const std::wstring& name);

    // For tests and the panel.
    Kind kind() const { return m_kind; }
    QLineEdit* firstNameField() const { return m_student_first_name_text_field; }
    QLineEdit* lastNameField() const { return m_student_last_name_text_field; }
    QLineEdit* passwordField() const { return m_student_password_text_field; }
    QCheckBox* concealSwitch() const { return m_conceal_switch; }
    QPushButton* cancelButton() const { return m_cancel_button; }
    QPushButton* finishedButton() const { return m_finished_button; }
    QLabel* titleLabel() const { return m_title_label; }
    const std::wstring& fullName() const { return m_full_name; }
    const std::wstring& password() const { return m_password; }
    bool passwordConfirmed() const { return m_password_confirmed; }

private:
    void configure();
    // The new student's file: made with the password, saved, not made current.
    bool createNewStudentFile();
    void closePanel();

    Kind m_kind;
    QLabel* m_title_label = nullptr;
    QLineEdit* m_student_first_name_text_field = nullptr;
    QLineEdit* m_student_last_name_text_field = nullptr;
    QLineEdit* m_student_password_text_field = nullptr;
    QCheckBox* m_conceal_switch = nullptr;
    QPushButton* m_cancel_button = nullptr;
    QPushButton* m_finished_button = nullptr;
    std::wstring m_first_name;
    std::wstring m_last_name;
    std::wstring m_full_name;
    std::wstring m_password;
    std::wstring m_pending_password;
    std::wstring m_orvelles_account;
    bool m_conceal_password = true;
    bool m_password_confirmed = true;
};

// The floating window of a name dialog: its view as the only content.
class StudentNamePanel : public QWidget {
public:
    StudentNamePanel(StudentNameView::Kind kind, QWidget* parent = nullptr);
    StudentNameView* view() const { return m_view; }
    // Opens the dialog as the open panel of its kind: the owner's at
    // (100, 100), 400 × 400; the new student's at (100, 100), 400 × 500.
    static StudentNamePanel* Show(StudentNameView::Kind kind, QWidget* near);
    static const char* PanelKind(StudentNameView::Kind kind);

private:
    StudentNameView* m_view;
};
