/*
 * Ends each key still marked pressed, with its student note if a song is current, then requests
 * one redraw after the loop.
 */
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "instruments/Key.h"
#include "instruments/Keyboard.h"

namespace CantavoCore {

void Keyboard::LetGoKeptKeys()
{
    Song* song = ::GetCurrentSong();
    for (Key* key : keysByNumber) {
        if (!key->pressed)
            continue;
        if (song)
            song->ReleaseStudentNote(static_cast<uint32_t>(key->NoteNumber(octave)));
        key->StopSound();
        key->noteHandle = -1;
        key->holdCount = 0;
        key->pressed = 0;
        // Runs after the reset, so the handler finds the key already up.
        key->OnRelease();
        key->Invalidate();
    }
    ::KeyboardViewRequestRedraw();
}

} // namespace CantavoCore
