#include "platform/audio/SoundFileWriter.h"

#include "platform/audio/MusicDevice.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

namespace {

class SndfileSink final : public SoundFileSink {
public:
    ~SndfileSink() override { Close(); }

    bool Create(int descriptor, double sampleRate, SoundFileType type) override
    {
        SF_INFO info{};
        info.samplerate = static_cast<int>(std::lround(sampleRate));
        info.channels = 2;
        info.format = (type == SoundFileType::Aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
        // The descriptor stays the writer's: it links the file in afterwards.
        m_file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
        if (!m_file)
            return false;
        sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return true;
    }

    bool Write(const float* interleaved, int64_t frames) override
    {
        return m_file && sf_writef_float(m_file, interleaved, frames) == frames;
    }

    bool Close() override
    {
        if (!m_file)
            return false;
        const int error = sf_close(m_file);
        m_file = nullptr;
        return error == 0;
    }

private:
    SNDFILE* m_file = nullptr;
};

std::mutex g_factoryMutex;
SoundFileSinkFactory g_factory;

// The name under which the process reaches an open file.
std::string ProcessPathOf(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// The system's words for an error number, or the plain reason without one.
std::string SystemReason(int error, const char* plain)
{
    return error != 0 ? std::generic_category().message(error) : std::string(plain);
}

std::unique_ptr<SoundFileSink> MakeSink()
{
    std::lock_guard<std::mutex> guard(g_factoryMutex);
    return g_factory ? g_factory() : MakeSndfileSink();
}

} // namespace

std::unique_ptr<SoundFileSink> MakeSndfileSink() { return std::make_unique<SndfileSink>(); }

SoundFileContents ReadSoundFile(const std::string& path, bool withSamples)
{
    SoundFileContents contents;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return contents;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    contents.ok = major == SF_FORMAT_WAV || major == SF_FORMAT_AIFF;
    contents.type = major == SF_FORMAT_AIFF ? SoundFileType::Aiff : SoundFileType::Wave;
    contents.pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    contents.sampleRate = info.samplerate;
    contents.channels = info.channels;
    contents.frames = info.frames;
    if (withSamples && contents.ok && info.channels > 0) {
        contents.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        const sf_count_t read = sf_readf_short(file, contents.samples.data(), info.frames);
        contents.samples.resize(static_cast<size_t>(std::max<sf_count_t>(read, 0)) *
                                static_cast<size_t>(info.channels));
    }
    sf_close(file);
    return contents;
}

ScopedSoundFileSinkFactory::ScopedSoundFileSinkFactory(SoundFileSinkFactory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryMutex);
    m_previous = std::exchange(g_factory, std::move(factory));
}

ScopedSoundFileSinkFactory::~ScopedSoundFileSinkFactory()
{
    std::lock_guard<std::mutex> guard(g_factoryMutex);
    g_factory = std::move(m_previous);
}

// What the device's tap and the writer thread share. The tap may outlive the
// writer (the device keeps a replaced tap until it goes), so the tap holds
// this and never the writer.
struct SoundFileWriter::Capture {
    std::vector<float> ring = std::vector<float>(2 * kRingFrames);
    // Frame counts since the start: the tap advances the first, the writer the second.
    std::atomic<int64_t> written{0};
    std::atomic<int64_t> read{0};
    std::atomic<bool> open{false};
    std::atomic<int32_t> inside{0};
    std::atomic<bool> failed{false};
    // Why: the ring ran over, or the system's error number of a failed write.
    std::atomic<bool> overflowed{false};
    std::atomic<int> writeError{0};
    // Frames taken up to the end of the last block with an audible sample.
    std::atomic<int64_t> audibleUntil{0};

    // The writer thread's sleep, cut short when it is told to finish.
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;

    // The audio thread: never waits, never allocates.
    void Take(const float* left, const float* right, int32_t frames)
    {
        inside.fetch_add(1);
        if (open.load() && frames > 0) {
            const int64_t w = written.load(std::memory_order_relaxed);
            const int64_t r = read.load(std::memory_order_acquire);
            if (frames > kRingFrames - (w - r)) {
                overflowed.store(true);
                failed.store(true);
            } else {
                bool audible = false;
                for (int32_t i = 0; i < frames; ++i) {
                    const auto slot = static_cast<size_t>((w + i) % kRingFrames) * 2;
                    ring[slot] = left[i];
                    ring[slot + 1] = right[i];
                    audible = audible || std::fabs(left[i]) > kAudibleLevel || std::fabs(right[i]) > kAudibleLevel;
                }
                if (audible)
                    audibleUntil.store(w + frames, std::memory_order_relaxed);
                written.store(w + frames, std::memory_order_release);
            }
        }
        inside.fetch_sub(1);
    }
};

SoundFileWriter::SoundFileWriter(MusicDevice& device, const std::string& path, SoundFileType type)
    : m_device(device), m_path(path), m_capture(std::make_shared<Capture>())
{
    // Beside the target, so the rename that replaces it stays on one file system.
    m_temporary = path + ".exporting";
    OpenTemporary();
    if (m_descriptor < 0) {
        m_reason = SystemReason(errno, "the file could not be created");
        DiscardTemporary();
        return;
    }
    m_sink = MakeSink();
    errno = 0;
    m_ready = m_sink && m_sink->Create(m_descriptor, device.SampleRate(), type);
    if (!m_ready) {
        m_reason = SystemReason(errno, "the sound file could not be started");
        DiscardTemporary();
    }
}

void SoundFileWriter::OpenTemporary()
{
    // A file without a name in the target's folder: a process killed while
    // writing leaves nothing behind. It gets a name only once complete.
    std::string folder = std::filesystem::path(m_path).parent_path().string();
    if (folder.empty())
        folder = ".";
    m_descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // Naming it later goes through /proc: without it the file could never
    // be linked in.
    if (m_descriptor >= 0 && ::access(ProcessPathOf(m_descriptor).c_str(), F_OK) != 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    m_named = m_descriptor < 0;
    // File systems without unnamed files: the temporary name from the start.
    if (m_named)
        m_descriptor = ::open(m_temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool SoundFileWriter::PublishTemporary()
{
    if (!m_named) {
        // A temporary name an earlier export left behind is in the way.
        ::unlink(m_temporary.c_str());
        if (::linkat(AT_FDCWD, ProcessPathOf(m_descriptor).c_str(), AT_FDCWD, m_temporary.c_str(),
                     AT_SYMLINK_FOLLOW) != 0)
            return false;
        m_named = true;
    }
    return ::rename(m_temporary.c_str(), m_path.c_str()) == 0;
}

void SoundFileWriter::DiscardTemporary()
{
    if (m_named)
        ::unlink(m_temporary.c_str());
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

SoundFileWriter::~SoundFileWriter() { Close(); }

void SoundFileWriter::Start()
{
    if (!m_ready || m_started || m_closed)
        return;
    m_started = true;
    Capture& capture = *m_capture;
    capture.open = true;
    capture.thread = std::thread([this] { RunWriter(); });
    std::shared_ptr<Capture> shared = m_capture;
    m_device.SetTap([shared](const float* left, const float* right, int32_t frames) {
        shared->Take(left, right, frames);
    });
}

void SoundFileWriter::Stop()
{
    if (!m_started || !m_capture->open.load())
        return;
    m_device.SetTap(nullptr);
    // A block that entered the old tap before this sees the ring still open;
    // one that enters after sees it closed. Wait for the first kind to leave.
    m_capture->open = false;
    while (m_capture->inside.load() != 0)
        std::this_thread::yield();
}

void SoundFileWriter::RunWriter()
{
    Capture& capture = *m_capture;
    std::unique_lock<std::mutex> lock(capture.mutex);
    while (!capture.quit) {
        capture.wake.wait_for(lock, std::chrono::milliseconds(5));
        lock.unlock();
        Drain();
        lock.lock();
    }
}

void SoundFileWriter::Drain()
{
    Capture& capture = *m_capture;
    int64_t r = capture.read.load(std::memory_order_relaxed);
    const int64_t w = capture.written.load(std::memory_order_acquire);
    while (r < w) {
        const int64_t start = r % kRingFrames;
        const int64_t frames = std::min(w - r, kRingFrames - start);
        // After a failure nothing more is written: the file is lost anyway.
        if (!capture.failed.load()) {
            errno = 0;
            if (!m_sink->Write(&capture.ring[static_cast<size_t>(start) * 2], frames)) {
                capture.writeError = errno;
                capture.failed = true;
            }
        }
        r += frames;
        capture.read.store(r, std::memory_order_release);
    }
}

bool SoundFileWriter::Close()
{
    if (m_closed)
        return m_result;
    m_closed = true;
    if (!m_ready)
        return m_result = false;
    Stop();
    Capture& capture = *m_capture;
    if (capture.thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(capture.mutex);
            capture.quit = true;
        }
        capture.wake.notify_all();
        capture.thread.join();
    }
    Drain();
    // A writer never started captured nothing: an empty file must not
    // replace the old one.
    errno = 0;
    const bool closed = m_sink->Close();
    const int closeError = errno;
    const bool complete = closed && m_started && !capture.failed.load();
    errno = 0;
    const bool published = complete && PublishTemporary();
    if (!m_started)
        m_reason = "the export never began";
    else if (capture.overflowed.load())
        m_reason = "the sound came faster than it could be written";
    else if (capture.failed.load())
        m_reason = SystemReason(capture.writeError.load(), "the sound could not be written in full");
    else if (!closed)
        m_reason = SystemReason(closeError, "the sound file could not be finished");
    else if (!published)
        m_reason = SystemReason(errno, "the file could not be put in place");
    if (published)
        m_named = false; // the name is the target's now
    DiscardTemporary();
    // The tap stays installed in the device's keep until the device goes,
    // but it sees the ring closed for good: the samples need not stay.
    std::vector<float>().swap(capture.ring);
    return m_result = published;
}

int64_t SoundFileWriter::CapturedFrames() const { return m_capture->written.load(); }

int64_t SoundFileWriter::SilentFrames() const
{
    return m_capture->written.load() - m_capture->audibleUntil.load();
}

bool SoundFileWriter::Failed() const { return m_capture->failed.load(); }

} // namespace Platform
