#pragma once
// Names and replies of a class account on the class service: the account
// name as it is requested, the account's server folder, and the student
// files an account's folder listing shows. Everything here comes from the
// server or the user and is judged before it becomes a path.

#include <cstdint>
#include <string>
#include <vector>

namespace ClassAccount {

// The class service's folder of all accounts.
inline constexpr const char* kServiceFolder = "vornel3/orvelles/";

// Lab mode, where students keep their files in a class account: a setting,
// off unless set, that acts only with the class service's server configured.
inline constexpr const char* kLabModeSetting = "LabMode";
bool LabModeOn();

// The class-service account the hub keeps (the hub's SetOrvellesAccount
// stores it here, below the hub, where uploads and the chooser read it);
// empty when none. Main thread only.
std::wstring HubAccount();
void KeepHubAccount(const std::wstring& account);
// The hub's account is valid (IsValidName).
bool HasValidHubAccount();

// The name as it is requested: lower case (ASCII letters; other characters
// as typed).
std::wstring Normalized(const std::wstring& typed);
// One path component of 2 to 31 characters without '"', "\\", control
// characters or a leading ".".
bool IsValidName(const std::wstring& account);
// "vornel3/orvelles/" and the normalized account; empty for an invalid one.
std::string FolderPath(const std::wstring& account);
// The folder, "/" and the file name; empty when either is unusable.
std::string StudentFilePath(const std::wstring& account, const std::string& fileName);

// Whether the reply is the script's refusal (it begins with "ERROR").
bool IsRefusal(const std::vector<uint8_t>& reply);

// A student file of a listing, with the position of its piece among all the
// listing's pieces (skipped ones included).
struct ListedFile {
    int32_t index = 0;
    std::string name;
};
// The listing's pieces split at tabs: none without a tab; empty pieces and
// those beginning with "." or "#" (hidden files, folders) are skipped, and so
// is any that is not one path component ending ".stu" (the name becomes a
// local file name).
std::vector<ListedFile> ListedStudentFiles(const std::vector<uint8_t>& reply);

} // namespace ClassAccount
