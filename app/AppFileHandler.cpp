#include "app/AppFileHandler.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

AppFileHandler::AppFileHandler(QWidget* window) : m_window(window)
{
    askForSoundFile = [this] {
        return QFileDialog::getSaveFileName(m_window, "Export sound file", QString(), "WAVE sound (*.wav)");
    };
    askForMusicXMLFile = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(m_window, "Export MusicXML file", suggested, "MusicXML (*.xml)");
    };
}

QString AppFileHandler::WithExtension(const QString& path, const QString& extension)
{
    if (path.isEmpty() || QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + "." + extension;
}

QString AppFileHandler::WithWavExtension(const QString& path) { return WithExtension(path, "wav"); }

std::string AppFileHandler::ChooseMusicXMLExportFile(const std::wstring& title)
{
    const QString suggested = QFileInfo(QString::fromStdWString(title)).completeBaseName();
    const QString chosen = askForMusicXMLFile ? askForMusicXMLFile(suggested) : QString();
    return WithExtension(chosen, "xml").toStdString();
}

std::string AppFileHandler::ExportSoundFile()
{
    const QString chosen = askForSoundFile ? askForSoundFile() : QString();
    return WithWavExtension(chosen).toStdString();
}

void AddSoundExportAction(QMenu& menu)
{
    QObject::connect(menu.addAction("Export Sound File…"), &QAction::triggered, [] {
        if (CantavoCore::Song* song = ::GetCurrentSong())
            song->ExportSound();
    });
}
