/*
 * Judges account names and server replies, and builds server paths from the names that pass.
 * StudentFilePath builds on FolderPath, which normalizes a name before judging it; both answer an
 * empty string for anything unusable, so a caller has to test for that. The kept hub account is
 * one string behind Kept, read and replaced as it stands, without normalizing.
 */
#include "students/ClassAccount.h"

#include "platform/settings/UserDefaults.h"
#include "platform/strings/Utf8.h"
#include "students/net/Uploader.h"

#include <algorithm>

namespace ClassAccount {

namespace {

bool EndsWithStu(const std::string& name)
{
    // A bare ".stu" does not count: at least one character must stand before it.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".stu") == 0;
}

} // namespace

bool LabModeOn()
{
    return Platform::UserDefaultsBool(kLabModeSetting).value_or(false) && !Uploader::ConfiguredServer().empty();
}

namespace {

std::wstring& Kept()
{
    static std::wstring account;
    return account;
}

} // namespace

std::wstring HubAccount() { return Kept(); }
void KeepHubAccount(const std::wstring& account) { Kept() = account; }
bool HasValidHubAccount() { return IsValidName(Kept()); }

std::wstring Normalized(const std::wstring& typed)
{
    std::wstring lower = typed;
    for (wchar_t& c : lower)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return lower;
}

bool IsValidName(const std::wstring& account)
{
    // The length is counted in wide characters, before the conversion to UTF-8 can make the name
    // longer.
    return account.size() >= 2 && account.size() <= 31 && Uploader::IsSafePathComponent(Platform::Utf8FromWide(account));
}

std::string FolderPath(const std::wstring& account)
{
    const std::wstring name = Normalized(account);
    if (!IsValidName(name))
        return {};
    return kServiceFolder + Platform::Utf8FromWide(name);
}

std::string StudentFilePath(const std::wstring& account, const std::string& fileName)
{
    const std::string folder = FolderPath(account);
    if (folder.empty() || !Uploader::IsSafePathComponent(fileName) || !EndsWithStu(fileName))
        return {};
    return folder + "/" + fileName;
}

bool IsRefusal(const std::vector<uint8_t>& reply)
{
    static constexpr char kError[] = "ERROR";
    // Only the five letters are compared, not the array's closing null. The size test comes first,
    // so that a short reply is not read past its end.
    return reply.size() >= 5 && std::equal(kError, kError + 5, reply.begin());
}

std::vector<ListedFile> ListedStudentFiles(const std::vector<uint8_t>& reply)
{
    std::vector<ListedFile> files;
    const std::string text(reply.begin(), reply.end());
    if (text.find('\t') == std::string::npos)
        return files;
    int32_t index = 0;
    size_t start = 0;
    // The index counts skipped pieces too: "a.stu", "#x" and "b.stu" between tabs give the indices
    // 0 and 2. After the last piece start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\t', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty() && piece[0] != '.' && piece[0] != '#' && EndsWithStu(piece) &&
            Uploader::IsSafePathComponent(piece))
            files.push_back({index, std::move(piece)});
        ++index;
        start = end + 1;
    }
    return files;
}

} // namespace ClassAccount
