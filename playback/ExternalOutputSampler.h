#pragma once
// The hub's sampler: with external output on, its note events and
// all-notes-off go to the hub's external MIDI handler.

#include "framework/resources/MidiResource.h"

class ExternalOutputSampler : public AppEngine::MidiResource {
protected:
    void SendExternalNoteEvent(uint8_t status, uint8_t pitch, uint8_t velocity) override;
    void SendExternalAllNotesOff() override;
};
