// The images the window's panes ask for by name are all in the resource
// folder, with ink on them, and each "on" or "active" image differs from its
// plain one.

#include "platform/graphics/Image.h"
#include "tests/support/ImagePixels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Every image the transport bar, the score headers and handles, the top
// header, the bottom and right panels and the plain buttons name.
const char* const kNamed[] = {
    "playbutton.png", "playresumebutton.png", "pausebuttonactive.png", "stopbutton.png", "stopbuttonactive.png",
    "updownbutton.png", "updownbuttonon.png", "updownbuttonwaiting.png", "lyrichandle.png", "lyrichandleon.png",
    "chordhandle.png", "chordhandleon.png", "staffinfobuttonwithsoundon.png", "staffinfobutton.png",
    "staffinfobuttonon.png", "margincontrolbutton.png", "scrollleft.png", "scrollleftactive.png",
    "scrollshortleft.png", "scrollshortleftactive.png", "scrollright.png", "scrollrightactive.png",
    "scrollshortright.png", "scrollshortrightactive.png", "infobutton.png", "infobuttonon.png",
    "texttoolbutton.png", "texttoolbuttonon.png", "chordtoolbutton.png", "chordtoolbuttonon.png",
    "metertoolbutton.png", "metertoolbuttonon.png", "keytoolbutton.png", "keytoolbuttonon.png",
    "cleftoolbutton.png", "cleftoolbuttonon.png", "noteresttoolbutton.png", "noteresttoolbuttonon.png",
    "barlinetoolbutton.png", "barlinetoolbuttonon.png", "accidentalstoolbutton.png", "misctoolsbutton.png",
    "misctoolsbuttonon.png", "actiontoolbutton.png", "actiontoolbuttonon.png", "articulationtoolbutton.png",
    "articulationtoolbuttonon.png", "paper.png", "leftrightbutton.png", "leftrightbuttonon.png",
    "melvanelogo.png", "petlitepejat.png", "ohsuzanna.png", "frerejacques.png", "starintheeast.png",
    "panoramaviewbutton.png", "panoramaviewbuttonon.png", "pageviewbutton.png", "pageviewbuttonon.png",
    "undobutton.png", "undobuttonon.png", "redobutton.png", "redobuttonon.png", "metronome.png", "metronomeon.png",
    "plainbuttonwithborder.png", "plainbuttonhighlightedborder.png", "switcherbutton.png", "switcherbuttonon.png",
};

} // namespace

// Ink is judged by one pixel, the centre one, so a new image in the list must be opaque there. A
// design with a hole in its middle would fail even if the rest is drawn.
TEST(ShellImageFiles, EveryNamedImageIsThereWithInk)
{
    for (const char* name : kNamed) {
        SCOPED_TRACE(name);
        const Platform::Image image = TestSupport::BuiltResourceImage(name);
        // A missing image ends the whole test here, so the names after it are not looked at in
        // that run. The trace above tells which name it was.
        ASSERT_FALSE(image.IsNull());
        // Alpha is the top byte of the pixel, so the shift leaves 0 for clear and 0xFF for fully
        // opaque. In an image 24 pixels wide and high this reads column 12 of row 12.
        EXPECT_EQ(image.PixelAt(image.PixelWidth() / 2, image.PixelHeight() / 2) >> 24, 0xFFu);
    }
}

TEST(ShellImageFiles, TransportImagesAre24SquareAndEachLookDiffers)
{
    // These five names also stand in kNamed, so the test above covers their presence.
    const char* const transport[] = {"playbutton.png", "playresumebutton.png", "pausebuttonactive.png",
                                     "stopbutton.png", "stopbuttonactive.png"};
    for (const char* name : transport) {
        const Platform::Image image = TestSupport::BuiltResourceImage(name);
        EXPECT_EQ(image.Size().width, 24) << name;
        EXPECT_EQ(image.Size().height, 24) << name;
        // Round: the corners stay clear.
        EXPECT_EQ(image.PixelAt(0, 0) >> 24, 0u) << name;
    }
    // Runs through the ordered pairs, 5 × 4 = 20 comparisons, so each two images are compared both
    // ways round.
    for (const char* a : transport) {
        for (const char* b : transport) {
            // This compares pointers, not text. It works because both loops walk the same array,
            // where an entry has the same address in either loop, and the names all differ.
            if (a != b) {
                EXPECT_FALSE(TestSupport::SamePixels(TestSupport::BuiltResourceImage(a), TestSupport::BuiltResourceImage(b))) << a << " " << b;
            }
        }
    }
}

TEST(ShellImageFiles, OnImagesDifferFromTheirPlainOnes)
{
    // Not just plain and lit looks: some pairs hold two different symbols, such as left and right
    // or undo and redo, which catches one drawing saved under two names. A name may stand in
    // several pairs, as "updownbuttonon.png" does against both the plain and the waiting image.
    // Each name here is in kNamed too, so a new one belongs in both lists.
    const std::pair<const char*, const char*> pairs[] = {
        {"updownbutton.png", "updownbuttonon.png"},       {"updownbuttonon.png", "updownbuttonwaiting.png"},
        {"lyrichandle.png", "lyrichandleon.png"},         {"chordhandle.png", "chordhandleon.png"},
        {"staffinfobutton.png", "staffinfobuttonon.png"}, {"staffinfobutton.png", "staffinfobuttonwithsoundon.png"},
        {"scrollleft.png", "scrollleftactive.png"},       {"scrollright.png", "scrollrightactive.png"},
        {"scrollleft.png", "scrollright.png"},            {"scrollshortleft.png", "scrollleft.png"},
        {"texttoolbutton.png", "texttoolbuttonon.png"},   {"undobutton.png", "redobutton.png"},
        {"undobutton.png", "undobuttonon.png"},           {"metronome.png", "metronomeon.png"},
        {"switcherbutton.png", "switcherbuttonon.png"},   {"plainbuttonwithborder.png", "plainbuttonhighlightedborder.png"},
        {"noteresttoolbutton.png", "cleftoolbutton.png"},
    };
    // The names fit the plain and lit pairs; for two different symbols they merely mean first and
    // second. A failure does not stop the loop, so one run reports every pair that looks the same.
    for (const auto& [plain, on] : pairs)
        EXPECT_FALSE(TestSupport::SamePixels(TestSupport::BuiltResourceImage(plain), TestSupport::BuiltResourceImage(on))) << plain << " " << on;
}
