#pragma once

// Runs the program: the Qt application, the main queue and the main window.
int MelvaneMain(int argc, char** argv);
