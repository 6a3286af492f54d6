/*
 * Lets an instructor list a class account's student files and read one of them. showStudentList
 * has the account and password checked, and only an accepted check starts the directory request;
 * directoryListReceived fills the list, viewChosenReport requests the chosen file and
 * reportDataReceived turns the bytes into a report window. Both requests share one downloader with
 * a single failure handler, so each start and each reply passes through EndRequest. A step that
 * fails ends in the status label, in red. The two panel classes at the end are windows around this
 * view and around a single message.
 */
#include "students/ui/InstructorOrvellesPanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "platform/strings/Utf8.h"
#include "students/ClassAccount.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/net/AccountCheck.h"
#include "students/net/Downloader.h"
#include "students/ui/ActivityScoreView.h"
#include "students/ui/StudentListScrollView.h"
#include "ui/widgets/FloatingPanels.h"

#include <QCheckBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>

namespace {

QFont Pixels(const QFont& base, int size)
{
    QFont font = base;
    font.setPixelSize(size);
    return font;
}

} // namespace

InstructorOrvellesView::InstructorOrvellesView(QWidget* parent) : QWidget(parent)
{
    // The size comes first because the layout below is computed from width() and height(), and
    // InstructorOrvellesPanel fixes its own size to it. With w = 500 the two fields are 500 / 2 -
    // 15 = 235 wide, at x = 10 and x = 255, which leaves a gap of 10 between them and a margin of
    // 10 on each side.
    resize(500, 700);
    const int w = width();
    auto* title = new QLabel("View student reports", this);
    title->setGeometry(0, 10, w, 30);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(Pixels(font(), 20));
    auto* text = new QLabel("Orvelles is Quillon's free cloud connection for students using the program for class. "
                            "If your students have connected to a orvelles account you can use this panel to view "
                            "their progress.",
                            this);
    text->setGeometry(10, 45, w - 20, 60);
    text->setWordWrap(true);
    text->setFont(Pixels(font(), 13));
    m_account_field = new QLineEdit(QString::fromStdWString(ClassAccount::HubAccount()), this);
    m_account_field->setGeometry(10, 110, w / 2 - 15, 26);
    m_account_field->setPlaceholderText("Orvelles account name (lowercase)");
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // does not touch the Orvelles state.
    connect(m_account_field, &QLineEdit::textEdited, this, [this] { accountFieldChanged(); });
    m_password_field = new QLineEdit(this);
    m_password_field->setGeometry(w / 2 + 5, 110, w / 2 - 15, 26);
    m_password_field->setPlaceholderText("account password");
    // Masked from the start: students may be looking on.
    m_password_field->setEchoMode(QLineEdit::Password);
    connect(m_password_field, &QLineEdit::returnPressed, this, [this] { showStudentList(); });
    m_conceal_switch = new QCheckBox("Conceal password", this);
    m_conceal_switch->setGeometry(w / 2 + 5, 140, w / 2 - 15, 22);
    m_conceal_switch->setChecked(true);
    connect(m_conceal_switch, &QCheckBox::clicked, this, [this] { toggleConcealPassword(); });
    m_show_list_button = new QPushButton("Show student list", this);
    m_show_list_button->setGeometry(10, 168, w - 20, 28);
    connect(m_show_list_button, &QPushButton::clicked, this, [this] { showStudentList(); });
    m_student_list_view = new StudentListScrollView(QRect(10, 200, w - 20, 160), this);
    m_student_list_view->setParentView(m_student_list_view);
    // The notice looks up m_view_report_button when it runs, not when it is set, so the button may
    // be created further down.
    m_student_list_view->setOwnerNotice([this] { m_view_report_button->setEnabled(true); });
    m_status_label = new QLabel(this);
    // It shows the student's name as the downloaded file gives it.
    m_status_label->setTextFormat(Qt::PlainText);
    m_status_label->setGeometry(10, 362, w - 20, 40);
    m_status_label->setWordWrap(true);
    m_status_label->setAlignment(Qt::AlignCenter);
    m_view_report_button = new QPushButton("View report for chosen student", this);
    m_view_report_button->setGeometry(10, 404, w - 20, 28);
    m_view_report_button->setEnabled(false);
    connect(m_view_report_button, &QPushButton::clicked, this, [this] { viewChosenReport(); });
    auto* cancelButton = new QPushButton("Cancel", this);
    cancelButton->setGeometry(10, height() - 38, w - 20, 28);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    m_check = std::make_unique<AccountCheck>();
    m_downloader = std::make_unique<Downloader>();
}

InstructorOrvellesView::~InstructorOrvellesView()
{
    // The event table holds raw pointers to listeners that m_listeners owns, so they must leave
    // the table before the vector frees them.
    for (auto& [event, listener] : m_listeners)
        AppEngine::EventListenerTable::RemoveListener(event, listener.get());
}

void InstructorOrvellesView::Listen(uint32_t event, void (InstructorOrvellesView::*handler)())
{
    // The unique_ptr takes ownership of the new listener; the table gets only the bare pointer.
    // The entry stays in m_listeners until the view goes, so a handler may end its own request
    // without its listener being freed under it.
    std::unique_ptr<AppEngine::ListenerBase> listener(AppEngine::MakeListener([this, handler] { (this->*handler)(); }));
    AppEngine::EventListenerTable::AddListener(event, listener.get());
    m_listeners.emplace_back(event, std::move(listener));
}

void InstructorOrvellesView::EndRequest(uint32_t event)
{
    // Clears every listener of the event, not just this view's. Resetting both message ids and the
    // failure handler leaves nothing of the previous request on the shared downloader, whichever
    // of the two requests it was.
    AppEngine::EventListenerTable::ClearListeners(event);
    m_downloader->setMessageForDirectoryReceived(0);
    m_downloader->setMessageForFileDataReceived(0);
    m_downloader->setFailureHandler(nullptr);
}

void InstructorOrvellesView::setStatus(const std::wstring& text, bool red)
{
    // The colour is kept as a flag too, so statusIsRed need not read the style sheet. An empty
    // style sheet gives the label its normal colour back.
    m_status_red = red;
    m_status_label->setStyleSheet(red ? "color: red" : "");
    m_status_label->setText(QString::fromStdWString(text));
}

void InstructorOrvellesView::accountFieldChanged() { ::SetUseOrvellesState(!m_account_field->text().isEmpty()); }

void InstructorOrvellesView::toggleConcealPassword()
{
    m_password_field->setEchoMode(m_conceal_switch->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

void InstructorOrvellesView::cancel()
{
    // Closes the top-level window that holds the view, not the view alone. A panel made by
    // InstructorOrvellesPanel::Show deletes itself on close and takes the view with it.
    if (QWidget* panel = window())
        panel->close();
}

void InstructorOrvellesView::showStudentList()
{
    // viewChosenReport builds its path from this stored name and not from the field, so text typed
    // after the listing does not redirect a download.
    m_account = ClassAccount::Normalized(m_account_field->text().trimmed().toStdWString());
    if (m_account.empty()) {
        setStatus(kNoAccount, true);
        return;
    }
    // The old names and the button go before anything is sent, so an entry of the former list
    // cannot be opened under the new account name.
    m_student_list_view->empty();
    m_view_report_button->setEnabled(false);
    const std::wstring password = m_password_field->text().toStdWString();
    // The outcome arrives through the callback. The two failures return early, and what falls
    // through is the accepted case, which alone goes on to request the listing.
    const bool started = m_check->check(m_account, password, [this](AccountCheck::Outcome outcome) {
        if (outcome == AccountCheck::Outcome::kNoConnection) {
            setStatus(kNoConnection, true);
            return;
        }
        if (outcome == AccountCheck::Outcome::kRefused) {
            setStatus(kRefused, true);
            return;
        }
        setStatus(L"Connected", false);
        // Ending first drops the listener of an earlier press; without it, a second press would
        // leave two listeners and the reply would be handled twice.
        EndRequest(AppEngine::kEventDirectoryListReceived);
        Listen(AppEngine::kEventDirectoryListReceived, &InstructorOrvellesView::directoryListReceived);
        m_downloader->setMessageForDirectoryReceived(AppEngine::kEventDirectoryListReceived);
        // Ending the request drops this handler while it runs: nothing of it is used after.
        m_downloader->setFailureHandler([this] {
            InstructorOrvellesView* self = this;
            self->EndRequest(AppEngine::kEventDirectoryListReceived);
            self->setStatus(kNoConnection, true);
        });
        // A false return means the request did not start, so the listener and handlers just set
        // are taken back here.
        if (!m_downloader->getHTTPDirectoryList(ClassAccount::FolderPath(m_account))) {
            EndRequest(AppEngine::kEventDirectoryListReceived);
            setStatus(kNoConnection, true);
        }
    });
    // An account that is no name of the service, an empty password or no
    // server: nothing was sent.
    if (!started)
        setStatus(kRefused, true);
}

void InstructorOrvellesView::directoryListReceived()
{
    EndRequest(AppEngine::kEventDirectoryListReceived);
    const std::vector<uint8_t>& reply = m_downloader->getCurrentData();
    // Integer division keeps the status class: 200 and 204 give 2 and pass, 404 gives 4 and is
    // refused. The body is tested as well, so a refusal sent with a 2xx status is still caught.
    if (ClassAccount::IsRefusal(reply) || m_downloader->getCurrentStatus() / 100 != 2) {
        setStatus(kRefused, true);
        return;
    }
    m_student_list_view->fillFromListing(reply);
}

void InstructorOrvellesView::viewChosenReport()
{
    StudentEntry* entry = m_student_list_view->getCurrentEntry();
    if (!entry)
        return;
    // An empty path means no usable file path could be formed; the press then does nothing and the
    // status stays as it was.
    const std::string path = ClassAccount::StudentFilePath(m_account, entry->getStudentFileName());
    if (path.empty())
        return;
    EndRequest(AppEngine::kEventFileDataReceived);
    Listen(AppEngine::kEventFileDataReceived, &InstructorOrvellesView::reportDataReceived);
    m_downloader->setMessageForFileDataReceived(AppEngine::kEventFileDataReceived);
    m_downloader->setFailureHandler([this] {
        // The pointer is copied to the stack because EndRequest replaces the handler that is
        // running, and its captured this goes with it.
        InstructorOrvellesView* self = this;
        self->EndRequest(AppEngine::kEventFileDataReceived);
        self->setStatus(kNoConnection, true);
    });
    if (!m_downloader->getOnlineFileData(path)) {
        EndRequest(AppEngine::kEventFileDataReceived);
        setStatus(kNoConnection, true);
    }
}

void InstructorOrvellesView::reportDataReceived()
{
    EndRequest(AppEngine::kEventFileDataReceived);
    const std::vector<uint8_t> reply = m_downloader->getCurrentData();
    StudentEntry* entry = m_student_list_view->getCurrentEntry();
    std::unique_ptr<StudentReport> report;
    // A refusal, a status outside 2xx, a missing selection and bytes that cannot be read as a
    // report all leave report null, and so share one message below.
    if (!ClassAccount::IsRefusal(reply) && m_downloader->getCurrentStatus() / 100 == 2 && entry)
        report = Registry::ReportFromFileData(reply, Platform::WideFromUtf8(entry->getStudentFileName()));
    if (!report) {
        setStatus(kDownloadFailed, true);
        return;
    }
    // Version 6 stops here and 7 passes. This return and the one above come before the old window
    // is touched, so a failed download leaves the report shown earlier in place.
    if (report->GetHeaderVersion() < 7) {
        setStatus(kOldFile, true);
        return;
    }
    setStatus(report->GetFullName(), false);
    // The rows go before the report they read.
    delete m_report_view;
    m_report_view = nullptr;
    m_student_report = std::move(report);
    m_report_view = new StudentReportRowsView(m_student_report.get(), false, nullptr);
    // Closing the window must only hide it: m_report_view keeps pointing to it and the next
    // download deletes it.
    m_report_view->setAttribute(Qt::WA_DeleteOnClose, false);
    m_report_view->setWindowTitle(QString::fromStdWString(m_student_report->GetFullName()));
    m_report_view->resize(520, 400);
    // Qt::Tool keeps it a separate window although the view is its parent. setParent hides a
    // widget, so show() has to come after it.
    m_report_view->setParent(this, Qt::Tool);
    m_report_view->reload();
    m_report_view->show();
}

// ---- the panels ----------------------------------------------------------------------------------------

InstructorOrvellesPanel::InstructorOrvellesPanel(QWidget* parent)
    : QWidget(parent), m_view(new InstructorOrvellesView(this))
{
    setWindowTitle("Class Reports");
    setFixedSize(m_view->size());
}

InstructorOrvellesPanel* InstructorOrvellesPanel::Show(QWidget* near)
{
    // An open panel of this kind is raised and returned, and near is then not used. Otherwise a
    // new one is made, which deletes itself when closed, so callers must not delete it or keep the
    // pointer past that.
    if (auto* open = dynamic_cast<InstructorOrvellesPanel*>(FloatingPanels::OpenPanel(kPanelKind))) {
        open->raise();
        return open;
    }
    auto* panel = new InstructorOrvellesPanel();
    panel->setAttribute(Qt::WA_DeleteOnClose);
    FloatingPanels::ShowAt(panel, kPanelKind, near, QRectF(150, -300, 500, 700));
    return panel;
}

OrvellesMessagePanel::OrvellesMessagePanel(const QString& from, const QString& date, const QString& message,
                                           QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle("Message");
    setFixedSize(200, 300);
    const int w = width();
    QFont font = this->font();
    font.setPixelSize(14);
    m_from = new QLabel("From: " + from, this);
    m_from->setGeometry(10, 30, w - 30, 30);
    m_date = new QLabel("Date: " + date, this);
    m_date->setGeometry(10, 60, w - 30, 30);
    m_message = new QLabel(message, this);
    m_message->setGeometry(10, 90, w - 30, 200);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The message's texts come from the student file as they are.
    for (QLabel* label : {m_from, m_date, m_message}) {
        // Plain text stops Qt from guessing the format: a message containing <b> shows those
        // characters instead of turning bold.
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
    }
}
