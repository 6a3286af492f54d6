#pragma once
// The countdown of a timed question: a floating panel with a blue column that
// empties as the time limit runs out, the whole seconds left in large
// numerals and, once the time is up, the points penalty growing with every
// further second. A 50 ms timer ticks on a worker thread and only posts to
// the main thread, where the times, labels and drawing change.

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <memory>

class NSLabel;

namespace AppEngine {
class Timer;
}

class CountdownDisplayView : public QWidget {
public:
    explicit CountdownDisplayView(const QRect& frame, QWidget* parent = nullptr);
    ~CountdownDisplayView() override;

    void setTimeLimit(int32_t seconds);
    void setPointsPenalty(int32_t points) { m_points_penalty_per_second_over = points; }
    void setPenaltyLimit(int32_t points) { m_penalty_limit = points; }
    // From the full time, with the penalty line hidden at "penalty: 0".
    void startCountdown();
    // The panel keeps its last drawing.
    void stopCountdown();
    bool isRunning() const;
    // Both as of the last tick.
    float getSecondsRemaining() const { return m_seconds_remaining; }
    float getSecondsUsed() const;
    // What the tick posts to the main thread: the clock's reading becomes
    // the end time and the numbers follow.
    void tick();

    NSLabel* numerals() const { return m_numerals; }
    NSLabel* penaltyLabel() const { return m_penalty; }
    QRectF columnRect() const { return m_column_rect; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The numbers of the last tick: the time up, the numerals, the penalty.
    void updateFromTimes();
    float usedFraction() const;

    int32_t m_time_limit = 0;
    uint64_t m_start_time = 0;
    uint64_t m_previous_time = 0;
    uint64_t m_end_time = 0;
    float m_seconds_remaining = 0;
    int32_t m_whole_seconds_remaining = 0;
    int32_t m_penalty_seconds = 0;
    std::unique_ptr<AppEngine::Timer> m_timer;
    QRectF m_column_rect;
    QColor m_fill_color;
    bool m_not_done = false;
    NSLabel* m_numerals = nullptr;
    NSLabel* m_penalty = nullptr;
    int32_t m_points_penalty_per_second_over = 0;
    int32_t m_penalty_limit = 0;
    int32_t m_current_penalty = 0;
    // What a tick in flight reaches the view through: emptied when the view goes.
    std::shared_ptr<CountdownDisplayView*> m_self;
};

// The panel: a title bar without buttons, over the main window.
class CountdownDisplay : public QWidget {
public:
    static constexpr int kWidth = 90;
    static constexpr int kHeight = 280;

    explicit CountdownDisplay(QWidget* parent = nullptr);
    CountdownDisplayView* view() const { return m_view; }
    void setTimeLimit(int32_t seconds) { m_view->setTimeLimit(seconds); }
    void setPointsPenalty(int32_t points) { m_view->setPointsPenalty(points); }
    void setPenaltyLimit(int32_t points) { m_view->setPenaltyLimit(points); }
    void startCountdown() { m_view->startCountdown(); }
    void stopCountdown() { m_view->stopCountdown(); }
    float getSecondsRemaining() const { return m_view->getSecondsRemaining(); }
    float getSecondsUsed() const { return m_view->getSecondsUsed(); }

private:
    CountdownDisplayView* m_view = nullptr;
};

// The sound that tells that the time is up: the kit's open triangle, stopped
// after half a second.
void PlayOutOfTimeSound();
