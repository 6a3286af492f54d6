#pragma once
// A song of example and student staves written as scripts, and an activity
// that grades it: the frame of the grader tests.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GraderTest {

constexpr int kC4 = 180;
constexpr int kD4 = 188;
constexpr int kE4 = 196;
constexpr int kC5 = kC4 + kPitchCodesPerOctave;

// The code of the letter (A 0 ... G 6) with the accidental offset in the
// octave that holds middle C's block.
inline int Spelled(int letter, int offset, int block = kC4 / kPitchCodesPerOctave)
{
    for (int slot = 0; slot < kPitchCodesPerOctave; ++slot)
        if (LetterOfSlot(slot) == letter && AccidentalOffsetOfSlot(slot) == offset)
            return block * kPitchCodesPerOctave + slot;
    return 0;
}
// B sharp just below middle C (it sounds as C4) and D double flat above it.
inline int BSharp3() { return Spelled(1, 1); }
inline int DDoubleFlat4() { return Spelled(3, -2); }

// What a grader wrote.
struct Counts {
    int32_t possible, score, penalty, errors, missing;
};

struct Grader : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    CantavoCore::Activity activity;

    Grader() { activity.exercise.pointsPerItem = 2; }
    ~Grader() override
    {
        activity.Stop();
        for (uint32_t id : CantavoCore::Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // A new song: a staff per script from the top, 150 apart; staves
    // without "lock" are student staves. The grading counts start afresh.
    void SetUpSong(const std::vector<std::string>& scripts)
    {
        delete activity.songs.song;
        auto* song = new CantavoCore::Song;
        int32_t y = 100;
        for (const std::string& script : scripts) {
            CantavoCore::Staff* staff = TestSupport::AppendScoredStaff(*song, script, y);
            if (script.rfind("lock", 0) != 0)
                staff->flags |= CantavoCore::kStaffStudent;
            y += 150;
        }
        activity.songs.song = song;
        activity.results.possiblePoints = 0;
        activity.results.examplePoints = 0;
        activity.results.deductions = 0;
        activity.exercise.wrongNoteCount = 0;
        activity.exercise.missingCount = 0;
        activity.exercise.durationErrorCount = 0;
        activity.exercise.c3Word = 0;
        activity.exercise.c4Word = 0;
        activity.exercise.expectedEvents.clear();
        activity.exercise.answered = 0;
        activity.exercise.retry = 0;
        activity.grading = {};
        activity.scoring.errorPenalty = 1;
    }
    CantavoCore::Staff* StaffAt(size_t index) const
    {
        const auto& staves = activity.songs.song->staves;
        return index < staves.size() ? staves[index] : nullptr;
    }
    CantavoCore::Staff* Example() const { return StaffAt(0); }
    CantavoCore::Staff* Student() const { return StaffAt(1); }
    static std::vector<CantavoCore::StaffItem*> Notes(CantavoCore::Staff* staff)
    {
        std::vector<CantavoCore::StaffItem*> notes;
        for (CantavoCore::StaffItem* note = staff ? staff->FirstNote() : nullptr; note; note = note->GetNextNote())
            notes.push_back(note);
        return notes;
    }
    void ExpectCounts(const Counts& c, const std::string& name) const
    {
        EXPECT_EQ(activity.results.possiblePoints, static_cast<uint32_t>(c.possible)) << name << ": possible";
        EXPECT_EQ(activity.results.examplePoints, c.score) << name << ": score";
        EXPECT_EQ(activity.results.deductions, c.penalty) << name << ": penalty";
        EXPECT_EQ(activity.exercise.wrongNoteCount, static_cast<uint32_t>(c.errors)) << name << ": errors";
        EXPECT_EQ(activity.exercise.missingCount, static_cast<uint32_t>(c.missing)) << name << ": missing";
    }
};

} // namespace GraderTest
