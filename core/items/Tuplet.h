#pragma once
// The visible mark of a tuplet group: a number with an optional bracket from
// the group's first item to its last, with three handles the user can drag.
// The first item of the group owns it; every member item carries the ratio
// itself. Tie is the transient writer of the 'Tie ' record.

#include "core/items/ItemServices.h"
#include "core/items/StaffItemTypes.h"

#include <cstdint>
#include <string>

namespace CantavoCore {

class ChunkedBuffer;
class Song;
class StaffItem;

class Tuplet {
public:
    // ratio: the number in the low byte, the denominator in the high byte.
    Tuplet(StaffItem* owner, uint16_t ratio);
    Tuplet(const Tuplet&) = delete;
    Tuplet& operator=(const Tuplet&) = delete;

    // A new tuplet equal to `source` in every field, owned by `newOwner`,
    // without a last item until it is drawn again.
    static Tuplet* Copy(const Tuplet& source, StaffItem* newOwner);
    // The mark a note or rest keeps in `slot`: a new one of the ratio, owned
    // by `first`, which becomes the first item of its group; the mark there
    // before is deleted.
    static void AttachNew(Tuplet*& slot, StaffItem* first, int ratio);
    // Puts `replacement` in `slot`, deleting the mark there unless it is the
    // same one.
    static void Replace(Tuplet*& slot, Tuplet* replacement);

    // How far right of the last item's head the bracket's right end stands
    // (and its line is 2 wide).
    static constexpr float kBracketRightEnd = 18;

    void Draw(Platform::DrawingContext* context, StaffItem* first, StaffItem* last);
    // The marking shown for a group that `first` begins: the chosen one, or
    // automatically a bracket unless the first item is beamed.
    uint8_t MarkingFor(StaffItem* first) const;
    // True when the group that `first` begins shows a bracket.
    bool DrawsBracket(StaffItem* first) const;
    // Computes the bracket and number places for the stored items.
    void Layout();
    bool HitTest(double x, double y);
    void Drag(double dx, double dy);
    Song* GetSong() const;
    // Fills the tuplet from a 'Tupl' record; false when the record is too
    // short to hold one.
    bool ReadRecord(const uint8_t* record, uint32_t length);
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) const;

    int32_t numberLength = 0;
    float leftEndX = 0, rightEndX = 0;
    float leftEndY = 0, rightEndY = 0;
    float numberX = 0, numberY = 0;
    Point2D leftOffset, rightOffset, numberOffset;
    int16_t numberHeight = 9;
    uint8_t placement = 1;     // 1 below the notes, 2 above
    uint8_t marking = 1;       // 1 number and bracket, 2 number only, 3 nothing
    uint8_t markingChoice = 0; // 0 automatic, else the marking
    int8_t number = 0;
    uint8_t denominator = 0;
    std::wstring numberText;
    float numberWidth = 0;
    uint32_t flags = 0;        // 0x800: hidden
    StaffItem* firstItem = nullptr;
    StaffItem* lastItem = nullptr;
    Platform::CGRect firstFrame{}, lastFrame{};
    Platform::CGRect leftHandle{}, rightHandle{}, numberHandle{};
    int32_t grabbedHandle = 0; // 0 none, 1 left end, 2 right end, 3 number
    float span = 0;
    FontRef font;

private:
    Tuplet() = default;
    void SetNumberText();
};

class Tie {
public:
    explicit Tie(StaffItem* tieOwner);
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) const;

    int16_t firstValue = 0;
    uint8_t block[32] = {};
    int16_t secondValue = 0;
    StaffItem* owner = nullptr;
};

constexpr uint32_t kTupletHidden = 0x800;

} // namespace CantavoCore
