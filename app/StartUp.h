#pragma once

#include <QRect>

#include <string>

namespace AppEngine {
class ResourceManager;
}

class InstanceChannel;
class QAction;

class QMainWindow;

// Creates the process's resource manager on the folder (the hub finds it),
// registers the resource folder's extensions and loads the folder.
AppEngine::ResourceManager* StartResources(const std::string& folder);

// The window's View menu with its Page View switch for the current song,
// checked by the song's view each time the menu opens.
QAction* AddViewMenu(QMainWindow& window);

// The main view's panel table learns the panel classes that exist, and
// forgets them again when the program's run ends.
void RegisterPanelClasses();
void UnregisterPanelClasses();

// Runs the program: the Qt application, the main queue and the main window.
int MelvaneMain(int argc, char** argv);
// The program inside the Qt application that exists: installs the main
// queue and the hub, loads the resources, shows the window over the screen's
// free area (or the frame given), launches the edition's activity and runs
// the event loop; after the loop playback stops, the activity is stopped and
// destroyed before the hub is taken away, and the devices close. A song file
// named on the command line is the song the activity opens at its start; a
// missing one leaves the new song and says so.
// A start's channel, when given, brings the paths of later starts: each is
// opened in turn, and the window comes to the front.
int RunProgram(const std::string& songToOpen = std::string(), const QRect& screenFrame = QRect(),
               InstanceChannel* channel = nullptr);
// The primary screen's free area; a zero frame without a screen.
QRect VisibleScreenFrame();
// The Quit command and the close button: the running activity asks about
// unsaved work; false when the user chose to stay, else the event loop ends.
bool AskToQuit();
