/*
 * Works out the countdown from the clock instead of counting ticks, so a late or lost tick costs
 * no accuracy. setTimeLimit comes first, then startCountdown, which sets the times and starts the
 * timer. Its listener posts tick to the main thread, where updateFromTimes changes the labels and
 * sounds the triangle once, and paintEvent draws the column from the same times. Ticks go on past
 * the limit, because the penalty grows with them, until stopCountdown or the view's end.
 */
#include "activity/questions/ui/CountdownDisplay.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"
#include "framework/timers/Timer.h"
#include "framework/timers/TimerNames.h"
#include "platform/dispatch/MainQueue.h"
#include "ui/widgets/NSLabel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int32_t kOutOfTimeNote = 81; // open triangle
constexpr int32_t kOutOfTimeVelocity = 100;
constexpr int32_t kKitInstrument = 129;
constexpr int32_t kOutOfTimeMs = 500;

NSLabel* MakeBoldLabel(const QRect& frame, double size, QWidget* parent)
{
    auto* label = new NSLabel(frame, parent);
    QFont font = label->font();
    font.setPointSizeF(size);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

void PlayOutOfTimeSound()
{
    AppEngine::MidiResource* sampler = ::GetMusicSynth();
    if (!sampler)
        return;
    const uint32_t handle = sampler->StartNote(kOutOfTimeNote, kOutOfTimeVelocity, 0, kKitInstrument,
                                               AppEngine::MidiResource::kPercussionChannel);
    if (handle == 0)
        return;
    // The sampler is asked for again: it may have gone meanwhile.
    QTimer::singleShot(kOutOfTimeMs, QCoreApplication::instance(), [handle] {
        // The application is the timer's context, not a view, so the note is stopped even if the
        // panel closes within the half second.
        if (AppEngine::MidiResource* now = ::GetMusicSynth())
            now->StopChannelNote(handle, kKitInstrument, AppEngine::MidiResource::kPercussionChannel);
    });
}

// ---- the view -----------------------------------------------------------------------------------

CountdownDisplayView::CountdownDisplayView(const QRect& frame, QWidget* parent)
    : QWidget(parent), m_self(std::make_shared<CountdownDisplayView*>(this))
{
    setGeometry(frame);
    // The labels are made once: every start gives the limit again.
    m_numerals = MakeBoldLabel(QRect(10, height() - 50, width() - 20, 30), 24, this);
    m_penalty = MakeBoldLabel(QRect(10, height() - 25, width() - 20, 25), 12, this);
    m_penalty->hide();
}

CountdownDisplayView::~CountdownDisplayView()
{
    // The timer goes first: its end waits for a tick in flight.
    m_timer.reset();
    *m_self = nullptr;
}

// Needed before each startCountdown, which resets the times but not the numerals or the seconds
// remaining. In the 90 by 280 panel the column is 50 by 200 and ends at y 220, 10 above the
// numerals.
void CountdownDisplayView::setTimeLimit(int32_t seconds)
{
    m_time_limit = seconds;
    m_fill_color = QColor(0, 0, 255);
    m_column_rect = QRectF(20, 20, width() - 40, height() - 80);
    m_numerals->setText(QString::number(seconds));
    m_seconds_remaining = static_cast<float>(seconds);
    m_whole_seconds_remaining = seconds;
    update();
}

void CountdownDisplayView::startCountdown()
{
    if (!m_timer) {
        m_timer = std::make_unique<AppEngine::Timer>();
        m_timer->SetName(AppEngine::kCountdownTimer.label);
    }
    m_start_time = m_previous_time = m_end_time = GetMilliseconds();
    m_timer->SetInterval(AppEngine::kCountdownTimer.intervalNs);
    m_timer->repeat = true;
    // Armed again at each start; updateFromTimes clears it when the time is up, so the sound plays
    // once.
    m_not_done = true;
    m_penalty->hide();
    m_current_penalty = 0;
    m_penalty_seconds = 0;
    m_penalty->setText(QStringLiteral("penalty: 0"));
    // The listener takes a weak copy, not the view. The lock and the null test run inside the
    // posted call, on the main thread, so a tick posted before the view went finds nothing to
    // call.
    std::weak_ptr<CountdownDisplayView*> self = m_self;
    m_timer->listener = AppEngine::MakeListener([self] {
        Platform::PostToMainThread([self] {
            if (std::shared_ptr<CountdownDisplayView*> held = self.lock(); held && *held)
                (*held)->tick();
        });
    });
    m_timer->Start();
    update();
}

void CountdownDisplayView::stopCountdown()
{
    if (m_timer && m_timer->IsRunning())
        m_timer->Stop();
}

bool CountdownDisplayView::isRunning() const { return m_timer && m_timer->IsRunning(); }

float CountdownDisplayView::getSecondsUsed() const
{
    // Whole-number division drops the begun second: 12,999 ms gives 12. Unlike the column, this is
    // not held at the limit.
    return static_cast<float>((m_end_time - m_start_time) / 1000);
}

void CountdownDisplayView::tick()
{
    m_previous_time = m_end_time;
    m_end_time = GetMilliseconds();
    updateFromTimes();
    update();
}

float CountdownDisplayView::usedFraction() const
{
    if (m_time_limit <= 0)
        return 1;
    const float elapsed = static_cast<float>(m_end_time - m_start_time);
    const float limit = static_cast<float>(m_time_limit) * 1000;
    return std::min(limit, elapsed) / limit;
}

void CountdownDisplayView::updateFromTimes()
{
    if (m_time_limit <= 0)
        return;
    // 1.
    const float elapsed = static_cast<float>(m_end_time - m_start_time);
    const float limit = static_cast<float>(m_time_limit) * 1000;
    const float used = std::min(limit, elapsed);
    // 2. Time up. Worked out at the tick, not at drawing: a panel that is
    // not drawn (covered, off screen) still sounds and charges.
    if (used == limit && m_not_done) {
        // std::min hands back the limit itself once the elapsed time reaches it, so comparing the
        // floats with == is exact.
        m_not_done = false;
        PlayOutOfTimeSound();
        // A rate of 0 keeps the line hidden, and that in turn skips step 4.
        if (m_points_penalty_per_second_over != 0)
            m_penalty->show();
        m_penalty_seconds = 0;
        m_current_penalty = 0;
    }
    // 3.
    const float fraction = used / limit;
    const float remaining = static_cast<float>(m_time_limit) - fraction * static_cast<float>(m_time_limit);
    // A begun second counts as a full one: 9.3 left shows 10, 0.2 shows 1, and 0 appears only when
    // the time is up.
    const int32_t whole = remaining > 0 ? static_cast<int32_t>(remaining + 1) : 0;
    m_seconds_remaining = remaining;
    if (whole != m_whole_seconds_remaining) {
        m_numerals->setText(QString::number(whole));
        m_whole_seconds_remaining = whole;
    }
    // 4.
    if (!m_penalty->isHidden()) {
        // isHidden asks only about the label itself, so this also runs while the panel is off
        // screen. With a limit of 20 s and 23,400 ms elapsed, over is 3; at 5 points a second and
        // a penalty limit of 10, the penalty is min(15, 10) = 10.
        const int32_t over = static_cast<int32_t>((elapsed - limit) / 1000);
        if (over != m_penalty_seconds) {
            m_penalty_seconds = over;
            const int32_t penalty = std::min(over * m_points_penalty_per_second_over, m_penalty_limit);
            if (penalty != m_current_penalty) {
                m_penalty->setText(QStringLiteral("penalty: ") + QString::number(penalty));
                m_current_penalty = penalty;
            }
        }
    }
}

void CountdownDisplayView::paintEvent(QPaintEvent*)
{
    // 5.
    QPainter painter(this);
    const float fraction = usedFraction();
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawRect(m_column_rect);
    // The bottom edge stays put while the top moves down: with a quarter used, a column 200 high
    // at y 20 is filled from 70 for 150, still ending at 220.
    const QRectF filled(m_column_rect.x() + 2, m_column_rect.y() + fraction * m_column_rect.height(),
                        m_column_rect.width() - 4, m_column_rect.height() - fraction * m_column_rect.height());
    if (filled.height() > 0)
        painter.fillRect(filled, m_fill_color);
}

// ---- the panel ----------------------------------------------------------------------------------

CountdownDisplay::CountdownDisplay(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Time"));
    setFixedSize(kWidth, kHeight);
    m_view = new CountdownDisplayView(QRect(0, 0, kWidth, kHeight), this);
}
