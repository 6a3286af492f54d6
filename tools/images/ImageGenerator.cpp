// Writes the PNG images of the resource folder. Each image is one entry of
// the table below: its file name, its size in points and the drawing that
// makes it, done with the program's own drawing context so that the images
// look as the score around them does.
//
// Usage: melvane_images <output folder> [stamp file]

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct ImageEntry {
    const char* fileName;
    double width;
    double height;
    void (*draw)(Platform::DrawingContext& context);
};

// Where playback starts: a green flag on a staff above the first note played,
// its pole down the left edge and the play triangle at its top.
void DrawPlayFrom(Platform::DrawingContext& context)
{
    context.SetStrokeRGBA(0, 0.55, 0.2, 1);
    context.SetFillRGBA(0, 0.55, 0.2, 1);
    context.SetLineWidth(2);
    context.BeginPath();
    context.MoveTo(1, 0);
    context.LineTo(1, 40);
    context.StrokePath();
    context.BeginPath();
    context.MoveTo(2, 0);
    context.LineTo(14, 6.5);
    context.LineTo(2, 13);
    context.ClosePath();
    context.FillPath();
}

constexpr ImageEntry kImages[] = {
    {"playfrom.png", 14, 40, DrawPlayFrom},
};

bool WriteImage(const ImageEntry& entry, const std::string& folder)
{
    Platform::Image image = Platform::Image::Blank(entry.width, entry.height);
    {
        Platform::ImageContext context(image);
        entry.draw(context);
    }
    const std::string path = folder + "/" + entry.fileName;
    if (image.IsNull() || !image.WritePng(path)) {
        std::fprintf(stderr, "melvane_images: could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [stamp file]\n", argv[0]);
        return 2;
    }
    for (const ImageEntry& entry : kImages)
        if (!WriteImage(entry, argv[1]))
            return 1;
    if (argc > 2) {
        std::ofstream stamp(argv[2]);
        stamp << sizeof(kImages) / sizeof(kImages[0]) << " images\n";
    }
    return 0;
}
