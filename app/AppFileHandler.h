#pragma once
// The program's file handler: the core's file handler with the panels it asks
// the user through. The shell installs it on the hub for the program's run.

#include "files/FileHandler.h"

#include <QString>

#include <functional>

class QMenu;
class QWidget;

class AppFileHandler : public FileHandler {
public:
    explicit AppFileHandler(QWidget* window = nullptr);

    // The sound export's save panel ("Export sound file", type "wav"): the
    // chosen path with ".wav" added when it has no extension of that name,
    // empty when cancelled. Nothing is created here: the export writes the file.
    std::string ExportSoundFile() override;

    // What the save panel answers (an empty text for cancel); the file
    // dialog unless a test puts another answer here.
    std::function<QString()> askForSoundFile;

    static QString WithWavExtension(const QString& path);

    // The MusicXML export's save panel ("Export MusicXML file", type "xml",
    // the song's title without extension as the name): the chosen path with
    // ".xml" added when it has no extension of that name, empty when cancelled.
    std::string ChooseMusicXMLExportFile(const std::wstring& title) override;
    // What that panel answers, given the suggested name; the file dialog
    // unless a test puts another answer here.
    std::function<QString(const QString& suggested)> askForMusicXMLFile;

    // The path with the extension added, unless it is empty or already ends
    // in it (in any case).
    static QString WithExtension(const QString& path, const QString& extension);

private:
    QWidget* m_window;
};

// Adds "Export Sound File…" to the menu: the current song is exported
// through the hub's file handler.
void AddSoundExportAction(QMenu& menu);
