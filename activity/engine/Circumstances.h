#pragma once
// The circumstance bits of the activity's two words: C3, the activity's
// state, and C4, the state of the answer. Bit n has the value 2 to the n.

#include <cstdint>

namespace CantavoCore {

constexpr uint32_t kC3PresentingExample = 1u << 1;
constexpr uint32_t kC3DisplayingScore = 1u << 2;
constexpr uint32_t kC3ShowingAnswer = 1u << 3;
constexpr uint32_t kC3WaitingForClick = 1u << 4;
constexpr uint32_t kC3ThisIsARetry = 1u << 7;
constexpr uint32_t kC3LevelPassed = 1u << 8;
constexpr uint32_t kC3ScoreIsZero = 1u << 9;
constexpr uint32_t kC3PerfectScoreForProblem = 1u << 11;
constexpr uint32_t kC3StudentEnteredNothing = 1u << 21;
constexpr uint32_t kC3RequestingPastLastExample = 1u << 23;
constexpr uint32_t kC3SubactivityJustAdvanced = 1u << 24;
constexpr uint32_t kC3IsFirstQuestion = 1u << 26;

constexpr uint32_t kC4AnswerHasNoError = 1u << 0;
constexpr uint32_t kC4AnswerIsIncomplete = 1u << 1;

} // namespace CantavoCore
