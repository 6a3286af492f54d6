// The file handler's load of a chosen student file: it stands with the
// student records, which it makes.

#include "files/FileHandler.h"
#include "platform/strings/Utf8.h"
#include "students/Registry.h"
#include "students/StudentReport.h"

#include <filesystem>

bool FileHandler::LoadStudentReport(const std::string& url)
{
    const std::string path = PathOfURL(url);
    std::vector<uint8_t> data;
    if (path.empty() || !ReadFileData(path, data))
        return false;
    std::unique_ptr<StudentReport> report =
        Registry::ReportFromFileData(data, Platform::WideFromUtf8(std::filesystem::path(path).filename().string()));
    if (!report)
        return false;
    // A protected file becomes current once its password was typed.
    if (Registry* registry = Registry::Get())
        registry->loadChosenReport(std::move(report));
    return true;
}
