#pragma once
// Lowers the process's file-size limit for the lifetime of the guard, as a
// full disk would refuse a write but without needing one, and puts the limit
// back after. SIGXFSZ is ignored meanwhile, so a write past the limit fails
// with EFBIG ("File too large") instead of ending the process.

#include <sys/resource.h>

#include <csignal>

namespace TestSupport {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &m_savedAction);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        sigaction(SIGXFSZ, &m_savedAction, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    struct sigaction m_savedAction{};
};

} // namespace TestSupport
