#pragma once
// MIDI ports for tests, in place of the sequencer's: the test sets the device
// lists, sees what was connected, opened and sent, and delivers incoming
// messages as the MIDI system's thread would. Shared state, so a test keeps
// a view of it after handing the ports to a handler.

#include "framework/bridge/BridgeHub.h"
#include "framework/resources/ResourceManager.h"
#include "hub/CoreHub.h"
#include "platform/midi/MidiPorts.h"
#include "playback/ExternalMIDI.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

struct FakeMidiState {
    bool clientWorks = true;
    std::string clientName;
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    // Positions that refuse to connect or open.
    std::vector<size_t> failingSources;
    std::vector<size_t> failingDestinations;
    int connectedSource = -1;      // position, -1 none
    int openDestination = -1;      // position, -1 none
    std::vector<std::string> log;  // "connect 1", "disconnect", "open 0", "close"
    std::vector<std::vector<uint8_t>> sent;
    std::vector<int> sentTo;       // the destination each message went to
    Platform::MidiPorts::Receiver receiver;
    std::mutex mutex;

    // Every byte sent, in order.
    std::vector<uint8_t> SentBytes()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<uint8_t> bytes;
        for (const auto& message : sent)
            bytes.insert(bytes.end(), message.begin(), message.end());
        return bytes;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> guard(mutex);
        sent.clear();
        sentTo.clear();
    }
    // An incoming message from the connected source.
    void Deliver(std::vector<uint8_t> bytes)
    {
        if (receiver)
            receiver(bytes.data(), bytes.size());
    }
};

class FakeMidiPorts final : public Platform::MidiPorts {
public:
    explicit FakeMidiPorts(std::shared_ptr<FakeMidiState> state) : m_state(std::move(state)) {}

    bool CreateClient(const std::string& name) override
    {
        m_state->clientName = name;
        return m_state->clientWorks;
    }
    std::vector<std::string> SourceNames() override { return m_state->sources; }
    std::vector<std::string> DestinationNames() override { return m_state->destinations; }
    bool ConnectSource(size_t position, Receiver receiver) override
    {
        if (m_state->connectedSource >= 0)
            DisconnectSource();
        m_state->log.push_back("connect " + std::to_string(position));
        if (position >= m_state->sources.size() || Fails(m_state->failingSources, position))
            return false;
        m_state->connectedSource = static_cast<int>(position);
        m_state->receiver = std::move(receiver);
        return true;
    }
    void DisconnectSource() override
    {
        m_state->log.push_back("disconnect");
        m_state->connectedSource = -1;
        m_state->receiver = nullptr;
    }
    bool OpenDestination(size_t position) override
    {
        if (m_state->openDestination >= 0)
            CloseDestination();
        m_state->log.push_back("open " + std::to_string(position));
        if (position >= m_state->destinations.size() || Fails(m_state->failingDestinations, position))
            return false;
        m_state->openDestination = static_cast<int>(position);
        return true;
    }
    void CloseDestination() override
    {
        m_state->log.push_back("close");
        m_state->openDestination = -1;
    }
    bool Send(const uint8_t* bytes, size_t count) override
    {
        if (m_state->openDestination < 0)
            return false;
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->sent.emplace_back(bytes, bytes + count);
        m_state->sentTo.push_back(m_state->openDestination);
        return true;
    }

private:
    static bool Fails(const std::vector<size_t>& failing, size_t position)
    {
        for (size_t f : failing)
            if (f == position)
                return true;
        return false;
    }
    std::shared_ptr<FakeMidiState> m_state;
};

// A hub with its sampler (on a resource manager of no folder), installed
// for the bridge; InstallHandler gives it a handler over fake ports.
struct FakeMidiHub {
    AppEngine::ResourceManager manager{"/nowhere/"};
    AppEngine::ScopedResourceManager served{&manager};
    CoreHub hub;
    ScopedBridgeHub installed{&hub};
    std::shared_ptr<FakeMidiState> state = std::make_shared<FakeMidiState>();
    ExternalMIDI* midi = nullptr;

    void InstallHandler()
    {
        auto handler = std::make_unique<ExternalMIDI>(std::make_unique<FakeMidiPorts>(state));
        handler->initMIDI();
        midi = handler.get();
        hub.setMIDIHandler(std::move(handler));
    }
};

} // namespace TestSupport
