#pragma once
// Walking the whole program in a test, offscreen: a test's own home, XDG and
// Documents folders; the program run until a walk has acted in it and then
// quit through its main window's close button, every "save changes?"
// answered "Don't save"; menu items triggered by their titles; the open and
// save panels answered with a path.

#include "app/StartUp.h"
#include "framework/resources/ResourceManager.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/files/FileAccess.h"
#include "tests/support/Eventually.h"
#include "tests/support/OutsideTool.h"
#include "ui/hub/Cantavo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// How long a walk waits for the program to show what it did: long enough for
// a loaded machine, and only a failing walk waits it out.
inline constexpr int kPatientMs = 30000;
// The "Sight reading" exercise, which several walks open.
inline constexpr uint32_t kSightReadingId = 0x4D56010A;

// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and the Documents
// folder in a fresh folder of the test's; what was set before comes back.
class ProgramHome {
public:
    explicit ProgramHome(const std::string& name);
    ~ProgramHome();
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    std::string documents() const { return m_folder + "/Documents"; }

private:
    std::string m_folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_before;
};

// Sends the posted deletions and handles the waiting events, a few times.
void PumpProgram();

QMainWindow* ProgramWindow();

// Triggers the item of that text in the menu of that title; false when there is none.
bool TriggerMenuItem(const std::string& menuTitle, const std::string& itemText);

// Answers the next open panel with the path; false when none opened in time.
bool AnswerOpenPanel(const std::string& path);

// While it lives, every save panel that opens is answered with the path.
class SavePanelAnswer {
public:
    explicit SavePanelAnswer(std::string path);
    ~SavePanelAnswer();
    SavePanelAnswer(const SavePanelAnswer&) = delete;
    SavePanelAnswer& operator=(const SavePanelAnswer&) = delete;
    int answered() const { return m_answered; }

private:
    struct Watch;
    Watch* m_watch;
    int m_answered = 0;
};

// Runs the program until `walk` has acted in it (once the loop runs); then the
// main window's close button quits it. What the run changes in the process
// (the main queue, the resource manager) is put back. The program's result.
int RunWalk(const std::function<void()>& walk);



inline ProgramHome::ProgramHome(const std::string& name) : m_folder(MakeTemporaryFolder(name))
{
    const std::pair<const char*, std::string> own[] = {
        {"HOME", m_folder},
        {"XDG_CONFIG_HOME", m_folder + "/.config"},
        {"XDG_DATA_HOME", m_folder + "/.local/share"},
        {"XDG_CACHE_HOME", m_folder + "/.cache"},
    };
    for (const auto& [variable, value] : own) {
        const char* before = std::getenv(variable);
        m_before.emplace_back(variable, before ? std::optional<std::string>(before) : std::nullopt);
        std::filesystem::create_directories(value);
        setenv(variable, value.c_str(), 1);
    }
    std::filesystem::create_directories(documents());
    Platform::SetDocumentsFolder(documents());
}

inline ProgramHome::~ProgramHome()
{
    Platform::SetDocumentsFolder(std::string());
    for (const auto& [variable, value] : m_before) {
        if (value)
            setenv(variable.c_str(), value->c_str(), 1);
        else
            unsetenv(variable.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

inline void PumpProgram()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

inline QMainWindow* ProgramWindow() { return qobject_cast<QMainWindow*>(Cantavo::cantavo()->mainWindow()); }

inline bool TriggerMenuItem(const std::string& menuTitle, const std::string& itemText)
{
    QMainWindow* window = ProgramWindow();
    if (!window)
        return false;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text().toStdString() == menuTitle && menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text().toStdString() == itemText) {
                    item->trigger();
                    return true;
                }
    return false;
}

namespace ProgramWalkDetail {

inline QFileDialog* VisibleFileDialog(QFileDialog::AcceptMode mode)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible() && dialog->acceptMode() == mode)
            return dialog;
    return nullptr;
}

// The path typed into the panel's name field, as a user may type it.
inline void Choose(QFileDialog* panel, const std::string& path)
{
    if (auto* name = panel->findChild<QLineEdit*>("fileNameEdit"))
        name->setText(QString::fromStdString(path));
    else
        panel->selectFile(QString::fromStdString(path));
}

} // namespace ProgramWalkDetail

inline bool AnswerOpenPanel(const std::string& path)
{
    QFileDialog* panel = nullptr;
    Eventually(
        [&] {
            QCoreApplication::processEvents();
            panel = ProgramWalkDetail::VisibleFileDialog(QFileDialog::AcceptOpen);
            return panel != nullptr;
        },
        30000);
    if (!panel)
        return false;
    ProgramWalkDetail::Choose(panel, path);
    static_cast<QDialog*>(panel)->accept(); // the file dialog's own check of the choice
    return true;
}

// The save panels run in a loop of their own: a timer looks for them there.
struct SavePanelAnswer::Watch {
    QTimer timer;
};

inline SavePanelAnswer::SavePanelAnswer(std::string path) : m_watch(new Watch)
{
    QObject::connect(&m_watch->timer, &QTimer::timeout, [this, path] {
        if (QFileDialog* panel = ProgramWalkDetail::VisibleFileDialog(QFileDialog::AcceptSave)) {
            ProgramWalkDetail::Choose(panel, path);
            static_cast<QDialog*>(panel)->accept(); // the file dialog's own check of the choice
            ++m_answered;
        }
    });
    m_watch->timer.start(20);
}

inline SavePanelAnswer::~SavePanelAnswer() { delete m_watch; }

inline int RunWalk(const std::function<void()>& walk)
{
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                for (QAbstractButton* button : box->buttons())
                    if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                        button->click();
    });
    QTimer::singleShot(0, [&] {
        PumpProgram();
        walk();
        dismiss.start(20);
        if (QMainWindow* window = ProgramWindow())
            window->close();
        else
            QApplication::quit();
    });
    // A walk that left the loop running ends after a while, so a failure cannot hang the run.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QApplication::quit(); });
    safety.start(120000);
    const int result = RunProgram();
    QApplication::processEvents();
    Platform::MainQueue::Install(queueBefore);
    AppEngine::ResourceManager::DestroyInstance();
    return result;
}

} // namespace TestSupport
