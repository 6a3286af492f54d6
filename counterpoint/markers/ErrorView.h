#pragma once
// A counterpoint error marker over the score: a 40 by 40 view at a beat with a
// red "*" in a half-transparent red frame, holding the codes of the faults
// reported there, each once, in the order of their first report. A click on
// it opens the error panel with their texts. The notation view makes, moves
// and removes them as the song asks; the frame is in view units, and the view's
// zoom moves the marker but keeps its size.

#include "notation/ui/markers/OverlayView.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class CounterpointErrorPanel;
class QLabel;

class ErrorView : public OverlayView {
public:
    static constexpr double kSize = 40;
    // The panel maker's kind: a new error panel closes the earlier one.
    static constexpr const char* kPanelKind = "CounterpointError";

    // Shown at once at the frame on the host (the song passes 40 x 40).
    ErrorView(QWidget* host, const Platform::CGRect& frame);

    // On the host, placed by the host's placement with its size kept.
    void attach(QWidget* host, const Placement& placement);

    void setNeedsDisplay() { update(); }
    void setPosition(double x, double y) { setFrameOrigin({x, y}); }
    int32_t getBeatNumber() const { return m_beat_number; }
    void setBeatNumber(int32_t beat) { m_beat_number = beat; }
    void addMessage(int32_t code);
    bool hasMessage(int32_t code) const;
    int32_t getMessageCount() const { return static_cast<int32_t>(m_message_numbers.size()); }
    // 0 for an index outside the list.
    int32_t getIndexedMessageNumber(int32_t index) const;
    const std::vector<int32_t>& messages() const { return m_message_numbers; }

    void mouseDown();
    void mouseUp();
    void drawRect(const QRect& rect);
    void showErrors();
    // The panel that the last click opened; null before or once it closed.
    CounterpointErrorPanel* errorPanel() const;
    QLabel* errorMark() const { return m_error_mark; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int32_t m_beat_number = 0;
    std::vector<int32_t> m_message_numbers;
    bool m_touched = false;
    QLabel* m_error_mark = nullptr;
    QPointer<CounterpointErrorPanel> m_error_panel;
};
