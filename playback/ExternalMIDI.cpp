/*
 * Connects one MIDI source and one destination and moves messages both ways. initMIDI must succeed
 * before a list can hold names or a device can be chosen. Incoming bytes go through readPacketList
 * and the parser, then to the main queue; outgoing messages reach the ports only while
 * m_destination_open is set, which is read and written under m_sendMutex. That mutex is not
 * recursive, so a function that holds it must call the ports directly and not Send.
 */
#include "playback/ExternalMIDI.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/midi/MidiPorts.h"

namespace {

constexpr const char* kClientName = "Melvane";

// The channel is OR-ed into a status byte's low four bits, so a larger value would change the kind
// of message: 0xC0 | 16 is 0xD0, channel pressure instead of program change.
uint8_t ChannelByte(int32_t channel)
{
    return static_cast<uint8_t>(channel >= 0 && channel < 16 ? channel : 0);
}

} // namespace

ExternalMIDI::ExternalMIDI() : m_ports(Platform::MakeSequencerMidiPorts()) {}

ExternalMIDI::ExternalMIDI(std::unique_ptr<Platform::MidiPorts> ports) : m_ports(std::move(ports)) {}

ExternalMIDI::~ExternalMIDI()
{
    // No message may arrive for a handler that has gone.
    if (m_ports)
        m_ports->DisconnectSource();
}

void ExternalMIDI::initMIDI()
{
    m_chosen_source_index = -1;
    m_chosen_destination_index = -1;
    m_chosen_source_name.clear();
    m_chosen_destination_name.clear();
    m_client = m_ports->CreateClient(kClientName);
}

// With names A, B, A and A chosen at 3, the result stays 3; once the list shrinks to B, A, place 3
// is out of range and the search gives 2.
int32_t ExternalMIDI::FindChosen(const std::vector<std::string>& names, const std::string& chosen, int32_t index)
{
    // The device keeps its place when it still has it; otherwise the first
    // device of that name stands for it.
    if (index >= 1 && static_cast<size_t>(index) <= names.size() && names[static_cast<size_t>(index) - 1] == chosen)
        return index;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == chosen)
            return static_cast<int32_t>(i) + 1;
    return -1;
}

std::vector<std::string> ExternalMIDI::getSourceList()
{
    // Without a client the list is empty, so a source still chosen counts as gone and is let go.
    m_sources = m_client ? m_ports->SourceNames() : std::vector<std::string>{};
    if (m_chosen_source_index >= 1) {
        const int32_t found = FindChosen(m_sources, m_chosen_source_name, m_chosen_source_index);
        if (found < 0)
            disconnectInput();
        else
            m_chosen_source_index = found;
    }
    return m_sources;
}

std::vector<std::string> ExternalMIDI::getDestinationList()
{
    m_destinations = m_client ? m_ports->DestinationNames() : std::vector<std::string>{};
    if (m_chosen_destination_index >= 1) {
        const int32_t found = FindChosen(m_destinations, m_chosen_destination_name, m_chosen_destination_index);
        if (found < 0) {
            // The device went away: the sampler sounds again.
            SetExternalOutput(false);
            disconnectOutput();
        } else {
            m_chosen_destination_index = found;
        }
    }
    return m_destinations;
}

void ExternalMIDI::setChosenSourceIndex(int32_t index)
{
    if (index < 0) {
        disconnectInput();
        return;
    }
    if (index == 0 || !m_client)
        return;
    // Only one source plays at a time.
    disconnectInput();
    // The choice was cleared just above, so this call only fills the list and looks for no earlier
    // device.
    if (m_sources.empty())
        getSourceList();
    // Indexes count from 1 and positions from 0: index 3 connects position 2.
    const auto position = static_cast<size_t>(index) - 1;
    if (position >= m_sources.size())
        return;
    // The callback holds a bare this, so the source must be disconnected before the handler goes.
    // Each call's bytes are read as a list of one packet.
    const bool connected = m_ports->ConnectSource(position, [this](const uint8_t* bytes, size_t count) {
        readPacketList({MidiInputParser::Packet(bytes, bytes + count)});
    });
    if (!connected)
        return;
    m_chosen_source_index = index;
    m_chosen_source_name = m_sources[position];
}

int32_t ExternalMIDI::getChosenSourceIndex() const
{
    return m_chosen_source_index;
}

void ExternalMIDI::disconnectInput()
{
    if (m_chosen_source_index > 0)
        m_ports->DisconnectSource();
    m_chosen_source_index = -1;
    m_chosen_source_name.clear();
}

void ExternalMIDI::setChosenDestinationIndex(int32_t index)
{
    if (index < 0) {
        SetExternalOutput(false);
        disconnectOutput();
        m_chosen_destination_index = index;
        return;
    }
    if (index == 0 || !m_client) {
        SetExternalOutput(false);
        return;
    }
    if (m_destinations.empty())
        getDestinationList();
    const auto position = static_cast<size_t>(index) - 1;
    bool opened = false;
    {
        // Held from the silencing to the new flag, so that a send from another thread meets either
        // the old destination or the new one, not the change between them.
        std::lock_guard<std::mutex> guard(m_sendMutex);
        SilenceDestination();
        m_destination_open = false;
        if (position < m_destinations.size())
            opened = m_ports->OpenDestination(position);
        m_destination_open = opened;
    }
    if (!opened) {
        SetExternalOutput(false);
        m_chosen_destination_index = -1;
        m_chosen_destination_name.clear();
        return;
    }
    m_chosen_destination_index = index;
    m_chosen_destination_name = m_destinations[position];
    // Comes last, so that the sampler's notes are turned away only once a destination is open to
    // take them.
    SetExternalOutput(true);
}

int32_t ExternalMIDI::getChosenDestinationIndex() const
{
    return m_chosen_destination_index;
}

void ExternalMIDI::disconnectOutput()
{
    if (m_chosen_destination_index > 0) {
        std::lock_guard<std::mutex> guard(m_sendMutex);
        // The notes-off must go out before the port closes and the flag drops, since
        // SilenceDestination does nothing once the flag is false.
        SilenceDestination();
        m_ports->CloseDestination();
        m_destination_open = false;
    }
    m_chosen_destination_index = -1;
    m_chosen_destination_name.clear();
}

void ExternalMIDI::Send(const uint8_t* bytes, size_t count)
{
    std::lock_guard<std::mutex> guard(m_sendMutex);
    if (m_destination_open)
        m_ports->Send(bytes, count);
}

void ExternalMIDI::SilenceDestination()
{
    // A device let go would otherwise hold the notes it was playing: their
    // note-offs can no longer reach it.
    if (!m_destination_open)
        return;
    // Straight to the ports: the caller already holds the send lock, and Send would take it again.
    for (const std::vector<uint8_t>& message : AllNotesOffMessages())
        m_ports->Send(message.data(), message.size());
}

ExternalMIDI::MessageList ExternalMIDI::AllNotesOffMessages()
{
    MessageList list;
    // Channel 9, for example, gets the bytes 0xB9, 123, 0.
    for (uint8_t channel = 0; channel < 16; ++channel)
        list.push_back({static_cast<uint8_t>(0xB0 | channel), 123, 0});
    return list;
}

void ExternalMIDI::sendMIDIPacketList(const MessageList& list)
{
    // One lock for the whole list keeps another thread's notes from falling between its messages.
    std::lock_guard<std::mutex> guard(m_sendMutex);
    if (!m_destination_open)
        return;
    for (const std::vector<uint8_t>& message : list)
        if (!message.empty())
            m_ports->Send(message.data(), message.size());
}

void ExternalMIDI::sendNoteEvent(uint8_t status, uint8_t pitch, uint8_t velocity)
{
    const uint8_t message[3] = {status, pitch, velocity};
    Send(message, 3);
}

void ExternalMIDI::sendInstrumentChange(int32_t instrument, int32_t channel)
{
    // Instrument 0 and the drum kits (129, 16385 ...) have no program.
    if (instrument < 1 || instrument > 128)
        return;
    // Instrument 1 on channel 9 becomes 0xC9, 0: programs count from 0 in the message.
    const uint8_t message[2] = {static_cast<uint8_t>(0xC0 | ChannelByte(channel)),
                                static_cast<uint8_t>(instrument - 1)};
    Send(message, 2);
}

void ExternalMIDI::setSongGMInstruments(CantavoCore::Song* song)
{
    if (!song || m_chosen_destination_index < 0)
        return;
    {
        // The lock covers only this test and ends with the block, because each program change
        // below takes it again in Send.
        std::lock_guard<std::mutex> guard(m_sendMutex);
        if (!m_destination_open)
            return;
    }
    sendInstrumentChange(song->chords.chordInstrument, song->chords.chordChannel);
    sendInstrumentChange(kPercussionProgram, kPercussionChannel);
    for (CantavoCore::Staff* staff = song->staves.empty() ? nullptr : song->staves.front(); staff;
         staff = staff->GetFollowingStaff())
        sendInstrumentChange(staff->instrument, staff->midiChannel);
}

void ExternalMIDI::allNotesOff()
{
    sendMIDIPacketList(AllNotesOffMessages());
}

void ExternalMIDI::readPacketList(const std::vector<MidiInputParser::Packet>& packets)
{
    std::vector<MidiNoteEvent> notes;
    {
        // The parser carries running status from one call to the next, so reads must not overlap;
        // the posting below needs no lock, as the notes are a local copy.
        std::lock_guard<std::mutex> guard(m_readMutex);
        notes = m_parser.Read(packets);
    }
    for (const MidiNoteEvent& note : notes) {
        // The instrument is fetched when the work runs: a style change in
        // between replaces it, and without one the note goes nowhere.
        Platform::PostToMainThread([note] {
            if (note.on)
                ::PressPitch(note.note, note.velocity, note.channel);
            else
                ::ReleasePitch(note.note, note.velocity, note.channel);
        });
    }
}

void ExternalMIDI::SetExternalOutput(bool on)
{
    // The sampler every instrument plays through; the keyboard's own switch
    // sets this same flag, and it must follow the choice without a keyboard too.
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        synth->SetExternalOutput(on);
}
