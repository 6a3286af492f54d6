/*
 * Browses folders on a server and fetches files from them. FileBrowserView keeps the visited
 * folders in m_paths, with m_path_index at the open one, and asks its Downloader for listings and
 * files; replies come back through Caller. A listing is handed to FileListView, which makes a
 * FileListEntry per name, and clicks on those entries call back into the view to step in or to
 * open. A fetched file goes to the current activity or, in class-service mode, becomes a
 * StudentReport held until its password is confirmed or cancelled.
 */
#include "students/ui/FileBrowser.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "platform/strings/Utf8.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/ui/ListingBound.h"
#include "students/ui/StudentPasswordPanel.h"
#include "ui/hub/Cantavo.h"
#include "ui/hub/ShellListeners.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/OSXRectView.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr int kRowHeight = 24;
// One more than the row height: the extra pixel holds the separator.
constexpr int kRowStep = 25;

std::string LastPathComponent(const std::string& path)
{
    // "a/b/c" gives "c"; a path without a slash comes back whole, and one that ends in a slash
    // gives an empty string.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name with its leading and trailing "#" removed.
std::string Trimmed(const std::string& name)
{
    // For "#Songs#" first is 1 and the last other character is at 5, so five characters are kept.
    // A name of nothing but "#" has no first one and gives an empty string.
    const size_t first = name.find_first_not_of('#');
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of('#') - first + 1);
}

// A "#" at either end is enough. The empty test comes first because front() and back() need a
// character.
bool IsFolderName(const std::string& name) { return !name.empty() && (name.front() == '#' || name.back() == '#'); }

// The label is not shown here. One made before its parent is shown appears with it; one added to a
// visible parent needs its own show().
NSLabel* MakeLabel(const QRect& frame, const QString& text, double size, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new NSLabel(frame, parent);
    label->setText(text);
    label->setFontSize(size);
    label->setTextAlignment(alignment);
    return label;
}

} // namespace

// What the downloader tells the browser; the downloader holds it weakly, so
// a closed browser is told nothing.
class FileBrowserView::Caller final : public DownloaderCaller {
public:
    // The QPointer turns null when the view is destroyed, so a call that still reaches this object
    // afterwards does nothing.
    explicit Caller(FileBrowserView* view) : m_view(view) {}
    void setReceivedFileData(const std::vector<uint8_t>& data) override
    {
        if (m_view)
            m_view->setReceivedFileData(data);
    }
    void setReceivedDirectoryData(const std::vector<uint8_t>& data) override
    {
        if (m_view)
            m_view->setReceivedDirectoryData(data);
    }
    void tellConnectionError() override
    {
        if (m_view)
            m_view->tellConnectionError();
    }

private:
    QPointer<FileBrowserView> m_view;
};

// ---- one row ----------------------------------------------------------------------------------------

FileListEntry::FileListEntry(const QRect& frame, FileBrowserView* browser, QWidget* parent)
    : QWidget(parent), m_browser_view(browser)
{
    setGeometry(frame);
}

// Meant to be called once per row, since each call makes a new label and button. The folder mark
// is read from the raw name, because m_title no longer has it.
void FileListEntry::setNameFromDataSource(const std::string& name)
{
    m_is_directory = IsFolderName(name);
    m_title = Trimmed(name);
    const int w = width();
    m_name_label = MakeLabel(QRect(0, 0, w - (m_is_directory ? 30 : 60), height()), QString::fromStdString(m_title),
                             14, Qt::AlignLeft | Qt::AlignVCenter, this);
    // The row takes the clicks on its name.
    m_name_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_is_directory) {
        m_button = new OSXButton(this);
        m_button->setGeometry(w - 26, (height() - 20) / 2, 16, 20);
        m_button->setButtonImage(Cantavo::getImageByName("scrollshortrightactive.png"), OSXButton::kStateOff);
        m_button->setToolTip("Open folder");
        QObject::connect(m_button, &QAbstractButton::clicked, this, [this] { choseIndicator(); });
    } else {
        m_button = new OSXButton(this);
        m_button->setButtonType(OSXButton::kMomentaryChangeButton);
        m_button->setGeometry(w - 70, 0, 60, kRowHeight);
        m_button->setButtonImage(Cantavo::getImageByName("plainbuttonwithborder.png"), OSXButton::kStateOff);
        m_button->setButtonImage(Cantavo::getImageByName("plainbuttonhighlightedborder.png"), OSXButton::kStateOn);
        m_button->setButtonTitle("Open", OSXButton::kStateOff);
        m_button->setTitleColor(Qt::black, OSXButton::kStateOff);
        QObject::connect(m_button, &QAbstractButton::clicked, this, [this] { choseOpen(); });
    }
}

void FileListEntry::choseIndicator()
{
    // The folder is read before addPath moves the index; afterwards getCurrentPath would already
    // give the new path. addPath only records the step, and setCurrentPath then requests the
    // listing.
    const std::string current = m_browser_view->getCurrentPath();
    m_browser_view->setChosenTerminalEntry(nullptr);
    const std::string path = current + "/" + m_title;
    m_browser_view->addPath(path);
    m_browser_view->setCurrentPath(path);
}

void FileListEntry::choseOpen()
{
    // openFile takes the name from the chosen entry, so the entry has to be set first.
    m_browser_view->setChosenTerminalEntry(this);
    m_browser_view->openFile();
}

void FileListEntry::nameChosen()
{
    if (m_is_directory)
        choseIndicator();
}

void FileListEntry::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt send the matching release to this row.
    m_mouse_down = true;
    event->accept();
}

void FileListEntry::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts only if it began on this row and ended inside it, so dragging off the row
    // before letting go cancels it.
    const bool inside = m_mouse_down && rect().contains(event->position().toPoint());
    m_mouse_down = false;
    if (m_is_directory)
        m_browser_view->setChosenTerminalEntry(nullptr);
    // Stepping in replaces the rows, this one too.
    if (inside)
        nameChosen();
}

// ---- the list ---------------------------------------------------------------------------------------

FileListView::FileListView(const QRect& frame, FileBrowserView* browser, QWidget* parent)
    : QWidget(parent), m_browser_view(browser)
{
    setGeometry(frame);
}

std::vector<std::string> FileListView::ShownNames(const std::string& listing)
{
    std::vector<std::string> shown;
    // The tests use the trimmed name but the raw one is kept, since setNameFromDataSource still
    // needs the "#" to tell a folder: "#Songs#" stays as it is, while "#..#" is dropped because it
    // trims to "..".
    for (std::string& name : Registry::parseDirectoryList(listing)) {
        // A name that is no single component would leave the folder in the server path.
        const std::string trimmed = Trimmed(name);
        if (trimmed.empty() || trimmed == "." || trimmed == ".." || trimmed.find('/') != std::string::npos)
            continue;
        shown.push_back(std::move(name));
    }
    return shown;
}

void FileListView::removeRows()
{
    // A row's own button may be what asked: the rows go once the click is over.
    for (QWidget* row : m_rows) {
        // Hidden at once, because deleteLater leaves a widget on screen until the event loop runs
        // and the new rows would be laid over the old ones.
        row->hide();
        row->deleteLater();
    }
    for (QWidget* separator : m_separators) {
        separator->hide();
        separator->deleteLater();
    }
    // The pointers are dropped now, so rows() never hands out a row that is waiting to be deleted.
    m_rows.clear();
    m_separators.clear();
    if (m_cut_notice) {
        m_cut_notice->hide();
        m_cut_notice->deleteLater();
        m_cut_notice = nullptr;
    }
    if (m_notice) {
        m_notice->deleteLater();
        m_notice->hide();
        m_notice = nullptr;
    }
}

void FileListView::showNotice(const QString& text)
{
    // Overwrites the pointer to an earlier notice, so removeRows has to come first, as it does in
    // requestListing.
    m_notice = MakeLabel(QRect(20, 100, width(), 30), text, 14, Qt::AlignHCenter | Qt::AlignVCenter, this);
    m_notice->show();
}

void FileListView::initContents(const std::string& listing)
{
    // Rows are added to those already in the list from y 0 down, so the caller clears the old ones
    // with removeRows beforehand.
    const std::vector<std::string> names = ShownNames(listing);
    const size_t shown = std::min(names.size(), kMostListedRows);
    int y = 0;
    for (size_t i = 0; i < shown; ++i) {
        const std::string& name = names[i];
        auto* row = new FileListEntry(QRect(10, y, width() - 20, kRowHeight), m_browser_view, this);
        row->setNameFromDataSource(name);
        // A child added to a parent that is already visible stays hidden until it is shown.
        row->show();
        m_rows.push_back(row);
        auto* separator = new OSXRectView(QRect(0, y + kRowHeight, width(), 1), this);
        separator->show();
        m_separators.push_back(separator);
        y += kRowStep;
    }
    // Names past the bound are not dropped unsaid.
    if (shown < names.size()) {
        m_cut_notice = MakeLabel(QRect(10, y, width() - 20, kCutNoticeHeight), ListingCutText(shown, names.size()),
                                 13, Qt::AlignLeft | Qt::AlignVCenter, this);
        m_cut_notice->setWordWrap(true);
        m_cut_notice->setStyleSheet("color: #D00000");
        m_cut_notice->show();
        y += kCutNoticeHeight;
    }
    // Three rows without a cut notice leave y at 75 and make the list 125 high. The scroll area
    // takes its range from this size.
    resize(width(), y + 50);
}

// ---- the browser ------------------------------------------------------------------------------------

FileBrowserView::FileBrowserView(const QString& title, int browserType, const std::wstring& account, QWidget* parent)
    : QWidget(parent), m_browser_type(browserType), m_account(account), m_caller(std::make_shared<Caller>(this))
{
    // Set before anything is placed, since the frames below are worked out from this width and
    // height.
    resize(400, 500);
    const int w = width();
    const int h = height();
    m_back_button = new OSXButton(this);
    m_back_button->setGeometry(20, 10, 16, 20);
    m_back_button->setButtonImage(Cantavo::getImageByName("scrollshortleftactive.png"), OSXButton::kStateOff);
    m_back_button->setToolTip("Back");
    m_back_button->hide();
    connect(m_back_button, &QAbstractButton::clicked, this, [this] { goBack(); });
    const QString backText =
        browserType == kClassService ? QString::fromStdWString(account) : QStringLiteral("Quillon Music library");
    m_back_button_label = MakeLabel(QRect(45, 10, w / 2, 25), backText, 12, Qt::AlignLeft | Qt::AlignVCenter, this);
    m_back_button_label->hide();
    m_title_label = MakeLabel(QRect(0, 40, w, 30), title, 16, Qt::AlignHCenter | Qt::AlignVCenter, this);
    m_scroll_view = new QScrollArea(this);
    m_scroll_view->setGeometry(10, 65, w - 20, h - 105);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_finished_button = new QPushButton("Finished", this);
    m_finished_button->setGeometry(10, h - 35, w - 20, 30);
    connect(m_finished_button, &QPushButton::clicked, this, [this] { cancelThis(); });
    // The rows take the scroll view's inner width: its viewport is not laid
    // out before the panel is shown.
    const int listWidth = m_scroll_view->width() - 2 * m_scroll_view->frameWidth() -
                          m_scroll_view->verticalScrollBar()->sizeHint().width();
    // Created without a parent because setWidget makes the scroll area its owner.
    m_list_view = new FileListView(QRect(0, 0, listWidth, h - 105), this, nullptr);
    m_scroll_view->setWidget(m_list_view);
    // The caller has to be in place before the first request below, or its reply would have
    // nowhere to go.
    m_downloader.setBrowserCaller(m_caller);
    const std::string root = browserType == kClassService ? "vornel3/orvelles/" + Platform::Utf8FromWide(account)
                                                          : std::string(kLibraryRoot);
    if (!root.empty()) {
        // The root stays at index 0 for the view's whole life; passwordCancelled relies on finding
        // it there.
        m_paths = {root};
        m_path_index = 0;
        requestListing(root);
    }
    // Only a student file can ask for a password, so library mode has no use for the password
    // events.
    if (browserType == kClassService)
        registerListeners();
}

// Defined in this file because the unique_ptr members need the complete types of StudentReport and
// ShellListeners to delete them.
FileBrowserView::~FileBrowserView()
{
    // The listeners go with the panel, however it closed.
    deregisterListeners();
}

std::string FileBrowserView::getCurrentPath() const
{
    // The sign is tested before the cast, which would turn a negative index into a huge one. An
    // index outside the list gives an empty path.
    return m_path_index >= 0 && static_cast<size_t>(m_path_index) < m_paths.size() ? m_paths[m_path_index]
                                                                                   : std::string();
}

void FileBrowserView::addPath(const std::string& path)
{
    // Records one step down without requesting anything. From {R} at index 0, adding "R/A" makes
    // the list {R, R/A} at index 1, and the back label names R, the folder being left.
    const int i = m_path_index;
    m_path_index = i + 1;
    if (static_cast<size_t>(i) < m_paths.size())
        m_back_button_label->setText(QString::fromStdString(LastPathComponent(m_paths[i])));
    // A slot that already exists past the current one is overwritten, so the new path always lands
    // at m_path_index.
    if (m_paths.size() <= static_cast<size_t>(i + 1))
        m_paths.push_back(path);
    else
        m_paths[i + 1] = path;
    m_back_button->show();
    m_back_button_label->show();
}

void FileBrowserView::setCurrentPath(const std::string& path)
{
    // Visibility follows m_path_index, so addPath or goBack has to update the index before this
    // call. At index 0, the root, there is nothing to go back to.
    m_back_button->setVisible(m_path_index >= 1);
    m_back_button_label->setVisible(m_path_index >= 1);
    m_current_path = path;
    m_title_label->setText(QString::fromStdString(LastPathComponent(path)));
    requestListing(path);
}

void FileBrowserView::requestListing(const std::string& path)
{
    // Both the old error and the old rows go before the request, so what the list shows belongs to
    // the latest one.
    clearConnectionError();
    m_list_view->removeRows();
    m_list_view->showNotice("Connecting...");
    // A false return is reported here at once; later failures arrive through Caller.
    if (!m_downloader.getHTTPDirectoryList(path))
        tellConnectionError();
}

void FileBrowserView::goBack()
{
    // With {R, R/A, R/A/B} at index 2, the last path is erased, the index becomes 1, the back
    // label names R and R/A is listed again. At the root nothing is erased and the root is simply
    // requested once more.
    if (m_path_index > 0) {
        m_paths.erase(m_paths.begin() + m_path_index);
        --m_path_index;
        if (m_path_index >= 1) {
            m_back_button_label->setText(QString::fromStdString(LastPathComponent(m_paths[m_path_index - 1])));
        } else {
            m_back_button->hide();
            m_back_button_label->hide();
        }
    }
    setCurrentPath(getCurrentPath());
}

void FileBrowserView::setChosenTerminalEntry(FileListEntry* entry)
{
    m_chosen_terminal_entry = entry;
}

void FileBrowserView::openFile()
{
    if (!m_chosen_terminal_entry)
        return;
    // The name is copied because the row may be gone when the data arrives. m_current_path now
    // names the file, which is where receivedLibraryFile gets its name, while getCurrentPath still
    // gives the folder.
    m_chosen_name = m_chosen_terminal_entry->getTitle();
    m_current_path = getCurrentPath() + "/" + m_chosen_name;
    clearConnectionError();
    if (!m_downloader.getOnlineFileData(m_current_path))
        tellConnectionError();
}

void FileBrowserView::setReceivedDirectoryData(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return;
    m_list_view->removeRows();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() converts only when its result is stored in the string, so hasError() has to be
    // asked after this line.
    const QString text = decoder.decode(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())));
    // Bytes that are not UTF-8 list nothing.
    m_received_data = decoder.hasError() ? std::string() : text.toStdString();
    m_list_view->initContents(m_received_data);
}

void FileBrowserView::setReceivedFileData(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return;
    if (m_browser_type == kClassService)
        receivedStudentFile(data);
    else
        receivedLibraryFile(data);
}

void FileBrowserView::receivedLibraryFile(const std::vector<uint8_t>& data)
{
    // Without a current activity the data is dropped, and this is tested before the loading tab is
    // added so that no tab is left waiting.
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    if (!activity)
        return;
    LoadingTabHandle tab = ::AddLoadingTab(L"Reading...");
    const std::wstring name = Platform::WideFromUtf8(LastPathComponent(m_current_path));
    // The data, name and tab are handed over before the pending task that opens them is set.
    activity->SetReceivedFileData(data, name, tab);
    ::SetNotationPendingTask(activity, CantavoCore::Activity::kTaskOpenPendingSong);
}

void FileBrowserView::receivedStudentFile(const std::vector<uint8_t>& data)
{
    // The name is tested first, so a file with an unsuitable name is not parsed at all. That case
    // and a file that yields no report both end in the connection error.
    const std::string name = m_chosen_name;
    std::unique_ptr<StudentReport> report =
        IsStudentFileName(name) ? Registry::ReportFromFileData(data, Platform::WideFromUtf8(name)) : nullptr;
    if (!report) {
        tellConnectionError();
        return;
    }
    // The account is set before either way on, so the report carries it when it is merged and made
    // current.
    report->SetAccount(m_account);
    m_student_report = std::move(report);
    if (!m_student_report->HasPassword()) {
        adoptStudentReport();
        closeBrowser();
        return;
    }
    // The password panel gets a plain pointer; m_student_report goes on owning the report while
    // the question is open.
    const StudentReport* asked = m_student_report.get();
    m_password_panel = StudentPasswordPanel::ShowEmpty(this, QRectF(200, -500, 400, 350));
    m_password_panel->view()->configureForConfirm(asked);
    m_password_panel->view()->passwordField()->setFocus();
}

bool FileBrowserView::IsStudentFileName(const std::string& name)
{
    // "a.stu" passes. ".stu" fails for having nothing before the ending, ".a.stu" for its leading
    // dot, and "x/a.stu" for the slash. The length test also keeps the subtraction from wrapping
    // around.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".stu") == 0 && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.front() != '.';
}

void FileBrowserView::adoptStudentReport()
{
    if (!m_student_report)
        return;
    // The merge comes first, so the report is complete when it becomes current. release() then
    // gives it up and leaves m_student_report null, which makes a second call do nothing.
    m_student_report->MergeWithLocalFile();
    Registry::MakeCurrent(m_student_report.release());
}

void FileBrowserView::passwordConfirmed()
{
    // The event comes through the shell's listeners, so it is ignored unless a report is waiting
    // here.
    if (!m_student_report)
        return;
    adoptStudentReport();
    if (m_password_panel)
        m_password_panel->close();
    closeBrowser();
}

void FileBrowserView::passwordCancelled()
{
    // The unconfirmed report is thrown away without being merged or made current.
    m_student_report.reset();
    if (m_password_panel)
        m_password_panel->close();
    // Cutting the list to its first entry returns to the root from whatever depth, and the root is
    // then listed afresh.
    m_paths.resize(1);
    m_path_index = 0;
    setCurrentPath(m_paths[0]);
    if (QWidget* panel = window()) {
        panel->raise();
        panel->activateWindow();
    }
}

void FileBrowserView::tellConnectionError()
{
    // Clearing rows, notice and any earlier error first keeps repeated failures from stacking
    // labels on each other.
    m_list_view->removeRows();
    clearConnectionError();
    const QString text = m_browser_type == kClassService ? kAccountConnectionError : kConnectionError;
    // Two lines: the messages are wider than the list at this size.
    m_error_label = MakeLabel(QRect(20, 100, width() - 40, 60), text, 14,
                              Qt::AlignHCenter | Qt::AlignVCenter, this);
    m_error_label->setWordWrap(true);
    m_error_label->setStyleSheet("color: #D00000");
    m_error_label->show();
}

void FileBrowserView::clearConnectionError()
{
    if (!m_error_label)
        return;
    // Hidden now, since the deletion waits for the event loop and the text would otherwise linger
    // over the next notice.
    m_error_label->hide();
    m_error_label->deleteLater();
    m_error_label = nullptr;
}

void FileBrowserView::registerListeners()
{
    m_listeners = std::make_unique<ShellListeners>(this);
    m_listeners->listen(AppEngine::kEventPasswordConfirmed, [this] { passwordConfirmed(); });
    m_listeners->listen(AppEngine::kEventPasswordCancelled, [this] { passwordCancelled(); });
}

void FileBrowserView::deregisterListeners() { m_listeners.reset(); }

void FileBrowserView::cancelThis()
{
    // Dropped first, so that neither password event can reach the view while it is closing.
    deregisterListeners();
    closeBrowser();
}

void FileBrowserView::closeBrowser()
{
    if (m_password_panel)
        m_password_panel->close();
    // window() returns the view itself when it has no parent, and then there is no panel to close.
    // Inside a FileBrowser, closing the panel also deletes it together with this view.
    if (QWidget* panel = window(); panel && panel != this)
        panel->close();
}

// ---- the panel --------------------------------------------------------------------------------------

FileBrowser::FileBrowser(const QString& title, int browserType, const std::wstring& account, QWidget* parent)
    : QWidget(parent), m_view(new FileBrowserView(title, browserType, account, this))
{
    setWindowTitle(browserType == FileBrowserView::kMusicLibrary ? "Music Library" : QString());
    // The view has already sized itself in its constructor, so its size can be taken here.
    setFixedSize(m_view->size());
    // Closing deletes the panel, so it has to be created with new, and a pointer kept to it should
    // be one that notices the deletion, such as a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
}
