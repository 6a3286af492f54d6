// Writes the PNG images of the resource folder. Each image is one entry of
// the table below: its file name, its size in points and the drawing that
// makes it, done with the program's own drawing context so that the images
// look as the score around them does.
//
// The tool buttons' images come from ToolImages.cpp, drawn from the score
// glyph files that must already be in the output folder; the panes' button
// and view images from ShellImages.cpp.
//
// Usage: melvane_images <output folder> [stamp file]

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tools/images/ChordChooserImages.h"
#include "tools/images/ShellImages.h"
#include "tools/images/ToolImages.h"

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

// The cursors of the tool sets, 24 by 24 with the hot spot at the centre: a
// thin cross to aim with and the tool's sign beside it, outlined in white so
// they show on the staff lines.
void DrawCross(Platform::DrawingContext& context)
{
    for (const double width : {3.0, 1.0}) {
        const double shade = width > 1 ? 1 : 0;
        context.SetStrokeRGBA(shade, shade, shade, 1);
        context.SetLineWidth(width);
        context.BeginPath();
        context.MoveTo(12, 4);
        context.LineTo(12, 20);
        context.MoveTo(4, 12);
        context.LineTo(20, 12);
        context.StrokePath();
    }
}

// A note head at the centre.
void DrawNoteCursor(Platform::DrawingContext& context)
{
    DrawCross(context);
    context.SetFillRGBA(0, 0, 0, 1);
    context.FillEllipse({{8.5, 9.5}, {7, 5}});
    context.SetStrokeRGBA(0, 0, 0, 1);
    context.SetLineWidth(1.2);
    context.BeginPath();
    context.MoveTo(15, 12);
    context.LineTo(15, 1);
    context.StrokePath();
}

// Three stacked heads: a chord.
void DrawChordCursor(Platform::DrawingContext& context)
{
    DrawCross(context);
    context.SetFillRGBA(0, 0, 0.6, 1);
    for (const double y : {5.0, 10.0, 15.0})
        context.FillEllipse({{15, y}, {6, 4}});
}

void TagPath(Platform::DrawingContext& context)
{
    context.BeginPath();
    context.MoveTo(14, 2);
    context.LineTo(22, 2);
    context.LineTo(22, 9);
    context.LineTo(14, 9);
    context.LineTo(12, 5.5);
    context.ClosePath();
}

// A tag: a label.
void DrawLabelCursor(Platform::DrawingContext& context)
{
    DrawCross(context);
    context.SetFillRGBA(0.9, 0.75, 0.2, 1);
    context.SetStrokeRGBA(0, 0, 0, 1);
    context.SetLineWidth(1);
    TagPath(context);
    context.FillPath();
    TagPath(context);
    context.StrokePath();
}

// The arrow over the score at the student's place: pointing down at the staff.
void DrawDownArrow(Platform::DrawingContext& context)
{
    context.SetFillRGBA(0.85, 0.35, 0, 1);
    context.SetStrokeRGBA(1, 1, 1, 1);
    context.SetLineWidth(1);
    for (const bool fill : {true, false}) {
        context.BeginPath();
        context.MoveTo(5, 1);
        context.LineTo(11, 1);
        context.LineTo(11, 10);
        context.LineTo(15, 10);
        context.LineTo(8, 19);
        context.LineTo(1, 10);
        context.LineTo(5, 10);
        context.ClosePath();
        if (fill)
            context.FillPath();
        else
            context.StrokePath();
    }
}

// The grip of a page-view system: a grey tab with three ridges, its number
// drawn over it at the top left.
void DrawSystemHandle(Platform::DrawingContext& context)
{
    context.SetFillRGBA(0.82, 0.84, 0.88, 1);
    context.FillRect({{0.5, 0.5}, {27, 17}});
    context.SetStrokeRGBA(0.35, 0.38, 0.45, 1);
    context.SetLineWidth(1);
    context.StrokeRect({{0.5, 0.5}, {27, 17}});
    context.BeginPath();
    for (const double y : {6.5, 9.5, 12.5}) {
        context.MoveTo(15, y);
        context.LineTo(25, y);
    }
    context.StrokePath();
}

constexpr ImageEntry kImages[] = {
    {"playfrom.png", 14, 40, DrawPlayFrom},
    {"notecursor.png", 24, 24, DrawNoteCursor},
    {"chordcursor.png", 24, 24, DrawChordCursor},
    {"labelcursor.png", 24, 24, DrawLabelCursor},
    {"downarrow.png", 16, 20, DrawDownArrow},
    {"staffsystemdivisionbutton.png", 28, 18, DrawSystemHandle},
};

bool WriteImage(const ImageEntry& entry, const std::string& folder)
{
    return WriteDrawnImage(folder, entry.fileName, entry.width, entry.height, entry.draw);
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
    const int tools = WriteToolImages(argv[1]);
    if (tools < 0)
        return 1;
    const int shell = WriteShellImages(argv[1]);
    if (shell < 0)
        return 1;
    const int roots = WriteChordRootImages(argv[1]);
    if (roots < 0)
        return 1;
    const int patterns = WriteChordPatternImages(argv[1]);
    if (patterns < 0)
        return 1;
    if (argc > 2) {
        std::ofstream stamp(argv[2]);
        stamp << sizeof(kImages) / sizeof(kImages[0]) + static_cast<size_t>(tools) + static_cast<size_t>(shell) +
                     static_cast<size_t>(roots) + static_cast<size_t>(patterns)
              << " images\n";
    }
    return 0;
}
