// A worker steps a play record in 1 ms steps, as the play timer does, while
// the main thread seeks its chord pattern, moves its slot and resets its
// clock, each side under the play lock. Run under ThreadSanitizer too.

#include "core/song/Song.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/PlayRecord.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace CantavoCore;

namespace {

// Keeps the sounding notes' handles; every call comes under the play lock.
// A slot moved back may stop a note twice: a sampler ignores that.
class CountingSampler : public AppEngine::MidiResource {
public:
    std::set<uint32_t> sounding;
    uint32_t next = 1;
    uint32_t StartNote(int32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        sounding.insert(next);
        return next++;
    }
    void StopChannelNote(uint32_t handle, int32_t, int32_t) override { sounding.erase(handle); }
};

PlayEvent* Ev(int16_t kind, uint32_t time, int16_t pitch = 0)
{
    auto* e = new PlayEvent;
    e->kind = kind;
    e->time = time;
    e->pitch = pitch;
    e->mode = 1;
    return e;
}

// A record of notes every 10 ms, ending at the given time.
void Fill(PlayRecord& record, uint32_t end)
{
    for (uint32_t t = 0; t + 10 <= end; t += 10) {
        PlayEvent* on = Ev(kPlayEventNoteOn, t, 180);
        record.AppendSlot(on);
        PlayEvent* off = Ev(kPlayEventNoteOff, t + 9, 180);
        off->partner = on;
        record.AppendSlot(off);
    }
    record.AppendSlot(Ev(kPlayEventEnd, end));
}

struct PlayRecordStress : TestSupport::StaffFixture {};

} // namespace

TEST_F(PlayRecordStress, AWorkerStepsWhileTheMainThreadSeeks)
{
    CountingSampler sampler;
    PlayRecord record;
    record.song = &song;
    record.synth = &sampler;
    song.playback.loopPlayback = 1;
    Fill(record, 2000);
    auto pattern = std::make_shared<PlayRecord>();
    pattern->song = &song;
    pattern->SetPatternMode(true, nullptr);
    Fill(*pattern, 200);
    record.Reset();
    record.PlayChordEvent(pattern, 200, 1);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        uint32_t elapsed = 0;
        for (int step = 0; step < 20000; ++step) {
            PlayLockGuard tick;
            record.Advance(elapsed, 1);
            elapsed = (elapsed + 1) % 2000;
        }
        done = true;
    });
    for (int i = 0; !done; ++i) {
        PlayLockGuard main;
        switch (i % 3) {
        case 0:
            record.Seek(static_cast<uint32_t>(1 + i % 1500));
            break;
        case 1:
            record.SetCurrentSlot(i % record.GetSlotCount());
            break;
        default:
            record.ResetClock();
            break;
        }
    }
    worker.join();
    PlayLockGuard main;
    record.Stop();
    EXPECT_TRUE(sampler.sounding.empty()) << sampler.sounding.size() << " notes still sound";
    record.synth = nullptr;
    song.playback.loopPlayback = 0;
}
