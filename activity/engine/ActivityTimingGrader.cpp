// The timing of a performed answer: each expected note's start and length
// against what the student played, as marks on the example's notes, counts,
// points and circumstance bits.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>

namespace CantavoCore {

namespace {
// Compares the start and held time of each played note with the expected events in one pass, then
// turns the tallies into circumstance bits, points and deductions. The pass reads marks already on
// the items: it can take the in-time mark away but never gives it, so a played note without that
// mark counts as a start error even when it falls within the margin. Early and late flags carry
// from note to note, so the order of the events affects the result.
constexpr uint16_t kInTime = 0x01;
constexpr uint16_t kEarly = 0x04;
constexpr uint16_t kLate = 0x08;
constexpr uint16_t kLength = 0x10;
constexpr uint16_t kTooLong = 0x20;
constexpr uint16_t kWrong = 0x40;
constexpr uint32_t kNumberedProblemsActivity = 0x173D0689;
// Below this many ms a note is too short to judge its length by half.
constexpr int64_t kShortestJudgedLength = 24;

bool Has(const StaffItem* item, uint16_t mark) { return item && (item->Marks().markBits & mark); }

void Replace(StaffItem* item, uint16_t remove, uint16_t add)
{
    if (item)
        item->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>((item->Marks().markBits & ~remove) | add));
}
} // namespace

int32_t Activity::GetPanelTempo() const
{
    return ::GetTempoMSecsPerQNote() & 0xFFFF;
}

void Activity::GradePerformanceTiming()
{
    Song* song = songs.song;
    if (!song)
        return;
    ExerciseState& ex = exercise;
    // 1.
    song->RecomputeBeatTimes();
    results.examplePoints = 0;
    ex.missingCount = 0;
    song->RunQueuedTasks();
    ex.wrongNoteCount = 0;
    int32_t notes = 0;
    int32_t inTime = 0;
    int32_t timingErrors = 0;
    int32_t durationErrors = 0;
    const bool strict = scoring.scoringSwitch8 != 0;
    // 2-3.
    if (!ex.expectedEvents.empty()) {
        if (ex.currentEventIndex == 0)
            ex.c3Word |= kC3StudentEnteredNothing;
        else
            ex.c3Word &= ~kC3StudentEnteredNothing;
        bool earlyBefore = false;
        bool lateBefore = false;
        // The example's starts: each event's gap runs from the last note's start.
        int64_t lastNoteStart = 0;
        for (const auto& held : ex.expectedEvents) {
            const ExpectedEvent& event = *held;
            const bool note = event.kind == ExpectedEvent::kNote;
            StaffItem* item = note ? event.noteItem : nullptr;
            // Only notes move lastNoteStart. With gaps 0, 500 and 500 three notes are expected at
            // 0, 500 and 1000, and an event of another kind between them leaves that chain alone.
            const int64_t expectedStart = lastNoteStart + event.expectedGap;
            const int64_t margin = event.tolerance;
            if (note) {
                lastNoteStart = expectedStart;
                const int64_t playedStart = static_cast<int64_t>(event.inputTime);
                const int64_t d = playedStart > expectedStart ? playedStart - expectedStart : expectedStart - playedStart;
                // A passage shifted as a whole counts one error: a note
                // that met its neighbour keeps its mark after a late or early one.
                const bool keep = Has(item, kInTime) && (earlyBefore || lateBefore);
                if (d <= margin) {
                    earlyBefore = false;
                    lateBefore = false;
                } else if (playedStart > expectedStart) {
                    // With two notes due at 0 and 500, a margin of 50 and both marked in time,
                    // starts of 200 and 700 make the first late and set lateBefore, so the second
                    // keeps its mark and scores.
                    if (!keep) {
                        Replace(item, kInTime, kLate);
                        lateBefore = true;
                    }
                } else if (!keep) {
                    Replace(item, kInTime, kEarly);
                    earlyBefore = true;
                }
                ++notes;
                // A note lands in just one tally: missing, in time or start error. A note started
                // at time 0 but held for some time is not missing.
                if (event.inputTime == 0 && event.heldTime == 0) {
                    Replace(item, 0, kWrong);
                    ex.c4Word |= kC4AnswerIsIncomplete;
                    ++ex.missingCount;
                } else if (Has(item, kInTime)) {
                    ++inTime;
                } else {
                    ++timingErrors;
                }
            }
            const int64_t played = event.heldTime;
            if (played == 0)
                continue;
            const int64_t expected = event.expectedDuration;
            const int64_t half = expected / 2;
            // The swap comes before the length checks, so a kLength mark that survives it belongs
            // to a note held no longer than expected, and only such a mark is counted below.
            if (item && played > expected && Has(item, kLength))
                Replace(item, kLength, kTooLong);
            // For 500 expected and a margin of 50, held times from 251 to 550 pass; 250 is not
            // above half and goes on to the short case.
            if (half < played && played <= expected + margin) {
                if (Has(item, kLength))
                    ++durationErrors;
            } else if (note) {
                earlyBefore = Has(item, kEarly);
                if (expected <= kShortestJudgedLength && played <= expected) {
                    if (Has(item, kLength))
                        ++durationErrors;
                } else if (played > expected + margin) {
                    // The last note may be held as long as the student likes.
                    if (strict && item && item->GetNextNote()) {
                        ++durationErrors;
                        Replace(item, 0, kTooLong);
                    }
                } else if (played <= half) {
                    // A note cut short is counted in either mode but marked only when strict, so
                    // durationErrors can be above zero while strict is false.
                    if (strict)
                        Replace(item, 0, kLength);
                    ++durationErrors;
                }
            }
        }
    }
    // 4.
    if (durationErrors > 0)
        ex.c4Word |= kC4DurationErrorsFound;
    if (timingErrors > 0) {
        ex.c4Word |= kC4StartTimeErrorsFound;
        ex.c4Word &= ~kC4AnswerHasNoError;
    } else if (durationErrors > 0 && strict) {
        ex.c3Word |= kC3OnlyErrorsWereDuration;
        ex.c4Word &= ~kC4AnswerHasNoError;
    } else {
        // 5.
        ex.c4Word |= kC4AnswerHasNoError;
        if (ex.missingCount == 0) {
            ex.c3Word |= kC3PerfectScoreForProblem;
            // The counter moves only when the question answered is the stored one. Question 3
            // against a counter of 3 makes it 4, so grading question 3 again does not advance it.
            if (identity.activityId == kNumberedProblemsActivity && cycle.questionNumber >= 0 &&
                cycle.questionNumber == ex.storedProblemCounter) {
                ++ex.storedProblemCounter;
                ex.retry = 0; // the example counts as new
            }
        }
    }
    // 6.
    if (ex.missingCount > 0)
        ex.c4Word |= kC4AnswerIsIncomplete;
    // Mode 1 values the whole example as one item: four notes in time at 5 points each would give
    // 20, which is cut to the 5 on offer.
    if (scoring.scoringMode == 1)
        notes = 1;
    const int32_t perNote = ex.pointsPerItem;
    results.possiblePoints = static_cast<uint32_t>(std::max(0, notes * perNote));
    results.examplePoints = inTime * perNote;
    // One award per example: the score never passes what the example offers.
    if (scoring.scoringMode == 1)
        results.examplePoints = std::min(results.examplePoints, static_cast<int32_t>(results.possiblePoints));
    // scoringSwitch8 is both the switch for strict lengths and the points taken per duration
    // error. The sum is 64-bit so that large products do not wrap before the cap.
    const int64_t penalty = int64_t{durationErrors} * scoring.scoringSwitch8 + int64_t{timingErrors} * scoring.errorPenalty +
                            int64_t{ex.missingCount} * scoring.secondaryErrorPenalty;
    results.deductions = static_cast<int32_t>(std::min<int64_t>(penalty, results.possiblePoints));
    ex.wrongNoteCount = static_cast<uint32_t>(timingErrors) + ex.missingCount + (strict ? static_cast<uint32_t>(durationErrors) : 0);
    ex.durationErrorCount = static_cast<uint32_t>(durationErrors);
    // A zero wrongNoteCount beside duration errors means strict is off, so this sets the bit for
    // the case the strict branch above does not reach.
    if (durationErrors > 0 && ex.missingCount == 0 && ex.wrongNoteCount == 0)
        ex.c3Word |= kC3OnlyErrorsWereDuration;
    // 7.
    song->Refresh();
}

} // namespace CantavoCore
