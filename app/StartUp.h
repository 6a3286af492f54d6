#pragma once

#include <string>

namespace AppEngine {
class ResourceManager;
}

// Creates the process's resource manager on the folder (the hub finds it),
// registers the resource folder's extensions and loads the folder.
AppEngine::ResourceManager* StartResources(const std::string& folder);

// Runs the program: the Qt application, the main queue and the main window.
int MelvaneMain(int argc, char** argv);
// The program inside the Qt application that exists: installs the main
// queue and the hub, loads the resources, shows the window, launches the
// edition's activity and runs the event loop; after the loop the activity
// is stopped and destroyed before the hub is taken away. A song file named
// on the command line is the song the activity opens at its start.
int RunProgram(const std::string& songToOpen = std::string());
