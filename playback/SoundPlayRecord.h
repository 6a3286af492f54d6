#pragma once
// The sound export's play record: it plays the song in real time through the
// sampler like a normal play, while a sound-file writer captures what the
// sampler's music device renders into a 16-bit stereo WAVE file at the
// device's rate. Its Stop finishes the file; the notation controller that
// runs the export deletes the record afterwards.

#include "playback/PlayRecord.h"

#include <memory>
#include <string>

namespace Platform {
class SoundFileWriter;
}

namespace CantavoCore {

class SoundPlayRecord : public PlayRecord {
public:
    // What the export says while it runs, and when its file could not be made.
    static constexpr const wchar_t* kExportingMessage = L"Exporting sound file";
    static constexpr const wchar_t* kWriteFailedMessage = L"The sound file could not be written.";
    static constexpr const wchar_t* kNoBankMessage =
        L"The sound file could not be written: the sound bank could not be loaded.";

    // Takes the hub's sampler and creates the file (under a temporary name)
    // on its music device; without a sampler there is no writer.
    explicit SoundPlayRecord(const std::string& path);
    ~SoundPlayRecord() override;

    // Whether the file was created and the capture can begin.
    bool IsWriterReady() const;
    // Attaches the writer to the device's output.
    void BeginCapture() override;
    // Ends the run: finishes the file (once), stops every note, hides the
    // beat marker, stops play scrolling and stops the notation. It fires no
    // event and queues no task. Main thread.
    void Stop() override;

    // How the file ended: still being written, written over the target, or
    // failed (not created, a write or the close failed); the target then
    // keeps its old contents.
    enum class FileState { Writing, Written, Failed };
    FileState GetFileState() const { return m_fileState; }

private:
    std::unique_ptr<Platform::SoundFileWriter> m_writer;
    FileState m_fileState = FileState::Writing;
};

} // namespace CantavoCore
