#include "platform/files/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

namespace Platform {

namespace {

std::string& DocumentsOverride()
{
    static std::string folder;
    return folder;
}

QString Local(const std::string& path) { return QString::fromStdString(path); }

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
    // Read with a bound: the file may have grown since it was measured.
    const QByteArray bytes = file.read(static_cast<qint64>(kLargestReadFile) + 1);
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString().toStdString();
        return false;
    }
    if (static_cast<uint64_t>(bytes.size()) > kLargestReadFile || bytes.isEmpty()) {
        reason = bytes.isEmpty() ? "the file is empty" : "the file is too large";
        return false;
    }
    data.assign(bytes.begin(), bytes.end());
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
    const qint64 size = static_cast<qint64>(data.size());
    if (file.write(reinterpret_cast<const char*>(data.data()), size) != size) {
        reason = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        reason = file.errorString().toStdString();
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
