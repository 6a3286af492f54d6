/*
 * Runs a password dialog in one of two modes, chosen by which configure method is called on the
 * empty view. In confirm mode a callback judges the typed text, and the result goes out as an
 * event while the panel stays open. In entry mode the view holds a report, asks for the new
 * password twice, writes it to the report, saves and closes. Both modes share the first field and
 * the conceal switch; controls of the mode not chosen stay null, which the shared methods test
 * for.
 */
#include "students/ui/StudentPasswordPanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "ui/widgets/FloatingPanels.h"

#include <QCheckBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr const char* kEntryExplanation =
    "A password for your personal file is optional. It is only useful if you are in a school that uses Tirelo "
    "Cantavo or Kestrano in its computer lab. In that case a password can keep students in the lab from "
    "accidentally choosing your file. \n If you want to use a password it doesn't need to be highly secure, just "
    "easy to remember.";

// The parent must already have its final width, since the title is centred across it.
QLabel* MakeTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    // The entry mode's title is the student's name, as a file gave it.
    title->setTextFormat(Qt::PlainText);
    title->setGeometry(0, 20, parent->width(), 24);
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet("color: #404040");
    QFont font = title->font();
    font.setPixelSize(16);
    title->setFont(font);
    return title;
}

} // namespace

// Sized here because the configure methods place their controls from width() and height().
StudentPasswordView::StudentPasswordView(QWidget* parent) : QWidget(parent) { resize(400, 350); }

// At width 400 the field is 200 wide and starts at x 100. The caller keeps the pointer; the view
// owns the field.
QLineEdit* StudentPasswordView::makePasswordField(int y)
{
    auto* field = new QLineEdit(this);
    field->setGeometry(width() / 4, y, width() / 2, 24);
    field->setAlignment(Qt::AlignHCenter);
    // Masked from the start: others may be looking on in a lab.
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// Shared by all the confirm variants, which differ only in title and check. It makes new controls
// each time, so a view is configured once.
void StudentPasswordView::buildConfirm(const QString& title, Check check)
{
    m_check = std::move(check);
    const int w = width();
    m_title_label = MakeTitle(title, this);
    m_password_text_field = makePasswordField(70);
    connect(m_password_text_field, &QLineEdit::returnPressed, this, [this] { confirm(); });
    // The message label is made just below; the handler needs it only once the user types.
    connect(m_password_text_field, &QLineEdit::textEdited, this, [this] { m_message_label->hide(); });
    m_message_label = new QLabel(kIncorrectMessage, this);
    m_message_label->setGeometry(0, 100, w, 20);
    m_message_label->setAlignment(Qt::AlignHCenter);
    m_message_label->setStyleSheet("color: #C00000");
    // Besides hiding the label, this marks it as hidden on purpose, and showControls() leaves such
    // controls alone.
    m_message_label->hide();
    m_conceal_switch = new QCheckBox("Conceal password", this);
    m_conceal_switch->setGeometry(w / 4, 125, w / 2, 22);
    m_conceal_switch->setChecked(true);
    connect(m_conceal_switch, &QCheckBox::clicked, this, [this] { toggleConcealText(); });
    m_ok_button = new QPushButton("OK", this);
    m_ok_button->setGeometry(10, height() - 90, w - 20, 30);
    connect(m_ok_button, &QPushButton::clicked, this, [this] { confirm(); });
    m_cancel_button = new QPushButton("Cancel", this);
    m_cancel_button->setGeometry(10, height() - 50, w - 20, 30);
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    showControls();
}

// The attribute tested is set by any explicit show or hide. So a control that was never told
// either way is shown, while the error message and the second password field stay hidden until
// needed.
void StudentPasswordView::showControls()
{
    // Controls made after the panel is on screen show only when told.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->testAttribute(Qt::WA_WState_ExplicitShowHide))
            control->show();
}

// The check keeps the bare report pointer, so the report must live as long as the view can still
// confirm. With a null report every password is refused.
void StudentPasswordView::configureForConfirm(const StudentReport* report)
{
    configureForConfirmWith([report](const std::wstring& typed) { return report && report->CheckPassword(typed); });
}

void StudentPasswordView::configureForConfirmWith(Check check)
{
    buildConfirm("Please enter your password", std::move(check));
}

void StudentPasswordView::configureForOrvellesConfirm(Check check)
{
    buildConfirm("Please enter the password for this account", std::move(check));
}

// Setting the report is what marks entry mode: finished() does nothing without it, and Esc uses it
// to choose between closing and cancelling. The view does not own the report, which must outlive
// the dialog.
void StudentPasswordView::configureForEntry(StudentReport* report)
{
    m_entry_report = report;
    const int w = width();
    m_title_label = MakeTitle(QString::fromStdWString(Registry::getUserName()), this);
    auto* explanation = new QLabel(QString(kEntryExplanation), this);
    explanation->setGeometry(20, 50, w - 40, 120);
    explanation->setWordWrap(true);
    QFont font = explanation->font();
    font.setPixelSize(15);
    explanation->setFont(font);
    // Empty: the file keeps no password that could be shown.
    m_password_text_field = makePasswordField(180);
    connect(m_password_text_field, &QLineEdit::returnPressed, this, [this] { finished(); });
    m_conceal_switch = new QCheckBox("Conceal password", this);
    m_conceal_switch->setGeometry(w / 4, 208, w / 2, 22);
    m_conceal_switch->setChecked(true);
    connect(m_conceal_switch, &QCheckBox::clicked, this, [this] { toggleConcealText(); });
    m_confirm_label = new QLabel("Please enter it again to confirm:", this);
    m_confirm_label->setGeometry(0, 235, w, 20);
    m_confirm_label->setAlignment(Qt::AlignHCenter);
    m_confirm_label->hide();
    m_password_reenter_field = makePasswordField(258);
    // Has to come before showControls(), which would otherwise show the second field from the
    // start. finished() brings it up together with its label.
    m_password_reenter_field->hide();
    connect(m_password_reenter_field, &QLineEdit::textEdited, this, [this] { reenterTextDidChange(); });
    m_cancel_button = new QPushButton("Cancel", this);
    m_cancel_button->setGeometry(10, height() - 50, w / 2 - 15, 30);
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    m_finished_button = new QPushButton("Finished", this);
    m_finished_button->setGeometry(w / 2 + 5, height() - 50, w / 2 - 15, 30);
    connect(m_finished_button, &QPushButton::clicked, this, [this] { finished(); });
    showControls();
}

// Called by both Return and OK. A right password only fires the event; the panel is not closed
// here.
void StudentPasswordView::confirm()
{
    if (!m_check || !m_password_text_field)
        return;
    const std::wstring typed = getPasswordString();
    // An empty text never matches, whatever the check would say of it.
    if (!typed.empty() && m_check(typed)) {
        AppEngine::FireEvent(AppEngine::kEventPasswordConfirmed);
        return;
    }
    // clear() does not emit textEdited, so the message shown next is not hidden again at once. It
    // goes when the user starts to type the next try.
    m_password_text_field->clear();
    m_message_label->show();
}

void StudentPasswordView::finished()
{
    if (!m_entry_report)
        return;
    const std::wstring typed = getPasswordString();
    if (typed.empty()) {
        // No password wanted: the file loses the one it had.
        storePasswordAndClose(std::wstring());
        return;
    }
    // A password that is not empty is not stored on the first press, which only opens the second
    // field. From there reenterTextDidChange() takes over; pressing again before the two match
    // just puts the focus back.
    if (!m_confirmed) {
        m_confirm_label->show();
        m_password_reenter_field->show();
        m_password_reenter_field->setFocus();
        return;
    }
    AppEngine::FireEvent(AppEngine::kEventPasswordConfirmed);
    storePasswordAndClose(typed);
}

// Runs at each edit of the second field. With "cat" in the first field, "c" and "ca" do nothing
// and "cat" stores the password and closes the dialog, with no further press. An empty first field
// never matches, so removing a password goes through finished() instead.
void StudentPasswordView::reenterTextDidChange()
{
    const std::wstring typed = getPasswordString();
    if (typed.empty() || m_password_reenter_field->text().toStdWString() != typed)
        return;
    m_confirmed = true;
    storePasswordAndClose(typed);
}

// An empty string is a valid argument here and takes the password away. Without a report nothing
// is stored, but the panel still closes.
void StudentPasswordView::storePasswordAndClose(const std::wstring& password)
{
    if (m_entry_report) {
        m_entry_report->SetPassword(password);
        m_entry_report->Save(true);
    }
    closePanel();
}

// The current report is saved first, while it can still be fetched as the current one. Then the
// registry is left with no current student and the shown name is emptied.
void StudentPasswordView::signOut()
{
    if (StudentReport* current = ::GetStudentReport())
        current->Save(true);
    Registry::MakeCurrent(nullptr);
    Registry::ShowStudentName(std::wstring());
    closePanel();
}

// A panel opened by ShowEmpty() deletes itself on closing. Qt puts that off to the event loop, so
// the handlers that end in this call can still return through the view.
void StudentPasswordView::closePanel()
{
    if (QWidget* panel = window())
        panel->close();
}

// Both fields follow one flag, so the second entry is never readable while the first is masked. In
// confirm mode the second field is null and is skipped.
void StudentPasswordView::toggleConcealText()
{
    m_conceal_text = !m_conceal_text;
    const QLineEdit::EchoMode mode = m_conceal_text ? QLineEdit::Password : QLineEdit::Normal;
    for (QLineEdit* field : {m_password_text_field, m_password_reenter_field})
        if (field)
            field->setEchoMode(mode);
    if (m_conceal_switch)
        m_conceal_switch->setChecked(m_conceal_text);
}

void StudentPasswordView::cancel() { AppEngine::FireEvent(AppEngine::kEventPasswordCancelled); }

// A line edit does not use Esc and passes it on to the view, so this works while a field has the
// focus. Before any configure call there is no Cancel button, and the key takes its normal course.
void StudentPasswordView::keyPressEvent(QKeyEvent* event)
{
    // The panel has no close box: Esc is the way out, so the opener never waits for ever.
    if (event->key() == Qt::Key_Escape && m_cancel_button) {
        // In entry mode Esc closes without storing, so the file keeps the password it had. In
        // confirm mode the cancel event is fired, since the opener waits for an answer.
        if (m_entry_report)
            closePanel();
        else
            cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Without a field the text is empty, which confirm() treats as no match.
std::wstring StudentPasswordView::getPasswordString() const
{
    return m_password_text_field ? m_password_text_field->text().toStdWString() : std::wstring();
}

StudentPasswordPanel::StudentPasswordPanel(QWidget* parent) : QWidget(parent), m_view(new StudentPasswordView(this))
{
    setWindowTitle("Password");
    setFixedSize(m_view->size());
}

// The panel comes up blank; the caller must then call one of the view's configure methods, whose
// controls are shown by showControls(). The pointer is good only until the panel closes.
StudentPasswordPanel* StudentPasswordPanel::ShowEmpty(QWidget* near, const QRectF& bottomLeftContent)
{
    auto* panel = new StudentPasswordPanel;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    FloatingPanels::ShowAt(panel, kPanelKind, near, bottomLeftContent);
    // Only Cancel or OK end it. Showing it as a floating panel gives every
    // panel a close button, so the hint goes after, and a change of window
    // flags hides a window until it is shown again.
    panel->setWindowFlag(Qt::WindowCloseButtonHint, false);
    panel->show();
    return panel;
}

StudentPasswordPanel* StudentPasswordPanel::Show(StudentPasswordView::Check check, QWidget* near,
                                                 const QRectF& bottomLeftContent)
{
    StudentPasswordPanel* panel = ShowEmpty(near, bottomLeftContent);
    // Must come before the focus call, because passwordField() is null until the view is
    // configured.
    panel->m_view->configureForConfirmWith(std::move(check));
    panel->m_view->passwordField()->setFocus();
    return panel;
}
