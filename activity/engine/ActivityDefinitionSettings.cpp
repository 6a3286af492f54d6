// The settings and scoring records of a definition, and the subactivity
// records that fill the subactivity list.
//
// Every value is read only when it lies wholly inside its body; one that the
// body does not reach keeps its value, or takes its default where the format
// gives one for a missing value.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityIds.h"

#include "activity/engine/SubactivityList.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/Receivers.h"
#include "framework/bytes/BoundedReader.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// The unnamed namespace keeps this helper local to its source file, so the function of the same
// name in the material readers does not clash with it.
size_t BodySize(int32_t size)
{
    return size > 0 ? static_cast<size_t>(size) : 0;
}

constexpr uint16_t kFlagBit10 = 0x400;

} // namespace

void Activity::ReadSettings(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    // The field's present value is passed as the fallback, which is how a field beyond the body's
    // end stays unchanged.
    const auto word = [&r](size_t offset, uint16_t& field) { field = r.U16At(offset, field); };

    word(0, exercise.questionMode);
    // In the songwriting edition an exercise that is not a shipped one gets question mode 9,
    // whatever the body says. The copy for subactivities is made afterwards and so takes the
    // forced mode too.
    if (Forward(&HubStateReceiver::GetEditionCode) == kSongwritingEdition &&
        !IsShippedExerciseId(identity.activityId))
        exercise.questionMode = 9;
    exercise.subactivityQuestionMode = exercise.questionMode;

    word(2, songs.exampleListMode);
    word(4, settings.settingsWord3);
    settings.exampleNoteCode = 33; // the stored value is not used
    word(8, settings.questionVariant);
    word(10, exercise.performanceMode);
    word(12, exercise.answerKind);
    word(14, identity.activityType);
    word(16, settings.settingsWord9);
    // Only 0, 1 and 2 are kept; 3 and above become 1.
    if (settings.settingsWord9 >= 3)
        settings.settingsWord9 = 1;
    word(18, settings.practiceDisplayFlags);
    word(20, settings.settingsWord11);
    word(22, settings.afterEvaluationAction);
    word(24, settings.afterCorrectAction);
    word(26, exercise.pitchComparisonMode);
    // Derived from the mode: 2 gives 0 and 3 gives 1. It is worked out again even if the body ends
    // before the mode, from the value the field already had.
    exercise.compareByKey = exercise.pitchComparisonMode > 2 ? 1 : 0;
    word(28, exercise.exampleResultState);
    word(30, settings.revealMode);
    // The settings' flags replace the head's; bit 10 is never kept.
    word(32, identity.definitionFlags);
    // Done whether or not the body reached the flags, so the bit is also removed from flags that
    // came from the head: 0x0412 becomes 0x0012.
    identity.definitionFlags = static_cast<uint16_t>(identity.definitionFlags & ~kFlagBit10);

    const uint16_t tempo = r.U16At(34, 70);
    music.defaultTempo = tempo;
    // Definitions before version 0x7003 are held to at least 70 unless they come from an
    // instructor. A stored 60 becomes 70 at version 0x7002 but stays 60 at 0x7003. The receiver is
    // asked only when the first two tests hold.
    if (identity.definitionVersion < 0x7003 && tempo < 70 &&
        !Forward(&RightPanelReceiver::IsFromInstructor, identity.activityId))
        music.defaultTempo = 70;

    word(36, exercise.playMarkingMode);
    word(38, exercise.playDisplayMode);
    word(40, settings.beatDisplayMode);
    word(42, settings.settingsWord22);
    word(44, settings.settingsWord23);
    word(46, settings.firstItemGiven);
    word(48, settings.startNoteMarker);
    word(50, settings.settingsWord26);
    word(52, settings.variationKind);

    // A body that ends before this byte turns the switch on, since the fallback is 1.
    settings.settingsSwitch = r.U8At(54, 1) != 0 ? 1 : 0;
    const uint16_t type = identity.activityType;
    // This follows the read so that it overrides a stored 0: for types 11 and 12 before version
    // 0x6500, and for type 31 in every version. The type was set from offset 14 above.
    if (((type == 11 || type == 12) && identity.definitionVersion < 0x6500) || type == 31)
        settings.settingsSwitch = 1;

    // The seed sits at an odd offset because the switch before it is a single byte. It fills 55 to
    // 58, which puts the next flag at 59.
    music.randomSeed = r.U32At(55, music.randomSeed);
    if (r.Has(60))
        songs.showIntervalsWithBass = r.U8At(59) != 0 ? 1 : 0;
    else if (type == 31)
        songs.showIntervalsWithBass = 1;
}

void Activity::ReadScoring(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    // Cleared before the mode test, so a refused record or one that ends early leaves 0 here and
    // not the earlier penalty.
    scoring.directionPenalty = 0;
    const uint16_t mode = r.U16At(0);
    // Only modes 1 and 2 bring in the record's values. With another mode the earlier values stay,
    // but the adjustments after this block still run on them.
    if (r.Has(2) && (mode == 1 || mode == 2)) {
        const auto word = [&r](size_t offset, uint16_t& field) { field = r.U16At(offset, field); };
        // A negative value reads as 1.
        const auto positive = [&r](size_t offset, int16_t& field) {
            // A stored -5 becomes 1 while 0 stays 0. The test also covers a field the body did not
            // reach.
            field = r.S16At(offset, field);
            if (field < 0)
                field = 1;
        };
        scoring.scoringMode = mode;
        scoring.passThreshold = r.S16At(2, scoring.passThreshold);
        word(4, exercise.pointsPerItem);
        word(6, scoring.errorPenalty);
        // From 4096 up only the low 12 bits count, and the result is never 0: 0x1005 gives 5,
        // while 0x2000 gives 0 and then 1.
        if (scoring.errorPenalty >= 4096) {
            scoring.errorPenalty &= 0x0FFF;
            if (scoring.errorPenalty == 0)
                scoring.errorPenalty = 1;
        }
        positive(8, scoring.directionPenalty);
        positive(10, scoring.scoringValue6);
        positive(12, scoring.scoringValue7);
        word(14, scoring.scoringSwitch8);
        if (scoring.scoringSwitch8 != 0)
            scoring.scoringSwitch8 = 1;
        // Value 9 is not used: the secondary penalty follows the first.
        word(18, scoring.timeLimitSeconds);
        // Read without the sign correction, because the test for versions before 0x6500 below
        // needs to see a zero or negative value.
        scoring.timePenaltyPerSecond = r.S16At(20, scoring.timePenaltyPerSecond);
        word(22, scoring.timingTolerance);
        word(24, scoring.scoringValue13);
        word(26, exercise.wiggleOnError);
        word(28, scoring.rewardSound);
        word(30, scoring.scoringValue16);
        word(32, results.timedRun);
        word(34, scoring.rehearingPenalty);
        word(36, scoring.timeCircumstances);
        word(38, scoring.scoringFlags);
        scoring.performancePoints = r.U32At(40, scoring.performancePoints);
        exercise.rehearLimit = r.S16At(44, exercise.rehearLimit);
    }
    scoring.secondaryErrorPenalty = scoring.errorPenalty;
    // In older definitions time circumstances need a positive penalty per second; without one they
    // are switched off.
    if (identity.definitionVersion < 0x6500 && scoring.timePenaltyPerSecond <= 0)
        scoring.timeCircumstances = 0;
    // Only exactly 1 counts as on; a stored 2 ends as 0.
    if (scoring.timeCircumstances != 1)
        scoring.timeCircumstances = 0;
    // Set last, because reading the flags word would overwrite it. It is set even when the
    // record's mode was refused.
    scoring.scoringFlags |= 0x10;
}

void Activity::ReadOldScoring(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    // The offsets agree with those of ReadScoring, but the values are taken as stored, without a
    // mode test or adjustments. The secondary penalty has its own word at 16 here and does not
    // follow the first.
    const auto word = [&r](size_t offset, uint16_t& field) { field = r.U16At(offset, field); };
    const auto signedWord = [&r](size_t offset, int16_t& field) { field = r.S16At(offset, field); };
    word(0, scoring.scoringMode);
    word(4, exercise.pointsPerItem);
    word(6, scoring.errorPenalty);
    signedWord(8, scoring.directionPenalty);
    signedWord(10, scoring.scoringValue6);
    signedWord(12, scoring.scoringValue7);
    word(14, scoring.scoringSwitch8);
    word(16, scoring.secondaryErrorPenalty);
    word(18, scoring.timeLimitSeconds);
    signedWord(20, scoring.timePenaltyPerSecond);
    word(22, scoring.timingTolerance);
    word(24, scoring.scoringValue13);
    word(26, exercise.wiggleOnError);
    word(28, scoring.rewardSound);
    word(34, scoring.rehearingPenalty);
    word(36, scoring.timeCircumstances);
}

// The answer depends on the activity type, and for type 9 on the question mode as well.
// ReadSettings can change both, so ask only after the settings are in.
bool Activity::UsesNeighbourVoices() const
{
    switch (identity.activityType) {
    case 6:
    case 8:
    case 22:
    case 23:
    case 26:
    case 29:
    case 30:
    case 31:
    case 43:
        return false;
    case 9:
        return exercise.questionMode != 9;
    default:
        return true;
    }
}

void Activity::GetScoringValues(ScoringValues* out) const
{
    if (!out)
        return;
    // The order is a contract with SetScoringValues, which reads the same places by index. Signed
    // fields travel as unsigned words and come back unchanged: -1 goes out as 65535 and returns as
    // -1.
    const uint16_t values[20] = {
        scoring.scoringMode,
        static_cast<uint16_t>(scoring.passThreshold),
        exercise.pointsPerItem,
        scoring.errorPenalty,
        static_cast<uint16_t>(scoring.directionPenalty),
        static_cast<uint16_t>(scoring.scoringValue6),
        static_cast<uint16_t>(scoring.scoringValue7),
        scoring.scoringSwitch8,
        scoring.secondaryErrorPenalty,
        scoring.timeLimitSeconds,
        static_cast<uint16_t>(scoring.timePenaltyPerSecond),
        scoring.timingTolerance,
        scoring.scoringValue13,
        exercise.wiggleOnError,
        scoring.rewardSound,
        scoring.scoringValue16,
        results.timedRun,
        scoring.rehearingPenalty,
        scoring.timeCircumstances,
        scoring.scoringFlags,
    };
    std::copy(std::begin(values), std::end(values), out->values);
    out->performancePoints = scoring.performancePoints;
    out->rehearingLimit = static_cast<uint16_t>(exercise.rehearLimit);
}

void Activity::SetScoringValues(const ScoringValues& in)
{
    // Values go back without the adjustments ReadScoring makes, so a set taken with
    // GetScoringValues is restored exactly.
    const uint16_t* v = in.values;
    scoring.scoringMode = v[0];
    scoring.passThreshold = static_cast<int16_t>(v[1]);
    exercise.pointsPerItem = v[2];
    scoring.errorPenalty = v[3];
    scoring.directionPenalty = static_cast<int16_t>(v[4]);
    scoring.scoringValue6 = static_cast<int16_t>(v[5]);
    scoring.scoringValue7 = static_cast<int16_t>(v[6]);
    scoring.scoringSwitch8 = v[7];
    scoring.secondaryErrorPenalty = v[8];
    scoring.timeLimitSeconds = v[9];
    scoring.timePenaltyPerSecond = static_cast<int16_t>(v[10]);
    scoring.timingTolerance = v[11];
    scoring.scoringValue13 = v[12];
    exercise.wiggleOnError = v[13];
    scoring.rewardSound = v[14];
    scoring.scoringValue16 = v[15];
    results.timedRun = v[16];
    scoring.rehearingPenalty = v[17];
    scoring.timeCircumstances = v[18];
    scoring.scoringFlags = v[19];
    scoring.performancePoints = in.performancePoints;
    exercise.rehearLimit = static_cast<int16_t>(in.rehearingLimit);
}

void Activity::ResetScoreCounters()
{
    // Clears only what a run accumulates. The scoring rules, such as penalties and the pass
    // threshold, stay in force for the next run.
    scoring.levelPoints = 0;
    scoring.totalPoints = 0;
    scoring.earnedPoints = 0;
    scoring.runningScore = 0;
    results.points = 0;
    results.possiblePoints = 0;
    results.examplePoints = 0;
    results.deductions = 0;
    results.levelSeconds = 0;
    exercise.missingCount = 0;
    exercise.exampleAttempted = 0;
}

// ---- subactivities -------------------------------------------------------------

namespace {

// The 34-byte head that '6Sb1' and '6SCn' share, from offset 10.
struct StepHead {
    AdvanceCondition condition;
    SetupParameters parameters;
    // Can be negative. ReadSubactivityChunk relies on the sign when it compares levels and when it
    // limits the stored level to 0.
    int16_t level = 0;
};

// Makes no length check of its own: ReadSubactivityCondition asks for the full 34 bytes first,
// while ReadSubactivityChunk accepts a cut head.
StepHead ReadStepHead(const BoundedReader& r)
{
    StepHead head;
    head.condition.conditionKind = r.U16At(10);
    head.condition.targetPoints = r.U32At(12);
    head.condition.targetPercent = r.S16At(16);
    head.condition.problemCount = r.U16At(18);
    head.condition.problemCountCopy = head.condition.problemCount;
    head.parameters.fourth = r.U16At(22);
    head.parameters.first = r.U16At(24);
    head.parameters.second = r.U32At(26);
    head.parameters.third = r.U16At(30);
    head.level = r.S16At(32);
    // Any level other than 0, a negative one included, marks the step as the start of a level.
    head.condition.levelStart = head.level != 0 ? 1 : 0;
    return head;
}

constexpr size_t kStepHeadSize = 34;

} // namespace

void Activity::ReadSubactivityChunk(const uint8_t* body, int32_t size)
{
    // The active list points into the subactivity's messages: it is merged
    // again when they go, and left as it is when there were none.
    if (!feedback.subactivityMessages.empty()) {
        feedback.subactivityMessages.clear();
        // Has to follow the clear, so that the merged list no longer points at the removed
        // messages. Both happen before the length test, so an empty body drops the old messages
        // too.
        MergeMessageLists();
    }
    const size_t length = BodySize(size);
    if (length == 0)
        return;
    // A body cut inside the head reads the fields it holds whole; the others are 0.
    const BoundedReader r(body, length);
    const StepHead head = ReadStepHead(r);
    // Compared as signed numbers, so a negative level cannot pass for a huge count. This runs
    // before the record is accepted: a body holding only the 34-byte head still raises the level
    // count.
    if (head.level > static_cast<int32_t>(exercise.levelCount))
        exercise.levelCount = static_cast<uint32_t>(head.level);
    const uint32_t headerLength = r.U32At(0);
    // Without a byte after the head there is no definition to store, and a header length that
    // reaches the body's end is refused.
    if (length <= kStepHeadSize || headerLength >= length)
        return;
    SubactivityRecord record;
    record.advanceCondition = head.condition;
    record.setupParameters = head.parameters;
    record.levelNumber = static_cast<uint32_t>(std::max<int16_t>(head.level, 0));
    // The definition bytes are copied, so the record does not depend on the caller's buffer
    // afterwards.
    record.definition.assign(body + kStepHeadSize, body + length);
    // The list is made when the first record is accepted, and later records join the same one.
    if (!exercise.subactivityList)
        exercise.subactivityList = new SubactivityList(this);
    exercise.subactivityList->AddRecord(record, r.U16At(8));
}

void Activity::ReadSubactivityCondition(const uint8_t* body, int32_t size)
{
    // A cut head is refused here, since its missing fields would replace the running condition and
    // parameters with zeros.
    if (BodySize(size) < kStepHeadSize)
        return;
    const StepHead head = ReadStepHead(BoundedReader(body, BodySize(size)));
    exercise.advanceCondition = head.condition;
    exercise.setupParameters = head.parameters;
    exercise.currentLevel = static_cast<uint32_t>(static_cast<int32_t>(head.level));
}

void Activity::SetCurrentSubactivityIndex(int32_t /*kind*/, int32_t index)
{
    // The index is stored the same way for every kind.
    exercise.currentSubactivity = index;
}

} // namespace CantavoCore
