#pragma once
// Walking the whole program in a test, offscreen: a test's own home, XDG and
// Documents folders; the program run until a walk has acted in it and then
// quit through its main window's close button, every "save changes?"
// answered "Don't save"; menu items triggered by their titles; the open and
// save panels answered with a path.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMainWindow;

namespace TestSupport {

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

} // namespace TestSupport
