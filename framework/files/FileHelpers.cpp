/*
 * Loads a text file into a string and lists the files of a folder tree in a repeatable order. The
 * listing checks the top folder once, then a recursive helper gathers, sorts and walks one level
 * at a time into the same vector, so a subfolder's files stand where its name sorts among its
 * neighbours. Errors below that first check skip an entry or cut a level short; they do not fail
 * the call.
 */
#include "framework/files/FileHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool ReadTextFile(const std::string& path, std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "rt");
    if (!file)
        return false;
    std::string bytes;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    text = std::move(bytes);
    return true;
}

namespace {

bool IsExtrasFolder(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "_extras";
}

void ListFolder(const fs::path& folder, std::vector<std::string>& paths)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Names compare by byte value, so "Zebra" comes before "apple".
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return a.path().filename().string() < b.path().filename().string();
              });
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        // Looks at the link itself, not its target: a link back to a parent folder would otherwise
        // count as a folder here and recurse without end.
        fs::file_status own = entry.symlink_status(kindError);
        if (kindError)
            continue;
        if (fs::is_directory(own)) {
            if (!IsExtrasFolder(name))
                ListFolder(entry.path(), paths);
        } else if (!fs::is_directory(entry.status(kindError)) && !kindError) {
            // Files, and links to files; a link to a folder is not followed.
            paths.push_back(entry.path().string());
        }
    }
}

} // namespace

bool ListFilesRecursive(const std::string& folder, std::vector<std::string>& paths)
{
    std::error_code ec;
    // Nothing is appended on failure, and paths already in the vector stay in either case.
    if (!fs::is_directory(folder, ec))
        return false;
    ListFolder(fs::path(folder), paths);
    return true;
}
