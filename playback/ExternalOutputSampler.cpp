/*
 * Passes the sampler's external notes and all-notes-off to the MIDI handler, fetched anew on each
 * call; without a handler the message is dropped.
 */
#include "playback/ExternalOutputSampler.h"

#include "framework/bridge/BridgeForwards.h"
#include "playback/ExternalMIDI.h"

void ExternalOutputSampler::SendExternalNoteEvent(uint8_t status, uint8_t pitch, uint8_t velocity)
{
    if (ExternalMIDI* handler = ::GetMIDIHandler())
        handler->sendNoteEvent(status, pitch, velocity);
}

void ExternalOutputSampler::SendExternalAllNotesOff()
{
    if (ExternalMIDI* handler = ::GetMIDIHandler())
        handler->allNotesOff();
}
