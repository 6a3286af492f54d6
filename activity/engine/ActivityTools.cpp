// A palette tool chosen by the user: it acts at once on the selection or the
// staves, or it stays selected for the next click in the score. The activity
// decides, since in an exercise a clef, key or meter can be the answer.
//
// Every edit takes an undo snapshot first, and only when an edit follows, so
// that each step the user can undo changes something.

#include "activity/engine/Activity.h"

#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/ToolValues.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <initializer_list>

namespace CantavoCore {

namespace {

// The low-byte bits that every note and rest item code has one of.
constexpr int32_t kNoteOrRestCodeBits = 0x10 | 0x20 | 0x80;

constexpr MeterDefinition kOtherMeterTool{4, 4, 4, 16};

// Three in the time of two.
constexpr int32_t kTripletRatio = 3 * 256 + 2;

// What one call works on: the activity, its song (none possible) and the
// note tool that was selected before this tool.
struct ToolCall {
    Activity& activity;
    Song* song;
    int32_t tool;
    int32_t previousNoteTool;

    uint16_t Type() const { return activity.identity.activityType; }
    // An ordinary score of the editor whose palettes offer note values: the
    // signature tools then wait for a click.
    bool EditsScoreWithNoteTools() const { return Type() == 1 && activity.playBar.listsNoteRestTools; }
    Staff* ActiveStaff() const { return song ? song->activeStaff : nullptr; }
    StaffItem* FirstSelectedItem() const
    {
        Staff* staff = ActiveStaff();
        return staff ? staff->GetFirstSelectedItem() : nullptr;
    }
    bool FirstSelectedIs(int16_t kind) const
    {
        StaffItem* item = FirstSelectedItem();
        return item && item->kind == kind;
    }
    void Snapshot() const
    {
        if (song)
            song->SaveUndoState();
    }
    // Every whole relayout starts from scratch, so no mark is needed first.
    void Relayout() const
    {
        if (song)
            song->RelayoutAll();
    }
    void Redraw() const
    {
        if (song)
            song->Refresh();
    }
    // The end of a change of clefs, keys or meters: the tool did its work.
    bool Finish() const
    {
        Relayout();
        Redraw();
        return false;
    }
    bool HasSelectedNotes() const { return song && song->HasSelectedNotes(); }
    bool HasSelection() const { return song && song->HasSelection(); }
    // Undo; op; false: the shape of most edits of the selection.
    bool Modify(int16_t operation, int32_t value) const
    {
        Snapshot();
        song->ModifySelectedItems(operation, value);
        return false;
    }
};

bool Refuse(const wchar_t* message)
{
    ::ShowSmallMessage(message);
    return false;
}

bool OneOf(int32_t tool, std::initializer_list<int32_t> tools)
{
    for (int32_t t : tools)
        if (t == tool)
            return true;
    return false;
}

// A key tool on a selected key signature.
void KeyToSelection(const ToolCall& call, const KeyDefinition& key)
{
    call.Snapshot();
    call.song->ApplyKeyToSelection(key);
    call.Finish();
}

// A key chosen for the whole song: the activity asks in it from now on.
bool KeyForEveryStaff(const ToolCall& call, const KeyDefinition& key)
{
    Activity& activity = call.activity;
    activity.music.key = key;
    activity.music.questionKey = key;
    activity.PrepareAnswerChoices();
    call.Snapshot();
    if (call.song)
        call.song->ChangeKeyAll(key);
    return call.Finish();
}

bool ApplyClef(const ToolCall& call)
{
    Activity& activity = call.activity;
    const ClefDefinition clef = ClefForTool(call.tool).value_or(ClefDefinition{});
    activity.music.clefFixed = 1;

    if (call.FirstSelectedIs(kStaffItemClef)) {
        call.Snapshot();
        call.song->ApplyClefToSelection(clef);
        activity.music.clef = clef;
        return call.Finish();
    }

    Staff* active = call.ActiveStaff();
    if (call.EditsScoreWithNoteTools()) {
        if (active && active->FindClefItemAt(1))
            return true;
        // A staff without a starting clef gets the clef kept from before.
        if (active) {
            call.Snapshot();
            active->ChangeClef(activity.music.clef);
        }
        return false;
    }

    activity.music.clef = clef;
    if (active || (call.song && call.song->FindReadOnlyStaffBelow(0)))
        call.Snapshot();
    if (active)
        active->ChangeClef(clef);
    if (call.song)
        call.song->SetTopStaffClef(clef);
    call.Finish();
    if (call.Type() == 1)
        return false;

    // Without examples to work through, the clef is the student's answer.
    if (activity.songs.exampleList.empty()) {
        activity.exercise.c3Word &= ~kC3StudentEnteredNothing;
        ::ClearCurrentMessage();
        activity.exercise.answered = 1;
        activity.QueueTask(Activity::kTaskNextExample);
    }
    return false;
}

bool ApplyKey(const ToolCall& call)
{
    Activity& activity = call.activity;
    KeyDefinition key = KeyForTool(call.tool);
    activity.music.keyFixed = 1;
    activity.SetChordPaletteKey(&key);

    if (call.FirstSelectedIs(kStaffItemKeySignature)) {
        KeyToSelection(call, key);
        ::SetKeyboardKeyContext(&key);
        return false;
    }

    switch (call.Type()) {
    case 22:
    case 24:
    case 38:
        if (Staff* student = call.song ? call.song->FindStudentStaffBelow(0) : nullptr) {
            call.Snapshot();
            student->MakeActive();
            student->ChangeKey(key);
        }
        return call.Finish();
    case 44:
        return true;
    default:
        break;
    }
    if (call.EditsScoreWithNoteTools())
        return true;
    return KeyForEveryStaff(call, key);
}

bool ApplyMeter(const ToolCall& call)
{
    Activity& activity = call.activity;
    const MeterDefinition meter = MeterForTool(call.tool).value_or(kOtherMeterTool);
    activity.music.meterFixed = 1;

    if (call.Type() == 31) {
        activity.music.meter = meter;
        call.Snapshot();
        if (call.song)
            call.song->ChangeMeterAll(meter);
        return call.Finish();
    }

    if (call.FirstSelectedIs(kStaffItemTimeSignature)) {
        call.Snapshot();
        call.song->ApplyMeterToSelection(meter);
        return call.Finish();
    }

    if (call.EditsScoreWithNoteTools())
        return true;

    activity.music.meter = meter;
    if (Staff* active = call.ActiveStaff()) {
        call.Snapshot();
        active->ChangeMeter(meter);
    }
    return call.Finish();
}

bool ApplyNoteValue(const ToolCall& call)
{
    if (call.tool == kToolDoubleDot) {
        ::SetDoubleDotStatus(!::GetDoubleDotStatus());
        return true;
    }
    const int32_t code = Song::GetItemTypeForTool(call.tool);
    if ((code & kNoteOrRestCodeBits) && call.song && call.song->HasSelectedRests()) {
        call.Snapshot();
        call.song->ApplyNoteTypeToSelection(static_cast<uint32_t>(code));
        return false;
    }
    if (call.HasSelectedNotes()) {
        call.Snapshot();
        call.song->ApplyItemTypeToSelection(static_cast<uint32_t>(code));
        return false;
    }
    // The staves show ledger guides only while a note value is chosen.
    const bool noteValue = IsNoteValueTool(call.tool);
    if (noteValue == (call.previousNoteTool == 0))
        call.Redraw();
    return true;
}

bool ApplyBarLine(const ToolCall& call)
{
    if (call.tool == kToolAutobar) {
        if (call.song) {
            call.Snapshot();
            call.song->AutobarAll();
            call.Redraw();
        }
        return false;
    }
    if (call.song && call.song->HasSelectedBarLine()) {
        call.Snapshot();
        call.song->ApplyBarTypeToSelection(static_cast<uint32_t>(Song::GetItemTypeForTool(call.tool)));
        return false;
    }
    return true;
}

bool ApplySymbol(const ToolCall& call)
{
    const int16_t kind = call.song ? call.song->GetSelectedSymbolKind() : 0;
    const int32_t tool = call.tool;
    if (kind == kStaffItemPerformanceDirection
        && OneOf(tool, {kToolFermata, kToolFermataUnder, kToolFirstEnding, kToolSecondEnding, kToolCrescendo,
                        kToolDecrescendo, kToolTempoChange}))
        return call.Modify(Staff::kSetDirectionType, tool);
    const bool symbolTool = tool == kToolSegno || tool == kToolCoda || (tool >= kToolDownBow && tool <= kToolArpeggiate)
        || tool == kToolCrescendo || tool == kToolDecrescendo || (tool > kToolTempoChange && tool <= kToolDynamicFZ);
    if (kind == kStaffItemSymbol && symbolTool)
        return call.Modify(Staff::kSetSymbolType, tool);
    return true;
}

// The accidental and articulation tools: a selection takes the value at
// once; otherwise a chosen note value keeps it for the next entered note.
// `entry` is the song's entry value (none without a song).
template <class Entry>
bool ApplyToNotesOrKeep(const ToolCall& call, Entry* entry, int16_t operation, Entry value)
{
    if (entry)
        *entry = 0;
    if (call.HasSelectedNotes())
        return call.Modify(operation, static_cast<int32_t>(value));
    if (call.previousNoteTool != 0) {
        if (entry)
            *entry = value;
        return true;
    }
    return Refuse(Activity::kSelectNotesMessage);
}

bool ApplyAccidental(const ToolCall& call)
{
    int32_t* entry = call.song ? &call.song->input.pendingAccidental : nullptr;
    return ApplyToNotesOrKeep(call, entry, Staff::kSetAccidental, AccidentalForTool(call.tool));
}

bool ApplyArticulation(const ToolCall& call)
{
    uint32_t* entry = call.song ? &call.song->toolEntry.entryArticulation : nullptr;
    return ApplyToNotesOrKeep(call, entry, Staff::kSetArticulation, ArticulationForTool(call.tool));
}

bool ApplyStemPreference(const ToolCall& call, uint32_t direction)
{
    if (!call.song)
        return false;
    call.Snapshot();
    call.song->toolEntry.stemPreference = direction;
    call.song->toolEntry.stemPreferenceSet = 1;
    call.song->ModifySelectedItems(Staff::kSetStemDirection, static_cast<int32_t>(direction));
    call.Redraw();
    return false;
}

bool ApplyToWholeSong(const ToolCall& call, void (Song::*pass)())
{
    if (!call.song)
        return false;
    call.Snapshot();
    (call.song->*pass)();
    call.Redraw();
    return false;
}

bool ApplyAction(const ToolCall& call)
{
    int16_t operation = 0;
    int32_t value = 0;
    const wchar_t* refusal = Activity::kSelectSomethingMessage;
    switch (call.tool) {
    case kToolStemUp:
        return ApplyStemPreference(call, 0);
    case kToolStemDown:
        return ApplyStemPreference(call, 16);
    case kToolAutobeam:
        return ApplyToWholeSong(call, &Song::AutobeamAll);
    case kToolAutostem:
        return ApplyToWholeSong(call, &Song::AutostemAll);
    case kToolTuplet:
        if (!call.HasSelection())
            return Refuse(refusal);
        ::BottomPanelShowTupletInfo();
        return false;
    case kToolBeam:
    case kToolUnbeam:
        operation = Staff::kBeam;
        value = call.tool == kToolBeam ? 2 : 0;
        break;
    case kToolTie:
    case kToolUntie:
        operation = Staff::kTie;
        value = call.tool == kToolTie ? 1 : 0;
        break;
    case kToolSlur:
    case kToolUnslur:
        operation = Staff::kSlur;
        value = call.tool == kToolSlur ? 1 : 0;
        break;
    case kToolTriplet:
    case kToolUntriplet:
    case kToolUntuplet:
        operation = Staff::kSetTuplet;
        value = call.tool == kToolTriplet ? kTripletRatio : 0;
        break;
    case kToolUpArrow:
        operation = Staff::kMovePitch;
        value = 1;
        break;
    case kToolDownArrow:
        operation = Staff::kMovePitch;
        value = -1;
        refusal = Activity::kSelectNotesMessage;
        break;
    default:
        return false;
    }
    if (!call.HasSelection())
        return Refuse(refusal);
    call.Modify(operation, value);
    call.Redraw();
    return false;
}

bool ApplyChordTool(const ToolCall& call)
{
    Activity& activity = call.activity;
    activity.playBar.chosenTypicalChord = 0;
    bool result = true;
    if (call.tool >= kToolChordI && call.tool <= kToolChordVII)
        activity.playBar.chosenTypicalChord = static_cast<uint8_t>(call.tool - (kToolChordI - 1));
    if (OneOf(call.tool, {kToolChordType, kToolChordRoot, kToolChordPattern, kToolChordPitches})) {
        activity.ApplyChordEditTool(call.tool);
        result = false;
    }
    ChordObject* selected = call.song ? call.song->GetSelectedChord() : nullptr;
    const int32_t chosen = activity.playBar.chosenTypicalChord;
    ChordObject* model = chosen > 0 ? activity.GetChordObject(chosen - 1) : nullptr;
    if (selected && model) {
        call.Snapshot();
        selected->ApplyChordTool(1, model->GetRoot());
        selected->ApplyChordTool(2, model->GetType());
        selected->ApplyChordTool(3, model->GetPlayPattern());
        selected->SetDisplayNameText(model->displayName);
        selected->displayNameNS = model->displayNameNS;
        call.song->StampChordsChanged();
        result = false;
    }
    call.Redraw();
    return result;
}

bool ApplyKeySignature(const ToolCall& call)
{
    Activity& activity = call.activity;
    KeyDefinition key{activity.music.keyScale, static_cast<uint8_t>(call.tool), 0, 0};

    if (call.FirstSelectedIs(kStaffItemKeySignature)) {
        KeyToSelection(call, key);
        activity.SetChordPaletteKey(&key);
        ::SetKeyboardKeyContext(&key);
        return false;
    }

    if (call.Type() == 44) {
        activity.music.studentKey = key;
        if (Staff* first = call.song && !call.song->staves.empty() ? call.song->staves.front() : nullptr) {
            call.Snapshot();
            first->ChangeKey(key);
        }
        call.Finish();
        activity.QueueTask(Activity::kTaskEvaluate);
        return false;
    }

    if (call.EditsScoreWithNoteTools())
        return true;

    KeyForEveryStaff(call, key);
    if (activity.playBar.allowedKeys.empty())
        activity.music.keyFixed = 1;
    return false;
}

} // namespace

bool Activity::DoToolAction(int32_t tool, int32_t toolSet)
{
    // The activity's song, else the song on screen. A song taken from the
    // screen stays its owner's: the activity deletes the songs it holds.
    Song* song = songs.song ? songs.song : ::GetCurrentSong();
    if (identity.activityType != 1)
        RegisterUserAction();
    ::EndSmallMessage();
    const ToolCall call{*this, song, tool, ::GetSelectedNoteTool()};

    switch (toolSet) {
    case kToolSetClef:
        return ApplyClef(call);
    case kToolSetKey:
        return ApplyKey(call);
    case kToolSetMeter:
        return ApplyMeter(call);
    case kToolSetNoteRest:
        return ApplyNoteValue(call);
    case kToolSetBarline:
        return ApplyBarLine(call);
    case kToolSetMiscSymbol:
        return ApplySymbol(call);
    case kToolSetAccidentals:
        return ApplyAccidental(call);
    case kToolSetAction:
        return ApplyAction(call);
    case kToolSetArticulation:
        return ApplyArticulation(call);
    case kToolSetChord:
        return ApplyChordTool(call);
    case kToolSetKeySignature:
        return ApplyKeySignature(call);
    default:
        // Text and label tools wait for the click; other sets are no tools.
        return true;
    }
}

void Activity::ApplyChordEditTool(int32_t tool)
{
    ChordObject* chord = nullptr;
    const int32_t paletteTool = ::GetSelectedChordTool();
    if (paletteTool >= kToolChordI && paletteTool <= kToolChordVII)
        chord = GetChordObject(paletteTool - kToolChordI);
    if (!chord) {
        Song* song = songs.song ? songs.song : ::GetCurrentSong();
        chord = song ? song->GetSelectedChord() : nullptr;
    }
    if (!chord) {
        ::ShowSmallMessage(kSelectChordMessage);
        return;
    }
    switch (tool) {
    case kToolChordType:
        chord->ShowTypeChooser();
        break;
    case kToolChordRoot:
        chord->ShowRootChooser();
        break;
    case kToolChordPattern:
        chord->ShowPatternChooser();
        break;
    case kToolChordPitches:
        chord->ShowPitchChooser();
        break;
    default:
        break;
    }
}

} // namespace CantavoCore
