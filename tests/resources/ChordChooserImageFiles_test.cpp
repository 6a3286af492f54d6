// The images of the chord choosers: a root cell for each of the 21 roots, and
// for each play pattern the chooser offers a picture of the pattern's own
// music, each unlike the others.

#include "platform/graphics/Image.h"
#include "tests/support/ImagePixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pixels drawn dark enough to be music.
int Ink(const Platform::Image& image)
{
    int ink = 0;
    for (int y = 0; y < image.PixelHeight(); ++y)
        for (int x = 0; x < image.PixelWidth(); ++x) {
            const uint32_t pixel = image.PixelAt(x, y);
            if ((pixel >> 24) > 0x80 && (pixel & 0xFF) < 0x80)
                ++ink;
        }
    return ink;
}

} // namespace

TEST(ChordChooserImageFiles, EveryRootHasItsCell)
{
    for (const char* letter : {"a", "b", "c", "d", "e", "f", "g"})
        for (const char* accidental : {"flat", "", "sharp"}) {
            const std::string name = std::string(letter) + accidental + "note.png";
            const Platform::Image image = TestSupport::BuiltResourceImage(name);
            ASSERT_FALSE(image.IsNull()) << name;
            EXPECT_GT(Ink(image), 20) << name;
        }
}

TEST(ChordChooserImageFiles, EachPlayPatternShowsItsOwnMusic)
{
    std::vector<Platform::Image> pictures;
    for (int pattern = 201; pattern <= 225; ++pattern) {
        const std::string name = "playpattern" + std::to_string(pattern) + ".png";
        SCOPED_TRACE(name);
        Platform::Image image = TestSupport::BuiltResourceImage(name);
        ASSERT_FALSE(image.IsNull());
        // The left half of a chooser row, 70 high.
        EXPECT_EQ(image.Size().height, 70);
        EXPECT_GE(image.Size().width, 150);
        EXPECT_LE(image.Size().width, 200);
        // Staff lines, a clef and notes.
        EXPECT_GT(Ink(image), 150);
        pictures.push_back(std::move(image));
    }
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_FALSE(TestSupport::SamePixels(pictures[a], pictures[b])) << 201 + a << " and " << 201 + b;
}
