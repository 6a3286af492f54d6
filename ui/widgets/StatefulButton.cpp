/*
 * Handles Qt's clicked signal in one place: the state flips first if the subclass asks for it,
 * then the action runs.
 */
#include "ui/widgets/StatefulButton.h"

StatefulButton::StatefulButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Mixed goes to on, as off does.
        if (flipsOnClick())
            setState(m_state == kStateOn ? kStateOff : kStateOn);
        if (m_action)
            m_action();
    });
}

void StatefulButton::setState(int state)
{
    m_state = state == kStateMixed || state == kStateOff ? state : kStateOn;
    update();
}
