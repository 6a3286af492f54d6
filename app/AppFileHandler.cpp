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
}

QString AppFileHandler::WithWavExtension(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).suffix().compare("wav", Qt::CaseInsensitive) == 0)
        return path;
    return path + ".wav";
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
