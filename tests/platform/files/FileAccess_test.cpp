// Reading whole files: a file is read in its own size, however little
// address space the process has to spare, and one over the limit is refused.

#include "platform/files/FileAccess.h"

#include "tests/support/OutsideTool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process's address space in bytes (VmSize), -1 when unknown.
long long AddressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        long long kilobytes = 0;
        if (field == "VmSize:" && status >> kilobytes)
            return kilobytes * 1024;
    }
    return -1;
}

// Bounds the process's address space for the guard's lifetime.
class ScopedAddressSpaceLimit {
public:
    explicit ScopedAddressSpaceLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~ScopedAddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    bool Set() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

} // namespace

TEST(FileAccess, AFileIsReadInItsOwnSize)
{
    const std::string folder = TestSupport::MakeTemporaryFolder("file-access");
    const std::string small = folder + "/small.bin";
    std::vector<uint8_t> written(1024);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 13 % 251);
    std::ofstream(small, std::ios::binary).write(reinterpret_cast<const char*>(written.data()), 1024);
    // One byte over the limit, sparse: it takes no disk.
    const std::string large = folder + "/large.bin";
    {
        std::ofstream out(large, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(Platform::kLargestReadFile));
        out.put('x');
    }

    std::vector<uint8_t> data;
    std::string reason;
    bool read = false;
    {
        const long long now = AddressSpaceBytes();
        ASSERT_GT(now, 0);
        const ScopedAddressSpaceLimit limit(static_cast<rlim_t>(now + (64ll << 20)));
        ASSERT_TRUE(limit.Set());
        read = Platform::ReadWholeFile(small, data, reason);
    }
    EXPECT_TRUE(read) << reason;
    EXPECT_EQ(data, written);

    EXPECT_FALSE(Platform::ReadWholeFile(large, data, reason));
    EXPECT_EQ(reason, "the file is too large");
    EXPECT_TRUE(data.empty());
    std::filesystem::remove_all(folder);
}
