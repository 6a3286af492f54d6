#pragma once

#include <string>

// Writes the root chooser's images, "cflatnote.png" to "bsharpnote.png":
// the letter and its accidental sign. Answers how many were written, or -1
// after reporting what failed.
int WriteChordRootImages(const std::string& folder);
