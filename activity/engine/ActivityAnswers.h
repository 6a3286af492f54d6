#pragma once
// The engine's answers to the questions that code below it asks of an
// activity (core/song/RunningActivity.h).

namespace CantavoCore {

// Installs the engine's answers; every activity does as it is made, so that
// wherever an activity exists the code below the engine can ask it.
void InstallActivityAnswers();

} // namespace CantavoCore
