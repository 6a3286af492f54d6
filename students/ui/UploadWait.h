#pragma once
// At the program's end in lab mode the student's final save is on its way
// to the class account: the program waits for it a bounded while, saying
// so, instead of ending the transfer with the process. When it has not
// arrived by then, nothing is lost: the report is kept in the student files
// folder under its file name, the student is told, and the lab chooser
// merges that file into the student's own the next time they take it, so
// the next save sends it.

#include <QString>

#include <functional>

class QWidget;

inline constexpr int kFinalUploadWaitMs = 10000;

// Runs the event loop until the current student's upload has ended or the
// bound has passed, showing "Sending your results…" meanwhile. True when no
// upload is under way at its return.
bool WaitForStudentUpload(int boundMs, QWidget* near);

// The end in lab mode: a report not yet sent is sent, and waited for as
// above. When it has not arrived (under way still, refused, failed), the
// report is written to the student files folder and the student told, by
// `tell` when given, else in an alert. True when the class account has it.
bool FinishStudentUpload(int boundMs, QWidget* near, const std::function<void(const QString&)>& tell = {});
