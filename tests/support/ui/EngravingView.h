#pragma once
// A notation view over the headless set-up, drawn into a recording context
// and read back as boxes: the base of the engraving tests. Glyphs are
// recorded as a print draws them (their pages, by file name), at the places
// the screen draws their bitmaps.

#include "notation/ui/NotationView.h"

#include "core/song/Song.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/DrawnBoxes.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <memory>
#include <vector>

namespace TestSupport {

struct EngravingView {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, BuiltResourceDir()};
    CantavoCore::Notation notation;
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {1600, 1000}});

    EngravingView() { view->setNotation(&notation); }
    ~EngravingView()
    {
        notation.ClearSong();
        view.reset();
    }
    // Everything the view draws of the song in that view mode (page view:
    // its first page), twice so that what a first drawing lays out stands.
    std::vector<DrawnBox> DrawSong(CantavoCore::Song& song, int32_t mode)
    {
        if (song.layout.viewMode != mode)
            song.SetViewMode(mode);
        Platform::RecordingContext context;
        context.SetDrawsPagesDirectly(true);
        Platform::ScopedCurrentContext current(&context);
        const Platform::CGRect all{{0, 0}, {20000, 4000}};
        view->drawRect(all);
        context.Clear();
        view->drawRect(all);
        return DrawnBoxesOf(context);
    }
};

} // namespace TestSupport
