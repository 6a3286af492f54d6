#pragma once
// The student password panel in its confirm mode: "Please enter your
// password", a field compared with the student's password while the user
// types (no OK button), "Conceal password" and Cancel. The typed text that
// matches raises event 52; Cancel raises event 53. The opener listens to both
// and closes the panel. A wrong text raises nothing and shows nothing.

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class StudentPasswordView : public QWidget {
public:
    // `matches` tells whether a text is the password (the report's check).
    StudentPasswordView(std::function<bool(const std::wstring&)> matches, QWidget* parent);

    void controlTextDidChange();
    void toggleConcealText();
    void cancel();
    std::wstring getPasswordString() const;

    QLineEdit* passwordField() const { return m_password_text_field; }
    QCheckBox* concealSwitch() const { return m_conceal_switch; }
    QPushButton* cancelButton() const { return m_cancel_button; }

private:
    std::function<bool(const std::wstring&)> m_matches;
    QLineEdit* m_password_text_field = nullptr;
    QCheckBox* m_conceal_switch = nullptr;
    QPushButton* m_cancel_button = nullptr;
    bool m_conceal_text = true;
};

class StudentPasswordPanel : public QWidget {
public:
    explicit StudentPasswordPanel(std::function<bool(const std::wstring&)> matches, QWidget* parent = nullptr);
    StudentPasswordView* view() const { return m_view; }
    // Opens it as the open panel of its kind at the content rectangle.
    static StudentPasswordPanel* Show(std::function<bool(const std::wstring&)> matches, QWidget* near,
                                      const QRectF& bottomLeftContent);

private:
    StudentPasswordView* m_view;
};
