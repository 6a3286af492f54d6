/*
 * Gives each test its own Song, made current in the bridge, with helpers that build, list, extend
 * and reload a staff. Score comes first, since it sets the staff that Append and Items work on.
 * SaveAndReopen replaces the song, so item pointers taken before it are stale and must be fetched
 * again through Items.
 */
#pragma once
// A small song with one staff, current in a recording hub, for the item
// panels' tests; every panel still open is closed when the test ends.

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "panels/items/ItemInformationPanel.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct PanelFixture : ::testing::Test {
    TestSupport::RecordingHub bridge;
    // Declared after bridge because it is built from it, and members are constructed in order of
    // declaration.
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<CantavoCore::Song> song = std::make_unique<CantavoCore::Song>();
    CantavoCore::Staff* staff = nullptr;

    PanelFixture()
    {
        bridge.SetCurrentSong(song.get());
        bridge.setDefaultTupletMarking(0);
    }
    ~PanelFixture() override
    {
        // Panels point at the song's items, so they are closed and really deleted before the song
        // goes.
        for (ItemInformationPanel* panel : ItemInformationPanel::openPanels())
            panel->close();
        Flush();
        bridge.SetCurrentSong(nullptr);
        song.reset();
        bridge.setDefaultTupletMarking(0);
    }

    // The staff's items (chord heads), in order.
    std::vector<CantavoCore::StaffItem*> Score(const std::string& script)
    {
        staff = TestSupport::AppendScoredStaff(*song, script);
        return Items();
    }
    std::vector<CantavoCore::StaffItem*> Items() const
    {
        std::vector<CantavoCore::StaffItem*> items;
        // Before any Score the staff is null and the list is simply empty.
        for (CantavoCore::StaffItem* item = staff ? staff->firstItem : nullptr; item; item = item->next)
            items.push_back(item);
        return items;
    }
    CantavoCore::StaffItem* Append(int kind, int code)
    {
        CantavoCore::StaffItem* item = staff->CreateItem(kind, code, 0);
        staff->AppendItem(item);
        return item;
    }
    // The song written and read back, current in its place.
    void SaveAndReopen()
    {
        const std::vector<uint8_t> data = song->WriteToData();
        auto reread = std::make_unique<CantavoCore::Song>();
        // The hub lets go of the old song before the assignment below destroys it.
        bridge.SetCurrentSong(nullptr);
        reread->ReadFromData(data, nullptr);
        song = std::move(reread);
        staff = song->staves.empty() ? nullptr : song->staves[0];
        bridge.SetCurrentSong(song.get());
    }
    void ClearFlags()
    {
        song->changed = 0;
        song->unsaved = 0;
    }
    // Widgets deleted through deleteLater need this event, which no running loop delivers in a
    // test.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};
