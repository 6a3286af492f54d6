#pragma once
// The scheduling class of timing-critical worker threads (the playback tick).

namespace Platform {

// Moves the calling thread into the real-time round of the scheduler, at a
// low real-time priority: directly when the process may (root, or an rtprio
// limit for the user), else through the desktop's RealtimeKit service over
// the system bus, when the program runs and the service answers. False
// when neither grants it: the thread then stays in the normal class.
bool EnterRealTimeClass();

// The RealtimeKit step of EnterRealTimeClass alone: asks the service on the
// system bus to move the calling thread. A service that is missing or says
// no is not asked again.
bool AskRealtimeKit();

// Forgets that the service said no, so that the next request asks it again:
// for a process that brings up its bus and service afresh, as the tests do.
void ForgetRealtimeKitRefusal();

// Returns the calling thread to the normal class.
void LeaveRealTimeClass();

// Whether the calling thread runs in the real-time class.
bool InRealTimeClass();

} // namespace Platform
