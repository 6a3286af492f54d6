/*
 * Checks the context that keeps a list of drawing calls instead of painting, so that other tests
 * can ask what was drawn and how. A drawing call is stored with its arguments and a snapshot of
 * the state in force: colours, line width, blend mode, save depth and transform. Path calls build
 * up a current path whose box can be asked for until a stroke consumes it.
 */
#include "platform/graphics/RecordingContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(RecordingContext, RecordsArgumentsAndTheStateInForce)
{
    RecordingContext context;
    context.SetStrokeRGBA(0, 0, 0.5, 0.5);
    context.SetLineWidth(2);
    context.SaveState();
    context.SetBlendMode(BlendMode::Difference);
    context.SetFillRGBA(1, 0, 0, 1);
    context.FillRect(MakeCGRect(1, 2, 3, 4));
    context.RestoreState();
    context.StrokeRect(MakeCGRect(5, 6, 7, 8));

    // Read after the restore, yet the fill still reports Difference and depth 1: the state is
    // copied when the call is made, not looked up later.
    auto fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(fills[0].state.blendMode, BlendMode::Difference);
    EXPECT_EQ(fills[0].state.fill, (std::array<double, 4>{1, 0, 0, 1}));
    EXPECT_EQ(fills[0].state.saveDepth, 1);

    auto strokes = context.CallsNamed("StrokeRect");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].state.blendMode, BlendMode::Normal);
    // Opaque black is the initial fill, which the restore brings back in place of the red.
    EXPECT_EQ(strokes[0].state.fill, (std::array<double, 4>{0, 0, 0, 1}));
    EXPECT_EQ(strokes[0].state.stroke, (std::array<double, 4>{0, 0, 0.5, 0.5}));
    EXPECT_EQ(strokes[0].state.lineWidth, 2);
    EXPECT_EQ(strokes[0].state.saveDepth, 0);
}

TEST(RecordingContext, UnbalancedRestoreKeepsTheState)
{
    RecordingContext context;
    context.SetLineWidth(4);
    // With nothing saved, the restore must neither reset the width nor take the depth below zero.
    context.RestoreState();
    EXPECT_EQ(context.State().lineWidth, 4);
    EXPECT_EQ(context.State().saveDepth, 0);
}

TEST(RecordingContext, PathBoundingBoxIncludesControlPoints)
{
    // Control points count even where the curve does not reach them: the quadratic case rises only
    // to y = -4, but its box starts at -8. Lambdas without captures convert to the plain function
    // pointer in the table.
    struct Case {
        const char* what;
        void (*build)(DrawingContext&);
        CGRect box;
    } cases[] = {
        {"empty", [](DrawingContext&) {}, CGRect{}},
        {"line", [](DrawingContext& c) { c.MoveTo(10, 20); c.LineTo(4, 30); }, MakeCGRect(4, 20, 6, 10)},
        {"cubic", [](DrawingContext& c) { c.MoveTo(0, 0); c.CurveTo(5, -10, 15, 40, 20, 0); },
         MakeCGRect(0, -10, 20, 50)},
        {"quad", [](DrawingContext& c) { c.MoveTo(0, 0); c.QuadCurveTo(10, -8, 20, 0); }, MakeCGRect(0, -8, 20, 8)},
        {"ellipse", [](DrawingContext& c) { c.AddEllipse(MakeCGRect(3, 4, 10, 6)); }, MakeCGRect(3, 4, 10, 6)},
    };
    for (const Case& c : cases) {
        RecordingContext context;
        // For the empty case this is the whole path, and its box must be zero in position as well
        // as size.
        context.BeginPath();
        c.build(context);
        CGRect box = context.PathBoundingBox();
        EXPECT_EQ(box.origin.x, c.box.origin.x) << c.what;
        EXPECT_EQ(box.origin.y, c.box.origin.y) << c.what;
        EXPECT_EQ(box.size.width, c.box.size.width) << c.what;
        EXPECT_EQ(box.size.height, c.box.size.height) << c.what;
        context.StrokePath();
        EXPECT_EQ(context.PathBoundingBox().size.width, 0) << c.what << ": stroking consumes the path";
    }
}

// The newest call acts on a point first. The array holds the two axis vectors and then the offset,
// so (1, 1) lands at 2 + 16 = 18 and -1 + 16 = 15. Composed the other way round, the offset would
// be 23, -16.
TEST(RecordingContext, TransformComposesLikeTheGraphicsState)
{
    RecordingContext context;
    context.TranslateBy(10, 20);
    context.ScaleBy(2, -1);
    context.TranslateBy(3, 4);
    // (0, 0) maps to 10 + 2*3, 20 - 4.
    EXPECT_EQ(context.State().transform, (std::array<double, 6>{2, 0, 0, -1, 16, 16}));
}

TEST(RecordingContext, TextAndImagesCarryTheirDetails)
{
    RecordingContext context;
    context.DrawText("=120", CGPoint{14, 9}, Font::SystemFont(12));
    context.DrawTextInRect("Fine", MakeCGRect(0, 0, 40, 20), Font("Helvetica", 16));
    context.DrawImage(Image::Blank(8, 6, 2), CGPoint{1, 2});
    context.DrawImage(Image(), CGPoint{1, 2});

    const auto& calls = context.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].text, "=120");
    EXPECT_EQ(calls[0].font, "System");
    // Text calls append the font size after the point or rectangle, here 12 after (14, 9).
    EXPECT_EQ(calls[0].args, (std::vector<double>{14, 9, 12}));
    EXPECT_EQ(calls[1].font, "Helvetica");
    EXPECT_EQ(calls[1].args, (std::vector<double>{0, 0, 40, 20, 16}));
    // The image's size follows its point, in points: 8 by 6, although ratio 2 gives it 16 by 12
    // pixels.
    EXPECT_EQ(calls[2].args, (std::vector<double>{1, 2, 8, 6}));
    // A null image is still recorded, with size zero, so a test can see that the call was made.
    EXPECT_EQ(calls[3].args, (std::vector<double>{1, 2, 0, 0}));
}
