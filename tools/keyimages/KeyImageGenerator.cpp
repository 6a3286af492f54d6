// Writes the key images of the on-screen instruments into the resource
// folder: the piano's seven white keys (F G A B C D E, "WhiteKey0.pdf" to
// "WhiteKey6.pdf") and its black key, each with a pressed twin; the 46
// images of the enharmonic keyboard, labelled with their spelling; and the
// x-mark PNG that an activity puts on a key; and the pictures of the guitar
// neck behind the fretboards, drawn from the fretboards' own fret and string
// tables so that each fret drawn is the one that sounds. The program stretches every
// key image into the key's rectangle, so only the proportions matter; the
// enharmonic images have the sizes of the keys they are drawn into.
//
// Usage: melvane_key_images <output folder> [stamp file]

#include "instruments/FretboardGeometry.h"
#include "tools/glyphs/OnePagePdf.h"

#if MELVANE_KEY_IMAGES_PNG
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using GlyphTools::PdfNumber;

struct Colour {
    double r, g, b;
};

// A page's content stream drawn in the program's flipped coordinates (y down).
class Page {
public:
    Page(double width, double height) : m_width(width), m_height(height) {}

    void Fill(Colour c) { m_ops += Num(c.r) + Num(c.g) + Num(c.b) + "rg\n"; }
    void Stroke(Colour c, double width)
    {
        m_ops += Num(c.r) + Num(c.g) + Num(c.b) + "RG\n" + Num(width) + "w 1 J\n";
    }
    void Rect(double x, double y, double w, double h, const char* paint)
    {
        m_ops += Num(x) + Num(m_height - y - h) + Num(w) + Num(h) + "re " + paint + "\n";
    }
    void Line(double x1, double y1, double x2, double y2)
    {
        m_ops += Num(x1) + Num(m_height - y1) + "m " + Num(x2) + Num(m_height - y2) + "l S\n";
    }
    void Curve(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
    {
        m_ops += Num(x0) + Num(m_height - y0) + "m " + Num(x1) + Num(m_height - y1) + Num(x2) + Num(m_height - y2) +
                 Num(x3) + Num(m_height - y3) + "c S\n";
    }
    // A capital letter of Helvetica Bold centred on x, its base line at y.
    void Letter(char letter, double x, double y, double size)
    {
        m_ops += "BT /F1 " + Num(size) + "Tf " + Num(x - LetterWidth(letter) * size / 2) + Num(m_height - y) + "Td (" +
                 std::string(1, letter) + ") Tj ET\n";
    }
    static double LetterWidth(char letter)
    {
        switch (letter) {
        case 'E': return 0.667;
        case 'F': return 0.611;
        case 'G': return 0.778;
        default: return 0.722;
        }
    }

    bool Write(const std::string& path) const
    {
        return GlyphTools::WriteOnePagePdf(path, m_width, m_height, m_ops,
                                           "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                                           "/Helvetica-Bold /Encoding /WinAnsiEncoding >> >> >>");
    }

private:
    static std::string Num(double v) { return PdfNumber(v) + " "; }

    double m_width;
    double m_height;
    std::string m_ops;
};

// Accidentals as strokes, s high, centred vertically on y, starting at x.
void Sharp(Page& page, double x, double y, double s)
{
    page.Line(x + 0.3 * s, y - 0.5 * s, x + 0.3 * s, y + 0.55 * s);
    page.Line(x + 0.6 * s, y - 0.55 * s, x + 0.6 * s, y + 0.5 * s);
    page.Line(x + 0.05 * s, y - 0.1 * s, x + 0.85 * s, y - 0.28 * s);
    page.Line(x + 0.05 * s, y + 0.28 * s, x + 0.85 * s, y + 0.1 * s);
}

void Flat(Page& page, double x, double y, double s)
{
    page.Line(x + 0.1 * s, y - 0.7 * s, x + 0.1 * s, y + 0.4 * s);
    page.Curve(x + 0.1 * s, y + 0.4 * s, x + 0.75 * s, y + 0.05 * s, x + 0.65 * s, y - 0.35 * s, x + 0.1 * s, y - 0.05 * s);
}

void DoubleSharp(Page& page, double x, double y, double s)
{
    page.Line(x + 0.1 * s, y - 0.3 * s, x + 0.6 * s, y + 0.3 * s);
    page.Line(x + 0.1 * s, y + 0.3 * s, x + 0.6 * s, y - 0.3 * s);
}

// A spelling ("Es", "Fx", "Gbb", "Cb", "F") as a letter and its accidental,
// centred on x with the base line at y.
void Spelling(Page& page, const std::string& name, double x, double y, double size, Colour ink)
{
    const std::string accidental = name.substr(1);
    const double accidentalWidth = accidental.empty() ? 0 : accidental == "bb" ? 1.0 * size : 0.7 * size;
    const double letterWidth = Page::LetterWidth(name[0]) * size;
    const double left = x - (letterWidth + accidentalWidth) / 2;
    page.Fill(ink);
    page.Letter(name[0], left + letterWidth / 2, y, size);
    page.Stroke(ink, size * 0.09);
    const double ax = left + letterWidth + 0.05 * size;
    const double ay = y - 0.4 * size;
    if (accidental == "s")
        Sharp(page, ax, ay, size * 0.8);
    else if (accidental == "x")
        DoubleSharp(page, ax, ay, size * 0.8);
    else if (accidental == "b")
        Flat(page, ax, ay, size * 0.8);
    else if (accidental == "bb") {
        Flat(page, ax, ay, size * 0.8);
        Flat(page, ax + 0.45 * size, ay, size * 0.8);
    }
}

constexpr Colour kOutline{0.3, 0.3, 0.3};
constexpr Colour kInk{0.25, 0.25, 0.3};

bool WritePianoKeys(const std::string& folder)
{
    bool ok = true;
    for (int i = 0; i < 7; ++i)
        for (const bool down : {false, true}) {
            Page page(40, 226);
            page.Fill(down ? Colour{0.86, 0.89, 0.95} : Colour{0.99, 0.99, 0.96});
            page.Rect(0, 0, 40, 226, "f");
            page.Fill(down ? Colour{0.78, 0.82, 0.9} : Colour{0.92, 0.92, 0.9});
            page.Rect(0, 214, 40, 12, "f");
            page.Stroke(kOutline, 1);
            page.Rect(0.5, -1, 39, 226.5, "S");
            const std::string name = std::string(down ? "WhiteKeyDown" : "WhiteKey") + std::to_string(i) + ".pdf";
            ok = page.Write(folder + "/" + name) && ok;
        }
    for (const bool down : {false, true}) {
        Page page(24, 140);
        page.Fill(down ? Colour{0.32, 0.34, 0.4} : Colour{0.1, 0.1, 0.11});
        page.Rect(0, 0, 24, 140, "f");
        page.Fill(down ? Colour{0.45, 0.48, 0.55} : Colour{0.3, 0.3, 0.32});
        page.Rect(4, 0, 16, 128, "f");
        ok = page.Write(folder + (down ? "/BlackKeyDown.pdf" : "/BlackKey.pdf")) && ok;
    }
    return ok;
}

bool WriteEnharmonicKeys(const std::string& folder)
{
    // Upper keys hold sharps, lower keys flats, the middle key the natural.
    static const char* const kUpper[7] = {"Es", "Fx", "Gx", "Ax", "Bs", "Cx", "Dx"};
    static const char* const kNatural[7] = {"F", "G", "A", "B", "C", "D", "E"};
    static const char* const kLower[7] = {"Gbb", "Abb", "Bbb", "Cb", "Dbb", "Ebb", "Fb"};
    bool ok = true;
    auto white = [&](const std::string& spelling, double height, Colour face, bool down) {
        Page page(47, height);
        page.Fill(down ? Colour{0.76, 0.84, 0.98} : face);
        page.Rect(0, 0, 47, height, "f");
        page.Stroke(kOutline, 1);
        page.Rect(0.5, 0.5, 46, height - 1, "S");
        const double size = height > 100 ? 16 : 14;
        Spelling(page, spelling, 23.5, height > 100 ? height - 14 : height / 2 + size * 0.36, size, kInk);
        const std::string name = "enharmonicwhite" + spelling + (down ? "down" : "") + ".pdf";
        ok = page.Write(folder + "/" + name) && ok;
    };
    for (int c = 0; c < 7; ++c)
        for (const bool down : {false, true}) {
            white(kUpper[c], 42, Colour{0.92, 0.95, 1.0}, down);
            white(kNatural[c], 175, Colour{0.99, 0.99, 0.96}, down);
            white(kLower[c], 42, Colour{1.0, 0.95, 0.9}, down);
        }
    for (const char* sign : {"s", "b"})
        for (const bool down : {false, true}) {
            Page page(27, 65);
            page.Fill(down ? Colour{0.32, 0.36, 0.5} : Colour{0.12, 0.12, 0.13});
            page.Rect(0, 0, 27, 65, "f");
            page.Stroke(Colour{0.55, 0.55, 0.58}, 1);
            page.Rect(0.5, 0.5, 26, 64, "S");
            page.Stroke(Colour{0.95, 0.95, 0.95}, 1.5);
            if (sign[0] == 's')
                Sharp(page, 7, 32, 14);
            else
                Flat(page, 10, 34, 16);
            const std::string name = std::string("enharmonicblack") + sign + (down ? "down" : "") + ".pdf";
            ok = page.Write(folder + "/" + name) && ok;
        }
    return ok;
}

// A red cross with a white rim, drawn over a key at 60 % opacity.
bool WriteXMark(const std::string& folder)
{
#if !MELVANE_KEY_IMAGES_PNG
    (void)folder;
    return true;
#else
    Platform::Image image = Platform::Image::Blank(40, 40, 2.0);
    {
        Platform::ImageContext context(image);
        context.SetLineCap(Platform::LineCap::Round);
        for (const double width : {9.0, 6.0}) {
            if (width > 6)
                context.SetStrokeRGBA(1, 1, 1, 1);
            else
                context.SetStrokeRGBA(0.85, 0.1, 0.1, 1);
            context.SetLineWidth(width);
            context.BeginPath();
            context.MoveTo(8, 8);
            context.LineTo(32, 32);
            context.MoveTo(32, 8);
            context.LineTo(8, 32);
            context.StrokePath();
        }
    }
    const std::string dir = folder + "/Keyboard Images";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return !image.IsNull() && image.WritePng(dir + "/xmark.png");
#endif
}

// The guitar neck for a keyboard view 1440 by 260: dark wood with silver
// fret wires at the fret boundaries, the nut at the first fret's end, inlay
// dots, the open-string area past the last fret, and the six strings at the
// centres where the keys lie (the right-handed neck keeps its strings where
// its keys are made; the left-handed one centres them as laid out). The
// left-handed picture is the mirror image in x.
bool WriteNeck(const std::string& path, bool leftHanded)
{
#if !MELVANE_KEY_IMAGES_PNG
    (void)path;
    (void)leftHanded;
    return true;
#else
    namespace FG = FretboardGeometry;
    const double width = FG::kViewWidth;
    const double height = FG::kViewHeight;
    auto x = [&](double rightHandedX) { return leftHanded ? width - rightHandedX : rightHandedX; };
    // A span of the right-handed neck, placed for the hand.
    auto span = [&](double from, double to) {
        const double a = x(from);
        const double b = x(to);
        return Platform::MakeCGRect(std::min(a, b), 0, std::abs(b - a), height);
    };
    auto centre = [&](int string) {
        return leftHanded ? FG::LaidOutStringCentre(string, FG::kViewHeight, 1)
                          : FG::kStringCentres[static_cast<size_t>(string)];
    };
    const double lastFret = FG::kFretBoundaries[FG::kFretCount - 1] / 2;
    Platform::Image image = Platform::Image::Blank(width, height, 1.0);
    {
        Platform::ImageContext context(image);
        context.SetFillRGBA(0.24, 0.15, 0.1, 1);
        context.FillRect(Platform::MakeCGRect(0, 0, width, height));
        context.SetFillRGBA(0.55, 0.38, 0.2, 1);
        context.FillRect(span(lastFret, width));
        context.SetFillRGBA(0.93, 0.9, 0.8, 1);
        context.FillRect(span(0, 6));
        // Inlays in the middle of frets 3, 5, 7, 9, 15 and 17; two at fret 12.
        auto fretMiddle = [&](int fret) {
            const double left = fret == 1 ? 0 : FG::kFretBoundaries[static_cast<size_t>(fret - 2)] / 2;
            return x((left + FG::kFretBoundaries[static_cast<size_t>(fret - 1)] / 2) / 2);
        };
        context.SetFillRGBA(0.9, 0.88, 0.82, 1);
        const double mid = (centre(2) + centre(3)) / 2;
        for (const int fret : {3, 5, 7, 9, 15, 17})
            context.FillEllipse(Platform::MakeCGRect(fretMiddle(fret) - 8, mid - 8, 16, 16));
        for (const double y : {(centre(1) + centre(2)) / 2, (centre(3) + centre(4)) / 2})
            context.FillEllipse(Platform::MakeCGRect(fretMiddle(12) - 8, y - 8, 16, 16));
        context.SetFillRGBA(0.78, 0.78, 0.8, 1);
        for (int i = 0; i < FG::kFretCount; ++i) {
            const double at = FG::kFretBoundaries[static_cast<size_t>(i)] / 2;
            context.FillRect(span(at - 1.5, at + 1.5));
        }
        context.SetLineCap(Platform::LineCap::Butt);
        for (int s = 0; s < FG::kStringCount; ++s) {
            context.SetStrokeRGBA(0.86, 0.83, 0.72, 1);
            context.SetLineWidth(1.2 + 0.4 * s);
            context.BeginPath();
            context.MoveTo(0, centre(s));
            context.LineTo(width, centre(s));
            context.StrokePath();
        }
    }
    return !image.IsNull() && image.WritePng(path);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [stamp file]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!WritePianoKeys(folder) || !WriteEnharmonicKeys(folder) || !WriteXMark(folder) ||
        !WriteNeck(folder + "/fretboard.png", false) || !WriteNeck(folder + "/lhfretboard.png", true)) {
        std::fprintf(stderr, "melvane_key_images: could not write the key images into %s\n", folder.c_str());
        return 1;
    }
    if (argc > 2)
        std::ofstream(argv[2]) << "key images written\n";
    return 0;
}
