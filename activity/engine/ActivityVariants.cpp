// Variants of an example staff: rhythm changes, wrong notes and changes of
// mode, the staff fingerprint that tells a new variant from one seen before,
// and the loops that keep making variants until each is new.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityStaves.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/RhythmMask.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace CantavoCore {

namespace {

// Turns staves into variants of one model staff. MakeVariantStaves clones the first staff as the
// model, and MakeVariantStaff then reworks each staff but the correct one: it restores the model's
// items, changes notes, rhythm or mode as the settings choose, and looks up the result's
// fingerprint in a history shared by the whole set. A repeat starts the next round from the model
// again. One try counter runs through the rounds and the random redraws inside them, so a staff
// with too few possible changes ends in failure, not in an endless loop.
constexpr int kHistorySize = 12;
constexpr uint32_t kTryLimit = 1000;
constexpr int kMaxRhythmChanges = 12;

// The change table compares ticks for equality, so these must keep their exact ratios: a quarter
// is 4 * 3780 = 15120 and its dot adds half, 22680. A first note of any other length matches no
// row.
constexpr int32_t kSixteenth = 3780;
constexpr int32_t kEighth = 7560;
constexpr int32_t kDottedEighth = 11340;
constexpr int32_t kQuarter = 15120;
constexpr int32_t kDottedQuarter = 22680;
constexpr int32_t kHalf = 30240;
constexpr int32_t kDottedHalf = 45360;

// The question modes whose examples take single-note changes.
bool AllowsNoteChanges(uint16_t mode) { return (mode >= 9 && mode <= 12) || mode == 15; }

bool IsNote(const StaffItem* item) { return item && item->kind == kStaffItemNote; }

// The state of one rhythm variation: what is left and what was done.
struct RhythmPass {
    Activity& activity;
    int changesLeft;
    bool tiesAllowed;
    // Consulted only by the rows that bring in a dotted quarter or split eighths into a dotted
    // eighth and a sixteenth; rows that swap lengths already present don't ask.
    uint32_t mask;

    // Durations and ties draw on the same allowance, so a row followed by its tie rule can use up
    // two changes.
    void Count()
    {
        --changesLeft;
        ++activity.rhythmVariationCount;
    }

    // A and B notes of one pitch are tied, or untied when A already ties on.
    void ApplyTieRule(StaffItem* a, StaffItem* b)
    {
        if (changesLeft <= 0 || !tiesAllowed || !IsNote(a) || !IsNote(b) || a->GetPitch() != b->GetPitch())
            return;
        Count();
        if (a->IsTiedForward()) {
            a->ClearTies();
            b->ClearTies();
        } else {
            a->SetTieForwardValue(1);
            b->SetTiedBackward(true);
        }
    }

    // The first row of the change table that matches A, B and C.
    void Change(StaffItem* a, StaffItem* b, StaffItem* c)
    {
        // All three lengths are read before anything is set, because the rows and the tie rule
        // must judge the old rhythm.
        const int32_t da = a->GetDurationTicks();
        const int32_t db = b->GetDurationTicks();
        const int32_t dc = c ? c->GetDurationTicks() : 0;
        const int beat64ths = a->meterInForce.beatValueIn64ths;
        // A dotted quarter beat is 24 sixty-fourths, divisible by 3 and so compound; a quarter
        // beat is 16 and simple.
        const bool compound = beat64ths % 3 == 0;
        const bool simple = !compound;
        // Most rows with sixteenths or dotted eighths require one shared beat, which keeps such a
        // figure from being spread over a beat boundary.
        const bool sameBeat = a->beatNumber == b->beatNumber;
        const bool sameBeat3 = sameBeat && c && c->beatNumber == a->beatNumber;
        const bool sixteenths = IsDurationAllowedByMask(mask, kSixteenth);
        auto set = [](StaffItem* item, int32_t ticks) { item->ChangeChordDuration(ticks); };
        auto apply = [&](StaffItem* first, int32_t firstTicks, StaffItem* second, int32_t secondTicks) {
            set(first, firstTicks);
            set(second, secondTicks);
            Count();
        };
        // The tie rule of a row applies when B is shorter than A was.
        auto tieRule = [&]() {
            if (db < da)
                ApplyTieRule(a, b);
        };

        // Each row must keep the sum of ticks, or the measure would change length. Quarter and
        // quarter, 15120 + 15120, become 22680 + 7560, again 30240. A new row needs the same
        // check.
        if (da == kQuarter) {
            if (db == kHalf)
                apply(a, kHalf, b, kQuarter);
            else if (db == kDottedHalf && simple)
                apply(a, kDottedHalf, b, kQuarter);
            else if (db == kQuarter && IsDurationAllowedByMask(mask, kDottedQuarter))
                apply(a, kDottedQuarter, b, kEighth);
            else if (db == kEighth && dc == kEighth && simple) {
                // B keeps its eighth while A and C trade lengths: quarter, eighth, eighth becomes
                // eighth, eighth, quarter. A and B may then be tied if the allowance still has a
                // change left.
                apply(a, kEighth, c, kQuarter);
                tieRule();
            } else if (db == kEighth && compound) {
                apply(a, kEighth, b, kQuarter);
                tieRule();
            } else if (db < kHalf)
                tieRule();
        } else if (da == kDottedQuarter) {
            if (db == kEighth && simple) {
                // RandomUpTo includes its upper bound, so this is an even choice between swapping
                // the two lengths and evening them out to two quarters.
                if (activity.RandomUpTo(1) != 0)
                    apply(a, kEighth, b, kDottedQuarter);
                else
                    apply(a, kQuarter, b, kQuarter);
            }
        } else if (da == kHalf) {
            if (db == kQuarter) {
                apply(a, kQuarter, b, kHalf);
                tieRule();
            } else if (db < kHalf)
                tieRule();
        } else if (da == kDottedHalf) {
            if (db == kQuarter && simple)
                apply(a, kQuarter, b, kDottedHalf);
        } else if (da == kSixteenth) {
            if (db == kDottedEighth && simple && sameBeat)
                apply(a, kDottedEighth, b, kSixteenth);
            else if (db == kEighth && compound && sameBeat)
                apply(a, kEighth, b, kSixteenth);
            else if (db == kSixteenth && dc == kEighth && sameBeat3)
                apply(a, kEighth, c, kSixteenth);
        } else if (da == kDottedEighth) {
            if (db == kSixteenth && sameBeat)
                apply(a, kSixteenth, b, kDottedEighth);
        } else if (da == kEighth) {
            if (db == kDottedQuarter && simple && sameBeat)
                apply(a, kDottedQuarter, b, kEighth);
            else if (db == kQuarter)
                apply(a, kQuarter, b, kEighth);
            else if (db == kSixteenth && dc == kSixteenth) {
                apply(a, kSixteenth, c, kEighth);
                tieRule();
            } else if (db <= kSixteenth)
                tieRule();
            else if (db == kEighth && dc == kQuarter && simple && sameBeat3)
                apply(a, kQuarter, c, kEighth);
            else if (db == kEighth && dc == kEighth && compound && sixteenths && sameBeat3)
                apply(b, kDottedEighth, c, kSixteenth);
            else if (db == kEighth && sixteenths && sameBeat)
                apply(a, kDottedEighth, b, kSixteenth);
        }
    }
};

// The notes of a staff keep their letters and take the scale's spelling of each.
void RespellInScale(Staff* staff, const uint16_t scale[12])
{
    // Holds the scale's slot for each of the seven letters, -1 where the scale has none. The first
    // entry wins when two scale notes share a letter. A zero ends the scale early.
    int byLetter[7] = {-1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 12 && scale[i] != 0; ++i) {
        const int slot = PitchSlot(scale[i]);
        const int letter = LetterOfSlot(slot);
        if (letter >= 0 && byLetter[letter] < 0)
            byLetter[letter] = slot;
    }
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (!IsNote(member))
                continue;
            const int pitch = member->GetPitchCode();
            const int slot = PitchSlot(pitch);
            const int letter = LetterOfSlot(slot);
            if (pitch <= 0 || letter < 0 || byLetter[letter] < 0 || byLetter[letter] == slot)
                continue;
            // Swapping only the slot part keeps the octave. If a note in slot 10 has a letter that
            // the scale spells as slot 11, its code rises by one.
            const int respelled = pitch - slot + byLetter[letter];
            if (respelled > 0 && IsSpelledSlot(respelled))
                member->UpdatePitchDisplay(respelled);
        }
    }
}

} // namespace

// Adds up a value for each item weighted by its position, so the same notes in another order
// usually give another sum. Different staves can still share a sum, and unsigned overflow simply
// wraps. Zero stands for a missing or empty staff.
uint32_t Activity::StaffFingerprint(Staff* staff)
{
    if (!staff || !staff->firstItem)
        return 0;
    uint32_t sum = 0;
    uint32_t i = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext(), ++i) {
        switch (item->kind) {
        case kStaffItemNote:
        case kStaffItemRest: {
            uint32_t j = 1;
            for (StaffItem* member = item; member; member = member->GetNextInChord(), ++j) {
                uint32_t value = member->GetDurationCode();
                if (member->kind == kStaffItemNote)
                    value += static_cast<uint32_t>(member->GetPitchCode());
                else if (member->kind != kStaffItemRest)
                    continue;
                // The second chord member at item index 3 with a value of 100 adds 2 * 3 * 100 =
                // 600. Pitch and duration both go into the value, so a change of either shows.
                sum += j * i * value;
            }
            break;
        }
        case kStaffItemClef: {
            ClefDefinition clef;
            item->GetClef(&clef);
            sum += i * static_cast<uint32_t>(clef.offset + clef.number);
            break;
        }
        case kStaffItemKeySignature: {
            KeyDefinition key;
            item->GetKey(&key);
            sum += i * static_cast<uint32_t>(key.scale + key.keySignature);
            break;
        }
        case kStaffItemTimeSignature: {
            MeterDefinition meter;
            item->GetMeter(&meter);
            sum += i * static_cast<uint32_t>(meter.numerator + meter.denominator);
            break;
        }
        case kStaffItemBar:
            sum += i * static_cast<uint32_t>(static_cast<uint16_t>(item->itemCode));
            break;
        default:
            break;
        }
    }
    return sum;
}

// Returns true for a repeat. The history is filled from the front and its first zero marks the
// end, so a new fingerprint is stored there. Once all twelve slots are taken, a new one still
// returns false but is not remembered.
bool Activity::AddUniqueFingerprint(uint32_t history[12], uint32_t fingerprint)
{
    if (fingerprint == 0) {
        history[0] = 0;
        return false;
    }
    bool seen = false;
    for (int i = 0; i < kHistorySize; ++i) {
        if (history[i] == 0) {
            if (seen)
                return true;
            history[i] = fingerprint;
            return false;
        }
        if (history[i] == fingerprint)
            seen = true;
    }
    return seen;
}

void Activity::VaryRhythm(Staff* staff, uint32_t* tries, int changes, const MelodyDescription* description)
{
    // Reset before the null check, so after a call without a staff the count reads zero and not
    // the result of an earlier call.
    rhythmVariationCount = 0;
    std::vector<int> usedBeats;
    RhythmPass pass{*this, std::min(changes, kMaxRhythmChanges), description && description->allowTies != 0,
                    description ? description->rhythm : 0u};
    if (!staff)
        return;
    // Must come before beatCount and the beat numbers are read, since the beat search below relies
    // on both.
    staff->Reformat();
    uint32_t count = tries ? *tries : 0;
    const int beats = staff->beatCount;
    if (beats >= 2 && count < kTryLimit && pass.changesLeft > 0) {
        while (count < kTryLimit && pass.changesLeft > 0) {
            int beat = RandomUpTo(beats - 1) + 1;
            // A beat counts as used even if no row matched there. Once all beats are used, the
            // redraws run the counter to 999; the last beat drawn is then tried once more and the
            // count reaches 1000, which ends the outer loop.
            while (std::find(usedBeats.begin(), usedBeats.end(), beat) != usedBeats.end() && count < kTryLimit - 1) {
                ++count;
                beat = RandomUpTo(beats - 1) + 1;
            }
            if (usedBeats.size() < static_cast<size_t>(kMaxRhythmChanges))
                usedBeats.push_back(beat);

            StaffItem* a = staff->FirstNoteOrRest();
            // Finds the first note or rest at or after the beat that has a successor in its own
            // measure, so B is not null below and no change crosses a bar line.
            while (a && !(a->beatNumber >= beat && a->NextNoteOrRestInMeasure()))
                a = a->NextNoteOrRest();
            if (!a) {
                // Gives up one change without adding to rhythmVariationCount, as nothing was
                // altered.
                --pass.changesLeft;
            } else {
                StaffItem* b = a->NextNoteOrRestInMeasure();
                pass.Change(a, b, b->NextNoteOrRestInMeasure());
            }
            ++count;
        }
    }
    if (tries)
        *tries = count;
    // Bars, stems and beams are rebuilt because they depend on the lengths just changed.
    staff->RepairTies();
    staff->Autobar();
    staff->Autostem();
    staff->Autobeam();
    // Also removes ties copied from the model, so a description that forbids ties, or a missing
    // one, yields a staff without them.
    if (!pass.tiesAllowed)
        staff->ClearAllTies();
}

// A staff of one note gets a note from outside the expected scale; a longer one is respelled in
// another mode on the same tonic. Only the second way uses the try counter and the set of used
// modes.
void Activity::VaryPitches(Staff* staff, uint32_t* tries, uint32_t* usedModes)
{
    if (!staff)
        return;
    uint32_t count = tries ? *tries : 0;
    if (staff->CountNoteItems() == 1) {
        StaffItem* note = staff->FirstNote();
        uint16_t scale[12] = {static_cast<uint16_t>(draws.requestedTonic)};
        int scaleType = question.expectedScaleType;
        if (scaleType == 4 && question.answerDirection == 2)
            scaleType = 2;
        FillScaleFromTonic(scaleType, scale);
        static constexpr int kClasses[21] = {2, 3, 4, 10, 11, 12, 17, 18, 19, 25, 26, 27, 33, 34, 35, 40, 41, 42, 48, 49, 50};
        auto inScale = [&scale](int pitchClass) {
            return std::any_of(std::begin(scale), std::end(scale),
                               [pitchClass](uint16_t p) { return p != 0 && PitchSlot(p) == pitchClass; });
        };
        int pitchClass = kClasses[RandomUpTo(20)];
        // After 999 redraws the last class is kept even if it lies in the scale, which bounds the
        // loop.
        for (int draw = 1; draw < 1000 && inScale(pitchClass); ++draw)
            pitchClass = kClasses[RandomUpTo(20)];
        if (note)
            note->UpdatePitchDisplay(NearestOctaveEquivalent(note->GetPitchCode(), pitchClass));
    } else if (count < kTryLimit) {
        const uint32_t used = usedModes ? *usedModes : 0;
        // Draws from 1 to 12 but skips 5 to 8, leaving eight modes.
        auto drawMode = [this]() {
            int mode = RandomUpTo(11) + 1;
            while (mode >= 5 && mode <= 8)
                mode = RandomUpTo(11) + 1;
            return mode;
        };
        int mode = drawMode();
        while ((used & (1u << mode)) && count < kTryLimit - 1) {
            ++count;
            mode = drawMode();
        }
        // With all eight modes used, the loop above stops at 999 and mode 0 leaves a plain copy of
        // the model. The caller then sees a repeat, and its counter is near the limit.
        if (used & (1u << mode))
            mode = 0;
        if (usedModes)
            *usedModes |= 1u << mode;
        // Without a free mode the staff stays as it is: a key without a scale
        // would respell nothing sensibly.
        if (mode != 0) {
            KeyDefinition newKey;
            newKey.scale = static_cast<uint8_t>(mode);
            CopyKeyTonic(&question.exampleKey, &newKey);
            uint16_t scale[12] = {static_cast<uint16_t>(GetKeyTonic(&question.exampleKey))};
            FillScaleFromTonic(mode, scale);
            RespellInScale(staff, scale);
            staff->RepairTies();
        }
    }
    if (tries)
        *tries = count;
}

bool Activity::MakeVariantStaff(Staff* model, Staff* variant, uint32_t history[12], uint32_t* tries,
                                const MelodyDescription* description)
{
    if (!model || !variant)
        return false;
    const int notes = variant->CountNoteItems();
    if (notes == 0)
        return false;
    // One change for every eight beats or notes, but at least one: 20 notes give 20 / 8 = 2
    // changes.
    int rhythmChanges = std::max(1, variant->beatCount / 8);
    int noteChanges = std::max(1, notes / 8);
    uint32_t ownTries = 0;
    uint32_t& count = tries ? *tries : ownTries;
    // Each staff starts with a full allowance of tries, whatever the staff before it used.
    count = 0;
    uint32_t usedModes = 0;
    const uint16_t kindOfChange = settings.variationKind;
    const bool changesNotes = kindOfChange >= 1 && kindOfChange <= 3 && AllowsNoteChanges(CurrentQuestionMode());
    // A variant that nothing changes repeats the model for ever: it fails at once.
    const bool changesSomething = changesNotes || kindOfChange == 4 || kindOfChange == 5;
    bool raised = false;
    bool result = false;
    for (;;) {
        // Starting over from the model keeps the changes of a rejected round from piling up.
        variant->CopyItems(*model);
        if (changesNotes) {
            bool spelledFirst = false; // kind 3: the plain change is taken at the first chance only
            for (int change = 0; change < noteChanges && count < kTryLimit; ++change) {
                uint32_t n = 0;
                if (notes > 1) {
                    // Zero becomes 1, so n runs from 1 to notes - 1 and 1 comes up twice as often
                    // as the others. Only a staff of one note asks for index 0.
                    n = static_cast<uint32_t>(RandomUpTo(notes - 1));
                    if (n == 0)
                        n = 1;
                }
                StaffItem* note = variant->FindNthChordNote(n);
                if (!note) {
                    ++count;
                    continue;
                }
                if (kindOfChange == 1) {
                    note->RandomChordNote();
                } else if (kindOfChange == 2) {
                    note->RandomChordNoteSpelled();
                } else if (!spelledFirst && RandomUpTo(1) != 0) {
                    spelledFirst = true;
                    note->RandomChordNote();
                } else {
                    note->RandomChordNoteSpelled();
                }
            }
        } else if (kindOfChange == 4) {
            VaryRhythm(variant, &count, rhythmChanges, description);
        } else if (kindOfChange == 5) {
            VaryPitches(variant, &count, &usedModes);
        }
        const bool repeat = AddUniqueFingerprint(history, StaffFingerprint(variant));
        ++count;
        if (!changesSomething) {
            result = false;
            break;
        }
        // Near the limit, the first time only, each variant may change one thing more and the
        // count starts again. This stands before the repeat check, so a new variant found at count
        // 999 still succeeds; the second time the limit is final.
        if (!raised && count > 998) {
            raised = true;
            ++rhythmChanges;
            ++noteChanges;
            count = 0;
        }
        if (!repeat) {
            result = count < kTryLimit;
            break;
        }
        if (count >= kTryLimit) {
            result = false;
            break;
        }
    }
    return result;
}

bool Activity::MakeVariantStaves(const MelodyDescription* description)
{
    Song* song = songs.song;
    answerBoxes.chosenBox = 0;
    uint32_t history[kHistorySize] = {};
    uint32_t tries = 0;
    if (!song || song->staves.empty())
        return true;
    // Seeding the history with the correct staff makes a variant that equals it count as a repeat.
    if (correctStaff)
        history[0] = StaffFingerprint(correctStaff);
    std::vector<Staff*> staves = StavesFromTop(*song);
    // A separate copy is needed because the first staff may itself be varied in the loop, which
    // would change the model for the staves after it. The clone is freed on return.
    std::unique_ptr<Staff> model(song->staves.front()->Clone(song));
    bool result = true;
    for (Staff* staff : staves) {
        staff->SetSoundOn(false);
        if (staff != correctStaff)
            result = MakeVariantStaff(model.get(), staff, history, &tries, description);
    }
    song->ArrangeChordsAll();
    return result;
}

} // namespace CantavoCore
