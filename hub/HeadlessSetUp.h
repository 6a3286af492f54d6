#pragma once
// The program without a window, for tests, benchmarks and command-line
// tools: a pumped main queue, the core hub installed for the bridge, and the
// process's resource manager, made in that order and taken down in reverse.
// Text measures with the pinned fonts, as the notation view measures it, so
// a song laid out here takes the room it takes in the window.
//
//   HeadlessSetUp headless(folder);   // or HeadlessSetUp headless; for no folder
//   ... read a song, lay it out, play it into a file ...
//   headless.mainQueue().Pump();

#include "hub/CoreHub.h"
#include "platform/dispatch/MainQueue.h"

#include <memory>
#include <string>

namespace AppEngine {
class ResourceManager;
}

// The notation view's text measuring without a view: the pinned fonts'
// sizes. Every other notation view operation keeps its empty answer.
class HeadlessTextMeasure : public NotationViewReceiver {
public:
    Platform::CGSize GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t size) override;
    Platform::CGSize GetTextSize(const std::string& text, const Platform::Font* font) override;
};

class HeadlessSetUp {
public:
    // With an empty folder no resource manager is made; a manager the
    // process already has is used either way.
    explicit HeadlessSetUp(const std::string& resourceFolder = {});
    // Given a hub (a test's recording hub), that hub is installed instead.
    HeadlessSetUp(CoreHub& hub, const std::string& resourceFolder = {});
    ~HeadlessSetUp();
    HeadlessSetUp(const HeadlessSetUp&) = delete;
    HeadlessSetUp& operator=(const HeadlessSetUp&) = delete;

    CoreHub& hub() { return *m_hub; }
    Platform::PumpedMainQueue& mainQueue() { return m_mainQueue; }
    // The process's resource manager, or null.
    AppEngine::ResourceManager* resources() const;

private:
    void SetUp(const std::string& resourceFolder);

    Platform::PumpedMainQueue m_mainQueue;
    Platform::ScopedMainQueue m_installedQueue{&m_mainQueue};
    std::unique_ptr<CoreHub> m_ownHub;
    CoreHub* m_hub = nullptr;
    std::unique_ptr<ScopedBridgeHub> m_installedHub;
    HeadlessTextMeasure m_textMeasure;
    bool m_madeResources = false;
    bool m_installedFormats = false;
};
