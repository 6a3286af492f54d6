#pragma once
// The timers of the program: their labels (reverse-domain form; the last
// component is the name the system knows them by) and intervals.

#include <cstdint>

namespace AppEngine {

struct TimerDefinition {
    const char* label;   // given to Timer::SetName; null for an unnamed timer
    uint64_t intervalNs; // 0 where the owner computes it or never starts the timer
    bool repeating;
};

inline constexpr uint64_t kNanosecondsPerMillisecond = 1'000'000;

// Notation controller: playback, recording and metronome; the live chord.
inline constexpr TimerDefinition kBeatTimer{"org.melvane.beattimer", 8'333'333, true};
inline constexpr TimerDefinition kLiveChordTimer{"org.melvane.livechordtimer", 8'333'333, true};
// The hub's timers used by the activity.
inline constexpr TimerDefinition kActivityTaskTimer{"org.melvane.activitytasktimer", 500'000'000, true};
// One-shot, armed for the delay of each delayed task (DelayedTaskIntervalNs).
inline constexpr TimerDefinition kDelayedTaskTimer{"org.melvane.delayedtasktimer", 0, false};
inline constexpr TimerDefinition kDelayedTaskTimer2{"org.melvane.delayedtasktimer2", 0, false};
inline constexpr TimerDefinition kIdleTimer{"org.melvane.idletimer", 10'000'000'000ULL, true};
// Shared by the text caret and the activity's blink.
inline constexpr TimerDefinition kBlinkTimer{"org.melvane.blinktimer", 750'000'000, true};
// The countdown view.
inline constexpr TimerDefinition kCountdownTimer{"org.melvane.countdowntimer", 50'000'000, true};
// The notation scroll view's vertical auto-scroll (unnamed): every 10 ms.
inline constexpr TimerDefinition kVerticalScrollTimer{nullptr, 10'000'000, true};
// Made by the hub on request but never started.
inline constexpr TimerDefinition kInsertionPointTimer{"org.melvane.insertionpointtimer", 0, false};
inline constexpr TimerDefinition kProgressTimer{"org.melvane.progressTimer", 0, false};

inline constexpr TimerDefinition kSystemTimers[] = {
    kBeatTimer,  kLiveChordTimer,  kActivityTaskTimer,   kDelayedTaskTimer,
    kDelayedTaskTimer2, kIdleTimer, kBlinkTimer, kCountdownTimer,
    kVerticalScrollTimer, kInsertionPointTimer, kProgressTimer,
};

// A delayed task's delay is in milliseconds: the one-shot fires that long
// after it is started.
constexpr uint64_t DelayedTaskIntervalNs(uint32_t delayMs)
{
    return static_cast<uint64_t>(delayMs) * kNanosecondsPerMillisecond;
}

} // namespace AppEngine
