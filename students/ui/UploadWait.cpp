#include "students/ui/UploadWait.h"

#include "framework/bridge/BridgeForwards.h"
#include "students/StudentReport.h"
#include "students/net/Uploader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>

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
    while (Uploading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return !Uploading();
}
