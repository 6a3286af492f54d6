// A palette as a widget: its buttons where the layout puts them, its size,
// the dismiss button and what closing tells the others, choosing buttons,
// the chord names, dragging and staying reachable inside the score.

#include "notation/ui/tools/ToolPaletteView.h"

#include "activity/engine/Activity.h"
#include "ui/widgets/OSXButton.h"
#include "core/items/chords/ChordObject.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ToolTable.h"
#include "notation/ui/tools/ToolView.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using TestSupport::RecordingHub;

namespace {

// Members are built in the order written and destroyed in reverse, so the host and the palettes
// that are its children go first, while the headless set-up and the bridge they talk to are still
// alive.
struct PaletteFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    QWidget host;

    // The size is part of the dragging tests' sums: a palette pushed far right and down is held by
    // these 900 by 700 limits.
    PaletteFixture() { host.resize(900, 700); }

    // The host owns the palette, so a test need not delete it. The 200 by 300 size is provisional:
    // setToolList replaces it with what the layout needs. The tool set is also stored as the tag.
    ToolPaletteView* Open(const std::vector<int32_t>& list, ToolSetID toolSet, QPoint at = {50, 160})
    {
        auto* palette = new ToolPaletteView(QRect(at, QSize(200, 300)), &host);
        palette->setToolList(list, toolSet);
        palette->setTag(toolSet);
        return palette;
    }
};

// Walks the direct children and keeps the tool views, passing over the dismiss button and the help
// line. A value that is no tool has a view too, so callers must test getButton() for null before
// using it. The pointers are good while the palette lives.
std::vector<ToolView*> ToolViews(const ToolPaletteView& palette)
{
    std::vector<ToolView*> views;
    for (QObject* child : palette.children())
        if (auto* view = dynamic_cast<ToolView*>(child))
            views.push_back(view);
    return views;
}

// Delivers one mouse event at once, without an event loop. The point is given in the window's
// coordinates and turned into the view's own at each call, so it stays right after the view has
// moved under the pointer.
void Send(QWidget* view, QEvent::Type type, QPointF windowPoint)
{
    const QPointF local = view->mapFrom(view->window(), windowPoint);
    // Qt reports the buttons still held after the event, so a release carries none, though the
    // button that caused it is the left one.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, windowPoint, view->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

} // namespace

TEST_F(PaletteFixture, ButtonsStandWhereTheLayoutPutsThemAndThePaletteTakesItsSize)
{
    ToolPaletteView* palette = Open({503, 510, 667, 504, 511, 666}, kToolSetAction);
    // The numbers agree with the button checked below: it starts at 170 and is 60 high, and 5 more
    // gives the height of 235. The width of 95 holds two 40-wide buttons with 5 before, between
    // and after them.
    EXPECT_EQ(palette->size(), QSize(95, 235));
    EXPECT_EQ(palette->pos(), QPoint(50, 160));
    EXPECT_EQ(palette->getTag(), kToolSetAction);
    ASSERT_NE(palette->getToolViewByID(kToolAutostem), nullptr);
    EXPECT_EQ(palette->getToolViewByID(kToolAutostem)->geometry(), QRect(5, 170, 40, 60));
    EXPECT_EQ(palette->getToolViewByID(kToolUnbeam)->getParentID(), kToolSetAction);
    EXPECT_EQ(palette->dismissButton()->geometry(), QRect(1, 1, 20, 20));
    // Looking up a tool that is not in the list gives null, not an empty view, so callers have to
    // check.
    EXPECT_EQ(palette->getToolViewByID(kToolTie), nullptr);
}

TEST_F(PaletteFixture, ListValuesThatAreNoToolGiveNoButton)
{
    ToolPaletteView* palette = Open({8, 926, -1, 1000, kToolSingleBar}, kToolSetBarline);
    int buttons = 0;
    for (ToolView* view : ToolViews(*palette))
        buttons += view->getButton() != nullptr;
    // Five list values make five views, but kToolSingleBar alone gets a button. The other four
    // still have a view, without anything to click.
    EXPECT_EQ(ToolViews(*palette).size(), 5u);
    EXPECT_EQ(buttons, 1);
}

TEST_F(PaletteFixture, KeyPalettesShowSignaturesDisabledAndReachTheCustomKey)
{
    CantavoCore::Activity activity;
    bridge.SetCurrentActivity(&activity);
    std::vector<ToolID> asked;
    // The handler stands in for the activity's tool handling while this object is in scope. It
    // records into a local vector by reference, so that vector has to be declared first and so
    // outlive it.
    ScopedToolHandler handler([&asked](CantavoCore::Activity&, ToolID tool, ToolSetID) {
        asked.push_back(tool);
        return true;
    });
    host.show();
    ToolPaletteView* palette = Open({0, 1, 2, 3, 4, 5, 6, 7}, kToolSetKey, {0, 0});
    ToolView* custom = palette->getToolViewByID(kToolCustomKey);
    ASSERT_NE(custom, nullptr);
    // The button's geometry is relative to its tool view. The check below therefore adds the
    // view's corner in the palette to the button's bottom right corner before comparing with the
    // palette's rectangle.
    ASSERT_NE(custom->getButton(), nullptr);
    // Its whole button lies inside the palette.
    EXPECT_TRUE(palette->rect().contains(custom->geometry().topLeft() + custom->getButton()->geometry().bottomRight()));
    custom->getButton()->click();
    EXPECT_FALSE(palette->getToolViewByID(kToolKeySignature1Sharp)->getButton()->isEnabled());
    // Clicking a disabled button must not reach the handler, which is why the recorded list ends
    // with the custom key alone.
    palette->getToolViewByID(kToolKeySignature1Sharp)->getButton()->click();
    bridge.SetCurrentActivity(nullptr);
    EXPECT_EQ(asked, std::vector<ToolID>{kToolCustomKey});
}

TEST_F(PaletteFixture, SelectAndUnselectKeepTheSelectedButton)
{
    ToolPaletteView* palette = Open(CantavoCore::DefaultToolList(kToolSetClef), kToolSetClef);
    palette->selectTool(kToolBassClef);
    ToolView* bass = palette->getToolViewByID(kToolBassClef);
    EXPECT_EQ(palette->getSelectedToolView(), bass);
    EXPECT_TRUE(bass->getButton()->selected());
    palette->selectTool(0); // 0 is no tool: nothing changes
    EXPECT_EQ(palette->getSelectedToolView(), bass);
    // A tool that is not on the palette: nothing selected afterwards.
    palette->selectTool(kToolQuarterNote);
    // Asking for an absent tool does not keep the earlier choice: the selected view becomes null,
    // unlike the request for 0 above, which is ignored.
    EXPECT_EQ(palette->getSelectedToolView(), nullptr);
    palette->selectTool(kToolBassClef);
    palette->unselectTool(kToolQuarterNote);
    // The palette's selected view and the button's own state are separate. Unselecting another
    // tool drops the palette's selected view but leaves the bass button lit.
    EXPECT_EQ(palette->getSelectedToolView(), nullptr);
    EXPECT_TRUE(bass->getButton()->selected());
    // The selected view is already null here, so the palette has to find the button by its tool ID
    // to switch it off.
    palette->unselectTool(kToolBassClef);
    EXPECT_FALSE(bass->getButton()->selected());
}

TEST_F(PaletteFixture, DismissingTellsTheMainViewTheBottomPanelAndTheCursorInOrder)
{
    ToolPaletteView* palette = Open({kToolSingleBar}, kToolSetBarline);
    // Building the palette may have made calls of its own. They are dropped so that the exact list
    // below holds what the click caused.
    bridge.ClearCalls();
    palette->dismissButton()->click();
    EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"UnselectToolForPalette", "RemoveToolsPalette",
                                                            "UnselectToolButton", "SetAppropriateCursor"}));
    for (const auto& call : bridge.Calls()) {
        // Calls without arguments are passed over; those with arguments must name this palette's
        // tool set first, recorded as text.
        if (!call.args.empty()) {
            EXPECT_EQ(call.args[0], "2005");
        }
    }
}

TEST_F(PaletteFixture, HelpLinesAndChordNames)
{
    CantavoCore::Activity activity;
    auto* tonic = new CantavoCore::ChordObject(1);
    tonic->SetDisplayNameText(L"G");
    activity.playBar.chordPalette = {tonic};
    bridge.SetCurrentActivity(&activity);
    ToolPaletteView* chords = Open(CantavoCore::DefaultToolList(kToolSetChord), kToolSetChord);
    // At least the chord buttons' width: wider where the help line needs it.
    EXPECT_EQ(chords->height(), 138);
    EXPECT_GE(chords->width(), 656);
    EXPECT_EQ(chords->getToolViewByID(kToolChordI)->getButton()->buttonTitle(OSXButton::kStateOff), "G");
    EXPECT_EQ(chords->getToolViewByID(kToolChordPattern)->getButton()->buttonTitle(OSXButton::kStateOn),
              "play pattern");
    // Changing the chord does not by itself change the button. The new name is expected after
    // reformChordNames has read the chords again.
    tonic->SetDisplayNameText(L"Gmaj7");
    chords->reformChordNames();
    EXPECT_EQ(chords->getToolViewByID(kToolChordI)->getButton()->buttonTitle(OSXButton::kStateOff), "Gmaj7");
    ASSERT_NE(chords->helpLine(), nullptr);
    EXPECT_TRUE(chords->helpLine()->font().bold());
    EXPECT_EQ(chords->helpLine()->property("tag").toInt(), 200);
    // The activity is a local object, so the bridge lets go of it before it is destroyed. The note
    // palette below is opened without one.
    bridge.SetCurrentActivity(nullptr);

    ToolPaletteView* notes = Open({529, 746}, kToolSetNoteRest);
    ASSERT_NE(notes->helpLine(), nullptr);
    EXPECT_EQ(notes->helpLine()->text(), "Select the double-dot tool to substitute double dot for dot");
    // The expected line starts 30 below the top of the double-dot tool's view, so it follows that
    // tool and not a fixed height.
    EXPECT_EQ(notes->helpLine()->geometry().top(), notes->getToolViewByID(kToolDoubleDot)->geometry().top() + 30);
}

TEST_F(PaletteFixture, EveryHelpLineShowsItsWholeTextInsideThePalette)
{
    CantavoCore::Activity activity;
    bridge.SetCurrentActivity(&activity);
    // Several sets appear with their default list and with a list of one or two tools, because a
    // short list can make the palette too narrow for its text.
    const struct {
        std::vector<int32_t> list;
        ToolSetID toolSet;
    } cases[] = {
        {CantavoCore::DefaultToolList(kToolSetNoteRest), kToolSetNoteRest},
        {{kToolDottedQuarterRest, kToolDoubleDot}, kToolSetNoteRest},
        {CantavoCore::DefaultToolList(kToolSetAccidentals), kToolSetAccidentals},
        {{kToolSharp}, kToolSetAccidentals},
        {CantavoCore::DefaultToolList(kToolSetArticulation), kToolSetArticulation},
        {{CantavoCore::DefaultToolList(kToolSetArticulation).front()}, kToolSetArticulation},
        {CantavoCore::DefaultToolList(kToolSetChord), kToolSetChord},
    };
    for (const auto& c : cases) {
        ToolPaletteView* palette = Open(c.list, c.toolSet);
        QLabel* help = palette->helpLine();
        ASSERT_NE(help, nullptr) << c.toolSet;
        const std::string what = std::to_string(c.toolSet) + " of " + std::to_string(c.list.size());
        EXPECT_TRUE(palette->rect().contains(help->geometry())) << what;
        const QFontMetrics metrics = help->fontMetrics();
        // A wrapped line is judged by the height its text needs at the label's width. An unwrapped
        // one is judged by the width of its text, as it cannot grow downwards.
        if (help->wordWrap()) {
            EXPECT_LE(help->heightForWidth(help->width()), help->height()) << what;
        } else {
            EXPECT_LE(metrics.horizontalAdvance(help->text()), help->width()) << what;
        }
        // A line above the buttons stays above them.
        for (ToolView* tool : ToolViews(*palette)) {
            if (help->y() < 40 && tool->getButton()) {
                EXPECT_FALSE(help->geometry().intersects(QRect(tool->geometry().topLeft(), tool->getButton()->size())))
                    << what << " over " << tool->getToolID();
            }
        }
    }
    bridge.SetCurrentActivity(nullptr);
}

TEST_F(PaletteFixture, EveryButtonTitleStandsOutFromItsButtonByAtLeastFourAndAHalfToOne)
{
    // Contrast as the web's accessibility guidelines measure it.
    auto luminance = [](QRgb c) {
        // Undoes the sRGB curve for one channel, giving 0 for 0 and 1 for 255. A value of 128
        // gives about 0.216, not a half.
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    auto contrast = [&](QRgb a, QRgb b) {
        const double la = luminance(a), lb = luminance(b);
        // The lighter colour is always on top, so the order of the arguments does not matter and
        // the result is at least 1. Black on white gives 1.05 / 0.05 = 21; white on a grey of 128
        // gives about 3.9, which would fail.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    CantavoCore::Activity activity;
    auto* tonic = new CantavoCore::ChordObject(1);
    tonic->SetDisplayNameText(L"Am");
    activity.playBar.chordPalette = {tonic};
    bridge.SetCurrentActivity(&activity);
    int titled = 0;
    // Stepping by one relies on the tool set constants from kToolSetClef to kToolSetKeyBuilding
    // being consecutive.
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetKeyBuilding; ++toolSet) {
        ToolPaletteView* palette = Open(CantavoCore::DefaultToolList(toolSet), toolSet);
        for (ToolView* tool : ToolViews(*palette)) {
            OSXButton* button = tool->getButton();
            if (!button || !button->hasTitle())
                continue;
            for (const bool on : {false, true}) {
                button->setState(on);
                const QImage with = button->grab().toImage();
                const QString title = button->buttonTitle(on ? OSXButton::kStateOn : OSXButton::kStateOff);
                // Both titles are saved before either is blanked, since the second pass of this
                // loop reads them again from the button.
                const QString titles[] = {button->buttonTitle(OSXButton::kStateOff),
                                          button->buttonTitle(OSXButton::kStateOn)};
                button->setButtonTitle(QString(), OSXButton::kStateOff);
                button->setButtonTitle(QString(), OSXButton::kStateOn);
                const QImage without = button->grab().toImage();
                button->setButtonTitle(titles[0], OSXButton::kStateOff);
                button->setButtonTitle(titles[1], OSXButton::kStateOn);
                // The title's strongest ink against the picture under it.
                double best = 1;
                // Pixels that differ between the two grabs belong to the title. The best of them
                // counts because softened edges have less contrast than the strokes. A title that
                // is not drawn leaves the value at 1 and fails.
                for (int y = 0; y < with.height(); ++y)
                    for (int x = 0; x < with.width(); ++x)
                        if (with.pixel(x, y) != without.pixel(x, y))
                            best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
                EXPECT_GE(best, 4.5) << "tool " << tool->getToolID() << (on ? " on" : " off") << " \""
                                     << title.toStdString() << "\"";
                // Counts a button once for each of its two states, so more than 8 means at least
                // five titled buttons.
                ++titled;
            }
            button->setState(false);
        }
        // Deleting a child takes it out of its parent's list, so the host will not delete it a
        // second time.
        delete palette;
    }
    EXPECT_GT(titled, 8) << "the chord palette's titled buttons were seen";
    bridge.SetCurrentActivity(nullptr);
    // The palette list holds a plain pointer to the chord, so it is emptied before the chord is
    // deleted.
    activity.playBar.chordPalette.clear();
    delete tonic;
}

TEST_F(PaletteFixture, ADragTenDownMovesThePaletteTenDown)
{
    ToolPaletteView* palette = Open({kToolSingleBar}, kToolSetBarline, {100, 100});
    Send(palette, QEvent::MouseButtonPress, {140, 110});
    // The first move takes the palette from 100 to 105. The second, at 120, is then 15 below its
    // top against 10 at the press, which adds 5 and gives 110. Adding both distances from the
    // press would give 115.
    Send(palette, QEvent::MouseMove, {140, 115});
    Send(palette, QEvent::MouseMove, {140, 120});
    Send(palette, QEvent::MouseButtonRelease, {140, 120});
    EXPECT_EQ(palette->pos(), QPoint(100, 110));
}

TEST_F(PaletteFixture, TheDismissButtonStaysInsideTheScore)
{
    ToolPaletteView* palette = Open({kToolSingleBar}, kToolSetBarline, {10, 10});
    // This point lies over the dismiss button, but the event is sent straight to the palette, so
    // it starts a drag and does not press the button.
    Send(palette, QEvent::MouseButtonPress, {20, 20});
    Send(palette, QEvent::MouseMove, {-200, -300});
    Send(palette, QEvent::MouseButtonRelease, {-200, -300});
    // Unlimited, the drag would end at (-210, -310). The dismiss button stands at (1, 1) in the
    // palette, so a palette at (-1, -1) puts it exactly in the host's corner.
    EXPECT_EQ(palette->pos(), QPoint(-1, -1));
    // A stored position far outside comes back inside too.
    palette->move(5000, 5000);
    palette->keepDismissButtonInside();
    // 21 is the button's offset of 1 plus its size of 20: 879 + 21 = 900 across and 679 + 21 = 700
    // down. The rest of the palette may hang outside.
    EXPECT_EQ(palette->pos(), QPoint(900 - 21, 700 - 21));
}
