#pragma once

#include <string>

// Writes the root chooser's images, "cflatnote.png" to "bsharpnote.png":
// the letter and its accidental sign. Answers how many were written, or -1
// after reporting what failed.
int WriteChordRootImages(const std::string& folder);

// Writes the play-pattern chooser's images, "playpattern201.png" to
// "playpattern225.png": each pattern song of the folder ("SonG201.mv3" ...)
// drawn by the score's own staff drawing with the folder's glyphs, fitted
// into the left half of a chooser row. Answers how many were written, or -1
// after reporting what failed.
int WriteChordPatternImages(const std::string& folder);
