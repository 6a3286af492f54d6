#pragma once
// The floating message panel: one message text with the hint "esc closes
// this window" under it. Esc closes it; other keys go to the on-screen
// keyboard, so playing goes on while it floats.

#include <QString>
#include <QWidget>

class NSLabel;

class MessageInfoView : public QWidget {
public:
    explicit MessageInfoView(const QRect& frame, QWidget* parent = nullptr);
    // Shows the text in place of the one shown before.
    void setMessage(const QString& text);
    bool hasMessage() const { return true; }
    NSLabel* messageLabel() const { return m_message; }
    NSLabel* hintLabel() const { return m_hint; }

private:
    NSLabel* m_message = nullptr;
    NSLabel* m_hint = nullptr;
};

class MessagePanel : public QWidget {
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 150;
    explicit MessagePanel(QWidget* parent = nullptr);
    void setMessage(const QString& text) { m_content->setMessage(text); }
    MessageInfoView* contentView() const { return m_content; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void forwardKey(QKeyEvent* event);
    MessageInfoView* m_content = nullptr;
};
