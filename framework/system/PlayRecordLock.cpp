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
