#pragma once

#include <string>

// Writes every tool button image of the tool table, and the palettes'
// dismiss button images, into the folder, which already holds the score
// glyph files they are drawn from. Answers how many images were written,
// or -1 after reporting what failed.
int WriteToolImages(const std::string& folder);
