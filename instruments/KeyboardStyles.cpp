/*
 * Turns a style number into the matching Keyboard object, which the caller then owns.
 */
#include "instruments/KeyboardStyles.h"

#include "instruments/EnharmonicKeyboard.h"
#include "instruments/Fretboard.h"
#include "instruments/Keyboard.h"

namespace CantavoCore {

std::unique_ptr<Keyboard> MakeKeyboardForStyle(int32_t style)
{
    std::unique_ptr<Keyboard> made;
    switch (style) {
    case kStylePiano:
        made = std::make_unique<Keyboard>();
        break;
    case kStyleEnharmonicPiano:
        made = std::make_unique<EnharmonicKeyboard>();
        break;
    case kStyleFretboard:
        made = std::make_unique<Fretboard>();
        break;
    case kStyleLeftHandedFretboard:
        made = std::make_unique<LHFretboard>();
        break;
    default:
        // Leaves early because made is still null and the kind assignment below would dereference
        // it.
        return nullptr;
    }
    // Set from the argument after construction, so style 2 gives kind 2 whatever the constructor
    // stored.
    made->kind = style;
    return made;
}

} // namespace CantavoCore
