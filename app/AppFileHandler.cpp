/*
 * Puts the file handler's questions to the user through Qt panels and turns the answers into paths
 * or SaveAnswer values. The constructor fills a set of std::function members with the real panels;
 * the overrides convert the strings, call the matching member and tidy its answer, for instance by
 * adding an extension. An empty path means cancel throughout, and a question whose member is unset
 * counts as cancelled. Some panels block until answered, while the open panel, AskSaveChanges and
 * the alert return at once and are window-modal. The functions capture the handler, so it must
 * outlive their use.
 */
#include "app/AppFileHandler.h"

#include "app/CantavoView.h"
#include "platform/files/FileAccess.h"
#include "students/ui/LocalStudentFileBrowser.h"
#include "ui/widgets/FloatingPanels.h"


#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

struct OpenPanel {
    const char* title;
    const char* filter;
};

// The pointers are to string literals, so the result may be kept. kSong leaves the switch and
// shares the last line with a value that has no case.
OpenPanel OpenPanelFor(FileHandler::OpenKind kind)
{
    switch (kind) {
    case FileHandler::OpenKind::kMIDI:
        return {"Please choose a MIDI file", "MIDI files (*.mid *.MID)"};
    case FileHandler::OpenKind::kABC:
        return {"Please choose an ABC Music file", "ABC music (*.abc *.txt *.ABC *.TXT)"};
    case FileHandler::OpenKind::kMusicXML:
        return {"Please choose a music XML file", "MusicXML (*.xml *.XML *.musicxml *.MUSICXML)"};
    case FileHandler::OpenKind::kStudentReport:
        return {"Please choose a student file", "Student files (*.stu *.STU)"};
    case FileHandler::OpenKind::kSong:
        break;
    }
    return {"Please choose a file", "Melvane songs and activities (*.mv4 *.mv3 *.mv2 *.act *.MV4 *.MV3 *.MV2 *.ACT)"};
}

// Returns the box unshown, and the caller shows and frees it. The answer is later read from the
// button's role, so cancelText can vary freely. The reject button is the default, so Enter keeps
// the unsaved work; as the only one with that role it also serves Escape.
QMessageBox* SaveChangesBox(QWidget* window, const QString& title, const char* cancelText)
{
    auto* box = new QMessageBox(QMessageBox::Warning, "Melvane", "Save changes to " + title + "?",
                                QMessageBox::NoButton, window);
    box->addButton("Save", QMessageBox::AcceptRole);
    box->addButton("Don't save", QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(cancelText, QMessageBox::RejectRole));
    return box;
}

// Whatever is neither save nor discard counts as cancel, including a box closed with no button
// clicked.
FileHandler::SaveAnswer AnswerOf(QMessageBox* box)
{
    const QMessageBox::ButtonRole role = box->buttonRole(box->clickedButton());
    if (role == QMessageBox::AcceptRole)
        return FileHandler::SaveAnswer::kSave;
    if (role == QMessageBox::DestructiveRole)
        return FileHandler::SaveAnswer::kDontSave;
    return FileHandler::SaveAnswer::kCancel;
}

// Every panel opens in the user's Documents folder, or in the home folder
// when there is none: a panel never proposes a folder that is not there.
QString DialogFolder()
{
    const QString documents = QString::fromStdString(Platform::DocumentsFolder());
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// The proposed name inside the panels' folder.
QString InDialogFolder(const QString& name) { return DialogFolder() + "/" + name; }

} // namespace

AppFileHandler::AppFileHandler(QWidget* window) : m_window(window)
{
    askForFileToOpen = [this](OpenKind kind, std::function<void(const QString&)> chosen) {
        const OpenPanel panel = OpenPanelFor(kind);
        auto* dialog = new QFileDialog(m_window, panel.title, DialogFolder(), panel.filter);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The signal comes only when a file is accepted, so after a cancel `chosen` is not called.
        // The dialog frees itself once closed.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& path) { chosen(path); });
        dialog->open();
    };
    askForSongFile = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(m_window, "Save file", InDialogFolder(proposed),
                                            "Melvane songs (*.mv4)");
    };
    askToReplace = [this](const QString& path) {
        return QMessageBox::question(m_window, "Melvane",
                                     "\u201C" + QFileInfo(path).fileName() +
                                         "\u201D already exists. Do you want to replace it?") == QMessageBox::Yes;
    };
    askForSoundFile = [this] {
        return QFileDialog::getSaveFileName(m_window, "Export sound file", DialogFolder(), "WAVE sound (*.wav)");
    };
    askForMusicXMLFile = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(m_window, "Export MusicXML file", InDialogFolder(suggested), "MusicXML (*.xml)");
    };
    askForMIDIFile = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(m_window, "Export MIDI file", InDialogFolder(suggested), "MIDI files (*.mid)");
    };
    askSaveChanges = [this](const QString& title, std::function<void(SaveAnswer)> answered) {
        QMessageBox* box = SaveChangesBox(m_window, title, "Cancel");
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The answer is read while the box still exists; WA_DeleteOnClose removes it afterwards.
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, answered = std::move(answered)] { answered(AnswerOf(box)); });
        box->open();
    };
    showAlert = [this](const QString& message, const QString& informative) {
        // The pointer is a QPointer: it turns null when the user has closed the earlier alert and
        // it is gone, and deleting null does nothing.
        delete m_alert.data();
        auto* box = new QMessageBox(QMessageBox::Warning, "Melvane", message, QMessageBox::Ok, m_window);
        box->setInformativeText(informative);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        m_alert = box;
        box->open();
    };
    // Blocks in exec and deletes the box by hand, after its answer has been read; WA_DeleteOnClose
    // could free it too early. Both functions below keep a copy of this lambda, as it is local to
    // the constructor.
    auto askAtOnce = [this](const QString& title, const char* cancelText) {
        QMessageBox* box = SaveChangesBox(m_window, title, cancelText);
        box->exec();
        const SaveAnswer answer = AnswerOf(box);
        delete box;
        return answer;
    };
    askSaveChangesNow = [askAtOnce](const QString& title) { return askAtOnce(title, "Don't quit"); };
    askSaveChangesBeforeClosing = [askAtOnce](const QString& title) { return askAtOnce(title, "Cancel"); };
}

// "Waltz" becomes "Waltz.mv4" and "Waltz.MV4" stays as it is, while "Op.1" has the suffix "1" and
// becomes "Op.1.mv4". An empty path stays empty, so a cancel is not turned into a file named
// ".mv4".
QString AppFileHandler::WithExtension(const QString& path, const QString& extension)
{
    if (path.isEmpty() || QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + "." + extension;
}

QString AppFileHandler::WithWavExtension(const QString& path) { return WithExtension(path, "wav"); }

// With no panel set, `chosen` is not called, just as after a cancel. An empty path is dropped
// here, so the caller gets only a real choice.
void AppFileHandler::ChooseFileToOpen(OpenKind kind, std::function<void(const std::string&)> chosen)
{
    if (!askForFileToOpen)
        return;
    askForFileToOpen(kind, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty())
            chosen(path.toStdString());
    });
}

std::string AppFileHandler::ChooseSongFile(const std::wstring& proposedName)
{
    // A cancel passes through unchanged: the path stays empty and equal to the answer, so nothing
    // is asked below.
    const QString answered = askForSongFile ? askForSongFile(QString::fromStdWString(proposedName)) : QString();
    const QString path = WithExtension(answered, "mv4");
    // The panel asked about the name as typed; the one we made is ours to ask about.
    if (path != answered && QFileInfo::exists(path) && !(askToReplace && askToReplace(path)))
        return std::string();
    return path.toStdString();
}

std::string AppFileHandler::ChooseExportFile(ExportKind kind, const std::wstring& title)
{
    // Drops the title's last extension, so that the export's own takes its place: "Waltz.mv4"
    // suggests "Waltz". The sound panel gets no suggestion.
    const QString suggested = QFileInfo(QString::fromStdWString(title)).completeBaseName();
    switch (kind) {
    case ExportKind::kSound:
        return WithWavExtension(askForSoundFile ? askForSoundFile() : QString()).toStdString();
    case ExportKind::kMusicXML:
        return WithExtension(askForMusicXMLFile ? askForMusicXMLFile(suggested) : QString(), "xml").toStdString();
    case ExportKind::kMIDI:
        return WithExtension(askForMIDIFile ? askForMIDIFile(suggested) : QString(), "mid").toStdString();
    }
    return std::string();
}

// The callback is answered even without a panel, then before this call returns; a caller must be
// ready for both timings. Cancel is the fallback because it neither saves nor discards.
void AppFileHandler::AskSaveChanges(const std::wstring& title, std::function<void(SaveAnswer)> answered)
{
    if (askSaveChanges)
        askSaveChanges(QString::fromStdWString(title), std::move(answered));
    else
        answered(SaveAnswer::kCancel);
}

void AppFileHandler::ShowAlert(const std::wstring& message, const std::wstring& informative)
{
    if (showAlert)
        showAlert(QString::fromStdWString(message), QString::fromStdWString(informative));
}

FileHandler::SaveAnswer AppFileHandler::AskSaveChangesNow(const std::wstring& title)
{
    return askSaveChangesNow ? askSaveChangesNow(QString::fromStdWString(title)) : SaveAnswer::kCancel;
}

// Differs from the question at quitting only in the reject button's text, "Cancel" instead of
// "Don't quit"; both give kCancel.
FileHandler::SaveAnswer AppFileHandler::AskSaveChangesBeforeClosing(const std::wstring& title)
{
    return askSaveChangesBeforeClosing ? askSaveChangesBeforeClosing(QString::fromStdWString(title))
                                       : SaveAnswer::kCancel;
}

void AppFileHandler::ShowStudentFileBrowser()
{
    // A new browser replaces the one open.
    if (m_studentFileBrowser)
        m_studentFileBrowser->close();
    m_studentFileBrowser = LocalStudentFileBrowser::Show(m_window);
}

void AppFileHandler::CloseStudentFileBrowser()
{
    if (m_studentFileBrowser)
        m_studentFileBrowser->close();
    // The main view's message about the student files goes with the browser.
    if (QWidget* message = FloatingPanels::OpenPanel(CantavoView::kMessagePanel))
        message->close();
    // The qualified name runs the base class's part; without it the call would come back here
    // endlessly.
    FileHandler::CloseStudentFileBrowser();
}
