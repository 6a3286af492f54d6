#pragma once
// What the shell's two self-drawn buttons share: the platform's button state
// as an int (-1 mixed, 0 off, 1 on) kept apart from Qt's checked flag, the
// click rule (push on/off buttons flip the state before their action, the
// momentary ones keep it), one action and no keyboard focus: a focused
// button would click on Space, which belongs to the on-screen keyboard.

#include <QAbstractButton>

#include <functional>

class StatefulButton : public QAbstractButton {
public:
    static constexpr int kStateMixed = -1;
    static constexpr int kStateOff = 0;
    static constexpr int kStateOn = 1;

    explicit StatefulButton(QWidget* parent = nullptr);

    int state() const { return m_state; }
    // Any of -1, 0, 1; another value reads as on.
    void setState(int state);

    // The action a click sends, after the state has flipped.
    void addTarget(std::function<void()> action) { m_action = std::move(action); }
    // The frame's origin.
    QPoint getOrigin() const { return pos(); }

protected:
    // Whether a click flips the state between off and on.
    virtual bool flipsOnClick() const = 0;

private:
    int m_state = kStateOff;
    std::function<void()> m_action;
};
