/*
 * Lets a student pick a file from an Orvelles account, create a new one or remove one. A listing
 * started by viewChosenAccount fills the list; loadChosenStudent then fetches the chosen file, its
 * own password is asked for if it has one, and passwordConfirmed hands the report to the Registry
 * and closes the panel. Removal runs beside this: account password, confirmation, delete request,
 * then a fresh listing. Listing and removal share m_downloader, while the file comes through the
 * Registry's downloader. m_file_name carries the chosen name across the waits of both paths.
 */
#include "students/ui/LabChooseStudentPanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "platform/strings/Utf8.h"
#include "students/ClassAccount.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/net/AccountCheck.h"
#include "students/net/Downloader.h"
#include "students/ui/LocalStudentFileBrowser.h"
#include "students/ui/StudentListScrollView.h"
#include "ui/widgets/FloatingPanels.h"

#include <QFont>
#include <QLineEdit>
#include <QPushButton>

namespace {

QFont Pixels(const QFont& base, int size, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QPushButton* Button(const QString& title, const QRect& frame, QWidget* parent)
{
    // The parent given here owns the button, so callers keep the pointer but never delete it.
    auto* button = new QPushButton(title, parent);
    button->setGeometry(frame);
    return button;
}

} // namespace

LabChooseStudentView::LabChooseStudentView(QWidget* parent) : QWidget(parent)
{
    // Sets the size first, since the layout uses width() and the panel fixes its size to the
    // view's. With w = 400 the Remove and Create buttons are 400 / 2 - 15 = 185 wide, at x = 10
    // and x = 205.
    resize(400, 600);
    const int w = width();
    auto* title = new QLabel("Choose your student file", this);
    title->setGeometry(0, 10, w, 30);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(Pixels(font(), 24));
    auto* text = new QLabel("Please choose your file or create a new one. If you need to change to a different "
                            "'Orvelles' account you can do so below.",
                            this);
    text->setGeometry(10, 45, w - 20, 80);
    text->setWordWrap(true);
    text->setFont(Pixels(font(), 14));
    m_account_name_field = new QLineEdit(this);
    m_account_name_field->setGeometry(10, 130, w - 20, 28);
    m_account_name_field->setFont(Pixels(font(), 18));
    m_account_name_field->setPlaceholderText("Orvelles account");
    // textEdited reports typing only, so the setText calls in initOrvellesName and resetToDefaults
    // do not clear the list through accountFieldChanged.
    connect(m_account_name_field, &QLineEdit::textEdited, this, [this] { accountFieldChanged(); });
    connect(m_account_name_field, &QLineEdit::editingFinished, this, [this] { accountFieldEditingEnded(); });
    m_show_namelist_button = Button("Show name list", QRect(10, 163, w - 20, 28), this);
    connect(m_show_namelist_button, &QPushButton::clicked, this, [this] { viewChosenAccount(); });
    m_student_list_view = new StudentListScrollView(QRect(10, 196, w - 20, 200), this);
    m_student_list_view->setParentView(m_student_list_view);
    m_student_list_view->setOwnerNotice([this] { setUseSelectedButtonState(true); });
    m_error_message = new QLabel(this);
    m_error_message->setTextFormat(Qt::PlainText);
    m_error_message->setGeometry(10, 400, w - 20, 50);
    m_error_message->setAlignment(Qt::AlignCenter);
    m_error_message->setWordWrap(true);
    m_error_message->setFont(Pixels(font(), 13, true));
    m_error_message->setStyleSheet("color: red");
    m_password_field = new QLineEdit(this);
    m_password_field->setGeometry(10, 455, w - 20, 28);
    m_password_field->setFont(Pixels(font(), 18));
    m_password_field->setPlaceholderText("password for this file");
    m_password_field->setEchoMode(QLineEdit::Password);
    m_password_field->hide();
    connect(m_password_field, &QLineEdit::returnPressed, this, [this] { filePasswordEntered(); });
    m_use_selected_button = Button("Use selected file", QRect(10, 490, w - 20, 28), this);
    m_use_selected_button->setEnabled(false);
    connect(m_use_selected_button, &QPushButton::clicked, this, [this] { loadChosenStudent(); });
    // Takes the same rectangle as the file's password field, which is why removeSelectedStudent
    // hides that one before showing this.
    m_orvelles_password_field = new QLineEdit(this);
    m_orvelles_password_field->setGeometry(10, 455, w - 20, 28);
    m_orvelles_password_field->setFont(Pixels(font(), 18));
    m_orvelles_password_field->setPlaceholderText("account password");
    m_orvelles_password_field->setEchoMode(QLineEdit::Password);
    m_orvelles_password_field->hide();
    connect(m_orvelles_password_field, &QLineEdit::returnPressed, this, [this] { accountPasswordEntered(); });
    m_remove_selected_button = Button("Remove selected student", QRect(10, 523, w / 2 - 15, 28), this);
    m_remove_selected_button->setEnabled(false);
    connect(m_remove_selected_button, &QPushButton::clicked, this, [this] { removeSelectedStudent(); });
    m_create_student_button = Button("Create new student file", QRect(w / 2 + 5, 523, w / 2 - 15, 28), this);
    connect(m_create_student_button, &QPushButton::clicked, this, [this] { createStudent(); });
    m_cancel_button = Button("Cancel", QRect(10, 556, w - 20, 28), this);
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { pressedCancel(); });
    m_downloader = std::make_unique<Downloader>();
    m_account_check = std::make_unique<AccountCheck>();
    // A callable member, so confirmStudentRemoval does not depend on how the answer is obtained;
    // by default the user is asked through ConfirmStudentFileDeletion.
    askToRemove = [this] { return ConfirmStudentFileDeletion(this) ? Answer::kDelete : Answer::kKeep; };
}

LabChooseStudentView::~LabChooseStudentView()
{
    // The table holds bare pointers to listeners owned by m_listeners, so they are taken out
    // before the members are destroyed.
    for (auto& [event, listener] : m_listeners)
        AppEngine::EventListenerTable::RemoveListener(event, listener.get());
    // A request under way must not reach a view that is gone.
    if (Registry* registry = Registry::Get())
        registry->getStudentFileDownloader()->setFailureHandler(nullptr);
}

void LabChooseStudentView::Listen(uint32_t event, void (LabChooseStudentView::*handler)())
{
    std::unique_ptr<AppEngine::ListenerBase> listener(AppEngine::MakeListener([this, handler] { (this->*handler)(); }));
    AppEngine::EventListenerTable::AddListener(event, listener.get());
    // Nothing is erased from here before the view goes, so a handler can clear its event's list
    // while its own listener is still running.
    m_listeners.emplace_back(event, std::move(listener));
}

// The whole list goes, as its event's requests end; the chooser's own
// listener objects stay until it goes, since one may be running.
void LabChooseStudentView::Empty(uint32_t event) { AppEngine::EventListenerTable::ClearListeners(event); }

void LabChooseStudentView::setErrorMessage(const std::wstring& message)
{
    m_error_message->setText(QString::fromStdWString(message));
}

void LabChooseStudentView::setUseSelectedButtonState(bool on)
{
    // A selection alone is not enough: on = true still leaves both buttons disabled while there is
    // no valid hub account. Passing false always disables them.
    const bool enabled = on && ClassAccount::HasValidHubAccount();
    m_use_selected_button->setEnabled(enabled);
    m_remove_selected_button->setEnabled(enabled);
}

void LabChooseStudentView::initOrvellesName(const std::wstring& account)
{
    m_account_name_string = account;
    m_account_name_field->setText(QString::fromStdWString(account));
    // With a name given, the listing starts at once; an empty one only clears the field.
    if (!account.empty())
        viewChosenAccount();
}

void LabChooseStudentView::resetToDefaults()
{
    m_use_selected_button->setEnabled(false);
    m_remove_selected_button->setEnabled(false);
    m_create_student_button->setEnabled(true);
    m_password_field->clear();
    m_password_field->hide();
    m_orvelles_password_field->clear();
    m_orvelles_password_field->hide();
    // Forgetting the confirmed password makes the next removal ask for it again.
    m_orvelles_password.clear();
    m_orvelles_password_confirmed = false;
    m_listing_notice.clear();
    setErrorMessage(L"");
    // The hub's report stays the hub's: only one downloaded here is dropped.
    DropDownloadedReport();
    m_student_list_view->empty();
    m_name_list_showing = false;
    // Typing that was never taken over is undone: the field returns to the last stored account
    // name, not to empty.
    m_account_name_field->setText(QString::fromStdWString(m_account_name_string));
}

void LabChooseStudentView::DropDownloadedReport()
{
    m_current_student_report.reset();
    // The name goes with the report because the two describe the same file. completeStudentRemoval
    // also reads it and does nothing while it is empty.
    m_file_name.clear();
}

// ---- the account's listing -------------------------------------------------------------------------

void LabChooseStudentView::viewChosenAccount()
{
    // Buttons and list are reset before the request, so nothing from the former account can be
    // used while the new listing is on its way.
    setUseSelectedButtonState(false);
    m_account_name_string = ClassAccount::Normalized(m_account_name_field->text().toStdWString());
    m_student_list_view->empty();
    m_name_list_showing = false;
    m_current_path = ClassAccount::FolderPath(m_account_name_string);
    // An empty path means the name gives no folder, so the user is told at once and nothing is
    // requested.
    if (m_current_path.empty()) {
        setErrorMessage(kUnknownAccount);
        return;
    }
    // Removes what an earlier press left behind; otherwise its listener would handle the same
    // reply a second time.
    EndListing();
    Listen(AppEngine::kEventDirectoryListReceived, &LabChooseStudentView::directoryListReceived);
    m_downloader->setMessageForDirectoryReceived(AppEngine::kEventDirectoryListReceived);
    // Ending the request drops this handler while it runs: nothing of it is used after.
    m_downloader->setFailureHandler([this] {
        LabChooseStudentView* self = this;
        self->EndListing();
        self->showConnectionFail();
    });
    // A false return means nothing was started, so the cleanup that the failure handler would do
    // is done here.
    if (!m_downloader->getHTTPDirectoryList(m_current_path)) {
        EndListing();
        showConnectionFail();
    }
}

void LabChooseStudentView::EndListing()
{
    Empty(AppEngine::kEventDirectoryListReceived);
    m_downloader->setMessageForDirectoryReceived(0);
    // The handler is shared with removal on this downloader, so it must not stay set once the
    // listing is over.
    m_downloader->setFailureHandler(nullptr);
}

void LabChooseStudentView::directoryListReceived()
{
    // After a removal its notice stays: the listing that follows shows the file gone.
    setErrorMessage(m_listing_notice.empty() ? std::wstring(L"Connected") : m_listing_notice);
    // The notice serves one listing only; the next one shows "Connected" again.
    m_listing_notice.clear();
    EndListing();
    const std::vector<uint8_t>& reply = m_downloader->getCurrentData();
    if (reply.empty())
        return;
    // The status is reduced to its class by integer division: 200 gives 2 and passes, 403 gives 4
    // and is refused. The body is checked too, for a refusal that comes with a 2xx status.
    if (ClassAccount::IsRefusal(reply) || m_downloader->getCurrentStatus() / 100 != 2) {
        setErrorMessage(kUnknownAccount);
        m_student_list_view->empty();
        m_name_list_showing = false;
        return;
    }
    // Set even if the listing turns out to hold no names, since the account itself answered. It is
    // also remembered below in that case, so a new class can start from an empty account.
    m_name_list_showing = true;
    if (m_student_list_view->fillFromListing(reply) == 0)
        setErrorMessage(kNoNames);
    ::SetOrvellesAccount(m_account_name_string);
    if (Registry* registry = Registry::Get())
        registry->setOrvellesAccount(m_account_name_string);
}

void LabChooseStudentView::accountFieldChanged()
{
    // Only the first keystroke after a listing has work to do: it clears the names, which belong
    // to the former account. Later ones return here.
    if (!m_name_list_showing)
        return;
    m_name_list_showing = false;
    m_student_list_view->empty();
    setUseSelectedButtonState(false);
}

void LabChooseStudentView::accountFieldEditingEnded()
{
    // editingFinished comes on Return and when the field loses focus, so the name is stored even
    // if "Show name list" is never pressed.
    m_account_name_string = ClassAccount::Normalized(m_account_name_field->text().toStdWString());
    m_name_list_showing = false;
    ::SetOrvellesAccount(m_account_name_string);
}

void LabChooseStudentView::showConnectionFail()
{
    // Drops a pending removal notice, so that it cannot appear on some later, unrelated listing.
    m_listing_notice.clear();
    setErrorMessage(kConnectionFailed);
}

// ---- the chosen file ------------------------------------------------------------------------------

void LabChooseStudentView::loadChosenStudent()
{
    // Withdraws the password prompt of a file loaded earlier, before another one is fetched.
    m_password_field->hide();
    StudentEntry* entry = m_student_list_view->getCurrentEntry();
    if (!entry)
        return;
    const std::string path = ClassAccount::StudentFilePath(m_account_name_string, entry->getStudentFileName());
    if (path.empty())
        return;
    // The reply comes later, so the name is kept here for studentFileDataReceived instead of being
    // read from the selection again.
    m_file_name = entry->getStudentFileName();
    Registry* registry = Registry::Get();
    if (!registry)
        return;
    // This is the Registry's downloader, not m_downloader, so a file request does not overwrite
    // the handlers of a listing. It can outlive the view, which is why the destructor clears its
    // failure handler.
    Downloader* downloader = registry->getStudentFileDownloader();
    EndFileRequest();
    Listen(AppEngine::kEventFileDataReceived, &LabChooseStudentView::studentFileDataReceived);
    downloader->setMessageForFileDataReceived(AppEngine::kEventFileDataReceived);
    downloader->setFailureHandler([this] {
        // Copied to the stack because EndFileRequest replaces this handler while it runs, and the
        // captured this goes with it.
        LabChooseStudentView* self = this;
        self->EndFileRequest();
        self->showConnectionFail();
    });
    if (!downloader->getOnlineFileData(path)) {
        EndFileRequest();
        showConnectionFail();
    }
}

void LabChooseStudentView::EndFileRequest()
{
    // The listeners are cleared even if there is no Registry; only the downloader's settings
    // depend on it.
    Empty(AppEngine::kEventFileDataReceived);
    if (Registry* registry = Registry::Get()) {
        registry->getStudentFileDownloader()->setMessageForFileDataReceived(0);
        registry->getStudentFileDownloader()->setFailureHandler(nullptr);
    }
}

void LabChooseStudentView::studentFileDataReceived()
{
    EndFileRequest();
    Registry* registry = Registry::Get();
    if (!registry)
        return;
    const Downloader* downloader = registry->getStudentFileDownloader();
    // Taken as a copy, so what follows does not depend on the downloader's own buffer.
    const std::vector<uint8_t> reply = downloader->getCurrentData();
    if (reply.empty())
        return;
    if (ClassAccount::IsRefusal(reply) || downloader->getCurrentStatus() / 100 != 2) {
        setErrorMessage(kDownloadFailed);
        return;
    }
    // Dropped before the new bytes are read: if they turn out unusable, no earlier report is left
    // for filePasswordEntered to unlock.
    m_current_student_report.reset();
    std::unique_ptr<StudentReport> report = Registry::ReportFromFileData(reply, Platform::WideFromUtf8(m_file_name));
    if (!report) {
        setErrorMessage(kDownloadFailed);
        return;
    }
    // Version 6 is turned away and 7 passes. The report is still local at this point, so an old
    // file never becomes the current one.
    if (report->GetHeaderVersion() < 7) {
        setErrorMessage(kOldFile);
        return;
    }
    m_current_student_report = std::move(report);
    ::SetOrvellesAccount(m_account_name_string);
    setErrorMessage(L"");
    // A file without a password goes straight to the hand-over. Otherwise the report waits in
    // m_current_student_report until filePasswordEntered accepts the typed text.
    if (!m_current_student_report->HasPassword()) {
        passwordConfirmed();
        return;
    }
    m_password_field->clear();
    m_password_field->show();
    m_password_field->setFocus();
}

void LabChooseStudentView::filePasswordEntered()
{
    if (!m_current_student_report)
        return;
    // A wrong password keeps the report, so the user can try again without another download.
    if (m_current_student_report->CheckPassword(m_password_field->text().toStdWString()))
        passwordConfirmed();
    else
        setErrorMessage(kWrongPassword);
}

void LabChooseStudentView::passwordConfirmed()
{
    if (!m_current_student_report)
        return;
    // Converted before m_file_name is cleared two lines down. Name and report both move into
    // locals, so the hand-over no longer depends on members of a view that is about to close.
    const std::wstring fileName = Platform::WideFromUtf8(m_file_name);
    // Leaves the member null, so a second call stops at the check above and the report is handed
    // over once.
    std::unique_ptr<StudentReport> report = std::move(m_current_student_report);
    m_file_name.clear();
    m_password_field->clear();
    m_password_field->hide();
    ::SetOrvellesName(m_account_name_string);
    ::SetOrvellesAccount(m_account_name_string);
    Registry* registry = Registry::Get();
    if (!registry)
        return;
    // Closing may delete this view: nothing of it is used after.
    registry->coordinateMatchingLocalStudentFile(fileName, std::move(report));
    registry->closeLabChooseStudentPanel();
}

// ---- removing a student's file ---------------------------------------------------------------------

void LabChooseStudentView::removeSelectedStudent()
{
    StudentEntry* entry = m_student_list_view->getCurrentEntry();
    if (!entry || entry->getStudentFileName().empty())
        return;
    // completeStudentRemoval deletes by this stored name, not by the list's current entry, because
    // a password check may come in between.
    m_file_name = entry->getStudentFileName();
    // Once the account password has been accepted, further removals go straight to the question
    // until resetToDefaults forgets it.
    if (m_orvelles_password_confirmed) {
        confirmStudentRemoval();
        return;
    }
    setErrorMessage(L"Enter account password below:");
    m_password_field->hide();
    m_orvelles_password_field->clear();
    m_orvelles_password_field->show();
    m_orvelles_password_field->setFocus();
}

void LabChooseStudentView::accountPasswordEntered()
{
    const std::wstring typed = m_orvelles_password_field->text().toStdWString();
    // Pressing Return again while a check is under way is ignored, as is an empty password.
    if (typed.empty() || m_account_check->busy())
        return;
    // The typed text is captured by value, since the field may change before the outcome arrives;
    // what gets stored is exactly what was checked.
    const bool started = m_account_check->check(m_account_name_string, typed, [this, typed](AccountCheck::Outcome outcome) {
        if (outcome == AccountCheck::Outcome::kNoConnection) {
            showConnectionFail();
            return;
        }
        if (outcome == AccountCheck::Outcome::kRefused) {
            setErrorMessage(kWrongPassword);
            return;
        }
        // Kept because the delete request sends the password again. Both members must be set
        // before confirmStudentRemoval, as completeStudentRemoval returns early without the flag.
        m_orvelles_password = typed;
        m_orvelles_password_confirmed = true;
        m_orvelles_password_field->clear();
        m_orvelles_password_field->hide();
        setErrorMessage(L"Password confirmed");
        confirmStudentRemoval();
    });
    if (!started)
        showConnectionFail();
}

void LabChooseStudentView::confirmStudentRemoval()
{
    setErrorMessage(L"");
    // Anything other than kDelete counts as a refusal and sends no request.
    if (askToRemove() == Answer::kDelete)
        completeStudentRemoval();
    else
        setErrorMessage(L"Removal cancelled");
}

void LabChooseStudentView::completeStudentRemoval()
{
    // A last guard before the delete request: without a file name or a confirmed password nothing
    // is sent.
    if (m_file_name.empty() || !m_orvelles_password_confirmed)
        return;
    m_orvelles_password_field->hide();
    EndRemoval();
    Listen(AppEngine::kEventStudentRemoved, &LabChooseStudentView::notifyStudentRemoved);
    // Together with EndRemoval, which resets the file data message, this leaves no message id from
    // an earlier request on the shared downloader.
    m_downloader->setMessageForDirectoryReceived(0);
    // Ending the request drops this handler while it runs: nothing of it is used after.
    m_downloader->setFailureHandler([this] {
        LabChooseStudentView* self = this;
        self->EndRemoval();
        self->showConnectionFail();
    });
    // If the request does not start, the listener and handler are taken back here, and the file
    // name stays stored.
    if (!m_downloader->deleteOrvellesStudent(m_account_name_string, m_file_name, m_orvelles_password)) {
        EndRemoval();
        showConnectionFail();
    }
}

void LabChooseStudentView::EndRemoval()
{
    Empty(AppEngine::kEventStudentRemoved);
    m_downloader->setMessageForFileDataReceived(0);
    m_downloader->setFailureHandler(nullptr);
}

void LabChooseStudentView::notifyStudentRemoved()
{
    EndRemoval();
    const std::vector<uint8_t>& reply = m_downloader->getCurrentData();
    // Only a body that begins with the letters OK counts as success: "OK" passes, while "O" and
    // "NO" do not. The size is tested first so that neither index reads past the end of a short
    // reply.
    if (reply.size() < 2 || reply[0] != 'O' || reply[1] != 'K') {
        setErrorMessage(kRemovalRefused);
        return;
    }
    m_file_name.clear();
    m_orvelles_password_field->hide();
    // Set before the new listing starts, because directoryListReceived shows it in place of
    // "Connected".
    m_listing_notice = L"Student was removed";
    viewChosenAccount();
    setErrorMessage(m_listing_notice);
}

// ---- the other buttons ------------------------------------------------------------------------------

void LabChooseStudentView::createStudent()
{
    // Read from the field again, so a name typed without asking for its list still applies to the
    // new file.
    m_account_name_string = ClassAccount::Normalized(m_account_name_field->text().toStdWString());
    ::SetOrvellesName(m_account_name_string);
    ::SetOrvellesAccount(m_account_name_string);
    if (Registry* registry = Registry::Get()) {
        registry->setOrvellesAccount(m_account_name_string);
        registry->askForStudentName();
    }
}

void LabChooseStudentView::pressedCancel()
{
    // The Registry does the closing, as in passwordConfirmed. Without a Registry the button does
    // nothing.
    if (Registry* registry = Registry::Get())
        registry->closeLabChooseStudentPanel();
}

// ---- the panel ----------------------------------------------------------------------------------------

LabChooseStudentPanel::LabChooseStudentPanel(QWidget* parent) : QWidget(parent), m_view(new LabChooseStudentView(this))
{
    setWindowTitle("Student file");
    setFixedSize(m_view->size());
}

LabChooseStudentPanel* LabChooseStudentPanel::Show(QWidget* near)
{
    // Makes a new panel on each call, without looking for one already open as
    // InstructorOrvellesPanel::Show does.
    auto* panel = new LabChooseStudentPanel();
    // Without the title bar's close button, the view's own way out is Cancel, which goes through
    // the Registry.
    panel->setWindowFlag(Qt::WindowCloseButtonHint, false);
    // The panel frees itself on close, together with the view it owns, so the returned pointer is
    // good only until then.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    FloatingPanels::ShowAt(panel, kPanelKind, near, QRectF(200, -350, 400, 600));
    return panel;
}
