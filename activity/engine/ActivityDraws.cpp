// The level's draws: the clef, key, meter and scale of each question, set
// on the current song's staves, and the check that keeps a question from
// repeating one of the last five.

#include "activity/engine/Activity.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

constexpr uint16_t kNoKeySignatureFlag = 0x0040;
constexpr uint16_t kScaleQuestionMode = 3;
constexpr uint16_t kIntervalQuestionMode = 2;
constexpr uint16_t kKeyQuestionMode = 13;
constexpr uint16_t kChoiceActivityType = 2;
constexpr uint16_t kExampleOnlyKeyActivityType = 32;
constexpr uint32_t kExampleOnlyKeyActivityId = 0xF5EF61A8;
constexpr uint16_t kFirstVersionWithDescriptionKeys = 0x6500;
// Bounds the redraw loop in DrawKeyAndScaleForMode13: with few keys or scales each possible
// question may already be among the last five.
constexpr uint32_t kRepeatCheckLimit = 100;

// The clef of each bit of the clef mask; bits past the table give the treble clef.
constexpr ClefDefinition kClefOfBit[] = {
    {14, 1}, {2, 2}, {8, 3}, {6, 4}, {12, 5}, {10, 6}, {4, 11}, {7, 7}, {16, 8}, {4, 9}, {0, 10},
};

ClefDefinition ClefOfBit(int bit)
{
    return bit < static_cast<int>(std::size(kClefOfBit)) ? kClefOfBit[bit] : ClefDefinition{};
}

// Index 0 for one entry, else a draw over the k entries.
template <typename T>
size_t DrawIndex(Activity& activity, const std::vector<T>& list)
{
    // A list with one entry takes no random number, so the generator does not advance for it. An
    // empty list also gives 0, so callers test for that before indexing.
    return list.size() < 2 ? 0 : static_cast<size_t>(activity.RandomUpTo(static_cast<int>(list.size()) - 1));
}

} // namespace

void Activity::BuildClefList()
{
    const MelodyDescription* description = music.melodyDescription;
    // Without a clef mask, or with a fixed clef, the list already held stays in force.
    if (!description || description->allowedClefs == 0 || music.clefFixed)
        return;
    playBar.allowedClefs.clear();
    // A mask of 0x5 has bits 0 and 2 set and gives the entries {14, 1} and {8, 3}, in rising bit
    // order.
    for (int bit = 0; bit <= 30; ++bit)
        if (description->allowedClefs & (1u << bit))
            playBar.allowedClefs.push_back(ClefOfBit(bit));
}

void Activity::DrawClef()
{
    Song* song = songs.song;
    if (!music.clefFixed) {
        if (music.melodyDescription && music.melodyDescription->allowedClefs != 0)
            BuildClefList();
        if (!playBar.allowedClefs.empty()) {
            if (!song)
                return;
            draws.exampleClef = playBar.allowedClefs[DrawIndex(*this, playBar.allowedClefs)];
            song->SetTopStaffClef(draws.exampleClef);
            return;
        }
    }
    // Reached with a fixed clef or no clefs to draw from: the clef is read from the song instead
    // of being set on it, and stays at the default if there is no song.
    draws.exampleClef = ClefDefinition{};
    if (song)
        song->GetActiveClef(&draws.exampleClef);
}

void Activity::DrawScale()
{
    // In the scale question mode the candidates are the question's own list, so they are not
    // rebuilt.
    if (exercise.questionMode != kScaleQuestionMode)
        BuildScaleCandidateList();
    const std::vector<ScaleListEntry>& list = playBar.scaleCandidates;
    if (!list.empty()) {
        const ScaleListEntry& entry = list[DrawIndex(*this, list)];
        draws.questionScale = entry.scaleCode;
        question.expectedScaleType = entry.scaleCode;
        music.questionKey.scale = static_cast<uint8_t>(entry.scaleCode);
        if (exercise.questionMode == kScaleQuestionMode) {
            // The flags decide the direction: 3 draws between 1 and 2, 2 alone gives 2, and
            // anything else leaves 1.
            question.answerDirection = 1;
            if ((entry.directionFlags & 3) == 3)
                question.answerDirection = RandomUpTo(1) == 0 ? 1 : 2;
            else if (entry.directionFlags & 2)
                question.answerDirection = 2;
            if (identity.activityType == kChoiceActivityType)
                draws.correctBox = entry.answerNumber;
        }
    }
    // Runs with an empty list too; the description then gets the scale of the last draw.
    GetMelodyDescription()->scale = static_cast<uint16_t>(draws.questionScale);
}

void Activity::DrawKey()
{
    if (identity.melodyDescriptionGiven)
        BuildAllowedKeyList();
    Song* song = songs.song;
    const std::vector<KeyDefinition>& keys = playBar.allowedKeys;
    const bool exampleListOnly = songs.exampleListMode == 1;
    if (!keys.empty() && !music.keyFixed && song) {
        music.questionKey = keys[DrawIndex(*this, keys)];
        practice.requestedKey = music.questionKey;
        // Has to follow the key draw, which overwrites the whole questionKey including its scale,
        // and come before the staves are set, so they get the drawn scale as well.
        DrawScale();
        question.exampleKey = music.questionKey;
        // Inside a subactivity its own question mode decides, not the activity's.
        const uint16_t modeInForce = exercise.currentSubactivity >= 1 ? exercise.subactivityQuestionMode : exercise.questionMode;
        const MelodyDescription* description = music.melodyDescription;
        if (description && (description->flags & kNoKeySignatureFlag)) {
            const KeyDefinition cMajor{};
            song->SetReadOnlyStaffKey(cMajor);
            song->SetStudentStaffKey(cMajor);
        } else if (modeInForce == kIntervalQuestionMode) {
            // A choice question with variant 1 leaves both staves as they are.
            if (!(identity.activityType == kChoiceActivityType && settings.questionVariant == 1)) {
                song->SetReadOnlyStaffKey(music.questionKey);
                song->SetStudentStaffKey(music.questionKey);
            }
        } else if (exampleListOnly) {
            song->SetReadOnlyStaffKey(music.questionKey);
            if (GetActivityId() != kExampleOnlyKeyActivityId && identity.activityType != kExampleOnlyKeyActivityType)
                song->SetStudentStaffKey(music.questionKey);
        }
    } else if (!music.keyFixed) {
        // The custom fields stay: a custom key keeps its tonic and letters.
        music.questionKey.scale = 1;
        music.questionKey.keySignature = 0;
        DrawScale();
        if (exampleListOnly && song) {
            song->SetReadOnlyStaffKey(music.questionKey);
            song->SetStudentStaffKey(music.questionKey);
        }
    }
    // Copied again because DrawScale may have changed the scale since the first copy; this line
    // also covers a fixed key.
    practice.requestedKey = music.questionKey;
    draws.requestedTonic = GetKeyTonic(&music.questionKey);
}

void Activity::DrawMeter()
{
    const MelodyDescription* description = music.melodyDescription;
    if (description && description->allowedMeters != 0)
        BuildMeterList();
    Song* song = songs.song;
    if (playBar.meterList.empty() || !song)
        return;
    // A fixed meter skips the draw but is still put on both staves below.
    if (!music.meterFixed)
        draws.exampleMeter = playBar.meterList[DrawIndex(*this, playBar.meterList)];
    song->SetReadOnlyStaffMeter(draws.exampleMeter);
    song->SetStudentStaffMeter(draws.exampleMeter);
}

void Activity::DrawKeyAndScaleForMode13()
{
    // Every repeat check counts: after 100 the history empties and the loop ends.
    if (identity.definitionVersion < kFirstVersionWithDescriptionKeys && playBar.allowedKeys.size() >= 2) {
        // DrawKey stores the key in practice.requestedKey, whose signature is part of the
        // fingerprint in mode 13, so each pass tests the key just drawn.
        do
            DrawKey();
        while (IsRepeatOfRecentQuestion());
        GetMelodyDescription()->scale = music.questionKey.scale;
        return;
    }
    MelodyDescription* description = GetMelodyDescription();
    do {
        description->ChooseKeySignature(&practice.requestedKey);
        description->ChooseScale();
        practice.requestedKey.scale = static_cast<uint8_t>(description->GetScale());
    } while (IsRepeatOfRecentQuestion());
}

void Activity::ComputeQuestionFingerprint()
{
    // The sum is modulo 2 to the 32nd, so negative values simply wrap. An equal sum counts as a
    // repeat, whichever values produced it.
    uint32_t sum = 0;
    const auto add = [&sum](int64_t value) { sum += static_cast<uint32_t>(value); };
    add(question.expectedIntervalCode);
    add(question.startPitch);
    add(question.expectedChordCode);
    add(question.expectedRoot);
    add(question.expectedInversion);
    for (const int16_t pitch : draws.examplePitches)
        add(pitch);
    if (exercise.questionMode == kIntervalQuestionMode)
        add(question.answerDirection);
    else if (exercise.questionMode == kKeyQuestionMode)
        add(practice.requestedKey.keySignature);
    else if (exercise.questionMode == kScaleQuestionMode)
        add(question.expectedScaleType);
    add(draws.exampleClef.number);
    add(draws.intervalPresentation);
    add(draws.progressionSignature);
    draws.repeatFingerprint = sum;
}

// Not a pure test: a new question is entered in the history and the counter goes up, so it should
// be called once per drawn question.
bool Activity::IsRepeatOfRecentQuestion()
{
    uint32_t (&recent)[5] = draws.recentFingerprints;
    if (draws.evaluationsOfExample >= kRepeatCheckLimit) {
        std::fill(std::begin(recent), std::end(recent), 0u);
        return false;
    }
    ComputeQuestionFingerprint();
    // An empty slot holds 0: a question whose values sum to 0 repeats nothing.
    const bool repeat = draws.repeatFingerprint != 0 &&
        std::find(std::begin(recent), std::end(recent), draws.repeatFingerprint) != std::end(recent);
    if (!repeat) {
        // Shifts the history by one and drops the oldest: a b c d e becomes new a b c d. It must
        // copy backwards because the ranges overlap. A repeat leaves the history alone.
        std::copy_backward(std::begin(recent), std::end(recent) - 1, std::end(recent));
        recent[0] = draws.repeatFingerprint;
    }
    // The hundredth check clears the history but still returns its own result; the check after it
    // returns false at the top. UpdateScoreCircumstances raises the same counter.
    if (++draws.evaluationsOfExample == kRepeatCheckLimit)
        std::fill(std::begin(recent), std::end(recent), 0u);
    return repeat;
}

} // namespace CantavoCore
