/*
 * Lists the student files folder as rows to choose from, and opens, creates or removes a file from
 * there. The view builds its widgets in initWithTitle, which has to run before the actions, and
 * reformFileList rebuilds the rows after a change. Opening reads the chosen file into a report the
 * view owns; it is handed on at once if it has no password, otherwise when the password panel's
 * event arrives, and is dropped on cancel. The panels answer through the shared event table, so an
 * event's listeners are cleared before new ones are registered. The file handler holds a bare
 * pointer to the same report, reset before the view frees it.
 */
#include "students/ui/LocalStudentFileBrowser.h"

#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "hub/CoreHub.h"
#include "platform/strings/Utf8.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/ui/StudentNamePanel.h"
#include "students/ui/StudentPasswordPanel.h"
#include "ui/widgets/FloatingPanels.h"

#include <QFont>
#include <QFrame>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kRowHeight = 24;
// One pixel more than a row's height, left for the separator: the first row covers y 0 to 23, its
// line lies at 24 and the second row starts at 25.
constexpr int kRowStep = 25;

// The size is set in pixels, whatever the parameter's name says, so the text keeps its height in
// these fixed pixel layouts at any logical DPI.
QFont Points(const QFont& base, int points)
{
    QFont font = base;
    font.setPixelSize(points);
    return font;
}

QPushButton* Button(const QString& title, const QRect& frame, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setGeometry(frame);
    return button;
}

// Runs its own event loop until the user answers, so the caller goes on only after the box is
// closed.
void WarningAlert(QWidget* near, const QString& message, const QString& informative)
{
    QMessageBox box(QMessageBox::Warning, "Melvane", message, QMessageBox::Ok, near);
    box.setInformativeText(informative);
    box.exec();
}

} // namespace

bool ConfirmStudentFileDeletion(QWidget* near)
{
    QMessageBox box(QMessageBox::Warning, "Melvane", "Permanently delete this file? This can't be undone.",
                    QMessageBox::NoButton, near);
    QPushButton* remove = box.addButton("Go ahead and delete it", QMessageBox::AcceptRole);
    box.addButton("No, don't delete it", QMessageBox::RejectRole);
    box.setDefaultButton(remove);
    box.exec();
    // Compares the button itself, so leaving the box in any way other than the delete button
    // counts as a no.
    return box.clickedButton() == remove;
}

// ---- rows ---------------------------------------------------------------------------------------

LocalStudentFileListEntry::LocalStudentFileListEntry(const QString& name, LocalStudentFilesView* browser,
                                                     QWidget* parent)
    : QLabel(name, parent), m_name(name.toStdString()), m_browser_view(browser)
{
    // A file's name as the folder holds it.
    setTextFormat(Qt::PlainText);
    setFont(Points(font(), 14));
    setChosenLook(false);
}

void LocalStudentFileListEntry::setChosenLook(bool chosen)
{
    // An empty sheet removes the override, and the label goes back to its inherited colour.
    setStyleSheet(chosen ? "color: #00A000" : "");
}

void LocalStudentFileListEntry::mousePressEvent(QMouseEvent* event)
{
    // The press only colours the row. The view learns nothing until the release, so the user can
    // still drag off to change their mind.
    m_mouse_down = true;
    setChosenLook(true);
    event->accept();
}

void LocalStudentFileListEntry::mouseReleaseEvent(QMouseEvent* event)
{
    // Needs a press that began on this row and a release within its bounds. On a release outside,
    // the colour is taken back unless this row was already the chosen one, which keeps its mark.
    const bool chosen = m_mouse_down && rect().contains(event->position().toPoint());
    m_mouse_down = false;
    if (chosen)
        m_browser_view->nameChosen(this);
    else if (m_browser_view->chosenEntry() != this)
        setChosenLook(false);
    event->accept();
}

// ---- the view ------------------------------------------------------------------------------------

LocalStudentFilesView::LocalStudentFilesView(QWidget* parent) : QWidget(parent)
{
    resize(400, 450);
    showRefusal = [this](const QString& message, const QString& informative) {
        WarningAlert(this, message, informative);
    };
    askToDelete = [this] { return ConfirmStudentFileDeletion(this) ? Answer::kDelete : Answer::kKeep; };
}

LocalStudentFilesView::~LocalStudentFilesView()
{
    // Done first, while the report still exists: dropReport compares the handler's pointer with it
    // and resets that pointer, which would otherwise outlive the report. Both panels are held in
    // QPointers, so one already deleted reads as null here.
    dropReport();
    if (m_password_panel)
        m_password_panel->close();
    if (m_studio_name_panel)
        m_studio_name_panel->close();
}

StudentPasswordPanel* LocalStudentFilesView::passwordPanel() const { return m_password_panel; }
StudentNamePanel* LocalStudentFilesView::studioNamePanel() const { return m_studio_name_panel; }

std::string LocalStudentFilesView::folder() const
{
    FileHandler* handler = ::GetFileHandler();
    // Without a handler the folder is empty and a path built from it would start at the root;
    // openFile and removeStudent therefore check the handler before they use this.
    return handler ? handler->GetStudentFilesFolder() : std::string();
}

void LocalStudentFilesView::initWithTitle(const QString& title, int purpose)
{
    m_browser_purpose = purpose;
    const int w = width();
    const int h = height();
    // The lower controls hang from this line. In the 400 × 450 view it is 315: the list ends at
    // 310, the first button row takes 315 to 345, the info text 355 to 405 and the second button
    // row 415 to 445. Each button is 185 wide, from 10 and from 205.
    const int y0 = h - 135;
    m_title_label = new QLabel(title, this);
    m_title_label->setGeometry(0, 5, w, 24);
    m_title_label->setAlignment(Qt::AlignHCenter);
    m_title_label->setFont(Points(font(), 16));
    m_scroll_view = new QScrollArea(this);
    m_scroll_view->setGeometry(10, 35, w - 20, h - 175);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll_view->hide();
    // An empty folder says so where the list would stand: a message panel of
    // its own opened under this one, which covered all of it but its start.
    m_empty_label = new QLabel(QString::fromUtf8(kNoStudentFileMessage), this);
    m_empty_label->setGeometry(m_scroll_view->geometry().adjusted(10, 10, -10, 0));
    m_empty_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty_label->setWordWrap(true);
    m_empty_label->setFont(Points(font(), 14));
    m_empty_label->hide();
    m_cancel_button = Button("Finished", QRect(10, y0, w / 2 - 15, 30), this);
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { cancelThis(); });
    m_open_button = Button("Open selected file", QRect(w / 2 + 5, y0, w / 2 - 15, 30), this);
    m_open_button->setEnabled(false);
    connect(m_open_button, &QPushButton::clicked, this, [this] { openFile(); });
    m_info_label = new QLabel("Anyone can create a new student file. \nOnly the original user can remove them.", this);
    m_info_label->setGeometry(0, y0 + 40, w, 50);
    m_info_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_info_label->setFont(Points(font(), 14));
    m_new_student_button = Button("Create a new student file", QRect(10, y0 + 100, w / 2 - 15, 30), this);
    connect(m_new_student_button, &QPushButton::clicked, this, [this] { newStudent(); });
    m_remove_student_button = Button("Remove selected student", QRect(w / 2 + 5, y0 + 100, w / 2 - 15, 30), this);
    connect(m_remove_student_button, &QPushButton::clicked, this, [this] { removeStudent(); });
    m_remove_student_button->setEnabled(removeAllowed());
    m_list_view = new QWidget();
    m_scroll_view->setWidget(m_list_view);
    // Comes last because it uses the empty label, the scroll view and the list widget created
    // above.
    fillList();
}

bool LocalStudentFilesView::removeAllowed() const { return Registry::isPrimaryUser(::GetStudentReport()); }

void LocalStudentFilesView::fillList()
{
    // A missing handler is treated like an empty folder: the label shows and the list stays
    // hidden.
    FileHandler* handler = ::GetFileHandler();
    const std::vector<std::string> names = handler ? handler->ListStudentFiles() : std::vector<std::string>();
    m_empty_label->setVisible(names.empty());
    if (names.empty()) {
        m_scroll_view->hide();
        return;
    }
    // The viewport's own width is not laid out while the scroll view is hidden.
    const int width = m_scroll_view->width() - 2 * m_scroll_view->frameWidth() -
                      m_scroll_view->verticalScrollBar()->sizeHint().width();
    int y = 0;
    for (const std::string& name : names) {
        auto* row = new LocalStudentFileListEntry(QString::fromStdString(name), this, m_list_view);
        row->setGeometry(10, y, width - 20, kRowHeight);
        auto* line = new QFrame(m_list_view);
        line->setGeometry(0, y + kRowHeight, width, 1);
        line->setStyleSheet("background: #C0C0C0");
        m_rows.push_back(row);
        y += kRowStep;
    }
    // Sized to its rows, so every row can be scrolled to.
    m_list_view->resize(width, std::max(y, 1));
    // Qt leaves a child hidden when it is added to a parent that is already visible. On a refill
    // the list widget may be showing, so the new rows and lines need an explicit show.
    for (QObject* child : m_list_view->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->show();
    m_scroll_view->show();
    // Reached only when there is at least one row, since without a file there is no password to
    // ask for.
    registerPasswordListeners();
}

void LocalStudentFilesView::registerPasswordListeners()
{
    // Once: a second pair would fetch the online copy and launch the activity twice.
    deregisterListeners();
    m_listeners.listen(AppEngine::kEventPasswordConfirmed, [this] { passwordConfirmed(); });
    m_listeners.listen(AppEngine::kEventPasswordCancelled, [this] { passwordCancelled(); });
}

void LocalStudentFilesView::deregisterListeners()
{
    // Clears by event number, not by listener, so whatever is registered for these two events in
    // the table goes.
    AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventPasswordConfirmed);
    AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventPasswordCancelled);
}

void LocalStudentFilesView::reformFileList()
{
    // Must come before the rows are deleted, because it still touches the old chosen row to take
    // back its colour. The row pointers are cleared for the same reason: they would dangle after
    // the deletion.
    setChosenTerminalEntry(nullptr);
    m_rows.clear();
    m_open_button->setEnabled(false);
    // Direct children only: a nested widget is deleted with its parent, and listing it here too
    // would delete it twice.
    qDeleteAll(m_list_view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    fillList();
}

void LocalStudentFilesView::nameChosen(LocalStudentFileListEntry* entry)
{
    entry->setChosenLook(true);
    setChosenTerminalEntry(entry);
    setOpenEnabled(true);
}

void LocalStudentFilesView::setChosenTerminalEntry(LocalStudentFileListEntry* entry)
{
    // Choosing the same row again skips this, so the row keeps the mark nameChosen has just given
    // it.
    if (m_chosen_terminal_entry && m_chosen_terminal_entry != entry)
        m_chosen_terminal_entry->setChosenLook(false);
    m_chosen_terminal_entry = entry;
    m_remove_student_button->setEnabled(removeAllowed());
}

void LocalStudentFilesView::setOpenEnabled(bool enabled)
{
    m_open_button->setEnabled(enabled);
    m_remove_student_button->setEnabled(enabled && removeAllowed());
}

// ---- open ----------------------------------------------------------------------------------------

void LocalStudentFilesView::openFile()
{
    FileHandler* handler = ::GetFileHandler();
    LocalStudentFileListEntry* entry = m_chosen_terminal_entry;
    // A held report means an earlier Open is still waiting for its password; a second one would
    // replace the report the password panel is checking.
    if (!entry || !handler || m_student_report) {
        m_open_button->setEnabled(false);
        return;
    }
    std::vector<uint8_t> data;
    const std::string name = entry->fileName();
    // A file that can't be read and one under 5 bytes are treated alike: the row loses its mark
    // and nothing is opened.
    if (!handler->ReadFileData(folder() + "/" + name, data) || data.size() < 5) {
        entry->setChosenLook(false);
        m_open_button->setEnabled(false);
        return;
    }
    m_student_report = Registry::ReportFromFileData(data, Platform::WideFromUtf8(name));
    if (m_student_report) {
        // The handler gets a bare pointer and ownership stays with the view, so adoptReport and
        // dropReport both reset it.
        handler->SetLocalStudentFileData(m_student_report.get());
        if (!m_student_report->HasPassword()) {
            // The registry's choice takes the report when it listens.
            StudentReport* report = m_student_report.get();
            AppEngine::FireEvent(AppEngine::kEventLocalStudentFileChosen);
            // The handler's pointer tells whether a listener took the report. If it is unchanged
            // nobody did, and the view adopts the report itself. If it has changed, the report has
            // a new owner, so the unique_ptr lets go without deleting; a reset there would free an
            // object in use. This relies on the listener having run by the time FireEvent returns.
            if (handler->GetLocalStudentFileData() == report) {
                adoptReport();
            } else {
                (void)m_student_report.release();
                closePasswordPanel();
                finished();
            }
            return;
        }
        // The panel's check keeps this bare pointer while m_student_report goes on owning the
        // report until the panel's event arrives.
        const StudentReport* report = m_student_report.get();
        m_password_panel = StudentPasswordPanel::Show(
            [report](const std::wstring& typed) { return report->CheckPassword(typed); }, this,
            QRectF(200, -500, 400, 350));
    }
    // Reached when the data gave no report and when the password panel has just been opened; in
    // both cases Open stays off.
    m_open_button->setEnabled(false);
}

void LocalStudentFilesView::adoptReport()
{
    if (!m_student_report)
        return;
    // Resets the handler's pointer only if it is this report, so one set for another report is
    // left alone.
    if (FileHandler* handler = ::GetFileHandler(); handler && handler->GetLocalStudentFileData() == m_student_report.get())
        handler->SetLocalStudentFileData(nullptr);
    // Ownership passes to the registry here. From this point the view holds nothing, and a later
    // dropReport does nothing.
    Registry::MakeCurrent(m_student_report.release());
    Registry::Get()->fetchOnlineStudentFile();
    auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed());
    // An ID of 0 means no activity was waiting for a student, so nothing is launched.
    if (hub && hub->requestedActivityID() != 0)
        AppEngine::FireEvent(AppEngine::kEventLaunchActivity);
}

void LocalStudentFilesView::dropReport()
{
    if (!m_student_report)
        return;
    if (FileHandler* handler = ::GetFileHandler(); handler && handler->GetLocalStudentFileData() == m_student_report.get())
        handler->SetLocalStudentFileData(nullptr);
    m_student_report.reset();
}

void LocalStudentFilesView::passwordConfirmed()
{
    adoptReport();
    closePasswordPanel();
    finished();
}

void LocalStudentFilesView::passwordCancelled()
{
    // Frees the report that was refused, then leaves the hub with no current student and an empty
    // class account, even if someone was current before.
    dropReport();
    Registry::MakeCurrent(nullptr);
    ::SetOrvellesAccount(std::wstring());
    closePasswordPanel();
    finished();
}

void LocalStudentFilesView::closePasswordPanel()
{
    if (m_password_panel)
        m_password_panel->close();
}

// ---- closing -------------------------------------------------------------------------------------

void LocalStudentFilesView::finished()
{
    deregisterListeners();
    if (FileHandler* handler = ::GetFileHandler())
        handler->CloseStudentFileBrowser();
}

void LocalStudentFilesView::cancelThis()
{
    // Comes before the password panel is closed, so an event raised by that closing would no
    // longer reach passwordCancelled, which would unset the current student.
    deregisterListeners();
    dropReport();
    closePasswordPanel();
    // Fired only when nobody is current; a student who was already chosen simply carries on.
    if (!::GetStudentReport())
        AppEngine::FireEvent(AppEngine::kEventStudentFilesClosed);
    if (FileHandler* handler = ::GetFileHandler())
        handler->CloseStudentFileBrowser();
}

// ---- a new student -------------------------------------------------------------------------------

void LocalStudentFilesView::newStudent()
{
    // Pressing the button twice would otherwise leave two pairs of listeners, and one entered name
    // would be handled twice.
    AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventStudentNameEntered);
    AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventStudentNameCancelled);
    m_listeners.listen(AppEngine::kEventStudentNameEntered, [this] { createNewStudent(); });
    m_listeners.listen(AppEngine::kEventStudentNameCancelled, [this] { cancelNewStudent(); });
    m_studio_name_panel = StudentNamePanel::Show(StudentNameView::Kind::kNewStudent, this);
}

void LocalStudentFilesView::createNewStudent()
{
    // Used here just to clear the two name listeners, as the name has now been answered; nothing
    // is undone.
    cancelNewStudent();
    // A new student whose file could not be written leaves the list empty;
    // the message that said why floats over the browser.
    reformFileList();
}

void LocalStudentFilesView::cancelNewStudent()
{
    AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventStudentNameEntered);
    AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventStudentNameCancelled);
}

// ---- remove --------------------------------------------------------------------------------------

void LocalStudentFilesView::removeStudent()
{
    LocalStudentFileListEntry* entry = m_chosen_terminal_entry;
    FileHandler* handler = ::GetFileHandler();
    // Remove can be enabled with no row chosen, for example after a refill, so a null entry is
    // expected here.
    if (!entry || !handler)
        return;
    const std::string name = entry->fileName();
    StudentReport* current = ::GetStudentReport();
    // The report keeps its name as wide text and the rows keep theirs in UTF-8, so it is converted
    // before comparing.
    const bool isCurrent = current && Platform::Utf8FromWide(current->GetFileName()) == name;
    std::vector<uint8_t> data;
    // The file is read to find out whose it is, and the report made from it lives only for this
    // check. An unreadable or too short file merely loses its mark and goes on to the next checks,
    // so a damaged file that isn't the current student's can still be deleted after the question.
    if (!handler->ReadFileData(folder() + "/" + name, data) || data.size() < 5) {
        entry->setChosenLook(false);
    } else if (std::unique_ptr<StudentReport> report = Registry::ReportFromFileData(data, L"");
               report && Registry::isPrimaryUser(report.get())) {
        showRefusal("That file can't be deleted", "That's your original user file - you can clear its progress "
                                                  "report but it shouldn't be deleted.");
        return;
    }
    if (isCurrent) {
        showRefusal("That file can't be deleted", "That's your current user file - you can clear its progress "
                                                  "report but it shouldn't be deleted.");
        return;
    }
    if (askToDelete() != Answer::kDelete)
        return;
    // The list is rebuilt only if the file really went; after a failed removal the rows and the
    // choice stay as they were.
    if (handler->RemoveStudentFile(name))
        reformFileList();
}

// ---- the panel -----------------------------------------------------------------------------------

LocalStudentFileBrowser::LocalStudentFileBrowser(QWidget* parent)
    : QWidget(parent), m_view(new LocalStudentFilesView(this))
{
    setWindowTitle("Student Files");
    // The view sizes itself to 400 × 450 in its constructor, so its size is known before any
    // widget is built.
    setFixedSize(m_view->size());
}

void LocalStudentFileBrowser::setTitle(const QString& title, int purpose) { m_view->initWithTitle(title, purpose); }

LocalStudentFileBrowser* LocalStudentFileBrowser::Show(QWidget* near)
{
    auto* browser = new LocalStudentFileBrowser();
    browser->setWindowFlag(Qt::WindowCloseButtonHint, false);
    // Closing deletes the browser and its view, so the returned pointer is good only until then
    // and the caller must not delete it. With the title bar's close button off, the user leaves
    // through the view's own buttons.
    browser->setAttribute(Qt::WA_DeleteOnClose);
    // Builds the view's widgets, so it has to come before the panel is shown.
    browser->setTitle("Please choose a file", 1);
    FloatingPanels::ShowAt(browser, kPanelKind, near, QRectF(200, -350, 400, 450));
    return browser;
}
