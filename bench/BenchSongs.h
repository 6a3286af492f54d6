#pragma once
// Songs several benchmarks share: a one-staff song in a key of a given scale
// for the generators, and a seeded piece of quarter notes for the analysis.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyDefinition.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <memory>
#include <random>

namespace BenchSongs {

// One treble staff holding a clef and a key signature of the scale.
inline std::unique_ptr<CantavoCore::Song> MakeKeySong(int scale)
{
    using namespace CantavoCore;
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    auto* staff = new Staff(song.get());
    song->AppendStaff(staff);
    staff->yPosition = 100;
    song->activeStaff = staff;
    staff->AppendItem(staff->CreateItem(kStaffItemClef, 1, 0));
    StaffItem* key = staff->CreateItem(kStaffItemKeySignature, 0, 0);
    KeyDefinition definition;
    definition.scale = static_cast<uint8_t>(scale);
    key->SetKey(definition);
    staff->AppendItem(key);
    staff->Reformat();
    return song;
}

// Staves of seeded quarter notes in C major, a bar line every four, each
// staff lower than the one above; the song is not laid out yet.
inline std::unique_ptr<CantavoCore::Song> MakeQuarterPiece(int staves, int quarters, unsigned seed)
{
    using namespace CantavoCore;
    constexpr int kQuarterCode = 32 + 3;
    constexpr int kBarCode = 162;
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    std::mt19937 random(seed);
    for (int v = 0; v < staves; ++v) {
        auto* staff = new Staff(song.get());
        song->AppendStaff(staff);
        staff->yPosition = 100 + 150 * v;
        staff->AppendItem(staff->CreateItem(kStaffItemClef, v < 2 ? 1 : 2, 0));
        staff->AppendItem(staff->CreateItem(kStaffItemKeySignature, 0, 0));
        const int low = 230 - 40 * v;
        for (int n = 0; n < quarters; ++n) {
            StaffItem* note = staff->CreateItem(kStaffItemNote, kQuarterCode, low + static_cast<int>(random() % 30));
            note->SetVoice(1);
            staff->AppendItem(note);
            if (n % 4 == 3)
                staff->AppendItem(staff->CreateItem(kStaffItemBar, kBarCode, 0));
        }
        staff->Reformat();
    }
    return song;
}

} // namespace BenchSongs
