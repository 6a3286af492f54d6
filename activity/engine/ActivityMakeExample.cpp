// The music of a generated question: the level's clef, key and meter drawn,
// a melody composed on each example staff, the example finished by the
// activity type (the start pitch of an interval question, the new key of a
// transposition, the copies of bar-line and beaming exercises, rhythm
// variants, lettered choice staves, layers of a rhythm exercise), and the
// song handed to the notation.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "generation/composer/Composer.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <memory>

namespace CantavoCore {

namespace {

// With this bit set the melody is composed under a randomized key item, and the staff is then put
// back to question.baseKey. ComposeExampleStaves and RecomposeModel both follow that pattern.
constexpr uint16_t kRandomKeyFlag = 0x0001;
constexpr uint16_t kNoKeySignatureFlag = 0x0040;
constexpr uint32_t kNoMeterActivityId = 0x95350134;
constexpr uint32_t kOwnClefsActivityId = 0x6D95CD07;
constexpr uint16_t kLayeredRhythmType = 46;
constexpr uint16_t kChoiceStavesType = 33;
constexpr uint32_t kComposingFlag = 1u << 11;
// Either of these bits gets a staff marked as an example staff. Bit 8 is also kGuideCopyFlag, so a
// staff that carries it is both marked and copied to the student staff below.
constexpr uint32_t kExampleSourceFlags = (1u << 8) | (1u << 12);
constexpr uint32_t kQuestionStaffFlag = 1u << 13;
constexpr uint32_t kGuideCopyFlag = 1u << 8;
constexpr uint32_t kUnlabelledChoiceFlag = 1u << 4;
constexpr uint32_t kPlaysWithStudentFlag = 1u << 17;
// This is 0x80, the bit just above the 0x7F mask with which AddRhythmLayer makes a new layer
// visible.
constexpr uint32_t kHiddenOption = 1u << 7;
constexpr int kMaxLayerStaves = 8;
constexpr int kKeyDraws = 300;
// FinishIntervalStart also tests its try count against a literal 399, so the two numbers have to
// change together.
constexpr int kStartPitchTries = 400;
constexpr int kVariantPasses = 10;
constexpr int kChoicePasses = 300;
constexpr uint32_t kRhythmTries = 100;

// The description that composes: the activity's, or, without one, a copy of
// the application's that lives for one call.
struct DescriptionInUse {
    // Owns the temporary copy and frees it when MakeExample returns. It stays empty when the
    // activity has a description, which must not be deleted here.
    std::unique_ptr<MelodyDescription> own;
    // Points either at the activity's description or at own, so the rest of the example code need
    // not know which one is in use.
    MelodyDescription* description = nullptr;
};

bool HasAnyNote(const Song& song)
{
    return std::any_of(song.staves.begin(), song.staves.end(), [](const Staff* staff) { return staff->CountNotes() > 0; });
}

// The scale is ignored, so a major key and its relative minor count as the same signature.
bool SameKeySignature(const KeyDefinition& a, const KeyDefinition& b) { return a.keySignature == b.keySignature; }

// The staff's key item at beat 1 shows C major; the notes keep their pitches.
void ShowCMajor(Staff* staff, StaffItem* keyItem)
{
    KeyDefinition cMajor;
    cMajor.scale = 1;
    cMajor.keySignature = 0;
    // A staff without a key item at beat 1 is allowed; its key field is still set.
    if (keyItem)
        keyItem->SetKey(cMajor);
    staff->key = cMajor;
}

} // namespace

TaskOutcome Activity::MakeExample()
{
    Song* song = songs.song;
    // 1. Preparation.
    exercise.expectedEvents.clear();
    if (song)
        song->document.fileURL.clear(); // the new example is not a saved file
    // Recorded before the draws, because they can create a description for the activity. The end
    // of the method needs to know whether there was one at the start.
    const bool hadDescription = music.melodyDescription != nullptr;
    DescriptionInUse inUse;
    inUse.description = music.melodyDescription;
    if (!inUse.description) {
        inUse.own = std::make_unique<MelodyDescription>();
        ::GetMelodyDescription(inUse.own.get());
        inUse.description = inUse.own.get();
    }
    MelodyDescription* description = inUse.description;
    // Zero means the description has no wish, and the exercise keeps its present mode.
    if (description->performanceMode != 0)
        exercise.performanceMode = description->performanceMode;
    const int labelling = description->noteLabels;
    ::SetMelodyDescription(description);
    if (Staff* first = GetTopEditableStaff())
        first->SetLabelling(labelling);

    // 2. The level's parameters.
    const uint32_t id = GetActivityId();
    const uint16_t type = identity.activityType;
    // True while the list still has an entry at the current number, with negative numbers counted
    // as 0. With 3 entries, number 2 gives 3 > 2 and nothing is drawn; number 3 gives false and
    // the draws below run.
    const bool listShowsNext = songs.exampleListMode == 2 &&
                               songs.exampleList.size() > static_cast<size_t>(std::max(songs.currentExampleNumber, 0));
    if (!listShowsNext) {
        if (type == kLayeredRhythmType) {
            // Layers of one rhythm have to share key and meter, so these are drawn only while the
            // song has no notes. Once a first layer exists, later calls keep both.
            if (song && !HasAnyNote(*song)) {
                DrawKey();
                DrawMeter();
            }
        } else {
            DrawKey();
            if (id != kNoMeterActivityId)
                DrawMeter();
        }
        DrawClef();
    }
    // Both keys start out equal to the drawn one. FinishTransposition later replaces requestedKey,
    // and baseKey remembers what the staff should show after a random key has been used.
    practice.requestedKey = music.questionKey;
    question.baseKey = music.questionKey;
    ClefDefinition localClef = draws.exampleClef;

    // 3. Example staves by the question mode.
    const uint16_t mode = CurrentQuestionMode();
    // Modes 10, 11 and 12 ask for 2, 3 and 4 example staves; other modes get one.
    const int exampleStaves = mode == 10 ? 2 : mode == 11 ? 3 : mode == 12 ? 4 : 1;

    // 4. Stored examples compose nothing.
    const bool stored = !songs.exampleList.empty() &&
                        songs.exampleList.size() >= static_cast<size_t>(std::max(songs.currentExampleNumber, 0));
    // List mode 2 composes nothing even when its list is empty. The size test here is >= where the
    // one for the draws is >, so with 3 entries and number 3 a key and clef are drawn but no
    // melody is composed. FinishExample still runs in these cases.
    if (songs.exampleListMode == 2 || stored) {
        if (songs.exampleListMode == 1 && stored)
            exercise.c3Word |= kC3SubactivityJustAdvanced;
        if (type == 21 && song)
            song->ResetChordsForExample();
    } else if (song) {
        ComposeExampleStaves(description, exampleStaves, &localClef);
    }

    // 7. Finishing by activity type.
    if (song)
        FinishExample(description);

    // 8. Handing over.
    if (song && songs.exampleListMode != 2) {
        song->playback.metronomeOn.store(::GetMetronomeState() ? 1 : 0);
        song->playback.dividedTicksOn = ::GetDividedTicksState() ? 1 : 0;
        // A tempo of 0 (no panel) would stop playback: the song keeps its own.
        if (const int32_t tempo = GetPanelTempo(); tempo > 0)
            song->SetTempoPeriod(tempo);
        // Marks go before the song reaches the notation. Stems, beams and layout are then settled
        // before the redraw event is fired.
        song->ClearMarks();
        ::SetNotationSong(song);
        song->AutostemAll();
        song->AutobeamAll();
        song->RelayoutAll();
        if (type == kChoiceStavesType)
            ::HideStaffInfoButtons();
        AppEngine::FireEvent(AppEngine::kEventRedrawNotation);
        // The pages were laid out with the example; the composer's request
        // for a page pass is met.
        song->layout.pageLayoutPending = 0;
    }
    // The draws give an activity without a description one of its own; the
    // example was composed from the application's, and none is kept.
    if (!hadDescription) {
        // Frees what the draws may have created; deleting null does nothing. The description
        // pointer used above refers to the local copy in this case, so it is not affected.
        delete music.melodyDescription;
        music.melodyDescription = nullptr;
    }
    return TaskOutcome{TaskResult::kDone};
}

// Needs a non-null song, which MakeExample checks. It writes note display settings into the
// description and updates the drawn clef and the question key as it goes, so later steps see what
// the last composed staff really shows.
void Activity::ComposeExampleStaves(MelodyDescription* description, int exampleStaves, ClefDefinition* localClef)
{
    Song* song = songs.song;
    const uint32_t id = GetActivityId();
    const uint16_t type = identity.activityType;
    const bool ownClefs = id == kOwnClefsActivityId;
    // 5. Set-up.
    switch (settings.questionVariant) {
    case 3: description->noteDisplay = 3; break;
    case 2: description->noteDisplay = 1; break;
    case 1:
        // With the first item given, variant 1 turns into variant 3: the example is hidden and its
        // first note is shown to the student. The setting itself is rewritten, so the next call
        // enters at case 3.
        if (settings.firstItemGiven == 2) {
            description->noteDisplay = 3;
            settings.questionVariant = 3;
        } else {
            description->noteDisplay = 2;
        }
        break;
    default: break;
    }
    const uint16_t scale = description->GetScale();
    // The scale must be in both keys before the composer takes its key below, and before
    // requestedKey is put on the staves.
    music.questionKey.scale = static_cast<uint8_t>(scale);
    practice.requestedKey.scale = static_cast<uint8_t>(scale);
    TireloComposer composer;
    composer.SetKey(music.questionKey);
    Staff* staff = nullptr;
    // A layered rhythm keeps its student staves untouched, since they hold the layers already
    // finished. Other types start with empty student staves.
    if (type != kLayeredRhythmType) {
        for (Staff* student = song->FindStudentStaffBelow(0); student;
             student = song->FindStudentStaffBelow(student->yPosition)) {
            // Each student staff with a clef item overwrites localClef, so after the loop it holds
            // the clef of the last such staff. It is used again after the guide copy, for the
            // activity that keeps its own clefs.
            if (StaffItem* clefItem = student->FindClefItemAt(1))
                clefItem->GetClef(localClef);
            student->ClearMusic();
            student->flags &= ~kComposingFlag;
            if (!ownClefs)
                student->ChangeClef(draws.exampleClef);
            student->ChangeMeter(draws.exampleMeter);
        }
    }
    composer.SetParameters(description);
    ::SetMelodyDescription(description);
    staff = GetTopEditableStaff();
    if (!staff)
        staff = song->FindStudentStaffBelow(0);
    if (type == kLayeredRhythmType) {
        // May return a different staff from the one passed in, or null when there was none, in
        // which case the loop below does not run.
        staff = AddRhythmLayer(staff);
    } else if (staff && exampleStaves >= 2) {
        // With several example staves each keeps its own clef: the first staff's clef replaces the
        // drawn one here, and the next staff's clef does so at the end of each round.
        draws.exampleClef = staff->clef;
    }

    // 6. One example staff after the other.
    for (int remaining = exampleStaves; staff && remaining > 0; --remaining) {
        song->SetActiveStaff(staff);
        staff->AddNoteLabels(description->noteLabels);
        // The flags are saved before the composing bit and the example marks can change them. The
        // tests further down read this copy.
        const uint32_t flags = staff->flags;
        staff->flags |= kComposingFlag;
        staff->ClearMusic();
        const int32_t y = staff->yPosition;
        StaffItem* clefItem = staff->FindClefItemAt(1);
        StaffItem* keyItem = staff->FindKeyItemAt(1);
        if (StaffItem* meterItem = staff->FindMeterItemAt(1))
            meterItem->SetMeter(draws.exampleMeter);
        staff->ChangeKey(practice.requestedKey);
        if (clefItem && !ownClefs)
            clefItem->SetClef(draws.exampleClef);
        // The marks are renewed only on staves that already carried an example bit when the round
        // began.
        if (flags & kExampleSourceFlags) {
            staff->MarkAsExampleStaff();
            if (flags & kQuestionStaffFlag)
                staff->MarkAsQuestionStaff();
        }
        if (clefItem) {
            // Reads back what the staff shows. For an activity with its own clefs this moves the
            // staff's clef into the draws; otherwise it is the drawn clef that was just set.
            clefItem->GetClef(&draws.exampleClef);
            if (!ownClefs)
                staff->ChangeClef(draws.exampleClef);
        }
        if (keyItem) {
            keyItem->GetKey(&music.questionKey);
            staff->ChangeKey(music.questionKey);
            // exampleKey and baseKey are saved before the key item is randomized.
            // music.questionKey then takes the random key and keeps it, and RecomposeModel later
            // composes in that key while showing the saved one.
            question.exampleKey = music.questionKey;
            question.baseKey = music.questionKey;
            if (description->flags & kRandomKeyFlag) {
                static_cast<StaffItemKeySignature*>(keyItem)->Randomize();
                keyItem->GetKey(&music.questionKey);
                staff->ChangeKey(music.questionKey);
            }
        }
        ComposeOnStaff(composer, staff, description);
        if (description->flags & kRandomKeyFlag) {
            // Done after composing, so the melody is made under the random key but the staff ends
            // with the key saved before it.
            staff->ChangeKey(question.baseKey);
            song->RelayoutAll();
        }
        if ((description->flags & kNoKeySignatureFlag) && keyItem)
            ShowCMajor(staff, keyItem);
        Staff* student = song->FindStudentStaffBelow(y);
        // Display 3 hides the example and hands the student a copy of its first note, display 2
        // just hides it, and other values leave it visible.
        if (description->noteDisplay == 3) {
            staff->HideMusic();
            staff->ReindexItems();
            if (student && staff->FirstNote()) {
                // The copy has to be unlinked, because the original stays in the example staff's
                // own chain.
                StaffItem* copy = StaffItem::CloneUnlinked(staff->FirstNote());
                copy->SetBeamStart(15, false);
                student->AppendItem(copy);
            }
        } else if (description->noteDisplay == 2) {
            staff->HideMusic();
        }
        if (student) {
            if (description->flags & kNoKeySignatureFlag)
                ShowCMajor(student, student->FindKeyItemAt(1));
            if (flags & kGuideCopyFlag) {
                student->CopyFromGuideStaff(staff);
                // The clef recorded before the loop is set again after the copy, so this
                // activity's student staff does not depend on the guide's clef.
                if (ownClefs)
                    student->ChangeClef(*localClef);
                // The first note is given to the student, so its display is brought in line with
                // the first pitch of the example.
                if (settings.firstItemGiven == 2)
                    if (StaffItem* note = student->FirstNote())
                        note->UpdatePitchDisplay(staff->FirstNotePitch());
            }
        }
        // The composing bit marks one staff at a time and has to be cleared before the next one is
        // chosen.
        staff->flags &= ~kComposingFlag;
        // 13. The next staff; the last one ends the filling.
        Staff* next = song->FindReadOnlyStaffBelow(y);
        // Example staves left over below the last requested one are not composed. When there is no
        // further read-only staff, the search goes on with a student staff, so a two-staff
        // question can continue there.
        if (next && remaining < 2)
            break;
        if (next)
            draws.exampleClef = next->clef;
        else
            next = song->FindStudentStaffBelow(y);
        // A duet question leaves its second staff to be played live.
        if (remaining == 2 && CurrentQuestionMode() == 10)
            song->input.liveInputStaff = next;
        staff = next;
    }
}


// The composer is given the song and not the staff, so the caller must make the staff active
// first. For a layered rhythm the staff ends up holding the melody twice, with bars, stems and
// beams renewed.
void Activity::ComposeOnStaff(TireloComposer& composer, Staff* staff, const MelodyDescription* description)
{
    Song* song = songs.song;
    if (exercise.questionMode == 15) {
        // The old chords go first so that the chain holds only those of the new melody. Their
        // patterns are fitted once the melody exists.
        song->DeleteChordChain();
        composer.ComposeWithChords(song);
        song->FitChordPatternsToMeter();
    } else {
        composer.Compose(song);
    }
    if (identity.activityType != kLayeredRhythmType)
        return;
    // A layer plays its melody twice.
    staff->AdjustExamplePitches();
    // What follows doubles and bars the layer: the song no longer holds a
    // melody just as the composer left it.
    song->composingFlag = 0;
    staff->SelectAll();
    StaffItem* clones = staff->CloneSelectedItemsDeselected();
    staff->DeselectAll();
    // The copies come as one chain; the staff takes them one by one, since
    // linking an item after the last one ends the chain there.
    while (StaffItem* clone = clones) {
        // The next link is read before it is cut, or the rest of the chain would be lost. From the
        // append on, the clone belongs to the staff.
        clones = clone->next;
        clone->next = nullptr;
        staff->AppendAndReindex(clone);
    }
    // Bars are set first, on the doubled melody, because stems and beams are worked out on the
    // barred result.
    staff->Autobar();
    staff->Autostem();
    staff->Autobeam();
    // Ties are removed after the doubling and barring, so those present at that point go as well.
    // The change works on the selection, hence the select and deselect around it.
    if (!description->allowTies) {
        staff->SelectAll();
        staff->ModifySelectedItems(Staff::kTie, 0);
        staff->DeselectAll();
    }
    song->playback.loopPlayback = 1;
}

// Chooses the staff for the next layer. An unsolved layer is emptied and used again; a solved one
// is put aside as a hidden student staff and replaced by a new staff. With 8 staves and a perfect
// result the staff is returned as it is, and the caller composes over it.
Staff* Activity::AddRhythmLayer(Staff* staff)
{
    Song* song = songs.song;
    if (!staff)
        return nullptr;
    song->SetPlayDisplayFlags(0xF8);
    song->playback.loopPlayback = 1;
    // Possible points of zero must not count as perfect, since 0 >= 0 would hold before anything
    // has been answered.
    const bool perfect = staff->CountNotes() > 0 && results.possiblePoints != 0 &&
                         results.examplePoints >= static_cast<int32_t>(results.possiblePoints);
    if (!perfect) {
        staff->ClearMusic();
        staff->SetMidiChannel(9);
        staff->SetInstrument(129);
        staff->AdjustExamplePitches();
    } else if (song->staves.size() < kMaxLayerStaves) {
        // The old layer goes to the top, hidden, as the student's; a new one
        // takes its place.
        const int32_t y = staff->yPosition;
        // The old position was saved first, because the new staff is to appear exactly where this
        // one stood.
        staff->SetYPosition(0);
        staff->MarkAsStudentStaff();
        // Keeps the low eight option bits, clears those above them and sets the hidden bit.
        staff->options = (staff->options & 0xFF) | kHiddenOption;
        staff->ChangeMeter(draws.exampleMeter);
        staff->ChangeKey(music.questionKey);
        Staff* added = song->AddStaff(0);
        added->MarkAsExampleStaff();
        added->options &= 0x7F;
        added->SetYPosition(y);
        added->ChangeClef(draws.exampleClef);
        added->ChangeKey(practice.requestedKey);
        added->ChangeMeter(draws.exampleMeter);
        added->flags |= kPlaysWithStudentFlag;
        int channel = 9, instrument = 129;
        // The count includes the staff just added, so the second layer sees 2. Counts of 4, 7 and
        // 8 fall to the default and use channel 9 with instrument 129.
        switch (song->staves.size()) {
        case 2: channel = 2; instrument = 117; break;
        case 3: channel = 3; instrument = RandomUpTo(1) != 0 ? 12 : 9; break;
        case 5: channel = 5; instrument = 48; break;
        case 6: channel = 6; instrument = RandomUpTo(1) != 0 ? 25 : 108; break;
        default: break;
        }
        added->SetMidiChannel(channel);
        added->SetInstrument(static_cast<uint32_t>(instrument));
        staff = added;
    }
    ::ShowRhythmPartCount(static_cast<int32_t>(song->staves.size()), kMaxLayerStaves);
    return staff;
}

void Activity::FinishExample(const MelodyDescription* description)
{
    Song* song = songs.song;
    Staff* example = GetTopEditableStaff();
    // Zero stands for no pitch. The interval and transposition cases may replace this value.
    question.startPitch = example ? example->FirstNotePitch() : 0;
    switch (identity.activityType) {
    case 6: case 9: case 12:
        if (example) {
            ::ShowKeyboardRange(PitchToMidiNote(static_cast<uint16_t>(example->GetLowestPitch())),
                                PitchToMidiNote(static_cast<uint16_t>(example->GetHighestPitch())));
            // Channel 0 is treated as not chosen yet; a channel already set is kept.
            if (song->chords.chordChannel == 0)
                song->chords.chordChannel = 14;
            if (songs.exampleListMode != 2)
                example->Autostem();
        }
        break;
    case 8: case 43:
        if (example)
            example->AppendFinalBar();
        break;
    case 11:
        song->CompleteFinalBars();
        song->SetEditLockAll(true);
        if (song->chords.chordChannel == 0)
            song->chords.chordChannel = 14;
        break;
    case 22: case 23: FinishIntervalStart(example); break;
    case 24: FinishTransposition(example, description); break;
    case 27: case 45: FinishCopyExercise(identity.activityType == 27); break;
    case 30: FinishRhythmVariant(description); break;
    case kChoiceStavesType: FinishChoiceStaves(description); break;
    default: song->CompleteFinalBars(); break;
    }
}

// Looks for a start pitch that differs from the example's first note. It first tries drawn
// intervals, placing the second pitch from the first note and taking it as the start; if that
// fails, it draws start pitches directly.
void Activity::FinishIntervalStart(Staff* example)
{
    Song* song = songs.song;
    const int first = example ? example->FirstNotePitch() : 0;
    const bool respell = identity.activityType == 23 && example;
    // Respells a pitch by way of its key number; adding 20 gives the MIDI number, so key 40
    // becomes 60. Pitches of 0 or less pass through unchanged and keep their meaning of no pitch.
    const auto spelledAnew = [example, respell](int pitch) {
        if (!respell || pitch <= 0)
            return pitch;
        example->ResetAccidentalState();
        return example->PitchFromMidiNote(PitchToKeyNumber(static_cast<uint16_t>(pitch)) + 20);
    };
    // Cleared so that a search without a usable interval can be recognised below.
    question.startPitch = 0;
    if (!question.intervalList.empty() && exercise.exampleTryCount <= 399) {
        for (int n = 0; n < kStartPitchTries; ++n) {
            ++exercise.exampleTryCount;
            DrawIntervalEntry();
            if (first != 0 && question.expectedIntervalCode != 0) {
                question.startPitch = first;
                PlaceSecondIntervalPitch(question.expectedIntervalCode);
                question.startPitch = spelledAnew(question.secondPitch);
            }
            // A unison would give the first note again, so it is drawn anew.
            if (question.startPitch != 0 && question.startPitch != first)
                break;
        }
    }
    // Starting from a count of 0, 400 failed draws bring it to 400 and lead here, even if
    // startPitch holds a rejected unison. The count is reset only on this path, so successful
    // searches add up over calls.
    if (question.intervalList.empty() || exercise.exampleTryCount > 399 || question.startPitch == 0) {
        exercise.exampleTryCount = 0;
        do {
            ++exercise.exampleTryCount;
            DrawStartPitch();
            // Without a first note one draw is enough. Otherwise drawing stops at a different
            // pitch or after 400 tries, and then the last draw stands.
            question.startPitch = spelledAnew(question.startPitch);
        } while (first != 0 && question.startPitch == first && exercise.exampleTryCount < kStartPitchTries);
    }
    Staff* student = example ? song->FindStudentStaffBelow(example->yPosition) : nullptr;
    if (example && student && settings.firstItemGiven == 2)
        if (StaffItem* note = student->FirstNote())
            note->UpdatePitchDisplay(question.startPitch);
    song->CompleteFinalBars();
}

void Activity::FinishTransposition(Staff* example, const MelodyDescription* description)
{
    Song* song = songs.song;
    description->ChooseKeySignature(&practice.requestedKey);
    // If the first draw already has another signature it is taken whatever its scale. The redraws
    // also ask that major stays major and non-major stays non-major. After 300 redraws without
    // success the last key drawn remains.
    if (SameKeySignature(practice.requestedKey, music.questionKey)) {
        const bool major = music.questionKey.scale == 1;
        for (int n = 0; n < kKeyDraws; ++n) {
            description->ChooseKeySignature(&practice.requestedKey);
            if (!SameKeySignature(practice.requestedKey, music.questionKey) &&
                (practice.requestedKey.scale == 1) == major)
                break;
        }
    }
    Staff* student = example ? song->FindStudentStaffBelow(example->yPosition) : nullptr;
    if (example && student && settings.firstItemGiven == 2) {
        draws.requestedTonic = GetKeyTonic(&practice.requestedKey);
        const int oldTonicClass = PitchSlot(GetKeyTonic(&music.questionKey));
        // Shifts the first pitch by the distance between the two tonics within an octave. With an
        // old slot of 4 and a new one of 10 the pitch code rises by 6; the other way round it
        // falls by 6. The octave of the requested tonic has no effect.
        question.startPitch = example->FirstNotePitch() - oldTonicClass + draws.requestedTonic % kPitchCodesPerOctave;
        if (StaffItem* note = student->FirstNote())
            note->UpdatePitchDisplay(question.startPitch);
    }
    song->CompleteFinalBars();
}

// Each read-only staff is copied to the student staff below it, and the copy loses its bar lines
// or its beams for the student to restore. The example itself keeps them.
void Activity::FinishCopyExercise(bool barLines)
{
    Song* song = songs.song;
    Staff* last = nullptr;
    for (Staff* staff = song->FindReadOnlyStaffBelow(0); staff; staff = song->FindReadOnlyStaffBelow(staff->yPosition)) {
        if (barLines) {
            staff->barConnection = 2;
            // The bar lines are settled on the example before it is copied.
            staff->ApplyBarlineConnection();
        }
        Staff* student = song->FindStudentStaffBelow(staff->yPosition);
        if (!student)
            continue;
        student->CopyItems(*staff);
        if (barLines) {
            student->RemoveBarLines();
        } else {
            student->SelectAll();
            student->ModifySelectedItems(Staff::kBeam, 0);
            student->DeselectAll();
        }
        last = student;
    }
    if (last)
        song->SetActiveStaff(last);
    // Left out for the bar-line exercise, whose student staves have just had their bar lines
    // removed.
    if (!barLines)
        song->CompleteFinalBars();
}

// A new melody on the first staff after a pass found no new variant.
void Activity::RecomposeModel(Staff* staff, const MelodyDescription* description)
{
    Song* song = songs.song;
    // The staff goes back to the key it had before any random or C major display, then is emptied
    // and made active, since the composer writes to the song's active staff.
    staff->ChangeKey(question.exampleKey);
    song->SetActiveStaff(staff);
    staff->ClearMusic();
    TireloComposer composer;
    composer.SetKey(music.questionKey);
    composer.SetParameters(description);
    composer.Compose(song);
    StaffItem* keyItem = staff->FindKeyItemAt(1);
    if (description->flags & kRandomKeyFlag) {
        // The key is written straight into the staff and its item here, where ComposeExampleStaves
        // uses ChangeKey.
        staff->key = question.baseKey;
        if (keyItem)
            keyItem->SetKey(question.baseKey);
        song->RelayoutAll();
    }
    if (description->flags & kNoKeySignatureFlag)
        ShowCMajor(staff, keyItem);
}

void Activity::FinishRhythmVariant(const MelodyDescription* description)
{
    Song* song = songs.song;
    uint32_t history[12] = {};
    Staff* example = GetTopEditableStaff();
    if (!example)
        return;
    // The example's own fingerprint comes first, so that variants are compared with the model too.
    history[0] = StaffFingerprint(example);
    for (int pass = 0; pass < kVariantPasses; ++pass) {
        // Both staves are looked up anew in each pass, because a failed pass removes the student
        // staff at its end. If either is missing, the method stops there.
        example = GetTopEditableStaff();
        Staff* student = song->FindStudentStaffBelow(0);
        if (!example || !student)
            return;
        song->SetActiveStaff(example);
        student->CopyItems(*example);
        // The example is heard but hidden, while the student staff is seen but silent.
        example->SetSoundOn(true);
        example->options |= kHiddenOption;
        example->barConnection = 1;
        student->SetSoundOn(false);
        student->UnlockAsStudentStaff();
        bool found = false;
        // The loop header does not count. VaryRhythm gets the address of tries and has to advance
        // it, or the limit of 100 would not be reached.
        for (uint32_t tries = 0; tries < kRhythmTries && !found;) {
            VaryRhythm(student, &tries, 2, description);
            if (!AddUniqueFingerprint(history, StaffFingerprint(student)))
                found = true;
            else
                student->CopyItems(*example);
        }
        if (found)
            return;
        RecomposeModel(example, description);
        example->flags &= ~static_cast<uint32_t>(kStaffStudent);
        song->SetActiveStaff(student);
        // The student pointer must not be used after this.
        song->RemoveActiveStaff();
    }
}

// Fills the choice staves from the first staff and has MakeVariantStaves vary them. A failed pass
// composes a new model and starts over with fresh copies and a new correct box, up to 300 times.
void Activity::FinishChoiceStaves(const MelodyDescription* description)
{
    Song* song = songs.song;
    Staff* first = song->staves.empty() ? nullptr : song->staves.front();
    if (!first)
        return;
    static const wchar_t* const kLetters[] = {L"A", L"B", L"C", L"D"};
    for (int pass = 0; pass < kChoicePasses; ++pass) {
        for (Staff* staff : song->staves) {
            if (staff != first)
                staff->CopyItems(*first);
            staff->flags &= ~kUnlabelledChoiceFlag;
        }
        int editable = 0;
        for (Staff* staff = song->FindReadOnlyStaffBelow(0); staff;
             staff = song->FindReadOnlyStaffBelow(staff->yPosition)) {
            staff->labelFontSize = 24;
            staff->labelStyle = Staff::kLabelColourBlue;
            // Letters run from A to D in order of position; further staves are counted but get no
            // letter.
            if (editable < 4)
                staff->SetLabel(kLetters[editable]);
            ++editable;
        }
        // Only four boxes answer: the correct staff is one of the lettered.
        draws.correctBox = RandomUpTo(std::min(editable, 4) - 1) + 1;
        EnableChoiceBoxesHook();
        int number = 0;
        correctStaff = nullptr;
        for (Staff* staff : song->staves) {
            staff->SetSoundOn(false);
            staff->flags |= kUnlabelledChoiceFlag;
            // Boxes are numbered from 1 along song->staves, while the letters follow the staves by
            // position. The two orders have to agree for the letter to name the correct staff.
            if (++number == draws.correctBox) {
                correctStaff = staff;
                staff->flags &= ~kUnlabelledChoiceFlag;
            }
        }
        const bool made = MakeVariantStaves(description);
        if (!made)
            RecomposeModel(first, description);
        for (Staff* staff : song->staves)
            staff->flags &= ~static_cast<uint32_t>(kStaffEditable);
        if (made)
            break;
    }
    // The passes silence each staff, so after this the correct one alone sounds. It is null when
    // no staff had the drawn number.
    if (correctStaff) {
        correctStaff->flags &= ~kUnlabelledChoiceFlag;
        correctStaff->SetSoundOn(true);
    }
    song->CompleteFinalBars();
}

} // namespace CantavoCore

// ---- the example's length, rhythm and scale ------------------------------------------

namespace CantavoCore {

namespace {
// The getters below return these values when the activity has no description.
constexpr uint16_t kMeasuresWithoutDescription = 8;
constexpr int32_t kLengthWithoutDescription = 6;
constexpr uint16_t kRhythmMaskWithoutDescription = 0x4002;
constexpr uint16_t kScaleWithoutDescription = 9;
// The chord-progression activity keeps its example length as its progression length.
constexpr uint32_t kProgressionLengthActivityId = 0xBC6D2F14;
// These activities keep the staves their own definition gives.
constexpr uint32_t kOwnStavesActivityIds[] = {0x12C62589, 0x1BEFC175, 0x1C0582EC};
} // namespace

// The stored length counts measures or beats, depending on the flag. Beats are divided and rounded
// down: 14 beats in a meter of 3 give 4 measures, and 2 beats in a meter of 4 give 0.
uint16_t Activity::GetMelodyLengthInMeasures() const
{
    const MelodyDescription* description = music.melodyDescription;
    if (!description)
        return kMeasuresWithoutDescription;
    if (description->flags & MelodyDescription::kLengthInMeasures)
        return description->length;
    // A meter with no beats counts as one beat, which avoids a division by zero.
    const int beats = std::max<int>(1, draws.exampleMeter.beatsPerMeasure);
    return static_cast<uint16_t>(description->length / beats);
}

int32_t Activity::GetExampleLengthSetting() const
{
    if (music.melodyDescription)
        return GetMelodyLengthInMeasures();
    return identity.activityId == kProgressionLengthActivityId ? scoring.progressionLength : kLengthWithoutDescription;
}

// Stores the number as it comes, in the unit the description already uses, while the getter
// answers in measures. With the measures flag clear and 4 beats per measure, storing 8 reads back
// as 2. Without a description, activities other than the chord progression ignore the call.
void Activity::SetExampleLengthSetting(int32_t length)
{
    if (MelodyDescription* description = music.melodyDescription)
        description->length = static_cast<uint16_t>(length);
    else if (identity.activityId == kProgressionLengthActivityId)
        scoring.progressionLength = length;
}

uint16_t Activity::GetRhythmMask() const
{
    return music.melodyDescription ? music.melodyDescription->rhythm : kRhythmMaskWithoutDescription;
}

// Without a description the mask is dropped, and GetRhythmMask goes on returning its fixed value.
void Activity::SetRhythmMask(uint16_t mask)
{
    if (music.melodyDescription)
        music.melodyDescription->rhythm = mask;
}

void Activity::SetMelodyLengthAndRhythmMask(uint16_t length, uint16_t mask)
{
    if (MelodyDescription* description = music.melodyDescription) {
        description->length = length;
        description->rhythm = mask;
    }
}

uint16_t Activity::GetDescriptionScale()
{
    return music.melodyDescription ? music.melodyDescription->GetScale() : kScaleWithoutDescription;
}

// The length is taken as measures, and the flag is set to say so. Keys and description are updated
// even when there is no song or the activity keeps its own staves; only the locking is skipped
// then.
void Activity::SetScaleAndPlayAlongStaff(int scale, uint16_t length, int n)
{
    practice.requestedKey.scale = static_cast<uint8_t>(scale);
    music.questionKey.scale = static_cast<uint8_t>(scale);
    if (MelodyDescription* description = music.melodyDescription) {
        description->length = length;
        description->flags |= MelodyDescription::kLengthInMeasures;
        description->allowedScales = static_cast<uint32_t>(scale);
    }
    const uint32_t id = identity.activityId;
    if (std::find(std::begin(kOwnStavesActivityIds), std::end(kOwnStavesActivityIds), id) !=
        std::end(kOwnStavesActivityIds))
        return;
    Song* song = songs.song;
    if (!song)
        return;
    int number = 0;
    for (Staff* staff = song->GetNextStaff(-1); staff; staff = song->GetNextStaff(staff->yPosition)) {
        // Staves are counted from 1 in order of position. With n at 0 or beyond the last staff,
        // none is locked and the others all become student staves.
        if (++number == n)
            staff->LockAsPlayAlongStaff();
        else
            staff->UnlockAsStudentStaff();
    }
}

// MakeExample calls the free function directly for choice staves, so a change made in this hook
// does not reach that call.
void Activity::HideStaffInfoButtonsHook()
{
    ::HideStaffInfoButtons();
}

void Activity::ShowStaffInfoButtonsHook()
{
    ::ShowStaffInfoButtons();
}

} // namespace CantavoCore
