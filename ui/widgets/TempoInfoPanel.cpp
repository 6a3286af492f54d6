/*
 * Hosts one content view and hands its key events to ForwardKeyToKeyboard. The constructor alone
 * builds the content, from a process-wide maker, so a maker installed later does not fill an
 * existing panel.
 */
#include "ui/widgets/TempoInfoPanel.h"

#include "ui/widgets/KeyboardForwarding.h"

#include <QKeyEvent>

namespace {
TempoInfoPanel::ContentMaker& Maker()
{
    // Built on first use, so a maker can be installed even during another file's static
    // initialization.
    static TempoInfoPanel::ContentMaker maker;
    return maker;
}
} // namespace

void TempoInfoPanel::setContentViewMaker(ContentMaker maker) { Maker() = std::move(maker); }

bool TempoInfoPanel::canMakeContent() { return static_cast<bool>(Maker()); }

TempoInfoPanel::TempoInfoPanel(const QRect& contentRect, QWidget* parent) : QWidget(parent)
{
    resize(contentRect.size());
    if (Maker())
        m_content = Maker()(QRect(QPoint(0, 0), contentRect.size()), this);
}

bool TempoInfoPanel::performKeyEquivalent(QKeyEvent* event) { return ForwardKeyToKeyboard(event); }

void TempoInfoPanel::keyPressEvent(QKeyEvent* event) { ForwardKeyToKeyboard(event); }

void TempoInfoPanel::keyReleaseEvent(QKeyEvent* event) { ForwardKeyToKeyboard(event); }
