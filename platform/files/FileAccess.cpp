#include "platform/files/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Platform {

namespace {

std::string& DocumentsOverride()
{
    static std::string folder;
    return folder;
}

QString Local(const std::string& path) { return QString::fromStdString(path); }

// Qt's reason for a failed write, with a plain one for its "Unknown error".
std::string WriteFailureReason(const QFileDevice& file)
{
    const QString reason = file.errorString();
    if (reason.isEmpty() || reason == QStringLiteral("Unknown error"))
        return "the file could not be written in full";
    return reason.toStdString();
}

// Writes every byte to the descriptor and puts it on the disk; empty when
// done, else the system's reason ("No space left on device").
std::string WriteAll(int descriptor, const std::vector<uint8_t>& data)
{
    if (descriptor < 0)
        return "the new file has no descriptor";
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(descriptor, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::generic_category().message(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    // A file system that takes the bytes but fails to store them says so
    // here (network file systems); one that cannot sync has nothing to say.
    if (::fdatasync(descriptor) != 0 && errno != EINVAL && errno != EROFS)
        return std::generic_category().message(errno);
    return std::string();
}

} // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& reason)
{
    data.clear();
    const QFileInfo info(Local(path));
    if (!info.exists()) {
        reason = "the file does not exist";
        return false;
    }
    if (!info.isFile()) {
        reason = "it is not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(info.size()) > kLargestReadFile) {
        reason = "the file is too large";
        return false;
    }
    if (info.size() == 0) {
        reason = "the file is empty";
        return false;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString().toStdString();
        return false;
    }
    // Read in the file's own size and one byte more, which shows whether it
    // has grown since it was measured: a grown file reads on in doubling
    // steps, never past the limit and one byte.
    data.resize(static_cast<size_t>(info.size()) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > kLargestReadFile) {
                data.clear();
                reason = "the file is too large";
                return false;
            }
            data.resize(static_cast<size_t>(std::min<uint64_t>(kLargestReadFile + 1, 2 * static_cast<uint64_t>(filled))));
        }
        const qint64 got = file.read(reinterpret_cast<char*>(data.data() + filled), static_cast<qint64>(data.size() - filled));
        if (got < 0 || file.error() != QFileDevice::NoError) {
            data.clear();
            reason = file.errorString().toStdString();
            return false;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    data.resize(filled);
    if (data.empty()) {
        reason = "the file is empty";
        return false;
    }
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& data, std::string& reason)
{
    if (path.empty()) {
        reason = "no file name was given";
        return false;
    }
    if (QFileInfo(Local(path)).isDir()) {
        reason = "a folder of that name is in the way";
        return false;
    }
    QSaveFile file(Local(path));
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString().toStdString();
        return false;
    }
    // The bytes go to the new file's descriptor directly: Qt's own write
    // loses the system's reason when a write goes through in part (as the
    // last one before a full disk does), and commit() renames the file even
    // when flushing its buffer failed.
    std::string failure = WriteAll(file.handle(), data);
    if (failure.empty() && (!file.flush() || file.error() != QFileDevice::NoError))
        failure = WriteFailureReason(file);
    if (!failure.empty()) {
        reason = failure;
        file.cancelWriting();
        file.commit(); // discards the new file
        return false;
    }
    if (!file.commit()) {
        reason = WriteFailureReason(file);
        return false;
    }
    return true;
}

std::string DocumentsFolder()
{
    if (!DocumentsOverride().empty())
        return DocumentsOverride();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

void SetDocumentsFolder(const std::string& folder) { DocumentsOverride() = folder; }

} // namespace Platform
