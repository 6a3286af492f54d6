// Painting the score: the notation controller's drawing pass over a visible
// area of 1600 x 1000 into an image through the QPainter back end, as the
// notation view paints, for generated scores of 20 staves and 50, 400 and
// 1,600 measures (the second argument); alone and after a one-note edit and
// its relayout. Drawing is clipped to the visible area while editing and not
// while playing (the first argument of PaintVisibleArea). A note click
// paints the score once (ScorePaints counts the window's paints; the caret
// is drawn over that paint and its blinks draw no score), so an edit is its
// relayout and one paint; compare it with LayoutByMeasures. The window's
// click takes the undo snapshot first (ClickAsTheWindowDoes, in panorama
// and in page view).
//
//   build/melvane_bench --benchmark_filter=Paint

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "bench/BenchHeadless.h"
#include "notation/Notation.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace CantavoCore;

namespace {

constexpr int kStaves = 20;
constexpr double kVisibleWidth = 1600;
constexpr double kVisibleHeight = 1000;

// The scroll view's answers: the visible area at the left of the score, zoom 1.
class VisibleArea : public NotationScrollViewReceiver {
public:
    Platform::CGRect GetBoundsRect() override { return {{0, 0}, {kVisibleWidth, kVisibleHeight}}; }
    Platform::CGRect DocumentVisibleRect() override { return GetBoundsRect(); }
    float GetZoomFactor() override { return 1.0f; }
};

HeadlessSetUp& Headless()
{
    HeadlessSetUp& headless = BenchHeadless();
    static VisibleArea area;
    headless.hub().setReceiver<NotationScrollViewReceiver>(&area);
    return headless;
}

struct Scene {
    std::unique_ptr<Song> song = std::make_unique<Song>();
    Notation notation;
    Platform::Image image = Platform::Image::Blank(kVisibleWidth, kVisibleHeight);

    explicit Scene(int measures, int32_t viewMode = kPanoramaView)
    {
        song->layout.onScreen = 0;
        song->layout.viewMode = viewMode;
        TestSupport::FillGeneratedScore(*song, kStaves, measures);
        song->RelayoutAll();
        notation.SetSong(song.get());
    }
    ~Scene() { notation.ClearSong(); }

    // What the view's paint does: white, the hub's context for the pass, the pass.
    void Paint()
    {
        Platform::ImageContext context(image);
        Platform::ScopedCurrentContext current(&context);
        context.SetFillRGBA(1, 1, 1, 1);
        context.FillRect({{0, 0}, {kVisibleWidth, kVisibleHeight}});
        Headless().hub().setCurrentDrawingContext(&context);
        notation.Draw({{0, 0}, {kVisibleWidth, kVisibleHeight}});
        Headless().hub().setCurrentDrawingContext(nullptr);
    }

    // A note near the middle of the visible part of the middle staff.
    StaffItem* VisibleNote() const
    {
        Staff* staff = song->staves[song->staves.size() / 2];
        StaffItem* item = staff->firstItem;
        for (int k = 0; item && k < 20; ++k)
            item = item->GetNext();
        while (item && item->kind != kStaffItemNote)
            item = item->GetNext();
        return item;
    }
};

void PaintVisibleArea(benchmark::State& state)
{
    Headless();
    Scene scene(static_cast<int>(state.range(1)));
    scene.notation.playing = state.range(0) != 0;
    for (auto _ : state)
        scene.Paint();
    scene.notation.playing = false;
    state.SetLabel(state.range(0) ? "playing, not clipped" : "editing, clipped");
}
BENCHMARK(PaintVisibleArea)
    ->ArgsProduct({{0, 1}, {50, 400, 1600}})
    ->Unit(benchmark::kMillisecond);

void EditRelayoutAndPaint(benchmark::State& state)
{
    Headless();
    Scene scene(static_cast<int>(state.range(0)));
    StaffItem* note = scene.VisibleNote();
    const int32_t pitch = note->GetPitch();
    bool up = false;
    for (auto _ : state) {
        up = !up;
        note->SetPitch(up ? pitch + 7 : pitch);
        note->staff->StampModificationTime();
        scene.song->RelayoutAll();
        scene.Paint();
    }
}
BENCHMARK(EditRelayoutAndPaint)->Arg(50)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

// The note click as the window takes it: the staff stamped, the undo
// snapshot, the edit, the relayout and one paint; in panorama (1) and page
// view (2).
void ClickAsTheWindowDoes(benchmark::State& state)
{
    Headless();
    const auto viewMode = static_cast<int32_t>(state.range(0));
    Scene scene(static_cast<int>(state.range(1)), viewMode);
    StaffItem* note = scene.VisibleNote();
    const int32_t pitch = note->GetPitch();
    bool up = false;
    for (auto _ : state) {
        up = !up;
        note->staff->StampModificationTime();
        scene.song->SaveUndoState();
        note->SetPitch(up ? pitch + 7 : pitch);
        scene.song->RelayoutAll();
        scene.Paint();
    }
    state.SetLabel(viewMode == kPageView ? "page view" : "panorama");
}
BENCHMARK(ClickAsTheWindowDoes)
    ->ArgsProduct({{kPanoramaView, kPageView}, {50, 400, 1600}})
    ->Unit(benchmark::kMillisecond);

} // namespace
