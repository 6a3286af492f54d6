#include "playback/SoundPlayRecord.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"
#include "platform/audio/SoundFileWriter.h"

namespace CantavoCore {

SoundPlayRecord::SoundPlayRecord(const std::string& path)
{
    if (synth)
        m_writer = std::make_unique<Platform::SoundFileWriter>(synth->GetDevice(), path, Platform::SoundFileType::Wave);
    if (!IsWriterReady()) {
        m_writer.reset();
        m_fileState = FileState::Failed;
    }
}

SoundPlayRecord::~SoundPlayRecord() = default;

bool SoundPlayRecord::IsWriterReady() const { return m_writer && m_writer->IsReady(); }

void SoundPlayRecord::BeginCapture()
{
    if (m_writer)
        m_writer->Start();
}

void SoundPlayRecord::Stop()
{
    {
        // A tick may be stepping this record: its note tables change under the play lock.
        PlayLockGuard guard;
        running = 0;
        nextEventTime = kPlayTimeStopped;
        secondaryNextTime = kPlayTimeStopped;
        halted = true;
        secondaryHalted = 1;
    }
    if (m_writer) {
        m_writer->Stop();
        m_fileState = m_writer->Close() ? FileState::Written : FileState::Failed;
        m_writer.reset();
    }
    {
        PlayLockGuard guard;
        ReleaseHangingNotes();
        StopSoundingNotes();
    }
    if (synth)
        synth->AllNotesOff();
    ::HideBeatMarker();
    ::StopPlayScrolling();
    Forward(&NotationReceiver::NotationStop, false);
}

} // namespace CantavoCore
