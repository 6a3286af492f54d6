#pragma once
// What an item keeps only for drawing, hit testing and mouse editing: its
// frames, label, marks and drag state. The relayout's walks over every item
// never need it, so it lives outside the item, made on the first write; an
// item without one reads these defaults.

#include "framework/geometry/Geometry.h"
#include "platform/graphics/Types.h"

#include <cstddef>
#include <cstdint>

namespace CantavoCore {

class StaffItemLabel;

struct StaffItemMarks final {
    StaffItemLabel* label = nullptr; // owned by the item
    Rect frame;
    Platform::CGRect frameRect;
    int32_t verticalOffset = 0;
    uint32_t highlight = 0;
    // What the layout's spacing of directions last added to this mark's
    // offsets (and took from a wedge's width), in memory only: it is taken
    // back before the layout runs again and left out of the record.
    float spacedX = 0;
    int32_t spacedY = 0;
    int32_t spacedWidth = 0;
    uint16_t markBits = 0;
    uint8_t labelDrag = 0;
    // The user placed the mark: the spacing never moves it.
    bool placedByHand = false;


    // Taken from blocks of their own: a song read or drawn makes one for
    // each item in turn, and among the items they would leave gaps in the
    // runs of memory the relayout's walks stream through.
    static void* operator new(std::size_t size);
    static void operator delete(void* record) noexcept;
};

} // namespace CantavoCore
