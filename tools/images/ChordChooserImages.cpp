#include "tools/images/ChordChooserImages.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/ResourceManager.h"
#include "hub/HeadlessSetUp.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tools/images/ToolImages.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// A root chooser cell: three to a row of the list, 40 high.
constexpr double kWidth = 90;
constexpr double kHeight = 36;

struct Accidental {
    const char* name;
    const char* sign; // UTF-8
};

constexpr std::array<Accidental, 3> kAccidentals = {{{"flat", "\u266D"}, {"", ""}, {"sharp", "\u266F"}}};

// A pattern image: the left half of a row of the 400-point chooser, 70 high.
constexpr double kPatternWidth = 190;
constexpr double kPatternHeight = 70;
constexpr double kPatternMargin = 3;
constexpr int kFirstPattern = 201;
constexpr int kLastPattern = 225;
// Room for the one measure of a pattern drawn at its own size.
constexpr int kSheetWidth = 1000;
constexpr int kSheetHeight = 600;
constexpr int kWhite = 0x00FFFFFF;

// Draws the song's staves into the context as the score draws them, the
// staff lines ending a little after the music.
void DrawStaves(CantavoCore::Song& song, Platform::DrawingContext& context, CoreHub& hub)
{
    hub.setCurrentDrawingContext(&context);
    for (CantavoCore::Staff* staff : song.staves) {
        if (!staff)
            continue;
        const double end = song.GetSystemLeftMarginInView(0) + staff->contentEnd + 12;
        staff->DrawInContext(Platform::MakeCGRect(0, 0, std::min<double>(end, kSheetWidth), kSheetHeight));
    }
    hub.setCurrentDrawingContext(nullptr);
}

// The box around every pixel that is not white; empty when there is none.
Platform::CGRect InkBox(const Platform::Image& image)
{
    int left = image.PixelWidth(), top = image.PixelHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.PixelHeight(); ++y)
        for (int x = 0; x < image.PixelWidth(); ++x)
            if ((image.PixelAt(x, y) & kWhite) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return Platform::MakeCGRect(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

int WriteChordRootImages(const std::string& folder)
{
    int written = 0;
    for (const char letter : {'c', 'd', 'e', 'f', 'g', 'a', 'b'}) {
        for (const Accidental& accidental : kAccidentals) {
            const std::string name = std::string(1, letter) + accidental.name + "note.png";
            const std::string text = std::string(1, static_cast<char>(letter - 'a' + 'A')) + accidental.sign;
            const bool ok = WriteDrawnImage(folder, name, kWidth, kHeight, [&text](Platform::DrawingContext& c) {
                const Platform::Font font = Platform::Font::BoldSystemFont(22);
                c.SetFillRGBA(0, 0, 0, 1);
                c.DrawTextAligned(text, {{0, (kHeight - 22) * 0.5 - 2}, {kWidth, kHeight}}, font,
                                  Platform::TextAlignment::Centre);
            });
            if (!ok)
                return -1;
            ++written;
        }
    }
    return written;
}

int WriteChordPatternImages(const std::string& folder)
{
    // The songs and the glyphs come from the folder, as the program reads them.
    HeadlessSetUp headless(folder);
    int written = 0;
    for (int number = kFirstPattern; number <= kLastPattern; ++number) {
        const std::string name = "playpattern" + std::to_string(number) + ".png";
        CantavoCore::Song* song = AppEngine::LoadNumberedSongResource(number);
        if (!song) {
            std::fprintf(stderr, "melvane_images: no pattern song %d for %s\n", number, name.c_str());
            return -1;
        }
        song->layout.onScreen = 0;
        song->RelayoutAll();
        // Where the music lies, drawn at its own size on a white sheet.
        Platform::Image sheet = Platform::Image::Blank(kSheetWidth, kSheetHeight);
        {
            Platform::ImageContext context(sheet);
            context.SetFillRGBA(1, 1, 1, 1);
            context.FillRect(Platform::MakeCGRect(0, 0, kSheetWidth, kSheetHeight));
            DrawStaves(*song, context, headless.hub());
        }
        const Platform::CGRect ink = InkBox(sheet);
        if (ink.size.width <= 0 || ink.size.height <= 0) {
            std::fprintf(stderr, "melvane_images: pattern song %d draws nothing\n", number);
            return -1;
        }
        // The music fitted into the image, centred.
        const double scale = std::min((kPatternWidth - 2 * kPatternMargin) / ink.size.width,
                                      (kPatternHeight - 2 * kPatternMargin) / ink.size.height);
        const bool ok = WriteDrawnImage(folder, name, kPatternWidth, kPatternHeight, [&](Platform::DrawingContext& c) {
            c.TranslateBy((kPatternWidth - ink.size.width * scale) / 2, (kPatternHeight - ink.size.height * scale) / 2);
            c.ScaleBy(scale, scale);
            c.TranslateBy(-ink.origin.x, -ink.origin.y);
            DrawStaves(*song, c, headless.hub());
        });
        if (!ok)
            return -1;
        ++written;
    }
    return written;
}
