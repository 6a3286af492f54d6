#pragma once
// The on-screen instrument of each keyboard style, made in one place so that
// the keyboard view builds every style the same way.

#include <cstdint>
#include <memory>

namespace CantavoCore {

class Keyboard;

enum KeyboardStyle : int32_t {
    kStylePiano = 0,
    kStyleEnharmonicPiano = 1,
    kStyleFretboard = 2,
    kStyleLeftHandedFretboard = 3,
};

// The new instrument of the style with its `kind` set, keys not yet made;
// null for a style outside 0 to 3. Until the fretboards exist, their styles
// make the piano (kind 0).
std::unique_ptr<Keyboard> MakeKeyboardForStyle(int32_t style);

} // namespace CantavoCore
