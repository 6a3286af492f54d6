// Interval and chord graders: what the student entered is named by the
// activity's chord identifier and compared with the question by activity
// type and pitch comparison mode; a chord with the right root re-voices the
// example next to the answer.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "activity/engine/Grading.h"
#include "activity/engine/PitchComparison.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

// Grades entered intervals and chords by one path: the pitches go into grading.answerPitches, the
// shared chord identifier names them, and a switch on the activity type decides whether the name,
// the pitches or both must agree with the question. The verdict is left as points in results and
// as flag bits in exercise.c3Word and c4Word. The small predicates read the same answer and
// example lists without changing them. AlignStudentChord does rewrite both lists, so each tone or
// bass comparison that a verdict needs has to be made before it runs.
constexpr int kAnswerLength = 6;
// Codes above 500 are stored less 500, so 507 becomes 7; 500 itself stays as it is.
constexpr int kIntervalCodeOffset = 500;

// Two spellings of one key give the same number, which is how the graders tell a misspelled note
// from a wrong one.
int KeyOf(int pitch) { return PitchToKeyNumber(static_cast<uint16_t>(pitch)); }

// The first pitch of each pitch class among the first six, in list order.
template <class Pitch>
std::vector<int> FirstOfEachClass(const Pitch* list)
{
    std::vector<int> kept;
    for (int i = 0; i < kAnswerLength; ++i) {
        const int pitch = list[i];
        if (pitch == 0)
            continue;
        // The first entry of a class wins, so list order decides which octave stands for it: C4 E4
        // G4 C5 keeps C4, E4 and G4.
        if (std::none_of(kept.begin(), kept.end(), [pitch](int k) { return IsSamePitchClass(k, pitch); }))
            kept.push_back(pitch);
    }
    return kept;
}

// An empty first list passes, since there is nothing left to match; callers that must refuse an
// empty list test for it themselves.
bool EachMatchesOneOf(const std::vector<int>& these, const std::vector<int>& those, int mode)
{
    return std::all_of(these.begin(), these.end(), [&](int a) {
        return std::any_of(those.begin(), those.end(), [&](int b) { return PitchesMatchByMode(mode, a, b); });
    });
}

// Gaps do not end the count: each of the n slots is looked at, and zeros are skipped wherever they
// stand.
int CountPitches(const uint16_t* list, int n)
{
    return static_cast<int>(std::count_if(list, list + n, [](uint16_t p) { return p != 0; }));
}

// Non-zero entries first, ascending.
template <class Pitch>
void SortNonZero(Pitch* list, int n)
{
    // The zeros are moved behind the pitches before sorting, because a plain sort would put them
    // in front. {0, 50, 40, 0} becomes {50, 40, 0, 0} and then {40, 50, 0, 0}.
    std::stable_partition(list, list + n, [](Pitch p) { return p != 0; });
    const int count = static_cast<int>(std::count_if(list, list + n, [](Pitch p) { return p != 0; }));
    std::sort(list, list + count);
}

} // namespace

// True when one of the six answer slots matches the question's start pitch under the current
// comparison mode. The slot does not matter, so the start note may be entered second. An unknown
// mode gives false.
bool Activity::AnswerHasStartPitch() const
{
    const int mode = exercise.pitchComparisonMode;
    if (!IsPitchComparisonMode(mode))
        return false;
    const uint16_t* answer = grading.answerPitches;
    return std::any_of(answer, answer + kAnswerLength,
                       [&](uint16_t p) { return p != 0 && PitchesMatchByMode(mode, p, question.startPitch); });
}

// Looser than AnswerHasStartPitch: octave and comparison mode play no part, so it also answers
// when the mode is unknown.
bool Activity::AnswerHasStartPitchClass() const
{
    const uint16_t* answer = grading.answerPitches;
    return std::any_of(answer, answer + kAnswerLength,
                       [&](uint16_t p) { return p != 0 && IsSamePitchClass(p, question.startPitch); });
}

// Tests against the second slot of the example as drawn, so the example list must still be in its
// drawn order; AlignStudentChord sorts that list.
bool Activity::AnswerHasSecondPitch() const
{
    const int mode = exercise.pitchComparisonMode;
    if (!IsPitchComparisonMode(mode))
        return false;
    const uint16_t* answer = grading.answerPitches;
    return std::any_of(answer, answer + kAnswerLength,
                       [&](uint16_t p) { return p != 0 && PitchesMatchByMode(mode, p, draws.examplePitches[1]); });
}

bool Activity::AnswerHasSecondPitchClass() const
{
    const uint16_t* answer = grading.answerPitches;
    return std::any_of(answer, answer + kAnswerLength,
                       [&](uint16_t p) { return p != 0 && IsSamePitchClass(p, draws.examplePitches[1]); });
}

// Compares the chords as sets, in both directions, after doublings are dropped. Against C E G, the
// answer C E fails because G finds no partner, and C E G B fails because B finds none; C E G with
// a second C passes. How strictly two tones are compared is left to the mode, which callers may
// choose apart from the activity's own.
bool Activity::CompareChordTones(int mode) const
{
    if (!IsPitchComparisonMode(mode))
        return false;
    const std::vector<int> example = FirstOfEachClass(draws.examplePitches);
    const std::vector<int> answer = FirstOfEachClass(grading.answerPitches);
    // Without this test an empty example and an empty answer would match each other. An empty
    // answer alone needs no test, as the example's tones then find no partner.
    if (example.empty())
        return false;
    return EachMatchesOneOf(example, answer, mode) && EachMatchesOneOf(answer, example, mode);
}

// Compares the lowest tones, wherever they stand in the lists. An unknown mode gives true here but
// false in CompareChordTones, so a caller that needs both still refuses the answer.
bool Activity::CompareChordBass(int mode) const
{
    if (!IsPitchComparisonMode(mode))
        return true;
    const std::vector<int> example = FirstOfEachClass(draws.examplePitches);
    std::vector<int> answer;
    for (int i = 0; i < kAnswerLength; ++i)
        if (grading.answerPitches[i] != 0)
            answer.push_back(grading.answerPitches[i]);
    // The lowest element of an empty list must not be read, so this has to come before the
    // comparison below.
    if (example.empty() || answer.empty())
        return false;
    return PitchesMatchByMode(mode, *std::min_element(answer.begin(), answer.end()),
                              *std::min_element(example.begin(), example.end()));
}

// Collects the two pitches, names the interval, then judges by activity type. Each type decides
// for itself how much the start note, the size and the direction count. A question of several
// intervals leaves before any points are given here, unless its type is graded by labels.
void Activity::GradeInterval()
{
    ExerciseState& ex = exercise;
    const int mode = ex.pitchComparisonMode;
    const uint16_t type = identity.activityType;
    const int32_t points = ex.pointsPerItem;
    uint16_t* answer = grading.answerPitches;
    // 1.
    if (AnswerHasStartPitch())
        ex.c4Word |= kC4StartNoteIsCorrect;
    results.deductions = 0;
    if (playBar.intervalsPerQuestion == 0)
        playBar.intervalsPerQuestion = 1;
    int n = CountPitches(answer, kAnswerLength);
    // 2. Nothing entered by key: the notes written on the active staff.
    if (n == 0 && songs.song) {
        if (StaffItem* first = songs.song->GetActiveStaffFirstNote()) {
            // Zeroed first and copied whole, so that answer slots the chord does not fill end up
            // empty.
            uint16_t pitches[8] = {};
            if (first->kind == kStaffItemNote)
                n = static_cast<StaffItemNote*>(first)->GetChordPitches(pitches);
            std::copy(pitches, pitches + 8, answer);
            // A chord of two notes is already an interval; a single note is completed by the note
            // after it.
            if (n <= 1)
                if (StaffItem* next = first->GetNextNote()) {
                    // With one pitch found, the next note goes to slot 1. With none, because the
                    // first item was not a note, it goes to slot 0 and n becomes 1.
                    answer[n == 1 ? 1 : 0] = static_cast<uint16_t>(next->GetPitch());
                    ++n;
                }
        }
    }
    // 3.
    grading.answerNoteCount = n;
    if (n >= 2) {
        // 1 means rising and 2 anything else, so two equal pitches give 2. From here on n only
        // tells whether something was entered; the real count is already in
        // grading.answerNoteCount.
        question.identifiedDirection = answer[0] < answer[1] ? 1 : 2;
        n = 1;
    }
    // 4. The identifier sorts what it is given: the answer keeps its order.
    ChordIdentifier* identifier = GetChordIdentifier();
    identifier->intervalMode = mode == 3 || mode == 4 ? 2 : 1;
    uint16_t pair[kAnswerLength] = {};
    std::copy(answer, answer + kAnswerLength, pair);
    int identified = identifier->IntervalCode(pair);
    // Compared by key, any spelling that sounds the asked interval is it; an
    // interval of the same number but another size is not.
    if ((mode >= 3 || ex.compareByKey) && identified != 0 &&
        ChordIdentifier::IntervalSemitones(identified) == ChordIdentifier::IntervalSemitones(question.expectedIntervalCode))
        identified = question.expectedIntervalCode;
    if (identified > kIntervalCodeOffset)
        identified -= kIntervalCodeOffset;
    question.identifiedCode = identified;
    identifier->BuildDescription();
    // 5.
    const bool labelType = type == 28 || type == 36 || type == 37 || type == 40;
    // With two or more intervals to a question only the identification above is kept, and no
    // verdict is given at this point except through the labels.
    if (playBar.intervalsPerQuestion >= 2) {
        if (labelType)
            GradeLabels();
        return;
    }
    // 6.
    const bool sameSize = std::abs(identified) == std::abs(question.expectedIntervalCode);
    auto reward = [&](int32_t score) {
        results.examplePoints = score;
        ex.c4Word |= kC4AnswerHasNoError;
        if (scoring.rewardSound)
            PlayRewardSound();
    };
    // Scoring mode 2 pays double: 5 points per item become 10. Types 4 and 5 call reward directly
    // and so stay at the single value.
    auto rightWithPoints = [&] { reward(scoring.scoringMode == 2 ? 2 * points : points); };
    auto wrong = [&] {
        MarkAnswerWrong();
        results.examplePoints = 0;
    };
    // The bit is cleared as well as set, so that an empty earlier attempt does not mark this one.
    auto nothingWhen = [&](bool nothing) {
        if (nothing)
            ex.c3Word |= kC3StudentEnteredNothing;
        else
            ex.c3Word &= ~kC3StudentEnteredNothing;
    };
    // Takes back the start-note bit that step 1 may have set, so the two start-note bits do not
    // contradict each other.
    auto wrongStartNote = [&] {
        ex.c4Word &= ~(kC4AnswerHasNoError | kC4StartNoteIsCorrect);
        ex.c4Word |= kC4CorrectButForStartNote;
        wrong();
    };
    // An asked direction of 1 means up, so failing it is reported as wanted up, got down; any
    // other value gives the reverse.
    auto wrongDirection = [&] {
        ex.c4Word &= ~kC4AnswerHasNoError;
        ex.c4Word |= kC4CorrectButForDirection |
                     (question.answerDirection == 1 ? kC4WantedUpGotDown : kC4WantedDownGotUp);
        wrong();
    };
    const int exampleSecond = draws.examplePitches[1];
    // Strict asks for the exact spelling. Otherwise two notes on the same key count as equal.
    const bool strict = mode < 3 && !ex.compareByKey;
    switch (type) {
    case 4:
    case 5: {
        // The second note decides; type 4 names an enharmonic second note,
        // type 5 an enharmonic first one.
        if (type == 4)
            results.possiblePoints = static_cast<uint32_t>(points);
        // Type 4 looks at the notes collected above, type 5 at the last single pitch the exercise
        // recorded.
        nothingWhen(type == 4 ? n == 0 : ex.lastSinglePitch == 0);
        const bool sameKey = KeyOf(answer[1]) == KeyOf(exampleSecond);
        if (strict ? answer[1] == exampleSecond : sameKey) {
            reward(points);
            break;
        }
        const bool enharmonic = type == 4 ? sameKey : KeyOf(answer[0]) == KeyOf(draws.examplePitches[0]);
        // The near miss is only noted: the answer is still marked wrong. Outside strict comparison
        // the bit stays unset, since there another spelling is no error.
        if (strict && enharmonic)
            ex.c4Word |= kC4CorrectButForEnharmonic;
        wrong();
        break;
    }
    case 6:
    case 14:
    case 15: {
        nothingWhen(identified == 0);
        const bool direction = type == 15;
        // An unknown mode ends here with neither points nor an error mark.
        if (!IsPitchComparisonMode(mode))
            break;
        // Size is judged first. An interval of the wrong size gets no hint about start note or
        // direction, as these would mean little for it.
        if (!sameSize) {
            wrong();
            break;
        }
        if (mode == 1 || mode == 2) {
            // The start note is checked by pitch class, so another octave of it is accepted. Only
            // type 15 goes on to ask for the second pitch, which is what tells the direction.
            if (!AnswerHasStartPitchClass()) {
                if (direction)
                    wrongStartNote();
                else {
                    ex.c4Word &= ~kC4AnswerHasNoError;
                    ex.c4Word |= kC4CorrectButForStartNote;
                    wrong();
                }
            } else if (!direction || AnswerHasSecondPitch()) {
                rightWithPoints();
            } else {
                wrongDirection();
            }
            // Reached for right and wrong answers alike, but not when the size was wrong, as that
            // case has already left the switch.
            ex.c3Word |= kC3WaitingForClick;
            break;
        }
        if (mode == 3 && AnswerHasSecondPitchClass() && AnswerHasStartPitchClass())
            ex.c4Word |= kC4CorrectButForOctave;
        if (!AnswerHasStartPitchClass())
            wrongStartNote();
        else if (!direction || AnswerHasSecondPitch())
            rightWithPoints();
        else
            wrongDirection();
        break;
    }
    // Type 13 asks for the size alone: start note and direction are not looked at.
    case 13:
        nothingWhen(identified == 0);
        if (mode != 1 && mode != 3 && mode != 4)
            break;
        if (sameSize) {
            rightWithPoints();
            ex.c3Word |= kC3WaitingForClick;
        } else {
            wrong();
        }
        break;
    // A type that is not listed gets no verdict here, whereas GradeChord marks such an answer
    // wrong.
    default:
        if (labelType)
            GradeLabels();
        break;
    }
}

// Reads the student's chord, names it, corrects root and inversion for some chord codes, writes
// the cleaned list back as the answer and then judges it by activity type. The order matters: the
// tone comparisons read the written-back list, not the notes as first entered.
void Activity::GradeChord()
{
    ExerciseState& ex = exercise;
    Song* song = songs.song;
    const int mode = ex.pitchComparisonMode;
    const uint16_t type = identity.activityType;
    const int32_t points = ex.pointsPerItem;
    uint16_t* answer = grading.answerPitches;
    // 1.
    grading.answerNoteCount = 0;
    StaffItem* note = song ? song->GetStudentNote() : nullptr;
    if (!note && song)
        if (Staff* student = song->FindStudentStaffBelow(0))
            note = student->FirstNote();
    // Cleared before reading, so that with no note found the answer is empty and is reported as
    // nothing entered.
    std::fill(answer, answer + 8, uint16_t{0});
    if (note && note->kind == kStaffItemNote)
        static_cast<StaffItemNote*>(note)->GetChordPitches(answer);
    // Counted before the list is closed up, so this is the number of notes entered. Scoring mode 2
    // multiplies by it.
    grading.answerNoteCount = CountPitches(answer, 8);
    SortNonZero(answer, 8);
    if (grading.answerNoteCount == 0)
        ex.c3Word |= kC3StudentEnteredNothing;
    else
        ex.c3Word &= ~kC3StudentEnteredNothing;
    // 2.
    ChordIdentifier* identifier = GetChordIdentifier();
    identifier->intervalMode = mode == 3 || mode == 4 ? 2 : 1;
    // Type 6 keeps the student's own spelling; the other types are respelled in modes 3 and 4.
    const bool respell = type != 6 && (mode == 3 || mode == 4);
    auto giveStudent = [&](const uint16_t list[kAnswerLength]) {
        int16_t spelled[kAnswerLength];
        for (int i = 0; i < kAnswerLength; ++i)
            spelled[i] = static_cast<int16_t>(list[i]);
        if (song)
            song->RespellStudentChord(spelled);
    };
    uint16_t list[kAnswerLength];
    std::copy(answer, answer + kAnswerLength, list);
    if (type != 6) {
        CompactPitchList(list);
        // Spelled toward the asked chord before it is named, so that a different spelling of the
        // right keys does not spoil the identification.
        if (respell) {
            identifier->SpellPitchesForChord(list, question.expectedChordCode, question.expectedRoot);
            giveStudent(list);
        }
    }
    // 3.
    int identified = identifier->IdentifyByIntervalTable(list);
    // The list was spelled for a chord it turned out not to be, so it is spelled again for the
    // chord and root that were found.
    if (identified != question.expectedChordCode) {
        question.identifiedRoot = identifier->GetRoot();
        if (respell) {
            identifier->SpellPitchesForChord(list, identified, question.identifiedRoot);
            giveStudent(list);
        }
    }
    if (identified > kIntervalCodeOffset)
        identified -= kIntervalCodeOffset;
    // Keeps this first identification. For codes 26 to 29 step 4 names the chord again, and
    // question.identifiedCode then holds the later result.
    grading.identifiedCodeCopy = identified;
    question.identifiedRoot = identifier->GetRoot();
    question.identifiedInversion = identifier->GetInversion();
    // 4.
    if (question.expectedChordCode == 4) {
        // When the tones fit the template on the expected root, that root replaces the one the
        // identifier chose. Root and inversion are also written into the identifier, ahead of the
        // BuildDescription call below.
        if (ChordIdentifier::MatchChordTemplate(list, question.expectedChordType, question.expectedRoot) == 4) {
            question.identifiedRoot = question.expectedRoot;
            identifier->root = static_cast<uint16_t>(PitchSlot(question.expectedRoot));
            // The lowest tone is searched for, with empty slots skipped, rather than taken from
            // slot 0.
            int lowest = 0;
            for (uint16_t p : list)
                if (p != 0 && (lowest == 0 || p < lowest))
                    lowest = p;
            // The identifier's own inversion stands unless one of the tests below hits; if several
            // hit, the last one wins.
            int inversion = identifier->GetInversion();
            if (KeyOf(lowest) == KeyOf(question.expectedRoot))
                inversion = 0;
            if (HaveSameSemitoneClass(lowest, question.expectedRoot + 16))
                inversion = 1;
            if (HaveSameSemitoneClass(lowest, question.expectedRoot + 32))
                inversion = 2;
            identifier->inversion = static_cast<int16_t>(inversion);
            question.identifiedInversion = inversion;
        }
    } else if (question.expectedChordCode >= 26 && question.expectedChordCode <= 29) {
        // These codes are named a second time with interval mode 1, whatever the comparison mode.
        // The chosen mode is kept aside and put back afterwards.
        const uint16_t kept = identifier->intervalMode;
        identifier->intervalMode = 1;
        // Works on a copy because the identifier may reorder what it is given, and list is still
        // to become the answer.
        uint16_t again[kAnswerLength];
        std::copy(list, list + kAnswerLength, again);
        identified = identifier->IdentifyByIntervalTable(again);
        if (identified > kIntervalCodeOffset)
            identified -= kIntervalCodeOffset;
        question.identifiedRoot = identifier->GetRoot();
        question.identifiedInversion = identifier->GetInversion();
        identifier->intervalMode = kept;
    }
    question.identifiedCode = identified;
    // The answer is graded as closed up and respelled.
    std::copy(list, list + kAnswerLength, answer);
    // Only six entries were copied back, so pitches left in the last two slots are cleared.
    answer[6] = answer[7] = 0;
    identifier->BuildDescription();
    // 5.
    const bool rootsAgree = IsSamePitchClass(question.identifiedRoot, question.expectedRoot);
    // Scoring mode 2 pays for each note entered: three notes at 5 points give 15.
    auto right = [&] {
        results.examplePoints = scoring.scoringMode == 2 ? points * grading.answerNoteCount : points;
        ex.c4Word |= kC4AnswerHasNoError;
        if (scoring.rewardSound)
            PlayRewardSound();
    };
    auto wrong = [&] {
        MarkAnswerWrong();
        results.examplePoints = 0;
    };
    // Taken before the switch, while example and answer are still untouched by AlignStudentChord.
    const bool enharmonicOnly = mode < 3 && CompareChordTones(4);
    switch (type) {
    case 28:
    case 36:
    case 37:
    case 40:
        GradeLabels();
        break;
    case 17: {
        // Compared first, because the alignment below changes both lists.
        const bool tones = CompareChordTones(mode);
        if (rootsAgree)
            AlignStudentChord();
        if (tones) {
            right();
            break;
        }
        // The hints are independent and may be set together: right keys in another spelling, right
        // root with other tones, right chord name on another root.
        if (enharmonicOnly)
            ex.c4Word |= kC4CorrectButForEnharmonic;
        if (rootsAgree)
            ex.c4Word |= kC4ChordCorrectButForType;
        if (identified == question.expectedChordCode)
            ex.c4Word |= kC4ChordCorrectButForRoot;
        wrong();
        break;
    }
    case 18: {
        const bool tones = CompareChordTones(mode);
        const bool bass = CompareChordBass(mode);
        // The right tones over the wrong bass are an inversion error. The root hint further down
        // is held back in that case, so the student is not told that the root is wrong as well.
        if (tones && !bass)
            ex.c4Word |= kC4ChordCorrectButForInversion;
        if (enharmonicOnly)
            ex.c4Word |= kC4CorrectButForEnharmonic;
        if (rootsAgree) {
            ex.c4Word |= kC4StartNoteIsCorrect;
            AlignStudentChord();
        }
        if (tones && bass) {
            right();
        } else {
            if (identified == question.expectedChordCode && !(ex.c4Word & kC4ChordCorrectButForInversion))
                ex.c4Word |= kC4ChordCorrectButForRoot;
            wrong();
        }
        break;
    }
    case 16:
        // The name alone decides, so any root and inversion that gives the expected code is right.
        if (identified == question.expectedChordCode) {
            right();
        } else {
            if (CompareChordTones(4))
                ex.c4Word |= kC4CorrectButForEnharmonic;
            wrong();
        }
        break;
    // Type 6 compares the tones in the student's own spelling, since respelling was skipped for
    // it.
    case 6:
        if (CompareChordTones(mode))
            right();
        else
            wrong();
        break;
    default:
        wrong();
        break;
    }
}

// Moves the example chord on the top staff into the octaves the student used, so the two can be
// seen side by side, and highlights keys that do not fit. Matched tones are zeroed in
// draws.examplePitches, so afterwards that list holds the unmatched ones only.
void Activity::AlignStudentChord()
{
    Song* song = songs.song;
    StaffItem* first = song ? song->GetTopStaffFirstNote() : nullptr;
    if (!first)
        return;
    // 1.
    uint16_t* answer = grading.answerPitches;
    CompactPitchList(answer);
    SortNonZero(answer, kAnswerLength);
    int16_t* example = draws.examplePitches;
    SortNonZero(example, kAnswerLength);
    // Two lists are kept: working holds the moved pitches, while a zero in example marks a tone
    // the student has met.
    int16_t working[kAnswerLength];
    std::copy(example, example + kAnswerLength, working);
    // Saved now because example[0] may be zeroed in step 2 and the original bass is still needed
    // in step 3.
    const int exampleBass = example[0];
    if (exampleBass == 0)
        return;
    const int bassClass = PitchSlot(exampleBass);
    auto hasClass = [](int a, int b) { return a != 0 && b != 0 && IsSamePitchClass(a, b); };
    // 2.
    int walk = 0;
    bool bassElsewhere = false;
    const int lowest = answer[0];
    // An octave is added to the slot because hasClass takes 0 for an empty entry. When the basses
    // agree, the example's bass follows the student's and the walk starts at the next tone.
    if (hasClass(lowest, bassClass + kPitchCodesPerOctave)) {
        working[0] = static_cast<int16_t>(NearestOctaveEquivalent(lowest, example[0]));
        example[0] = 0;
        walk = 1;
    } else if (std::any_of(working, working + kAnswerLength, [&](int16_t w) { return hasClass(w, lowest); })) {
        // The student's lowest tone belongs to the chord but is not its bass, which means another
        // inversion; step 3 then treats low tones differently.
        bassElsewhere = true;
        if (lowest < exampleBass)
            ::HighlightKeyboardPitch(lowest);
    } else if (lowest != 0) {
        ::HighlightKeyboardPitch(lowest);
    }
    // 3.
    for (int i = walk; i < kAnswerLength && answer[i] != 0; ++i) {
        const int a = answer[i];
        bool found = false;
        // There is no break, so a tone doubled in the example is matched in each of its octaves.
        for (int j = 0; j < kAnswerLength; ++j) {
            if (!hasClass(working[j], a))
                continue;
            found = true;
            // In another inversion, tones under the example's bass are highlighted and not
            // followed, and the bass class counts as met without being moved. Otherwise the
            // example would take on the student's inversion.
            if (bassElsewhere && a < exampleBass) {
                ::HighlightKeyboardPitch(a);
            } else if (bassElsewhere && PitchSlot(a) == bassClass) {
                example[j] = 0;
            } else {
                working[j] = static_cast<int16_t>(NearestOctaveEquivalent(a, working[j]));
                example[j] = 0;
            }
        }
        // A tone foreign to the chord still pulls the nearest example tone toward its octave, but
        // that tone is not marked as met.
        if (!found) {
            ::HighlightKeyboardPitch(a);
            const int k = NearestPitchIndex(a, working);
            if (k >= 0 && k < kAnswerLength)
                working[k] = static_cast<int16_t>(NearestOctaveEquivalent(a, working[k]));
        }
    }
    // 4.
    SortNonZero(working, kAnswerLength);
    // The moves may have put another tone below the bass, which would change the example's
    // inversion.
    if (working[0] != 0 && PitchSlot(working[0]) != bassClass)
        for (int j = 1; j < kAnswerLength && working[j] != 0; ++j)
            if (PitchSlot(working[j]) == bassClass) {
                // Dropped by whole octaves until it is no longer above the lowest tone: a bass a
                // third above it goes down one octave.
                while (working[j] > working[0])
                    working[j] = static_cast<int16_t>(working[j] - kPitchCodesPerOctave);
                break;
            }
    // 5.
    int position = 0;
    // Position only advances over filled slots, so chord members beyond the last pitch keep the
    // display they have.
    for (StaffItem* member = first; member && position < kAnswerLength; member = member->GetNextInChord())
        if (working[position] != 0)
            member->UpdatePitchDisplay(working[position++]);
    for (int j = 0; j < kAnswerLength; ++j)
        if (example[j] != 0)
            example[j] = working[j];
    std::stable_partition(example, example + kAnswerLength, [](int16_t p) { return p != 0; });
    if (first->staff)
        first->ArrangeChord(first->staff);
}

} // namespace CantavoCore
