// What the student sees and answers after a question was drawn: the example
// notes, an empty answer note or chord on the student staff, and, for
// activity type 33, lettered staves among which the student picks the one
// that shows what was asked.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityNotes.h"
#include "activity/engine/ActivityStaves.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// Note codes run in order: 33 whole, 34 half, 35 quarter, 36 eighth. Code below adds an offset to
// the whole note and stores codes as characters, so the order must hold.
constexpr int kWholeNote = 33;
constexpr int kQuarterNote = 35;
constexpr int kEighthNote = 36;
constexpr int kQuarterRest = 179;
constexpr int16_t kLetterFontSize = 24;
constexpr int16_t kLetterColour = 348;
// When the top editable staff carries this bit, the choice-staff questions write a reference chord
// for input instead of lettered staves.
constexpr uint32_t kInputVariantFlag = 1u << 9;
constexpr int kStudentChordSize = 6;

// The rhythm patterns of chord presentations 308 (set A) and 309 (set B):
// note codes '"' half, '#' quarter, '$' eighth.
constexpr const char* kPatternsA[3] = {"##\"#", "\"###", "###\""};
// Each pattern has four characters. Those of set A last five quarters (1 + 1 + 2 + 1 for the
// first), those of set B three (1/2 + 1/2 + 1 + 1).
constexpr const char* kPatternsB[3] = {"$$##", "#$$#", "##$$"};

// A note the song did not take is the caller's to free.
void FreeUnlessPlaced(Staff& staff, StaffItem* note)
{
    if (note && !staff.ContainsItem(note)) {
        // The chord members hang on the note, so they must go before it does.
        note->DeleteChordMembers();
        delete note;
    }
}

} // namespace

// The pattern's character is itself the note code: presentation 309, pattern 1, position 2 reads
// '$' from "#$$#" and gives 36, an eighth. Any other presentation uses set A. Positions past the
// fourth and unknown patterns give a quarter note; a position must not be negative.
int Activity::ChordPatternNoteCode(int presentation, int pattern, int position)
{
    if (position > 3 || pattern < 0 || pattern > 2)
        return kQuarterNote;
    const char* patterns = (presentation == 309 ? kPatternsB : kPatternsA)[pattern];
    return static_cast<unsigned char>(patterns[position]);
}

// ---- question mode 1 --------------------------------------------------------------------

TaskOutcome Activity::ShowStartPitchQuestion()
{
    Song* song = songs.song;
    if (!song)
        return {TaskResult::kNothingToDo, nullptr};
    // Either staff may be absent, and each part below then skips its own. The student staff is
    // looked for below the example staff, or from 0 when there is none.
    Staff* example = GetTopEditableStaff();
    Staff* student = song->FindStudentStaffBelow(example ? example->yPosition : 0);
    if (example)
        example->ClearMusic();
    if (student)
        student->ClearMusic();
    // A start pitch of 0 or less means there is nothing to show, and the example staff stays
    // empty.
    if (example && question.startPitch > 0) {
        StaffItem* note = example->CreateItem(kStaffItemNote, settings.exampleNoteCode, question.startPitch);
        song->AppendStudentNote(note);
        FreeUnlessPlaced(*example, note);
        song->RelayoutAll();
    }
    ::SetKeyboardLatch(0);
    if (student) {
        // The answer starts as a whole note of pitch 0, a placeholder the student fills in. If the
        // song does not place it on the staff, it is freed again.
        StaffItem* answer = student->CreateItem(kStaffItemNote, kWholeNote, 0);
        song->SetKeyedValue(0, 20);
        answer->SetX(20);
        song->PlaceStudentNote(answer);
        FreeUnlessPlaced(*student, answer);
        song->RelayoutAll();
    }
    song->Refresh();
    return {};
}

// ---- lettered choice staves (activity type 33) --------------------------------------------

std::vector<Staff*> Activity::LetterChoiceStaves(bool changeKey)
{
    std::vector<Staff*> staves = EditableStavesFromTop();
    // Reset first, so that no staff of an earlier question remains when there are no staves now.
    correctStaff = nullptr;
    MelodyDescription* description = GetMelodyDescription();
    ::GetMelodyDescription(description);
    const int n = static_cast<int>(staves.size());
    // With one staff there is nothing to choose from: it becomes the correct one, and no letter or
    // box is drawn. The caller can still use correctStaff if it had at least one editable staff.
    if (n < 2) {
        correctStaff = staves.empty() ? nullptr : staves.front();
        return staves;
    }
    // Only boxes "A" to "D" exist: the correct staff is among the first four.
    draws.correctBox = RandomUpTo(std::min(n, 4) - 1) + 1;
    static const wchar_t* const kLetters[] = {L"A", L"B", L"C", L"D"};
    // k is the box number and counts from 1. A fifth staff gets the label's font and colour but no
    // letter, and cannot be the correct one.
    for (int k = 1; k <= n; ++k) {
        Staff* staff = staves[static_cast<size_t>(k - 1)];
        if (changeKey)
            staff->ChangeKey(music.questionKey);
        if (k <= 4)
            staff->SetLabel(kLetters[k - 1]);
        staff->labelFontSize = kLetterFontSize;
        staff->labelStyle = kLetterColour;
        // All staves are silenced, the correct one included; CopyCorrectStaffToOthers turns that
        // one back on, so only the asked music sounds.
        staff->SetSoundOn(false);
        if (k == draws.correctBox)
            correctStaff = staff;
    }
    return staves;
}

// The correct staff's music is copied to every other staff.
void Activity::CopyCorrectStaffToOthers(const std::vector<Staff*>& staves)
{
    correctStaff->SetSoundOn(true);
    correctStaff->MakeActive();
    correctStaff->SelectAll();
    // One copied chain serves all the other staves. It stays with this method, which frees it
    // after the last insertion.
    StaffItem* copy = correctStaff->CopySelectedItems();
    correctStaff->DeselectAll();
    for (Staff* staff : staves) {
        if (staff == correctStaff)
            continue;
        staff->ClearMusic();
        staff->InsertClipboardItems(copy);
        staff->DeselectAll();
    }
    StaffItem::DeleteChain(copy);
}

// Gives each wrong staff the next entry of the interval list. The list needs at least as many
// entries as there are staves, which the caller checks: n - 1 staves plus the one skipped entry
// use n.
void Activity::WriteIntervalDistractors(const std::vector<Staff*>& staves)
{
    // The distractors' entries set the drawn values: the asked ones come back.
    const int32_t start = question.startPitch, second = question.secondPitch, flags = question.intervalFlags;
    int entry = 0;
    for (Staff* staff : staves) {
        if (staff == correctStaff)
            continue;
        // The asked interval must not appear twice. With chosenEntryIndex 1, three distractors
        // take entries 0, 2 and 3.
        if (entry == question.chosenEntryIndex)
            ++entry;
        // The first slot starts out with the example's first pitch, limited to what an unsigned
        // 16-bit value can hold; the other five start at 0.
        uint16_t pitches[6] = {static_cast<uint16_t>(std::clamp<int>(draws.examplePitches[0], 0, 0xFFFF))};
        // The previous entry may have moved the start pitch, so it is put back before each one and
        // all distractors start from the asked value.
        question.startPitch = start;
        GetIntervalEntryPitches(pitches, entry++);
        ReplaceStaffPitches(*staff, pitches, 6);
    }
    question.startPitch = start;
    question.secondPitch = second;
    question.intervalFlags = flags;
}

void Activity::FinishChoiceStaves()
{
    Song* song = songs.song;
    song->AutobeamAll();
    song->Refresh();
    song->ArrangeChordsAll();
    // All the song's staves lose the editable flag, not just the lettered ones: from here the
    // student picks a staff and does not write on it.
    for (Staff* staff : song->staves)
        staff->flags &= ~kStaffEditable;
    correctStaff->MakeActive();
}

// Sorted ascending, reversed for a descending question written one after the other.
void Activity::OrderExamplePitches()
{
    int16_t* pitches = draws.examplePitches;
    SortZeroTerminatedPitches(pitches);
    if (draws.intervalPresentation == 2 && question.answerDirection == 2) {
        // Just the pitches before the first 0 are turned round, so the terminator stays behind
        // them: 67, 60, 64, 0 is sorted to 60, 64, 67, 0 and reversed to 67, 64, 60, 0.
        const auto end = std::find(pitches, pitches + std::size(draws.examplePitches), int16_t{0});
        std::reverse(pitches, end);
    }
}

// The input variant: the example goes onto the example staff as the
// student's reference chord, hidden by the question variant.
void Activity::WriteInputVariant(int count)
{
    Song* song = songs.song;
    Staff* staff = GetTopEditableStaff();
    // The whole note chosen here is stored in the settings and so also holds for later examples.
    if (settings.exampleNoteCode == 0)
        settings.exampleNoteCode = kWholeNote;
    StaffItem* first = nullptr;
    for (int i = 0; i < count; ++i) {
        // A zero is skipped and does not end the loop, so a gap between pitches loses no later
        // tone.
        if (draws.examplePitches[i] == 0)
            continue;
        StaffItem* note = staff->CreateItem(kStaffItemNote, settings.exampleNoteCode, draws.examplePitches[i]);
        // Variant 1 hides every tone, variant 3 all but the first: of three tones the lowest index
        // stays visible and two are hidden. Other variants hide nothing.
        if (settings.questionVariant == 1 || (settings.questionVariant == 3 && first))
            note->flags |= kItemHidden;
        if (first)
            first->AddToChord(note);
        else
            first = note;
    }
    // Done before the empty test, so an old student chord goes even if no new one follows.
    song->ResetStudentChord();
    if (!first)
        return;
    song->AppendStudentNote(first);
    FreeUnlessPlaced(*staff, first);
    song->RelayoutAll();
    song->Refresh();
    // The chord is fetched back from the song because first may have been freed just above. The
    // count comes from what really stands on the staff.
    if (StaffItem* top = song->GetTopStaffFirstNote()) {
        // Arranged on its own staff: another staff's layout would misplace it.
        if (top->staff)
            top->ArrangeChord(top->staff);
        question.exampleNoteCount = top->CountPitchedMembers();
    }
}

// ---- question mode 2, activity type 33 -----------------------------------------------------

TaskOutcome Activity::ShowIntervalChoiceStaves()
{
    Song* song = songs.song;
    if (!song)
        return {TaskResult::kNothingToDo, nullptr};
    Staff* top = GetTopEditableStaff();
    if (top && (top->flags & kInputVariantFlag)) {
        WriteInputVariant(2);
    } else if (top) {
        const std::vector<Staff*> staves = LetterChoiceStaves(false);
        const int n = static_cast<int>(staves.size());
        // Must come before the music is written and before the distractors, which start from the
        // first example pitch.
        OrderExamplePitches();
        question.exampleNoteCount = 2;
        correctStaff->MakeActive();
        correctStaff->ClearMusic();
        const int code = settings.exampleNoteCode;
        // Another note code writes nothing, which leaves the correct staff empty.
        if (code >= 33 && code <= 36) {
            // Bit 0 asks for the two notes one after the other; without it they sound together.
            if (question.intervalFlags & 1)
                AppendNotesOfPitches(*correctStaff, draws.examplePitches, 2, [code](int) { return code; });
            else
                AppendChordOfPitches(*correctStaff, code, draws.examplePitches, 2);
        }
        CopyCorrectStaffToOthers(staves);
        // With fewer entries than staves the distractors cannot all come from the list, so
        // variants are made instead. For 4 staves, 3 entries are too few and 4 are enough. Either
        // way the staves already hold a copy of the correct music.
        if (static_cast<int>(question.intervalList.size()) < n) {
            MakeVariantStaves(music.melodyDescription);
        } else {
            WriteIntervalDistractors(staves);
        }
        FinishChoiceStaves();
    }
    song->AutostemAll();
    return {};
}

// ---- question mode 4 --------------------------------------------------------------------

TaskOutcome Activity::ShowChordChoiceStaves()
{
    Song* song = songs.song;
    if (!song)
        return {TaskResult::kNothingToDo, nullptr};
    Staff* top = GetTopEditableStaff();
    if (top && (top->flags & kInputVariantFlag)) {
        WriteInputVariant(6);
    } else if (top) {
        // Unlike the interval question, this one also puts the staves into the question's key.
        const std::vector<Staff*> staves = LetterChoiceStaves(true);
        const int n = static_cast<int>(staves.size());
        OrderExamplePitches();
        const int16_t* pitches = draws.examplePitches;
        int count = 0;
        while (count < 6 && pitches[count] != 0)
            ++count;
        question.exampleNoteCount = count;
        correctStaff->MakeActive();
        correctStaff->ClearMusic();
        const int style = question.chordPresentation;
        if (count > 0) {
            // 304 to 307 play the tones one by one, and the offset picks the value: 304 gives 33,
            // a whole note, and 306 gives 35, a quarter.
            if (style >= 304 && style <= 307) {
                AppendNotesOfPitches(*correctStaff, pitches, count, [style](int) { return style - 304 + kWholeNote; });
            } else if (style == 308 || style == 309) {
                // With fewer than four tones the third pattern is left out: cut to three notes,
                // "###\"" would lose its half note and "##$$" one of its paired eighths.
                const int pattern = RandomUpTo(count < 4 ? 1 : 2);
                AppendNotesOfPitches(*correctStaff, pitches, count,
                                     [style, pattern](int i) { return ChordPatternNoteCode(style, pattern, i); });
                song->AutostemAll();
                song->AutobeamAll();
            } else {
                // 300 to 303 are the same four values as a chord, so 302 gives 35. Any other style
                // falls back to a whole-note chord.
                const int code = style >= 300 && style <= 303 ? style - 300 + kWholeNote : kWholeNote;
                AppendChordOfPitches(*correctStaff, code, pitches, count);
            }
        }
        CopyCorrectStaffToOthers(staves);
        if (static_cast<int>(playBar.chordChoices.size()) < n) {
            MakeVariantStaves(music.melodyDescription);
        } else {
            // The distractors' entries set the asked chord code: it comes back.
            const int32_t asked = question.expectedChordCode;
            int entry = 0;
            for (Staff* staff : staves) {
                if (staff == correctStaff)
                    continue;
                // As with the intervals, the asked entry is passed over, so no second staff shows
                // the right chord.
                if (entry == question.chosenEntryIndex)
                    ++entry;
                uint16_t voicing[6] = {static_cast<uint16_t>(pitches[0])};
                GetChordEntryPitches(voicing, entry++);
                ReplaceStaffPitches(*staff, voicing, 6);
            }
            question.expectedChordCode = asked;
        }
        FinishChoiceStaves();
    }
    song->AutostemAll();
    return {};
}

TaskOutcome Activity::ShowChordQuestion()
{
    Song* song = songs.song;
    if (!song)
        return {TaskResult::kNothingToDo, nullptr};
    Staff* example = GetTopEditableStaff();
    Staff* student = song->FindStudentStaffBelow(example ? example->yPosition : 0);
    if (example)
        example->ClearMusic();
    if (student)
        student->ClearMusic();
    // The student staff has just been emptied, so the input must not go on pointing to a note that
    // stood there.
    song->input.studentNote = nullptr;
    uint16_t pitches[6] = {};
    // Zero means no tone in this array; a negative drawn pitch is turned into one before the
    // unsigned conversion.
    for (int i = 0; i < 6; ++i)
        pitches[i] = static_cast<uint16_t>(std::max<int16_t>(draws.examplePitches[i], 0));
    if (question.answerDirection == 1)
        SortPitchSet(pitches);
    // A fourth tone doubling the root sounds as a triad.
    if (pitches[3] != 0 && PitchSlot(pitches[3]) == PitchSlot(pitches[0]))
        pitches[3] = 0;
    // The drawn pitches take over the new order and the dropped tone, so they match what is
    // written on the staff.
    for (int i = 0; i < 6; ++i)
        draws.examplePitches[i] = static_cast<int16_t>(pitches[i]);
    const uint32_t presentation =
        exercise.practiceMode ? practice.practiceIntervalPresentation : static_cast<uint32_t>(draws.intervalPresentation);
    // Both low bits set allow either form, and a draw settles on 1, together, or 2, one after the
    // other. Otherwise the drawn value stays as it is, even in practice mode.
    if ((presentation & 3) == 3)
        draws.intervalPresentation = RandomUpTo(1) == 1 ? 1 : 2;
    // Counting stops at the first 0, so dropping the fourth tone above leaves three, whatever
    // follows it.
    int count = 0;
    while (count < 6 && pitches[count] != 0)
        ++count;
    const uint16_t type = identity.activityType;
    // The second voicing of type 34: another chord type on the asked root, in
    // the asked inversion, each tone next to the example's tone at its place.
    const auto contrastingVoicing = [&](uint16_t out[6]) {
        int32_t voicing[6] = {};
        GetContrastingVoicing(voicing);
        ApplyInversionToIntPitches(voicing, question.startPitch, question.expectedInversion);
        for (int i = 0; i < 6; ++i) {
            out[i] = static_cast<uint16_t>(std::clamp(voicing[i], 0, 0xFFFF));
            // Tones are paired by index and moved by octaves only, so the chord type stays. A
            // place empty in either voicing is left alone.
            if (out[i] != 0 && pitches[i] != 0)
                out[i] = static_cast<uint16_t>(NearestOctaveEquivalent(out[i], pitches[i]));
        }
    };
    if (draws.intervalPresentation != 2) {
        const int style = question.chordPresentation;
        // 301 gives half notes, 302 and 303 quarters, and everything else whole notes.
        const int code = style == 301 ? 34 : style == 302 || style == 303 ? kQuarterNote : kWholeNote;
        if (example) {
            example->ClearMusic();
            if (StaffItem* chord = AppendChordOfPitches(*example, code, pitches, count)) {
                // The accidental state is reset before the chord is arranged, so the layout starts
                // without leftovers from earlier notes.
                example->ResetAccidentalState();
                chord->ArrangeChord(example);
            }
        }
        song->Refresh();
        if ((type == 17 || type == 18) && student) {
            ::SetKeyboardLatch(1);
            StaffItem* answer = student->CreateItem(kStaffItemNote, kWholeNote, 0);
            // Types 17 and 18 are answered with a full chord: the first note leads and five more
            // join it, all with pitch 0 until the student enters something.
            for (int i = 1; i < kStudentChordSize; ++i)
                answer->AddToChord(student->CreateItem(kStaffItemNote, kWholeNote, 0));
            song->SetKeyedValue(0, 20);
            answer->SetX(20);
            song->PlaceStudentNote(answer);
            FreeUnlessPlaced(*student, answer);
        } else if (type == 34 && example) {
            uint16_t second[6] = {};
            contrastingVoicing(second);
            // A hidden quarter rest keeps the two chords apart without showing a sign. The
            // one-after-the-other form below leaves its rest visible.
            StaffItem* rest = example->CreateItem(kStaffItemRest, kQuarterRest, 0);
            rest->flags |= kItemHidden;
            example->AppendItem(rest);
            AppendChordOfPitches(*example, code, second, 6);
        }
    } else if (example) {
        // Tones are eighths, but the third of a three-tone chord is a quarter: 1/2 + 1/2 + 1 fills
        // the same two beats as four eighths. Testing n < 4 first avoids looking at the fourth
        // slot of a shorter chord.
        const auto rhythm = [](const uint16_t* list, int n) {
            return [list, n](int i) { return i == 2 && (n < 4 || list[3] == 0) ? kQuarterNote : kEighthNote; };
        };
        if (StaffItem* first = AppendNotesOfPitches(*example, pitches, count, rhythm(pitches, count)))
            first->SetX(12);
        if (type == 34) {
            uint16_t second[6] = {};
            contrastingVoicing(second);
            example->AppendItem(example->CreateItem(kStaffItemRest, kQuarterRest, 0));
            int n = 0;
            while (n < 6 && second[n] != 0)
                ++n;
            AppendNotesOfPitches(*example, second, n, rhythm(second, n));
        }
        // Stems and beams are set before the student staff takes its copy below.
        example->Autostem();
        example->Autobeam();
        if (student) {
            // The student sees the rhythm and enters the pitches.
            student->ClearItems();
            song->input.studentNote = nullptr;
            student->CopyMusicItems(*example);
            if (StaffItem* first = student->FirstNote()) {
                song->PlaceStudentNote(first);
                // Each copied note has its pitch display set to 0, so the copy does not give the
                // example's pitches away.
                for (StaffItem* note = first; note; note = note->GetNextNote())
                    note->UpdatePitchDisplay(0);
            }
        }
    }
    song->RelayoutAll();
    song->Refresh();
    return {};
}

// ---- question mode 13 -------------------------------------------------------------------

TaskOutcome Activity::PrepareMode13Staves()
{
    Song* song = songs.song;
    if (!song)
        return {TaskResult::kNothingToDo, nullptr};
    Staff* student = song->FindStudentStaffBelow(0);
    Staff* top = GetTopEditableStaff();
    // Only one staff gets the requested key: the top editable one, or the student staff when there
    // is none.
    if (Staff* keyed = top ? top : student)
        keyed->ChangeKey(practice.requestedKey);
    if (student) {
        student->SelectAll();
        student->DeleteSelectedItems();
        // The clef is read after the student staff was emptied and passed to the top staff, so
        // both show the same one. Without a clef item or a top staff nothing changes.
        if (StaffItem* clefItem = student->FindClefItemAt(1); clefItem && top) {
            ClefDefinition clef;
            clefItem->GetClef(&clef);
            top->ChangeClef(clef);
        }
    }
    return {};
}

} // namespace CantavoCore
