#pragma once
// At the program's end in lab mode the student's final save is on its way
// to the class account: the program waits for it a bounded while, saying
// so, instead of ending the transfer with the process.

class QWidget;

inline constexpr int kFinalUploadWaitMs = 10000;

// Runs the event loop until the current student's upload has ended or the
// bound has passed, showing "Sending your results…" meanwhile. True when no
// upload is under way at its return.
bool WaitForStudentUpload(int boundMs, QWidget* near);
