/*
 * Turns the current beat and the beats per measure into the geometry of a child widget that marks
 * the beat. Whatever changes either number or the size calls placeMarker, which works the place
 * out afresh; paintEvent draws only the background, dividers and border.
 */
#include "app/widgets/BeatCounterView.h"

#include "ui/widgets/ViewTag.h"

#include <QPainter>

BeatCounterView::BeatCounterView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    hide();
    m_counter_view = new QWidget(this);
    m_counter_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_counter_view->setAutoFillBackground(true);
    QPalette shade = m_counter_view->palette();
    shade.setColor(QPalette::Window, QColor(40, 60, 110, 220));
    m_counter_view->setPalette(shade);
    placeMarker();
}

void BeatCounterView::begin(int32_t /*beatsPerMeasure*/, bool /*reverse*/)
{
    m_current_measure_beat = 0;
    placeMarker();
    show();
    raise();
}

void BeatCounterView::changeBeat()
{
    if (isHidden())
        return;
    // With 4 beats the count runs 0, 1, 2, 3, 4, then 1 again; 0 stands only before the first
    // beat.
    m_current_measure_beat = m_current_measure_beat < beatsCounted() ? m_current_measure_beat + 1 : 1;
    placeMarker();
}

void BeatCounterView::setBeatsPerMeasure(int32_t count)
{
    m_beats_per_measure = count;
    // Going from 6 beats to 3 while on beat 5 puts the count at 3, so the next change wraps to 1.
    if (m_current_measure_beat > beatsCounted())
        m_current_measure_beat = beatsCounted();
    placeMarker();
}

void BeatCounterView::setTag(int32_t tag)
{
    m_tag = tag;
    ViewTag::Set(this, tag);
}

void BeatCounterView::placeMarker()
{
    // Single precision, as the beat's place is measured.
    const float beatWidth = static_cast<float>(width()) / static_cast<float>(beatsCounted());
    // Beats 0 and 1 share the first place. In a strip 400 wide with 4 beats, beat 3 starts at x
    // 200 and is 100 wide.
    const int beat = m_current_measure_beat > 0 ? m_current_measure_beat - 1 : 0;
    m_counter_view->setGeometry(static_cast<int>(beatWidth * static_cast<float>(beat)), 0,
                                static_cast<int>(beatWidth), height());
}

void BeatCounterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMarker();
}

void BeatCounterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(200, 210, 230, 200));
    painter.setPen(QColor(40, 60, 110));
    const float beatWidth = static_cast<float>(width()) / static_cast<float>(beatsCounted());
    // Truncated as in placeMarker, so each divider falls on the marker's left edge.
    for (int beat = 1; beat < beatsCounted(); ++beat) {
        const int x = static_cast<int>(beatWidth * static_cast<float>(beat));
        painter.drawLine(x, 0, x, height());
    }
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
