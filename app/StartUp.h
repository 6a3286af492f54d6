#pragma once

#include <string>

namespace AppEngine {
class ResourceManager;
}

class QAction;
class QMainWindow;

// Creates the process's resource manager on the folder (the hub finds it),
// registers the resource folder's extensions and loads the folder.
AppEngine::ResourceManager* StartResources(const std::string& folder);

// The window's View menu with its Page View switch for the current song,
// checked by the song's view each time the menu opens.
QAction* AddViewMenu(QMainWindow& window);

// Runs the program: the Qt application, the main queue and the main window.
int MelvaneMain(int argc, char** argv);
// The program inside the Qt application that exists: installs the main
// queue and the hub, loads the resources, shows the window, launches the
// edition's activity and runs the event loop; after the loop the activity
// is stopped and destroyed before the hub is taken away. A song file named
// on the command line is the song the activity opens at its start.
int RunProgram(const std::string& songToOpen = std::string());
