#pragma once
// Types that cross the bridge. The core passes objects of subsystems it does
// not include here by pointer only; interface objects are opaque handles.

#include "platform/graphics/Types.h"

#include <cstdint>

namespace CantavoCore {
class Activity;
class ChordObject;
class Keyboard;
class Notation;
class PlayRecord;
class Song;
class Staff;
class StaffItem;
class TextItem;
class Tuplet;
} // namespace CantavoCore

namespace AppEngine {
class MidiResource;
class PDFResource;
class ResourceManager;
class Timer;
} // namespace AppEngine

namespace Platform {
class DrawingContext;
class Font;
} // namespace Platform

class ExternalMIDI;
class FileHandler;
class MelodyDescription;
class StudentReport;
struct KeyDefinition;

// Interface objects the core holds without knowing their class. Each kind is
// a type of its own, so one cannot be passed where another is meant; null
// means none.
struct TextEditorView;
using TextEditorHandle = TextEditorView*;
struct BeatCounterView;
using BeatCounterHandle = BeatCounterView*;
struct StaffSystemControl;
using StaffSystemControlHandle = StaffSystemControl*;
// What the activity hands the right panel's progress display.
struct ProgressSubject;
using ProgressHandle = ProgressSubject*;
// What a chooser of the main view is opened for.
struct ChooserSubject;
using ChooserSubjectHandle = ChooserSubject*;
// The activity's countdown panel and its example list panel.
struct CountdownPanelView;
using CountdownHandle = CountdownPanelView*;
struct ExampleListPanelView;
using ExampleListHandle = ExampleListPanelView*;
// A title tab waiting for a song that is being read.
struct LoadingTab;
using LoadingTabHandle = LoadingTab*;

// The edition this build is: the songwriting edition.
constexpr int32_t kSongwritingEdition = 235;
