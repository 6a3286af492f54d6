#pragma once
// The student password panel. Its view gets its controls from one of three
// configure operations:
// - confirm mode (a student file's password): "Please enter your password";
// - account mode (a class-service account's password, checked by what the
//   opener supplies): "Please enter the password for this account";
// - entry mode (the current student sets or removes the password): the
//   password typed twice, "Cancel" and "Finished".
// In the confirm modes the typed text is checked when the user confirms, by
// "OK" or Return, never at each keystroke (each check derives the salted
// hash): a match raises event 52; a wrong text empties the field and says
// "password is incorrect!". Cancel, or Esc, raises event 53. The opener
// listens to both and closes the panel. The panel keeps no password: it asks
// the report, or the opener's check. The fields are masked; "Conceal
// password" starts on and, turned off, shows the text.

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StudentReport;

class StudentPasswordView : public QWidget {
public:
    using Check = std::function<bool(const std::wstring&)>;
    static constexpr const char* kIncorrectMessage = "password is incorrect!";

    explicit StudentPasswordView(QWidget* parent);

    // Confirm mode for a student file: the report's own check; a report
    // without a password can never be matched (only Cancel ends the panel).
    void configureForConfirm(const StudentReport* report);
    // Confirm mode with the check the opener supplies.
    void configureForConfirmWith(Check check);
    // Account mode: the class-service account's password, by the opener's check.
    void configureForOrvellesConfirm(Check check);
    // Entry mode for the current student's report, which the panel then saves.
    void configureForEntry(StudentReport* report);

    // OK and Return in the confirm modes.
    void confirm();
    // Entry mode: Finished (see the .cpp).
    void finished();
    void toggleConcealText();
    void cancel();
    // Saves the current student's file, makes no student current, empties
    // the shown name and closes the panel.
    void signOut();
    std::wstring getPasswordString() const;

    QLineEdit* passwordField() const { return m_password_text_field; }
    QLineEdit* reenterField() const { return m_password_reenter_field; }
    QLabel* confirmLabel() const { return m_confirm_label; }
    QLabel* messageLabel() const { return m_message_label; }
    QCheckBox* concealSwitch() const { return m_conceal_switch; }
    QPushButton* cancelButton() const { return m_cancel_button; }
    QPushButton* okButton() const { return m_ok_button; }
    QPushButton* finishedButton() const { return m_finished_button; }
    QLabel* titleLabel() const { return m_title_label; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildConfirm(const QString& title, Check check);
    QLineEdit* makePasswordField(int y);
    void reenterTextDidChange();
    void storePasswordAndClose(const std::wstring& password);
    void closePanel();
    void showControls();

    Check m_check;
    StudentReport* m_entry_report = nullptr;
    QLabel* m_title_label = nullptr;
    QLineEdit* m_password_text_field = nullptr;
    QLineEdit* m_password_reenter_field = nullptr;
    QLabel* m_confirm_label = nullptr;
    QLabel* m_message_label = nullptr;
    QCheckBox* m_conceal_switch = nullptr;
    QPushButton* m_cancel_button = nullptr;
    QPushButton* m_ok_button = nullptr;
    QPushButton* m_finished_button = nullptr;
    bool m_conceal_text = true;
    bool m_confirmed = false;
};

class StudentPasswordPanel : public QWidget {
public:
    static constexpr const char* kPanelKind = "StudentPasswordPanel";
    explicit StudentPasswordPanel(QWidget* parent = nullptr);
    StudentPasswordView* view() const { return m_view; }
    // Opens a panel in confirm mode with the opener's check as the open
    // panel of its kind at the content rectangle.
    static StudentPasswordPanel* Show(StudentPasswordView::Check check, QWidget* near, const QRectF& bottomLeftContent);
    // Opens a panel with no controls yet; the caller configures its view.
    static StudentPasswordPanel* ShowEmpty(QWidget* near, const QRectF& bottomLeftContent);

private:
    StudentPasswordView* m_view;
};
