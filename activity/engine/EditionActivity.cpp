/*
 * Fills a song with two staves of rests, formatting each staff once its items are in, and lays out
 * the whole song only after both staves, the tempo and the active staff are set.
 */
#include "activity/engine/EditionActivity.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

namespace CantavoCore {

namespace {
// A whole rest fills a 4/4 measure; the layout centres it there.
constexpr int kMeasureRestCode = 177;
constexpr int kPlainBarCode = 162;
constexpr int kBlankSongMeasures = 4;
constexpr int32_t kBlankSongTempoBPM = 75;
// Staff connection bits: the brace opens at this staff, or closes at it.
constexpr uint32_t kBraceOpens = 1u << 3;
constexpr uint32_t kBraceCloses = 1u << 4;
} // namespace

// Nothing here clears the song first, so the two staves are added to those it already holds.
void BuildBlankGrandStaffSong(Song& song)
{
    const ClefDefinition clefs[2] = {ClefDefinitionForNumber(kClefTreble), ClefDefinitionForNumber(kClefBass)};
    for (int index = 0; index < 2; ++index) {
        Staff* staff = song.AddStaff(0);
        staff->ChangeClef(clefs[index]);
        staff->ChangeKey(KeyDefinition{});     // C major
        staff->ChangeMeter(MeterDefinition{}); // 4/4
        for (int measure = 0; measure < kBlankSongMeasures; ++measure) {
            staff->AppendItem(staff->CreateItem(kStaffItemRest, kMeasureRestCode, 0));
            staff->AppendItem(staff->CreateItem(kStaffItemBar, kPlainBarCode, 0));
        }
        // The first staff opens the brace and the second closes it, so one brace spans both; the
        // other connection bits keep their values.
        staff->connections |= index == 0 ? kBraceOpens : kBraceCloses;
        staff->Reformat();
        staff->PlaceInsertionPointBeforeMusic();
    }
    song.SetTempoBPM(kBlankSongTempoBPM);
    song.SetActiveStaff(song.staves.front());
    song.RelayoutAll();
}

} // namespace CantavoCore
