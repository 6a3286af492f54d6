#pragma once
// A generated score for layout tests and benchmarks: staves of 4/4 measures
// whose rhythms differ from staff to staff (quarters, eighths, a dotted
// half, a half and two quarters, a whole rest), with clefs and key
// signatures of different widths, so that the staves push the shared beat
// grid at different places. Header only: the benchmarks use it too.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/Duration.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <cstdint>

namespace TestSupport {

// The code itself when it spells a note, else the next code up that does: the
// measures step their pitches by 7 codes (about a letter), and a step can
// land on a slot between two letters, which names no note.
inline int SpelledCode(int code)
{
    while (!IsSpelledSlot(code))
        ++code;
    return code;
}

inline CantavoCore::StaffItem* AppendNote(CantavoCore::Staff* staff, int type, int pitch, bool dotted = false)
{
    auto* note = new CantavoCore::StaffItemNote(
        type, SpelledCode(pitch), static_cast<uint16_t>(type | (dotted ? kDurationDotted : 0)), staff);
    staff->AppendItem(note);
    return note;
}

inline CantavoCore::StaffItem* AppendRest(CantavoCore::Staff* staff, int type)
{
    auto* rest = new CantavoCore::StaffItemRest(type, false, staff);
    staff->AppendItem(rest);
    return rest;
}

inline CantavoCore::StaffItem* AppendBar(CantavoCore::Staff* staff)
{
    auto* bar = new CantavoCore::StaffItemBar(CantavoCore::kBarSingle);
    staff->AppendItem(bar);
    return bar;
}

// Clef, key signature and 4/4 time of a new staff; the clef number and key
// signature code vary with the staff's number.
inline void AppendStaffHeader(CantavoCore::Staff* staff, int number)
{
    using namespace CantavoCore;
    ClefDefinition clef;
    const bool bass = number % 2 == 1;
    clef.number = static_cast<uint8_t>(bass ? 2 : 1);
    clef.offset = static_cast<int8_t>(bass ? 2 : 14);
    staff->AppendItem(new StaffItemClef(clef));
    KeyDefinition key;
    key.keySignature = static_cast<uint8_t>(number % 4);
    staff->AppendItem(new StaffItemKeySignature(key, staff));
    auto* time = new StaffItemTimeSignature;
    time->SetMeter(MeterDefinition{});
    staff->AppendItem(time);
}

// One 4/4 measure in one of five rhythms.
inline void AppendMeasure(CantavoCore::Staff* staff, int pattern, int pitch)
{
    using namespace CantavoCore;
    switch (pattern % 5) {
    case 0:
        for (int k = 0; k < 4; ++k)
            AppendNote(staff, kQuarter, pitch + 7 * (k % 2));
        break;
    case 1:
        for (int k = 0; k < 8; ++k)
            AppendNote(staff, kEighth, pitch + 7 * (k % 3));
        break;
    case 2:
        AppendNote(staff, kHalf, pitch, true);
        AppendNote(staff, kQuarter, pitch + 7);
        break;
    case 3:
        AppendNote(staff, kHalf, pitch);
        AppendNote(staff, kQuarter, pitch + 7);
        AppendRest(staff, kQuarter);
        break;
    default:
        AppendRest(staff, kWhole);
        break;
    }
    AppendBar(staff);
}

// Repeats on a staff's bar lines: every eight measures, measures 5 to 8
// play twice (a start repeat after measure 4, an end repeat after measure 8).
inline void AddGeneratedRepeats(CantavoCore::Staff* staff)
{
    using namespace CantavoCore;
    int bar = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar) {
            if (bar % 8 == 3) {
                item->itemCode = kBarStartRepeat;
            } else if (bar % 8 == 7) {
                item->itemCode = kBarEndRepeat;
                static_cast<StaffItemBar*>(item)->repeatCount = 1;
            }
            ++bar;
        }
}

// A song of `staves` staves and `measures` measures, not yet laid out.
// The notes get their stems as the automatic stems give them: made without
// a main view, a note has no stem direction and would draw no stem.
inline void FillGeneratedScore(CantavoCore::Song& song, int staves, int measures)
{
    constexpr int kMiddleC = 180;
    for (int s = 0; s < staves; ++s) {
        CantavoCore::Staff* staff = song.AddStaff(0);
        AppendStaffHeader(staff, s);
        for (int m = 0; m < measures; ++m)
            AppendMeasure(staff, s + 3 * m + (m / 7), kMiddleC + 7 * (s % 3));
    }
    song.AutostemAll();
}

} // namespace TestSupport
