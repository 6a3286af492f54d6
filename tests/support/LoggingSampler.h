#pragma once
// A sampler for tests that logs the notes it starts ("start <note> #<handle>")
// and stops ("stop #<handle>"), handing out handles 1, 2, 3 ...

#include "framework/resources/MidiResource.h"

#include <string>
#include <vector>

namespace TestSupport {

class LoggingSampler : public AppEngine::MidiResource {
public:
    std::vector<std::string> log;
    uint32_t nextHandle = 1;
    uint32_t StartNote(int32_t note, int32_t, int32_t, int32_t, int32_t) override
    {
        log.push_back("start " + std::to_string(note) + " #" + std::to_string(nextHandle));
        return nextHandle++;
    }
    void StopChannelNote(uint32_t handle, int32_t, int32_t) override { log.push_back("stop #" + std::to_string(handle)); }
};

} // namespace TestSupport
