// The chosen answer box, the chord name it gives a chord symbol clicked in
// the score, and the chords the student assembles as an answer.

#include "activity/engine/Activity.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/PitchLists.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// Handles a clicked answer box and the list of chords that serve as choices. ChooseBox stores the
// box, then passes it to the score's chord tool, has the example evaluated, or does nothing
// further, depending on the activity type; GetChosenChordText later reads the stored box back as
// text. The chord choices live in playBar.chordChoices, which owns its entries, and are reached by
// zero-based index, while boxes count from 1 and 0 means none. IdentifyChordChoice and the chord
// entry code share one ChordIdentifier, so its mode is set before each use here.
constexpr uint16_t kChordNamingType = 20;
constexpr uint16_t kChordChoiceType = 33;
constexpr int32_t kChordLinePalette = 2012;
constexpr uint16_t kChordsFromChoicesMode = 4;

// Entry `number` (from 1) of the list, or null past it.
const std::wstring* Entry(const std::vector<std::wstring>& list, uint32_t number)
{
    // The lower bound matters as much as the upper one: number is unsigned, so 0 would wrap to a
    // huge index at number - 1.
    return number >= 1 && number <= list.size() ? &list[number - 1] : nullptr;
}

} // namespace

std::wstring Activity::GetChosenChordText() const
{
    const uint32_t box = answerBoxes.chosenBox;
    if (identity.activityType != kChordNamingType || box == 0)
        return {};
    // A practice name takes precedence, but a box beyond the practice list still falls through to
    // the general choice texts.
    if (exercise.practiceMode)
        if (const std::wstring* name = Entry(exercise.practiceChordNames, box))
            return *name;
    if (const std::wstring* text = Entry(answerBoxes.choiceTexts, box))
        return *text;
    return {};
}

TaskOutcome Activity::ChooseBox(uint32_t box)
{
    // Stored before the switch, so the choice is remembered even for types that report nothing to
    // do or are already answered.
    answerBoxes.chosenBox = box;
    switch (identity.activityType) {
    case 20: case 21: case 28: case 36: case 37: case 40: case 48:
        ::SetSelectedTool(static_cast<int32_t>(box), kChordLinePalette);
        return TaskOutcome{};
    case kChordChoiceType:
        if (exercise.answered)
            return TaskOutcome{TaskResult::kNothingToDo};
        // Box 1 is entry 0 of the list. The code has to be in place before EvaluateExample runs; a
        // box without an entry leaves the former code standing.
        if (CurrentQuestionMode() == kChordsFromChoicesMode)
            if (const ChordEntry* chosen = GetChordChoice(static_cast<int32_t>(box) - 1))
                answerBoxes.chosenChordCode = static_cast<uint32_t>(chosen->chordType);
        return EvaluateExample();
    case 2: case 34: case 35: case 39: case 42: case 47:
        if (exercise.answered)
            return TaskOutcome{TaskResult::kNothingToDo};
        return EvaluateExample();
    default:
        return TaskOutcome{TaskResult::kNothingToDo};
    }
}

ChordEntry* Activity::AddChordChoice(ChordEntry* record)
{
    if (!record)
        return nullptr;
    // The panel's record may go when the panel closes: the list keeps a copy.
    record->answerId = static_cast<int16_t>(playBar.chordChoices.size() + 1);
    playBar.chordChoices.push_back(std::make_unique<ChordEntry>(*record));
    return playBar.chordChoices.back().get();
}

// Returns a filled-in value that belongs to the caller; it joins the list only through
// AddChordChoice. The name is entry 1 of list 800, matching chordType 1.
ChordEntry Activity::NewChordChoice()
{
    ChordEntry entry;
    entry.chordType = 1;
    const int16_t pitches[6] = {180, 196, 211, 234, 0, 0};
    std::copy(std::begin(pitches), std::end(pitches), entry.pitches);
    WStringToUTF16Field(entry.displayName, GetLocalizedListString(800, 1), 32);
    entry.root = 18;
    entry.voicing = kChordOptionRootPosition | kChordOptionCloseVoicing | kChordOptionSpreadVoicing | kChordOptionTranspose;
    entry.noteValue = 33;
    entry.playType = 1;
    return entry;
}

// Erasing destroys the entry, so a pointer to it from GetChordChoice or AddChordChoice dies here.
// Pointers to the other entries stay good, because the vector moves only the unique_ptrs.
void Activity::RemoveChordChoice(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= playBar.chordChoices.size())
        return;
    playBar.chordChoices.erase(playBar.chordChoices.begin() + index);
}

ChordEntry* Activity::GetChordChoice(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= playBar.chordChoices.size())
        return nullptr;
    return playBar.chordChoices[static_cast<size_t>(index)].get();
}

ChordIdentifier* Activity::GetChordIdentifier()
{
    // Created on first use and kept, so later callers get the same object together with whatever
    // intervalMode was last set.
    if (!music.chordIdentifier)
        music.chordIdentifier = new ChordIdentifier(this);
    return music.chordIdentifier;
}

void Activity::IdentifyChordChoice(ChordEntry* record)
{
    if (!record)
        return;
    ChordIdentifier& identifier = *GetChordIdentifier();
    const uint16_t matching = exercise.pitchComparisonMode;
    identifier.intervalMode = matching == 3 || matching == 4 ? 2 : 1;
    uint16_t pitches[6] = {};
    std::copy(std::begin(record->pitches), std::end(record->pitches), pitches);
    // Gaps are closed on a copy and the result is written back, so the record itself changes along
    // with its type and root.
    CompactPitchList(pitches);
    std::copy(std::begin(pitches), std::end(pitches), record->pitches);
    const int result = identifier.IdentifyByIntervalTable(pitches);
    // Results of 501 and up do not name a table chord and are folded into one marker type; the
    // root is read after the identification that sets it.
    record->chordType = result >= 501 ? kChordTypeByPitches : static_cast<int16_t>(result);
    record->root = static_cast<int16_t>(identifier.GetRoot());
}

void Activity::IdentifyStudentChord(StaffItem* note)
{
    const uint16_t type = identity.activityType;
    if (type != 49 && type != 50)
        return;
    // Zero-filled with eight slots: the six held notes leave two zeros behind them.
    uint16_t chord[8] = {};
    if (note && note->kind == kStaffItemNote)
        static_cast<StaffItemNote*>(note)->GetChordPitches(chord);
    else
        std::copy(exercise.heldNotes, exercise.heldNotes + 6, chord);
    NameStudentChord(chord, false);
}

} // namespace CantavoCore
