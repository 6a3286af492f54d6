// The built resource folder holds every glyph file that the score items ask
// for, each a one-page PDF whose MediaBox equals its CropBox, sized for the
// frames and scales at which the items draw it.

#include "platform/graphics/PdfDocument.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::string> GlyphNames()
{
    std::vector<int> numbers = {36, 128, 129, 132, 133, 138, 139, 154, 155, 176, 177, 191, 195, 202, 203, 206,
                                240, 247, 248, 249, 250, 251, 252, 254, 255};
    auto range = [&](int first, int last) {
        for (int n = first; n <= last; ++n)
            numbers.push_back(n);
    };
    range(40, 44);
    range(97, 108);
    range(68, 71);
    range(84, 87);
    range(143, 149);
    range(162, 166);
    range(169, 170);
    range(179, 183);
    range(216, 222);
    range(241, 245);
    std::vector<std::string> names;
    for (int n : numbers)
        names.push_back("FON" + std::to_string(n) + ".pdf");
    for (const char* shape : {"Do", "Re", "Mi", "Fa", "FaDown", "Sol", "La", "Ti"}) {
        names.push_back(std::string(shape) + "ShapeHollow.pdf");
        names.push_back(std::string(shape) + "ShapeSolid.pdf");
    }
    return names;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Platform::CGSize PageSize(const std::string& name)
{
    Platform::PdfDocument document;
    if (!document.Open(TestSupport::BuiltResourceDir() + name))
        return {};
    return document.CropBox().size;
}

} // namespace

TEST(GlyphFiles, EveryGlyphTheItemsAskForIsBuilt)
{
    for (const std::string& name : GlyphNames()) {
        std::string path = TestSupport::BuiltResourceDir() + name;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << name;
        Platform::PdfDocument document;
        ASSERT_TRUE(document.Open(path)) << name;
        EXPECT_EQ(document.PageCount(), 1) << name;
        Platform::CGRect box = document.CropBox();
        EXPECT_GE(box.size.width, 1) << name;
        EXPECT_GE(box.size.height, 1) << name;

        // The boxes as written in the file itself.
        std::string text = ReadAll(path);
        std::smatch media, crop;
        ASSERT_TRUE(std::regex_search(text, media, std::regex(R"(/MediaBox\s*\[([^\]]*)\])"))) << name;
        ASSERT_TRUE(std::regex_search(text, crop, std::regex(R"(/CropBox\s*\[([^\]]*)\])"))) << name;
        EXPECT_EQ(media[1].str(), crop[1].str()) << name;
    }
}

TEST(GlyphFiles, SizesFollowTheItemsFrames)
{
    struct Case {
        const char* name;
        double width;  // 0: not fixed
        double height; // 0: not fixed
    } cases[] = {
        // Rests: the frame width and height of the rest table.
        {"FON176.pdf", 5, 6},   {"FON177.pdf", 13, 4},  {"FON179.pdf", 7, 18}, {"FON180.pdf", 7, 9},
        {"FON181.pdf", 8, 15},  {"FON182.pdf", 10, 21}, {"FON183.pdf", 12, 27}, {"FON191.pdf", 8, 11},
        {"FON195.pdf", 60, 11},
        // Clefs: the frame heights of the clef table.
        {"FON144.pdf", 0, 42},  {"FON145.pdf", 0, 20},  {"FON146.pdf", 0, 23}, {"FON147.pdf", 0, 42},
        // Bar lines and connectors: their frame and connector widths.
        {"FON162.pdf", 3, 0},   {"FON163.pdf", 10, 0},  {"FON164.pdf", 10, 0}, {"FON165.pdf", 14, 0},
        {"FON166.pdf", 14, 0},  {"FON169.pdf", 6, 0},   {"FON170.pdf", 20, 0}, {"FON202.pdf", 9, 0},
        {"FON203.pdf", 14, 0},  {"FON206.pdf", 15, 0},
        // Bracket and brace parts: the widths of the rectangles they are drawn into.
        {"FON216.pdf", 8, 0},   {"FON217.pdf", 8, 0},   {"FON218.pdf", 3, 0},  {"FON219.pdf", 8, 0},
        {"FON220.pdf", 8, 0},   {"FON221.pdf", 4, 0},   {"FON222.pdf", 4, 0},
        // Beat numbers: one height, drawn at scale 1.2 above the chord row.
        {"FON97.pdf", 0, 6.8},  {"FON105.pdf", 0, 6.8}, {"FON108.pdf", 0, 6.8},
    };
    for (const Case& c : cases) {
        Platform::CGSize size = PageSize(c.name);
        if (c.width > 0) {
            EXPECT_NEAR(size.width, c.width, 0.01) << c.name;
        }
        if (c.height > 0) {
            EXPECT_NEAR(size.height, c.height, 0.01) << c.name;
        }
    }
}

TEST(GlyphFiles, StaffSpaceComesOutAtTwelveUnits)
{
    // A black note head drawn at scale 2 (as flags are) is about one staff space high;
    // the sharp at 1.75 and the flat at 1.9 about three.
    EXPECT_NEAR(PageSize("FON43.pdf").height * 2, 12 * 272 / 250.0, 1.0);
    EXPECT_NEAR(PageSize("FON242.pdf").height * 1.75, 12 * 750 / 250.0, 1.0);
    EXPECT_NEAR(PageSize("FON243.pdf").height * 1.9, 12 * 628 / 250.0, 1.0);
    // The tempo mark's note fits left of its text, which starts 10 units in at scale 2.
    EXPECT_LE(PageSize("FON36.pdf").width * 2, 10);
    EXPECT_LE(PageSize("FON36.pdf").height * 2, 25 + 4);
}

TEST(ResourceFolder, HoldsAGeneralMidiSoundBank)
{
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(TestSupport::BuiltResourceDir()))
        if (entry.path().extension() == ".sf2" && std::filesystem::file_size(entry.path()) > 100000)
            found = true;
    EXPECT_TRUE(found);
}
