// The keys the manual (Edit > Instructions) promises on the score, typed
// into the whole program's score: the number keys choose note values (Shift
// the dotted value, Alt the rest), the arrow keys move the insertion point,
// or the selected note a step, and Ctrl+K closes or opens the bottom panel.

#include "app/CantavoView.h"
#include "app/panes/PanelView.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/resources/ResourceManager.h"
#include "tests/app/ProgramWalk.h"
#include "tests/support/TestPaths.h"
#include "ui/hub/Cantavo.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using CantavoCore::Song;
using CantavoCore::Staff;
using CantavoCore::StaffItem;

TEST(ScoreKeysProgram, TheNumberAndArrowKeysActOnTheScoreAsTheManualSays)
{
    // The manual says so.
    QFile manual(QString::fromStdString(TestSupport::BuiltResourceDir() + "/MVManual/index.htm"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << manual.fileName().toStdString();
    const QString page = QString::fromUtf8(manual.readAll());
    EXPECT_TRUE(page.contains("number keys choose note values")) << "the manual's promise";
    EXPECT_TRUE(page.contains("arrow keys move the insertion point")) << "the manual's promise";

    TestSupport::ProgramHome home("score-keys");
    struct Seen {
        std::vector<int32_t> tools;
        std::optional<int32_t> caretMoved;
        int pitchBefore = 0, pitchAfter = 0;
        std::vector<float> panel;
    } seen;
    const int result = TestSupport::RunWalk([&] {
        auto* view = dynamic_cast<CantavoView*>(Cantavo::cantavo()->mainView());
        QWidget* score = Cantavo::cantavo()->notationScrollView();
        Song* song = ::GetCurrentSong();
        if (!view || !score || !song || !song->GetActiveStaff())
            return;
        // The start screen has gone and the bottom panel stands open.
        if (!QTest::qWaitFor([] { return ::RightPanelPercentOpen() == 0.0f; }, TestSupport::kPatientMs))
            return;
        QTest::qWait(500);
        score->setFocus();
        // The note palette's quarter note chosen: 1 a whole, 6 a thirty-second,
        // Shift+2 a dotted half, Alt+3 a quarter rest.
        view->setSelectedTool(kToolQuarterNote, kToolSetNoteRest);
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_1, Qt::NoModifier}, {Qt::Key_6, Qt::NoModifier},  {Qt::Key_2, Qt::ShiftModifier},
            {Qt::Key_3, Qt::AltModifier}};
        for (const auto& [key, modifiers] : keys) {
            view->setSelectedTool(kToolQuarterNote, kToolSetNoteRest);
            QTest::keyClick(score, key, modifiers);
            seen.tools.push_back(view->getSelectedTool());
        }
        view->setSelectedTool(0, 0);
        // Without a selection the right arrow moves the insertion point.
        Staff* staff = song->GetActiveStaff();
        const int32_t caret = static_cast<int32_t>(staff->insertionIndex);
        QTest::keyClick(score, Qt::Key_Right);
        seen.caretMoved = static_cast<int32_t>(staff->insertionIndex) - caret;
        // A selected note moves a step up.
        StaffItem* note = staff->CreateItem(CantavoCore::kStaffItemNote, 35, 227);
        StaffItem* rest = staff->FirstNoteOrRest();
        if (!rest || !staff->InsertUserItemAfter(rest, note))
            return;
        staff->MakeRoomInMeasure(note);
        song->RelayoutAll();
        note->Select();
        staff->hasSelection = 1;
        // Drawn, as a note the user sees.
        score->grab();
        seen.pitchBefore = note->GetPitch();
        QTest::keyClick(score, Qt::Key_Up);
        seen.pitchAfter = note->GetPitch();
        // Ctrl+K: the bottom panel closes, then opens (or the other way round).
        if (auto* bottom = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel()))
            seen.panel.push_back(bottom->percentOpen());
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(score, Qt::Key_K, Qt::ControlModifier);
            TestSupport::PumpProgram();
            QTest::qWait(400);
            if (auto* bottom = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel()))
                seen.panel.push_back(bottom->percentOpen());
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.tools, (std::vector<int32_t>{919, 924, 520, 929}));
    EXPECT_EQ(seen.caretMoved, std::optional<int32_t>(1));
    EXPECT_GT(seen.pitchAfter, seen.pitchBefore);
    EXPECT_NE(seen.pitchBefore, 0);
    ASSERT_EQ(seen.panel.size(), 3u);
    EXPECT_NE(seen.panel[1], seen.panel[0]);
    EXPECT_EQ(seen.panel[2], seen.panel[0]);
}
