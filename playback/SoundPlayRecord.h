#pragma once
// The sound export's play record: it plays the song in real time through the
// sampler like a normal play, while a sound-file writer captures what the
// sampler's music device renders into a 16-bit stereo WAVE file at the
// device's rate. It sounds through a sampler of its own on the hub's device,
// and while it captures that device sounds no other sampler's notes, so only
// the song's performance goes into the file. Its Stop ends the performance
// (the notes are released and ring out); FinishFile ends the file; the
// notation controller that runs the export deletes the record afterwards.

#include "playback/PlayRecord.h"

#include <memory>
#include <string>

namespace Platform {
class SoundFileWriter;
}

namespace CantavoCore {

class SoundPlayRecord : public PlayRecord {
public:
    // What the export says while it runs, when its file could not be made,
    // and when the song has nothing to play.
    static constexpr const wchar_t* kExportingMessage = L"Exporting sound file";
    // The failure with the file's name and the system's reason, as the
    // other writers tell theirs.
    static std::wstring WriteFailedMessage(const std::string& path, const std::string& reason);
    static constexpr const wchar_t* kNoBankMessage =
        L"The sound file could not be written: the sound bank could not be loaded.";
    static constexpr const wchar_t* kNothingToPlayMessage =
        L"The song has no notes to play: no sound file was written.";
    // How long the file goes on after the performance while its last notes
    // die away, at most.
    static constexpr uint32_t kLongestTailMs = 2000;
    // How long the output must have been silent for the file to end sooner.
    static constexpr uint32_t kSilenceMs = 50;

    // Takes the hub's sampler's device and creates the file (under a
    // temporary name) on it; without a sampler there is no writer.
    explicit SoundPlayRecord(const std::string& path);
    ~SoundPlayRecord() override;

    // Whether the file was created and the capture can begin.
    bool IsWriterReady() const;
    // Whether the built record plays a note or a chord symbol's pattern.
    bool HasSomethingToPlay() const;
    // Attaches the writer to the device's output; the device then sounds
    // this record's notes only.
    void BeginCapture() override;
    // Ends the performance: nothing more is dispatched and every note is
    // released, so that it dies away into the file; Advance answers ended
    // from now on. Main thread.
    void Stop() override;
    // Whether the device's output has been silent for kSilenceMs (any thread).
    bool IsOutputSilent() const;
    // Ends the run: stops the performance, finishes the file (once) and
    // gives the device back to every sampler, hides the beat marker, stops
    // play scrolling and stops the notation. It fires no event and queues
    // no task. Main thread.
    void FinishFile();

    // How the file ended: still being written, written over the target, or
    // failed (not created, a write or the close failed); the target then
    // keeps its old contents.
    enum class FileState { Writing, Written, Failed };
    FileState GetFileState() const { return m_fileState; }
    // The message of a failed file: WriteFailedMessage of its path and reason.
    std::wstring FailureMessage() const;

private:
    void EndCapture();

    std::unique_ptr<AppEngine::MidiResource> m_sampler;
    std::unique_ptr<Platform::SoundFileWriter> m_writer;
    FileState m_fileState = FileState::Writing;
    std::string m_path;
    std::string m_failureReason;
};

} // namespace CantavoCore
