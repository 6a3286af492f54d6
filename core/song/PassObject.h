#pragma once
// The shape the long passes of the layout and of recording share
// (BeatPlacement, SystemBreaking, SystemBreakPropagation,
// RecordingTranscription, StaffTimingPass): an object made for one run
// over its staff or song, its steps member functions and its working
// state members, run once through Run() from the operation it carries out.
// It is never copied: its members point into the staff walked.

namespace CantavoCore {

class BeatTable;
class Song;
class Staff;
class StaffItem;

class PassObject {
public:
    PassObject(const PassObject&) = delete;
    PassObject& operator=(const PassObject&) = delete;

protected:
    PassObject() = default;
    ~PassObject() = default;
};

} // namespace CantavoCore
