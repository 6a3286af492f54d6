/*
 * Lays out a message over a fixed hint and routes the keys typed into the window that holds them.
 * Press and release both pass through forwardKey, which hands them to the hub's keyboard view;
 * Escape is kept back from it.
 */
#include "app/widgets/MessagePanel.h"

#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace {

NSLabel* MakeLabel(const QRect& frame, double size, QWidget* parent)
{
    auto* label = new NSLabel(frame, parent);
    label->setFontSize(size);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

MessageInfoView::MessageInfoView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    const int w = width();
    const int hintY = height() - 40;
    // The message ends where the hint begins, so a long one never runs under it.
    m_message = MakeLabel(QRect(10, 10, w - 20, std::min(110, hintY - 10)), 14, this);
    m_hint = MakeLabel(QRect(0, hintY, w, 30), 12, this);
    m_hint->setText(QStringLiteral("esc closes this window"));
}

void MessageInfoView::setMessage(const QString& text)
{
    m_message->setText(text.isNull() ? QStringLiteral("") : text);
}

MessagePanel::MessagePanel(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    // Closing also deletes the panel, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Melvane"));
    setFixedSize(kWidth, kHeight);
    m_content = new MessageInfoView(QRect(0, 0, kWidth, kHeight), this);
}

void MessagePanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    forwardKey(event);
}

void MessagePanel::keyReleaseEvent(QKeyEvent* event)
{
    // The Escape press never reached the keyboard, so its release is dropped too.
    if (event->key() != Qt::Key_Escape)
        forwardKey(event);
}

void MessagePanel::forwardKey(QKeyEvent* event)
{
    if (QWidget* keyboard = Cantavo::cantavo()->keyboardView()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                       event->count());
        // sendEvent delivers at once and takes no ownership, so the copy can live on the stack.
        QApplication::sendEvent(keyboard, &copy);
        return;
    }
    event->ignore();
}
