#pragma once
// What code below the activity engine (the framework's random numbers, the
// score items, the chord names) asks of an activity: a few answers, never
// the object. Each query takes the activity it asks, or null for the hub's
// running activity, and gives the empty answer without one.

#include <cstdint>
#include <optional>
#include <string>

namespace CantavoCore {

class Activity;
class Song;

namespace RunningActivity {

// The hub's running activity, or null; only to hand back to these queries.
Activity* Current();
// Its activity type; 0 without an activity.
int32_t Type(const Activity* activity = nullptr);
// Chord symbols may be dragged: every activity but type 20, and no activity.
bool AllowsChordDrag(const Activity* activity = nullptr);
// Its pitch-matching switch: chords of held notes are respelled to the chord they name.
bool ComparesByKey(const Activity* activity = nullptr);
// The answer box chosen last (from 1, 0 none) and that box's text; false
// without an activity.
bool ChosenAnswer(uint32_t* number, std::wstring* text, const Activity* activity = nullptr);
// The version of its definition file; 0 without an activity.
uint16_t DefinitionVersion(const Activity* activity = nullptr);
// A draw of 0..n from the activity's own generator; none without an activity.
std::optional<uint16_t> Draw(int16_t n);
// Runs the task code on the hub's running activity; false without one.
bool DoTask(uint32_t code);
// Whether items of the kind may be edited with the mouse; true without an activity.
bool AllowsItemEdit(int32_t kind, const Activity* activity = nullptr);
// Its keyboard settings keep the student from placing items with the mouse;
// false without an activity.
bool DisablesMouseEntry(const Activity* activity = nullptr);
// Its staff mouse lock: presses on staves are ignored; false without an activity.
bool LocksStaffMouse(const Activity* activity = nullptr);
// Applies the tool of the tool set through the hub's running activity, as a
// tool button does; false without one.
bool DoToolAction(int32_t tool, int32_t toolSet);
// When the song is the running activity's, its chord palette takes the key
// of the song's active staff.
void RekeyChordPalette(const Song* song);
// The running activity's palette chords drop their cached performances.
void ReleaseChordPlaySongs();

} // namespace RunningActivity
} // namespace CantavoCore
