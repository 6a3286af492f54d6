#include "framework/resources/MidiResource.h"

#include "framework/bridge/BridgeForwards.h"
#include "platform/audio/MusicDevice.h"

namespace AppEngine {
namespace {

// Cents added to program 0's notes (the piano), by sounding MIDI note, to
// even out the bank's tuning there.
int32_t CorrectionCents(int32_t note)
{
    switch (note) {
    case 48: return -2;
    case 49: return -3;
    case 50: return -5;
    case 51: return -6;
    case 52: return -4;
    case 53: return -2;
    case 58: return -4;
    case 60: return 3;
    case 61: return -1;
    case 63: return -4;
    case 64: return -2;
    default: return 0;
    }
}

// Process-wide, so that no two samplers on the shared device hand out one
// handle, and no handle comes back within a run of fewer than two billion notes.
std::atomic<uint32_t> g_nextHandle{MidiResource::kFirstLocalHandle};

// The sampler whose notes alone the shared device sounds while a sound
// export captures its output; none otherwise.
std::atomic<const MidiResource*> g_capturingSampler{nullptr};

uint32_t NextLocalHandle()
{
    uint32_t handle = g_nextHandle.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = handle >= MidiResource::kLastLocalHandle ? MidiResource::kFirstLocalHandle : handle + 1;
    } while (!g_nextHandle.compare_exchange_weak(handle, next, std::memory_order_relaxed));
    return handle;
}

} // namespace

void MidiResource::Load(const char* /*path*/)
{
    Initialize();
}

void MidiResource::Initialize()
{
    // A suspended sampler gives its pause of the shared output back first.
    Resume();
    suspended = false;
    externalOutput = false;
    name.clear();
    initialized = true;
}

int32_t MidiResource::ProgramZeroCorrection(int32_t note)
{
    return CorrectionCents(note);
}

Platform::MusicDevice& MidiResource::GetDevice()
{
    return ownDevice ? *ownDevice : Platform::MusicDevice::Shared();
}

std::string MidiResource::TakeSilentPlayMessage()
{
    return GetDevice().TakeFirstProblem();
}

uint32_t MidiResource::StartNote(int32_t midiNote, int32_t velocity, int32_t cents, int32_t instrument,
                                 int32_t channel)
{
    const int32_t note = midiNote + ::GetPitchOffset();
    if (externalOutput.load()) {
        // Anything outside a MIDI data byte would turn into another message
        // (note 0 at A = 415 would send 0xFF, a System Reset).
        if (note < 0 || note > 127 || velocity < 1 || velocity > 127)
            return 0;
        const auto ch = static_cast<uint8_t>(channel & 15);
        SendExternalNoteEvent(static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(note),
                              static_cast<uint8_t>(velocity));
        return static_cast<uint32_t>(note) * 65536u + ch;
    }
    // A note of anyone else would be written into the export's file.
    if (const MidiResource* capturing = g_capturingSampler.load(); capturing && capturing != this)
        return 0;
    const bool percussion = instrument < 1 || instrument > 127;
    const int32_t program = percussion ? Platform::MusicDevice::kChannelKit : instrument - 1;
    const int32_t group = percussion ? kPercussionChannel : channel;
    const int32_t offset = cents + (program == 0 ? CorrectionCents(note) : 0);
    const uint32_t handle = NextLocalHandle();
    if (!GetDevice().StartNote(handle, program, group, note, velocity, offset))
        return 0;
    return handle;
}

void MidiResource::SetCapturingSampler(const MidiResource* sampler)
{
    g_capturingSampler.store(sampler);
}

const MidiResource* MidiResource::GetCapturingSampler()
{
    return g_capturingSampler.load();
}

void MidiResource::StopByHandle(uint32_t handle, int32_t externalChannel)
{
    if (handle >= kFirstLocalHandle) {
        GetDevice().StopNote(handle);
        return;
    }
    if (handle == 0 || handle >= kExternalHandleLimit)
        return;
    SendExternalNoteEvent(static_cast<uint8_t>(0x80 | (externalChannel & 15)),
                          static_cast<uint8_t>((handle >> 16) & 127), 0);
}

void MidiResource::StopNote(uint32_t handle)
{
    StopByHandle(handle, static_cast<int32_t>(handle & 15));
}

void MidiResource::StopInstrumentNote(uint32_t handle, int32_t /*instrument*/)
{
    StopByHandle(handle, static_cast<int32_t>(handle & 15));
}

void MidiResource::StopChannelNote(uint32_t handle, int32_t /*instrument*/, int32_t channel)
{
    StopByHandle(handle, channel);
}

void MidiResource::AllNotesOff()
{
    if (externalOutput.load())
        SendExternalAllNotesOff();
}

void MidiResource::Suspend()
{
    if (!suspended.exchange(true) && initialized)
        GetDevice().PauseOutput();
}

void MidiResource::Resume()
{
    if (suspended.exchange(false) && initialized)
        GetDevice().ResumeOutput();
}

void MidiResource::SendExternalNoteEvent(uint8_t, uint8_t, uint8_t) {}

void MidiResource::SendExternalAllNotesOff() {}

} // namespace AppEngine
