#pragma once
// The transport's buttons without a window: what they were last told, and
// every call in order. Main thread only, as the transport promises.

#include "hub/Transport.h"

#include <string>
#include <vector>

namespace TestSupport {

class FakeTransportButtons : public CantavoCore::TransportButtons {
public:
    int playState = 0;
    bool playVisible = true;
    int stopState = 0;
    bool stopLit = false;
    std::vector<std::string> calls;

    void setPlayButtonState(int state) override
    {
        playState = state;
        calls.push_back("play " + std::to_string(state));
    }
    void setPlayButtonVisible(bool visible) override
    {
        playVisible = visible;
        calls.push_back(visible ? "play shown" : "play hidden");
    }
    void setStopButtonState(int state) override
    {
        stopState = state;
        calls.push_back("stop " + std::to_string(state));
    }
    void setStopButtonHighlighted(bool highlighted) override
    {
        stopLit = highlighted;
        calls.push_back(highlighted ? "stop lit" : "stop unlit");
    }
    void redrawBar() override { calls.push_back("redraw"); }
    void focusKeyboard() override { calls.push_back("focus"); }
};

} // namespace TestSupport
