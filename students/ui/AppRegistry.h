#pragma once
// The program's student registry: the registry with its owner name panel
// over the window. The shell installs it on the hub for the program's run.

#include "students/Registry.h"
#include "students/ui/LabChooseStudentPanel.h"

#include <QPointer>
#include <QWidget>

class AppRegistry : public Registry {
public:
    explicit AppRegistry(QWidget* window = nullptr) : m_window(window) {}
    ~AppRegistry() override;
    QWidget* studentNamePanel() const { return m_panel; }
    LabChooseStudentPanel* labChooser() const { return m_lab_chooser; }
    QWidget* chosenReportPasswordPanel() const { return m_password_panel; }

protected:
    void OpenStudentNamePanel(const std::wstring& account) override;
    void CloseStudentNamePanel() override;
    void OpenLabChooser(const std::wstring& account) override;
    void CloseLabChooser() override;
    void ShowLabChooserMessage(const std::wstring& message) override;
    void OpenChosenReportPassword(const StudentReport& report) override;
    void CloseChosenReportPassword() override;

private:
    QWidget* m_window;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_password_panel;
    QPointer<LabChooseStudentPanel> m_lab_chooser;
};
