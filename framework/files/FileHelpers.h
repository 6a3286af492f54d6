#pragma once
// The two file-system helpers of the resource manager.

#include <string>
#include <vector>

// The file's bytes up to its first 0 byte; false when it cannot be opened.
bool ReadTextFile(const std::string& path, std::string& text);

// Appends the full path of every file below the folder, at any depth, sorted
// by name within each folder so the result does not depend on the file system.
// Hidden files and folders (names starting with '.') are skipped, and a folder
// named "_extras" (any case) is not entered. False when the folder cannot be
// read.
bool ListFilesRecursive(const std::string& folder, std::vector<std::string>& paths);
