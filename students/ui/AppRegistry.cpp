#include "students/ui/AppRegistry.h"

#include "students/ui/StudentNamePanel.h"

AppRegistry::~AppRegistry() { CloseStudentNamePanel(); }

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
