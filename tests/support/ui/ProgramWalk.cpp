/*
 * Runs the real program inside a test and steers it from its own event loop. RunWalk posts the
 * walk, enters RunProgram and gets control back once the loop has ended; the walk then uses the
 * menu and panel helpers from within that loop. The helpers find their targets through the Cantavo
 * hub or the application's list of top-level widgets, so a QApplication must exist. ProgramHome is
 * created before RunWalk and outlives it, so that the run finds the test's folders in the
 * environment.
 */
#include "tests/support/ui/ProgramWalk.h"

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

namespace TestSupport {

namespace {
// The limit AnswerOpenPanel gives Eventually while it waits for a panel to show.
constexpr int kPatientMs = 30000;
} // namespace

ProgramHome::ProgramHome(const std::string& name) : m_folder(MakeTemporaryFolder(name))
{
    // HOME is the fresh folder itself and the XDG folders lie inside it, so removing m_folder
    // clears them all.
    const std::pair<const char*, std::string> own[] = {
        {"HOME", m_folder},
        {"XDG_CONFIG_HOME", m_folder + "/.config"},
        {"XDG_DATA_HOME", m_folder + "/.local/share"},
        {"XDG_CACHE_HOME", m_folder + "/.cache"},
    };
    for (const auto& [variable, value] : own) {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // from getenv. An absent variable is kept as nullopt, so it stays distinct from one that
        // was set but empty.
        const char* before = std::getenv(variable);
        m_before.emplace_back(variable, before ? std::optional<std::string>(before) : std::nullopt);
        std::filesystem::create_directories(value);
        setenv(variable, value.c_str(), 1);
    }
    std::filesystem::create_directories(documents());
    Platform::SetDocumentsFolder(documents());
}

ProgramHome::~ProgramHome()
{
    Platform::SetDocumentsFolder(std::string());
    for (const auto& [variable, value] : m_before) {
        if (value)
            setenv(variable.c_str(), value->c_str(), 1);
        else
            unsetenv(variable.c_str());
    }
    // The overload with an error code reports a failed removal there; a filesystem error thrown
    // out of a destructor would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void PumpProgram()
{
    // Deletions asked for with deleteLater are sent explicitly, as processEvents alone may leave
    // them waiting. Handling events can post further ones, hence several rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Null when the hub has no main window or when it is not a QMainWindow; callers must check.
QMainWindow* ProgramWindow() { return qobject_cast<QMainWindow*>(Cantavo::cantavo()->mainWindow()); }

bool TriggerMenuItem(const std::string& menuTitle, const std::string& itemText)
{
    QMainWindow* window = ProgramWindow();
    if (!window)
        return false;
    // Titles must match exactly, with any "&" mnemonic they hold, and only direct items of a top
    // menu are searched, not submenus.
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text().toStdString() == menuTitle && menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text().toStdString() == itemText) {
                    item->trigger();
                    return true;
                }
    return false;
}

namespace {

// The accept mode keeps open and save panels apart, so neither helper answers the other's. Hidden
// dialogs are passed over, as a closed one may still be in the list.
QFileDialog* VisibleFileDialog(QFileDialog::AcceptMode mode)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible() && dialog->acceptMode() == mode)
            return dialog;
    return nullptr;
}

// The path typed into the panel's name field, as a user may type it.
void Choose(QFileDialog* panel, const std::string& path)
{
    // Qt's own file dialog names its line edit "fileNameEdit"; a dialog without that child gets
    // the path through selectFile.
    if (auto* name = panel->findChild<QLineEdit*>("fileNameEdit"))
        name->setText(QString::fromStdString(path));
    else
        panel->selectFile(QString::fromStdString(path));
}

} // namespace

bool AnswerOpenPanel(const std::string& path)
{
    QFileDialog* panel = nullptr;
    Eventually(
        [&] {
            // This wait holds up the loop that called it, so events are handled here; otherwise
            // the panel could not appear.
            QCoreApplication::processEvents();
            panel = VisibleFileDialog(QFileDialog::AcceptOpen);
            return panel != nullptr;
        },
        kPatientMs);
    if (!panel)
        return false;
    Choose(panel, path);
    // QFileDialog makes accept protected, but it is public and virtual in QDialog, so the cast
    // still reaches the file dialog's version.
    static_cast<QDialog*>(panel)->accept(); // the file dialog's own check of the choice
    return true;
}

// The save panels run in a loop of their own: a timer looks for them there.
struct SavePanelAnswer::Watch {
    QTimer timer;
};

SavePanelAnswer::SavePanelAnswer(std::string path) : m_watch(new Watch)
{
    QObject::connect(&m_watch->timer, &QTimer::timeout, [this, path] {
        if (QFileDialog* panel = VisibleFileDialog(QFileDialog::AcceptSave)) {
            Choose(panel, path);
            static_cast<QDialog*>(panel)->accept(); // the file dialog's own check of the choice
            ++m_answered;
        }
    });
    m_watch->timer.start(20);
}

// Deleting the timer also drops its connection, so the callback cannot run with a dead `this`.
SavePanelAnswer::~SavePanelAnswer() { delete m_watch; }

int RunWalk(const std::function<void()>& walk)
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
    // The references captured here stay valid because RunProgram returns before these locals go.
    QTimer::singleShot(0, [&] {
        PumpProgram();
        walk();
        // Started before close(), which may ask its question in a nested loop and not return until
        // a button is clicked. Message boxes shown during the walk are left to the walk.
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
    // Remaining events are handled before the earlier queue is put back.
    QApplication::processEvents();
    Platform::MainQueue::Install(queueBefore);
    AppEngine::ResourceManager::DestroyInstance();
    return result;
}

} // namespace TestSupport
