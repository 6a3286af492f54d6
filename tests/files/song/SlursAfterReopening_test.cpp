// Slur curves through a save and a reopen: the record cannot tell a curve
// the layout made from one the user dragged, so the first layout after
// reading takes back the ones it would have made itself; those follow the
// next change of view as in the song never saved, a dragged one keeps its
// shape.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/SongFormatSet.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

struct SlursAfterReopening : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ScopedSongFileFormats formats{&ProgramSongFormats()};

    SlursAfterReopening() { TestSupport::ServeBuiltGlyphs(bridge); }

    static std::vector<StaffItemNote*> Notes(Song& song)
    {
        std::vector<StaffItemNote*> notes;
        for (StaffItem* item = song.staves.front()->firstItem; item; item = item->next)
            if (item->kind == kStaffItemNote)
                notes.push_back(static_cast<StaffItemNote*>(item));
        return notes;
    }
};

} // namespace

// A song of one staff in page view with three slurs: inside the first
// system, over the break into the second, and inside the second, whose
// curve the user drags up.
TEST_F(SlursAfterReopening, LaidOutCurvesFollowAChangeOfViewAfterAReopen)
{
    // A song as this program opens one it saved.
    Song built;
    TestSupport::AddLongLineInPageView(built);
    Song song;
    ASSERT_EQ(song.ReadFromData(WriteSongFile(built), nullptr).result, SongReadResult::kRead);
    song.RelayoutAll();
    std::vector<StaffItemNote*> notes = Notes(song);
    size_t lastOfFirst = 0;
    while (lastOfFirst + 1 < notes.size() && notes[lastOfFirst + 1]->systemIndex == 0)
        ++lastOfFirst;
    ASSERT_GT(lastOfFirst, 4u);
    ASSERT_LT(lastOfFirst + 6, notes.size());
    ASSERT_EQ(notes[lastOfFirst + 1]->systemIndex, 1) << "the music takes two systems or more";
    const std::vector<std::pair<size_t, size_t>> slurs = {
        {0, 2}, {lastOfFirst - 1, lastOfFirst + 2}, {lastOfFirst + 4, lastOfFirst + 6}};
    for (const auto& [start, end] : slurs) {
        notes[start]->flags |= kItemSlurStart;
        notes[end]->flags |= kItemSlurEnd;
    }
    song.LayoutSlursAll();
    StaffItemNote* dragged = notes[slurs[2].first];
    dragged->RareForWrite().hitParts[kHitSlurControlHandle] = true;
    dragged->MouseDragged(0, -20);
    dragged->RareForWrite().hitParts[kHitSlurControlHandle] = false;
    const Platform::CGPoint draggedOffset = notes[slurs[2].second]->Slur().slurControlOffset;

    const std::vector<uint8_t> file = WriteSongFile(song);

    // The song never saved, switched to panorama.
    song.SetViewMode(kPanoramaView);
    std::vector<Platform::CGPoint> expected;
    for (const auto& [start, end] : slurs)
        expected.push_back(notes[end]->Slur().slurControlOffset);
    ASSERT_EQ(expected[2].y, draggedOffset.y);
    ASSERT_NE(expected[1].x, 0);

    Song reopened;
    ASSERT_EQ(reopened.ReadFromData(file, nullptr).result, SongReadResult::kRead);
    ASSERT_EQ(reopened.layout.viewMode, kPageView);
    reopened.SetViewMode(kPanoramaView);
    const std::vector<StaffItemNote*> read = Notes(reopened);
    ASSERT_EQ(read.size(), notes.size());
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "inside the first system" : "over the system break");
        const Platform::CGPoint got = read[slurs[i].second]->Slur().slurControlOffset;
        EXPECT_NEAR(got.x, expected[i].x, 1e-9);
        EXPECT_NEAR(got.y, expected[i].y, 1e-9);
    }
    const Platform::CGPoint kept = read[slurs[2].second]->Slur().slurControlOffset;
    EXPECT_EQ(kept.x, std::round(draggedOffset.x)) << "the dragged curve keeps its stored shape";
    EXPECT_EQ(kept.y, std::round(draggedOffset.y));
}
