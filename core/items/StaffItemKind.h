#pragma once
// Kinds and flag bits of score items. The kind is stored in 16 bits; the
// flags word's meaning partly depends on the kind (bar lines reuse note bits).

#include <cstdint>

namespace CantavoCore {

enum StaffItemKind : int16_t {
    kStaffItemNone = 0,
    kStaffItemNote = 1,
    kStaffItemRest = 2,
    kStaffItemSymbol = 3,
    kStaffItemClef = 4,
    kStaffItemKeySignature = 5,
    kStaffItemText = 7,
    kStaffItemTimeSignature = 8,
    kStaffItemBar = 9,
    kStaffItemPerformanceDirection = 14,
    kStaffItemChordHeadWithoutGlyph = 16, // holds a chord whose members are drawn
};

// True for notes and rests: the unsigned test kind - 1 < 2.
inline bool IsNoteOrRestKind(int16_t kind)
{
    return static_cast<uint16_t>(kind - 1) < 2;
}

// Clefs, key signatures and time signatures: what a staff's music starts with.
inline bool IsSignatureKind(int16_t kind)
{
    return kind == kStaffItemClef || kind == kStaffItemKeySignature || kind == kStaffItemTimeSignature;
}

enum StaffItemFlags : uint32_t {
    kItemShowAccidental = 0x1,
    kItemBeamStart = 0x2,        // on a bar line: continues to the staff below
    kItemBeamEnd = 0x4,
    kItemTupletLast = 0x8,
    kItemTupletFirst = 0x10,
    kItemHeadDisplaced = 0x20,
    kItemOwnStem = 0x40,
    kItemSelected = 0x80,
    kItemKeepStemDirection = 0x100,
    kItemTiedForward = 0x200,
    kItemTiedBackward = 0x400,
    kItemHidden = 0x800,
    kItemSlurStart = 0x1000,
    kItemSlurContinue = 0x2000,
    kItemSlurEnd = 0x4000,
    kItemSystemStart = 0x10000,
    kItemSystemBreak = 0x20000,
    kItemPageStart = 0x40000,
    kItemPageBreak = 0x80000,
    kItemAutoBarMark = 0x100000,
    kItemSegmentStart = 0x200000,
    kItemMeasureFiller = 0x400000,
    kItemVisualOnly = 0x800000,  // on a bar line: ends a segment
    kItemRestState = 0x1000000,  // on a bar line: no measure number
    kItemGrace = 0x2000000,
    kItemSystemHeader = 0x4000000,
    kItemDaCapo = 0x8000000,          // bar lines
    kItemPercussionHead = 0x10000000, // notes; on a bar line: dal segno
    kItemNoStem = 0x20000000,         // notes; on a bar line: fine
    kItemCue = 0x40000000,
};

// Bar line readings of the shared bits.
constexpr uint32_t kBarConnectsBelow = kItemBeamStart;
constexpr uint32_t kBarSegmentEnd = kItemVisualOnly;
constexpr uint32_t kBarNoMeasureNumber = kItemRestState;
constexpr uint32_t kBarDalSegno = kItemPercussionHead;
constexpr uint32_t kBarFine = kItemNoStem;

// The duration code of a rest that stands for many measures.
constexpr int16_t kMultiMeasureRestCode = 195;

// A note's bit of its second flag word (alternateBits, kept in song files):
// the counterpoint analyzer's repair mode never changes a note that carries
// it (the tonic ending of a generated melody). It is no mark, so clearing
// the marks leaves it.
constexpr uint16_t kNoteFixed = 1u << 5;

} // namespace CantavoCore
