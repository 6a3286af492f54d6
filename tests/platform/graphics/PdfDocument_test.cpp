/*
 * Opens small PDF files written on the spot and checks the page box, the rendered pixels and the
 * handling of files that cannot be read. One PdfDocument goes through open, query, render and
 * close, and is reused after failures. Without an open page its queries answer with zero or a null
 * image, so callers need no separate guard.
 */
#include "platform/graphics/PdfDocument.h"

#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Platform;
using TestSupport::PdfBox;

TEST(PdfDocument, CropBoxIsThePageBoxInPoints)
{
    std::string folder = TestSupport::FreshTempFolder("pdf-box");
    // The first box is the page, the second the part filled with ink.
    ASSERT_TRUE(TestSupport::WriteTestPdf(folder + "g.pdf", PdfBox{0, 0, 20.7, 30.2}, PdfBox{0, 0, 5, 5}));
    PdfDocument document;
    ASSERT_TRUE(document.Open(folder + "g.pdf"));
    EXPECT_TRUE(document.IsOpen());
    EXPECT_EQ(document.PageCount(), 1);
    CGRect box = document.CropBox();
    EXPECT_NEAR(box.size.width, 20.7, 1e-3);
    EXPECT_NEAR(box.size.height, 30.2, 1e-3);
    // Page numbers start at 0, so 1 is already past the end of this one-page file and yields an
    // empty box.
    EXPECT_EQ(document.CropBox(1).size.width, 0);
    document.Close();
    EXPECT_FALSE(document.IsOpen());
    EXPECT_EQ(document.PageCount(), 0);
    EXPECT_EQ(document.CropBox().size.width, 0);
}

TEST(PdfDocument, RendersThePageRightSideUpAndMirrored)
{
    std::string folder = TestSupport::FreshTempFolder("pdf-render");
    // Ink in the page's bottom-left quarter (PDF y grows upward).
    ASSERT_TRUE(TestSupport::WriteTestPdf(folder + "q.pdf", PdfBox{0, 0, 10, 10}, PdfBox{0, 0, 5, 5}));
    PdfDocument document;
    ASSERT_TRUE(document.Open(folder + "q.pdf"));
    // Ink positions are in points with y downward, so the bottom-left quarter is found at (2, 7).
    // A negative width moves it to x = 7, a negative height to y = 2; the image's own width stays
    // positive. At ratio 2 the first case reads pixel (4, 14) for ink and (14, 4) for clear
    // ground.
    struct Case {
        double w, h;
        int inkX, inkY; // a pixel that must be ink; the opposite corner stays clear
    } cases[] = {{10, 10, 2, 7}, {-10, 10, 7, 7}, {10, -10, 2, 2}, {-10, -10, 7, 2}};
    for (const Case& c : cases) {
        Image image = document.RenderPage(0, c.w, c.h, 2);
        ASSERT_FALSE(image.IsNull());
        EXPECT_EQ(image.Size().width, 10);
        EXPECT_EQ(image.PixelWidth(), 20);
        EXPECT_EQ(image.PixelAt(2 * c.inkX, 2 * c.inkY) >> 24, 255u) << c.w << " " << c.h;
        EXPECT_EQ(image.PixelAt(2 * (9 - c.inkX), 2 * (9 - c.inkY)) >> 24, 0u) << "transparent ground";
    }
    EXPECT_TRUE(document.RenderPage(0, 0, 10).IsNull());
    EXPECT_TRUE(document.RenderPage(3, 10, 10).IsNull());
}

TEST(PdfDocument, MissingOrBrokenFilesDoNotOpen)
{
    std::string folder = TestSupport::FreshTempFolder("pdf-bad");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Open reads them.
    std::ofstream(folder + "garbage.pdf") << "%PDF-1.4\nthis is no pdf at all";
    std::ofstream(folder + "empty.pdf");
    std::string good = folder + "good.pdf";
    ASSERT_TRUE(TestSupport::WriteTestPdf(good, PdfBox{0, 0, 10, 10}, PdfBox{0, 0, 5, 5}));
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first third keeps a valid header but loses the end of the file, where a PDF keeps its
    // cross-reference table and trailer.
    std::ofstream(folder + "truncated.pdf", std::ios::binary) << bytes.substr(0, bytes.size() / 3);

    PdfDocument document;
    for (const char* name : {"garbage.pdf", "empty.pdf", "truncated.pdf", "missing.pdf", ""}) {
        // The empty name is passed on as an empty path; joined to the folder it would test opening
        // a directory instead.
        EXPECT_FALSE(document.Open(name[0] ? folder + name : std::string())) << name;
        EXPECT_FALSE(document.IsOpen()) << name;
        EXPECT_EQ(document.PageCount(), 0) << name;
        EXPECT_TRUE(document.RenderPage(0, 10, 10).IsNull()) << name;
    }
    // A failed open closes what was open before.
    ASSERT_TRUE(document.Open(good));
    EXPECT_FALSE(document.Open(folder + "missing.pdf"));
    EXPECT_FALSE(document.IsOpen());
}
