#pragma once
// The item panels' fixture with the main view in a window of its own: the
// main view answers the hub, so the panels open and close as in the program.

#include "tests/panels/items/PanelFixture.h"

#include "app/CantavoView.h"
#include "core/items/ItemInfoPanel.h"

#include <QMainWindow>

#include <memory>

struct MainViewPanelFixture : PanelFixture {
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    CantavoView* view = new CantavoView(window.get());

    MainViewPanelFixture()
    {
        window->setCentralWidget(view);
        window->resize(1000, 700);
    }
    ~MainViewPanelFixture() override
    {
        for (ItemInformationPanel* panel : ItemInformationPanel::openPanels())
            panel->close();
        Flush();
        bridge.SetCurrentSong(nullptr);
        song.reset();
        window.reset();
        Flush();
    }
};
