// The score header's staff handles in the program's window, in page view:
// after every window resize, scrolled or not, each handle stands at the top
// of its staff as the scroll view shows it.

#include "tests/app/GeneratedImport.h"

#include "app/panes/HeaderHandles.h"
#include "app/panes/HeaderView.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "notation/ui/NotationScrollView.h"
#include "tests/support/TestPaths.h"
#include "ui/widgets/PanelAnimator.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using CantavoCore::Song;
using CantavoCore::Staff;

TEST(HeaderAfterAResize, InPageViewEveryStaffHandleStandsAtItsStaffAfterEachResize)
{
    PanelAnimator::setInstant(true);
    const std::string path = TestSupport::FreshTempFolder("header-after-resize") + "Six staves.musicxml";
    ASSERT_TRUE(WriteGeneratedMusicXML(path, 6, 12));
    {
        LaunchedView launched(TestSupport::BuiltResourceDir(), path);
        ShowWindowWithoutStartScreen(launched, QSize(1600, 1000));
        Song* song = ::GetCurrentSong();
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->staves.size(), 6u);
        ASSERT_EQ(song->layout.viewMode, CantavoCore::kPageView);
        auto* scroll = dynamic_cast<NotationScrollView*>(launched.view->notationScrollView());
        HeaderView* header = launched.view->headerView();
        ASSERT_NE(scroll, nullptr);
        ASSERT_NE(header, nullptr);

        bool moved = false;
        enum class Scroll { kNone, kDown, kToTheEnd };
        struct Step {
            QSize window;
            Scroll scroll;
        };
        // Scrolled to the end of a short window, a taller one scrolls back
        // up: the origin moves with no scroll of the user's.
        const Step steps[] = {
            {{1024, 700}, Scroll::kNone}, {{1600, 1000}, Scroll::kNone},     {{1024, 700}, Scroll::kDown},
            {{1600, 1000}, Scroll::kDown}, {{1200, 800}, Scroll::kDown},      {{1024, 700}, Scroll::kToTheEnd},
            {{1600, 1000}, Scroll::kNone}, {{1024, 700}, Scroll::kToTheEnd}, {{1200, 800}, Scroll::kNone},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(step.window.width()) + "x" + std::to_string(step.window.height()) + ", scroll " +
                         std::to_string(static_cast<int>(step.scroll)));
            QScrollBar* bar = scroll->verticalScrollBar();
            // As the wheel scrolls before a resize: a way down, the upper
            // staves leaving the view; or to the end.
            if (step.scroll == Scroll::kDown)
                bar->setValue(bar->value() + 120);
            else if (step.scroll == Scroll::kToTheEnd)
                bar->setValue(bar->maximum());
            Settle(launched);
            const double before = scroll->scrollGeometry().origin.y;
            launched.window->resize(step.window);
            Settle(launched);
            // Where the scroll view shows each staff's top: the song's own
            // layout through the view's scroll and zoom, in the header.
            const CantavoCore::ScrollGeometry shown = scroll->scrollGeometry();
            const double pageTop = song->GetCurrentPageTop();
            int placed = 0;
            for (Staff* staff : song->staves) {
                SCOPED_TRACE(staff->staffId);
                const StaffHandleView* handle = header->staffHandle(staff->staffId);
                const double top = staff->yPosition - 79 + pageTop;
                const Platform::CGRect onView = shown.DocumentToViewport({{0, top}, {1, 1}});
                const QPoint onScreen =
                    scroll->viewport()->mapToGlobal(QPoint(0, static_cast<int>(std::floor(onView.origin.y))));
                const int expected = header->mapFromGlobal(onScreen).y();
                const bool inView = onView.origin.y >= 0 && onView.origin.y < scroll->viewport()->height();
                if (inView) {
                    ASSERT_NE(handle, nullptr) << "a staff in view has its handle";
                }
                if (!handle)
                    continue;
                ++placed;
                EXPECT_NEAR(handle->y(), expected, 1);
            }
            EXPECT_GT(placed, 0);
            if (step.scroll == Scroll::kNone && step.window.height() > 700)
                moved = moved || shown.origin.y != before;
        }
    }
    PanelAnimator::setInstant(false);
}
