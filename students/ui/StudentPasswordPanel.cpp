#include "students/ui/StudentPasswordPanel.h"

#include "framework/events/EventTable.h"
#include "ui/widgets/FloatingPanels.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

StudentPasswordView::StudentPasswordView(std::function<bool(const std::wstring&)> matches, QWidget* parent)
    : QWidget(parent), m_matches(std::move(matches))
{
    resize(400, 350);
    const int w = width();
    auto* title = new QLabel("Please enter your password", this);
    title->setGeometry(0, 20, w, 24);
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet("color: #404040");
    QFont font = title->font();
    font.setPixelSize(16);
    title->setFont(font);
    m_password_text_field = new QLineEdit(this);
    m_password_text_field->setGeometry(w / 4, 70, w / 2, 24);
    m_password_text_field->setAlignment(Qt::AlignHCenter);
    // Masked from the start: others may be looking on in a lab.
    m_password_text_field->setEchoMode(QLineEdit::Password);
    connect(m_password_text_field, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    m_conceal_switch = new QCheckBox("Conceal password", this);
    m_conceal_switch->setGeometry(w / 4, 105, w / 2, 22);
    m_conceal_switch->setChecked(true);
    connect(m_conceal_switch, &QCheckBox::clicked, this, [this] { toggleConcealText(); });
    m_cancel_button = new QPushButton("Cancel", this);
    m_cancel_button->setGeometry(10, height() - 50, w - 20, 30);
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
}

void StudentPasswordView::controlTextDidChange()
{
    const std::wstring typed = getPasswordString();
    if (!typed.empty() && m_matches && m_matches(typed))
        AppEngine::FireEvent(AppEngine::kEventPasswordConfirmed);
}

void StudentPasswordView::toggleConcealText()
{
    m_conceal_text = !m_conceal_text;
    m_password_text_field->setEchoMode(m_conceal_text ? QLineEdit::Password : QLineEdit::Normal);
    m_conceal_switch->setChecked(m_conceal_text);
}

void StudentPasswordView::cancel() { AppEngine::FireEvent(AppEngine::kEventPasswordCancelled); }

std::wstring StudentPasswordView::getPasswordString() const { return m_password_text_field->text().toStdWString(); }

StudentPasswordPanel::StudentPasswordPanel(std::function<bool(const std::wstring&)> matches, QWidget* parent)
    : QWidget(parent), m_view(new StudentPasswordView(std::move(matches), this))
{
    setWindowTitle("Password");
    setFixedSize(m_view->size());
}

StudentPasswordPanel* StudentPasswordPanel::Show(std::function<bool(const std::wstring&)> matches, QWidget* near,
                                                 const QRectF& bottomLeftContent)
{
    auto* panel = new StudentPasswordPanel(std::move(matches));
    panel->setWindowFlag(Qt::WindowCloseButtonHint, false);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    FloatingPanels::ShowAt(panel, "StudentPasswordPanel", near, bottomLeftContent);
    panel->m_view->passwordField()->setFocus();
    return panel;
}
