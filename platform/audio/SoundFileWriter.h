#pragma once
// The sound-file writer: captures every block the music device renders and
// writes it as 16-bit stereo PCM at the device's rate into a WAVE (or AIFF)
// file. The device's tap pushes the blocks into a lock-free ring, so the
// audio thread never waits; a writer thread of its own drains the ring into
// the file. The file is written without a name in the target's folder and
// only after a clean close linked in under a temporary name and renamed over
// the target, so a failed export, or a process killed while exporting, keeps
// the old file and leaves nothing behind. A file system without unnamed
// files gets the temporary name from the start.
//
// Samples are clipped to the 16-bit range: the sampler has no limiter, and a
// float above 1.0 would otherwise wrap round to a loud click.
//
// Threads: construction, Start, Stop and Close on one thread (the main
// thread); the tap on the audio thread; the writing on the writer's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class MusicDevice;

enum class SoundFileType { Wave, Aiff };

// Where the frames go: the real file through libsndfile, or a test's sink
// (one that fails on purpose, for instance).
class SoundFileSink {
public:
    virtual ~SoundFileSink() = default;
    // Starts the file on the open descriptor, which stays the caller's;
    // false when it cannot be started.
    virtual bool Create(int descriptor, double sampleRate, SoundFileType type) = 0;
    // Appends interleaved stereo frames; false when they were not all written.
    virtual bool Write(const float* interleaved, int64_t frames) = 0;
    // Finishes the file (header and all); false when that failed.
    virtual bool Close() = 0;
};

// The libsndfile sink: 16-bit PCM, two channels, clipping on.
std::unique_ptr<SoundFileSink> MakeSndfileSink();

// What makes the sink of each new writer; the libsndfile sink when none is
// installed. Process-wide, for tests: the guard installs one for its lifetime.
using SoundFileSinkFactory = std::function<std::unique_ptr<SoundFileSink>()>;
class ScopedSoundFileSinkFactory {
public:
    explicit ScopedSoundFileSinkFactory(SoundFileSinkFactory factory);
    ~ScopedSoundFileSinkFactory();
    ScopedSoundFileSinkFactory(const ScopedSoundFileSinkFactory&) = delete;
    ScopedSoundFileSinkFactory& operator=(const ScopedSoundFileSinkFactory&) = delete;

private:
    SoundFileSinkFactory m_previous;
};

// A sound file read back: its format and, when asked for, its samples as
// 16-bit values, interleaved. `ok` false when it is no sound file.
struct SoundFileContents {
    bool ok = false;
    SoundFileType type = SoundFileType::Wave;
    bool pcm16 = false;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t frames = 0;
    std::vector<int16_t> samples;
};
SoundFileContents ReadSoundFile(const std::string& path, bool withSamples = true);

class SoundFileWriter {
public:
    // The frames the ring holds: about six seconds at 44.1 kHz. The writer
    // thread drains it every few milliseconds; a ring that still fills up
    // makes the file incomplete, which counts as a failed write.
    static constexpr int64_t kRingFrames = 1 << 18;

    // Creates the temporary file beside `path` at the device's rate. Not
    // ready when it cannot be created (a missing folder, for instance).
    SoundFileWriter(MusicDevice& device, const std::string& path, SoundFileType type);
    // As Close.
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    bool IsReady() const { return m_ready; }
    const std::string& Path() const { return m_path; }

    // Attaches to the device's output and starts the writer thread: every
    // block rendered from now on goes into the file. Only when ready.
    void Start();
    // Detaches from the device; once it returns, no block of the audio
    // thread is still being taken in.
    void Stop();
    // Stops, writes what is left, finishes the file and renames it over the
    // target. True when the target now holds the complete file; on any
    // failure the temporary file is removed and the old target is kept.
    // Later calls answer the first one's result.
    bool Close();
    // Why the file could not be made or written, as the system says it ("No
    // space left on device"); empty while nothing failed. Main thread, after
    // construction or Close.
    const std::string& FailureReason() const { return m_reason; }

    // Frames taken from the device so far, and whether a write failed or the
    // ring overflowed (any thread).
    int64_t CapturedFrames() const;
    // The frames taken since the last one above kAudibleLevel (-60 dB of
    // full scale): how long the output has been silent (any thread).
    static constexpr float kAudibleLevel = 0.001f;
    int64_t SilentFrames() const;
    bool Failed() const;

private:
    struct Capture;
    void RunWriter();
    void Drain();
    // The unnamed file (or, where there is none, the temporary name) to write.
    void OpenTemporary();
    // Names the complete file as the target; false when that failed.
    bool PublishTemporary();
    // Closes the file and removes the temporary name it still has.
    void DiscardTemporary();

    MusicDevice& m_device;
    std::string m_path;
    std::string m_temporary;
    int m_descriptor = -1;
    bool m_named = false; // the temporary name holds the file
    std::unique_ptr<SoundFileSink> m_sink;
    std::shared_ptr<Capture> m_capture;
    bool m_ready = false;
    bool m_started = false;
    bool m_closed = false;
    bool m_result = false;
    std::string m_reason;
};

} // namespace Platform
