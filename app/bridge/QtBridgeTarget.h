#pragma once
// The program's bridge target: the core hub's answers, plus what only the
// interface knows (the user's defaults). View operations reach the hub's
// views once the application shell has built them; until then each keeps
// the empty answer of a missing receiver.

#include "framework/bridge/CoreHub.h"

class QtBridgeTarget : public CoreHub {
public:
    // The user default "SoundNotesAtEntry"; on when never set.
    bool SoundNotesAtEntry() override;
};
