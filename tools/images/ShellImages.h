#pragma once

#include <string>
#include <vector>

// The file names of the shell's button and view images, in drawing order.
std::vector<std::string> ShellImageNames();

// Writes the shell's images (transport, score headers and handles, top
// header, bottom and right panels, the plain buttons, the start screen)
// into the folder. Answers how many were written, or -1 after reporting
// what failed.
int WriteShellImages(const std::string& folder);
