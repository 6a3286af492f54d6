/*
 * Builds the two name dialogs from one view and turns what is typed into either the owner's
 * registered name or a new student file. Finished and a matching second password entry both lead
 * to finished(), which settles the password first, then the names, and then branches on the kind.
 * The password passes through three shared members: the pending first entry, the accepted password
 * and the confirmed flag. The names are stored or the file is made before the name event is fired.
 */
#include "students/ui/StudentNamePanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "ui/widgets/FloatingPanels.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

QLabel* Label(const QString& text, const QRect& frame, int points, QWidget* parent, bool centred = false)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setWordWrap(true);
    label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    QFont font = label->font();
    // The size is in pixels, like the fixed frames the labels must fit.
    font.setPixelSize(points);
    label->setFont(font);
    return label;
}

struct Texts {
    const char* title;
    const char* welcome;
    const char* information;
};

// The pointers are to string literals, so they stay valid after the return.
Texts TextsOf(StudentNameView::Kind kind)
{
    if (kind == StudentNameView::Kind::kOwner)
        return {"Owner name",
                "Welcome! Please provide your name below, spelled as you want it for your owner record. This can "
                "only be done once, so just Cancel if you're not ready.",
                "The name you enter will be stored as your registered name."};
    return {"Student name", "Welcome! Please provide your name below as you would like it to appear.",
            "The name you enter will become the name of your personal file on this computer."};
}

} // namespace

StudentNameView::StudentNameView(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    // The size must be set before configure(), which places everything from width() and height().
    // The two buttons hang from the bottom edge, so Cancel lies at y 320 in the owner's dialog and
    // at y 420 in the new student's.
    resize(400, kind == Kind::kOwner ? 400 : 500);
    configure();
}

void StudentNameView::configure()
{
    const int w = width();
    const int h = height();
    const Texts texts = TextsOf(m_kind);
    m_title_label = Label(texts.title, QRect(0, 10, w, 24), 16, this, true);
    Label(texts.welcome, QRect(20, 45, w - 40, 70), 14, this);
    m_student_first_name_text_field = new QLineEdit(this);
    m_student_first_name_text_field->setPlaceholderText("Your first  name");
    // At width 400 each name field is 170 wide: the first runs from 20 to 190, the last from 210
    // to 380.
    m_student_first_name_text_field->setGeometry(20, 125, w / 2 - 30, 24);
    m_student_last_name_text_field = new QLineEdit(this);
    m_student_last_name_text_field->setPlaceholderText("Your last  name");
    m_student_last_name_text_field->setGeometry(w / 2 + 10, 125, w / 2 - 30, 24);
    Label(texts.information, QRect(20, 165, w - 40, 40), 14, this);
    // The owner's dialog of this edition takes no account and no password.
    if (m_kind == Kind::kNewStudent) {
        QLabel* text = Label("A password can prevent others from accidentally using your file. The password "
                             "doesn't need to be highly secure.",
                             QRect(20, 215, w - 40, 50), 14, this);
        text->setStyleSheet("color: #404040");
        m_student_password_text_field = new QLineEdit(this);
        m_student_password_text_field->setPlaceholderText("optional password (limit 11 chars)");
        m_student_password_text_field->setGeometry(w / 4 - 20, 275, w / 2 + 40, 24);
        m_student_password_text_field->setAlignment(Qt::AlignHCenter);
        // Masked from the start: the student may be typing in a lab.
        m_student_password_text_field->setEchoMode(QLineEdit::Password);
        // textEdited comes only from the user's typing, so the setText() and clear() calls made in
        // the handlers do not run this again.
        connect(m_student_password_text_field, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
        m_conceal_switch = new QCheckBox("Conceal password", this);
        m_conceal_switch->setGeometry(w / 4 - 20, 305, w / 2 + 40, 22);
        m_conceal_switch->setChecked(true);
        connect(m_conceal_switch, &QCheckBox::clicked, this, [this] { toggleConcealPassword(); });
    }
    m_cancel_button = new QPushButton("Cancel", this);
    m_cancel_button->setGeometry(10, h - 80, w - 20, 30);
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    m_finished_button = new QPushButton("Finished", this);
    m_finished_button->setGeometry(10, h - 40, w - 20, 30);
    m_finished_button->setDefault(true);
    connect(m_finished_button, &QPushButton::clicked, this, [this] { finished(); });
    // No password typed counts as confirmed. The owner's dialog has no password field, so there
    // the flag stays true and finished() goes straight to the names.
    m_password_confirmed = true;
}

// Only the ends are cut: " -Anna-Lee- " becomes "Anna-Lee". For " Ann-" the first kept index is 1
// and the last is 3, so 3 - 1 + 1 = 3 characters are taken. A name of nothing but cut characters
// gives an empty string, and past that test the search from the end is sure to find something.
std::wstring StudentNameView::Trimmed(const std::wstring& name)
{
    static const wchar_t* kCut = L" -\n\t\r";
    const size_t first = name.find_first_not_of(kCut);
    if (first == std::wstring::npos)
        return std::wstring();
    return name.substr(first, name.find_last_not_of(kCut) - first + 1);
}

void StudentNameView::controlTextDidChange()
{
    QLineEdit* field = m_student_password_text_field;
    if (!field)
        return;
    // Whatever was confirmed before no longer fits the changed text; the branches below set the
    // flag again where it holds.
    m_password_confirmed = false;
    const QString text = field->text();
    if (text.size() > kPasswordLimit) {
        field->setText(text.left(text.size() - 1));
        return;
    }
    if (text.isEmpty()) {
        // An emptied field is as good as one never used, so finished() does not ask for a second
        // entry.
        m_password_confirmed = true;
        return;
    }
    // During the first entry nothing is pending, so this cannot match. During the second, the last
    // right character ends the dialog without a press of Finished. If both names are still
    // missing, finished() stops there, and a later press goes on with the password kept here.
    if (!m_pending_password.empty() && text.toStdWString() == m_pending_password) {
        m_password = m_pending_password;
        m_password_confirmed = true;
        finished();
    }
}

// May be called several times before it gets through: each early return leaves the dialog open
// with what has been gathered so far.
void StudentNameView::finished()
{
    if (!m_password_confirmed && m_student_password_text_field) {
        const std::wstring typed = m_student_password_text_field->text().toStdWString();
        // The first press only moves the text to the pending password and empties the field for
        // the second entry. The confirmed flag stays false, because clear() does not count as an
        // edit by the user.
        if (m_pending_password.empty()) {
            m_pending_password = typed;
            m_student_password_text_field->clear();
            m_student_password_text_field->setPlaceholderText("Please reenter password to confirm");
            return;
        }
        // The first entry stays pending, so the user has to repeat that one. An empty second entry
        // also ends here.
        if (typed != m_pending_password)
            return;
        m_password = typed;
        m_password_confirmed = true;
    }
    const std::wstring first = m_student_first_name_text_field->text().toStdWString();
    const std::wstring last = m_student_last_name_text_field->text().toStdWString();
    if (first.empty() && last.empty())
        return;
    m_first_name = Trimmed(first);
    m_last_name = Trimmed(last);
    // The space hangs on the first name, so a last name alone gets none in front of it.
    m_full_name = m_first_name + (m_first_name.empty() ? L"" : L" ") + m_last_name;
    // The raw fields can hold text and still leave nothing after trimming, such as a lone hyphen.
    if (m_full_name.empty())
        return;
    if (m_kind == Kind::kOwner) {
        // The registry gets the names before the event goes out, so a handler that reads them
        // there finds the new ones.
        Registry::Get()->setFirstName(m_first_name);
        Registry::Get()->setLastName(m_last_name);
        Registry::storeUserName(m_full_name);
        AppEngine::FireEvent(AppEngine::kEventStudentNameEntered);
        ::RightPanelCloseWithAnimation();
        return;
    }
    createNewStudentFile();
    AppEngine::FireEvent(AppEngine::kEventStudentNameEntered);
    closePanel();
}

// The report belongs to this method and is freed on return; it is passed to the registry by
// reference only after a successful save.
bool StudentNameView::createNewStudentFile()
{
    std::unique_ptr<StudentReport> report(Registry::addStudentReport(m_first_name, m_last_name, L"", m_password));
    // Only a student whose file was written may become the original user:
    // an unwritten one would hold that place for good. A failed save has
    // told the user why.
    if (!report->Save(false))
        return false;
    Registry::noteStudentFileMade(*report);
    return true;
}

// The new student's dialog closes itself, while the owner's only fires the event. Deletion waits
// for the event loop, so the view is still alive when the event is fired after the close.
void StudentNameView::cancel()
{
    if (m_kind == Kind::kNewStudent)
        closePanel();
    AppEngine::FireEvent(AppEngine::kEventStudentNameCancelled);
}

// The flag decides and the box follows it, so a direct call keeps the two in step as well.
// setChecked() does not emit clicked, so this does not call itself again.
void StudentNameView::toggleConcealPassword()
{
    m_conceal_password = !m_conceal_password;
    if (m_student_password_text_field)
        m_student_password_text_field->setEchoMode(m_conceal_password ? QLineEdit::Password : QLineEdit::Normal);
    if (m_conceal_switch)
        m_conceal_switch->setChecked(m_conceal_password);
}

// Runs inside a button's clicked signal, so the window is deleted later rather than at once; the
// button is still in use until its signal returns.
void StudentNameView::closePanel()
{
    if (QWidget* panel = window()) {
        panel->close();
        panel->deleteLater();
    }
}

StudentNamePanel::StudentNamePanel(StudentNameView::Kind kind, QWidget* parent)
    : QWidget(parent), m_view(new StudentNameView(kind, this))
{
    setWindowTitle(kind == StudentNameView::Kind::kOwner ? "Owner name" : "Student name");
    setFixedSize(m_view->size());
}

const char* StudentNamePanel::PanelKind(StudentNameView::Kind kind)
{
    return kind == StudentNameView::Kind::kOwner ? "StudentNamePanel" : "StudioNamePanel";
}

// The panel has no parent and is deleted when it closes, so the returned pointer must not be used
// after that. The heights 400 and 500 repeat those in the view's constructor and have to change
// along with them.
StudentNamePanel* StudentNamePanel::Show(StudentNameView::Kind kind, QWidget* near)
{
    auto* panel = new StudentNamePanel(kind);
    // No close button: the dialog ends by Finished or Cancel.
    panel->setWindowFlag(Qt::WindowCloseButtonHint, false);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    FloatingPanels::ShowAt(panel, PanelKind(kind), near,
                           QRectF(100, 100, 400, kind == StudentNameView::Kind::kOwner ? 400 : 500));
    panel->m_view->firstNameField()->setFocus();
    return panel;
}
