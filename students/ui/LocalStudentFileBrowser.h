#pragma once
// The local student file browser ("Please choose a file"): the student files
// folder's files by name; the user opens one (after its password, if it has
// one), creates a new student file, or removes another student's file.
//
// Opening a file makes its report the hub's current one: a file without a
// password through the registry's choice (event 114), one with a password
// when the password panel confirms it (event 52). Its Cancel (53) leaves no
// current student. The report read by Open is the browser's until the hub
// takes it; the file handler's pointer to it is cleared then, or when it is
// dropped.
//
// Remove refuses the current student's file and the primary user's, asks
// before deleting any other, and deletes only a file the folder's listing
// holds. It is enabled only while the primary user is the current student.

#include "ui/hub/ShellListeners.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LocalStudentFilesView;
class QPushButton;
class QScrollArea;
class StudentNamePanel;
class StudentPasswordPanel;
class StudentReport;

// One row: the file's name; a press marks it, the release inside chooses it.
class LocalStudentFileListEntry : public QLabel {
public:
    LocalStudentFileListEntry(const QString& name, LocalStudentFilesView* browser, QWidget* parent);
    std::string fileName() const { return m_name; }
    void setChosenLook(bool chosen);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string m_name;
    LocalStudentFilesView* m_browser_view;
    bool m_mouse_down = false;
};

class LocalStudentFilesView : public QWidget {
public:
    enum class Answer { kDelete, kKeep };
    LocalStudentFilesView(QWidget* parent);
    ~LocalStudentFilesView() override;

    void initWithTitle(const QString& title, int purpose);

    // Actions.
    void openFile();
    void cancelThis();
    void newStudent();
    void removeStudent();
    void nameChosen(LocalStudentFileListEntry* entry);
    // Event handlers.
    void passwordConfirmed();
    void passwordCancelled();
    void createNewStudent();
    void cancelNewStudent();
    // Lists the folder again.
    void reformFileList();
    // Closes the browser through the file handler.
    void finished();

    // The alerts; tests answer them.
    std::function<void(const QString& message, const QString& informative)> showRefusal;
    std::function<Answer()> askToDelete;

    // For tests.
    QPushButton* openButton() const { return m_open_button; }
    QPushButton* cancelButton() const { return m_cancel_button; }
    QPushButton* newStudentButton() const { return m_new_student_button; }
    QPushButton* removeButton() const { return m_remove_student_button; }
    QScrollArea* scrollView() const { return m_scroll_view; }
    // Shown in the list's place while the folder holds no student file.
    QLabel* emptyFolderLabel() const { return m_empty_label; }
    static constexpr const char* kNoStudentFileMessage =
        "No student file is available so we'll have to create a new one!";
    const std::vector<LocalStudentFileListEntry*>& rows() const { return m_rows; }
    LocalStudentFileListEntry* chosenEntry() const { return m_chosen_terminal_entry; }
    StudentPasswordPanel* passwordPanel() const;
    StudentNamePanel* studioNamePanel() const;
    const StudentReport* heldReport() const { return m_student_report.get(); }

private:
    void fillList();
    void setChosenTerminalEntry(LocalStudentFileListEntry* entry);
    void setOpenEnabled(bool enabled);
    bool removeAllowed() const;
    // The held report becomes the hub's current one; the online copy is
    // fetched and a requested activity launched.
    void adoptReport();
    void dropReport();
    void closePasswordPanel();
    void registerPasswordListeners();
    void deregisterListeners();
    std::string folder() const;

    int m_browser_purpose = 0;
    QLabel* m_title_label = nullptr;
    QScrollArea* m_scroll_view = nullptr;
    QWidget* m_list_view = nullptr;
    QPushButton* m_cancel_button = nullptr;
    QPushButton* m_open_button = nullptr;
    QLabel* m_info_label = nullptr;
    QLabel* m_empty_label = nullptr;
    QPushButton* m_new_student_button = nullptr;
    QPushButton* m_remove_student_button = nullptr;
    std::vector<LocalStudentFileListEntry*> m_rows;
    LocalStudentFileListEntry* m_chosen_terminal_entry = nullptr;
    std::unique_ptr<StudentReport> m_student_report;
    QPointer<StudentPasswordPanel> m_password_panel;
    QPointer<StudentNamePanel> m_studio_name_panel;
    ShellListeners m_listeners{this};
};

class LocalStudentFileBrowser : public QWidget {
public:
    explicit LocalStudentFileBrowser(QWidget* parent = nullptr);
    void setTitle(const QString& title, int purpose);
    LocalStudentFilesView* view() const { return m_view; }
    // Opens the browser at (200, -350), 400 × 450, titled "Please choose a file".
    static LocalStudentFileBrowser* Show(QWidget* near);
    static constexpr const char* kPanelKind = "LocalStudentFileBrowser";

private:
    LocalStudentFilesView* m_view;
};

// Asks whether a student file is to be deleted for good; true for "Go ahead
// and delete it". Shared by the local browser and the class account chooser.
bool ConfirmStudentFileDeletion(QWidget* near);
