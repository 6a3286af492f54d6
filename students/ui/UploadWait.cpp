/*
 * Holds the program open while the current student's results are sent, and falls back to a local
 * copy. FinishStudentUpload starts a save when changes are pending and no transfer is running,
 * waits through WaitForStudentUpload, then decides from the report's own state and not from the
 * wait's result. Both work on the one current report.
 */
#include "students/ui/UploadWait.h"

#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "students/StudentReport.h"
#include "students/net/Uploader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>

namespace {

bool Uploading()
{
    const StudentReport* report = ::GetStudentReport();
    const Uploader* uploader = report ? report->GetUploader() : nullptr;
    return uploader && uploader->uploadInProgress();
}

} // namespace

bool WaitForStudentUpload(int boundMs, QWidget* near)
{
    if (!Uploading())
        return true;
    QLabel notice(QString::fromUtf8("Sending your results\u2026"), near, Qt::Tool);
    notice.setAlignment(Qt::AlignCenter);
    notice.resize(260, 60);
    notice.show();
    const QDeadlineTimer deadline(boundMs);
    // Events are handled here so that the transfer can end; Uploading() looks the report up again
    // on each turn.
    while (Uploading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return !Uploading();
}

bool FinishStudentUpload(int boundMs, QWidget* near, const std::function<void(const QString&)>& tell)
{
    StudentReport* report = ::GetStudentReport();
    if (!report)
        return true;
    // What was not sent yet goes now.
    if (report->IsChanged() && !Uploading())
        report->Save(true);
    WaitForStudentUpload(boundMs, near);
    // A refused transfer also ends the wait, so the report must have no pending change either.
    if (!Uploading() && !report->IsChanged())
        return true;
    // Not arrived: kept here until the student takes their file again.
    QString message = QStringLiteral("Your latest results could not be sent to the class account.");
    // The extra sentence is added after a successful write and not before.
    FileHandler* handler = ::GetFileHandler();
    const std::wstring name = report->GetFileName();
    if (handler && !name.empty() && handler->WriteStudentFile(name, report->Image()))
        message += QStringLiteral(" This computer keeps them (\u201C%1\u201D) and sends them when you next choose "
                                  "your file here.")
                       .arg(QString::fromStdWString(name));
    if (tell) {
        tell(message);
    } else {
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Melvane"), message, QMessageBox::Ok, near);
        // Keeps Qt from reading markup in the file name.
        alert.setTextFormat(Qt::PlainText);
        alert.exec();
    }
    return false;
}
