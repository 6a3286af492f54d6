// The question generators of question modes 1 to 8: the start pitch, the
// interval, the scale, the chord and the chord progression of a question,
// drawn by the activity's random source and written onto the staves by
// activity type; and the tool palettes that question mode 13 offers.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityNotes.h"
#include "activity/engine/ActivityStaves.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/StaffItem.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/music/RandomPitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/strings/LocalizedLists.h"
#include "generation/composer/Composer.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace CantavoCore {

namespace {

// The generators draw clef, key and pitches, redraw while IsRepeatOfRecentQuestion reports a
// repeat, and leave their results in question and draws for the display and the checking of the
// answer. The interval, scale and progression questions also write staves; for activity type 33
// interval and scale questions build several choice staves, of which only correctStaff keeps its
// sound. Pitches are codes with kOctave to the octave, and a 0 ends a list of them, so arrays are
// zeroed before they are filled. A progression is compared by a signature, which must be computed
// anew after each composition.
constexpr int kOctave = kPitchCodesPerOctave;
constexpr uint16_t kWholeNote = 33;
constexpr uint16_t kQuarterNote = 35;
constexpr uint16_t kEighthNote = 36;
constexpr int kShortIntervalNames = 3700;
// Read from the first entry of the start pitch list only, while kTopStaffInCMajor is read from the
// entry that gave the start pitch, or from the first one if none was collected.
constexpr uint16_t kDrawKeyAtRandom = 0x08;
constexpr uint16_t kTopStaffInCMajor = 0x10;
constexpr uint32_t kComposerOptionBit = 1u << 11;
constexpr uint32_t kChordNameModeBit = 1u << 16;
constexpr uint32_t kQuestionStaffFlag = 1u << 13;
constexpr int kRepeatCheckLimit = 100;

// The fewest octaves that cover a distance of codes (0 for none).
int OctavesFor(int distance) { return (std::abs(distance) + kOctave - 1) / kOctave; }

// Clamps instead of wrapping: -3 becomes 0, which ends a pitch list, rather than a very high code.
uint16_t ToPitchCode(int pitch) { return static_cast<uint16_t>(std::clamp(pitch, 0, 0xFFFF)); }

// Activity type 47 answers with the degree: its box by degree code.
int DegreeBox(int degreeCode)
{
    // Several codes can share a box, as 18 and 19 do for box 6. The result 0 means no box, and the
    // caller then keeps the box it had.
    switch (degreeCode) {
    case 3: return 1;
    case 6: return 2;
    case 9: return 3;
    case 12: return 4;
    case 15: return 5;
    case 18: case 19: return 6;
    case 21: case 22: case 24: return 7;
    default: return 0;
    }
}

} // namespace

std::vector<Staff*> Activity::EditableStavesFromTop() const
{
    std::vector<Staff*> found;
    const Song* song = songs.song;
    if (!song)
        return found;
    // Each search starts from the position of the staff just found. The size limit and the check
    // for a staff already found both end the walk, so a lookup that does not move down cannot loop
    // for ever. The result is empty without a song.
    for (Staff* staff = song->FindReadOnlyStaffBelow(0); staff && found.size() < song->staves.size();
         staff = song->FindReadOnlyStaffBelow(staff->yPosition)) {
        if (std::find(found.begin(), found.end(), staff) != found.end())
            break;
        found.push_back(staff);
    }
    return found;
}

// ---- question mode 1 --------------------------------------------------------------------

TaskOutcome Activity::MakeStartPitchQuestion()
{
    draws.intervalPresentation = 1;
    const uint16_t matching = exercise.pitchComparisonMode;
    GetChordIdentifier()->intervalMode = matching == 3 || matching == 4 ? 2 : 1;
    if (songs.song)
        songs.song->ResetStudentChord();
    std::fill(std::begin(draws.examplePitches), std::end(draws.examplePitches), int16_t{0});
    DrawClef();
    DrawKey();
    // The drawn key is kept here before localKey can be changed below. A key redrawn for the list
    // affects only the pitches offered; the expected degree is still measured in requestedKey.
    practice.requestedKey = music.questionKey;
    KeyDefinition localKey = music.questionKey;
    uint16_t collected[12] = {};
    size_t sourceEntry[12] = {}; // the list entry that gave each collected pitch
    int count = 0;
    uint16_t flags = 0;
    const std::vector<PlayBarAndTools::StartPitch>& list = playBar.startPitchList;
    if (list.empty()) {
        DrawStartPitch();
    } else {
        // Octave repeats of the first pitch are not counted.
        const int firstClass = PitchSlot(list.front().pitch);
        // Stops at the first pitch 0 or after twelve pitches. Only repeats of the first pitch are
        // dropped: a scale entered with its upper tonic gives seven pitches, not eight.
        for (size_t i = 0; i < list.size() && list[i].pitch != 0 && count < 12; ++i) {
            if (i > 0 && PitchSlot(list[i].pitch) == firstClass)
                continue;
            collected[count] = list[i].pitch;
            // Skipped entries make the two indexes differ: if entry 3 is dropped, entry 4 becomes
            // collected pitch 3, and its flags and answer value must still come from entry 4.
            sourceEntry[count] = i;
            ++count;
        }
        uint16_t scale[3] = {};
        ChordIdentifier::IdentifyScale(collected, scale);
        // A list recognised as a scale serves as a pattern: it is rebuilt on the tonic of the key.
        // Other lists keep their written pitches.
        if (scale[0] != 0) {
            if (list.front().flags & kDrawKeyAtRandom) {
                uint8_t key[2] = {localKey.scale, localKey.keySignature};
                RandomizeKeyChoice(key);
                localKey.scale = key[0];
                localKey.keySignature = key[1];
            }
            int tonic = GetKeyTonic(&localKey);
            // A negative distance moves the tonic up and a positive one down, in whole octaves, so
            // it stays the same note. A distance of 1 already costs a full octave, kOctave + 1
            // costs two, and 0 moves nothing.
            const int d = GetDistanceOutsideRange(tonic, draws.exampleClef, playBar.exampleRange);
            tonic += d < 0 ? OctavesFor(d) * kOctave : -OctavesFor(d) * kOctave;
            collected[0] = ToPitchCode(tonic);
            FillScaleFromTonic(scale[0], collected);
            // The rebuilt pitches no longer stem from single entries, so answers now go by
            // position: pitch i takes entry i, or the last entry if the list is shorter.
            for (int i = 0; i < count; ++i)
                sourceEntry[i] = std::min(static_cast<size_t>(i), list.size() - 1);
        }
        if (count > 0) {
            // A single pitch needs no draw. Otherwise the index runs from 0 to count - 1, and the
            // same index picks the pitch and its source entry, so pitch and answer stay together.
            const int i = count == 1 ? 0 : RandomUpTo(count - 1);
            question.startPitch = collected[i];
            const PlayBarAndTools::StartPitch& entry = list[sourceEntry[i]];
            flags = entry.flags;
            draws.correctBox = entry.answerValue;
        } else {
            flags = list.front().flags;
            DrawStartPitch();
        }
    }
    // 4.
    const RangeDefinition& range = playBar.exampleRange;
    // The result can differ from the collected pitch it was based on, which is why step 6 looks
    // for it by PitchSlot and not by equal code.
    question.startPitch = RandomPitchFromTable(draws.exampleClef.Value(), range.maxUpperLedgers,
                                               range.maxLowerLedgers, question.startPitch);
    // 5. The keyboard shifts by octaves until the start pitch shows; without
    // a keyboard on screen its bounds are 0: nothing to fit.
    const int key = PitchToMidiNote(ToPitchCode(question.startPitch));
    int16_t& shift = playBar.keyboardOption4;
    if (::GetKeyboardHighestPitch() > 0) {
        // The conditions on shift limit the travel: from 0 the first loop takes one step to -1 and
        // ends, and from 2 it can go through 1 and 0 to -1. The second loop mirrors this upwards
        // and ends at 1. The bounds are asked again after each relayout, as they move with the
        // shift.
        while (shift >= 0 && key > 0 && key < ::GetKeyboardLowestPitch()) {
            --shift;
            BottomPanelRelayout();
        }
        while (shift <= 0 && key <= 107 && key > ::GetKeyboardHighestPitch()) {
            ++shift;
            BottomPanelRelayout();
        }
    }
    // 6.
    if (count > 0) {
        for (int i = 0; i < count && i < 12 && collected[i] != 0; ++i)
            draws.examplePitches[i] = static_cast<int16_t>(collected[i]);
        // Brings the start pitch to the front by a swap: if it matches slot 2, the pitch of slot 0
        // moves to slot 2 and slot 0 gets the start pitch in its final octave. Without a match the
        // order stays.
        for (int i = 0; i < 12 && draws.examplePitches[i] != 0; ++i)
            if (PitchSlot(draws.examplePitches[i]) == PitchSlot(question.startPitch)) {
                draws.examplePitches[i] = draws.examplePitches[0];
                draws.examplePitches[0] = static_cast<int16_t>(question.startPitch);
                break;
            }
    }
    // 7, 8.
    question.expectedDegree = GetDegreeCodeInKey(&practice.requestedKey, question.startPitch);
    // Replaces the answer value taken from the list entry, but only for a degree that has a box.
    if (identity.activityType == 47)
        if (const int box = DegreeBox(question.expectedDegree))
            draws.correctBox = box;
    // 9.
    if ((flags & kTopStaffInCMajor) && songs.song)
        if (Staff* staff = GetTopEditableStaff())
            if (StaffItem* keyItem = staff->FindKeyItemAt(1)) {
                const KeyDefinition cMajor{};
                keyItem->SetKey(cMajor);
                staff->SetKeyDefinition(cMajor);
            }
    return {};
}

// ---- question mode 2 --------------------------------------------------------------------

TaskOutcome Activity::MakeIntervalQuestion()
{
    Song* song = songs.song;
    // Without intervals nothing can be drawn, and the code below relies on a first entry. The song
    // is redrawn and the call counts as done.
    if (question.intervalList.empty()) {
        if (song)
            song->Refresh();
        return {};
    }
    if (playBar.intervalsPerQuestion == 0)
        playBar.intervalsPerQuestion = 1;
    DrawClef();
    DrawKey();
    const MelodyDescription defaultDescription;
    const MelodyDescription* description = music.melodyDescription ? music.melodyDescription : &defaultDescription;
    const auto drawInterval = [this] {
        // The counter is reset once per interval and not per attempt. The loop has no limit of its
        // own and ends only when IsRepeatOfRecentQuestion returns false.
        draws.evaluationsOfExample = 0;
        do
            DrawIntervalQuestion();
        while (IsRepeatOfRecentQuestion());
    };
    const auto setExamplePitches = [this] {
        std::fill(std::begin(draws.examplePitches), std::end(draws.examplePitches), int16_t{0});
        draws.examplePitches[0] = static_cast<int16_t>(question.startPitch);
        draws.examplePitches[1] = static_cast<int16_t>(question.secondPitch);
    };
    const uint16_t type = identity.activityType;
    switch (type) {
    case 33: {
        const std::vector<Staff*> staves = EditableStavesFromTop();
        const int n = static_cast<int>(staves.size());
        // A choice needs at least two staves; with fewer, the switch is left and no interval is
        // drawn.
        if (n < 2 || !song)
            break;
        // Only the first four staves are lettered: a fifth could not be answered.
        draws.correctBox = RandomUpTo(std::min(n, 4) - 1) + 1;
        for (Staff* staff : staves)
            staff->SetSoundOn(false);
        // Boxes count from 1 and staves from 0. With six staves the box is 1 to 4, so the index is
        // 0 to 3 and the last two staves can only be distractors.
        correctStaff = staves[static_cast<size_t>(draws.correctBox - 1)];
        correctStaff->ChangeClef(draws.exampleClef);
        drawInterval();
        setExamplePitches();
        // Only the array is sorted; startPitch and secondPitch keep the order in which they were
        // drawn. The notes are written from the array, so notes sounding apart appear in sorted
        // order.
        SortZeroTerminatedPitches(draws.examplePitches);
        correctStaff->MakeActive();
        correctStaff->ClearMusic();
        if (draws.intervalPresentation == 2)
            AppendNotesOfPitches(*correctStaff, draws.examplePitches, 2, [](int) { return kQuarterNote; });
        else
            AppendChordOfPitches(*correctStaff, kWholeNote, draws.examplePitches, 2);
        correctStaff->SetSoundOn(true);
        correctStaff->SelectEveryItem();
        // The chain belongs to this method: it has to last until the final distractor staff has
        // taken its items, and is then freed once. The correct staff is skipped, as it holds the
        // original.
        StaffItem* copy = correctStaff->CopySelectedItems();
        correctStaff->DeselectAll();
        for (Staff* staff : staves) {
            if (staff == correctStaff)
                continue;
            staff->ClearItems();
            staff->InsertClipboardItems(copy);
            staff->DeselectAll();
        }
        StaffItem::DeleteChain(copy);
        // Three intervals cannot fill four staves with different ones, so the other staves are
        // then made as variants; with at least as many intervals as staves, each can get another
        // interval.
        if (static_cast<int>(question.intervalList.size()) < n) {
            MakeVariantStaves(description);
        } else {
            WriteIntervalDistractors(staves);
        }
        song->AutostemAll();
        song->ArrangeChordsAll();
        // Clears the flag on all staves of the song, including the correct one, since this
        // question is answered with a box and not by writing.
        for (Staff* staff : song->staves)
            staff->flags &= ~kStaffEditable;
        correctStaff->SetSoundOn(true);
        break;
    }
    case 2: case 5: case 6: case 7: case 13: case 14: case 15: case 34: case 42:
        drawInterval();
        setExamplePitches();
        WriteIntervalExample();
        break;
    case 28: {
        Staff* top = song ? song->GetTopStaff() : nullptr;
        if (!top)
            break;
        // The top staff is emptied once and the start pitch drawn once, before the loop; the
        // intervals are then appended one after another, so clearing inside the loop would leave
        // only the last.
        top->ClearMusic();
        DrawStartPitch();
        // One repeat check for the whole series: each interval differs from the last ones.
        for (int k = 0; k < playBar.intervalsPerQuestion; ++k) {
            do
                DrawIntervalQuestion();
            while (IsRepeatOfRecentQuestion());
            WriteLabelledIntervalExample();
        }
        song->AutostemAll();
        song->CompleteFinalBars();
        song->RelayoutAll();
        break;
    }
    case 4:
        drawInterval();
        // This type writes no notes here: it leaves the second pitch in slot 0 and does not touch
        // the other slots.
        draws.examplePitches[0] = static_cast<int16_t>(question.secondPitch);
        break;
    case 37: {
        Staff* top = song ? song->GetTopStaff() : nullptr;
        if (!top)
            break;
        top->ClearMusic();
        for (int k = 0; k < playBar.intervalsPerQuestion; ++k) {
            drawInterval();
            // Either form takes the same time: two eighth notes one after the other, or both
            // pitches as one quarter-note chord.
            const bool apart = draws.intervalPresentation == 2;
            const int code = apart ? kEighthNote : kQuarterNote;
            StaffItem* first = top->CreateItem(kStaffItemNote, code, question.startPitch);
            first->SetLabelText(GetLocalizedListString(kShortIntervalNames, question.expectedIntervalCode));
            if (question.intervalList.front()->intervalCode != 0) {
                const size_t limit = std::min<size_t>(question.intervalList.size(), 35);
                // The first entry with the drawn interval gives the label kind. The search ends at
                // an entry with code 0 and after 35 entries; without a match the label kind is not
                // set.
                for (size_t i = 0; i < limit && question.intervalList[i]->intervalCode != 0; ++i)
                    if (question.intervalList[i]->intervalCode == question.expectedIntervalCode) {
                        first->SetLabelKind(static_cast<uint32_t>(question.intervalList[i]->answerNumber));
                        break;
                    }
            }
            top->AppendItem(first);
            StaffItem* second = top->CreateItem(kStaffItemNote, code, question.secondPitch);
            if (apart) {
                top->AppendItem(second);
            } else {
                // The second note is added to the first, which is already on the staff, and so
                // must not be appended as an item of its own.
                first->AddToChord(second);
                first->ArrangeChord(top);
            }
        }
        if (settings.questionVariant == 3) {
            top->HideMusic();
            top->ShowFirstNote();
        } else if (settings.questionVariant == 1) {
            top->HideMusic();
        }
        break;
    }
    default:
        break;
    }
    if (song) {
        // The interval labels are added first, so that the refresh below covers them too.
        if (type == 37)
            song->AddIntervalLabelsAll();
        if (type == 28 || type == 36 || type == 37)
            song->RefreshItemLabelsAll();
        song->Refresh();
    }
    return {};
}

// ---- question mode 3 --------------------------------------------------------------------

TaskOutcome Activity::MakeScaleQuestion()
{
    Song* song = songs.song;
    if (!song)
        return {TaskResult::kNothingToDo, nullptr};
    // Prefers the student's staff and falls back to the top editable one. It is emptied before the
    // draw, key signatures included, so nothing of the last answer remains.
    Staff* answerStaff = song->FindStudentStaffBelow(0);
    if (!answerStaff)
        answerStaff = GetTopEditableStaff();
    if (answerStaff) {
        answerStaff->SelectAll();
        answerStaff->DeleteSelectedItems();
        answerStaff->DeleteKeySignatures();
    }
    MelodyDescription* description = GetMelodyDescription();
    // A mode given by the description replaces the exercise's own; it must be set here, as
    // PresentQuestion reads it later in the same cycle. A 0 leaves the mode alone.
    if (description->performanceMode != 0)
        exercise.performanceMode = description->performanceMode;
    uint16_t local[16] = {};
    question.exampleNoteCount = 0;
    question.answerDirection = 1;
    if (songs.exampleListMode != 2) {
        draws.evaluationsOfExample = 0;
        // Gives up after 100 attempts and keeps the last draw even if it is a repeat, so an
        // exercise with very few scales still gets a question.
        for (int n = 0; n < kRepeatCheckLimit; ++n) {
            if (exercise.questionMode == 3)
                DrawScale();
            DrawClef();
            DrawKey();
            draws.questionScale = music.questionKey.scale;
            question.startPitch = GetKeyTonic(&music.questionKey);
            if (!IsRepeatOfRecentQuestion())
                break;
        }
        // Done after the repeat check, so the check sees the plain tonic of the key and not the
        // pitch moved into the clef's range.
        question.startPitch = PlacePitchInRange(question.startPitch, draws.exampleClef, description->range.maxUpperLedgers);
    }
    const auto fillScale = [&](int scale) {
        std::fill(std::begin(local), std::end(local), uint16_t{0});
        local[0] = ToPitchCode(question.startPitch);
        FillScaleFromTonic(scale, local);
    };
    // A descending melodic minor scale is the natural minor.
    const auto shownScale = [this](int scale) { return scale == 4 && question.answerDirection == 2 ? 2 : scale; };
    // In list mode 2 nothing is drawn: the note count stays 0, and the composed staff below is
    // therefore not overwritten.
    if (songs.exampleListMode != 2) {
        fillScale(shownScale(draws.questionScale));
        if (local[0] != 0) {
            std::fill(std::begin(draws.examplePitches), std::end(draws.examplePitches), int16_t{0});
            int i = 0;
            for (; i < 12 && local[i] != 0; ++i)
                draws.examplePitches[i] = static_cast<int16_t>(local[i]);
            // Counts the pitches up to the first 0, at most twelve. A scale of eight pitches gives
            // 8, which becomes the length the composer writes.
            question.exampleNoteCount += i;
        }
    }
    description->SetLengthInNotes(question.exampleNoteCount);
    TireloComposer composer;
    ::SetMelodyDescription(description);
    composer.SetParameters(description);
    const uint16_t type = identity.activityType;
    const auto writeScale = [&](Staff& staff) {
        // The array runs upwards from the tonic, so a descending scale is written upwards first
        // and then reversed on the staff.
        ReplaceStaffPitches(staff, local, 16);
        if (question.answerDirection == 2)
            staff.ReversePitches();
    };
    // The student builds the scale here, so no example is composed: the student's staff gets the
    // key, and the tonic to start from is recorded.
    if (type == 52 && exercise.questionMode == 3) {
        if (Staff* student = song->FindStudentStaffBelow(0)) {
            student->ChangeKey(music.questionKey);
            student->MakeActive();
        }
        draws.requestedTonic = GetKeyTonic(&music.questionKey);
        song->RelayoutAll();
    } else {
        Staff* example = GetTopEditableStaff();
        if (example)
            example->MakeActive();
        composer.Compose(song);
        // The composer provides the notes and bars, and the drawn scale then replaces their
        // pitches. The order cannot be turned round, as ReplaceStaffPitches works on what is on
        // the staff.
        if (example && question.exampleNoteCount != 0) {
            writeScale(*example);
            song->AutostemAll();
        }
        // Looked up again after Compose has worked on the song, instead of relying on the pointer
        // found at the top.
        answerStaff = song->FindStudentStaffBelow(0);
        if (!answerStaff)
            answerStaff = GetTopEditableStaff();
        if (answerStaff) {
            // The student of these types has to enter the key signature, so the real key moves to
            // requestedKey and the staff shows the default key. Saving must come first.
            if (type == 44 || type == 26) {
                practice.requestedKey = music.questionKey;
                answerStaff->ChangeKey(KeyDefinition{});
                song->RelayoutAll();
                song->Refresh();
            }
            // Places the entry point behind the last item, so that input does not land inside the
            // example.
            answerStaff->insertionIndex = answerStaff->itemCount;
            answerStaff->MakeActive();
        }
    }
    // 8. Scale choice staves: the unchanged staff among lettered distractors.
    if (type == 33 && song->staves.size() >= 4) {
        // Starts with the scale of the question, so that it is not picked again as a distractor;
        // each distractor is added once chosen.
        std::vector<int16_t> used = {static_cast<int16_t>(draws.questionScale)};
        Staff* model = GetTopEditableStaff();
        if (!model)
            model = song->GetTopStaff();
        if (!model)
            model = answerStaff;
        if (!answerStaff)
            answerStaff = model;
        if (answerStaff)
            answerStaff->SetLabel(L"A");
        const std::vector<Staff*> staves = EditableStavesFromTop();
        int n = 0;
        static const wchar_t* const kLetters[] = {L"B", L"C", L"D"};
        for (Staff* staff : staves) {
            // Only staves below the model receive its copy and a letter. The letters end at D, but
            // n goes on counting, which is why the draw below limits it to 3.
            if (!model || staff == model || staff->yPosition <= model->yPosition)
                continue;
            staff->ClearItems();
            staff->CopyItems(*model);
            if (n < 3) {
                staff->SetLabel(kLetters[n]);
                staff->labelFontSize = 24;
                staff->labelStyle = 348;
            }
            ++n;
        }
        if (answerStaff) {
            answerStaff->labelFontSize = 24;
            answerStaff->labelStyle = 348;
        }
        // Only boxes "A" to "D" exist: the correct staff is among the first four.
        draws.correctBox = RandomUpTo(std::min(n, 3)) + 1;
        correctStaff = nullptr;
        // With three staves below the model the box is 1 to 4. The number counts the staves from
        // the top, and the one that matches is left with the scale it has, while the others are
        // rewritten and muted.
        int number = 0;
        for (Staff* staff : staves) {
            ++number;
            staff->SetSoundOn(false);
            if (number == draws.correctBox) {
                correctStaff = staff;
                staff->SetSoundOn(true);
                continue;
            }
            int16_t s = PickUnusedCandidate(used);
            // A descending question avoids scale 4 as a distractor: scale 2 takes its place while
            // it is unused, otherwise another is picked. The limit of 1000 keeps the loop from
            // running for ever when nothing else is left.
            for (int tries = 0; s == 4 && question.answerDirection == 2 && tries < 1000; ++tries) {
                if (std::find(used.begin(), used.end(), int16_t{2}) == used.end()) {
                    s = 2;
                    break;
                }
                s = PickUnusedCandidate(used);
            }
            if (s == 0)
                continue;
            used.push_back(s);
            fillScale(s);
            writeScale(*staff);
        }
    }
    if (type != 6 && type != 26) {
        song->CompleteFinalBars();
        song->RelayoutAll();
        song->Refresh();
    }
    return {};
}

// ---- question mode 4 --------------------------------------------------------------------

TaskOutcome Activity::MakeChordQuestion()
{
    draws.evaluationsOfExample = 0;
    std::fill(std::begin(draws.examplePitches), std::end(draws.examplePitches), int16_t{0});
    DrawClef();
    // Key, entry and root are drawn together, so each repeat check sees a complete new chord. The
    // clef is drawn once and stays the same over the attempts.
    do {
        DrawKey();
        DrawChordEntry();
        DrawChordRoot();
    } while (IsRepeatOfRecentQuestion());
    // Waits until the chord is accepted, so the pitches are not built for rejected draws.
    BuildChordPitches();
    if (songs.song)
        songs.song->Refresh();
    return {};
}

// ---- question modes 5 to 8 --------------------------------------------------------------

TaskOutcome Activity::MakeProgressionQuestion()
{
    Song* song = songs.song;
    int length = scoring.progressionLength;
    if (exercise.practiceMode) {
        // Practice without any song left ends practice mode and returns at once; the song keeps
        // its present music and no progression is made.
        if (practice.practiceSongNumbers.empty()) {
            EndPracticeMode();
            return {};
        }
        length = practice.practiceProgressionLength;
    }
    if (!music.keyFixed)
        DrawKey();
    const auto sourceKey = [this] {
        KeyDefinition key;
        // Source songs exist for two scales only: scale 1 uses the first, and every other
        // requested scale uses the second under scale 3.
        key.scale = practice.requestedKey.scale == 1 ? 1 : 3;
        return key;
    };
    KeyDefinition fromKey = sourceKey();
    Song* const* sources = songs.choiceSongs;
    uint32_t optionWord = songs.songListValue;
    if (exercise.practiceMode) {
        // The first slot stands for both songs. Loading happens after the source key was worked
        // out, so the key is worked out again in case requestedKey has changed.
        if (!practice.practiceSourceSongs[0]) {
            LoadChoiceSongs();
            fromKey = sourceKey();
        }
        sources = practice.practiceSourceSongs;
        optionWord = practice.practiceSongOptions;
    }
    // Must be known before the chord names are collected, as the same option decides how they are
    // gathered.
    practice.sourceSongOption = (optionWord & kChordNameModeBit) ? 1 : 0;
    Song* source = sources[fromKey.scale == 1 ? 0 : 1];
    if (source && song) {
        song->ClearAllMusic();
        answerBoxes.choiceTexts.clear();
        source->CollectChordNameChoices(answerBoxes.choiceTexts, practice.sourceSongOption);
        Composer composer;
        if (optionWord & kComposerOptionBit)
            composer.description.flags |= MelodyDescription::kStartOnTonic;
        else
            composer.description.flags &= static_cast<uint16_t>(~MelodyDescription::kStartOnTonic);
        composer.ComposeFromSourceSong(song, source, length);
        // The repeat check needs the signature of the music now in the song, so it is computed
        // here and again after each new composition below.
        draws.progressionSignature = song->ComputeChordProgressionSignature();
        draws.evaluationsOfExample = 0;
        while (IsRepeatOfRecentQuestion()) {
            song->ClearAllMusic();
            composer.ComposeFromSourceSong(song, source, length);
            draws.progressionSignature = song->ComputeChordProgressionSignature();
        }
        song->AutobarAll();
        // 5. From the source key into the requested key, the shorter way.
        const int from = GetKeyTonic(&fromKey);
        // The song is first declared to be in the source key, then moved by the distance of the
        // tonics, and only then given the requested key. The source tonic is therefore taken
        // before the change.
        song->ChangeKeyAll(fromKey);
        song->ResetChordsForExample();
        if (settings.firstItemGiven == 2)
            song->RevealFirstChordName();
        if (Staff* student = song->FindStudentStaffBelow(0))
            student->MakeActive();
        song->TransposeAll(static_cast<int16_t>(ProgressionTransposition(GetKeyTonic(&practice.requestedKey) - from)));
        song->ChangeKeyAll(practice.requestedKey);
        // 6. Each staff into its clef's comfortable octave.
        for (Staff* staff : song->staves) {
            if (!staff->FirstNote())
                continue;
            const int clefOffset = staff->clef.offset;
            // Taking off the clef's offset makes the steps relative to the staff, so that
            // OctaveFitOfStaff can use one set of limits for all clefs.
            const int hi = PitchDiatonicStepEntry(ToPitchCode(staff->GetHighestPitch())) - clefOffset;
            const int lo = PitchDiatonicStepEntry(ToPitchCode(staff->GetLowestPitch())) - clefOffset;
            const int move = OctaveFitOfStaff(hi, lo);
            if (move != 0)
                staff->TransposeByPitchCodes(move);
        }
        // 7.
        std::vector<Staff*> top = StavesFromTop(*song);
        if (top.size() > 12)
            top.resize(12);
        std::vector<uint32_t> kept;
        for (Staff* staff : top) {
            // The low byte of each staff's options is kept while the layout and the bass accents
            // run with bit 7 off. The loop after them puts it back, which also undoes changes made
            // to it in between, such as by marking the staff. Entry i of kept belongs to staff i
            // of top, so neither list may be reordered.
            kept.push_back(staff->options & 0xFF);
            staff->options &= 0x7F;
            if (staff->flags & kQuestionStaffFlag)
                staff->MarkAsQuestionStaff();
        }
        song->RelayoutAll();
        song->AccentBassNotesOfBottomStaff();
        for (size_t i = 0; i < top.size(); ++i)
            top[i]->options = kept[i];
        if (exercise.practiceMode) {
            practice.sourceSongOption = (practice.practiceSongOptions & kChordNameModeBit) ? 1 : 0;
            // Hands over a copy, so the numbering cannot change the choice texts themselves.
            song->AssignChordChoiceNumbers(std::vector<std::wstring>(answerBoxes.choiceTexts), practice.sourceSongOption);
        }
    }
    // Runs even when no source song was found, so the song is still finished and redrawn.
    if (song) {
        song->playback.liveModePlayRecord = 0;
        song->CompleteFinalBars();
        song->Refresh();
    }
    return {};
}

// Differences from -24 to 24 are used as they are. At 25 the music goes down by kOctave - 25
// instead of up by 25, and at -25 it goes up in the same way; the target note is the same in
// another octave.
int Activity::ProgressionTransposition(int tonicDifference)
{
    if (tonicDifference >= 25)
        return tonicDifference - kOctave;
    if (tonicDifference <= -25)
        return tonicDifference + kOctave;
    return tonicDifference;
}

// Moves a staff only if both ends allow it: 27 and 16 go down an octave, but 27 and 14 stay, as
// the low notes would sink too far. Likewise 15 and 6 go up, while 16 and 6 stay. The result is in
// pitch codes, the limits are in steps.
int Activity::OctaveFitOfStaff(int highest, int lowest)
{
    if (highest >= 26 && lowest >= 15)
        return -kOctave;
    if (lowest < 7 && highest < 16)
        return kOctave;
    return 0;
}

// ---- question mode 13 -------------------------------------------------------------------

TaskOutcome Activity::ShowToolPalettes()
{
    static constexpr int32_t kOrder[] = {2004, 2001, 2003, 2002, 2005, 2008, 2007, 2006, 2010, 2011, 2014, 2009};
    for (const int32_t palette : kOrder) {
        // The text palette 2011 has no list to look at and depends on textTool; the others are
        // offered when their list has tools. Buttons are only revealed here, so one that is
        // already visible stays so even with an empty list.
        const bool offered = palette == 2011 ? playBar.textTool != 0 : !ToolList(palette).empty();
        if (offered)
            ::SetToolButtonHidden(palette, false);
    }
    return {};
}

void Activity::HideToolButtonsHook()
{
    ::HideToolButtons();
}

} // namespace CantavoCore
