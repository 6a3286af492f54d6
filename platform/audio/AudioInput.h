#pragma once
// The default audio input (the microphone) as a stream of mono float
// blocks, handed to a callback on the audio system's own thread. A machine
// without an input device is normal: opening then fails with a status and
// nothing waits.

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

class AudioInputStream {
public:
    // Called on the audio thread with the frames of one mono block.
    using BlockCallback = std::function<void(const float* samples, int32_t frames)>;

    static constexpr int32_t kNoInputDevice = -1;

    AudioInputStream();
    ~AudioInputStream();
    AudioInputStream(const AudioInputStream&) = delete;
    AudioInputStream& operator=(const AudioInputStream&) = delete;

    // Opens and starts the default input at the preferred rate, or at the
    // device's own rate when it refuses that one; a device without a mono
    // input gives the first of two channels. Returns 0 or a failure status
    // (kNoInputDevice when there is no input device).
    int32_t Start(double preferredRate, int32_t framesPerBlock, BlockCallback callback);
    // Stops and closes the stream; returns after the last callback has run.
    void Stop();
    bool IsActive() const;
    // The rate the stream runs at; 0 while stopped.
    double SampleRate() const;
    // Text for a failure status, for the system log.
    static const char* StatusText(int32_t status);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform
