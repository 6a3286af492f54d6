// After a wrong answer to a choice question the student sees the right box
// and hears and reads what the chosen box stands for: the chosen interval or
// chord is written into the student staff, which is then revealed. Also the
// staff that answers a lettered-staff question.

#include "activity/engine/Activity.h"

#include "activity/engine/ActivityNotes.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kOctave = kPitchCodesPerOctave;
constexpr int32_t kOneAfterTheOther = 2;
constexpr uint16_t kDescending = 2;
constexpr int kMiddleC = 180;
constexpr uint16_t kWholeNote = 33;
constexpr uint16_t kQuarterNote = 35;
constexpr uint16_t kEighthNote = 36;
constexpr uint16_t kOwnIntervalDisplay = 42;

// The inversion a chord choice names by its position bits.
int InversionOf(const ChordEntry& entry)
{
    // If several bits are set, the lowest inversion wins. An entry with none of them counts as 0.
    if (entry.voicing & kChordOptionFirstInversion)
        return 1;
    if (entry.voicing & kChordOptionSecondInversion)
        return 2;
    if (entry.voicing & kChordOptionThirdInversion)
        return 3;
    return 0;
}

} // namespace

// The notes are written before the staff is revealed. A writer that returns early, say for a box
// out of range, leaves the staff's notes alone, and the reveal still follows.
void Activity::ShowChosenAnswer()
{
    if (exercise.c4Word & kC4AnswerHasNoError)
        return;
    ::ShowCorrectChoiceBox(draws.correctBox);
    Staff* student = songs.song ? songs.song->FindStudentStaffBelow(0) : nullptr;
    const uint16_t mode = CurrentQuestionMode();
    if (mode == 4)
        WriteChosenChord();
    else if (mode == 2 && identity.activityType != kOwnIntervalDisplay)
        WriteChosenInterval();
    if (!student)
        return;
    student->RevealQuestionStaff();
    student->RestoreHiddenFlags();
    student->ShowTextItems();
}

// Empties the student staff and gives it the example staff's clef. Null means that nothing was
// changed. Callers finish their range checks first, so an unusable choice does not cost the
// student's notes.
Staff* Activity::PrepareChosenAnswerStaff()
{
    Song* song = songs.song;
    Staff* example = GetTopEditableStaff();
    if (!song || !example)
        return nullptr;
    ClefDefinition clef;
    example->GetClefAt(&clef, 1);
    Staff* student = song->FindStudentStaffBelow(example->yPosition);
    if (!student)
        return nullptr;
    // The student's current note goes with the staff's notes.
    if (song->input.studentNote && song->input.studentNote->staff == student)
        song->input.studentNote = nullptr;
    student->DeleteAllNotes();
    student->ChangeClef(clef);
    return student;
}

// Boxes count from 1. question.secondPitch is reused for the chosen interval, so the asked
// interval's second pitch is gone afterwards.
void Activity::WriteChosenInterval()
{
    const uint32_t box = answerBoxes.chosenBox;
    std::vector<IntervalListEntry*> list;
    if (exercise.practiceMode) {
        list = practice.practiceIntervalList;
    } else {
        for (const auto& entry : question.intervalList)
            list.push_back(entry.get());
    }
    if (box == 0 || box > list.size())
        return;
    const IntervalListEntry* entry = FindIntervalEntryByAnswer(list, static_cast<int>(box));
    // A box without an entry gives code 0, and the method still goes on to write notes.
    const int code = entry ? entry->intervalCode : 0;
    const bool oneAfterTheOther = draws.intervalPresentation == kOneAfterTheOther;
    settings.exampleNoteCode = oneAfterTheOther ? kQuarterNote : kWholeNote;
    Staff* student = PrepareChosenAnswerStaff();
    if (!student)
        return;
    question.secondPitch = 0;
    PlaceSecondIntervalPitch(question.answerDirection == kDescending ? -code : code);
    AppendIntervalNotes(student, question.startPitch, question.secondPitch, oneAfterTheOther);
}

// Several records can share an answer id and differ in play type. A single match is returned
// whatever its play type; among more, the last with the drawn presentation wins, else the first.
// With play types 1, 2, 2 and presentation 2 the third is returned, with presentation 3 the first.
ChordEntry* Activity::FindChosenAnswerRecord()
{
    std::vector<ChordEntry*> matching;
    for (const auto& entry : playBar.chordChoices)
        if (entry && entry->answerId == static_cast<int32_t>(answerBoxes.chosenBox))
            matching.push_back(entry.get());
    if (matching.empty())
        return nullptr;
    if (matching.size() > 1)
        for (auto it = matching.rbegin(); it != matching.rend(); ++it)
            if ((*it)->playType == draws.intervalPresentation)
                return *it;
    return matching.front();
}

// Works on six pitch slots in which 0 means empty. The inversion depends on the mistake: a wrong
// chord type is shown in the question's inversion, the right type in the inversion its own choice
// names. The student staff is emptied only once the pitches are ready.
void Activity::WriteChosenChord()
{
    Song* song = songs.song;
    if (song)
        song->input.studentNote = nullptr;
    // 1. A copy: the entries belong to the definition's lists, and the next
    // question draws from them.
    const uint32_t box = answerBoxes.chosenBox;
    ChordEntry entry;
    if (exercise.practiceMode) {
        const auto& list = practice.practiceChordList;
        if (box == 0 || box > list.size() || !list[box - 1])
            return;
        entry = *list[box - 1];
        entry.root = kMiddleC;
        ChordObject chord;
        chord.SetChord(entry.root, entry.chordType);
        uint16_t realised[6] = {};
        chord.GetPitches(realised);
        std::copy(realised, realised + 6, entry.pitches);
    } else {
        if (box == 0 || box > playBar.chordChoices.size())
            return;
        const ChordEntry* found = FindChosenAnswerRecord();
        if (!found)
            return;
        entry = *found;
    }
    // 2.
    const int inversion = question.expectedChordType != entry.chordType ? question.expectedInversion : InversionOf(entry);
    // 3. The chosen chord over the question's root, in the inversion.
    uint16_t pitches[6];
    std::copy(entry.pitches, entry.pitches + 6, pitches);
    TransposePitchList(pitches, PitchSlot(question.expectedRoot) - PitchSlot(entry.root));
    // The seventh element stays 0 and ends the list for the sort even when all six slots hold a
    // pitch.
    int16_t sorted[7] = {};
    std::copy(pitches, pitches + 6, sorted);
    SortZeroTerminatedPitches(sorted);
    std::copy(sorted, sorted + 6, pitches);
    ApplyInversion(pitches, question.expectedRoot, inversion);
    // 4. A later tone of the bass's class above it comes down onto the bass
    // and goes with the repeats.
    const int bass = pitches[0];
    // A tone exactly two octaves above the bass drops twice and then equals it, which lets
    // RemoveRepeatedPitches take it out below.
    for (int i = 1; i < 6; ++i)
        if (bass != 0 && pitches[i] > bass && IsSamePitchClass(pitches[i], bass))
            while (pitches[i] > bass)
                pitches[i] = static_cast<uint16_t>(pitches[i] - kOctave);
    // 5.
    if ((question.chordVoicing & kChordOptionCloseVoicing) && bass != 0)
        for (int i = 1; i < 6; ++i) {
            if (pitches[i] == 0)
                continue;
            // Brings the tone between the bass and the octave above it, both included: a tone an
            // octave and a third up drops once. Empty slots are passed over first, or the raising
            // loop would turn a 0 into a note.
            int tone = pitches[i];
            while (tone < bass)
                tone += kOctave;
            while (tone > bass + kOctave)
                tone -= kOctave;
            pitches[i] = static_cast<uint16_t>(tone);
        }
    // 6.
    RemoveRepeatedPitches(pitches);
    SortPitchSet(pitches);
    const bool oneAfterTheOther = draws.intervalPresentation == kOneAfterTheOther;
    if (oneAfterTheOther && question.answerDirection == kDescending) {
        uint16_t reversed[13] = {};
        std::copy(pitches, pitches + 6, reversed);
        ReversePitchList(reversed);
        std::copy(reversed, reversed + 6, pitches);
    }
    // Pairs tones by index, so it has to follow the sort and the reversal. Each chosen tone moves
    // to the octave nearest the example's tone in the same place.
    for (int i = 0; i < 6; ++i)
        if (pitches[i] != 0 && draws.examplePitches[i] != 0)
            pitches[i] = static_cast<uint16_t>(NearestOctaveEquivalent(draws.examplePitches[i], pitches[i]));
    // 7.
    Staff* student = PrepareChosenAnswerStaff();
    if (!student)
        return;
    if (oneAfterTheOther) {
        // Three tones become eighth, eighth, quarter and four become four eighths, so both last
        // two quarters.
        AppendNotesOfPitches(*student, pitches, 6, [&pitches](int i) {
            return i == 2 && pitches[3] == 0 ? kQuarterNote : kEighthNote;
        });
        student->Autobeam();
        return;
    }
    StaffItem* chord = AppendChordOfPitches(*student, kWholeNote, pitches, 6);
    student->ResetAccidentalState();
    if (chord)
        chord->ArrangeChord(student);
    song->Refresh();
}

// Takes the staff of the correct box, counted from 1 at the top: box 3 gives staves[2]. A box
// below 1 or beyond the last staff leaves correctStaff null, not a staff from an earlier call.
void Activity::FindChosenStaff()
{
    correctStaff = nullptr;
    const std::vector<Staff*> staves = EditableStavesFromTop();
    if (draws.correctBox >= 1 && static_cast<size_t>(draws.correctBox) <= staves.size())
        correctStaff = staves[static_cast<size_t>(draws.correctBox - 1)];
}

} // namespace CantavoCore
