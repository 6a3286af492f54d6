#pragma once
// Whole-file reads and writes of the user's files, and the user's Documents
// folder. A write replaces the file only once every byte is on disk, so a
// failed write leaves the old file as it was.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Files above this size are refused: the program's own files are far
// smaller, and a read blocks the main thread.
constexpr uint64_t kLargestReadFile = 64ull * 1024 * 1024;

// Reads a regular file whole. False, with a reason for the user, when it is
// missing, not a regular file (a folder or a pipe that would block), larger
// than kLargestReadFile, empty or unreadable.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& reason);

// Replaces the file's contents: written beside it, flushed, then renamed
// over it, keeping its permissions and following a symbolic link to the real
// file. False, with a reason for the user (for a failed write the system's:
// "No space left on device", "File too large"), when nothing was replaced.
bool ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& data, std::string& reason);

// The user's Documents folder, without a final "/"; empty when there is
// none. Tests point it elsewhere with SetDocumentsFolder (empty: the user's again).
std::string DocumentsFolder();
void SetDocumentsFolder(const std::string& folder);

} // namespace Platform
