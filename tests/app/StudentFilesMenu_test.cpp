// File > Student Files… opens the program's student file browser over the
// window, listing a lone student file too, and loads nothing by itself;
// closing the browser ends its message.

#include "app/AppFileHandler.h"
#include "app/MenuBar.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ui/NotationView.h"
#include "platform/files/FileAccess.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/ui/LocalStudentFileBrowser.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "ui/widgets/FloatingPanels.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using TestSupport::RecordingHub;

// Puts a single student file on disk, then looks up the menu action by its text and triggers it.
// The browser is fetched both from the handler and from the floating panels, and the two must be
// the same object. The recording hub then shows whether a report was loaded. The hub and the
// temporary folder outlive the inner scope that holds the window, handler and menus.
TEST(StudentFilesMenu, OpensTheBrowserWithALoneFileListedAndLoadsNothing)
{
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    const std::string documents = TestSupport::MakeTemporaryFolder("student-files-menu");
    Platform::SetDocumentsFolder(documents);
    TestSupport::ScopedSetting primary{Registry::kPrimaryUserKey, std::nullopt};
    {
        QMainWindow window;
        auto* view = new NotationView(Platform::CGRect{{0, 0}, {400, 300}});
        window.setCentralWidget(view);
        AppFileHandler handler{&window};
        bridge.setFileHandler(&handler);
        MenuBar menus(window, *view, handler);

        StudentReport ann;
        ann.SetNames(L"Ann", L"Other");
        ann.SetNumber(12);
        ann.CreateHeaderRecord();
        const std::vector<uint8_t> image = ann.Image();
        // The stream is a temporary, so it is flushed and closed when this statement ends, and the
        // file is complete before the menu item is triggered.
        std::ofstream(handler.GetStudentFilesFolder() + "/OtherAnn12.stu", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

        QAction* item = nullptr;
        for (QAction* action : menus.menu(1)->actions())
            if (action->text() == "Student Files...")
                item = action;
        ASSERT_NE(item, nullptr);
        item->trigger();
        auto* browser = dynamic_cast<LocalStudentFileBrowser*>(handler.studentFileBrowser());
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(FloatingPanels::OpenPanel(LocalStudentFileBrowser::kPanelKind), browser);
        EXPECT_EQ(browser->view()->rows().size(), 1u) << "a lone file is listed too";
        EXPECT_EQ(bridge.GetStudentReport(), nullptr) << "nothing loaded by itself";
        handler.CloseStudentFileBrowser();
        // Deferred deletions are posted events and no event loop runs here, so they are delivered
        // by hand before the handler's pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(handler.studentFileBrowser(), nullptr);
        AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventLocalStudentFileChosen);
        // The hub was declared outside this scope and outlives the handler, so its pointer is
        // cleared first.
        bridge.setFileHandler(nullptr);
    }
    Platform::SetDocumentsFolder(std::string());
    std::error_code ignored;
    std::filesystem::remove_all(documents, ignored);
}
