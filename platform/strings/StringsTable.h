#pragma once
// The program's table of localised texts: a UTF-8 file of
//     "key" = "value";
// lines in the resource folder. Escapes \" \\ \n \t are understood; /* */
// and // comments and blank lines are skipped. A key the table does not hold
// is its own text.

#include <string>
#include <string_view>
#include <unordered_map>

namespace Platform {

class StringsTable {
public:
    static constexpr const char* kFileName = "Localizable.strings";

    StringsTable() = default;

    // Replaces the table with the entries of the text. Returns false when some
    // entry was malformed: the parser then skips to the next line and keeps
    // every well-formed entry.
    bool Parse(std::string_view text);
    // Parse of a file; false (and an empty table) when it cannot be read.
    bool LoadFile(const std::string& path);

    // The text for key, or the key itself when there is no entry.
    std::string Lookup(const std::string& key) const;
    bool Contains(const std::string& key) const;
    size_t Size() const { return m_entries.size(); }

    // The program's table, read once from the resource folder; empty (so every
    // key is its own text) when the file is missing. Safe from any thread.
    static const StringsTable& Main();

private:
    std::unordered_map<std::string, std::string> m_entries;
};

} // namespace Platform
