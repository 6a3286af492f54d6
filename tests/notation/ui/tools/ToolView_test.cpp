// A tool button on its own: the button its table row gives, or none; its
// tooltip; what a click tells the main view, recorded through the bridge
// with the main view's answers scripted.

#include "notation/ui/tools/ToolView.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ToolTable.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"


#include <gtest/gtest.h>

#include <memory>

using TestSupport::BridgeCall;
using TestSupport::RecordingHub;

namespace {

struct ToolViewFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};

    // The view has no parent widget and belongs to the returned pointer. Its 40 by 60 rectangle
    // does not set the button's size, which comes from the tool's table row. Both IDs are set
    // before a test looks at the button.
    std::unique_ptr<ToolView> Make(ToolID tool, ToolSetID toolSet)
    {
        auto view = std::make_unique<ToolView>(QRect(0, 0, 40, 60));
        view->setToolID(tool);
        view->setParentID(toolSet);
        return view;
    }
};

// QImage equality also compares the pixel format, so both sides are brought to one format and a
// mismatch then means different pixels.
QImage Argb(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST_F(ToolViewFixture, ValuesThatAreNoToolGiveNeitherButtonNorTooltip)
{
    for (ToolID value : {8, 926, 600, 1000, -1}) {
        const auto view = Make(value, kToolSetNoteRest);
        EXPECT_EQ(view->getButton(), nullptr) << value;
        EXPECT_TRUE(view->toolTip().isEmpty()) << value;
        // Selecting a view without a button must do no harm: there is still no on image, and the
        // view still returns the value it was given, even -1.
        view->setSelected(true);
        EXPECT_TRUE(view->getOnImage().isNull());
        EXPECT_EQ(view->getToolID(), value);
    }
}

TEST_F(ToolViewFixture, TheButtonTakesItsRowsSizeBehaviourImagesAndTooltip)
{
    const struct {
        ToolID tool;
        QSize size;
        int type;
        const char* tooltip;
    } cases[] = {
        {kToolQuarterNote, {40, 60}, 1, "Note tool"},    {kToolBeam, {40, 60}, 5, "Beam tool"},
        {kToolNoAccidental, {40, 40}, 5, "No mod tool"}, {kToolCustomKey, {44, 93}, 1, "Custom key tool"},
        {kToolChordRoot, {157, 30}, 5, "Chord root tool"}, {kToolKeySignature3Flats, {44, 44}, 1, "Key signature"},
    };
    for (const auto& c : cases) {
        // The row is used without a null check, so a case added to this table has to be a tool
        // that FindToolRow knows.
        const auto view = Make(c.tool, CantavoCore::FindToolRow(c.tool)->toolSet);
        ASSERT_NE(view->getButton(), nullptr) << c.tool;
        EXPECT_EQ(view->getButton()->size(), c.size) << c.tool;
        EXPECT_EQ(view->getButton()->osxButtonType(), c.type) << c.tool;
        // Untranslated keys show themselves.
        EXPECT_EQ(view->toolTip(), c.tooltip) << c.tool;
        const CantavoCore::ToolRow* row = CantavoCore::FindToolRow(c.tool);
        // Compares the button's picture with the file named in the row, loaded separately, so a
        // button that took another row's image would fail.
        EXPECT_EQ(Argb(view->getButton()->backgroundImageForState(OSXButton::kStateOn)),
                  Argb(Cantavo::getImageByName(row->onImage)))
            << c.tool;
    }
    // Only the chord alter tools keep their edges when stretched.
    EXPECT_FALSE(Make(kToolChordType, kToolSetChord)->getButton()->capInsets().isNull());
    EXPECT_TRUE(Make(kToolChordI, kToolSetChord)->getButton()->capInsets().isNull());
}

TEST_F(ToolViewFixture, SelectedShowsTheOnImageForTheMainViewsPicture)
{
    const auto view = Make(kToolHalfNote, kToolSetNoteRest);
    // The half note has an on image, yet the view returns none until it is selected. The null
    // image thus tells the caller that the tool is not chosen.
    EXPECT_TRUE(view->getOnImage().isNull());
    view->setSelected(true);
    EXPECT_TRUE(view->getButton()->state());
    EXPECT_EQ(Argb(view->getOnImage()), Argb(Cantavo::getImageByName("hnotetoolon.png")));
    view->setTitle("C7");
    EXPECT_EQ(view->getButton()->buttonTitle(OSXButton::kStateOn), "C7");
}

TEST_F(ToolViewFixture, WithoutAnActivityAClickAlwaysLeavesTheToolChosen)
{
    const auto view = Make(kToolTrebleClef, kToolSetClef);
    // Making the view may already have called the bridge, so the record is emptied to leave the
    // click's own calls for the exact comparison.
    bridge.ClearCalls();
    view->getButton()->click();
    EXPECT_TRUE(view->getButton()->selected());
    // The list fixes the order as well as the names: the old tool is unselected before the new one
    // is set, and the redraw and the cursor come after both.
    EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"GetCurrentActivity", "GetSelectedTool",
                                                            "UnselectCurrentTool", "SetSelectedTool",
                                                            "HeaderViewRequestRedraw", "SetAppropriateCursor"}));
    // The arguments are recorded as text: the tool's ID first, then its tool set's.
    EXPECT_EQ(bridge.CallsTo("SetSelectedTool")[0].args, (std::vector<std::string>{"647", "2001"}));
}

TEST_F(ToolViewFixture, AToolTheActivityAppliesAtOnceIsNotChosen)
{
    CantavoCore::Activity activity;
    bridge.SetCurrentActivity(&activity);
    std::vector<std::pair<ToolID, ToolSetID>> asked;
    // A false answer means the tool is not to stay chosen. The vector is declared before the
    // handler that fills it by reference, so it is still there when the handler is removed.
    ScopedToolHandler handler([&asked](CantavoCore::Activity&, ToolID tool, ToolSetID toolSet) {
        asked.emplace_back(tool, toolSet);
        return false;
    });
    const auto view = Make(kToolTie, kToolSetAction);
    bridge.ClearCalls();
    view->getButton()->click();
    bridge.SetCurrentActivity(nullptr);
    EXPECT_EQ(asked, (std::vector<std::pair<ToolID, ToolSetID>>{{kToolTie, kToolSetAction}}));
    // Both the selected mark and the on state must be off again after the click, since the tool
    // has done its work.
    EXPECT_FALSE(view->getButton()->selected());
    EXPECT_FALSE(view->getButton()->state());
    // The main view is told of tool 0, which is no tool, together with the palette's set, so
    // nothing remains selected there.
    EXPECT_EQ(bridge.CallsTo("SetSelectedTool")[0].args, (std::vector<std::string>{"0", "2008"}));
}

TEST_F(ToolViewFixture, TheStemToolsSetThePreferenceWithoutChoosingATool)
{
    CantavoCore::Activity activity;
    bridge.SetCurrentActivity(&activity);
    // The same answer as for the tie tool above, but here SetSelectedTool must not be called even
    // with 0, so the tool chosen before the click stays as it was.
    ScopedToolHandler handler([](CantavoCore::Activity&, ToolID, ToolSetID) { return false; });
    const auto view = Make(kToolStemDown, kToolSetAction);
    bridge.ClearCalls();
    view->getButton()->click();
    bridge.SetCurrentActivity(nullptr);
    EXPECT_EQ(bridge.CallsTo("SetStemDirection").at(0).args, (std::vector<std::string>{"1"}));
    EXPECT_EQ(bridge.CountOf("SetSelectedTool"), 0u);
    // The button is not selected, so the preference shows through its off state: that state now
    // carries the picture otherwise used for on.
    EXPECT_EQ(Argb(view->getButton()->backgroundImageForState(OSXButton::kStateOff)),
              Argb(Cantavo::getImageByName("stemdowntoolon.png")));
}

TEST_F(ToolViewFixture, StemImagesFollowThePreferenceWhenBuilt)
{
    // The answer has to be scripted before the views are made, since the stem images are picked
    // then. 1 is stem down, the value a click on that tool sets, so the down tool gets the on
    // picture and the up tool the plain one.
    bridge.Script("GetStemDirection", int8_t{1});
    const auto down = Make(kToolStemDown, kToolSetAction);
    const auto up = Make(kToolStemUp, kToolSetAction);
    EXPECT_EQ(Argb(down->getButton()->backgroundImageForState(OSXButton::kStateOff)),
              Argb(Cantavo::getImageByName("stemdowntoolon.png")));
    EXPECT_EQ(Argb(up->getButton()->backgroundImageForState(OSXButton::kStateOff)),
              Argb(Cantavo::getImageByName("stemuptool.png")));
}
