/*
 * Opens and closes the registry's panels over one window. Each panel is remembered in a QPointer,
 * which turns null when the panel is destroyed, so a later close or message finds either a live
 * panel or nothing. The name and password panels are shown anew for each request, while the lab
 * chooser is hidden on closing and used again.
 */
#include "students/ui/AppRegistry.h"

#include "students/ui/LabChooseStudentPanel.h"
#include "students/ui/StudentNamePanel.h"
#include "students/ui/StudentPasswordPanel.h"

AppRegistry::~AppRegistry()
{
    CloseStudentNamePanel();
    CloseChosenReportPassword();
    // The chooser goes with the registry it calls.
    delete m_lab_chooser.data();
}

void AppRegistry::OpenStudentNamePanel(const std::wstring& account)
{
    CloseStudentNamePanel();
    StudentNamePanel* panel = StudentNamePanel::Show(StudentNameView::Kind::kOwner, m_window);
    panel->view()->setOrvellesAccount(account);
    m_panel = panel;
}

void AppRegistry::CloseStudentNamePanel()
{
    if (m_panel)
        m_panel->close();
}

void AppRegistry::OpenLabChooser(const std::wstring& account)
{
    // A chooser kept from an earlier opening is reset before it is shown; the account is set after
    // both branches, because the reset would come too late if it followed.
    if (m_lab_chooser) {
        m_lab_chooser->view()->resetToDefaults();
        m_lab_chooser->show();
        m_lab_chooser->raise();
    } else {
        m_lab_chooser = LabChooseStudentPanel::Show(m_window);
    }
    m_lab_chooser->view()->initOrvellesName(account);
}

void AppRegistry::CloseLabChooser()
{
    // Hidden, not deleted: the chooser is reset for the next student, and
    // its own button may be what closes it.
    if (m_lab_chooser)
        m_lab_chooser->hide();
}

void AppRegistry::ShowLabChooserMessage(const std::wstring& message)
{
    if (m_lab_chooser)
        m_lab_chooser->view()->setErrorMessage(message);
}

void AppRegistry::OpenChosenReportPassword(const StudentReport& report)
{
    StudentPasswordPanel* panel = StudentPasswordPanel::ShowEmpty(m_window, QRectF(200, -500, 400, 350));
    panel->view()->configureForConfirm(&report);
    panel->view()->passwordField()->setFocus();
    m_password_panel = panel;
}

void AppRegistry::CloseChosenReportPassword()
{
    if (m_password_panel)
        m_password_panel->close();
}
