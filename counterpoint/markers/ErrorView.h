#pragma once
// A counterpoint error marker over the score: a red ring of 40 by 40 at a
// beat, holding the numbers of the messages found there. The notation view
// makes, moves and removes them as the song asks.

#include "notation/ui/markers/OverlayView.h"

#include <cstdint>
#include <vector>

class ErrorView : public OverlayView {
public:
    static constexpr double kSize = 40;

    // Shown at once, its top left corner at the point.
    ErrorView(QWidget* host, int32_t beat, Platform::CGPoint topLeft);

    int32_t beat() const { return m_beat; }
    void addMessage(uint32_t message) { m_messages.push_back(message); }
    const std::vector<uint32_t>& messages() const { return m_messages; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t m_beat = 0;
    std::vector<uint32_t> m_messages;
};
