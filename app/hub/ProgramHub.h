#pragma once
// The program's core hub: the core hub's answers, plus what only the
// interface knows (the user's defaults).

#include "hub/CoreHub.h"

class ProgramHub : public CoreHub {
public:
    // The user default "SoundNotesAtEntry"; on when never set.
    bool SoundNotesAtEntry() override;
    // The main view's stem preference; the empty answer without a main view.
    int8_t GetStemDirection() override;
};
