#pragma once
// A manual clock installed as the program's clock for the lifetime of the
// object, so timers move only when a test advances it.

#include "platform/dispatch/Clock.h"

namespace TestSupport {

class InstalledManualClock : public Platform::ManualClock {
public:
    InstalledManualClock() { Platform::InstallClock(this); }
    ~InstalledManualClock() override { Platform::InstallClock(nullptr); }
    InstalledManualClock(const InstalledManualClock&) = delete;
    InstalledManualClock& operator=(const InstalledManualClock&) = delete;
};

} // namespace TestSupport
