/*
 * Keeps two process-wide mutexes and a per-thread depth count, which lets PlayLockGuard nest
 * although a std::mutex must not be locked twice by one thread.
 */
#include "framework/system/PlayRecordLock.h"

std::mutex& GetPlayRecordLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::mutex& GetPlayLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

namespace {
thread_local int t_playLockDepth = 0;
}

PlayLockGuard::PlayLockGuard() : m_outermost(t_playLockDepth == 0)
{
    if (m_outermost)
        GetPlayLock().lock();
    ++t_playLockDepth;
}

PlayLockGuard::~PlayLockGuard()
{
    --t_playLockDepth;
    // Guards must end in reverse order, so that the outermost unlocks last.
    if (m_outermost)
        GetPlayLock().unlock();
}

bool PlayLockGuard::HeldByThisThread() { return t_playLockDepth > 0; }
