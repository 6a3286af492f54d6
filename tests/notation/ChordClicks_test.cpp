// A palette chord clicked in over laid-out music: the symbol goes on the
// note the click is nearest to as the notes are drawn, in panorama and page
// view.

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct ChordClicks : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Activity activity; // owns the song
    Notation notation;
    Song* song = new Song;
    ChordObject palette{1};

    ChordClicks()
    {
        bridge.SetCurrentActivity(&activity);
        activity.songs.song = song;
        auto* staff = new Staff(song);
        song->AppendStaff(staff);
        TestSupport::WriteScore(*staff, "clef key 4/4 q q q q | q q q q |");
        staff->Reformat();
        activity.playBar.chordPalette = {&palette};
        bridge.Script("GetSelectedTool", int32_t{kToolChordI});
        bridge.Script("GetSelectedToolSet", int32_t{kToolSetChord});
        bridge.Script("GetSelectedChordTool", int32_t{kToolChordI});
    }
    ~ChordClicks() override
    {
        activity.playBar.chordPalette.clear();
        song->DeleteAllChords();
        notation.ClearSong();
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }

    // Lays the song out in the view mode and draws it: the notes get the
    // frames they are seen in.
    void Show(int32_t viewMode)
    {
        song->layout.systemHeights = {0};
        song->SetActiveStaff(song->staves.front());
        if (viewMode != song->layout.viewMode)
            song->SetViewMode(viewMode);
        song->RelayoutAll();
        notation.SetSong(song);
        Platform::RecordingContext context;
        Platform::ScopedCurrentContext current(&context);
        notation.Draw({{0, 0}, {4000, 4000}});
    }

    std::vector<StaffItem*> Notes() const
    {
        std::vector<StaffItem*> notes;
        for (StaffItem* item = song->staves.front()->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                notes.push_back(item);
        return notes;
    }

    // The beat the symbol of a click lands on; 0 when none is placed.
    int ChordBeatOfClick(double x, double y)
    {
        song->DeleteAllChords();
        notation.MouseDown({static_cast<float>(x), static_cast<float>(y)});
        notation.MouseUp({static_cast<float>(x), static_cast<float>(y)});
        return song->chords.firstChord ? song->chords.firstChord->GetBeat() : 0;
    }
};

double Middle(const StaffItem* note) { return note->Marks().frameRect.origin.x + note->Marks().frameRect.size.width / 2; }

} // namespace

TEST_F(ChordClicks, AClickUpToHalfWayToTheNextNoteStaysOnItsNote)
{
    for (const int32_t viewMode : {1, 2}) {
        SCOPED_TRACE(viewMode == 2 ? "page view" : "panorama");
        Show(viewMode);
        const std::vector<StaffItem*> notes = Notes();
        ASSERT_EQ(notes.size(), 8u);
        for (size_t k = 0; k < notes.size(); ++k) {
            const StaffItem* note = notes[k];
            // Panorama takes the click on the chord row; page view anywhere in the system.
            const double y = viewMode == 2 ? note->Marks().frameRect.origin.y : song->GetSystemHeight(0) + song->chords.chordLineY;
            const double middle = Middle(note);
            const std::string where = "note " + std::to_string(k + 1);
            EXPECT_EQ(ChordBeatOfClick(middle, y), note->beatNumber) << where;
            if (k + 1 < notes.size()) {
                const double half = (Middle(notes[k + 1]) - middle) / 2;
                ASSERT_GT(half, 21) << where << ": quarters stand about 50 apart";
                ASSERT_LT(half, 35) << where << ": quarters stand about 50 apart";
                // Within a few points of half-way either way: page view
                // draws heads a little right of where the row puts beats.
                for (const double dx : {10.0, 21.0, half - 3})
                    EXPECT_EQ(ChordBeatOfClick(middle + dx, y), note->beatNumber) << where << " + " << dx;
                EXPECT_EQ(ChordBeatOfClick(middle + half + 3, y), notes[k + 1]->beatNumber) << where << " past half-way";
            }
            if (k > 0) {
                const double half = (middle - Middle(notes[k - 1])) / 2;
                EXPECT_EQ(ChordBeatOfClick(middle - half + 3, y), note->beatNumber) << where << " from the left";
            }
        }
    }
}

TEST_F(ChordClicks, OnlyAClickThatPlacesASymbolIsAnEditToUndo)
{
    struct Case {
        const char* what;
        int32_t viewMode;
        bool onTheRow; // else on the staff, far below the chord row
        bool placed;
    };
    const Case cases[] = {
        {"panorama, on the chord row", 1, true, true},
        {"panorama, off the chord row", 1, false, false},
        {"page view, anywhere in the system", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.viewMode);
        song->unsaved = 0;
        const int before = song->undo.undoCount;
        const StaffItem* note = Notes()[1];
        const double y = c.onTheRow ? song->GetSystemHeight(0) + song->chords.chordLineY : note->Marks().frameRect.origin.y + 200;
        const int beat = ChordBeatOfClick(Middle(note), y);
        EXPECT_EQ(beat, c.placed ? 2 : 0);
        EXPECT_EQ(song->undo.undoCount, before + (c.placed ? 1 : 0));
        EXPECT_EQ(song->unsaved, c.placed ? 1 : 0);
        // Undo takes the symbol away and leaves no step behind.
        if (c.placed) {
            song->Undo();
            EXPECT_EQ(song->chords.firstChord, nullptr);
            EXPECT_EQ(song->undo.undoCount, before);
        }
    }
}
