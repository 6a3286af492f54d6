/*
 * Checks the drawing helpers by letting them draw into a RecordingContext, which logs each call
 * together with the graphics state in force at that moment. The simple wrappers take a context and
 * must cause at most one call on it. Other helpers find their context themselves, either by asking
 * the installed hub for the notation view's context or by using the platform's current one, and
 * draw nothing when there is none. Helpers that change colours, widths or blending for their own
 * use are also checked for handing the state back as they found it.
 */
#include "framework/bridge/DrawingBridge.h"

#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/DrawingContext.h"
#include "framework/resources/PDFResource.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using Platform::RecordedCall;
using Platform::RecordingContext;
using Names = std::vector<std::string>;
using Args = std::vector<double>;

TEST(DrawingBridge, EachWrapperDoesItsOneCall)
{
    // The lambdas capture nothing, so they convert to plain function pointers. Empty names mean
    // that the wrapper must not touch the context at all.
    struct Case {
        const char* what;
        void (*draw)(Platform::DrawingContext*);
        Names names;
        Args args;
    };
    // The fractions used are exact in binary, so a float parameter widened to double still
    // compares equal. Line caps 0, 1 and 2 are passed on, while 7 and -1 must be dropped and not
    // sent as an invalid style.
    const Case cases[] = {
        {"save", [](Platform::DrawingContext* c) { ContextSaveState(c); }, {"SaveState"}, {}},
        {"move", [](Platform::DrawingContext* c) { ContextMoveTo(c, 1.5f, -2); }, {"MoveTo"}, {1.5, -2}},
        {"line", [](Platform::DrawingContext* c) { ContextLineTo(c, 0.25f, 8); }, {"LineTo"}, {0.25, 8}},
        {"curve", [](Platform::DrawingContext* c) { ContextCurveTo(c, 1, 2, 3, 4, 5, 6); }, {"CurveTo"},
         {1, 2, 3, 4, 5, 6}},
        {"quad", [](Platform::DrawingContext* c) { ContextQuadCurveTo(c, 1, 2, 3, 4); }, {"QuadCurveTo"},
         {1, 2, 3, 4}},
        {"ellipse", [](Platform::DrawingContext* c) { ContextAddEllipse(c, Platform::MakeCGRect(0, 0, 8, 6)); },
         {"AddEllipse"}, {0, 0, 8, 6}},
        {"stroke rect", [](Platform::DrawingContext* c) { ContextStrokeRect(c, Platform::MakeCGRect(1, 2, 3, 4)); },
         {"StrokeRect"}, {1, 2, 3, 4}},
        {"fill ellipse",
         [](Platform::DrawingContext* c) { ContextFillEllipse(c, Platform::MakeCGRect(1, 2, 3, 4)); },
         {"FillEllipse"}, {1, 2, 3, 4}},
        {"dash", [](Platform::DrawingContext* c) { ContextSetDash(c, 3); }, {"SetDash"}, {3}},
        {"width", [](Platform::DrawingContext* c) { ContextSetLineWidth(c, 0.5f); }, {"SetLineWidth"}, {0.5}},
        {"butt cap", [](Platform::DrawingContext* c) { ContextSetLineCap(c, 0); }, {"SetLineCap"}, {0}},
        {"round cap", [](Platform::DrawingContext* c) { ContextSetLineCap(c, 1); }, {"SetLineCap"}, {1}},
        {"square cap", [](Platform::DrawingContext* c) { ContextSetLineCap(c, 2); }, {"SetLineCap"}, {2}},
        {"unknown cap left alone", [](Platform::DrawingContext* c) { ContextSetLineCap(c, 7); }, {}, {}},
        {"negative cap left alone", [](Platform::DrawingContext* c) { ContextSetLineCap(c, -1); }, {}, {}},
        {"fill colour", [](Platform::DrawingContext* c) { ContextSetFillRGBA(c, 0.5f, 0.25f, 0, 1); },
         {"SetFillRGBA"}, {0.5, 0.25, 0, 1}},
        {"stroke colour", [](Platform::DrawingContext* c) { ContextSetStrokeRGBA(c, 0, 0, 0.5f, 0.5f); },
         {"SetStrokeRGBA"}, {0, 0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingContext context;
        c.draw(&context);
        EXPECT_EQ(context.CallNames(), c.names);
        // The rows for unknown caps log nothing, and indexing the empty list would be undefined.
        if (!context.Calls().empty()) {
            EXPECT_EQ(context.Calls()[0].args, c.args);
        }
    }
}

TEST(DrawingBridge, PathBoundingBoxComesFromTheContext)
{
    RecordingContext context;
    ContextBeginPath(&context);
    ContextMoveTo(&context, 10, 10);
    ContextCurveTo(&context, 0, 40, 30, 50, 20, 20);
    const Platform::CGRect box = ContextGetPathBoundingBox(&context);
    // Control points count: the box reaches x 0 and y 50.
    EXPECT_EQ(box.origin.x, 0);
    // The start point gives the smallest y, 10, so the height is 50 - 10 = 40; the width is 30 - 0
    // = 30.
    EXPECT_EQ(box.origin.y, 10);
    EXPECT_EQ(box.size.width, 30);
    EXPECT_EQ(box.size.height, 40);
}

// Mostly a check that nothing crashes: the wrappers must test the pointer before using it, and the
// bounding box has to fall back to an empty rectangle.
TEST(DrawingBridge, NullContextDrawsNothing)
{
    ContextSaveState(nullptr);
    ContextMoveTo(nullptr, 1, 2);
    ContextStrokePath(nullptr);
    ContextSetLineCap(nullptr, 1);
    ContextStrokeMarkerEllipse(nullptr, Platform::MakeCGRect(0, 0, 1, 1));
    ContextHighlightRect(nullptr, Platform::MakeCGRect(0, 0, 1, 1));
    const Platform::CGRect box = ContextGetPathBoundingBox(nullptr);
    EXPECT_EQ(box.size.width, 0);
    EXPECT_EQ(box.size.height, 0);
}

TEST(DrawingBridge, MarkerEllipseLeavesTheCallersStrokeAsItWas)
{
    RecordingContext context;
    // Gives the caller a colour and width that differ from the marker's own, so a missing restore
    // would show in the final comparison.
    ContextSetStrokeRGBA(&context, 0, 0, 1, 1);
    ContextSetLineWidth(&context, 1.5f);
    const Platform::RecordedState before = context.State();
    // Drops the two set-up calls from the log. The state set above has to stay, because it is
    // compared at the end.
    context.Clear();

    ContextStrokeMarkerEllipse(&context, Platform::MakeCGRect(10, 20, 30, 40));
    EXPECT_EQ(context.CallNames(),
              (Names{"SaveState", "SetStrokeRGBA", "SetLineWidth", "StrokeEllipse", "RestoreState"}));
    const RecordedCall stroke = context.CallsNamed("StrokeEllipse")[0];
    EXPECT_EQ(stroke.args, (Args{10, 20, 30, 40}));
    // The state is the one captured with the stroke call, so it shows the marker's own width and
    // colour although both are restored by now.
    EXPECT_EQ(stroke.state.lineWidth, 3);
    // 0.4 has no exact binary form, and a float 0.4 widened to double would not equal it. The
    // alpha must reach the context as a double.
    EXPECT_EQ(stroke.state.stroke, (std::array<double, 4>{1, 0, 0, 0.4}));
    EXPECT_EQ(context.State(), before);
}

// Difference blending takes the absolute difference per channel, so opaque red flips the red
// channel: white (1,1,1) becomes (0,1,1) and black becomes red. Filling the same area again would
// undo the highlight. The blend mode must not leak into later drawing, hence the saved state
// around it.
TEST(DrawingBridge, HighlightFillsOpaqueRedInDifferenceInsideSavedState)
{
    RecordingContext context;
    const Platform::RecordedState before = context.State();
    ContextHighlightRect(&context, Platform::MakeCGRect(1, 2, 3, 4));
    const RecordedCall fill = context.CallsNamed("FillRect")[0];
    EXPECT_EQ(fill.args, (Args{1, 2, 3, 4}));
    EXPECT_EQ(fill.state.blendMode, Platform::BlendMode::Difference);
    EXPECT_EQ(fill.state.fill, (std::array<double, 4>{1, 0, 0, 1}));
    EXPECT_EQ(context.CallNames().front(), "SaveState");
    EXPECT_EQ(context.CallNames().back(), "RestoreState");
    EXPECT_EQ(context.State(), before);
}

TEST(DrawingBridge, FillNotationRectUsesTheNotationViewsContext)
{
    RecordingContext context;
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);

    // The hub is installed but no context has been scripted, so there is nowhere to draw.
    FillNotationRect(Platform::MakeCGRect(0, 0, 5, 5), 0.1f, 0.1f, 0.8f, 0.5f);
    EXPECT_TRUE(context.Calls().empty());

    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    FillNotationRect(Platform::MakeCGRect(0, 0, 5, 5), 0.5f, 0.25f, 0.75f, 0.5f);
    // The exact list shows that no state is saved or restored: the fill colour set here stays on
    // the view's context. It is an ASSERT because the next lines index into the calls.
    ASSERT_EQ(context.CallNames(), (Names{"SetFillRGBA", "FillRect"}));
    EXPECT_EQ(context.Calls()[1].state.fill, (std::array<double, 4>{0.5, 0.25, 0.75, 0.5}));
    EXPECT_EQ(context.Calls()[1].args, (Args{0, 0, 5, 5}));
}

TEST(DrawingBridge, RedAndBlackGoToTheCurrentContext)
{
    SetRedDrawingColor(); // no current context: nothing happens
    RecordingContext context;
    {
        Platform::ScopedCurrentContext current(&context);
        // One call sets both fill and stroke, so shapes and lines drawn afterwards share the
        // colour.
        SetRedDrawingColor();
        EXPECT_EQ(context.State().fill, (std::array<double, 4>{1, 0, 0, 1}));
        EXPECT_EQ(context.State().stroke, (std::array<double, 4>{1, 0, 0, 1}));
        SetBlackDrawingColor();
    }
    // Read after the scope has ended: the context is no longer current but keeps the last colours
    // it was given.
    EXPECT_EQ(context.State().fill, (std::array<double, 4>{0, 0, 0, 1}));
    EXPECT_EQ(context.State().stroke, (std::array<double, 4>{0, 0, 0, 1}));
}

// The bracket is an open path around three sides of the rectangle, with the text inside. For the
// rectangle (100, 50, 80, 30) it starts at (100, 50 + 30), goes to (100, 50), on to (100 + 80, 50)
// and ends at (180, 80). The side at y 80 stays open.
TEST(DrawingBridge, TempoBracketWithTextAndHighlight)
{
    RecordingContext context;
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    DrawPerformanceDirectionWithLine(L"rit.", true, Platform::MakeCGRect(100, 50, 80, 30));
    EXPECT_TRUE(context.Calls().empty()); // no notation view yet

    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    const Platform::RecordedState before = context.State();
    DrawPerformanceDirectionWithLine(L"a tempo \u00e9", false, Platform::MakeCGRect(100, 50, 80, 30));
    EXPECT_EQ(context.CallNames(), (Names{"SaveState", "BeginPath", "MoveTo", "LineTo", "LineTo", "LineTo",
                                          "StrokePath", "DrawText", "RestoreState"}));
    EXPECT_EQ(context.CallsNamed("MoveTo")[0].args, (Args{100, 80}));
    const std::vector<RecordedCall> lines = context.CallsNamed("LineTo");
    EXPECT_EQ(lines[0].args, (Args{100, 50}));
    EXPECT_EQ(lines[1].args, (Args{180, 50}));
    EXPECT_EQ(lines[2].args, (Args{180, 80}));
    const RecordedCall text = context.CallsNamed("DrawText")[0];
    // The wide text reaches the context as UTF-8, where U+00E9 takes the two bytes C3 A9.
    EXPECT_EQ(text.text, "a tempo \xC3\xA9");
    // The text starts 4 to the right of the bracket's left edge, at the rectangle's own y.
    EXPECT_EQ(text.args[0], 104);
    EXPECT_EQ(text.args[1], 50);
    EXPECT_EQ(context.State(), before);

    context.Clear();
    DrawPerformanceDirectionWithLine(L"rit.", true, Platform::MakeCGRect(100, 50, 80, 30));
    const RecordedCall square = context.CallsNamed("StrokeRect")[0];
    // The highlight adds a 16 by 16 square in the corner where the bracket ends: 180 - 16 = 164
    // and 80 - 16 = 64.
    EXPECT_EQ(square.args, (Args{164, 64, 16, 16}));
    EXPECT_EQ(square.state.stroke, (std::array<double, 4>{0, 0, 0.5, 0.5}));
    const RecordedCall fill = context.CallsNamed("FillRect")[0];
    // The difference fill covers the whole rectangle, not just the square.
    EXPECT_EQ(fill.args, (Args{100, 50, 80, 30}));
    EXPECT_EQ(fill.state.blendMode, Platform::BlendMode::Difference);
    EXPECT_EQ(context.State(), before);
}

TEST(DrawingBridge, TempoBoxIsAlways48By25)
{
    RecordingContext context;
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    const Platform::RecordedState before = context.State();

    // The glyph is null, so no image is drawn and the text stands alone. The rectangle passed in
    // is 100 by 40 on purpose, larger than the box that gets highlighted.
    DrawPerformanceDirectionText(nullptr, L"= 120", true, Platform::MakeCGRect(30, 40, 100, 40));
    EXPECT_EQ(context.CallNames(), (Names{"SaveState", "DrawText", "SetBlendMode", "SetFillRGBA", "FillRect",
                                          "RestoreState"}));
    const RecordedCall text = context.CallsNamed("DrawText")[0];
    EXPECT_EQ(text.text, "= 120");
    // The text sits at a fixed offset from the rectangle's origin: 30 + 10 = 40 and 40 + 5 = 45.
    EXPECT_EQ(text.args[0], 40);
    EXPECT_EQ(text.args[1], 45);
    EXPECT_EQ(text.args[2], 12);
    const RecordedCall fill = context.CallsNamed("FillRect")[0];
    // Only the origin is taken from the rectangle; its width of 100 and height of 40 are ignored
    // in favour of 48 by 25.
    EXPECT_EQ(fill.args, (Args{30, 40, 48, 25}));
    EXPECT_EQ(fill.state.blendMode, Platform::BlendMode::Difference);
    EXPECT_EQ(context.State(), before);

    context.Clear();
    DrawPerformanceDirectionText(nullptr, L"", false, Platform::MakeCGRect(30, 40, 100, 40));
    EXPECT_TRUE(context.CallsNamed("FillRect").empty());
}

TEST(DrawingBridge, TempoGlyphDrawsAtTheBoxOriginAtScaleTwo)
{
    const std::string folder = TestSupport::FreshTempFolder("tempo-glyph");
    const std::string path = folder + "FON98.pdf";
    // Stops the test if the file can't be written, since the glyph loaded from it would have
    // nothing to draw.
    ASSERT_TRUE(TestSupport::WriteTestPdf(path, TestSupport::PdfBox{0, 0, 10, 12}, TestSupport::PdfBox{0, 0, 5, 6}));
    AppEngine::PDFResource glyph;
    glyph.Load(path.c_str());

    RecordingContext context;
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    DrawPerformanceDirectionText(&glyph, L"q", false, Platform::MakeCGRect(30, 40, 100, 40));

    const std::vector<RecordedCall> images = context.CallsNamed("DrawImage");
    // Must hold before the first image is indexed, and also rules out the glyph being drawn twice.
    ASSERT_EQ(images.size(), 1u);
    // The glyph starts at the rectangle's origin, without the 10 and 5 offset that the text gets.
    EXPECT_EQ(images[0].args[0], 30);
    EXPECT_EQ(images[0].args[1], 40);
    // Scale 2: the 10 by 12 page draws 20 by 24.
    EXPECT_EQ(images[0].args[2], 20);
    EXPECT_EQ(images[0].args[3], 24);
    EXPECT_EQ(context.CallNames().front(), "SaveState");
    EXPECT_EQ(Platform::CurrentDrawingContext(), nullptr) << "the glyph's context is current only while it draws";
}
