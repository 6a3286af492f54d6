#pragma once
// The program's file handler: the core's file handler with the panels it asks
// the user through. The shell installs it on the hub for the program's run.
// Each panel is reached through a function a test may replace.

#include "files/FileHandler.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>


class AppFileHandler : public FileHandler {
public:
    explicit AppFileHandler(QWidget* window = nullptr);

    // The open panels: one file of the kind's extensions, window-modal; the
    // answer comes later through `chosen` (never for cancel), so no activity
    // work runs inside the panel's event loop.
    void ChooseFileToOpen(OpenKind kind, std::function<void(const std::string& path)> chosen) override;
    std::function<void(OpenKind kind, std::function<void(const QString& path)> chosen)> askForFileToOpen;

    // The song save panel ("Save file", type "mv4"): the path with ".mv4"
    // added when missing; when that made it name another existing file, the
    // user is asked before it is replaced (the panel only checked the name
    // as typed). Empty for cancel.
    std::string ChooseSongFile(const std::wstring& proposedName) override;
    std::function<QString(const QString& proposed)> askForSongFile;
    std::function<bool(const QString& path)> askToReplace;

    // The export panels, each with its type's extension added.
    std::string ChooseExportFile(ExportKind kind, const std::wstring& title) override;
    // What the sound panel answers (an empty text for cancel).
    std::function<QString()> askForSoundFile;
    // What the MusicXML and MIDI panels answer, given the suggested name.
    std::function<QString(const QString& suggested)> askForMusicXMLFile;
    std::function<QString(const QString& suggested)> askForMIDIFile;

    // The save-changes question: "Save", "Don't save", "Cancel"; the window-
    // modal one answers later, the other at once ("Don't quit" for Cancel).
    void AskSaveChanges(const std::wstring& title, std::function<void(SaveAnswer)> answered) override;
    SaveAnswer AskSaveChangesNow(const std::wstring& title) override;
    std::function<void(const QString& title, std::function<void(SaveAnswer)> answered)> askSaveChanges;
    std::function<SaveAnswer(const QString& title)> askSaveChangesNow;
    // A closing tab's question, answered at once: "Save", "Don't save", "Cancel".
    SaveAnswer AskSaveChangesBeforeClosing(const std::wstring& title) override;
    std::function<SaveAnswer(const QString& title)> askSaveChangesBeforeClosing;

    // An alert with its default button only, window-modal; a new one
    // replaces the one shown before.
    void ShowAlert(const std::wstring& message, const std::wstring& informative) override;
    std::function<void(const QString& message, const QString& informative)> showAlert;

    // The local student file browser, over the window.
    void ShowStudentFileBrowser() override;
    void CloseStudentFileBrowser() override;
    QWidget* studentFileBrowser() const { return m_studentFileBrowser; }

    static QString WithWavExtension(const QString& path);
    // The path with the extension added, unless it is empty or already ends
    // in it (in any case).
    static QString WithExtension(const QString& path, const QString& extension);

private:
    QWidget* m_window;
    QPointer<QWidget> m_alert;
    QPointer<QWidget> m_studentFileBrowser;
};
