// The images of the window's panes: simple vector icons at the sizes of
// the frames they are shown in. A button's "on" or "active" image is the
// same icon lit: a blue ground under a white sign in place of a light grey
// ground under a dark one.

#include "tools/images/ShellImages.h"

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "tools/images/ToolImages.h"

#include <algorithm>
#include <cmath>

namespace {

using Platform::DrawingContext;

// Selects a face's colours. GroundOf gives each value its own ground, while InkOf tests for Plain
// alone, so Waiting shares the white ink of Lit and differs from it just in its amber ground.
enum class Look { Plain, Lit, Waiting };

// Components run from 0 to 1. There is no alpha here: Fill and Stroke pass 1, so colours set
// through them are opaque.
struct Colour {
    double r, g, b;
};

constexpr Colour kGround{0.93, 0.94, 0.96};
// Doubles as an ink and a plain colour: the pressed trash can, the logo's disc and the active
// pause button take it too, so changing it recolours those images along with the lit faces.
constexpr Colour kLitGround{0.16, 0.42, 0.80};
constexpr Colour kWaitingGround{0.95, 0.75, 0.25};
constexpr Colour kInk{0.20, 0.22, 0.26};
constexpr Colour kLitInk{1, 1, 1};
constexpr Colour kEdge{0.45, 0.48, 0.55};

Colour GroundOf(Look look) { return look == Look::Lit ? kLitGround : look == Look::Waiting ? kWaitingGround : kGround; }
Colour InkOf(Look look) { return look == Look::Plain ? kInk : kLitInk; }

// Sets the context's fill colour and draws nothing. The colour stays in force until it is set
// again, and helpers such as Triangle rely on that.
void Fill(DrawingContext& c, Colour colour) { c.SetFillRGBA(colour.r, colour.g, colour.b, 1); }
void Stroke(DrawingContext& c, Colour colour) { c.SetStrokeRGBA(colour.r, colour.g, colour.b, 1); }

// A rounded button face over the whole image, outlined.
void RoundedPath(DrawingContext& c, double x, double y, double w, double h, double r)
{
    // Runs clockwise from the right end of the top left corner; each curve's control point is the
    // square corner it replaces. For x = y = 0.5, w = h = 35 and r = 7.2, the top edge goes from
    // 7.7 to 28.3 and the first curve ends at (35.5, 7.7). The radius must not exceed half the
    // shorter side, or the straight edges would run backwards.
    c.BeginPath();
    c.MoveTo(x + r, y);
    c.LineTo(x + w - r, y);
    c.QuadCurveTo(x + w, y, x + w, y + r);
    c.LineTo(x + w, y + h - r);
    c.QuadCurveTo(x + w, y + h, x + w - r, y + h);
    c.LineTo(x + r, y + h);
    c.QuadCurveTo(x, y + h, x, y + h - r);
    c.LineTo(x, y + r);
    c.QuadCurveTo(x, y, x + r, y);
    c.ClosePath();
}

// Paints the ground that a sign is then drawn on, so it has to run before the sign. The corner
// radius follows the shorter side: a 60 by 30 face gets 6, a 36 by 36 face 7.2.
void Face(DrawingContext& c, double w, double h, Look look)
{
    const double r = std::min(w, h) * 0.2;
    Fill(c, GroundOf(look));
    // The half point inset keeps the outline whole: a stroke 1 wide, centred on 0.5, covers 0 to
    // 1, where one centred on 0 would lose its outer half at the image's border.
    RoundedPath(c, 0.5, 0.5, w - 1, h - 1, r);
    c.FillPath();
    Stroke(c, kEdge);
    c.SetLineWidth(1);
    // The path is built a second time so that the stroke does not depend on the path outliving
    // FillPath.
    RoundedPath(c, 0.5, 0.5, w - 1, h - 1, r);
    c.StrokePath();
}

// A round face for the transport buttons.
void RoundFace(DrawingContext& c, double size, Colour ground)
{
    // Inset by half a point for the same reason as in Face. At size 24 the disc is 23 across with
    // its centre at (12, 12), the point the transport signs are laid out around.
    Fill(c, ground);
    c.FillEllipse({{0.5, 0.5}, {size - 1, size - 1}});
    Stroke(c, kEdge);
    c.SetLineWidth(1);
    c.StrokeEllipse({{0.5, 0.5}, {size - 1, size - 1}});
}

// Fills with whatever fill colour is current, so callers set it first. It replaces the context's
// current path, so it can't be used between another shape's BeginPath and its FillPath or
// StrokePath.
void Triangle(DrawingContext& c, double x0, double y0, double x1, double y1, double x2, double y2)
{
    c.BeginPath();
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
    c.LineTo(x2, y2);
    c.ClosePath();
    c.FillPath();
}

// Centres the text across a box that starts at x = 0 and is w wide; a narrower w than the image's
// therefore moves the text to the left.
void Text(DrawingContext& c, const char* text, double w, double h, double size, Colour ink)
{
    const Platform::Font font = Platform::Font::BoldSystemFont(size);
    Fill(c, ink);
    // The box's top places the line of text vertically: half the height left over, less a tenth of
    // the font size as a nudge upwards. For size 21.6 on a height of 36 that is 7.2 - 2.16 = 5.04.
    // The box keeps the full height h and so reaches below the image, which leaves the text room.
    c.DrawTextAligned(text, {{0, (h - size) * 0.5 - size * 0.1}, {w, h}}, font, Platform::TextAlignment::Centre);
}

// ---- the transport ----------------------------------------------------------------------------

constexpr Colour kPlayGreen{0.10, 0.62, 0.25};
// The sign's colour on the idle stop button and the ground's colour on the active one, where the
// sign turns white.
constexpr Colour kStopRed{0.80, 0.15, 0.12};

// The coordinates are fixed for a 24 point face. The triangle runs from x = 9 to 18.5, which looks
// shifted to the right, but its centre of mass is (9 + 9 + 18.5) / 3, about 12.2, so it sits
// balanced on the disc's centre at 12.
void PlaySign(DrawingContext& c, Colour ink)
{
    Fill(c, ink);
    Triangle(c, 9, 6, 9, 18, 18.5, 12);
}

void DrawPlay(DrawingContext& c)
{
    RoundFace(c, 24, kGround);
    PlaySign(c, kPlayGreen);
}

// Inverts DrawPlay: the green moves from the sign to the disc and the sign becomes white, so
// resuming can be told from starting at the same size and shape.
void DrawResume(DrawingContext& c)
{
    RoundFace(c, 24, kPlayGreen);
    PlaySign(c, kLitInk);
}

void DrawPauseActive(DrawingContext& c)
{
    RoundFace(c, 24, kLitGround);
    Fill(c, kLitInk);
    // The bars span 7.5 to 11 and 13 to 16.5, mirrored about the disc's centre at 12 with a gap of
    // 2 between them; moving one means moving the other.
    c.FillRect({{7.5, 6.5}, {3.5, 11}});
    c.FillRect({{13, 6.5}, {3.5, 11}});
}

void DrawStop(DrawingContext& c)
{
    RoundFace(c, 24, kGround);
    Fill(c, kStopRed);
    // A square from 7.5 to 16.5 both ways, centred on 12. DrawStopActive repeats it, so the sign
    // stays in place when the button changes state.
    c.FillRect({{7.5, 7.5}, {9, 9}});
}

void DrawStopActive(DrawingContext& c)
{
    RoundFace(c, 24, kStopRed);
    Fill(c, kLitInk);
    c.FillRect({{7.5, 7.5}, {9, 9}});
}

// ---- signs drawn on a face --------------------------------------------------------------------

using Sign = void (*)(DrawingContext&, double w, double h, Colour ink);

// Signs take their measures as fractions of the face, so one function serves any size in the
// table. At 30 by 38 the upper triangle has its base at y = 15.96 and its tip at 5.7; the lower
// one mirrors it about the middle, with its base at 22.04.
void UpDownSign(DrawingContext& c, double w, double h, Colour ink)
{
    Fill(c, ink);
    const double m = w * 0.5;
    Triangle(c, m - w * 0.25, h * 0.42, m + w * 0.25, h * 0.42, m, h * 0.15);
    Triangle(c, m - w * 0.25, h * 0.58, m + w * 0.25, h * 0.58, m, h * 0.85);
}

// UpDownSign turned on its side: the bases stand at 0.42 and 0.58 of the width, and the tips point
// outwards at 0.12 and 0.88.
void LeftRightSign(DrawingContext& c, double w, double h, Colour ink)
{
    Fill(c, ink);
    const double m = h * 0.5;
    Triangle(c, w * 0.42, m - h * 0.25, w * 0.42, m + h * 0.25, w * 0.12, m);
    Triangle(c, w * 0.58, m - h * 0.25, w * 0.58, m + h * 0.25, w * 0.88, m);
}

void InfoSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "i", w, h, h * 0.6, ink); }

// A staff info button that sounds: the i and a small loudspeaker.
void InfoSoundSign(DrawingContext& c, double w, double h, Colour ink)
{
    // Passing 0.6 of the width centres the letter in the left part, at x = 6 on a 20 point button,
    // and leaves the right part for the loudspeaker.
    Text(c, "i", w * 0.6, h, h * 0.6, ink);
    Fill(c, ink);
    c.FillRect({{w * 0.62, h * 0.42}, {w * 0.1, h * 0.16}});
    // The two triangles share the diagonal from (0.7, 0.58) to (0.86, 0.3) and together fill the
    // horn, a four-sided shape that widens to the right. The box before them reaches to 0.72 of
    // the width, a little into the horn, so no seam shows between the two.
    Triangle(c, w * 0.7, h * 0.42, w * 0.7, h * 0.58, w * 0.86, h * 0.3);
    Triangle(c, w * 0.7, h * 0.58, w * 0.86, h * 0.7, w * 0.86, h * 0.3);
}

void LyricSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "la", w, h, h * 0.5, ink); }
void ChordSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "C7", w, h, h * 0.45, ink); }
void TextSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "T", w, h, h * 0.6, ink); }
void ChordToolSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "Am", w, h, h * 0.4, ink); }
// The font's share of the height drops as the text gets longer, since Text does not shrink a
// string to the width: three characters take 0.38 here, where a single letter such as T takes 0.6.
void MeterSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "3/4", w, h, h * 0.38, ink); }
void KeySign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "#b", w, h, h * 0.45, ink); }
void ClefSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "G", w, h, h * 0.55, ink); }
void AccidentalSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "#", w, h, h * 0.6, ink); }
void MiscSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, "*", w, h, h * 0.7, ink); }
void ArticulationSign(DrawingContext& c, double w, double h, Colour ink) { Text(c, ">.", w, h, h * 0.5, ink); }

void NoteSign(DrawingContext& c, double w, double h, Colour ink)
{
    Fill(c, ink);
    c.FillEllipse({{w * 0.3, h * 0.58}, {w * 0.28, h * 0.2}});
    Stroke(c, ink);
    // The stem thickens with the button, 1.8 at a width of 36, but never falls under 1, so it
    // stays visible on small faces.
    c.SetLineWidth(std::max(1.0, w * 0.05));
    c.BeginPath();
    // The stem starts level with the head's centre, 0.58 + 0.2 / 2 = 0.68, and just inside its
    // right edge at 0.58 of the width, so that stem and head join without a gap.
    c.MoveTo(w * 0.56, h * 0.68);
    c.LineTo(w * 0.56, h * 0.2);
    c.StrokePath();
}

void BarlineSign(DrawingContext& c, double w, double h, Colour ink)
{
    Fill(c, ink);
    // A thin line and one twice as thick, both from 0.2 to 0.8 of the height. They are filled
    // rectangles rather than strokes, so the line width left in the context has no effect on them.
    c.FillRect({{w * 0.4, h * 0.2}, {w * 0.05, h * 0.6}});
    c.FillRect({{w * 0.52, h * 0.2}, {w * 0.1, h * 0.6}});
}

// An arrow pointing up and right: a tool that acts on the selection.
void ActionSign(DrawingContext& c, double w, double h, Colour ink)
{
    Stroke(c, ink);
    c.SetLineWidth(std::max(1.5, w * 0.07));
    c.BeginPath();
    c.MoveTo(w * 0.28, h * 0.72);
    // The shaft ends inside the head drawn next, whose triangle covers (0.65, 0.35), so the blunt
    // end of the stroke is hidden.
    c.LineTo(w * 0.65, h * 0.35);
    c.StrokePath();
    Fill(c, ink);
    Triangle(c, w * 0.5, h * 0.28, w * 0.75, h * 0.25, w * 0.72, h * 0.5);
}

// Two systems side by side, or one page.
void PanoramaSign(DrawingContext& c, double w, double h, Colour ink)
{
    Stroke(c, ink);
    c.SetLineWidth(1);
    c.BeginPath();
    // The five lines are separate pieces of one path and are stroked together after the loop. At
    // 34 by 34 they lie 2.38 apart, from y = 11.9 to 21.42, with the middle one close to the
    // button's centre.
    for (int line = 0; line < 5; ++line) {
        const double y = h * 0.35 + line * h * 0.07;
        c.MoveTo(w * 0.15, y);
        c.LineTo(w * 0.85, y);
    }
    c.StrokePath();
}

void PageSign(DrawingContext& c, double w, double h, Colour ink)
{
    Stroke(c, ink);
    c.SetLineWidth(1);
    c.StrokeRect({{w * 0.28, h * 0.18}, {w * 0.44, h * 0.64}});
    c.BeginPath();
    // Four lines at 0.32, 0.44, 0.56 and 0.68 of the height, within the page outline that runs
    // from 0.18 to 0.82.
    for (int line = 0; line < 4; ++line) {
        const double y = h * 0.32 + line * h * 0.12;
        c.MoveTo(w * 0.34, y);
        c.LineTo(w * 0.66, y);
    }
    c.StrokePath();
}

// A curved arrow, to the left (undo) or to the right (redo).
void TurnArrow(DrawingContext& c, double w, double h, Colour ink, bool left)
{
    const double sx = left ? 1 : -1;
    const double ox = left ? 0 : w;
    // Maps a fraction of the width to x, counted from the left edge for undo and from the right
    // edge for redo. At w = 34, X(0.2) is 6.8 or 27.2. Horizontal positions below go through it,
    // so both arrows come from one set of numbers and stay exact mirror images.
    auto X = [&](double fraction) { return ox + sx * w * fraction; };
    Stroke(c, ink);
    c.SetLineWidth(std::max(1.5, w * 0.07));
    c.BeginPath();
    // The curve begins under the arrow head, which at this height covers the fractions 0.2 to
    // 0.41, so the joint does not show.
    c.MoveTo(X(0.35), h * 0.4);
    c.CurveTo(X(0.75), h * 0.3, X(0.85), h * 0.7, X(0.5), h * 0.72);
    c.StrokePath();
    Fill(c, ink);
    Triangle(c, X(0.2), h * 0.4, X(0.4), h * 0.25, X(0.42), h * 0.55);
}

void UndoSign(DrawingContext& c, double w, double h, Colour ink) { TurnArrow(c, w, h, ink, true); }
void RedoSign(DrawingContext& c, double w, double h, Colour ink) { TurnArrow(c, w, h, ink, false); }

void MetronomeSign(DrawingContext& c, double w, double h, Colour ink)
{
    Fill(c, ink);
    c.BeginPath();
    c.MoveTo(w * 0.38, h * 0.2);
    c.LineTo(w * 0.62, h * 0.2);
    c.LineTo(w * 0.75, h * 0.8);
    c.LineTo(w * 0.25, h * 0.8);
    c.ClosePath();
    c.FillPath();
    // The arm is drawn in the ground's colour to look cut out of the body. A sign is handed its
    // ink but not its Look, so the ground is worked out from the ink's red: 1 for the white ink
    // gives Lit, 0.20 for the dark one gives Plain. Waiting has white ink as well and can't be
    // told apart here; the table pairs this sign with Plain and Lit alone.
    Stroke(c, GroundOf(ink.r > 0.5 ? Look::Lit : Look::Plain));
    c.SetLineWidth(1.5);
    c.BeginPath();
    c.MoveTo(w * 0.5, h * 0.72);
    // The arm's end at 0.66 lies slightly past the body's slope, which is at about 0.64 at this
    // height. That last bit falls on ground of the same colour and disappears.
    c.LineTo(w * 0.66, h * 0.3);
    c.StrokePath();
}

// Scroll arrows: one triangle (short) or a triangle against a bar (full).
void ScrollSign(DrawingContext& c, double w, double h, Colour ink, bool left, bool full)
{
    Fill(c, ink);
    const double m = h * 0.5;
    // Left and right mirror each other: at w = 60 the tip is at 18 and the base at 36, or the tip
    // at 42 and the base at 24.
    const double tip = left ? w * 0.3 : w * 0.7;
    const double base = left ? w * 0.6 : w * 0.4;
    Triangle(c, base, m - h * 0.22, base, m + h * 0.22, tip, m);
    // The bar stands just beyond the tip, 0.02 of the width away on either side, and is as tall as
    // the triangle's base, so the arrow seems to stop against it.
    if (full)
        c.FillRect({{left ? w * 0.22 : w * 0.72, m - h * 0.22}, {w * 0.06, h * 0.44}});
}

void ScrollLeftSign(DrawingContext& c, double w, double h, Colour ink) { ScrollSign(c, w, h, ink, true, true); }
void ScrollRightSign(DrawingContext& c, double w, double h, Colour ink) { ScrollSign(c, w, h, ink, false, true); }
void ScrollShortLeftSign(DrawingContext& c, double w, double h, Colour ink) { ScrollSign(c, w, h, ink, true, false); }
void ScrollShortRightSign(DrawingContext& c, double w, double h, Colour ink) { ScrollSign(c, w, h, ink, false, false); }

// Stands in where a table row wants a bare face. WriteShellImages calls the row's sign without a
// null test, so such a row needs a function that does nothing rather than a null pointer.
void NoSign(DrawingContext&, double, double, Colour) {}

// A switch: a slot with its knob at the left (off) or the right (on).
void SwitchSign(DrawingContext& c, double w, double h, Colour ink, bool on)
{
    Fill(c, ink);
    // The knob is 0.6 of the height across with 0.2 left above and below, and the same margin at
    // its end of the slot. On 60 by 24 that is a knob of 14.4, starting at x = 4.8 when off and at
    // 60 - 14.4 - 4.8 = 40.8 when on.
    const double d = h * 0.6;
    c.FillEllipse({{on ? w - d - h * 0.2 : h * 0.2, h * 0.2}, {d, d}});
}

// ---- the table --------------------------------------------------------------------------------

struct FaceEntry {
    // Joined to the output folder to make the path. It must be unique across kFaces and kDrawn,
    // since two rows with one name would write to the same path.
    const char* fileName;
    double width;
    double height;
    Sign sign;
    // Decides both colours of the image: the ground that Face paints and, through InkOf, the ink
    // passed to the sign.
    Look look;
};

// Header handles and info buttons, the top header's scroll buttons, the
// bottom panel's tool buttons and controls, the right panel's strip.
constexpr FaceEntry kFaces[] = {
    {"updownbutton.png", 30, 38, UpDownSign, Look::Plain},
    {"updownbuttonon.png", 30, 38, UpDownSign, Look::Lit},
    {"updownbuttonwaiting.png", 30, 38, UpDownSign, Look::Waiting},
    {"lyrichandle.png", 30, 20, LyricSign, Look::Plain},
    {"lyrichandleon.png", 30, 20, LyricSign, Look::Lit},
    {"chordhandle.png", 30, 20, ChordSign, Look::Plain},
    {"chordhandleon.png", 30, 20, ChordSign, Look::Lit},
    {"staffinfobutton.png", 20, 20, InfoSign, Look::Plain},
    {"staffinfobuttonwithsoundon.png", 20, 20, InfoSoundSign, Look::Plain},
    {"staffinfobuttonon.png", 20, 20, InfoSign, Look::Lit},
    {"scrollleft.png", 60, 30, ScrollLeftSign, Look::Plain},
    {"scrollleftactive.png", 60, 30, ScrollLeftSign, Look::Lit},
    {"scrollright.png", 60, 30, ScrollRightSign, Look::Plain},
    {"scrollrightactive.png", 60, 30, ScrollRightSign, Look::Lit},
    {"scrollshortleft.png", 30, 30, ScrollShortLeftSign, Look::Plain},
    {"scrollshortleftactive.png", 30, 30, ScrollShortLeftSign, Look::Lit},
    {"scrollshortright.png", 30, 30, ScrollShortRightSign, Look::Plain},
    {"scrollshortrightactive.png", 30, 30, ScrollShortRightSign, Look::Lit},
    {"infobutton.png", 36, 36, InfoSign, Look::Plain},
    {"infobuttonon.png", 36, 36, InfoSign, Look::Lit},
    {"texttoolbutton.png", 36, 36, TextSign, Look::Plain},
    {"texttoolbuttonon.png", 36, 36, TextSign, Look::Lit},
    {"chordtoolbutton.png", 36, 36, ChordToolSign, Look::Plain},
    {"chordtoolbuttonon.png", 36, 36, ChordToolSign, Look::Lit},
    {"metertoolbutton.png", 36, 36, MeterSign, Look::Plain},
    {"metertoolbuttonon.png", 36, 36, MeterSign, Look::Lit},
    {"keytoolbutton.png", 36, 36, KeySign, Look::Plain},
    {"keytoolbuttonon.png", 36, 36, KeySign, Look::Lit},
    {"cleftoolbutton.png", 36, 36, ClefSign, Look::Plain},
    {"cleftoolbuttonon.png", 36, 36, ClefSign, Look::Lit},
    {"noteresttoolbutton.png", 36, 36, NoteSign, Look::Plain},
    {"noteresttoolbuttonon.png", 36, 36, NoteSign, Look::Lit},
    {"barlinetoolbutton.png", 36, 36, BarlineSign, Look::Plain},
    {"barlinetoolbuttonon.png", 36, 36, BarlineSign, Look::Lit},
    {"accidentalstoolbutton.png", 36, 36, AccidentalSign, Look::Plain},
    {"misctoolsbutton.png", 36, 36, MiscSign, Look::Plain},
    {"misctoolsbuttonon.png", 36, 36, MiscSign, Look::Lit},
    {"actiontoolbutton.png", 36, 36, ActionSign, Look::Plain},
    {"actiontoolbuttonon.png", 36, 36, ActionSign, Look::Lit},
    {"articulationtoolbutton.png", 36, 36, ArticulationSign, Look::Plain},
    {"articulationtoolbuttonon.png", 36, 36, ArticulationSign, Look::Lit},
    {"leftrightbutton.png", 36, 32, LeftRightSign, Look::Plain},
    {"leftrightbuttonon.png", 36, 32, LeftRightSign, Look::Lit},
    {"panoramaviewbutton.png", 34, 34, PanoramaSign, Look::Plain},
    {"panoramaviewbuttonon.png", 34, 34, PanoramaSign, Look::Lit},
    {"pageviewbutton.png", 34, 34, PageSign, Look::Plain},
    {"pageviewbuttonon.png", 34, 34, PageSign, Look::Lit},
    {"undobutton.png", 34, 34, UndoSign, Look::Plain},
    {"undobuttonon.png", 34, 34, UndoSign, Look::Lit},
    {"redobutton.png", 34, 34, RedoSign, Look::Plain},
    {"redobuttonon.png", 34, 34, RedoSign, Look::Lit},
    {"metronome.png", 34, 34, MetronomeSign, Look::Plain},
    {"metronomeon.png", 34, 34, MetronomeSign, Look::Lit},
    {"plainbuttonwithborder.png", 100, 24, NoSign, Look::Plain},
    {"plainbuttonhighlightedborder.png", 100, 24, NoSign, Look::Lit},
};

// For images whose draw function makes the whole picture, face included where there is one. These
// functions use fixed coordinates, so the width and height of a row must agree with the numbers
// inside its function; changing the row alone would crop the picture or leave a margin.
struct DrawnEntry {
    const char* fileName;
    double width;
    double height;
    void (*draw)(DrawingContext&);
};

// The grip of a margin: a narrow tab with two ridges.
void DrawMarginControl(DrawingContext& c)
{
    Face(c, 12, 20, Look::Plain);
    Stroke(c, kInk);
    c.SetLineWidth(1);
    c.BeginPath();
    // The ridges at 4.5 and 7.5 lie evenly about the tab's middle at 6, and run from 5 to 15 of
    // its 20 points.
    c.MoveTo(4.5, 5);
    c.LineTo(4.5, 15);
    c.MoveTo(7.5, 5);
    c.LineTo(7.5, 15);
    c.StrokePath();
}

// SwitchSign takes an extra flag and so does not fit the Sign type. The two switch images are
// wrapped here and listed in kDrawn, with the size 60 by 24 repeated in the function.
void DrawSwitcher(DrawingContext& c)
{
    Face(c, 60, 24, Look::Plain);
    SwitchSign(c, 60, 24, kInk, false);
}

void DrawSwitcherOn(DrawingContext& c)
{
    Face(c, 60, 24, Look::Lit);
    SwitchSign(c, 60, 24, kLitInk, true);
}

// The right panel's background: faint paper with a fine grain, tiled.
void DrawPaper(DrawingContext& c)
{
    c.SetFillRGBA(0.97, 0.96, 0.93, 1);
    c.FillRect({{0, 0}, {64, 64}});
    c.SetStrokeRGBA(0.90, 0.88, 0.83, 1);
    c.SetLineWidth(0.5);
    c.BeginPath();
    for (int i = 0; i < 8; ++i) {
        c.MoveTo(0, i * 8 + 2.25);
        c.LineTo(64, i * 8 + 2.25);
    }
    c.StrokePath();
}

// The start screen's logo: a blue disc with a white eighth note.
void DrawLogo(DrawingContext& c)
{
    c.SetFillRGBA(kLitGround.r, kLitGround.g, kLitGround.b, 1);
    c.FillEllipse({{10, 10}, {440, 440}});
    c.SetFillRGBA(1, 1, 1, 1);
    c.FillEllipse({{140, 270}, {120, 90}});
    // The stem's right side at x = 260 meets the head's right edge, and its lower end at 310
    // reaches into the head, which spans 270 to 360.
    c.FillRect({{240, 110}, {20, 200}});
    c.BeginPath();
    // The flag leaves the stem's top at (260, 110), swings out to its point at (320, 250) and
    // returns to the stem at (260, 170), so it is 60 high where it is attached.
    c.MoveTo(260, 110);
    c.CurveTo(300, 140, 340, 170, 320, 250);
    c.CurveTo(310, 200, 290, 180, 260, 170);
    c.ClosePath();
    c.FillPath();
}

// A sample page: white paper with a title bar and systems of staff lines.
void DrawSamplePage(DrawingContext& c, int systems)
{
    c.SetFillRGBA(1, 1, 1, 1);
    c.FillRect({{0, 0}, {463, 600}});
    c.SetStrokeRGBA(0.6, 0.6, 0.6, 1);
    c.SetLineWidth(1);
    c.StrokeRect({{0.5, 0.5}, {462, 599}});
    c.SetFillRGBA(0.2, 0.2, 0.2, 1);
    c.FillRect({{140, 40}, {183, 14}});
    c.SetStrokeRGBA(0, 0, 0, 1);
    c.BeginPath();
    for (int s = 0; s < systems; ++s)
        for (int line = 0; line < 5; ++line) {
            const double y = 100.5 + s * 70 + line * 7;
            c.MoveTo(40, y);
            c.LineTo(423, y);
        }
    c.StrokePath();
}

// The sample pages differ in their number of systems and nothing else, and all share the size 463
// by 600 that DrawSamplePage is written for.
void DrawPage1(DrawingContext& c) { DrawSamplePage(c, 7); }
void DrawPage2(DrawingContext& c) { DrawSamplePage(c, 6); }
void DrawPage3(DrawingContext& c) { DrawSamplePage(c, 5); }
void DrawPage4(DrawingContext& c) { DrawSamplePage(c, 4); }


// The report rows' marks: a five-pointed star, filled gold or outlined; a
// green check mark; a trash can, darker when pressed.
void StarPath(DrawingContext& c, double w, double h)
{
    // The centre is lowered by 0.04 of the height because a star reaches further above its centre
    // than below it. At 24 by 24 the centre is at y = 12.96 and the outer radius is 11.28, so the
    // top point is at 1.68 and the lower points at about 22.1, leaving nearly equal margins.
    const double cx = w / 2, cy = h / 2 + h * 0.04, outer = std::min(w, h) * 0.47, inner = outer * 0.42;
    c.BeginPath();
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        // Ten corners, 36 degrees apart, alternate between the outer and the inner radius. With y
        // growing downwards, an angle of -90 degrees is straight up, so corner 0 is the top point.
        const double angle = -3.14159265358979 / 2 + i * 3.14159265358979 / 5;
        const double x = cx + r * std::cos(angle), y = cy + r * std::sin(angle);
        if (i == 0)
            c.MoveTo(x, y);
        else
            c.LineTo(x, y);
    }
    c.ClosePath();
}

void DrawGoldStar(DrawingContext& c)
{
    c.SetFillRGBA(0.96, 0.76, 0.12, 1);
    StarPath(c, 24, 24);
    c.FillPath();
    c.SetStrokeRGBA(0.65, 0.45, 0.05, 1);
    c.SetLineWidth(1);
    // The outline comes after the fill so that its inner half isn't covered by the gold, and
    // StarPath is run again to give the stroke a path of its own.
    StarPath(c, 24, 24);
    c.StrokePath();
}

void DrawEmptyStar(DrawingContext& c)
{
    c.SetStrokeRGBA(0.55, 0.55, 0.55, 1);
    c.SetLineWidth(1.2);
    StarPath(c, 24, 24);
    c.StrokePath();
}

void DrawCheckmark(DrawingContext& c)
{
    c.SetStrokeRGBA(0.10, 0.60, 0.20, 1);
    c.SetLineWidth(3);
    c.BeginPath();
    c.MoveTo(3, 11);
    c.LineTo(8, 16);
    c.LineTo(17, 4);
    c.StrokePath();
}

void TrashCan(DrawingContext& c, Colour ink)
{
    // Both colours are needed: the lid and handle are filled, while the body and its ribs are
    // stroked.
    Stroke(c, ink);
    Fill(c, ink);
    c.SetLineWidth(1.5);
    c.FillRect({{3, 4}, {14, 2}});
    c.FillRect({{8, 2}, {4, 2}});
    c.BeginPath();
    c.MoveTo(5, 7);
    c.LineTo(6, 18);
    c.LineTo(14, 18);
    c.LineTo(15, 7);
    c.ClosePath();
    c.StrokePath();
    c.BeginPath();
    for (double x : {8.0, 10.0, 12.0}) {
        c.MoveTo(x, 9);
        c.LineTo(x, 16);
    }
    c.StrokePath();
}

void DrawTrashCan(DrawingContext& c) { TrashCan(c, kInk); }
// The lit ground serves as the ink here, because no face is painted behind the can and the colour
// has to be in the can itself.
void DrawTrashCanOn(DrawingContext& c) { TrashCan(c, kLitGround); }

constexpr DrawnEntry kDrawn[] = {
    {"goldstar.png", 24, 24, DrawGoldStar},
    {"emptystar.png", 24, 24, DrawEmptyStar},
    {"checkmark.png", 20, 20, DrawCheckmark},
    {"trashcan.png", 20, 20, DrawTrashCan},
    {"trashcanon.png", 20, 20, DrawTrashCanOn},
    {"playbutton.png", 24, 24, DrawPlay},
    {"playresumebutton.png", 24, 24, DrawResume},
    {"pausebuttonactive.png", 24, 24, DrawPauseActive},
    {"stopbutton.png", 24, 24, DrawStop},
    {"stopbuttonactive.png", 24, 24, DrawStopActive},
    {"margincontrolbutton.png", 12, 20, DrawMarginControl},
    {"switcherbutton.png", 60, 24, DrawSwitcher},
    {"switcherbuttonon.png", 60, 24, DrawSwitcherOn},
    {"paper.png", 64, 64, DrawPaper},
    {"melvanelogo.png", 460, 460, DrawLogo},
    {"petlitepejat.png", 463, 600, DrawPage1},
    {"ohsuzanna.png", 463, 600, DrawPage2},
    {"frerejacques.png", 463, 600, DrawPage3},
    {"starintheeast.png", 463, 600, DrawPage4},
};

} // namespace

// Reads the names from the same two tables, in the same order, as WriteShellImages, so a new row
// shows up in both without further work. It touches no files.
std::vector<std::string> ShellImageNames()
{
    std::vector<std::string> names;
    for (const DrawnEntry& entry : kDrawn)
        names.emplace_back(entry.fileName);
    for (const FaceEntry& entry : kFaces)
        names.emplace_back(entry.fileName);
    return names;
}

// Stops at the first image that fails and leaves the earlier ones in the folder. WriteDrawnImage
// has reported the failure by then, so nothing more is printed here.
int WriteShellImages(const std::string& folder)
{
    int written = 0;
    for (const DrawnEntry& entry : kDrawn) {
        if (!WriteDrawnImage(folder, entry.fileName, entry.width, entry.height, entry.draw))
            return -1;
        ++written;
    }
    for (const FaceEntry& entry : kFaces) {
        const bool ok = WriteDrawnImage(folder, entry.fileName, entry.width, entry.height,
                                        [&entry](DrawingContext& c) {
                                            // The face goes first, as it would cover the sign
                                            // otherwise. Holding the entry by reference is fine
                                            // because WriteDrawnImage runs the drawing before it
                                            // returns.
                                            Face(c, entry.width, entry.height, entry.look);
                                            entry.sign(c, entry.width, entry.height, InkOf(entry.look));
                                        });
        if (!ok)
            return -1;
        ++written;
    }
    return written;
}
