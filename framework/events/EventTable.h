#pragma once
// The process-wide table of numbered events. Any code may register a
// listener for an id or raise an id; raising calls every listener of the id,
// in registration order, on the raising thread.
//
// Events are raised from timer threads while lists change on the main thread,
// so each list is locked only to read its length and the element at each
// step of the walk; listeners run without the lock and may register or empty
// lists while they are called.

#include <cstdint>

#include "framework/events/Listener.h"

namespace AppEngine {

using EventId = uint32_t;

inline constexpr EventId kEventCount = 117;

inline constexpr EventId kEventBeat = 0;
inline constexpr EventId kEventNotationFloat = 1;
inline constexpr EventId kEventScrollToTime = 2;
inline constexpr EventId kEventPlayRequested = 3;
inline constexpr EventId kEventPlayFromBeginning = 4;
inline constexpr EventId kEventPausePlay = 5;
inline constexpr EventId kEventStopPlay = 6;
inline constexpr EventId kEventPlayEnded = 7;
inline constexpr EventId kEventPlayStopped = 8;
inline constexpr EventId kEventPlayScrollStart = 9;
inline constexpr EventId kEventStopPlayScrolling = 10;
inline constexpr EventId kEventResumePlayScrolling = 11;
inline constexpr EventId kEventResumePlay = 12;
inline constexpr EventId kEventRedrawNotation = 13;
inline constexpr EventId kEventPlayBarButton1 = 14;
inline constexpr EventId kEventPlayBarButton2 = 15;
inline constexpr EventId kEventPlayBarButton3 = 16;
inline constexpr EventId kEventPlayBarButton4 = 17;
inline constexpr EventId kEventPlayBarButton5 = 18;
inline constexpr EventId kEventPlayBarButton6 = 19;
inline constexpr EventId kEventOpenRightPanel = 20;
inline constexpr EventId kEventCloseRightPanel = 21;
inline constexpr EventId kEventOpenBottomPanel = 22;
inline constexpr EventId kEventCloseBottomPanel = 23;
inline constexpr EventId kEventLaunchActivity = 25;
inline constexpr EventId kEventActivity29 = 29;
inline constexpr EventId kEventSaveMusic = 30;
inline constexpr EventId kEventStartVerticalScroll = 31;
inline constexpr EventId kEventNextPage = 32;
inline constexpr EventId kEventSongOpened38 = 38;
inline constexpr EventId kEventHideNotationOverlay = 39;
inline constexpr EventId kEventIdeasTask = 47;
inline constexpr EventId kEventSongToOpen = 50;
inline constexpr EventId kEventPlayStudentWork = 51;
inline constexpr EventId kEventPasswordConfirmed = 52;
inline constexpr EventId kEventPasswordCancelled = 53;
inline constexpr EventId kEventStudentFilesClosed = 56;
inline constexpr EventId kEventDirectoryListReceived = 57;
inline constexpr EventId kEventFileDataReceived = 58;
inline constexpr EventId kEventVersionDataReceived = 59;
inline constexpr EventId kEventPasswordFileReceived = 66;
inline constexpr EventId kEventStudentNameEntered = 74;
inline constexpr EventId kEventStudentNameCancelled = 75;
inline constexpr EventId kEventStudentDirectoryReceived = 89;
inline constexpr EventId kEventStudentFileReceived = 91;
inline constexpr EventId kEventOrvellesFileReceived = 92;
inline constexpr EventId kEventNameSent = 105;
inline constexpr EventId kEventConnectionFailed = 106;
inline constexpr EventId kEventActivity109 = 109;
inline constexpr EventId kEventSongFileWritten = 112;
inline constexpr EventId kEventInstrumentChosen = 113;
inline constexpr EventId kEventLocalStudentFileChosen = 114;
inline constexpr EventId kEventStudentRemoved = 115;

// One list of listener pointers per id, in registration order; the same
// object may stand in a list more than once. The table owns the lists'
// storage, never the listener objects. Ids outside 0..116 are ignored.
class EventListenerTable {
public:
    // Appends the listener (made with new by the registering code) to the
    // list of the id. No duplicate check, no handle.
    static void AddListener(EventId id, ListenerBase* listener);
    // Empties the whole list of the id; the listener objects are not deleted.
    static void ClearListeners(EventId id);
    // Takes every entry of the listener out of the list of the id, leaving
    // other listeners in place; the object is not deleted.
    static void RemoveListener(EventId id, ListenerBase* listener);
};

// Calls Fire of every listener of the id. The list's length is read again
// after every call: a listener appended during the walk is called in the same
// walk, and emptying the list ends it.
void FireEvent(EventId id);
// The same walk, calling FireWithArgument with the address of a copy of the
// value that lives for the duration of the call.
void FireEvent1(EventId id, uint64_t value);

} // namespace AppEngine
