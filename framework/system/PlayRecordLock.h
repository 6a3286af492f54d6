#pragma once
// The one lock of the whole process that guards the synthesizer and the play
// positions: play records take it around note-ons and position changes on
// the play timer's thread, and whoever stops or deletes a play record from
// the main thread takes it too.

#include <mutex>

// Made on first use and never destroyed, so that a timer thread still
// stepping at exit finds it.
std::mutex& GetPlayRecordLock();
