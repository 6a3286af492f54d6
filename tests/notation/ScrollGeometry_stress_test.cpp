// The scroll geometry snapshot read on a worker thread while the main thread
// scrolls and zooms: every read returns values published together, and no
// read waits for the main thread to do anything (ThreadSanitizer build).

#include "notation/ScrollGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace CantavoCore;

namespace {

// Every field follows from one step number, so a read that mixes two
// publications shows.
ScrollGeometry AtStep(int step)
{
    ScrollGeometry g;
    g.origin = {static_cast<double>(step), 2.0 * step};
    g.zoom = ScrollGeometry::ClampZoom(0.25f + static_cast<float>(step % 16) * 0.25f);
    g.viewport = {1000.0 + step, 500.0 + step};
    g.frame = {1000.0 + step, 520.0 + step};
    g.document = {20000.0 + step, 1000.0 + step};
    return g;
}

bool BelongsTogether(const ScrollGeometry& g)
{
    const int step = static_cast<int>(g.origin.x);
    const ScrollGeometry expected = AtStep(step);
    return g.origin.y == expected.origin.y && g.zoom == expected.zoom && g.viewport.width == expected.viewport.width &&
           g.viewport.height == expected.viewport.height && g.frame.height == expected.frame.height &&
           g.document.width == expected.document.width && g.document.height == expected.document.height;
}

TEST(ScrollGeometryStress, ReadsOnAWorkerBelongTogetherWhileTheMainThreadPublishes)
{
    ScrollGeometrySnapshot snapshot;
    ScrollGoal goal;
    snapshot.Publish(AtStep(0));
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> reads{0};
    std::thread tick([&] {
        while (!done.load()) {
            const ScrollGeometry g = snapshot.Read();
            if (!BelongsTogether(g))
                mixed.fetch_add(1);
            // A play tick also sets the goal while the main thread reads it.
            goal.Set(g.ContentXOffset(), 0, 0.8f);
            reads.fetch_add(1);
        }
    });
    for (int step = 1; step <= 20000; ++step) {
        snapshot.Publish(AtStep(step));
        const Platform::CGPoint target = goal.Goal();
        EXPECT_GE(target.x, 0);
    }
    // The worker keeps reading after the last publication: nothing it reads
    // depends on the main thread being around.
    while (reads.load() < 1000)
        std::this_thread::yield();
    done.store(true);
    tick.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_TRUE(BelongsTogether(snapshot.Read()));
    EXPECT_EQ(snapshot.Read().origin.x, 20000);
}

} // namespace
