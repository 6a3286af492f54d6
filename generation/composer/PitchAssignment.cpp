// Composer::AssignPitches, InsertPitchErrors and RhythmNeedsRetry: pitches
// for the notes of a composed rhythm under the melodic rules, planted
// errors, and the judgement of a rhythm too uniform to keep.

#include "generation/composer/Composer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/Receivers.h"
#include "framework/system/Random.h"

#include <algorithm>
#include <cstdlib>

namespace CantavoCore {

namespace {

// The counterpoint edition leaves a melody's lines to its own analyzer.
constexpr int32_t kCounterpointEdition = 567;

constexpr uint16_t kNoRepeats = MelodyDescription::kNoRepeatedPitches;
// With this flag a pitch class is not to return until the current row of classes is complete.
constexpr uint16_t kTwelveTone = 0x0004;

// The rules also test these codes as a range: 15 to 18 are exempt from the tritone rule and from
// the limits on leaps after short or triplet notes.
constexpr uint16_t kChromatic = 15, kOneNote = 16, kFixedPitchSet = 18;

// At this many tries a note keeps its last candidate even if it breaks a rule, which guarantees
// that the loop ends.
constexpr int kTryLimit = 400;
// The range search shares the counter with the rule tries. Counted from a note's first try, 800 is
// more than one full pass over the 500 sequence values.
constexpr int kRangeTryLimit = 800;
// From this try on a first note off the tonic is moved to it.
constexpr int kTonicReplacementTry = 51;

// Pitch codes an octave apart differ by 54, so a code modulo 54 is its spelled class: middle C,
// 180, gives 18. A fourth and a fifth add up to the octave, 23 + 31 = 54.
constexpr int kOctave = 54;
constexpr int kFourth = 23;
constexpr int kFifth = 31;
constexpr int kSmallestLeap = 9;

// The two spellings of the tritone, one code above the fourth and one below the fifth; together
// they also make 54.
bool IsTritone(int size) { return size == 24 || size == 30; }
bool IsSeventh(int size) { return size == 46 || size == 47; }

// What AssignPitches remembers from note to note.
struct MelodyHistory {
    // Zero marks a place not filled yet.
    int last[4] = {};       // the last four accepted pitches, the latest first
    int interval = 0;       // signed, in pitch codes
    // Starting at 16 keeps the first note from counting as following a short one, which means 7 or
    // less.
    int previousDuration = 16; // sixty-fourths
    bool previousTriplet = false;
    int repeats = 0;

    void Accept(int pitch, int duration, bool triplet)
    {
        // Taken before the shift below, while last[0] is still the previous note.
        interval = last[0] != 0 ? pitch - last[0] : 0;
        previousDuration = duration;
        previousTriplet = triplet;
        // The ranges overlap, so the copy runs from the back: a b c d becomes a a b c, and the new
        // pitch then replaces the first a.
        std::copy_backward(last, last + 3, last + 4);
        last[0] = pitch;
    }
};

} // namespace

int Composer::CountClassesInRange() const
{
    bool seen[kOctave] = {};
    int classes = 0;
    // The first zero ends the filled part of the scale array.
    for (int i = 0; i < kScaleEntries && pitches[i] != 0; ++i) {
        if (pitches[i] < lowPitch || pitches[i] > highPitch)
            continue;
        const int pitchClass = pitches[i] % kOctave;
        if (!seen[pitchClass]) {
            seen[pitchClass] = true;
            ++classes;
        }
    }
    // Classes are counted by spelling, so there can be more than twelve; the cap matches the size
    // of the used list.
    return std::min(classes, 12);
}

void Composer::AssignPitches(Song* target)
{
    song = target;
    Staff* staff = song ? song->GetActiveStaff() : nullptr;
    if (!staff)
        return;
    song->GetActiveKey(&key);
    const uint16_t s = key.scale;
    tonic = static_cast<uint16_t>(GetKeyTonic(&key));
    const bool counterpointEdition = Forward(&HubStateReceiver::GetEditionCode) == kCounterpointEdition;
    const int motion = description.motion;
    const uint16_t flags = description.flags;

    // Candidates: an index outside the array or a pitch outside the range
    // (0, no pitch, among them) is out of range.
    auto pitchAt = [this](int index) { return index >= 0 && index < kScaleEntries ? pitches[index] : 0; };
    auto inRange = [this](int pitch) { return pitch != 0 && pitch >= lowPitch && pitch <= highPitch; };
    // Each call starts at the head of the sequence and wraps after its 500 values; rejected tries
    // use values up as well.
    int position = 0;
    auto nextValue = [&]() {
        const int value = sequence[position];
        position = (position + 1) % kSequenceLength;
        return value;
    };

    // The twelve-tone rule counts the classes the range offers; a scale of
    // seven classes would never fill a list of twelve.
    const int classesToUse = std::max(1, std::min<int>(scaleSize, CountClassesInRange()));
    int used[12] = {};
    int usedCount = 0;
    auto isUsed = [&](int number) { return std::find(used, used + usedCount, number) != used + usedCount; };

    MelodyHistory history;
    StaffItem* lastNote = nullptr;
    StaffItem* noteBeforeLast = nullptr;
    bool firstNote = true;
    StaffItem* walked = nullptr; // the last note the walk reached
    for (StaffItem* note = NextActiveStaffNoteAfter(walked); note; note = NextActiveStaffNoteAfter(walked)) {
        walked = note;
        // Notes tied to an accepted note are consumed at the end of this loop, so only tied notes
        // ahead of the first struck one arrive here. They keep their pitch and stay out of the
        // history.
        if (note->IsTiedBackward()) {
            noteBeforeLast = lastNote;
            lastNote = note;
            continue;
        }
        int tries = 0;
        int candidate = 0;
        int twelveToneNumber = 0;
        for (;;) {
            ++tries;
            if (s == kOneNote) {
                candidate = pitches[0];
            } else {
                candidate = pitchAt(nextValue());
                while (!inRange(candidate) && tries < kRangeTryLimit) {
                    const int value = nextValue();
                    if (value >= 0 && value < scaleSize)
                        candidate = pitches[value];
                    ++tries;
                }
                // Reached when the search ran out of tries, so that the note still gets a pitch.
                if (!inRange(candidate))
                    candidate = kMiddleC;
            }
            const bool hasPrevious = history.last[0] != 0;
            // Without a previous note the candidate is compared with itself, which makes the
            // interval 0 and lets the leap rules pass.
            const int previous = hasPrevious ? history.last[0] : candidate;
            const int beforePrevious = hasPrevious ? (history.last[1] != 0 ? history.last[1] : previous) : candidate;
            bool rejected = false;

            // A scale without a tonic (one note, arbitrary, fixed) has no first-note rule.
            if (firstNote && (flags & MelodyDescription::kStartOnTonic) && tonic != 0 &&
                candidate % kOctave != tonic % kOctave) {
                // The first 50 tries wait for the sequence to offer the tonic by itself. With a
                // tonic of class 18, for example, 126, 180 and 234 all qualify.
                if (tries >= kTonicReplacementTry)
                    candidate = NearestPitchWithClass(candidate, tonic);
                else
                    rejected = true;
            }

            if (!counterpointEdition && s != kOneNote && s != kFixedPitchSet) {
                const int i = candidate - previous;
                const int size = std::abs(i);
                const int previousSize = std::abs(history.interval);
                // The leap rules apply up to a motion of 8. Larger settings lift them, but the
                // repeat, twelve-tone and alternation rules remain.
                if (motion < 9 && size > kOctave)
                    rejected = true;
                if (!(s >= kChromatic && s <= kFixedPitchSet) && motion <= 8) {
                    // A note of 7 sixty-fourths or less, such as a sixteenth with 4, may not be
                    // followed by a fourth or more. After a triplet a fourth is still allowed and
                    // only wider leaps are refused; a tritone is refused after either.
                    if (size >= kFourth && history.previousDuration <= 7)
                        rejected = true;
                    else if (IsTritone(size) || (history.previousTriplet && size > kFourth))
                        rejected = true;
                }
                // Two leaps in a row must outline a triad together with the note before them, and
                // may not turn back when one of them is a seventh.
                if (motion <= 8 && previousSize >= kSmallestLeap && size >= kSmallestLeap) {
                    // Both sizes are at least 9 here, so neither interval is 0 and comparing the
                    // signs settles the direction.
                    const bool opposite = (i > 0) != (history.interval > 0);
                    if (opposite && (IsSeventh(size) || IsSeventh(previousSize)))
                        rejected = true;
                    else if (!OutlinesTriad(candidate, previous, beforePrevious))
                        rejected = true;
                }
                // A leap wider than a fifth may not continue in its own direction. After 100 to
                // 140, a move to 145 is refused, while 135 passes this rule.
                if (motion <= 8 && (previousSize > kFifth || size > kFifth)) {
                    const bool same = (i > 0 && history.interval > 0) || (i < 0 && history.interval < 0);
                    if (same || size > kOctave)
                        rejected = true;
                }

                // Repeats are counted over tries as well as notes; the first
                // note repeats nothing.
                const bool repeat = hasPrevious && candidate == previous;
                history.repeats = repeat ? history.repeats + 1 : 0;
                if (repeat && ((flags & kNoRepeats) || s == kChromatic))
                    rejected = true;
                // The first and second repeat pass and the third is refused. A different candidate
                // in between sets the count back to 0 even when it is refused itself.
                if (history.repeats > 2)
                    rejected = true;

                // Reset on each try, so a candidate refused by an earlier rule leaves no number
                // behind to be entered in the used list.
                twelveToneNumber = 0;
                if ((flags & kTwelveTone) && !rejected) {
                    const int k = PitchToKeyNumber(static_cast<uint16_t>(candidate % kOctave));
                    twelveToneNumber = k;
                    if (isUsed(k)) {
                        rejected = true;
                        if (tries > kTryLimit && s <= kOneNote) {
                            int goal = k;
                            for (int n = 1; n <= 12; ++n)
                                if (!isUsed(n)) {
                                    goal = n;
                                    break;
                                }
                            const int p = PitchToKeyNumber(static_cast<uint16_t>(previous)) % 12;
                            int moved = 0;
                            // The move takes the shorter way round the octave. From 2 to 11 it
                            // goes up 9 semitones and then down an octave, a net 3 down; from 11
                            // to 2 it goes down 9 and up an octave, a net 3 up.
                            if (p < goal) {
                                moved = StepsUpInKey(previous, &key, goal - p);
                                if (goal - p > 6 && moved > kOctave)
                                    moved -= kOctave;
                            } else {
                                moved = StepsDownInKey(previous, &key, p - goal);
                                if (p - goal > 6)
                                    moved += kOctave;
                            }
                            // A step past the ends of the pitch codes is not taken.
                            if (moved >= 1 && moved <= kHighestPitch) {
                                candidate = moved;
                                twelveToneNumber = goal;
                                rejected = false;
                            }
                        }
                    }
                }

                // x y x y x
                if (history.last[1] != 0 && history.last[3] != 0 && candidate == history.last[1] &&
                    candidate == history.last[3] && history.last[0] == history.last[2])
                    rejected = true;
            }

            if (!rejected)
                break;
            if (tries >= kTryLimit) {
                ++notesAtTryLimit;
                break;
            }
        }

        // A full row empties the list: with seven classes in range, the eighth note is free to
        // take any of them again. A class already in the list is not entered twice, so the count
        // stays a count of distinct classes.
        if ((flags & kTwelveTone) && twelveToneNumber != 0 && !isUsed(twelveToneNumber)) {
            used[usedCount++] = twelveToneNumber;
            if (usedCount >= classesToUse || usedCount == 12)
                usedCount = 0;
        }
        candidatesTried += static_cast<uint32_t>(tries);
        note->UpdatePitchDisplay(candidate);
        // Only the accepted pitch enters the history, so the rules for the next note compare with
        // what was really written.
        history.Accept(candidate, note->GetDurationUnits(), note->IsTriplet());
        firstNote = false;
        noteBeforeLast = lastNote;
        lastNote = note;

        // The notes tied on take the same pitch.
        while (StaffItem* tied = NextActiveStaffNoteAfter(walked)) {
            if (!tied->IsTiedBackward())
                break;
            tied->UpdatePitchDisplay(candidate);
            // Moving the walk on makes the outer loop resume after the tied notes. The history is
            // left alone, so the whole chain counts as one note with the duration of its first.
            walked = tied;
            noteBeforeLast = lastNote;
            lastNote = tied;
        }
    }

    if ((flags & MelodyDescription::kEndOnTonic) && lastNote && lastNote->GetPitch() != 0 && tonic != 0) {
        // A melody of one note is its own reference.
        const int reference = noteBeforeLast ? noteBeforeLast->GetPitch() : lastNote->GetPitch();
        const int t = ClosingTonic(tonic, reference);
        // ClosingTonic can fall below the lowest code: class 40 after a pitch of 5 gives 40 - 54 =
        // -14. The last note then keeps the pitch it has.
        if (t >= 1) {
            lastNote->UpdatePitchDisplay(t);
            // The last note may have been tied to the one before; with a new pitch it has to be
            // struck, so the ties of both go.
            if (noteBeforeLast && noteBeforeLast->IsTiedForward()) {
                noteBeforeLast->ClearTies();
                lastNote->ClearTies();
            }
        }
    }
    song->SetPageLayoutPending(1);
    song->Refresh();
}

int Composer::ClosingTonic(int tonic, int before)
{
    // Climbs by octaves from the lowest pitch of the class. For class 18 and a previous pitch of
    // 170 it passes 72 and 126 and stops at 180.
    int t = tonic % kOctave;
    while (t < before)
        t += kOctave;
    // 27 is half an octave, so beyond it the tonic below is nearer: after 130, 180 would be 50 up,
    // and 126 is taken instead.
    if (t - before > 27)
        t -= kOctave;
    // Class 18 after 370 gives 396, only 26 up but past the top, so it drops to 342.
    if (t > kHighestPitch)
        t -= kOctave;
    return t;
}

void Composer::InsertPitchErrors(Song* target)
{
    song = target;
    Staff* staff = song ? song->GetActiveStaff() : nullptr;
    const int maxErrors = description.maxErrors;
    const int maxSize = description.maxErrorSize;
    if (maxErrors == 0 || maxSize == 0 || !staff)
        return;
    const int notes = staff->CountNotes();
    if (notes == 0)
        return;
    // At least one error, at most maxErrors, from one draw.
    const int least = std::max<int>(description.minErrors, 1);
    // ActivityRandom(n) is used as a draw from 0 to n inclusive: a minimum of 2 and a maximum of 5
    // give 2 plus 0 to 3. A minimum above the maximum draws from 0 and is capped at the maximum.
    const int count = std::min(least + ActivityRandom(std::max(maxErrors - least, 0)), maxErrors);
    for (int e = 0; e < count; ++e) {
        // The draws are independent, so a note can come up twice and fewer notes than count may
        // end up altered.
        const int k = ActivityRandom(notes - 1) + 1;
        StaffItem* note = staff->FindNthChordNote(static_cast<uint32_t>(k));
        int d = ActivityRandom(maxSize - 1) + 1;
        if (ActivityRandom(1) != 1)
            d = -d;
        if (!note)
            continue;
        // Positions outside the staff's 1 to 63, or past the highest pitch
        // the clef reaches, have no pitch: the move stops short of them.
        const int own = note->ComputeStaffPosition();
        // From position 62 a shift of +4 would reach 66 and is held at 63.
        int moved = std::clamp(own + d, 1, 63);
        int shown = staff->PitchAtStaffPosition(moved);
        while (shown == 0 && moved != own) {
            // Steps back toward the note one position at a time, so the loop ends at the note's
            // own position at the latest.
            moved += moved > own ? -1 : 1;
            shown = staff->PitchAtStaffPosition(moved);
        }
        // When the way back led to the note itself there is nothing wrong to show, and this draw
        // plants no error.
        if (shown != 0 && moved != own)
            note->SetAlternatePitchFlagged(static_cast<int16_t>(shown));
    }
}

bool Composer::RhythmNeedsRetry(Song* target) const
{
    // Only these rhythm settings are judged; a rhythm from any other setting is kept however even
    // it is.
    switch (description.rhythm) {
    case 6:
    case 12:
    case 24:
    case 140:
    case 272:
    case 501:
    case 0x4001:
    case 0x4002:
    case 0x4003:
    case 0x4004:
        break;
    default:
        return false;
    }
    Staff* staff = target ? target->GetActiveStaff() : nullptr;
    // A missing staff counts as too uniform, as does one with no notes or with a single one, so a
    // caller cannot rely on repetition alone to get false.
    if (!staff)
        return true;
    int code = -1;
    for (StaffItem* item = staff->FirstNoteOrRest(); item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote && item->kind != kStaffItemRest)
            continue;
        // One differing duration code is enough to keep the rhythm, and rests count like notes:
        // codes 4 4 5 return false at the third item, 4 4 4 run to the end and ask for a retry.
        if (code >= 0 && item->GetDurationCode() != code)
            return false;
        code = item->GetDurationCode();
    }
    return true;
}

} // namespace CantavoCore
