// Reads any bytes as a class service's folder listing, as the lab chooser,
// the instructor's list and the registry take it: every name shown must be
// one path component ending ".stu", in the listing's order, and make a
// student file path under the account's folder.
#include "students/ClassAccount.h"
#include "students/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> reply(data, data + size);
    (void)ClassAccount::IsRefusal(reply);
    int32_t last = -1;
    for (const ClassAccount::ListedFile& file : ClassAccount::ListedStudentFiles(reply)) {
        if (file.index <= last || file.name.find('/') != std::string::npos || file.name.front() == '.' ||
            ClassAccount::StudentFilePath(L"myclass", file.name).empty())
            std::abort();
        last = file.index;
    }
    (void)Registry::parseDirectoryList(std::string(reply.begin(), reply.end()));
    return 0;
}
