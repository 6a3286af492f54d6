#pragma once
// The two process-wide locks of playback. The play-record lock guards the
// sampler and the secondary stream's clock: a play record's note-on, seek,
// chord start and clock reset hold it. The play lock (below) is the outer one.

#include <mutex>

// Made on first use and never destroyed, so that a timer thread still
// stepping at exit finds it.
std::mutex& GetPlayRecordLock();

// The play lock: each play tick holds it around its step, and the main
// thread holds it while it moves, resets, halts, replaces or deletes a record
// a tick may step. Taken once, by the outermost call, and always before the
// play-record lock (then the sampler's own).
std::mutex& GetPlayLock();

// Holds the play lock for its scope unless this thread already holds it
// through another PlayLockGuard: a record's stop reached from inside a
// locked step (a live-input press that ends the piece stops the notation,
// which locks again) must not wait for itself.
class PlayLockGuard {
public:
    PlayLockGuard();
    ~PlayLockGuard();
    PlayLockGuard(const PlayLockGuard&) = delete;
    PlayLockGuard& operator=(const PlayLockGuard&) = delete;

    // Whether the calling thread holds the play lock through a guard.
    static bool HeldByThisThread();

private:
    bool m_outermost;
};
