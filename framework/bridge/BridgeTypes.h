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

// An interface view the core holds without knowing its class (a beat counter,
// a staff system control, an in-place text editor). Null means none.
using BridgeView = void*;

// The edition this build is: the songwriting edition.
constexpr int32_t kSongwritingEdition = 235;
