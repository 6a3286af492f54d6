#pragma once
// The strip over the score that counts the beats of one measure while the
// notation records: a darker marker one beat wide steps from beat to beat.
// The notation holds it as a plain handle (BeatCounterHandle) and reaches it
// only through the main view, which answers for the counter it still holds.

#include "framework/bridge/BridgeTypes.h"

#include <QWidget>

#include <cstdint>

struct BeatCounterView : public QWidget {
public:
    // Starts hidden, 4 beats per measure, before the first beat.
    explicit BeatCounterView(const QRect& frame, QWidget* parent = nullptr);

    // Shows the counter before its first beat; the arguments are not used.
    void begin(int32_t beatsPerMeasure, bool reverse);
    void hideCounter() { hide(); }
    // One beat on, back to 1 after the last; a hidden counter stays.
    void changeBeat();
    // Below 1 counts as 1: the marker is as wide as one beat.
    void setBeatsPerMeasure(int32_t count);
    int32_t beatsPerMeasure() const { return m_beats_per_measure; }
    int32_t currentBeat() const { return m_current_measure_beat; }
    void setTag(int32_t tag);
    int32_t getTag() const { return m_tag; }
    QWidget* marker() const { return m_counter_view; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int32_t beatsCounted() const { return m_beats_per_measure < 1 ? 1 : m_beats_per_measure; }
    void placeMarker();

    int32_t m_beats_per_measure = 4;
    int32_t m_current_measure_beat = 0;
    QWidget* m_counter_view = nullptr;
    int32_t m_tag = 0;
};
