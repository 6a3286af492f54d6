#pragma once
// The program's core hub: the core hub's answers, plus what only the
// interface knows (the user's defaults).

#include "hub/CoreHub.h"

class ProgramHub : public CoreHub {
public:
    // Reads the keyboard defaults stored before ("DefaultKeyboardSettings")
    // and stores them back, completed to six bytes.
    ProgramHub();
    // The user default "SoundNotesAtEntry"; on when never set.
    bool SoundNotesAtEntry() override;
    // The main view's stem preference; the empty answer without a main view.
    int8_t GetStemDirection() override;

protected:
    // Writes all six bytes of the keyboard defaults.
    void StoreKeyboardSettings() override;
};
