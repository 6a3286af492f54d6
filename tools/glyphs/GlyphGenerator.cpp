// Writes the score glyph files of the resource folder: one-page PDF drawings
// ("FON40.pdf" ...) whose MediaBox equals their CropBox. Symbols come from the
// Emmentaler music font of Debian's lilypond-fonts; bar lines, brackets and
// braces are drawn here. Sizes follow the scale at which the program draws
// each glyph, so that one staff space comes out as 12 units on the score.
//
// Usage: melvane_glyphs <emmentaler-20.otf> <output folder> [stamp file]

#include "tools/glyphs/OnePagePdf.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The font's staff space in font units (a staff is 1000 units high).
constexpr double kFontStaffSpace = 250.0;
// One staff space on the score, in layout units.
constexpr double kScoreStaffSpace = 12.0;

struct Point {
    double x = 0, y = 0;
};

// A path in design space: points, y down.
struct Segment {
    char op; // 'M', 'L', 'C', 'Z'
    Point p[3];
};

using Path = std::vector<Segment>;

struct Box {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    bool Empty() const { return minX > maxX; }
    void Add(Point p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
};

class Font {
public:
    bool Open(const std::string& file)
    {
        return FT_Init_FreeType(&m_library) == 0 && FT_New_Face(m_library, file.c_str(), 0, &m_face) == 0;
    }

    // The named glyph at `staffSpace` points per staff space, its origin at
    // `at`, y down; `advance` receives its advance width. False when missing.
    bool Append(Path& path, const std::string& name, double staffSpace, Point at, double* advance = nullptr,
                bool rotate = false)
    {
        FT_UInt index = FT_Get_Name_Index(m_face, name.c_str());
        if (index == 0 || FT_Load_Glyph(m_face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
            return false;
        Context context{&path, staffSpace / kFontStaffSpace, at, rotate, {}};
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) {
            auto* c = static_cast<Context*>(user);
            if (!c->path->empty() && c->path->back().op != 'Z')
                c->path->push_back({'Z', {}});
            c->path->push_back({'M', {c->Map(to)}});
            c->last = c->Map(to);
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user) {
            auto* c = static_cast<Context*>(user);
            c->path->push_back({'L', {c->Map(to)}});
            c->last = c->Map(to);
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
            auto* c = static_cast<Context*>(user);
            Point q = c->Map(control), e = c->Map(to), s = c->last;
            Point c1{s.x + 2.0 / 3.0 * (q.x - s.x), s.y + 2.0 / 3.0 * (q.y - s.y)};
            Point c2{e.x + 2.0 / 3.0 * (q.x - e.x), e.y + 2.0 / 3.0 * (q.y - e.y)};
            c->path->push_back({'C', {c1, c2, e}});
            c->last = e;
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            auto* c = static_cast<Context*>(user);
            c->path->push_back({'C', {c->Map(c1), c->Map(c2), c->Map(to)}});
            c->last = c->Map(to);
            return 0;
        };
        if (FT_Outline_Decompose(&m_face->glyph->outline, &funcs, &context) != 0)
            return false;
        path.push_back({'Z', {}});
        if (advance)
            *advance = m_face->glyph->advance.x * context.scale;
        return true;
    }

private:
    struct Context {
        Path* path;
        double scale;
        Point at;
        bool rotate; // a quarter turn: the glyph's x axis runs down the page
        Point last;
        Point Map(const FT_Vector* v) const
        {
            double x = v->x * scale, y = -v->y * scale; // font y is up
            if (rotate)
                return {at.x - y, at.y + x};
            return {at.x + x, at.y + y};
        }
    };

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

void AddRect(Path& path, double x, double y, double w, double h)
{
    path.push_back({'M', {{x, y}}});
    path.push_back({'L', {{x + w, y}}});
    path.push_back({'L', {{x + w, y + h}}});
    path.push_back({'L', {{x, y + h}}});
    path.push_back({'Z', {}});
}

void AddCircle(Path& path, double cx, double cy, double r)
{
    const double k = 0.5523 * r;
    path.push_back({'M', {{cx + r, cy}}});
    path.push_back({'C', {{cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}}});
    path.push_back({'C', {{cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}}});
    path.push_back({'C', {{cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}}});
    path.push_back({'C', {{cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}}});
    path.push_back({'Z', {}});
}

Point Cubic(Point a, Point b, Point c, Point d, double t)
{
    double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// The outline's bounds (curves sampled, so control points do not widen it).
Box Bounds(const Path& path)
{
    Box box;
    Point current;
    for (const Segment& s : path) {
        if (s.op == 'M' || s.op == 'L') {
            box.Add(s.p[0]);
            current = s.p[0];
        } else if (s.op == 'C') {
            for (int i = 1; i <= 32; ++i)
                box.Add(Cubic(current, s.p[0], s.p[1], s.p[2], i / 32.0));
            current = s.p[2];
        }
    }
    return box;
}

void Transform(Path& path, double scale, double dx, double dy)
{
    for (Segment& s : path)
        for (Point& p : s.p) {
            p.x = p.x * scale + dx;
            p.y = p.y * scale + dy;
        }
}

bool WritePdf(const std::string& file, const Path& path, double width, double height)
{
    std::ostringstream content;
    content << "0 g\n";
    auto pdf = [&](Point p) { return GlyphTools::PdfNumber(p.x) + " " + GlyphTools::PdfNumber(height - p.y); };
    for (const Segment& s : path) {
        switch (s.op) {
        case 'M': content << pdf(s.p[0]) << " m\n"; break;
        case 'L': content << pdf(s.p[0]) << " l\n"; break;
        case 'C': content << pdf(s.p[0]) << " " << pdf(s.p[1]) << " " << pdf(s.p[2]) << " c\n"; break;
        default: content << "h\n"; break;
        }
    }
    content << "f\n";
    return GlyphTools::WriteOnePagePdf(file, width, height, content.str());
}

// How the drawing is placed on its page.
enum class Frame {
    Tight, // the page is the drawing's bounds plus `pad` on every side
    Fit,   // scaled (keeping proportions) and centred into width by height; 0 for one side follows the other
    Exact, // drawn in page coordinates on a page of width by height
};

struct GlyphSpec {
    std::string file;
    Frame frame;
    double width;
    double height;
    std::function<bool(Font&, Path&)> draw;
    double pad = 0.25;
};

// A glyph drawn at the size of a staff space that the program's drawing
// scale turns into one score staff space.
std::function<bool(Font&, Path&)> Glyph(const std::string& name, double drawScale)
{
    return [name, drawScale](Font& font, Path& path) {
        return font.Append(path, name, kScoreStaffSpace / drawScale, {0, 0});
    };
}

// A glyph as Glyph() draws it, made narrower: the key signature sets its
// accidentals a fixed advance apart, so their ink must not meet.
// The strokes left of `keepShare` of the width keep their own width (a flat's
// stem); the rest is narrowed so that the whole ink comes to `inkWidth` layout
// units when drawn at `inkScale`. The height stays the font's.
std::function<bool(Font&, Path&)> NarrowedGlyph(const std::string& name, double drawScale, double inkWidth,
                                                double inkScale, double keepShare)
{
    return [name, drawScale, inkWidth, inkScale, keepShare](Font& font, Path& path) {
        if (!font.Append(path, name, kScoreStaffSpace / drawScale, {0, 0}))
            return false;
        const Box box = Bounds(path);
        const double width = box.maxX - box.minX;
        const double kept = keepShare * width;
        const double target = inkWidth / inkScale;
        if (width <= 0 || target >= width || target <= kept)
            return true;
        const double factor = (target - kept) / (width - kept);
        const double split = box.minX + kept;
        for (Segment& s : path)
            for (Point& p : s.p)
                if (p.x > split)
                    p.x = split + (p.x - split) * factor;
        return true;
    };
}

// Letters of the dynamics, set side by side by their advances.
std::function<bool(Font&, Path&)> Letters(const std::string& letters, double drawScale)
{
    return [letters, drawScale](Font& font, Path& path) {
        double x = 0;
        for (char letter : letters) {
            double advance = 0;
            if (!font.Append(path, std::string(1, letter), kScoreStaffSpace / drawScale, {x, 0}, &advance))
                return false;
            x += advance;
        }
        return true;
    };
}

// Bar lines on a page one staff high (48 units), stretched by the program to the staff.
constexpr double kBarHeight = 48;
constexpr double kThin = 1.2;
constexpr double kThick = 4;

void Dots(Path& path, double centreX)
{
    AddCircle(path, centreX, 18, 2);
    AddCircle(path, centreX, 30, 2);
}

std::vector<GlyphSpec> GlyphTable()
{
    std::vector<GlyphSpec> table;
    auto glyph = [&](int number, const std::string& name, double scale) {
        table.push_back({"FON" + std::to_string(number) + ".pdf", Frame::Tight, 0, 0, Glyph(name, scale)});
    };
    auto fitted = [&](int number, const std::string& name, double w, double h) {
        table.push_back({"FON" + std::to_string(number) + ".pdf", Frame::Fit, w, h, Glyph(name, 1.0), 0});
    };
    auto shape = [&](const std::string& file, double w, double h, std::function<void(Path&)> draw) {
        table.push_back({file, Frame::Exact, w, h, [draw](Font&, Path& path) {
                             draw(path);
                             return true;
                         }});
    };

    // Tempo mark note: a small quarter note, drawn at scale 2 beside its text.
    table.push_back({"FON36.pdf", Frame::Tight, 0, 0, [](Font& font, Path& path) {
                         const double space = 3.4;
                         if (!font.Append(path, "noteheads.s2", space, {0, 0}))
                             return false;
                         double headWidth = 326 / kFontStaffSpace * space;
                         AddRect(path, headWidth - 0.45, -3.2 * space, 0.45, 3.2 * space - 0.2 * space);
                         return true;
                     }});
    // Beat numbers 1 to 12 above the chord row, drawn at scale 1.2: digits
    // one staff space high on the page come out about 8 units high.
    static const char* const kDigitNames[] = {"zero", "one", "two", "three", "four",
                                              "five", "six", "seven", "eight", "nine"};
    for (int number = 1; number <= 12; ++number) {
        std::string digits = std::to_string(number);
        table.push_back({"FON" + std::to_string(96 + number) + ".pdf", Frame::Fit, 0, 6.8,
                         [digits](Font& font, Path& path) {
                             double x = 0;
                             for (char d : digits) {
                                 double advance = 0;
                                 if (!font.Append(path, kDigitNames[d - '0'], 4, {x, 0}, &advance))
                                     return false;
                                 x += advance;
                             }
                             return true;
                         },
                         0.4});
    }
    // Note heads: drawn into a frame 12 high, so only their proportions count.
    glyph(40, "noteheads.sM1", 2.0);
    glyph(41, "noteheads.s0", 2.0);
    glyph(42, "noteheads.s1", 2.0);
    glyph(43, "noteheads.s2", 2.0);
    glyph(44, "noteheads.s2cross", 2.0);
    // Flags, drawn at scale 2 from the stem's end.
    for (int i = 0; i < 4; ++i) {
        glyph(68 + i, "flags.u" + std::to_string(3 + i), 2.0);
        glyph(84 + i, "flags.d" + std::to_string(3 + i), 2.0);
    }
    // Symbols and performance directions, drawn at scale 1.714.
    glyph(128, "scripts.downbow", 1.714);
    glyph(129, "scripts.upbow", 1.714);
    table.push_back({"FON132.pdf", Frame::Tight, 0, 0, [](Font& font, Path& path) {
                         // The arpeggio sign: four waves one above the other.
                         const double space = kScoreStaffSpace / 1.714;
                         const double period = 200 / kFontStaffSpace * space;
                         for (int i = 0; i < 4; ++i)
                             if (!font.Append(path, "scripts.arpeggio", space, {0, i * period}, nullptr, true))
                                 return false;
                         return true;
                     }});
    glyph(133, "scripts.turn", 1.714);
    glyph(138, "scripts.ufermata", 1.714);
    glyph(139, "scripts.dfermata", 1.714);
    glyph(143, "scripts.trill", 1.714);
    // Clefs, fitted to the frame heights the clef item uses.
    fitted(144, "clefs.G", 0, 42);
    fitted(145, "clefs.F", 0, 20);
    fitted(146, "clefs.C", 0, 23);
    table.push_back({"FON147.pdf", Frame::Fit, 0, 42, [](Font& font, Path& path) {
                         // The octave treble clef: the G clef with a small 8 below it.
                         if (!font.Append(path, "clefs.G", 10, {0, 0}))
                             return false;
                         return font.Append(path, "eight", 4.5, {645 / kFontStaffSpace * 10 / 2 - 3.35, 635 / kFontStaffSpace * 10 + 10});
                     }, 0});
    // Common and cut time, centred in a page half the staff's height.
    table.push_back({"FON148.pdf", Frame::Exact, 10, 24, [](Font& font, Path& path) {
                         return font.Append(path, "timesig.C44", 5.5, {0.25, 12});
                     }});
    table.push_back({"FON149.pdf", Frame::Exact, 10, 24, [](Font& font, Path& path) {
                         return font.Append(path, "timesig.C22", 5.5, {0.25, 12});
                     }});
    glyph(154, "scripts.segno", 1.714);
    glyph(155, "scripts.coda", 1.714);

    // Bar lines and the connectors drawn between two staves.
    shape("FON162.pdf", 3, kBarHeight, [](Path& p) { AddRect(p, 0.9, 0, kThin, kBarHeight); });
    shape("FON163.pdf", 10, kBarHeight, [](Path& p) {
        AddRect(p, 1, 0, kThick, kBarHeight);
        AddRect(p, 7, 0, kThin, kBarHeight);
    });
    shape("FON164.pdf", 10, kBarHeight, [](Path& p) {
        AddRect(p, 1.8, 0, kThin, kBarHeight);
        AddRect(p, 5, 0, kThick, kBarHeight);
    });
    shape("FON165.pdf", 14, kBarHeight, [](Path& p) {
        AddRect(p, 0, 0, kThick, kBarHeight);
        AddRect(p, 6, 0, kThin, kBarHeight);
        Dots(p, 10.5);
    });
    shape("FON166.pdf", 14, kBarHeight, [](Path& p) {
        Dots(p, 3.5);
        AddRect(p, 6.8, 0, kThin, kBarHeight);
        AddRect(p, 10, 0, kThick, kBarHeight);
    });
    shape("FON169.pdf", 6, kBarHeight, [](Path& p) {
        AddRect(p, 0.9, 0, kThin, kBarHeight);
        AddRect(p, 3.9, 0, kThin, kBarHeight);
    });
    shape("FON170.pdf", 20, kBarHeight, [](Path& p) {
        Dots(p, 3);
        AddRect(p, 6.3, 0, kThin, kBarHeight);
        AddRect(p, 8.3, 0, kThick / 2 + 1.4, kBarHeight);
        AddRect(p, 12.5, 0, kThin, kBarHeight);
        Dots(p, 17);
    });
    shape("FON202.pdf", 9, kBarHeight, [](Path& p) {
        AddRect(p, 0, 0, kThick, kBarHeight);
        AddRect(p, 6, 0, kThin, kBarHeight);
    });
    shape("FON203.pdf", 14, kBarHeight, [](Path& p) {
        AddRect(p, 6.8, 0, kThin, kBarHeight);
        AddRect(p, 10, 0, kThick, kBarHeight);
    });
    shape("FON206.pdf", 15, kBarHeight, [](Path& p) {
        AddRect(p, 2.5, 0, kThin, kBarHeight);
        AddRect(p, 5.4, 0, kThick / 2 + 1.4, kBarHeight);
        AddRect(p, 11.3, 0, kThin, kBarHeight);
    });

    // Rests, fitted to the frame sizes the rest item uses.
    fitted(176, "rests.M1", 5, 6);
    shape("FON177.pdf", 13, 4, [](Path& p) { AddRect(p, 2.5, 0, 8, 3); });
    fitted(179, "rests.2", 7, 18);
    fitted(180, "rests.3", 7, 9);
    fitted(181, "rests.4", 8, 15);
    fitted(182, "rests.5", 10, 21);
    fitted(183, "rests.6", 12, 27);
    fitted(191, "noteheads.s2slash", 8, 11);
    shape("FON195.pdf", 60, 11, [](Path& p) {
        // The multi-measure rest: a thick bar between two upright strokes.
        AddRect(p, 0.5, 0, 1, 11);
        AddRect(p, 1.5, 3, 57, 5);
        AddRect(p, 58.5, 0, 1, 11);
    });

    // Brackets and braces beside the staves, drawn into rectangles the program gives.
    shape("FON216.pdf", 8, 48, [](Path& p) {
        p.push_back({'M', {{0, 48}}});
        p.push_back({'L', {{0, 2}}});
        p.push_back({'C', {{3, 2}, {5.5, 1.5}, {8, 0}}});
        p.push_back({'L', {{8, 0.9}}});
        p.push_back({'C', {{6.5, 2.8}, {4.8, 4.6}, {3, 6.5}}});
        p.push_back({'L', {{3, 48}}});
        p.push_back({'Z', {}});
    });
    shape("FON217.pdf", 8, 48, [](Path& p) {
        p.push_back({'M', {{0, 0}}});
        p.push_back({'L', {{0, 46}}});
        p.push_back({'C', {{3, 46}, {5.5, 46.5}, {8, 48}}});
        p.push_back({'L', {{8, 47.1}}});
        p.push_back({'C', {{6.5, 45.2}, {4.8, 43.4}, {3, 41.5}}});
        p.push_back({'L', {{3, 0}}});
        p.push_back({'Z', {}});
    });
    shape("FON218.pdf", 3, 48, [](Path& p) { AddRect(p, 0, 0, 3, 48); });
    shape("FON219.pdf", 8, 48, [](Path& p) {
        p.push_back({'M', {{7.6, 0}}});
        p.push_back({'C', {{3.2, 5}, {1, 14}, {1, 48}}});
        p.push_back({'L', {{4, 48}}});
        p.push_back({'C', {{4, 18}, {5, 7}, {8, 0.7}}});
        p.push_back({'Z', {}});
    });
    shape("FON220.pdf", 8, 48, [](Path& p) {
        p.push_back({'M', {{7.6, 48}}});
        p.push_back({'C', {{3.2, 43}, {1, 34}, {1, 0}}});
        p.push_back({'L', {{4, 0}}});
        p.push_back({'C', {{4, 30}, {5, 41}, {8, 47.3}}});
        p.push_back({'Z', {}});
    });
    shape("FON221.pdf", 4, 48, [](Path& p) { AddRect(p, 1, 0, 3, 48); });
    // The middle point: the stems run on along its right edge (a page's
    // upper stem reaches down to the point itself), so that edge stays
    // straight and only the left one swells out to the point.
    shape("FON222.pdf", 4, 48, [](Path& p) {
        p.push_back({'M', {{1, 0}}});
        p.push_back({'L', {{4, 0}}});
        p.push_back({'L', {{4, 48}}});
        p.push_back({'L', {{1, 48}}});
        p.push_back({'C', {{1, 34}, {0.6, 27}, {0, 24}}});
        p.push_back({'C', {{0.6, 21}, {1, 14}, {1, 0}}});
        p.push_back({'Z', {}});
    });

    // Dynamics and accidentals at the scales they are drawn at.
    table.push_back({"FON240.pdf", Frame::Tight, 0, 0, Letters("fp", 1.65)});
    glyph(241, "accidentals.natural", 1.75);
    // The sharp and the flat stand 12 and 7 units apart in a key signature,
    // drawn at 1.75 and 2.0. A sharp's neighbours stand level with it: its
    // ink stays just narrower than its advance. A flat's bowl reaches over
    // the next flat's stem where that stands higher and stays clear of the
    // top of a lower one's stem: it is as wide as that leaves it (its stem
    // keeps its width, only its bowl is narrowed).
    table.push_back({"FON242.pdf", Frame::Tight, 0, 0, NarrowedGlyph("accidentals.sharp", 1.75, 11.75, 1.75, 0)});
    table.push_back({"FON243.pdf", Frame::Tight, 0, 0, NarrowedGlyph("accidentals.flat", 1.9, 8.95, 2.0, 0.2)});
    glyph(244, "accidentals.doublesharp", 1.75);
    glyph(245, "accidentals.flatflat", 1.6);
    table.push_back({"FON247.pdf", Frame::Tight, 0, 0, Letters("pp", 1.714)});
    table.push_back({"FON248.pdf", Frame::Tight, 0, 0, Letters("p", 1.724)});
    table.push_back({"FON249.pdf", Frame::Tight, 0, 0, Letters("mp", 1.7)});
    table.push_back({"FON250.pdf", Frame::Tight, 0, 0, Letters("mf", 1.6)});
    table.push_back({"FON251.pdf", Frame::Tight, 0, 0, Letters("f", 1.714)});
    table.push_back({"FON252.pdf", Frame::Tight, 0, 0, Letters("ff", 1.6)});
    table.push_back({"FON254.pdf", Frame::Tight, 0, 0, Letters("sf", 1.65)});
    table.push_back({"FON255.pdf", Frame::Tight, 0, 0, Letters("fz", 1.65)});

    // Shape note heads, drawn into a 12 by 12 frame.
    struct ShapeHead {
        const char* prefix;
        const char* hollow;
        const char* solid;
    } shapes[] = {
        {"Do", "noteheads.s1do", "noteheads.s2do"},   {"Re", "noteheads.s1re", "noteheads.s2re"},
        {"Mi", "noteheads.s1mi", "noteheads.s2mi"},   {"Fa", "noteheads.u1fa", "noteheads.u2fa"},
        {"FaDown", "noteheads.d1fa", "noteheads.d2fa"}, {"Sol", "noteheads.s1sol", "noteheads.s2sol"},
        {"La", "noteheads.s1la", "noteheads.s2la"},   {"Ti", "noteheads.s1ti", "noteheads.s2ti"},
    };
    for (const ShapeHead& s : shapes) {
        table.push_back({std::string(s.prefix) + "ShapeHollow.pdf", Frame::Fit, 7.2, 6, Glyph(s.hollow, 1.0), 0});
        table.push_back({std::string(s.prefix) + "ShapeSolid.pdf", Frame::Fit, 7.2, 6, Glyph(s.solid, 1.0), 0});
    }
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <music font> <output folder> [stamp file]\n", argv[0]);
        return 2;
    }
    Font font;
    if (!font.Open(argv[1])) {
        std::fprintf(stderr, "cannot open the music font %s\n", argv[1]);
        return 1;
    }
    std::string folder = argv[2];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    int failures = 0;
    for (GlyphSpec& spec : GlyphTable()) {
        Path path;
        if (!spec.draw(font, path) || path.empty()) {
            std::fprintf(stderr, "%s: a glyph is missing from the font\n", spec.file.c_str());
            ++failures;
            continue;
        }
        double width = spec.width, height = spec.height;
        if (spec.frame != Frame::Exact) {
            Box box = Bounds(path);
            double bw = box.maxX - box.minX, bh = box.maxY - box.minY;
            double scale = 1;
            if (spec.frame == Frame::Fit) {
                if (width > 0 && height > 0)
                    scale = std::min(width / bw, height / bh);
                else if (height > 0)
                    scale = height / bh;
                else
                    scale = width / bw;
                if (width <= 0)
                    width = bw * scale + 2 * spec.pad;
                if (height <= 0)
                    height = bh * scale + 2 * spec.pad;
            } else {
                width = bw + 2 * spec.pad;
                height = bh + 2 * spec.pad;
            }
            Transform(path, scale, (width - bw * scale) / 2 - box.minX * scale,
                      (height - bh * scale) / 2 - box.minY * scale);
        }
        if (!WritePdf(folder + spec.file, path, width, height)) {
            std::fprintf(stderr, "%s: cannot write\n", spec.file.c_str());
            ++failures;
        }
    }
    if (failures == 0 && argc > 3)
        std::ofstream(argv[3]) << "glyphs written\n";
    return failures == 0 ? 0 : 1;
}
