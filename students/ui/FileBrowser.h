#pragma once
// The server file browser: a floating panel that lists folders on the
// maker's web server, steps into folders and back, and downloads a chosen
// file through its own Downloader.
//
// Library mode (type 1, "Music Library"): the root is the online music
// library's folder; Open hands a song, MIDI or ABC file to the running
// activity, which reads it into a new "Reading..." tab (task 94) while the
// browser stays open.
// Class-service mode (type 2): the root is a class-service account's folder;
// Open fetches a student file, which after its password (when it has one)
// is reconciled with the local copy, saved and made current.
//
// Rows: a listing is the names separated by tabs; a name wrapped in "#" is a
// folder. Names that would leave the folder ("..", ".", holding "/") and
// hidden ones are not shown. The rows are bound as ListingBound.h says, the
// last line telling how many names were left out. A failed request shows a
// red "Can't connect!" line until the next request starts.

#include "students/net/Downloader.h"
#include "students/ui/StudentPasswordPanel.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class FileBrowserView;
class NSLabel;
class OSXButton;
class QLabel;
class QPushButton;
class QScrollArea;
class ShellListeners;
class StudentReport;

// One listed name: a folder with an arrow, or a file with an Open button.
class FileListEntry : public QWidget {
public:
    FileListEntry(const QRect& frame, FileBrowserView* browser, QWidget* parent);
    void setNameFromDataSource(const std::string& name);
    // The folder arrow: step into the folder.
    void choseIndicator();
    // The file's Open button: download the file.
    void choseOpen();
    // A click on the name: a folder steps in; a file does nothing.
    void nameChosen();
    const std::string& getTitle() const { return m_title; }
    bool isDirectory() const { return m_is_directory; }
    OSXButton* button() const { return m_button; }
    NSLabel* nameLabel() const { return m_name_label; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FileBrowserView* m_browser_view;
    NSLabel* m_name_label = nullptr;
    OSXButton* m_button = nullptr;
    std::string m_title;
    bool m_is_directory = false;
    bool m_mouse_down = false;
};

// The list in the scroll view.
class FileListView : public QWidget {
public:
    FileListView(const QRect& frame, FileBrowserView* browser, QWidget* parent);
    // The rows of a listing; the list is 25 high per row plus 50 (and 50
    // for the notice that says the list was cut).
    void initContents(const std::string& listing);
    void removeRows();
    // A line in the middle of the empty list ("Connecting...").
    void showNotice(const QString& text);
    const std::vector<FileListEntry*>& rows() const { return m_rows; }
    QLabel* notice() const { return m_notice; }
    // The last line of a cut list (ListingBound.h); null when every name is a row.
    QLabel* cutNotice() const { return m_cut_notice; }
    FileBrowserView* getBrowserView() const { return m_browser_view; }

    // The names of a listing that become rows, "#" kept: split at tabs;
    // empty, hidden and leaving names left out; no tab, no names.
    static std::vector<std::string> ShownNames(const std::string& listing);

private:
    FileBrowserView* m_browser_view;
    std::vector<FileListEntry*> m_rows;
    std::vector<QWidget*> m_separators;
    QLabel* m_notice = nullptr;
    QLabel* m_cut_notice = nullptr;
};

class FileBrowserView : public QWidget {
public:
    static constexpr int kMusicLibrary = 1;
    static constexpr int kClassService = 2;
    static constexpr const char* kLibraryRoot = "www/MusicLibrary/For current programs";
    static constexpr const char* kConnectionError = "Can't connect! Please check your connection";
    static constexpr const char* kAccountConnectionError =
        "Can't connect! Please check Orvelles account name or connection";

    // Builds the controls and requests the root's listing; `account` is the
    // class-service account (type 2 only).
    FileBrowserView(const QString& title, int browserType, const std::wstring& account, QWidget* parent);
    ~FileBrowserView() override;

    std::string getCurrentPath() const;
    void addPath(const std::string& path);
    void setCurrentPath(const std::string& path);
    void goBack();
    void setChosenTerminalEntry(FileListEntry* entry);
    void openFile();
    void setReceivedDirectoryData(const std::vector<uint8_t>& data);
    void setReceivedFileData(const std::vector<uint8_t>& data);
    void tellConnectionError();
    void passwordConfirmed();
    void passwordCancelled();
    // The Finished button.
    void cancelThis();

    OSXButton* backButton() const { return m_back_button; }
    NSLabel* backLabel() const { return m_back_button_label; }
    NSLabel* titleLabel() const { return m_title_label; }
    QPushButton* finishedButton() const { return m_finished_button; }
    FileListView* listView() const { return m_list_view; }
    QScrollArea* scrollView() const { return m_scroll_view; }
    QLabel* errorLabel() const { return m_error_label; }
    StudentPasswordPanel* passwordPanel() const { return m_password_panel; }
    const std::vector<std::string>& paths() const { return m_paths; }
    int pathIndex() const { return m_path_index; }
    Downloader& downloader() { return m_downloader; }
    // Whether a downloaded file's name may become a local student file's:
    // one path component ending ".stu".
    static bool IsStudentFileName(const std::string& name);

private:
    class Caller;
    void requestListing(const std::string& path);
    void clearConnectionError();
    void receivedLibraryFile(const std::vector<uint8_t>& data);
    void receivedStudentFile(const std::vector<uint8_t>& data);
    // The downloaded report reconciled with its local copy, saved and made current.
    void adoptStudentReport();
    void registerListeners();
    void deregisterListeners();
    void closeBrowser();

    int m_browser_type;
    std::wstring m_account;
    OSXButton* m_back_button = nullptr;
    NSLabel* m_back_button_label = nullptr;
    NSLabel* m_title_label = nullptr;
    QScrollArea* m_scroll_view = nullptr;
    FileListView* m_list_view = nullptr;
    QPushButton* m_finished_button = nullptr;
    QLabel* m_error_label = nullptr;
    Downloader m_downloader;
    std::shared_ptr<Caller> m_caller;
    std::string m_current_path;
    std::string m_chosen_name;
    std::vector<std::string> m_paths;
    int m_path_index = 0;
    QPointer<FileListEntry> m_chosen_terminal_entry;
    std::string m_received_data;
    QPointer<StudentPasswordPanel> m_password_panel;
    std::unique_ptr<StudentReport> m_student_report;
    std::unique_ptr<ShellListeners> m_listeners;
};

// The panel: a FileBrowserView of its content size.
class FileBrowser : public QWidget {
public:
    static constexpr const char* kPanelKind = "FileBrowser";
    FileBrowser(const QString& title, int browserType, const std::wstring& account = {}, QWidget* parent = nullptr);
    FileBrowserView* view() const { return m_view; }

private:
    FileBrowserView* m_view;
};
