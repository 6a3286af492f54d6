/*
 * Carries MIDI messages between the program and the ALSA sequencer through one RtMidi input and
 * one RtMidi output, and turns RtMidi's port names into the names the program lists. A list
 * position from a caller becomes an RtMidi port number by reading the ports again through the
 * filter that made the list. CreateClient has to succeed first; until then the lists are empty,
 * and connecting, opening and sending return false. Incoming messages reach the stored receiver on
 * RtMidi's input thread, so the receiver is swapped only after the port is closed.
 */
#include "platform/midi/MidiPorts.h"

#include <rtmidi/RtMidi.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace Platform {

std::string UnnamedMidiDeviceName(size_t position)
{
    // Shown counting from one: position 0 becomes "MIDI device 1".
    return "MIDI device " + std::to_string(position + 1);
}

namespace {

// What comes before RtMidi's " client-id:port-id" tail.
std::string WithoutNumbers(const std::string& full)
{
    // The last space is the one that matters, since client and port names may hold spaces:
    // "Keys:Keys MIDI 1 20:0" is cut to "Keys:Keys MIDI 1".
    const size_t space = full.rfind(' ');
    if (space == std::string::npos)
        return full;
    const std::string tail = full.substr(space + 1);
    const size_t colon = tail.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == tail.size())
        return full;
    // Only the first colon is exempt from the digit test, so a tail such as "1:2:3" leaves the
    // name whole.
    for (size_t i = 0; i < tail.size(); ++i)
        if (i != colon && (tail[i] < '0' || tail[i] > '9'))
            return full;
    return full.substr(0, space);
}

// Errors after construction come here instead of being thrown: a failed
// open is seen by the port not being open, and a send to a device that has
// gone away is no reason to stop.
void QuietError(RtMidiError::Type type, const std::string& text, void*)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        std::fprintf(stderr, "MIDI: %s\n", text.c_str());
}

// m_in and m_out are either both set or both null, which is why each method tests only the side it
// uses. RtMidi holds a raw pointer to this object while a callback is set.
class SequencerMidiPorts final : public MidiPorts {
public:
    // Members are destroyed in reverse order, m_receiver before m_in, so without this call the
    // receiver would be gone while the input thread could still call it.
    ~SequencerMidiPorts() override
    {
        // The input thread ends before the receiver it calls goes.
        DisconnectSource();
    }

    bool CreateClient(const std::string& clientName) override
    {
        // Names needs this to leave the program's own ports out of the lists.
        m_clientName = clientName;
        try {
            // Named, or RtMidi falls through to JACK when ALSA has no ports.
            auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
            auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName);
            in->setErrorCallback(&QuietError, nullptr);
            out->setErrorCallback(&QuietError, nullptr);
            // System exclusive comes through so that it ends running status.
            in->ignoreTypes(false, true, true);
            // The members change only once both sides exist, so a failure on the output side
            // cannot leave an input alone.
            m_in = std::move(in);
            m_out = std::move(out);
            return true;
        } catch (const RtMidiError& error) {
            std::fprintf(stderr, "MIDI is not available: %s\n", error.getMessage().c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "MIDI is not available: %s\n", error.what());
        }
        // This also drops a client made by an earlier call, so after false nothing is left to use.
        m_in.reset();
        m_out.reset();
        return false;
    }

    std::vector<std::string> SourceNames() override { return m_in ? Names(*m_in, nullptr) : std::vector<std::string>{}; }

    std::vector<std::string> DestinationNames() override
    {
        return m_out ? Names(*m_out, nullptr) : std::vector<std::string>{};
    }

    bool ConnectSource(size_t position, Receiver receiver) override
    {
        if (!m_in)
            return false;
        // Done before the position is checked, so a position out of range also ends the earlier
        // connection.
        DisconnectSource();
        std::vector<unsigned> numbers;
        Names(*m_in, &numbers);
        // The list is read afresh, and a device may have gone since the caller saw it.
        if (position >= numbers.size())
            return false;
        // Stored before the port opens, as a message may arrive on the input thread at once.
        m_receiver = std::move(receiver);
        try {
            m_in->setCallback(&SequencerMidiPorts::Received, this);
            m_in->openPort(numbers[position], "Input");
        } catch (const RtMidiError&) {
        }
        if (!m_in->isPortOpen()) {
            DisconnectSource();
            return false;
        }
        return true;
    }

    void DisconnectSource() override
    {
        if (!m_in)
            return;
        try {
            // Closing comes first, so that delivery has stopped before the callback and the
            // receiver go. The cancel is needed because RtMidi refuses to set a callback while one
            // is still set.
            m_in->closePort();
            m_in->cancelCallback();
        } catch (const RtMidiError&) {
        }
        m_receiver = nullptr;
    }

    bool OpenDestination(size_t position) override
    {
        if (!m_out)
            return false;
        CloseDestination();
        std::vector<unsigned> numbers;
        Names(*m_out, &numbers);
        if (position >= numbers.size())
            return false;
        try {
            m_out->openPort(numbers[position], "Output");
        } catch (const RtMidiError&) {
        }
        return m_out->isPortOpen();
    }

    void CloseDestination() override
    {
        if (!m_out)
            return;
        try {
            m_out->closePort();
        } catch (const RtMidiError&) {
        }
    }

    bool Send(const uint8_t* bytes, size_t count) override
    {
        if (!m_out || !m_out->isPortOpen() || count == 0)
            return false;
        try {
            m_out->sendMessage(bytes, count);
            return true;
        } catch (const RtMidiError&) {
            return false;
        }
    }

private:
    // RtMidi takes a plain function pointer, so the object travels as the user data that
    // ConnectSource passed in.
    static void Received(double, std::vector<unsigned char>* message, void* self)
    {
        auto* ports = static_cast<SequencerMidiPorts*>(self);
        if (message && !message->empty() && ports->m_receiver)
            ports->m_receiver(message->data(), message->size());
    }

    // The shown names of the ports other than our own, and the RtMidi port
    // number of each.
    std::vector<std::string> Names(RtMidi& side, std::vector<unsigned>* numbers)
    {
        std::vector<std::string> ports;
        try {
            const unsigned count = side.getPortCount();
            // Each port adds an entry even when its name comes back empty, so an index in `ports`
            // is also RtMidi's port number.
            for (unsigned i = 0; i < count; ++i)
                ports.push_back(side.getPortName(i));
        } catch (const RtMidiError&) {
        }
        std::vector<size_t> kept;
        std::vector<std::string> names = ShownMidiDeviceNames(ports, m_clientName, &kept);
        // With our own port at 0 and devices at 1 and 2, this yields 1 and 2, so list position 0
        // opens port 1.
        if (numbers)
            for (size_t position : kept)
                numbers->push_back(static_cast<unsigned>(position));
        return names;
    }

    std::string m_clientName;
    std::unique_ptr<RtMidiIn> m_in;
    std::unique_ptr<RtMidiOut> m_out;
    Receiver m_receiver;
};

} // namespace

std::vector<std::string> ShownMidiDeviceNames(const std::vector<std::string>& ports, const std::string& ownClient,
                                              std::vector<size_t>* kept)
{
    std::vector<std::string> names;
    // The colon makes the whole client name count: "Synth" leaves out "Synth:out 128:0" but not
    // "Synth 2:out 129:0".
    const std::string ownPrefix = ownClient + ":";
    for (size_t i = 0; i < ports.size(); ++i) {
        const std::string& full = ports[i];
        if (!ownClient.empty() && full.compare(0, ownPrefix.size(), ownPrefix) == 0)
            continue;
        const std::string shown = WithoutNumbers(full);
        names.push_back(shown.empty() ? UnnamedMidiDeviceName(names.size()) : shown);
        if (kept)
            kept->push_back(i);
    }
    return names;
}

std::unique_ptr<MidiPorts> MakeSequencerMidiPorts()
{
    return std::make_unique<SequencerMidiPorts>();
}

} // namespace Platform
