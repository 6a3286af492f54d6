/*
 * Parses the text of a strings file into a map and answers lookups from it. The parser's steps
 * share one position, m_at; Parse asks AtEnd, then Entry, and after a malformed entry calls
 * SkipLine and goes round again. AtEnd has to come before Entry, since it moves past blanks and
 * comments to the entry's first character, the place Entry returns to on failure.
 */
#include "platform/strings/StringsTable.h"

#include "platform/paths/Paths.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace Platform {
namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text)
    {
        // A byte order mark would otherwise stand where the first key's quote is expected and make
        // that entry malformed.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_at = 3;
    }

    bool AtEnd()
    {
        SkipSpaceAndComments();
        return m_at >= m_text.size();
    }

    // One `"key" = "value";` entry; nothing when malformed.
    // Malformed: the parser stands at the entry's start again, so that only
    // the entry's own line is skipped.
    std::optional<std::pair<std::string, std::string>> Entry()
    {
        size_t start = m_at;
        auto entry = EntryAt();
        // If "a" = "b" lacks its semicolon, the search for it has already run on to the next
        // line's entry; going back keeps that entry from being skipped.
        if (!entry)
            m_at = start;
        return entry;
    }

    // Stops on the line end, not after it; the next AtEnd takes it as a blank.
    void SkipLine()
    {
        while (m_at < m_text.size() && m_text[m_at] != '\n')
            ++m_at;
    }

private:
    std::optional<std::pair<std::string, std::string>> EntryAt()
    {
        std::optional<std::string> key = Quoted();
        if (!key || !Expect('='))
            return std::nullopt;
        std::optional<std::string> value = Quoted();
        if (!value || !Expect(';'))
            return std::nullopt;
        return std::make_pair(std::move(*key), std::move(*value));
    }

    void SkipSpaceAndComments()
    {
        while (m_at < m_text.size()) {
            char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++m_at;
            } else if (m_text.substr(m_at, 2) == "//") {
                SkipLine();
            } else if (m_text.substr(m_at, 2) == "/*") {
                size_t end = m_text.find("*/", m_at + 2);
                m_at = end == std::string_view::npos ? m_text.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // Blanks and comments before the character are skipped even when it does not match, so the
    // parts of an entry may stand on separate lines.
    bool Expect(char c)
    {
        SkipSpaceAndComments();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::optional<std::string> Quoted()
    {
        if (!Expect('"'))
            return std::nullopt;
        std::string out;
        while (m_at < m_text.size()) {
            char c = m_text[m_at++];
            if (c == '"')
                return out;
            if (c == '\n') {
                --m_at; // an unterminated string ends at its line
                return std::nullopt;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            char e = m_text[m_at++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            // An unknown escape keeps its backslash: \q stays two characters. A backslash before a
            // line end also comes here, so the string goes on over that line end.
            default:
                out.push_back('\\');
                out.push_back(e);
                break;
            }
        }
        return std::nullopt;
    }

    // A view, not a copy: the text must outlive the parser.
    std::string_view m_text;
    size_t m_at = 0;
};

} // namespace

bool StringsTable::Parse(std::string_view text)
{
    m_entries.clear();
    Parser parser(text);
    bool wellFormed = true;
    while (!parser.AtEnd()) {
        auto entry = parser.Entry();
        if (!entry) {
            wellFormed = false;
            // The position is on a character that is neither blank nor line end, so this moves on
            // by at least one and the loop comes to an end.
            parser.SkipLine();
            continue;
        }
        // When a key comes twice, the later value replaces the earlier.
        m_entries[entry->first] = std::move(entry->second);
    }
    return wellFormed;
}

bool StringsTable::LoadFile(const std::string& path)
{
    // Cleared before the file is opened, so that a failed load leaves none of the former entries.
    m_entries.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    return Parse(text);
}

std::string StringsTable::Lookup(const std::string& key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? key : it->second;
}

bool StringsTable::Contains(const std::string& key) const
{
    return m_entries.count(key) != 0;
}

const StringsTable& StringsTable::Main()
{
    static const StringsTable table = [] {
        StringsTable t;
        std::string folder = ResourceFolder();
        // Without this check an empty folder would leave the bare file name, looked up in the
        // current directory.
        if (!folder.empty())
            t.LoadFile(folder + kFileName);
        return t;
    }();
    return table;
}

} // namespace Platform
