// The tool buttons' images: for every row of the tool table its off image and
// its on image, at the button's size, each a face with the tool's symbol
// drawn from the score glyph files (or plain strokes and text where the
// score has no glyph), so a button shows what the tool puts on the score.
// The on image is the same symbol on a lit face.

#include "tools/images/ToolImages.h"

#include "notation/ToolTable.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PdfDocument.h"
#include "platform/graphics/QPainterContext.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using Platform::CGRect;
using Platform::DrawingContext;

// The score glyph files, opened once each.
class Glyphs {
public:
    // Keeps the folder's name and opens nothing; a glyph file is opened when a drawing first asks
    // for its number.
    explicit Glyphs(std::string folder) : m_folder(std::move(folder)) {}

    // Answers the glyph's document, or null if its file could not be opened. The document stays
    // owned by this object and the pointer is good for as long as the object lives, since entries
    // are never removed.
    const Platform::PdfDocument* Get(int number)
    {
        // A number not asked for before gets an empty slot. After the first try the slot holds a
        // document, opened or not, so a file that fails is tried once and not again for each
        // button that uses it.
        auto& slot = m_documents[number];
        if (!slot) {
            slot = std::make_unique<Platform::PdfDocument>();
            if (!slot->Open(m_folder + "/FON" + std::to_string(number) + ".pdf"))
                m_missing.insert(number);
        }
        return slot->IsOpen() ? slot.get() : nullptr;
    }
    // Complete only when the drawing is finished, because numbers are added as glyphs are asked
    // for. Being a set, it holds a number once however many buttons need it.
    const std::set<int>& Missing() const { return m_missing; }

private:
    std::string m_folder;
    std::map<int, std::unique_ptr<Platform::PdfDocument>> m_documents;
    std::set<int> m_missing;
};

// The drawing surface of one button, in points from its top left corner. The context and the
// glyphs are borrowed and must outlive it. A missing glyph is left out and measures 0 instead of
// stopping the drawing; that lets a run go on and collect the missing numbers for WriteToolImages
// to report.
struct Canvas {
    DrawingContext& context;
    Glyphs& glyphs;
    double width;
    double height;

    // The glyph scaled to `glyphHeight`, its box's centre at (cx, cy).
    void Glyph(int number, double cx, double cy, double glyphHeight)
    {
        const Platform::PdfDocument* document = glyphs.Get(number);
        if (!document)
            return;
        const CGRect box = document->CropBox();
        // Guards the division below, which a page without height would break.
        if (box.size.height <= 0)
            return;
        // Keeps the page's proportions: a box 10 wide and 20 high drawn at height 8 becomes 4
        // wide.
        const double w = box.size.width * glyphHeight / box.size.height;
        context.DrawPdfPage(*document, {{cx - w / 2, cy - glyphHeight / 2}, {w, glyphHeight}});
    }
    // The glyph at `scale` times its page size, its top left at (x, y).
    void GlyphScaled(int number, double x, double y, double scale)
    {
        const Platform::PdfDocument* document = glyphs.Get(number);
        if (!document)
            return;
        const CGRect box = document->CropBox();
        context.DrawPdfPage(*document, {{x, y}, {box.size.width * scale, box.size.height * scale}});
    }
    // Answers the width Glyph would use for this height, so callers can place stems, dots and
    // brackets against a glyph's edges. It is 0 if the glyph can't be drawn.
    double GlyphWidth(int number, double glyphHeight)
    {
        const Platform::PdfDocument* document = glyphs.Get(number);
        if (!document || document->CropBox().size.height <= 0)
            return 0;
        const CGRect box = document->CropBox();
        return box.size.width * glyphHeight / box.size.height;
    }
    double PageHeight(int number)
    {
        const Platform::PdfDocument* document = glyphs.Get(number);
        return document ? document->CropBox().size.height : 0;
    }

    // Sets the colour and line width on every call, so earlier drawing can't leak into it. The
    // parameter width is the line's thickness and hides the canvas's member of the same name.
    void Line(double x0, double y0, double x1, double y1, double width = 1)
    {
        context.SetStrokeRGBA(0, 0, 0, 1);
        context.SetLineWidth(width);
        context.BeginPath();
        context.MoveTo(x0, y0);
        context.LineTo(x1, y1);
        context.StrokePath();
    }
    // Five lines `space` apart, the top one at `top`.
    void Staff(double x0, double x1, double top, double space)
    {
        // The bottom line lies at top + 4 * space, so callers that want the staff centred pass
        // half the height less 2 * space as top.
        for (int i = 0; i < 5; ++i)
            Line(x0, top + i * space, x1, top + i * space, 0.6);
    }
    void Dot(double cx, double cy, double radius)
    {
        context.SetFillRGBA(0, 0, 0, 1);
        context.FillEllipse({{cx - radius, cy - radius}, {2 * radius, 2 * radius}});
    }
    // Centres the text on (cx, cy). A negative cx, the default, stands for the middle of the
    // button, so a real centre has to be 0 or more.
    void Text(const std::string& text, double cy, double size, bool bold = true, double cx = -1)
    {
        const Platform::Font font(bold ? "System-Bold" : "System", size);
        const Platform::CGSize extent = font.TextSize(text);
        const double x = cx < 0 ? width / 2 : cx;
        context.SetFillRGBA(0, 0, 0, 1);
        // DrawText takes the top left corner, so half the measured extent is taken off both ways.
        context.DrawText(text, {x - extent.width / 2, cy - extent.height / 2}, font);
    }
    void Arc(double x0, double x1, double y, double rise, double width = 1.2)
    {
        context.SetStrokeRGBA(0, 0, 0, 1);
        context.SetLineWidth(width);
        context.BeginPath();
        context.MoveTo(x0, y);
        // Both control points lie at y - rise, which brings the curve's middle to three quarters
        // of it: a rise of 8 bends 6 points up. A negative rise hangs the bow below y, as
        // NoteGroup uses it.
        context.CurveTo(x0 + (x1 - x0) * 0.25, y - rise, x1 - (x1 - x0) * 0.25, y - rise, x1, y);
        context.StrokePath();
    }
};

// ---- notes -------------------------------------------------------------------------------------

constexpr int kBreveHead = 40, kWholeHead = 41, kHalfHead = 42, kBlackHead = 43;
// The height at which note heads are drawn. Flags take their scale from it in Note, so changing it
// resizes both together.
constexpr double kHeadHeight = 8;

// A note of `flags` flags (0 for none, -1 for no stem) with its head at
// (x, y), stem up unless `down`. Answers the head's right edge.
double Note(Canvas& c, int head, int flags, double x, double y, bool down = false, double stem = 26)
{
    // Flags count up from 0 for a bare stem, and a negative count returns before the stem is
    // drawn. In both cases the answer is the head's right edge, where a dot can follow.
    const double headWidth = c.GlyphWidth(head, kHeadHeight);
    c.Glyph(head, x + headWidth / 2, y, kHeadHeight);
    if (flags < 0)
        return x + headWidth;
    // An upward stem stands at the head's right side and a downward one at its left. The 0.6 is
    // about half the stem's thickness of 1.1, which brings its outer side almost level with the
    // head's edge.
    const double stemX = down ? x + 0.6 : x + headWidth - 0.6;
    const double end = down ? y + stem : y - stem;
    c.Line(stemX, y, stemX, end, 1.1);
    if (flags > 0) {
        // Flags keep the heads' proportions: both are drawn at one scale on the score.
        const double scale = kHeadHeight / c.PageHeight(kBlackHead);
        // The flag glyphs are numbered in a row, one flag first: 68 to 71 for stems up and 84 to
        // 87 for stems down. Three flags on an upward stem are glyph 70.
        const int glyph = (down ? 84 : 68) + flags - 1;
        const double flagHeight = c.PageHeight(glyph) * scale;
        // GlyphScaled places a top left corner. A flag on an upward stem hangs from the stem's
        // end; on a downward stem its height is taken off so that its bottom meets the end.
        c.GlyphScaled(glyph, stemX - 0.5, down ? end - flagHeight : end, scale);
    }
    return x + headWidth;
}

// Answers a drawing to be run later, once a canvas exists. The captures are copies because the
// parameters are gone by then; the other tool functions here work the same way.
std::function<void(Canvas&)> NoteTool(int head, int flags, bool dotted)
{
    return [=](Canvas& c) {
        const double headWidth = c.GlyphWidth(head, kHeadHeight);
        // Centres the head, then shifts it left to make room for what stands to its right: 3 for a
        // dot and 2 for flags, so a dotted eighth starts 5 further left than a quarter.
        const double x = c.width / 2 - headWidth / 2 - (dotted ? 3 : 0) - (flags > 0 ? 2 : 0);
        const double y = c.height * 0.7;
        // The table gives breve and whole notes a flag count of 0, which would mean a bare stem,
        // so heads other than black and half are passed on with -1.
        const double right = Note(c, head, head == kBlackHead || head == kHalfHead ? flags : -1, x, y);
        if (dotted)
            c.Dot(right + 3.5, y - 1, 1.6);
    };
}

// ---- rests -------------------------------------------------------------------------------------

constexpr double kRestScale = 1.3;

// A positive wholeOrHalf hangs the block under a short line, a negative one sets it on top, and 0
// draws the rest alone in the middle.
std::function<void(Canvas&)> RestTool(int glyph, int wholeOrHalf, bool dotted)
{
    return [=](Canvas& c) {
        const double cx = c.width / 2 - (dotted ? 3 : 0);
        const double cy = c.height / 2;
        // Taking the height from the glyph's own page keeps the rests in proportion to one
        // another, where a fixed height would make a short rest as tall as a long one.
        const double h = c.PageHeight(glyph) * kRestScale;
        double right = cx;
        if (wholeOrHalf != 0) {
            // The block hangs from a line (whole) or sits on it (half).
            const double w = c.GlyphWidth(glyph, h);
            const double lineY = cy;
            c.Line(cx - w / 2 - 4, lineY, cx + w / 2 + 4, lineY, 0.8);
            // Glyph wants a centre, so half the height is added to put the block's top edge on the
            // line, or taken off to put its bottom edge there. Whole and half rests share one
            // glyph and differ just by this.
            c.Glyph(glyph, cx, wholeOrHalf > 0 ? lineY + h / 2 : lineY - h / 2, h);
            right = cx + w / 2;
        } else {
            c.Glyph(glyph, cx, cy, h);
            right = cx + c.GlyphWidth(glyph, h) / 2;
        }
        if (dotted)
            c.Dot(right + 4, cy - 2, 1.6);
    };
}

// ---- clefs, keys, meters -----------------------------------------------------------------------

constexpr double kSmallSpace = 6;

// The clef with its reference at `line` (1 the bottom line), the point of
// the glyph at `anchor` (a fraction of its height from the top) on it.
std::function<void(Canvas&)> ClefTool(int glyph, int line, double glyphHeight, double anchor)
{
    return [=](Canvas& c) {
        // Puts the middle line at half the button's height; with spaces of 6 the staff reaches 12
        // above and below it.
        const double top = c.height / 2 - 2 * kSmallSpace;
        c.Staff(3, c.width - 3, top, kSmallSpace);
        const double lineY = top + (5 - line) * kSmallSpace;
        // The glyph's top goes anchor * glyphHeight above the line, and adding half the height
        // turns that into the centre Glyph expects. For the treble clef, 44 high with anchor 0.64,
        // the top is 28.16 above the line and the centre 6.16 above it.
        c.Glyph(glyph, c.width / 2, lineY - anchor * glyphHeight + glyphHeight / 2, glyphHeight);
    };
}

// Key signature accidentals on a small treble staff: steps from the bottom line.
void KeySignature(Canvas& c, int keySignature, double top, double space, double left)
{
    // Steps count lines and spaces upwards, 0 being the bottom line and 8 the top one, in the
    // order the accidentals are written in a signature. Both tables hold seven entries, so count
    // must not exceed 7.
    static const int kSharpSteps[] = {8, 5, 9, 6, 3, 7, 4};
    static const int kFlatSteps[] = {4, 7, 3, 6, 2, 5, 1};
    // Values 0 to 7 are that many sharps and 9 to 15 are one to seven flats, so 9 gives 1 and 15
    // gives 7. The value 8 must not be passed: it would count as eight sharps and read past the
    // table.
    const bool flats = keySignature >= 9;
    const int count = flats ? keySignature - 8 : keySignature;
    const double bottom = top + 4 * space;
    for (int i = 0; i < count; ++i) {
        const int step = flats ? kFlatSteps[i] : kSharpSteps[i];
        // A step is half a space. The first sharp, step 8, lands 4 spaces above the bottom line,
        // which is the top line.
        const double y = bottom - step * space / 2;
        const double x = left + i * 4.1;
        // A flat is centred half a space higher than a sharp on the same step, since the round
        // part that marks its pitch sits in the lower half of the sign.
        if (flats)
            c.Glyph(243, x + 1.5, y - space * 0.5, space * 2.6);
        else
            c.Glyph(242, x + 1.5, y, space * 2.6);
    }
}

std::function<void(Canvas&)> KeySignatureTool(int keySignature)
{
    return [=](Canvas& c) {
        const double space = 4;
        const double top = c.height / 2 - 2 * space;
        c.Staff(2, c.width - 2, top, space);
        const double clefHeight = 7 * space;
        // Places the treble clef as ClefTool does: top + 3 * space is the second line from the
        // bottom, and 0.64 is the same anchor. The clef is centred at x = 7, so the accidentals
        // can start at 14.
        c.Glyph(144, 7, top + 3 * space - 0.64 * clefHeight + clefHeight / 2, clefHeight);
        KeySignature(c, keySignature, top, space, 14);
    };
}

std::function<void(Canvas&)> KeyTool(const std::string& letter, const std::string& accidental, bool minor)
{
    // Capturing by copy matters here, as letter and accidental are references to strings that the
    // caller may drop once the tool is made; the drawing keeps its own.
    return [=](Canvas& c) {
        const std::string name = minor ? letter : letter; // the letter's case tells major from minor
        c.Text(name + accidental, c.height * 0.42, 15);
        c.Text(minor ? "minor" : "major", c.height * 0.78, 8, false);
    };
}

void Digits(Canvas& c, int number, double cy, double digitHeight)
{
    // A number is a single glyph, even one of two figures: 12 asks for glyph 108 and isn't put
    // together from a 1 and a 2.
    c.Glyph(96 + number, c.width / 2, cy, digitHeight);
}

std::function<void(Canvas&)> MeterTool(int top, int bottom)
{
    return [=](Canvas& c) {
        const double space = kSmallSpace;
        const double staffTop = c.height / 2 - 2 * space;
        c.Staff(3, c.width - 3, staffTop, space);
        // A top of 0 marks a meter written as a sign, and bottom is then that sign's glyph number,
        // not a denominator: the common time row is {0, 148}.
        if (top == 0) {
            c.Glyph(bottom, c.width / 2, c.height / 2, 3 * space);
            return;
        }
        // The numerator is centred on the second line from the top and the denominator on the
        // second from the bottom. At 1.9 spaces high, each nearly fills its half of the staff
        // without touching the other.
        Digits(c, top, staffTop + space, 1.9 * space);
        Digits(c, bottom, staffTop + 3 * space, 1.9 * space);
    };
}

// ---- bar lines and symbols ---------------------------------------------------------------------

std::function<void(Canvas&)> BarTool(int glyph)
{
    return [=](Canvas& c) {
        const double space = kSmallSpace;
        const double top = c.height / 2 - 2 * space;
        c.Staff(3, c.width - 3, top, space);
        // Four spaces is the staff's own height, so the bar line reaches exactly from the top line
        // to the bottom one.
        c.Glyph(glyph, c.width / 2, c.height / 2, 4 * space);
    };
}

std::function<void(Canvas&)> GlyphTool(int glyph, double fraction)
{
    return [=](Canvas& c) {
        // The fraction is of the button's shorter side and sets the glyph's height; the width
        // follows from the glyph's shape. Wide signs such as the turn are therefore given smaller
        // fractions than narrow ones.
        const double h = std::min(c.height, c.width) * fraction;
        c.Glyph(glyph, c.width / 2, c.height / 2, h);
    };
}

std::function<void(Canvas&)> TextTool(const std::string& text, double size)
{
    return [=](Canvas& c) { c.Text(text, c.height / 2, size); };
}

std::function<void(Canvas&)> EndingTool(const std::string& number)
{
    return [=](Canvas& c) {
        const double y = c.height * 0.3;
        // The bracket is a hook on the left and a line along the top, left open at the right. The
        // number is centred at x = 20, just inside the hook, instead of in the middle.
        c.Line(8, c.height * 0.8, 8, y, 1.2);
        c.Line(8, y, c.width - 8, y, 1.2);
        c.Text(number, c.height * 0.55, 12, true, 20);
    };
}

std::function<void(Canvas&)> HairpinTool(bool opening)
{
    return [=](Canvas& c) {
        // The two lines meet at narrow and stand 16 apart at wide; swapping the two ends turns a
        // crescendo into a decrescendo.
        const double narrow = opening ? 10 : c.width - 10, wide = opening ? c.width - 10 : 10;
        const double cy = c.height / 2;
        c.Line(narrow, cy, wide, cy - 8, 1.2);
        c.Line(narrow, cy, wide, cy + 8, 1.2);
    };
}

// ---- actions and articulations -------------------------------------------------------------------

std::function<void(Canvas&)> StemTool(bool down)
{
    // The head sits low for a stem up and high for a stem down, so the stem has room on the side
    // it points to. The 4 taken off x is a rough half of a head.
    return [=](Canvas& c) { Note(c, kBlackHead, 0, c.width / 2 - 4, down ? c.height * 0.3 : c.height * 0.7, down); };
}

// Two or three eighths, beamed or with flags, tied or slurred, with a bracket.
void NoteGroup(Canvas& c, int count, bool beamed, double arc, const std::string& bracket, bool crossed)
{
    const double y = c.height * 0.72;
    const double step = count == 3 ? 11 : 16;
    // Centres the group: half the distance between the outer heads, and 4 for about half a head.
    // Three notes 11 apart start 15 left of the middle, two notes 16 apart start 12 left of it.
    const double first = c.width / 2 - step * (count - 1) / 2 - 4;
    const double stem = 22;
    // Flags are drawn when there is neither beam, arc nor bracket; a tied or slurred group has
    // bare stems so that the arc is what stands out.
    for (int i = 0; i < count; ++i)
        Note(c, kBlackHead, beamed ? 0 : (arc != 0 || !bracket.empty() ? 0 : 1), first + i * step, y, false, stem);
    const double headWidth = c.GlyphWidth(kBlackHead, kHeadHeight);
    if (beamed) {
        c.context.SetFillRGBA(0, 0, 0, 1);
        // The beam starts at the left side of the first stem, which is centred 0.6 inside its
        // head's edge, and ends at the last head's right edge. It is 3 thick and grows downwards
        // from the stems' ends, so they don't stick out above it.
        const double x0 = first + headWidth - 1.2, x1 = first + (count - 1) * step + headWidth;
        c.context.FillRect({{x0, y - stem}, {x1 - x0, 3}});
    }
    // Callers give the arc as a positive depth. It is negated because Arc takes a rise, which puts
    // the bow below the heads, away from the stems.
    if (arc != 0)
        c.Arc(first + 2, first + (count - 1) * step + headWidth - 2, y + 7, -arc);
    if (!bracket.empty()) {
        // The bracket's line runs 6 above the stems' ends, clear of the beam, with its text
        // centred over the whole group, heads included.
        const double top = y - stem - 6;
        c.Line(first, top, first + (count - 1) * step + headWidth, top, 0.8);
        c.Text(bracket, top - 1, 9, true, first + ((count - 1) * step + headWidth) / 2);
    }
    if (crossed) {
        // The undoing tools: the same picture struck through.
        c.context.SetStrokeRGBA(0.75, 0, 0, 1);
        c.context.SetLineWidth(2);
        c.context.BeginPath();
        c.context.MoveTo(5, c.height - 8);
        c.context.LineTo(c.width - 5, 8);
        c.context.StrokePath();
    }
}

std::function<void(Canvas&)> ArrowTool(bool up)
{
    return [=](Canvas& c) {
        // Since y grows downwards, the upward arrow has its tip at the smaller y.
        const double cx = c.width / 2, tip = up ? 14 : c.height - 14, tail = up ? c.height - 14 : 14;
        c.Line(cx, tail, cx, tip, 3);
        c.context.SetFillRGBA(0, 0, 0, 1);
        c.context.BeginPath();
        // The head's point goes 6 beyond the end of the shaft and its base 5 behind it, so the
        // shaft's blunt end is covered. Pointing up, the shaft ends at 14 and the head spans 8 to
        // 19.
        c.context.MoveTo(cx, tip + (up ? -6 : 6));
        c.context.LineTo(cx - 8, tip + (up ? 5 : -5));
        c.context.LineTo(cx + 8, tip + (up ? 5 : -5));
        c.context.ClosePath();
        c.context.FillPath();
    };
}

// A note head with the articulation's mark above it.
std::function<void(Canvas&)> ArticulationTool(const std::function<void(Canvas&, double, double)>& mark)
{
    return [=](Canvas& c) {
        const double headWidth = c.GlyphWidth(kBlackHead, kHeadHeight);
        const double x = c.width / 2 - headWidth / 2;
        Note(c, kBlackHead, -1, x, c.height * 0.68);
        // The mark gets the centre it should draw around and chooses its own shape, so marks of
        // different kinds line up above the head, which has no stem to get in their way.
        mark(c, c.width / 2, c.height * 0.35);
    };
}

// ---- the table of pictures by file name ----------------------------------------------------------

std::map<std::string, std::function<void(Canvas&)>> ToolArt()
{
    // The keys have to match the image names in the tool table exactly: WriteToolImages gives up
    // on a row whose name is not found here. An entry that no row asks for is simply never drawn.
    std::map<std::string, std::function<void(Canvas&)>> art;
    // Notes and rests.
    const struct {
        const char* prefix;
        int head;
        int flags;
        // The glyph number of the rest of the same value. Whole and half rests both use 177 and
        // are told apart by hangs.
        int rest;
        int hangs; // 1 hangs from its line, -1 sits on it, 0 stands alone
    } kValues[] = {
        {"l", kBreveHead, 0, 176, 0}, {"w", kWholeHead, 0, 177, 1},  {"h", kHalfHead, 0, 177, -1},
        {"4r", kBlackHead, 0, 179, 0}, {"8th", kBlackHead, 1, 180, 0}, {"16th", kBlackHead, 2, 181, 0},
        {"32nd", kBlackHead, 3, 182, 0}, {"64th", kBlackHead, 4, 183, 0},
    };
    // One row makes four pictures: "8th" yields 8thnotetool.png, 8thnotetooldotted.png,
    // 8thresttool.png and 8thresttooldotted.png.
    for (const auto& v : kValues) {
        const std::string prefix = v.prefix;
        art[prefix + "notetool.png"] = NoteTool(v.head, v.flags, false);
        art[prefix + "notetooldotted.png"] = NoteTool(v.head, v.flags, true);
        art[prefix + "resttool.png"] = RestTool(v.rest, v.hangs, false);
        art[prefix + "resttooldotted.png"] = RestTool(v.rest, v.hangs, true);
    }
    art["slashtool.png"] = GlyphTool(191, 0.45);
    art["doubledottool.png"] = [](Canvas& c) {
        c.Dot(c.width / 2 - 4, c.height / 2, 2);
        c.Dot(c.width / 2 + 4, c.height / 2, 2);
    };

    // Clefs: glyph, reference line, height, and where on the glyph the line passes.
    art["treblegcleftool.png"] = ClefTool(144, 2, 44, 0.64);
    art["frenchgcleftool.png"] = ClefTool(144, 1, 44, 0.64);
    art["octavagcleftool.png"] = ClefTool(147, 2, 50, 0.56);
    art["bassfcleftool.png"] = ClefTool(145, 4, 20, 0.3);
    art["baritonefcleftool.png"] = ClefTool(145, 3, 20, 0.3);
    art["subbassfcleftool.png"] = ClefTool(145, 5, 20, 0.3);
    // A C clef marks the line through its middle, so an anchor of 0.5 puts the glyph's centre
    // right on the line.
    art["sopranoccleftool.png"] = ClefTool(146, 1, 24, 0.5);
    art["mezzoccleftool.png"] = ClefTool(146, 2, 24, 0.5);
    art["altoccleftool.png"] = ClefTool(146, 3, 24, 0.5);
    art["tenorccleftool.png"] = ClefTool(146, 4, 24, 0.5);
    art["baritoneccleftool.png"] = ClefTool(146, 5, 24, 0.5);

    // Key signatures and keys.
    const char* const kSharpNames[] = {"nosharps.png", "1sharp.png", "2sharps.png", "3sharps.png",
                                       "4sharps.png",  "5sharps.png", "6sharps.png", "7sharps.png"};
    // The place in the list is the number of sharps, starting with none, so the order of the names
    // matters.
    for (int i = 0; i < 8; ++i)
        art[kSharpNames[i]] = KeySignatureTool(i);
    const char* const kFlatNames[] = {"1flat.png", "2flats.png", "3flats.png", "4flats.png",
                                      "5flats.png", "6flats.png", "7flats.png"};
    // The first name stands for one flat, which KeySignature knows as 9; the seventh becomes 15.
    for (int i = 0; i < 7; ++i)
        art[kFlatNames[i]] = KeySignatureTool(9 + i);
    // Each line of the table pairs a major key with the minor key that shares its signature, from
    // seven sharps down to none and on to seven flats. Minor letters are given in lower case, as
    // KeyTool draws them unchanged.
    const struct {
        const char* file;
        const char* letter;
        const char* accidental;
        bool minor;
    } kKeys[] = {
        {"csmajortool.png", "C", "\u266F", false}, {"asminortool.png", "a", "\u266F", true},
        {"fsmajortool.png", "F", "\u266F", false}, {"dsminortool.png", "d", "\u266F", true},
        {"bmajortool.png", "B", "", false},        {"gsminortool.png", "g", "\u266F", true},
        {"emajortool.png", "E", "", false},        {"csminortool.png", "c", "\u266F", true},
        {"amajortool.png", "A", "", false},        {"fsminortool.png", "f", "\u266F", true},
        {"dmajortool.png", "D", "", false},        {"bminortool.png", "b", "", true},
        {"gmajortool.png", "G", "", false},        {"eminortool.png", "e", "", true},
        {"cmajortool.png", "C", "", false},        {"aminortool.png", "a", "", true},
        {"fmajortool.png", "F", "", false},        {"dminortool.png", "d", "", true},
        {"bbmajortool.png", "B", "\u266D", false}, {"gminortool.png", "g", "", true},
        {"ebmajortool.png", "E", "\u266D", false}, {"cminortool.png", "c", "", true},
        {"abmajortool.png", "A", "\u266D", false}, {"fminortool.png", "f", "", true},
        {"dbmajortool.png", "D", "\u266D", false}, {"bbminortool.png", "b", "\u266D", true},
        {"gbmajortool.png", "G", "\u266D", false}, {"ebminortool.png", "e", "\u266D", true},
        {"cbmajortool.png", "C", "\u266D", false}, {"abminortool.png", "a", "\u266D", true},
    };
    for (const auto& k : kKeys)
        art[k.file] = KeyTool(k.letter, k.accidental, k.minor);
    art["customkey.png"] = [](Canvas& c) {
        c.Glyph(242, c.width / 2 - 6, c.height * 0.3, 16);
        // Set 3 points higher than the sharp beside it, as in a key signature, so that the two
        // signs look level.
        c.Glyph(243, c.width / 2 + 6, c.height * 0.3 - 3, 15);
        c.Text("custom", c.height * 0.6, 8, false);
        c.Text("key", c.height * 0.72, 8, false);
    };

    // Meters: numerator and denominator, or the common and cut time signs.
    const struct {
        const char* file;
        int top;
        int bottom;
    } kMeters[] = {
        {"twofourtool.png", 2, 4},    {"threefourtool.png", 3, 4},   {"fourfourtool.png", 4, 4},
        {"commontimetool.png", 0, 148}, {"fivefourtool.png", 5, 4},  {"sixfourtool.png", 6, 4},
        {"sevenfourtool.png", 7, 4},  {"threeeighttool.png", 3, 8},  {"foureighttool.png", 4, 8},
        {"fiveeighttool.png", 5, 8},  {"sixeighttool.png", 6, 8},    {"seveneighttool.png", 7, 8},
        {"nineeighttool.png", 9, 8},  {"twelveeighttool.png", 12, 8}, {"twotwotool.png", 2, 2},
        {"cuttimetool.png", 0, 149},  {"threetwotool.png", 3, 2},    {"fourtwotool.png", 4, 2},
        {"sixtwotool.png", 6, 2},
    };
    for (const auto& m : kMeters)
        art[m.file] = MeterTool(m.top, m.bottom);

    // Bar lines.
    art["singlebartool.png"] = BarTool(162);
    art["thindoublebartool.png"] = BarTool(169);
    art["startdoublebartool.png"] = BarTool(163);
    art["enddoublebartool.png"] = BarTool(164);
    art["startrepeatbartool.png"] = BarTool(165);
    art["endrepeatbartool.png"] = BarTool(166);
    art["doublerepeatbartool.png"] = BarTool(170);
    art["autotool.png"] = TextTool("auto", 10);

    // Symbols and dynamics.
    art["segnotool.png"] = GlyphTool(154, 0.6);
    art["codatool.png"] = GlyphTool(155, 0.6);
    art["fermatatool.png"] = GlyphTool(138, 0.4);
    art["fermataundertool.png"] = GlyphTool(139, 0.4);
    art["downbowtool.png"] = GlyphTool(128, 0.35);
    art["upbowtool.png"] = GlyphTool(129, 0.45);
    art["turntool.png"] = GlyphTool(133, 0.28);
    art["trilltool.png"] = GlyphTool(143, 0.45);
    art["arpeggiatetool.png"] = GlyphTool(132, 0.75);
    art["firstendingtool.png"] = EndingTool("1.");
    art["secondendingtool.png"] = EndingTool("2.");
    art["crescendotool.png"] = HairpinTool(true);
    art["decrescendotool.png"] = HairpinTool(false);
    art["tempochangetool.png"] = [](Canvas& c) {
        c.Glyph(36, c.width / 2 - 6, c.height / 2 - 2, 18);
        c.Text("=", c.height / 2 + 3, 11, true, c.width / 2 + 7);
    };
    const struct {
        const char* file;
        int glyph;
    } kDynamics[] = {{"ppdynamictool.png", 247}, {"pdynamictool.png", 248}, {"mpdynamictool.png", 249},
                     {"mfdynamictool.png", 250}, {"fdynamictool.png", 251}, {"ffdynamictool.png", 252},
                     {"sfdynamictool.png", 254}, {"fpdynamictool.png", 240}, {"fzdynamictool.png", 255}};
    for (const auto& d : kDynamics)
        art[d.file] = GlyphTool(d.glyph, 0.4);

    // Accidentals and the key building symbols.
    art["nomodtool.png"] = TextTool("none", 9);
    art["naturaltool.png"] = GlyphTool(241, 0.6);
    art["sharptool.png"] = GlyphTool(242, 0.6);
    art["flattool.png"] = GlyphTool(243, 0.55);
    art["doublesharptool.png"] = GlyphTool(244, 0.3);
    art["doubleflattool.png"] = GlyphTool(245, 0.55);

    // Actions.
    art["stemuptool.png"] = StemTool(false);
    art["stemdowntool.png"] = StemTool(true);
    art["beamtool.png"] = [](Canvas& c) { NoteGroup(c, 2, true, 0, "", false); };
    art["unbeamtool.png"] = [](Canvas& c) { NoteGroup(c, 2, true, 0, "", true); };
    // The arguments are the count, beamed, the arc's depth, the bracket's text and crossed. An
    // undoing tool repeats the arguments of the tool it undoes with crossed set, so the two lines
    // should be changed together.
    art["tietool.png"] = [](Canvas& c) { NoteGroup(c, 2, false, 5, "", false); };
    art["untietool.png"] = [](Canvas& c) { NoteGroup(c, 2, false, 5, "", true); };
    art["slurtool.png"] = [](Canvas& c) { NoteGroup(c, 3, false, 8, "", false); };
    art["unslurtool.png"] = [](Canvas& c) { NoteGroup(c, 3, false, 8, "", true); };
    art["triplettool.png"] = [](Canvas& c) { NoteGroup(c, 3, true, 0, "3", false); };
    art["tuplettool.png"] = [](Canvas& c) { NoteGroup(c, 3, true, 0, "n", false); };
    art["untriplettool.png"] = [](Canvas& c) { NoteGroup(c, 3, true, 0, "3", true); };
    art["arrowuptool.png"] = ArrowTool(true);
    art["arrowdowntool.png"] = ArrowTool(false);

    // Articulations.
    art["staccatotool.png"] = ArticulationTool([](Canvas& c, double x, double y) { c.Dot(x, y, 1.8); });
    art["tenutotool.png"] = ArticulationTool([](Canvas& c, double x, double y) { c.Line(x - 6, y, x + 6, y, 1.8); });
    // The two strokes meet at (x + 6, y), making a wedge that opens to the left.
    art["accenttool.png"] = ArticulationTool([](Canvas& c, double x, double y) {
        c.Line(x - 6, y - 4, x + 6, y, 1.4);
        c.Line(x + 6, y, x - 6, y + 4, 1.4);
    });
    art["wedgetool.png"] = ArticulationTool([](Canvas& c, double x, double y) {
        c.context.SetFillRGBA(0, 0, 0, 1);
        c.context.BeginPath();
        c.context.MoveTo(x - 3, y - 5);
        c.context.LineTo(x + 3, y - 5);
        c.context.LineTo(x, y + 4);
        c.context.ClosePath();
        c.context.FillPath();
    });
    art["canceltool.png"] = ArticulationTool([](Canvas& c, double x, double y) {
        c.Line(x - 5, y - 5, x + 5, y + 5, 1.6);
        c.Line(x + 5, y - 5, x - 5, y + 5, 1.6);
    });

    // Chord buttons carry their titles: a plain face.
    art["chordtool1.png"] = [](Canvas&) {};
    // An empty drawing still has to be listed: with no entry the lookup in WriteToolImages would
    // fail, while this one leaves the bare face.
    art["chordaltertool.png"] = [](Canvas&) {};
    return art;
}

// The button face: a rounded panel, light while off, lit while on.
void Face(DrawingContext& context, double width, double height, bool on)
{
    // A quarter of the shorter side, but no more than 6, so buttons of 24 points and larger share
    // the same corners and small ones don't become round.
    const double r = std::min(6.0, std::min(width, height) / 4);
    const double x0 = 0.5, y0 = 0.5, x1 = width - 0.5, y1 = height - 0.5;
    // Captures by reference and is run twice, once for the fill and once for the outline, so both
    // follow exactly the same edge. The half point inset above keeps the outline's full thickness
    // inside the image.
    auto path = [&] {
        context.BeginPath();
        context.MoveTo(x0 + r, y0);
        context.LineTo(x1 - r, y0);
        context.QuadCurveTo(x1, y0, x1, y0 + r);
        context.LineTo(x1, y1 - r);
        context.QuadCurveTo(x1, y1, x1 - r, y1);
        context.LineTo(x0 + r, y1);
        context.QuadCurveTo(x0, y1, x0, y1 - r);
        context.LineTo(x0, y0 + r);
        context.QuadCurveTo(x0, y0, x0 + r, y0);
        context.ClosePath();
    };
    if (on)
        context.SetFillRGBA(1.0, 0.84, 0.36, 1);
    else
        context.SetFillRGBA(0.93, 0.94, 0.97, 1);
    path();
    context.FillPath();
    context.SetStrokeRGBA(on ? 0.55 : 0.3, on ? 0.35 : 0.34, on ? 0.05 : 0.45, 1);
    context.SetLineWidth(1);
    path();
    context.StrokePath();
}

// The dismiss button of a palette: a white cross on a dark disc.
void DismissCross(DrawingContext& context, bool pressed)
{
    context.SetFillRGBA(pressed ? 0.6 : 0.15, pressed ? 0.1 : 0.15, pressed ? 0.1 : 0.2, 0.9);
    // The coordinates belong to a 20 by 20 image, the size WriteToolImages passes for it: the disc
    // leaves a margin of 1, and the cross spans 6 to 14 about the centre at 10.
    context.FillEllipse({{1, 1}, {18, 18}});
    context.SetStrokeRGBA(1, 1, 1, 1);
    context.SetLineWidth(2);
    context.BeginPath();
    context.MoveTo(6, 6);
    context.LineTo(14, 14);
    context.MoveTo(14, 6);
    context.LineTo(6, 14);
    context.StrokePath();
}

} // namespace

// The one way images reach the disk here, shared by the tool, shell and table images. It runs draw
// once, before returning, so a drawing may hold references to the caller's locals. Failure is
// reported here, and callers just pass it on.
bool WriteDrawnImage(const std::string& folder, const std::string& name, double width, double height,
                     const std::function<void(DrawingContext&)>& draw)
{
    Platform::Image image = Platform::Image::Blank(width, height);
    {
        // The inner block ends the context's life before the image is written, so the painting is
        // finished by the time WritePng reads it.
        Platform::ImageContext context(image);
        draw(context);
    }
    const std::string path = folder + "/" + name;
    if (image.IsNull() || !image.WritePng(path)) {
        std::fprintf(stderr, "melvane_images: could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

int WriteToolImages(const std::string& folder)
{
    // Shared by the whole run, so a glyph used on many buttons is opened once, and the missing
    // ones gather in one place.
    Glyphs glyphs(folder);
    const auto art = ToolArt();
    int written = 0;
    std::set<std::string> done;
    for (const CantavoCore::ToolRow& row : CantavoCore::ToolTable()) {
        // Off image first, on image second, so the index also tells which face to draw.
        const std::string* names[] = {&row.image, &row.onImage};
        for (int on = 0; on < 2; ++on) {
            const std::string& name = *names[on];
            // Rows may name the same image. The first one draws it, at that row's size, and later
            // ones are skipped and not counted.
            if (!done.insert(name).second)
                continue;
            // An on image is the lit face of the normal image's picture.
            const bool lit = on == 1;
            // An on image normally has no picture of its own and borrows the one listed for the
            // row's off image. A name that ToolArt does list keeps its own picture, on the lit
            // face all the same.
            const std::string base = on == 1 && art.count(name) == 0 ? row.image : name;
            const auto it = art.find(base);
            if (it == art.end()) {
                std::fprintf(stderr, "melvane_images: no picture for %s\n", base.c_str());
                return -1;
            }
            const double w = row.width, h = row.height;
            // The drawing runs inside this call, so capturing by reference is enough. The face is
            // painted first, and the canvas then draws the symbol over it.
            if (!WriteDrawnImage(folder, name, w, h, [&](DrawingContext& context) {
                    Face(context, w, h, lit);
                    Canvas canvas{context, glyphs, w, h};
                    it->second(canvas);
                }))
                return -1;
            ++written;
        }
    }
    for (const auto& [name, pressed] : {std::pair<const char*, bool>{"whitexenabled.png", false},
                                        std::pair<const char*, bool>{"whitexselected.png", true}}) {
        // A copy: clang 14 cannot capture a structured binding.
        const bool down = pressed;
        if (!WriteDrawnImage(folder, name, 20, 20, [&](DrawingContext& context) { DismissCross(context, down); }))
            return -1;
        ++written;
    }
    // Checked after the loops, so one run names every missing glyph. The images are already
    // written by then, some without their symbol, and answering -1 keeps such a set from counting
    // as complete.
    if (!glyphs.Missing().empty()) {
        for (int number : glyphs.Missing())
            std::fprintf(stderr, "melvane_images: glyph file FON%d.pdf is missing\n", number);
        return -1;
    }
    return written;
}
