// Student input during an activity: the notes the student presses and
// releases on the instruments, matched with what the question expects, and
// the timing display drawn over a graded rhythm answer.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/DrawingBridge.h"
#include "playback/PlayRecord.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// This activity's type 6 melody is complete once its last note is played.
constexpr uint32_t kCompleteOnLastNoteActivity = 0xA2FB03B6;
// Bit 9 of the play display flags: outside live input the user position
// marker moves to each note played right.
constexpr uint16_t kMarkerFollowsPlayedNote = 1u << 9;

// Evaluation marks of an example's note, beside right (2) and wrong (64) pitch.
constexpr uint16_t kMarkOnTime = 1;
// The marks are single bits in one word, so a note can carry a pitch mark and a timing mark
// together.
constexpr uint16_t kMarkLate = 4;
constexpr uint16_t kMarkEarly = 8;
constexpr uint16_t kMarkShort = 16;
constexpr uint16_t kMarkLong = 32;

void AddMarks(StaffItem* item, uint16_t bits)
{
    // A null item is accepted because callers pass the note of a neighbouring event, which may
    // have none. Bits are only added, so taking one away needs SetMark with a mask, as
    // MarkTimingErrors does.
    if (item)
        item->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(item->Marks().markBits | bits));
}

// Callers widen the 32-bit times to 64 bits before they subtract, so a difference of unsigned
// values can be negative here.
int64_t Abs64(int64_t value) { return value < 0 ? -value : value; }

// These types go to MatchTimedNote. The timing display in UpdateInputMarks covers types 11, 12 and
// 46 but not type 1.
bool IsTimedPerformanceType(uint16_t type) { return type == 1 || type == 11 || type == 12 || type == 46; }

// Whether the played pitch stands for the expected one under the
// pitch-comparison mode; mode 4 of the timed path compares the keys of the
// two codes' slots instead of keys modulo 12.
bool MatchesExpected(uint32_t played, uint32_t expected, uint16_t mode, bool slotKeys)
{
    switch (mode) {
    // Octaves are ignored but spelling counts: codes a whole octave apart match, two spellings of
    // the same key do not.
    case 2:
        return played % kPitchCodesPerOctave == expected % kPitchCodesPerOctave;
    // The key counts, and with it the octave, but not the spelling.
    case 3:
        return PitchToKeyNumber(static_cast<uint16_t>(played)) == PitchToKeyNumber(static_cast<uint16_t>(expected));
    case 4:
        if (slotKeys)
            return PitchToKeyNumber(static_cast<uint16_t>(PitchSlot(static_cast<int>(played)))) ==
                   PitchToKeyNumber(static_cast<uint16_t>(PitchSlot(static_cast<int>(expected))));
        // Neither octave nor spelling counts.
        return HaveSameSemitoneClass(static_cast<int>(played), static_cast<int>(expected));
    default:
        // No other pitch stands in for the expected one. The callers still compare for equality
        // afterwards, so the exact pitch is accepted in these modes too.
        return false;
    }
}

// The expected pitch list's first entry of the played pitch's semitone class
// gives the pitch its spelling, in the played octave. False when no entry of
// that class is listed.
bool RespellByFirstMatch(const uint16_t expected[12], uint32_t* pitch)
{
    // The list ends at its first 0 or after twelve entries, and an exact match is left as it was
    // played.
    for (int i = 0; i < 12 && expected[i]; ++i) {
        if (!HaveSameSemitoneClass(expected[i], static_cast<int>(*pitch)))
            continue;
        if (expected[i] != *pitch)
            *pitch = static_cast<uint32_t>(AlignEnharmonicOctave(expected[i], static_cast<int>(*pitch)));
        return true;
    }
    return false;
}

void PutIntoFirstEmptySlot(uint16_t held[8], uint32_t pitch)
{
    // With all eight slots taken the press is dropped. A pitch pressed twice fills two slots, and
    // HandleNoteRelease empties both at once.
    for (int i = 0; i < 8; ++i)
        if (held[i] == 0) {
            held[i] = static_cast<uint16_t>(pitch);
            return;
        }
}

// Needs a keyboard on screen as well as the latch. CheckCompletionAfterPress then evaluates at the
// press and does not wait for a release.
bool StickyKeys() { return ::GetKeyboardObject() != nullptr && ::GetKeyboardLatch(); }

} // namespace

// ---- presses -------------------------------------------------------------------------

void Activity::HandleNoteInput(uint32_t* pitch, uint64_t time)
{
    Song* song = songs.song;
    if (!song || !pitch)
        return;
    ExerciseState& ex = exercise;
    ex.c3Word &= ~kC3StudentEnteredNothing;
    // A value of 0 means no press yet. The first press becomes the origin, so its own elapsed time
    // is 0, and event times are counted from there and not from the start of playback.
    if (ex.firstInputTime == 0)
        ex.firstInputTime = time;
    timers.lastUserAction.store(time);
    if (ex.answerStartTime == 0)
        ex.answerStartTime = time;

    // A press within the last eighth of a beat belongs to the next beat.
    // Before the expected events are made there is no beat length: phase 0.
    int32_t phase = 0;
    if (ex.beatLength > 0) {
        const PlayRecord* record = song->playback.cachedPlayRecord;
        // Without a play record the press itself is the start, which gives phase 0.
        const uint64_t start = record ? record->startTime : time;
        // With a beat of 800 an eighth is 100. A press 750 into the beat has 50 left and counts as
        // phase 0 of the next one; a press at 650 has 150 left and keeps its phase.
        phase = static_cast<int32_t>(time - start) % ex.beatLength;
        if (ex.beatLength - phase < ex.beatLength / 8)
            phase = 0;
    }
    const uint64_t elapsed = time - ex.firstInputTime;
    ex.elapsedAtLastPress = elapsed;
    if (timers.paused.load())
        RegisterUserAction();
    ex.currentPitch = *pitch;
    // Keeps the pitch as the instrument sent it, while the pitch passed in may be respelled below.
    // The release code compares with this value to recognise the last key pressed.
    ex.lastPressedPitch = *pitch;
    const uint16_t mode = CurrentQuestionMode();
    ::ClearCurrentMessage();
    // A pitch of 0 still counts as user activity and clears the message, but takes no further part
    // in the answer.
    if (ex.currentPitch == 0)
        return;
    if (mode < 1 || mode > 16) {
        UpdatePlayedChord();
        return;
    }

    // Keeps the first pitch of the answer; later presses do not replace it. In mode 1 the pitch
    // has been respelled by then, in mode 2 currentPitch still has the played spelling.
    auto takeFirstAnswerPitch = [&ex] {
        if (ex.firstAnswerPitch == 0)
            ex.firstAnswerPitch = ex.currentPitch;
    };
    // Whether the question compares by key, so that a played pitch takes
    // the expected spelling.
    const bool byKey = (ex.pitchComparisonMode == 3 || ex.pitchComparisonMode == 4 || ex.compareByKey) &&
                       ex.expectedPitches[0] != 0;
    switch (mode) {
    case 1:
        ex.lastSinglePitch = *pitch;
        // Mode 1 respells on compareByKey alone, whatever the comparison mode. A match also fills
        // the first held slot and clears the count of wrong notes.
        if (ex.compareByKey && ex.expectedPitches[0] != 0) {
            uint32_t respelled = *pitch;
            if (RespellByFirstMatch(ex.expectedPitches, &respelled)) {
                *pitch = respelled;
                ex.currentPitch = respelled;
                ex.heldNotes[0] = static_cast<uint16_t>(respelled);
                ex.wrongNoteCount = 0;
            }
        }
        takeFirstAnswerPitch();
        UpdatePlayedChord();
        if (ex.answerKind == 2 || ex.answerKind == 9)
            CheckCompletionAfterPress();
        return;
    case 2:
        ex.lastSinglePitch = *pitch;
        if (byKey) {
            if (ex.pitchComparisonMode == 4) {
                // Every listed spelling of the class respells in turn: the last wins.
                for (int i = 0; i < 12 && ex.expectedPitches[i]; ++i)
                    if (HaveSameSemitoneClass(ex.expectedPitches[i], static_cast<int>(*pitch)))
                        *pitch = static_cast<uint32_t>(AlignEnharmonicOctave(ex.expectedPitches[i], static_cast<int>(*pitch)));
            } else {
                // The result can be ignored: a pitch whose class is not listed simply keeps its
                // own spelling.
                RespellByFirstMatch(ex.expectedPitches, pitch);
            }
        }
        PutIntoFirstEmptySlot(ex.heldNotes, *pitch);
        // The slot is filled before the check is queued, so the check counts this note as well.
        QueueTask(kTaskCheckAnswerComplete);
        if (ex.answerKind == 2 || ex.answerKind == 9)
            ex.answerReady = 1;
        takeFirstAnswerPitch();
        UpdatePlayedChord();
        return;
    case 3:
    case 4:
    case 16:
        // These modes do not set answerReady here. The queued check can complete the answer, and
        // in mode 4 a release can too once enough chord members are on the staff.
        if (byKey)
            RespellByFirstMatch(ex.expectedPitches, pitch);
        PutIntoFirstEmptySlot(ex.heldNotes, *pitch);
        QueueTask(kTaskCheckAnswerComplete);
        UpdatePlayedChord();
        return;
    case 9:
    case 10:
    case 15:
        MatchPerformedNote(pitch, phase, elapsed);
        return;
    default:
        UpdatePlayedChord();
        return;
    }
}

// Ends the answer at the press or arms it for the release, depending on the answer kind. An armed
// answer is finished by CompleteAfterRelease when a key goes up.
void Activity::CheckCompletionAfterPress()
{
    switch (exercise.answerKind) {
    case 2:
    case 9:
        // With the keyboard latched the press itself has to finish the answer; otherwise the
        // release does.
        if (StickyKeys())
            QueueTask(kTaskEvaluate);
        else
            exercise.answerReady = 1;
        break;
    case 8:
        if (exercise.currentPitch != 0)
            QueueTask(kTaskEvaluate);
        break;
    case 10:
    case 11:
        exercise.answerReady = 1;
        break;
    default:
        break;
    }
}

void Activity::MatchPerformedNote(uint32_t* pitch, int32_t phase, uint64_t elapsed)
{
    ExerciseState& ex = exercise;
    const uint16_t type = identity.activityType;
    if (ex.currentEventIndex == 0 && type != 11 && type != 12)
        ::ClearCurrentMessage();
    // Timed types grade when a note is played, type 6 grades just the pitch and goes at the
    // student's pace. Other types do no matching and merely rename the chord.
    if (IsTimedPerformanceType(type))
        MatchTimedNote(pitch, phase, elapsed);
    else if (type == 6)
        MatchMelodyNote(pitch);
    else
        UpdatePlayedChord();
}

// Compares a press with the current event, marks the note and either moves on or lets the student
// try again. The caller has already checked that there is a song.
void Activity::MatchMelodyNote(uint32_t* pitch)
{
    ExerciseState& ex = exercise;
    Song* song = songs.song;
    const size_t count = ex.expectedEvents.size();
    bool complete = false;
    // The index gets past the end when the melody closes with rests, because
    // AdvanceToNextNoteEvent skips them. With events note, note, rest it goes from 1 to 3.
    if (ex.currentEventIndex >= count) {
        // A press past the last event finishes the answer.
        if (ex.answerKind == 10)
            complete = true;
        else
            complete = count != 0 && !ex.answered;
        // Work already queued runs before the evaluation that CheckCompletionAfterPress may queue.
        if (complete && ex.answerKind != 10 && song)
            song->RunQueuedTasks();
    } else {
        ex.currentPitch = *pitch;
        ExpectedEvent& event = *ex.expectedEvents[ex.currentEventIndex];
        ex.expectedPitches[0] = static_cast<uint16_t>(event.expectedPitch);
        if (MatchesExpected(*pitch, event.expectedPitch, ex.pitchComparisonMode, false))
            *pitch = event.expectedPitch;
        event.enteredPitch = *pitch;
        const uint32_t before = ex.currentEventIndex;
        bool advanced = false;
        if (*pitch == event.expectedPitch) {
            if (event.noteItem)
                event.noteItem->SetBlueRingMark();
            song->playback.playResetFlag = 1;
            song->Refresh();
            ex.lastMatchedIndex = ex.currentEventIndex;
            AdvanceToNextNoteEvent();
            advanced = true;
            // Outside live input the marker shows the note just played right.
            if (!song->playback.liveModePlayRecord && (song->playback.playDisplayFlags & kMarkerFollowsPlayedNote))
                song->MoveUserPositionMarkerToItem(event.noteItem);
        } else {
            ++ex.wrongNoteCount;
            if (event.noteItem)
                event.noteItem->SetRedEllipseMark();
            song->Refresh();
            // Policies 2 and 4 keep the index on the missed note. Under the others a wrong note
            // uses up its event, and the next press is compared with the following one.
            if (ex.wrongNotePolicy == 2 || ex.wrongNotePolicy == 4) {
                song->playback.playResetFlag = 0; // the student plays this note again
            } else {
                ex.lastMatchedIndex = ex.currentEventIndex;
                AdvanceToNextNoteEvent();
                advanced = true;
                song->playback.playResetFlag = 1;
            }
            if (ex.wiggleOnError)
                ::Wiggle();
        }
        // On a final note the index does not move, so the first test stays false and the answer
        // normally ends with the release. For the one listed activity, a step that left the index
        // unchanged shows that the last note was played.
        complete = ex.currentEventIndex >= count ||
                   (GetActivityId() == kCompleteOnLastNoteActivity && advanced && ex.currentEventIndex == before);
    }
    UpdatePlayedChord();
    // Kinds 2 and 9 take one note as an answer, so they go to the check after each press even if
    // the melody is not finished.
    if (complete || ex.answerKind == 2 || ex.answerKind == 9)
        CheckCompletionAfterPress();
}

// Stores when the event was played, completes the held times of the events before it, marks the
// onset, and grades the pitch for type 12 alone. The order matters, since the gaps are measured
// from the press before this one.
void Activity::MatchTimedNote(uint32_t* pitch, int32_t phase, uint64_t elapsed)
{
    ExerciseState& ex = exercise;
    ex.performanceInput = 1;
    const size_t count = ex.expectedEvents.size();
    const uint32_t index = ex.currentEventIndex;
    // Extra notes after the last event change no event; they just move the time of the previous
    // press.
    if (index >= count) {
        ex.previousInputTime = static_cast<uint32_t>(elapsed);
        UpdatePlayedChord();
        return;
    }
    ExpectedEvent& event = *ex.expectedEvents[index];
    event.enteredPitch = *pitch;
    event.inputTime = elapsed;
    const uint32_t sincePrevious = static_cast<uint32_t>(elapsed - ex.previousInputTime);
    if (index > 0) {
        ExpectedEvent& previous = *ex.expectedEvents[index - 1];
        // A rest lasts from the last release to this press: released at 1200 and pressed at 1700
        // gives 500. A release time of 0 means that no key has gone up yet.
        if (previous.kind == ExpectedEvent::kRest && ex.lastReleaseTime != 0)
            previous.heldTime = static_cast<uint32_t>(elapsed - ex.lastReleaseTime);
        if (ex.lastMatchedIndex < count) {
            ExpectedEvent& matched = *ex.expectedEvents[ex.lastMatchedIndex];
            // A held time of 0 means not yet known. If the key is still down when the next is
            // pressed, the distance between the two presses stands for it, and the later release
            // does not overwrite it.
            if (matched.heldTime == 0)
                matched.heldTime = sincePrevious;
        }
    }
    // Kept for MarkTimingErrors, which compares it again with the expected offset after the
    // answer.
    event.playedOffset = static_cast<uint32_t>(phase);
    const uint16_t type = identity.activityType;
    if (type != 12)
        event.expectedPitch = *pitch; // only the rhythm is graded
    event.gapSincePrevious = sincePrevious;

    const int64_t tolerance = event.tolerance;
    const int64_t expectedOffset = event.expectedOffset;
    int64_t error = Abs64(int64_t{phase} - expectedOffset);
    // A press early in a beat may belong to an event late in the beat before.
    if (error > tolerance)
        error = std::min(error, Abs64(int64_t{phase} + ex.beatLength - expectedOffset));
    if (StaffItem* note = event.noteItem) {
        if (error <= tolerance) {
            AddMarks(note, kMarkOnTime);
            // The onset fits its place in the beat but may lie on another beat. With a beat and an
            // expected gap of 800, a gap of 1250 is 450 off, more than half a beat, so the event
            // before gets the mark.
            const int64_t gapError = Abs64(int64_t{event.gapSincePrevious} - int64_t{event.expectedGap});
            if (gapError * 2 > ex.beatLength && index > 0 && gapError >= tolerance)
                AddMarks(ex.expectedEvents[index - 1]->noteItem, kMarkShort);
        } else if (expectedOffset == 0 && ex.beatLength - int64_t{phase} < tolerance) {
            // With a beat of 800 and tolerance 150, a press at phase 680 has 120 left and passes
            // here. The comparison above does not catch this, because it measures 680 from offset
            // 0.
            AddMarks(note, kMarkOnTime); // just before the next beat: on it
        }
    }
    // The event just before can be a rest that lies after the last matched note. If no release has
    // given it a length, it takes the whole distance between the presses.
    if (index > 0 && ex.expectedEvents[index - 1]->heldTime == 0)
        ex.expectedEvents[index - 1]->heldTime = sincePrevious;
    if (type == 12 && event.noteItem) {
        // Type 12 keeps the expected pitch apart from the played one, so it can be compared here.
        // The event's entered pitch was stored earlier and keeps what was played.
        if (MatchesExpected(*pitch, event.expectedPitch, ex.pitchComparisonMode, true))
            *pitch = event.expectedPitch;
        if (*pitch != event.expectedPitch) {
            ++ex.wrongNoteCount;
            event.noteItem->SetRedEllipseMark();
        } else {
            event.noteItem->SetBlueRingMark();
        }
    }
    ex.lastMatchedIndex = index;
    AdvanceToNextNoteEvent();
    // Set after the gaps have been worked out, since they need the time of the press before.
    ex.previousInputTime = static_cast<uint32_t>(elapsed);
    UpdatePlayedChord();
}

// Moves to the next event that is not a rest and remembers the one just left. With events note,
// rest, note it goes from 0 to 2.
void Activity::AdvanceToNextNoteEvent()
{
    ExerciseState& ex = exercise;
    // The release code finds the note that was played through this index, because the current
    // index may already be one or more events ahead.
    ex.lastMatchedIndex = ex.currentEventIndex;
    const size_t count = ex.expectedEvents.size();
    // An empty list also returns here, since 0 + 1 is not below 0.
    if (size_t{ex.currentEventIndex} + 1 >= count)
        return; // stays on the last event
    ++ex.currentEventIndex;
    // Closing rests carry the index up to the count, so code that uses it must compare it with the
    // list size first.
    while (ex.currentEventIndex < count && ex.expectedEvents[ex.currentEventIndex]->kind == ExpectedEvent::kRest)
        ++ex.currentEventIndex;
}

// ---- releases ------------------------------------------------------------------------

void Activity::HandleNoteRelease(uint32_t* pitch, uint64_t time)
{
    if (!pitch)
        return;
    ExerciseState& ex = exercise;
    timers.lastUserAction.store(time);
    // Counted from the first press, like the press times, so the two can be subtracted from each
    // other.
    const uint64_t released = time - ex.firstInputTime;
    if (timers.paused.load())
        RegisterUserAction();
    ex.lastReleaseTime = released;
    switch (CurrentQuestionMode()) {
    case 2:
    case 16:
        // Every slot with this pitch is emptied, so a pitch entered twice needs one release.
        for (uint16_t& slot : ex.heldNotes)
            if (slot == *pitch)
                slot = 0;
        UpdatePlayedChord();
        CompleteAfterRelease(*pitch);
        return;
    case 4:
        if (ex.answerKind == 10 && songs.song) {
            // Counts the notes wanted among the first six expected pitches and compares them with
            // the student's chord on the staff. With three wanted and three there, the release may
            // finish the answer even if it was not marked ready.
            int32_t wanted = 0;
            for (int i = 0; i < 6; ++i)
                wanted += ex.expectedPitches[i] != 0;
            const int32_t members = songs.song->CountStudentChordPitches();
            UpdatePlayedChord();
            if (members >= wanted)
                FinishAnswerByKind(*pitch);
            else
                CompleteAfterRelease(*pitch);
            return;
        }
        break;
    case 9:
    case 10:
    case 15:
        // During a retry releases are still timed although the question counts as answered.
        // Otherwise an answered performance takes the common path below.
        if (songs.song && (!ex.answered || ex.retry)) {
            ReleasePerformedNote(pitch, released);
            return;
        }
        break;
    default:
        break;
    }
    UpdatePlayedChord();
    CompleteAfterRelease(*pitch);
}

void Activity::ReleasePerformedNote(uint32_t* pitch, uint64_t released)
{
    ExerciseState& ex = exercise;
    const size_t count = ex.expectedEvents.size();
    // With no expected events there is nothing to time, so the release ends the answer for kinds
    // 2, 8 and 9 and is ignored for the rest.
    if (count == 0) {
        if (ex.answerKind == 2 || ex.answerKind == 8 || ex.answerKind == 9) {
            UpdatePlayedChord();
            FinishAnswerByKind(*pitch);
        }
        return;
    }
    // Held to the last event, as the stored index may lie beyond a shorter list. The count is at
    // least 1 here, so the subtraction cannot wrap.
    const uint32_t matchedIndex = std::min<uint32_t>(ex.lastMatchedIndex, static_cast<uint32_t>(count - 1));
    ExpectedEvent& matched = *ex.expectedEvents[matchedIndex];
    // Just the key pressed last gives the matched note its length, and only while that is unknown.
    // Pressed at 1000 and released at 1450 gives 450.
    if (matched.kind == ExpectedEvent::kNote && *pitch == ex.lastPressedPitch && matched.heldTime == 0)
        matched.heldTime = static_cast<uint32_t>(released - ex.elapsedAtLastPress);
    if (matchedIndex + 1 < count) {
        ExpectedEvent& after = *ex.expectedEvents[matchedIndex + 1];
        // A rest begins when the key before it goes up, so its gap runs from the previous press to
        // this release. The next press supplies the length of the rest.
        if (after.kind == ExpectedEvent::kRest && after.gapSincePrevious == 0)
            after.gapSincePrevious = static_cast<uint32_t>(released - ex.previousInputTime);
    }
    // The caller's pitch is changed too. With 0 passed on, a kind 10 answer is not finished by
    // letting go of an earlier key.
    if (*pitch != ex.lastPressedPitch) {
        *pitch = 0; // a key other than the last one pressed: the performance ignores it
    } else if (matchedIndex + 1 == count) {
        // The last event's key went up: the answer is finished.
        if (songs.song)
            songs.song->RunQueuedTasks();
        UpdatePlayedChord();
        FinishAnswerByKind(*pitch);
        return;
    }
    UpdatePlayedChord();
    CompleteAfterRelease(*pitch);
}

void Activity::CompleteAfterRelease(uint32_t releasedPitch)
{
    // Acts only if a press has armed the answer; releases that come before that leave it open.
    if (exercise.answerReady)
        FinishAnswerByKind(releasedPitch);
}

// Applies the release rule of each answer kind. When the rule is met, live input stops first and
// the evaluation is queued after it.
void Activity::FinishAnswerByKind(uint32_t releasedPitch)
{
    ExerciseState& ex = exercise;
    bool evaluate = false;
    switch (ex.answerKind) {
    case 2:
    case 9:
        ex.answerReady = 0;
        evaluate = true;
        break;
    case 8:
        // Kind 8 finishes on a release once there is a current pitch, and does not use
        // answerReady.
        evaluate = ex.currentPitch != 0;
        break;
    case 10:
        // A chord is let go key by key. Only the release of the key pressed last counts, so with
        // three keys down the answer ends once, whichever goes up first.
        if (releasedPitch == ex.lastPressedPitch) {
            ex.answerReady = 0;
            evaluate = true;
        }
        break;
    case 11:
        evaluate = true;
        break;
    default:
        break;
    }
    if (!evaluate)
        return;
    if (songs.song)
        songs.song->StopLiveInput();
    QueueTask(kTaskEvaluate);
}

bool Activity::TakesInstrumentNotes() const
{
    // Once the question is answered the instruments give no more notes to it, whatever its answer
    // kind.
    if (exercise.answered)
        return false;
    switch (exercise.answerKind) {
    case 2:
    case 4:
    case 9:
    case 10:
        return true;
    default:
        return false;
    }
}

void Activity::ReleaseHeldNote(int32_t noteNumber)
{
    // Key numbers lie 20 below the note numbers passed in, so key 40 answers to note number 60.
    // Comparing keys and not pitch codes also finds slots that have been respelled.
    for (uint16_t& slot : exercise.heldNotes)
        if (slot != 0 && PitchToKeyNumber(slot) + 20 == noteNumber)
            slot = 0;
    UpdatePlayedChord();
}

// ---- the chord the student holds ------------------------------------------------------

void Activity::UpdatePlayedChord()
{
    // Chords are named for types 49 and 50 alone. The press and release code can therefore call
    // this after every change without asking for the type.
    const uint16_t type = identity.activityType;
    if (type != 49 && type != 50)
        return;
    // Starts as all zeros, so when no student note is found an empty chord is named in its place.
    uint16_t chord[8] = {};
    StaffItem* studentNote = songs.song ? songs.song->GetStudentNote() : nullptr;
    // The cast is valid only for a note, so the item's kind is tested first.
    if (studentNote && studentNote->kind == kStaffItemNote)
        static_cast<StaffItemNote*>(studentNote)->GetChordPitches(chord);
    NameStudentChord(chord, true);
}

// Names the pitches given, stores the code and root, tidies and respells the held notes, then
// shows the message. The message comes last because it has to see the new result.
void Activity::NameStudentChord(const uint16_t pitches[8], bool rootOfPassages)
{
    ExerciseState& ex = exercise;
    ChordIdentifier& identifier = *GetChordIdentifier();
    const bool enharmonicKeyboard = ::GetKeyboardKind() == 1;
    // The mode and style are set before each Identify, so settings left in the identifier by other
    // callers do not matter.
    identifier.intervalMode = enharmonicKeyboard ? 1 : 2;
    identifier.SetDescriptionStyle(2);

    uint16_t chord[8];
    // The caller's pitches are const, so Identify works on a copy.
    std::copy(pitches, pitches + 8, chord);
    const int result = identifier.Identify(chord);
    ex.chordResult = static_cast<uint32_t>(result);
    // Codes from 501 up are passages and clear the chord code, which keeps the respelling below
    // from treating a passage as a chord. 500 is still a chord.
    if (result >= 501) {
        ex.passageCode = static_cast<uint32_t>(result);
        ex.chordCode = 0;
    } else {
        ex.chordCode = static_cast<uint32_t>(result);
    }
    // A chord always sets the root; a passage does so just when the caller asks for it.
    if (result < 501 || rootOfPassages)
        ex.chordRoot = static_cast<int16_t>(identifier.GetRoot());

    if (!enharmonicKeyboard) {
        ex.heldCount = 0;
        for (int i = 0; i < 6; ++i)
            ex.heldCount += ex.heldNotes[i] != 0;
        // Sort the held slots up to the first empty one (all eight may be full).
        int16_t sorted[9] = {};
        // Eight slots go into nine entries. The ninth stays 0, so a full list still has the end
        // mark that the sort looks for.
        for (int i = 0; i < 8; ++i)
            sorted[i] = static_cast<int16_t>(ex.heldNotes[i]);
        SortZeroTerminatedPitches(sorted);
        for (int i = 0; i < 8; ++i)
            ex.heldNotes[i] = static_cast<uint16_t>(sorted[i]);
        CompactPitchList(ex.heldNotes);
        // Spelling needs a named chord and its root. It runs after the sort and before the staff
        // takes over the spellings.
        if (ex.chordCode != 0)
            identifier.SpellPitchesForChord(ex.heldNotes, static_cast<int>(ex.chordCode), ex.chordRoot);
        // The student's chord on the staff takes these spellings.
        if (songs.song) {
            int16_t spellings[6];
            for (int i = 0; i < 6; ++i)
                spellings[i] = static_cast<int16_t>(ex.heldNotes[i]);
            songs.song->RespellStudentChord(spellings);
        }
    }
    // The words are replaced and not added to, so flags from the question's earlier stages do not
    // affect this message.
    ex.c3Word = 0;
    ex.c4Word = 1u << 7;
    ex.messageC3 = 2; // differs from the words on screen: the message is shown anew
    ShowCircumstanceMessage();
}

// ---- the timing display ------------------------------------------------------------------

void Activity::UpdateInputMarks()
{
    const uint16_t type = identity.activityType;
    if (exercise.answered && (type == 11 || type == 12 || type == 46) && !exercise.timingDisplayOff)
        MarkTimingErrors();
}

// Walks the events after a timed answer, marks each note early, late, long or short, and draws the
// expected length above the played one.
void Activity::MarkTimingErrors()
{
    Song* song = songs.song;
    ExerciseState& ex = exercise;
    if (!song || ex.expectedEvents.empty())
        return;
    // The beat times are looked up in catchUpDrift and for the bars, so they have to be up to date
    // first.
    song->RecomputeBeatTimes();
    // Drift is the whole number of beats, in milliseconds, by which the student has fallen behind.
    // Cursor is the right edge of the last played bar and keeps the next bar clear of it.
    int64_t drift = 0;
    int32_t cursor = 0;
    ex.durationErrorCount = 0;
    // Moves the drift on by whole beats until the next note's place, plus
    // the drift, reaches the press.
    auto catchUpDrift = [&](StaffItem* note, const ExpectedEvent& event) {
        StaffItem* next = note->GetNextNote();
        if (!next || !song->beatTable || ex.beatLength <= 0)
            return;
        const int64_t t = song->beatTable->GetElapsedMs(std::max<int>(next->beatNumber, 0), next->GetBeatOffset(), 1);
        const int64_t behind = static_cast<int64_t>(event.inputTime) - (t + drift);
        // Rounds up to whole beats. With a beat of 800, a next note due at 2400 and a press at
        // 3300, the student is 900 behind and the drift grows by 1600. A press that is not behind
        // changes nothing.
        if (behind > 0)
            drift += (behind + ex.beatLength - 1) / ex.beatLength * ex.beatLength;
    };
    for (uint32_t i = 0; i < ex.expectedEvents.size(); ++i) {
        const ExpectedEvent& event = *ex.expectedEvents[i];
        StaffItem* note = event.noteItem;
        if (event.kind != ExpectedEvent::kNote || !note)
            continue;
        if (note->beatNumber < 0)
            note->beatNumber = 0;
        // Read again for each note because the tempo may change within the song; the whole-beat
        // test and the drift below depend on it.
        ex.beatLength = song->GetBeatPeriodAt(note->beatNumber);
        DrawExpectedDurationBar(i);

        // The phase was stored unsigned and is turned back to a signed value before it is
        // compared.
        const int64_t played = static_cast<int32_t>(event.playedOffset);
        const int64_t expected = event.expectedOffset;
        const int64_t tolerance = event.tolerance;
        const bool onBeatJustBefore = expected == 0 && Abs64(ex.beatLength - played) < tolerance;
        // A press just ahead of the beat gets no timing mark here. Its distance from offset 0
        // would look like almost a whole beat and make it late.
        if (!onBeatJustBefore) {
            if (Abs64(expected - played) > tolerance)
                AddMarks(note, played < expected ? kMarkEarly : kMarkLate);
            else
                AddMarks(note, kMarkOnTime);
        }
        const int64_t gapError = int64_t{event.gapSincePrevious} - int64_t{event.expectedGap};
        if (Abs64(gapError) >= ex.beatLength) {
            // A press can fit its place within the beat and yet be a whole beat or more off, so
            // the on-time mark has to go.
            note->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(note->Marks().markBits & ~kMarkOnTime));
            AddMarks(note, gapError > 0 ? kMarkEarly : kMarkLate);
            // Whole beats are left out and the rest shifts the bar: a gap error of 900 with a beat
            // of 800 gives 100. The test avoids dividing by a beat length of 0.
            const int64_t offset = ex.beatLength > 0 ? gapError % ex.beatLength : 0;
            DrawPlayedDurationBar(i, &cursor, false, static_cast<int32_t>(offset));
            continue;
        }
        if (note->Marks().markBits & (kMarkLate | kMarkEarly)) {
            // The length of a note that came early or late is not judged, so it is not counted as
            // a duration error.
            DrawPlayedDurationBar(i, &cursor, false, 0);
            catchUpDrift(note, event);
        } else if (int64_t{event.heldTime} > int64_t{event.expectedDuration} + tolerance) {
            // With an expected length of 800 and tolerance 100, more than 900 is long, 400 to 900
            // is right and less than 400 is short. The limit for short is half the length and does
            // not use the tolerance.
            AddMarks(note, kMarkLong);
            // In display mode 0 a wrong length keeps the green bar at the note, so the error shows
            // in its width. Other modes draw it red at the place of the press.
            DrawPlayedDurationBar(i, &cursor, ex.timingDisplayMode == 0, static_cast<int32_t>(drift));
            ++ex.durationErrorCount;
            catchUpDrift(note, event);
        } else if (int64_t{event.heldTime} * 2 >= int64_t{event.expectedDuration}) {
            DrawPlayedDurationBar(i, &cursor, true, static_cast<int32_t>(drift));
        } else {
            AddMarks(note, kMarkShort);
            DrawPlayedDurationBar(i, &cursor, ex.timingDisplayMode == 0, static_cast<int32_t>(drift));
            ++ex.durationErrorCount;
        }
    }
}

namespace {

// The note of the event when its bar can be drawn: it has its staff and
// song and does not continue a tie.
StaffItem* DrawableNote(const std::vector<std::unique_ptr<ExpectedEvent>>& events, uint32_t index)
{
    if (index >= events.size())
        return nullptr;
    const ExpectedEvent& event = *events[index];
    StaffItem* note = event.noteItem;
    // A note that continues a tie gets no bar of its own, since DurationBarWidth already counts it
    // in the width of the note that starts the tie.
    if (!note || !event.ownerStaff || !event.ownerStaff->song || note->IsTiedBackward())
        return nullptr;
    return note;
}

// The note's width with the notes tied on to it, or up to the next item
// that takes space after the last of them.
int32_t DurationBarWidth(StaffItem* note)
{
    int32_t width = note->CalculateWidth() - 3;
    StaffItem* last = note;
    // Follows the ties to the last note, so the bar covers the whole sounding length.
    while (last->IsTiedForward()) {
        StaffItem* tied = last->GetNextNote();
        if (!tied)
            break;
        width += tied->CalculateWidth();
        last = tied;
    }
    if (StaffItem* after = last->NextSpacedItem())
        width = after->layoutX - note->layoutX - 3;
    return width;
}

} // namespace

void Activity::DrawExpectedDurationBar(uint32_t index)
{
    StaffItem* note = DrawableNote(exercise.expectedEvents, index);
    if (!note)
        return;
    Staff* staff = exercise.expectedEvents[index]->ownerStaff;
    Song* song = staff->song;
    const int32_t margin = song->GetSystemLeftMargin(0);
    // This bar covers 20 to 4 above the staff's y position and the played one 2 above to 14 below,
    // so the two do not overlap.
    const double y = staff->yPosition + song->GetSystemHeight(0) - 20;
    ::FillNotationRect(Platform::MakeCGRect(note->layoutX + margin, y, DurationBarWidth(note), 16), 0.2f, 0.2f, 0.9f,
                       0.5f);
}

void Activity::DrawPlayedDurationBar(uint32_t index, int32_t* cursor, bool onTime, int32_t offset)
{
    StaffItem* note = DrawableNote(exercise.expectedEvents, index);
    if (!note || !cursor)
        return;
    const ExpectedEvent& event = *exercise.expectedEvents[index];
    Staff* staff = event.ownerStaff;
    Song* song = staff->song;
    int64_t ms = 0;
    if (song->beatTable)
        ms = song->beatTable->GetElapsedMsForPlay(std::max<int>(note->beatNumber, 0), note->GetBeatOffset(),
                                                  song->GetPlayFromBeat());
    const StaffItem* first = staff->FirstNoteOrRest();
    const int64_t x0 = first ? first->layoutX : 0;
    // Without a time base the press is drawn at the note.
    int64_t x = note->layoutX;
    // Scales the printed distance by played time over due time. With the first item at 100, the
    // note at 300 and due at 1000, a press at 1100 without offset lands at 200 * 1100 / 1000 + 100
    // = 320.
    if (ms != 0)
        x = (note->layoutX - x0) * (static_cast<int64_t>(event.inputTime) - offset) / ms + x0;
    int64_t start;
    float r, g, b;
    if (onTime) {
        // A bar that counts as on time begins exactly at the note, so small deviations within the
        // tolerance do not show.
        start = note->layoutX;
        r = 0, g = 1, b = 0.1f;
    } else {
        start = x;
        if ((note->Marks().markBits & kMarkLate) && x == note->layoutX)
            start -= 10;
        r = 1, g = 0, b = 0;
    }
    // Begins at least 2 beyond the previous played bar, so bars of overlapping notes stay apart,
    // even if this one then starts right of its own place.
    start = std::max<int64_t>(start, int64_t{*cursor} + 2);
    // Held time is drawn on the scale of the expected bar: 400 held of 800 expected on a bar 120
    // wide gives 60. An expected length of 0 gives no width, which avoids the division.
    const double width = event.expectedDuration == 0
                             ? 0.0
                             : event.heldTime * (double(DurationBarWidth(note)) / event.expectedDuration);
    const int32_t margin = song->GetSystemLeftMargin(0);
    const double y = staff->yPosition + song->GetSystemHeight(0) - 2;
    ::FillNotationRect(Platform::MakeCGRect(double(start + margin), y, width, 16), r, g, b, 0.5f);
    *cursor = static_cast<int32_t>(start + static_cast<int64_t>(width));
}

} // namespace CantavoCore
