/*
 * Plays a built song once through a sampler of its own while a writer takes down what the device
 * puts out. The constructor settles at once whether there can be a file; BeginCapture then claims
 * the device for this sampler and starts the writer. Stop ends only the notes, so the writer goes
 * on taking their decay until FinishFile closes the file. m_fileState leaves Writing in the
 * constructor on failure or in FinishFile, and m_writer is null from then on.
 */
#include "playback/SoundPlayRecord.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"
#include "platform/audio/MusicDevice.h"
#include "platform/audio/SoundFileWriter.h"
#include "platform/strings/Utf8.h"

#include <filesystem>

namespace CantavoCore {

SoundPlayRecord::SoundPlayRecord(const std::string& path) : m_path(path)
{
    // The sampler found in synth is used only for its device. The device is taken before synth is
    // turned to the private sampler, through which the song's notes then sound.
    if (synth) {
        Platform::MusicDevice& device = synth->GetDevice();
        m_sampler = std::make_unique<AppEngine::MidiResource>();
        m_sampler->Initialize();
        m_sampler->SetDevice(&device);
        synth = m_sampler.get();
        m_writer = std::make_unique<Platform::SoundFileWriter>(device, path, Platform::SoundFileType::Wave);
    }
    // The reason is copied out before the reset, which destroys the writer that holds it.
    if (!IsWriterReady()) {
        m_failureReason = m_writer ? m_writer->FailureReason() : "there is no sound device";
        m_writer.reset();
        m_fileState = FileState::Failed;
    }
}

SoundPlayRecord::~SoundPlayRecord()
{
    // The capturing pointer is withdrawn while m_sampler still exists: members are destroyed after
    // this body, and the pointer would outlive its sampler.
    EndCapture();
    // The notes of a record that goes go with it.
    synth = nullptr;
}

std::wstring SoundPlayRecord::WriteFailedMessage(const std::string& path, const std::string& reason)
{
    std::wstring message = L"The sound file could not be written to \u201C" +
                           Platform::WideFromUtf8(std::filesystem::path(path).filename().string()) + L"\u201D";
    if (!reason.empty())
        message += L": " + Platform::WideFromUtf8(reason);
    return message + L". Nothing there was changed.";
}

std::wstring SoundPlayRecord::FailureMessage() const { return WriteFailedMessage(m_path, m_failureReason); }

bool SoundPlayRecord::IsWriterReady() const { return m_writer && m_writer->IsReady(); }

bool SoundPlayRecord::HasSomethingToPlay() const
{
    for (int32_t slot = 0; slot < GetSlotCount(); ++slot)
        for (const PlayEvent* e = GetEventsAt(slot); e; e = e->next) {
            if (e->kind == kPlayEventNoteOn && !(e->itemFlags & kPlayEventSilent))
                return true;
            if (e->kind == kPlayEventChord && e->pattern)
                return true;
        }
    return false;
}

void SoundPlayRecord::BeginCapture()
{
    if (!m_writer)
        return;
    AppEngine::MidiResource::SetCapturingSampler(m_sampler.get());
    m_writer->Start();
}

void SoundPlayRecord::Stop()
{
    // A tick may be stepping this record: its note tables change under the play lock.
    PlayLockGuard guard;
    running = 0;
    nextEventTime = kPlayTimeStopped;
    secondaryNextTime = kPlayTimeStopped;
    halted = true;
    secondaryHalted = 1;
    ReleaseHangingNotes();
    StopSoundingNotes();
}

bool SoundPlayRecord::IsOutputSilent() const
{
    // Without a writer nothing is left to wait for, so the output counts as silent.
    if (!m_writer || !m_sampler)
        return true;
    const double rate = m_sampler->GetDevice().SampleRate();
    // Milliseconds become frames at the device's rate: at 44100 frames a second, 50 ms are 2205
    // silent frames.
    return static_cast<double>(m_writer->SilentFrames()) >= rate * kSilenceMs / 1000.0;
}

void SoundPlayRecord::EndCapture()
{
    // A claim that another sampler has made in the meantime is left alone.
    if (m_sampler && AppEngine::MidiResource::GetCapturingSampler() == m_sampler.get())
        AppEngine::MidiResource::SetCapturingSampler(nullptr);
}

void SoundPlayRecord::FinishFile()
{
    Stop();
    if (m_writer) {
        // What the pump still owes up to now belongs in the file.
        if (m_sampler)
            m_sampler->GetDevice().CatchUp();
        m_writer->Stop();
        m_fileState = m_writer->Close() ? FileState::Written : FileState::Failed;
        m_failureReason = m_writer->FailureReason();
        // With the writer gone, a second call skips this block and leaves the state and the reason
        // as they were.
        m_writer.reset();
    }
    EndCapture();
    if (synth)
        synth->AllNotesOff();
    ::HideBeatMarker();
    ::StopPlayScrolling();
    Forward(&NotationReceiver::NotationStop, false);
}

} // namespace CantavoCore
