// Note drawing through the recording context: ledger lines, dots, stems,
// articulations, ties between notes and out of a system, selection, hidden
// notes, voice lines, note-name boxes and the chord's x.

#include "core/items/signs/StaffItemBar.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "framework/resources/PDFResource.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/strings/LocalizedLists.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/strings/Utf8.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordedPaths.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

// Records what a note draws and compares the calls with places worked out by hand. The fixture
// puts its staff at y 100, so a head's top lies at 129 minus 6 times its staff position, and Add
// sets a 12 by 12 frame so that the size is known without a glyph. Draw leaves traces that later
// calls use, such as the head's frame and the voice's last drawn note, so ties, voice lines and
// brackets depend on the order of drawing. Strokes are told apart by line width, and y grows
// downward.
struct Line {
    Song song;
    Staff* staff = new Staff;
    Line()
    {
        song.AppendStaff(staff);
        staff->yPosition = 100;
    }
    StaffItemNote* Add(int pitch, int type = 3, uint16_t dots = 0)
    {
        // The type and the dot bits share the third argument: 3 | 0x2000 is a quarter with one
        // dot, and 0x4000 gives two.
        auto* note = new StaffItemNote(type, pitch, static_cast<uint16_t>(type | dots), staff);
        note->SetFrame(0, 0, 12, 12); // the head's size, as a glyph of 12 by 12 gives it
        staff->AppendItem(note);
        return note;
    }
};

// A ledger line is one path begun by one MoveTo at width 1. The stem is 2 wide and is passed over,
// so for a plain note the count is its number of ledger lines.
size_t ThinLines(const Platform::RecordingContext& context)
{
    size_t count = 0;
    for (const auto& call : context.CallsNamed("MoveTo"))
        if (call.state.lineWidth == 1)
            ++count;
    return count;
}

} // namespace

TEST(NoteDrawing, LedgerLinesByPosition)
{
    struct Case {
        int pitch;
        int position;
        // The staff's own lines lie at the odd positions 13 to 21, so ledger lines come at 11, 9
        // and 23. Position 24 sits above the line at 23 and still needs it, while 12 hangs just
        // under the staff and needs none.
        size_t lines;
    } cases[] = {{227, 17, 0}, {273, 23, 1}, {281, 24, 1}, {165, 9, 2}, {180, 11, 1}, {188, 12, 0}};
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(c.pitch);
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        EXPECT_EQ(note->staffPosition, c.position) << c.pitch;
        EXPECT_EQ(ThinLines(context), c.lines) << c.pitch;
        // The head's top: staff y + 29 - 6 x position.
        EXPECT_EQ(note->Marks().frameRect.origin.y, 100 + 29 - 6 * c.position) << c.pitch;
        // Each saved state must have been restored, or one note's colours and line widths would
        // carry over to the next.
        EXPECT_EQ(context.State().saveDepth, 0);
    }
}

TEST(NoteDrawing, DotsSitInTheSpace)
{
    struct Case {
        int pitch;
        // A dot is 4 high. B4 is on a line, so a top of -2 centres the dot level with the head's
        // top, in the space above. A4 is in a space, and a top of 4 centres it at 6, the middle of
        // the head.
        double dotOffset; // from the head's top
    } cases[] = {{227, -2}, {219, 4}};
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(c.pitch, 3, 0x2000);
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), 1u) << c.pitch;
        EXPECT_EQ(dots[0].args[1], note->Marks().frameRect.origin.y + c.dotOffset);
        EXPECT_EQ(dots[0].args[0], 50 + 12 + 4); // right edge + a third of the width
        EXPECT_EQ(dots[0].args[2], 4);
    }
    Line line;
    StaffItemNote* twice = line.Add(227, 3, 0x4000);
    Platform::RecordingContext context;
    twice->Draw(&context, 50, line.staff);
    const auto dots = context.CallsNamed("FillEllipse");
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[1].args[0] - dots[0].args[0], 5);
}

TEST(NoteDrawing, StemAndStaccatoFollowTheDirection)
{
    struct Case {
        // Both stems leave from the head's middle, 6 below its top: up they end 40 higher at -34,
        // down 40 lower at 46. The dot goes to the other side, 2 clear of the head: its top is at
        // 14 under a head 12 high, or at -6 for a dot 4 high.
        int8_t stem;
        double stemStartOffset; // from the head's top
        double stemEndOffset;
        double dotTop;
    } cases[] = {{-1, 12 - 6, 12 - 6 - 40, 14}, {1, 6, 46, -6}};
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(196);
        note->SetStemDirection(c.stem);
        note->articulations = kArticulationStaccato;
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const double top = note->Marks().frameRect.origin.y;
        std::vector<Platform::RecordedCall> stems;
        for (const auto& call : context.CallsNamed("MoveTo"))
            if (call.state.lineWidth == 2)
                stems.push_back(call);
        ASSERT_EQ(stems.size(), 1u) << int(c.stem);
        EXPECT_EQ(stems[0].args[1], top + c.stemStartOffset);
        const auto lines = context.CallsNamed("LineTo");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().args[1], top + c.stemEndOffset);
        EXPECT_EQ(note->drawnStemLength, 40);
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].args[1], top + c.dotTop);
    }
}

TEST(NoteDrawing, TieFromThePreviousNoteOfTheVoice)
{
    Line line;
    StaffItemNote* first = line.Add(196);
    StaffItemNote* second = line.Add(196);
    first->SetTieForward();
    // The two marks describe one tie from both ends. The curve comes with the second note, which
    // finds its partner as the staff's last drawn note of the voice, so the first must be drawn
    // before it.
    second->SetTiedBackward(true);
    Platform::RecordingContext context;
    first->Draw(&context, 50, line.staff);
    EXPECT_EQ(line.staff->GetLastDrawnNoteForVoice(1), first);
    second->Draw(&context, 100, line.staff);
    const auto curves = context.CallsNamed("CurveTo");
    ASSERT_EQ(curves.size(), 1u);
    // CurveTo records two control points and then the end point, so args[4] is the x of the end.
    EXPECT_EQ(curves[0].args[4], 100 + 6); // ends at the middle of this head
    // Drawing the second note empties the slot, so a third note would not find the first one
    // there.
    EXPECT_EQ(line.staff->GetLastDrawnNoteForVoice(1), nullptr);
    EXPECT_GT(second->Tie().tieFrame.size.width, 0);

    // Another pitch: no tie.
    Line other;
    StaffItemNote* a = other.Add(196);
    // F4 after E4: the marks alone make no tie, the pitches have to agree. In the view mode a new
    // song starts with, no stub is drawn either.
    StaffItemNote* b = other.Add(203);
    a->SetTieForward();
    b->SetTiedBackward(true);
    Platform::RecordingContext none;
    a->Draw(&none, 50, other.staff);
    b->Draw(&none, 100, other.staff);
    EXPECT_TRUE(none.CallsNamed("CurveTo").empty());
}

TEST(NoteDrawing, SelectionHiddenAndPitchless)
{
    Line line;
    StaffItemNote* note = line.Add(196);
    note->Select();
    Platform::RecordingContext context;
    note->Draw(&context, 50, line.staff);
    const auto fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);
    // The selection's rectangle begins 4 to the left of the head, which is drawn at 50.
    EXPECT_EQ(fills[0].args[0], 46);

    StaffItemNote* hidden = line.Add(196);
    hidden->flags |= kItemHidden;
    Platform::RecordingContext nothing;
    hidden->Draw(&nothing, 50, line.staff);
    // Not even a saved state is recorded, so a hidden note is turned away before the context is
    // touched; the note with pitch 0 below is treated alike.
    EXPECT_TRUE(nothing.Calls().empty());

    StaffItemNote* pitchless = line.Add(196);
    pitchless->SetPitch(0);
    Platform::RecordingContext empty;
    pitchless->Draw(&empty, 50, line.staff);
    EXPECT_TRUE(empty.Calls().empty());
}

TEST(NoteDrawing, AccidentalNeededIsStored)
{
    Line line;
    StaffItemNote* note = line.Add(204); // F sharp
    Platform::RecordingContext context;
    note->Draw(&context, 50, line.staff);
    EXPECT_EQ(note->accidental, kSignSharp);
}

TEST(NoteDrawing, TieLeavingTheSystemEndsAtTheBarOrTheNotesSpace)
{
    struct Case {
        const char* name;
        bool bar;
        int8_t stem;
        // The span is measured between layout places and added to the drawn start. With the bar at
        // 260 and the note at 200 it is 264 - 200 = 64, so the curve runs from 56 to 120. Without
        // a bar it is the note's width of 30, from 62 to 92.
        double startX, y, span;
    } cases[] = {
        // Stem up: from the head's middle, below it; to the bar line's x + 4.
        {"to the bar", true, -1, 50 + 6, 15.6, 260 + 4 - 200},
        // Stem down: from the head's right edge, over it; to the end of the
        // note's own space.
        {"to the note's end", false, 1, 50 + 12, 0, 30},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(196);
        note->SetStemDirection(c.stem);
        note->layoutX = 200;
        note->width = 30;
        if (c.bar) {
            auto* bar = new StaffItemBar(kBarSingle);
            line.staff->AppendItem(bar);
            bar->layoutX = 260;
            bar->width = 10;
        }
        // Draw comes first because DrawTie starts from where the head was drawn. It gets a context
        // of its own, so the calls counted below are the tie's alone.
        Platform::RecordingContext heads;
        note->Draw(&heads, 50, line.staff);
        const double top = note->Marks().frameRect.origin.y;
        Platform::RecordingContext context;
        note->DrawTie(&context);
        const auto moves = context.CallsNamed("MoveTo");
        const auto curves = context.CallsNamed("CurveTo");
        ASSERT_EQ(moves.size(), 1u) << c.name;
        ASSERT_EQ(curves.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(moves[0].args[0], c.startX) << c.name;
        EXPECT_NEAR(moves[0].args[1], top + c.y, 1e-4) << c.name;
        EXPECT_NEAR(curves[0].args[4], c.startX + c.span, 1e-4) << c.name;
        EXPECT_EQ(curves[0].state.lineWidth, 2);
        // A tie under the head bends further down, by +5, and one over the head further up, by -5.
        const double bend = c.stem == -1 ? 5 : -5;
        EXPECT_NEAR(curves[0].args[1], top + c.y + bend, 1e-4) << c.name;
        EXPECT_NEAR(curves[0].args[0], c.startX + 12, 1e-4) << c.name;
        EXPECT_NEAR(curves[0].args[2], c.startX + c.span - 12, 1e-4) << c.name;
        EXPECT_NEAR(note->Tie().tieFrame.size.width, c.span, 1e-4) << c.name;
        // A tie over the head has a negative height, so code that reads this frame must expect it
        // to reach upward from its origin.
        EXPECT_EQ(note->Tie().tieFrame.size.height, c.stem == -1 ? 15 : -15) << c.name;
        EXPECT_EQ(context.State().saveDepth, 0);
    }
}

TEST(NoteDrawing, VoiceLinesJoinNotesOfOneVoice)
{
    struct Case {
        const char* name;
        int voice;
        bool option;
        bool systemStartBetween;
        // 1 is the panorama view and 2 the page view; only in page view does a system start
        // between the notes cut the line.
        int viewType;
        bool drawn;
        float r, g, b;
    } cases[] = {
        {"voice 2", 2, true, false, 1, true, 0.1f, 1.0f, 0.1f},
        {"voice 1", 1, true, false, 1, true, 0.1f, 0.1f, 1.0f},
        {"voice 7 takes the last colour", 7, true, false, 1, true, 0.5f, 0.42f, 0.0f},
        {"option off", 2, false, false, 1, false, 0, 0, 0},
        {"new system in page view", 2, true, true, 2, false, 0, 0, 0},
        {"a system start in panorama view does not count", 2, true, true, 1, true, 0.1f, 1.0f, 0.1f},
    };
    for (const Case& c : cases) {
        Line line;
        line.song.layout.showVoices = c.option ? 1 : 0;
        line.song.layout.viewMode = c.viewType;
        StaffItemNote* a = line.Add(196);
        if (c.systemStartBetween) {
            auto* bar = new StaffItemBar(kBarSingle);
            bar->flags |= kItemSystemStart;
            bar->width = 10;
            line.staff->AppendItem(bar);
        }
        StaffItemNote* b = line.Add(203);
        a->voice = c.voice;
        b->voice = c.voice;
        Platform::RecordingContext context;
        a->Draw(&context, 50, line.staff);
        // The recorded calls are dropped, but the staff still knows the first note, so the second
        // can be joined to it.
        context.Clear();
        b->Draw(&context, 100, line.staff);
        std::vector<Platform::RecordedCall> lines;
        for (const auto& call : context.CallsNamed("MoveTo"))
            if (call.state.lineWidth == 4)
                lines.push_back(call);
        ASSERT_EQ(lines.size(), c.drawn ? 1u : 0u) << c.name;
        if (!c.drawn)
            continue;
        // The line keeps 4 clear of both heads. It leaves the first at 50 + 12 + 4 = 66 and stops
        // before the second at 100 - 4 = 96, at half the height of each head.
        EXPECT_EQ(lines[0].args[0], 50 + 12 + 4) << c.name;
        EXPECT_EQ(lines[0].args[1], a->Marks().frameRect.origin.y + 6) << c.name;
        const auto ends = context.CallsNamed("LineTo");
        // LineTo also records the end of the stem, so the one at width 4 is searched for, and this
        // flag makes the test fail if there is none.
        bool found = false;
        for (const auto& end : ends)
            if (end.state.lineWidth == 4) {
                found = true;
                EXPECT_EQ(end.args[0], 100 - 4) << c.name;
                EXPECT_EQ(end.args[1], b->Marks().frameRect.origin.y + 6) << c.name;
            }
        EXPECT_TRUE(found) << c.name;
        EXPECT_FLOAT_EQ(static_cast<float>(lines[0].state.stroke[0]), c.r) << c.name;
        EXPECT_FLOAT_EQ(static_cast<float>(lines[0].state.stroke[1]), c.g) << c.name;
        EXPECT_FLOAT_EQ(static_cast<float>(lines[0].state.stroke[2]), c.b) << c.name;
        EXPECT_FLOAT_EQ(static_cast<float>(lines[0].state.stroke[3]), 0.5f) << c.name;
    }
    // Another voice's note before it gives no line.
    Line line;
    line.song.layout.showVoices = 1;
    StaffItemNote* a = line.Add(196);
    StaffItemNote* b = line.Add(203);
    // The first note stays in voice 1, so the previous note does not match and nothing 4 wide may
    // appear.
    b->voice = 2;
    Platform::RecordingContext context;
    a->Draw(&context, 50, line.staff);
    context.Clear();
    b->Draw(&context, 100, line.staff);
    for (const auto& call : context.CallsNamed("MoveTo"))
        EXPECT_NE(call.state.lineWidth, 4);
}

namespace {

struct NameBox {
    Platform::CGRect box;
    std::array<double, 4> fill;
    std::string text;
    double fontSize = 0;
    double textTop = 0;
};

// Pairs each name box with the text that follows it. A fill counts as a box only at 30 by 30; a
// DrawTextInRect belongs to the latest box, and text before the first box is dropped. A box
// without text keeps an empty string and a font size of 0.
std::vector<NameBox> NameBoxes(const Platform::RecordingContext& context)
{
    std::vector<NameBox> boxes;
    for (const auto& call : context.Calls()) {
        if (call.name == "FillRect" && call.args[2] == 30 && call.args[3] == 30) {
            NameBox box;
            box.box = Platform::MakeCGRect(call.args[0], call.args[1], 30, 30);
            box.fill = call.state.fill;
            boxes.push_back(box);
        } else if (call.name == "DrawTextInRect" && !boxes.empty()) {
            boxes.back().text = call.text;
            boxes.back().textTop = call.args[1];
            boxes.back().fontSize = call.args[4];
        }
    }
    return boxes;
}

} // namespace

TEST(NoteDrawing, NoteNameBoxesByLabellingMode)
{
    // The staff's drawing top is the first system's height, 0 here; the
    // staff lies at y 100, so the row limit is 100 - 146 = -46 and a low
    // note's row starts 2.5 above it. Pitch slots: C4 (180) is slot 18,
    // D4 (188) slot 26.
    struct Case {
        const char* name;
        int mode;
        int pitch;
        // For C6 the row follows the head: -21 - 39.5 = -60.5. B5 has its top at 129 - 144 = -15,
        // lower than the limit + 25 = -21, so it keeps the common row at -48.5.
        double rowTop;
        std::array<double, 4> fill;
        // Modes 2, 3 and 7 index their list by pitch slot, the code modulo 54: 281 gives 11 for B5
        // and 188 gives 26 for D4. Modes 1 and 4 go by the degree in the key, where C is 3 and C
        // sharp 4.
        int list, index;
        double fontSize;
    } cases[] = {
        {"pitch names", 2, 180, -48.5, {0.95, 0.95, 0.85, 0.5}, 381, 18, 13},
        {"pitch names, other list", 3, 180, -48.5, {0.95, 0.95, 0.85, 0.5}, 256, 18, 16},
        // A high note pushes the row above its head: C6 at position 25 has
        // its top at 129 - 150 = -21, not below the limit + 25; B5 just is.
        {"high note", 2, 180 + 2 * 54, -21 - 39.5, {0.95, 0.95, 0.85, 0.5}, 381, 18, 13},
        {"just below the limit", 2, 227 + 54, -48.5, {0.95, 0.95, 0.85, 0.5}, 381, 11, 13},
        // Degrees in C major: a natural degree, a raised one, a lowered one.
        {"solfege of C", 1, 180, -48.5, {0.95, 0.88, 0.62, 0.8}, 3970, 3, 16},
        {"solfege of C sharp", 1, 181, -48.5, {0.68, 0.8, 0.96, 0.8}, 3970, 4, 16},
        {"numeral of D flat", 4, 187, -48.5, {0.95, 0.95, 0.85, 0.5}, 3980, 5, 16},
        {"any other mode: numerals by pitch", 7, 188, -48.5, {0.95, 0.95, 0.85, 0.5}, 3980, 26, 16},
    };
    for (const Case& c : cases) {
        Line line;
        line.song.layout.systemHeights = {0};
        line.staff->labelling = static_cast<uint16_t>(c.mode);
        StaffItemNote* note = line.Add(c.pitch);
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const auto boxes = NameBoxes(context);
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(boxes[0].box.origin.x, 50 + 6 - 15) << c.name;
        EXPECT_DOUBLE_EQ(boxes[0].box.origin.y, c.rowTop) << c.name;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(boxes[0].fill[i], c.fill[i], 1e-6) << c.name << " " << i;
        // The expected text is read from the same list, so the check is about the list and index
        // chosen and not about the wording.
        EXPECT_EQ(boxes[0].text, Platform::Utf8FromWide(GetLocalizedListString(c.list, c.index))) << c.name;
        // The numerals have no text for most pitch slots.
        EXPECT_EQ(boxes[0].text.empty(), c.mode == 7) << c.name;
        EXPECT_DOUBLE_EQ(boxes[0].textTop, c.rowTop + 5) << c.name;
        EXPECT_EQ(boxes[0].fontSize, c.fontSize) << c.name;
        EXPECT_EQ(context.State().saveDepth, 0);
    }

    // No labelling: no box. A double sharp has no degree: no box either.
    Line none;
    none.song.layout.systemHeights = {0};
    StaffItemNote* plain = none.Add(180);
    Platform::RecordingContext nothing;
    plain->Draw(&nothing, 50, none.staff);
    EXPECT_TRUE(NameBoxes(nothing).empty());
    none.staff->labelling = 1;
    StaffItemNote* doubleSharp = none.Add(182);
    Platform::RecordingContext noDegree;
    doubleSharp->Draw(&noDegree, 50, none.staff);
    EXPECT_TRUE(NameBoxes(noDegree).empty());
}

TEST(NoteDrawing, NoteNamesOfAChordStackUpwardFromTheLowest)
{
    Line line;
    line.song.layout.systemHeights = {0};
    line.staff->labelling = 2;
    StaffItemNote* high = line.Add(211); // G4, drawn first in the chain
    auto* low = new StaffItemNote(3, 180, 3, line.staff);
    auto* middle = new StaffItemNote(3, 196, 3, line.staff);
    high->AddToChord(low);
    // The chain now runs G4, C4, E4, so the order C, E, G expected below shows that the boxes go
    // by pitch and not by place in the chain.
    high->AddToChord(middle);
    // The two members were made without Add, so they still need the 12 by 12 frame.
    for (StaffItemNote* n : {high, low, middle})
        n->SetFrame(0, 0, 12, 12);
    Platform::RecordingContext context;
    low->Draw(&context, 50, line.staff);
    middle->Draw(&context, 50, line.staff);
    // Whatever the members recorded is dropped, so the three boxes counted below all come from
    // drawing the head.
    context.Clear();
    high->Draw(&context, 50, line.staff);
    const auto boxes = NameBoxes(context);
    ASSERT_EQ(boxes.size(), 3u);
    const char* names[] = {"C", "E", "G"};
    for (size_t i = 0; i < 3; ++i) {
        // The rows are 33 apart, a box of 30 and a gap of 3, and go upward: -48.5, -81.5, -114.5.
        EXPECT_DOUBLE_EQ(boxes[i].box.origin.y, -48.5 - 33.0 * static_cast<double>(i)) << i;
        EXPECT_EQ(boxes[i].text, Platform::Utf8FromWide(GetLocalizedListString(381, i == 0 ? 18 : i == 1 ? 34 : 49)))
            << names[i];
    }
}

TEST(NoteDrawing, ChordStemStaysOnTheChordsSideOfADisplacedHead)
{
    // Stems down: a displaced carrier sits 11 to the left, its stem does not.
    Line line;
    StaffItemNote* low = line.Add(196);
    auto* high = new StaffItemNote(3, 203, 3, line.staff);
    high->SetFrame(0, 0, 12, 12);
    low->AddToChord(high);
    low->SetStemDirection(1);
    high->SetStemDirection(1);
    // The marks are set by hand, as ArrangeChord is not called. With stems down the upper note is
    // the carrier, and it alone has kItemOwnStem, so one stem is drawn for two notes.
    low->flags &= ~static_cast<uint32_t>(kItemOwnStem);
    high->flags |= kItemOwnStem | kItemHeadDisplaced;
    Platform::RecordingContext context;
    low->Draw(&context, 50, line.staff);
    high->Draw(&context, 50, line.staff);
    EXPECT_EQ(high->Marks().frameRect.origin.x, 50 - 11);
    std::vector<Platform::RecordedCall> stems;
    for (const auto& call : context.CallsNamed("MoveTo"))
        if (call.state.lineWidth == 2)
            stems.push_back(call);
    ASSERT_EQ(stems.size(), 1u) << "only the carrier draws the chord's stem";
    // The stem stands at the chord's x plus 1, although the carrier's own head begins at 39.
    EXPECT_EQ(stems[0].args[0], 50 + 1);

    // A beamed chord leaves its stem to the beam drawing.
    high->flags |= kItemBeamStart;
    Platform::RecordingContext beamed;
    high->Draw(&beamed, 50, line.staff);
    for (const auto& call : beamed.CallsNamed("MoveTo"))
        EXPECT_NE(call.state.lineWidth, 2);
}

TEST(NoteChordX, RoomForAccidentalsAfterOtherItemsAndHalfTheBeatOffsetAfterNotes)
{
    // Without an accidental glyph a sharp's placement is its offset plus 1,
    // so its width is 7.
    struct Case {
        const char* name;
        bool barBefore;
        bool noteBefore;
        int headX, memberX;
        int beatOffset;
        // Each note starts from its horizontalOffset, and the value furthest from 0 wins. After a
        // bar the accidental's room is added: 10 + 7 = 17, which loses to -20 but holds against
        // -17. After a note half the beat offset is added instead: 10 + 8 / 2 = 14. First in the
        // staff, neither is added, so -3 wins over 2.
        int expected;
    } cases[] = {
        {"after a bar: the sharp's room", true, false, 10, 10, 0, 17},
        {"the larger magnitude wins", true, false, 10, -20, 0, -20},
        {"a tie in magnitude keeps the earlier", true, false, 10, -17, 0, 17},
        {"after a note: half the beat offset", false, true, 10, 4, 8, 14},
        {"after a note without a beat offset", false, true, 10, 4, 0, 10},
        {"first in the staff", false, false, -3, 2, 8, -3},
    };
    for (const Case& c : cases) {
        Line line;
        if (c.barBefore) {
            auto* bar = new StaffItemBar(kBarSingle);
            line.staff->AppendItem(bar);
        }
        if (c.noteBefore)
            line.Add(180);
        StaffItemNote* head = line.Add(204); // F sharp
        auto* member = new StaffItemNote(3, 196, 3, line.staff);
        head->AddToChord(member);
        // Both offsets are set after AddToChord, so joining the chord cannot alter them.
        head->horizontalOffset = static_cast<float>(c.headX);
        member->horizontalOffset = static_cast<float>(c.memberX);
        head->beatOffset = c.beatOffset;
        EXPECT_EQ(head->GetChordX(line.staff), c.expected) << c.name;
    }
}

TEST(NoteDrawing, TieStubInPageViewWhenThePreviousNoteDoesNotMatch)
{
    struct Case {
        const char* name;
        int viewType;
        // Whether the earlier note is drawn first and so becomes the voice's last drawn note in
        // the staff.
        bool remembered;
        int previousPitch;
        bool stub;
    } cases[] = {
        {"page view, nothing remembered", 2, false, 196, true},
        {"page view, another pitch", 2, true, 203, true},
        {"panorama, nothing remembered", 1, false, 196, false},
        {"panorama, another pitch", 1, true, 203, false},
    };
    for (const Case& c : cases) {
        Line line;
        line.song.layout.viewMode = c.viewType;
        StaffItemNote* before = line.Add(c.previousPitch);
        StaffItemNote* note = line.Add(196);
        before->SetTieForward();
        note->SetTiedBackward(true);
        Platform::RecordingContext context;
        if (c.remembered)
            before->Draw(&context, 50, line.staff);
        context.Clear();
        note->Draw(&context, 100, line.staff);
        const auto curves = context.CallsNamed("CurveTo");
        ASSERT_EQ(curves.size(), c.stub ? 1u : 0u) << c.name;
        if (!c.stub)
            continue;
        // The stub has no partner to start from. It begins 30 left of the note, at 70, and with a
        // width of 34 ends 4 inside the head, at 104.
        EXPECT_EQ(curves[0].args[4], 100 + 4) << c.name;
        EXPECT_EQ(note->Tie().tieFrame.origin.x, 100 - 30) << c.name;
        EXPECT_EQ(note->Tie().tieFrame.size.width, 34) << c.name;
    }
}

TEST(NoteDrawing, TheLastNoteOfATupletHasTheBracketDrawn)
{
    // The search for the group's first note passes bar lines that do not
    // stand for the voice; a bar line stands for voice 1 only.
    struct Case {
        const char* name;
        int voice;
        bool barBetween;
        // In voice 1 the search stops at the bar line and never reaches the first note, so no
        // bracket comes; in voice 2 it passes the same bar line and finds it.
        bool drawn;
    } cases[] = {
        {"voice 1", 1, false, true},
        {"voice 1 across a bar line", 1, true, false},
        {"voice 2 across a bar line", 2, true, true},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* first = line.Add(196, 4);
        StaffItemNote* middle = line.Add(196, 4);
        if (c.barBetween) {
            auto* bar = new StaffItemBar(kBarSingle);
            bar->width = 10;
            line.staff->AppendItem(bar);
        }
        StaffItemNote* last = line.Add(196, 4);
        for (StaffItemNote* n : {first, middle, last}) {
            n->voice = c.voice;
            n->SetStemDirection(-1);
            n->SetTupletRatio({3, 2});
        }
        // The tuplet's data hangs on the first note and the closing mark on the last, so drawing
        // the last note has to search back to reach the data.
        first->AttachTuplet(0x0203);
        last->flags |= kItemTupletLast;
        Platform::RecordingContext context;
        first->Draw(&context, 50, line.staff);
        middle->Draw(&context, 80, line.staff);
        // The span is cleared after the other two notes are drawn, so a value other than 0 can
        // only come from drawing the last one.
        first->tuplet->span = 0;
        last->Draw(&context, 110, line.staff);
        EXPECT_EQ(first->tuplet->span != 0, c.drawn) << c.name;
    }
}

namespace {

// Where the built glyphs land: every image drawn, as x, y, width, height.
std::vector<Platform::CGRect> GlyphRects(const Platform::RecordingContext& context)
{
    std::vector<Platform::CGRect> rects;
    // Glyphs may reach the context through any of three calls; in each the first four arguments
    // are taken as the rectangle.
    for (const auto& call : context.Calls())
        if (call.name == "DrawImage" || call.name == "DrawImageInRect" || call.name == "DrawPdfPage")
            rects.push_back(Platform::MakeCGRect(call.args[0], call.args[1], call.args[2], call.args[3]));
    return rects;
}

} // namespace

TEST(NoteDrawing, GlyphsOfHeadsAccidentalsAndFlagsWithTheBuiltGlyphs)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // The glyphs must be on hand before the first note is made, because a note already holds its
    // head and flag glyphs before it is drawn.
    TestSupport::ServeBuiltGlyphs(bridge);

    struct Case {
        const char* name;
        int type;
        int pitch;
        int8_t stem;
        bool grace;
        bool beamed;
        // No row has both a sharp and a flag, so the second glyph is either the one or the other.
        size_t glyphs; // head, then accidental, then flag, as drawn
    } cases[] = {
        {"quarter", 3, 196, -1, false, false, 1},
        {"F sharp quarter", 3, 204, -1, false, false, 2},
        {"eighth, stem up", 4, 196, -1, false, false, 2},
        {"eighth, stem down", 4, 242, 1, false, false, 2},
        {"grace eighth", 4, 196, -1, true, false, 2},
        {"beamed eighth: no flag", 4, 196, -1, false, true, 1},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(c.pitch, c.type);
        note->SetStemDirection(c.stem);
        if (c.grace)
            note->flags |= kItemGrace;
        if (c.beamed)
            note->SetBeamStart(15, true);
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const auto glyphs = GlyphRects(context);
        ASSERT_EQ(glyphs.size(), c.glyphs) << c.name;
        const Platform::CGRect f = note->Marks().frameRect;
        const Platform::CGRect head = glyphs[0];
        // A grace head is 8 high in place of 12 and stands 2 to the right of its frame's left
        // edge.
        if (c.grace) {
            EXPECT_NEAR(head.origin.x, f.origin.x + 2, 0.5) << c.name;
            EXPECT_NEAR(head.size.height, 8, 1) << c.name;
        } else {
            EXPECT_NEAR(head.origin.x, 50, 0.5) << c.name;
            EXPECT_NEAR(head.origin.y, f.origin.y, 0.5) << c.name;
            EXPECT_NEAR(head.size.height, 12, 1) << c.name;
            EXPECT_NEAR(head.size.width, f.size.width, 1) << c.name;
        }
        if (c.pitch == 204) {
            // The sharp stands left of the head and across its height.
            const Platform::CGRect sharp = glyphs[1];
            // Together with the next check this keeps the sharp's right edge between 8 left of the
            // head's frame and 1 inside it.
            EXPECT_LE(sharp.origin.x + sharp.size.width, f.origin.x + 1) << c.name;
            EXPECT_GT(sharp.origin.x + sharp.size.width, f.origin.x - 8) << c.name;
            // The head's top plus 6 is its middle: the sharp must begin above that height and end
            // below it.
            EXPECT_LT(sharp.origin.y, f.origin.y + 6) << c.name;
            EXPECT_GT(sharp.origin.y + sharp.size.height, f.origin.y + 6) << c.name;
        }
        if (c.type == 4 && !c.beamed) {
            // The flag hangs from the stem's free end.
            const Platform::CGRect flag = glyphs[1];
            const double stemX = note->Rare().stemBase.x;
            if (c.stem == -1) {
                // Its top 3 short of the stem's length above the head's top.
                EXPECT_NEAR(flag.origin.x, stemX - 1, 1.5) << c.name;
                EXPECT_NEAR(flag.origin.y, f.origin.y - (note->drawnStemLength - 3), 0.5) << c.name;
            } else {
                // A stem down ends its own length below its base. The flag must start above that
                // tip and reach down to within 8 of it.
                const double tipY = note->Rare().stemBase.y + note->drawnStemLength;
                EXPECT_NEAR(flag.origin.x, stemX - 1, 1.5) << c.name;
                EXPECT_LT(flag.origin.y, tipY) << c.name;
                EXPECT_GT(flag.origin.y + flag.size.height, tipY - 8) << c.name;
            }
        }
    }
    // A grace flag is drawn at 1.2 against 2.0: six tenths of the size.
    Line plainLine, graceLine;
    StaffItemNote* plain = plainLine.Add(196, 4);
    StaffItemNote* grace = graceLine.Add(196, 4);
    plain->SetStemDirection(-1);
    grace->SetStemDirection(-1);
    grace->flags |= kItemGrace;
    Platform::RecordingContext a, b;
    plain->Draw(&a, 50, plainLine.staff);
    grace->Draw(&b, 50, graceLine.staff);
    ASSERT_EQ(GlyphRects(a).size(), 2u);
    ASSERT_EQ(GlyphRects(b).size(), 2u);
    EXPECT_NEAR(GlyphRects(b)[1].size.height / GlyphRects(a)[1].size.height, 0.6, 0.05);
}

// Every call of a drawing as name and arguments, to compare two drawings.
std::vector<std::pair<std::string, std::vector<double>>> CallList(const Platform::RecordingContext& context)
{
    std::vector<std::pair<std::string, std::vector<double>>> calls;
    // Only names and arguments go in; colours and line widths belong to each call's state and are
    // not compared.
    for (const auto& call : context.Calls())
        calls.emplace_back(call.name, call.args);
    return calls;
}

TEST(NoteDrawing, DrawingTwiceGivesTheSamePathsAndGlyphPlaces)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    TestSupport::ServeBuiltGlyphs(bridge);

    struct Case {
        const char* name;
        int type;
        int pitch;
        int8_t stem;
        bool grace;
    } cases[] = {
        {"eighth, stem down", 4, 242, 1, false},
        {"sixteenth, stem down", 5, 242, 1, false},
        {"F sharp eighth, stem up", 4, 204, -1, false},
        {"grace eighth, stem down", 4, 242, 1, true},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(c.pitch, c.type);
        note->SetStemDirection(c.stem);
        if (c.grace)
            note->flags |= kItemGrace;
        // The glyphs as just loaded: their sizes read from their files again,
        // whatever earlier drawings of this process did with them.
        for (AppEngine::PDFResource* glyph : {note->glyph, note->flagGlyph}) {
            ASSERT_NE(glyph, nullptr) << c.name;
            glyph->OpenDocument();
            glyph->CloseDocument();
        }
        // Three drawings show more than two: a difference between the first and second means that
        // drawing sets something up, one between the second and third that something keeps
        // drifting.
        Platform::RecordingContext first, second, third;
        note->Draw(&first, 50, line.staff);
        note->Draw(&second, 50, line.staff);
        note->Draw(&third, 50, line.staff);
        ASSERT_EQ(GlyphRects(first).size(), c.pitch == 204 ? 3u : 2u) << c.name;
        EXPECT_EQ(CallList(first), CallList(second)) << c.name;
        EXPECT_EQ(CallList(second), CallList(third)) << c.name;
        const TestSupport::RecordedPaths a = TestSupport::PathsOf(first), b = TestSupport::PathsOf(second);
        EXPECT_EQ(a.strokes, b.strokes) << c.name;
        EXPECT_EQ(a.fills, b.fills) << c.name;
        if (c.stem == 1) {
            // A stem-down flag is centred 4 above the head's top plus the
            // drawn stem length, by the flag's size at its drawing scale.
            const Platform::CGRect flag = GlyphRects(second).back();
            // With a stem of 40 the middle lies 36 below the head's top, with the grace stem of 28
            // it lies 24 below.
            const double middle = note->Marks().frameRect.origin.y + note->drawnStemLength - 4;
            EXPECT_NEAR(flag.origin.y + flag.size.height / 2, middle, 1.0) << c.name;
        }
    }
}

TEST(NoteDrawing, ShapeHeadsByDegreeAndTheirStemAttachment)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    TestSupport::ServeBuiltGlyphs(bridge);

    // C major. Stem up leaves the head's bottom 6 higher, stem down its top
    // 6 lower; the attachment offset of the shape moves that start.
    struct Case {
        const char* name;
        // 0 is the standard notation, 1 four shapes, 2 seven shapes and 3 percussion.
        uint32_t notation;
        int type;
        int pitch;
        int8_t stem;
        uint32_t noteFlags;
        // 0 means that no shape was chosen and the standard head stays.
        int code;
        const char* file;
        // Added to the stem's usual start, 6 below the head's top. D with stem up starts at 6 - 6
        // = 0, the very top of the head, and A with stem down at 6 + 6 = 12, its bottom.
        int attach;
    } cases[] = {
        {"seven shapes, D half", 2, 2, 188, -1, 0, 59, "ReShapeHollow.pdf", -6},
        {"seven shapes, D quarter", 2, 3, 188, -1, 0, 46, "ReShapeSolid.pdf", -6},
        {"seven shapes, C sharp keeps the standard head", 2, 3, 181, -1, 0, 0, "FON43.pdf", 0},
        {"seven shapes, C", 2, 3, 180, -1, 0, 45, "DoShapeSolid.pdf", 6},
        {"seven shapes, E", 2, 3, 196, -1, 0, 47, "MiShapeSolid.pdf", 0},
        {"seven shapes, F stem up", 2, 3, 203, -1, 0, 157, "FaShapeSolid.pdf", -6},
        {"seven shapes, F stem down", 2, 3, 203, 1, 0, 77, "FaDownShapeSolid.pdf", 6},
        {"seven shapes, F half stem down", 2, 2, 203, 1, 0, 88, "FaDownShapeHollow.pdf", 6},
        {"seven shapes, A stem up", 2, 3, 219, -1, 0, 159, "LaShapeSolid.pdf", -6},
        {"seven shapes, A stem down", 2, 3, 219, 1, 0, 159, "LaShapeSolid.pdf", 6},
        {"seven shapes, B", 2, 3, 227, -1, 0, 188, "TiShapeSolid.pdf", -4},
        {"four shapes, C is fa", 1, 3, 180, -1, 0, 157, "FaShapeSolid.pdf", -6},
        {"four shapes, D is sol", 1, 3, 188, -1, 0, 158, "SolShapeSolid.pdf", 0},
        {"four shapes, E is la", 1, 2, 196, -1, 0, 63, "LaShapeHollow.pdf", -6},
        {"four shapes, B is mi", 1, 3, 227, -1, 0, 47, "MiShapeSolid.pdf", 0},
        {"percussion staff", 3, 3, 196, -1, 0, 44, "FON44.pdf", -5},
        {"percussion staff, stem down", 3, 3, 196, 1, 0, 44, "FON44.pdf", 5},
        {"percussion head on a standard staff", 0, 3, 196, -1, kItemPercussionHead, 44, "FON44.pdf", -5},
    };
    for (const Case& c : cases) {
        Line line;
        // Set before the note is made and given its direction, since the shape code and the glyph
        // both depend on it.
        line.staff->notationType = c.notation;
        // Made without Add, so no frame is set by hand; the 12 by 12 checked below for shape heads
        // comes from the note itself.
        auto* note = new StaffItemNote(c.type, c.pitch, static_cast<uint16_t>(c.type), line.staff);
        line.staff->AppendItem(note);
        note->flags |= c.noteFlags;
        // The direction comes after the staff's notation and the note's flags, because it settles
        // the head: F takes code 157 for a stem up and 77 for a stem down.
        note->SetStemDirection(c.stem);
        EXPECT_EQ(note->Rare().shapeHeadCode, c.code) << c.name;
        // Compared by pointer, so loading the same file name again must give the same glyph
        // object.
        EXPECT_EQ(note->glyph, ItemServices::LoadGlyph(c.file)) << c.name;
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const Platform::CGRect f = note->Marks().frameRect;
        // The exact size holds for the shape heads; the standard head, code 0, and the percussion
        // head, code 44, are left out.
        if (c.code != 0 && c.code != 44) {
            EXPECT_EQ(f.size.width, 12) << c.name;
            EXPECT_EQ(f.size.height, 12) << c.name;
        }
        std::vector<Platform::RecordedCall> stems;
        for (const auto& call : context.CallsNamed("MoveTo"))
            if (call.state.lineWidth == 2)
                stems.push_back(call);
        ASSERT_EQ(stems.size(), 1u) << c.name;
        const double start = c.stem == -1 ? f.origin.y + 12 - 6 : f.origin.y + 6;
        EXPECT_DOUBLE_EQ(stems[0].args[1], start + c.attach) << c.name;
    }

    // Four shapes choose the flag again by the stem.
    Line four;
    four.staff->notationType = 1;
    auto* sixteenth = new StaffItemNote(5, 180, 5, four.staff);
    four.staff->AppendItem(sixteenth);
    sixteenth->SetStemDirection(-1);
    EXPECT_EQ(sixteenth->flagGlyph, ItemServices::LoadGlyph("FON69.pdf"));
    // The same note is turned over, so this call has to replace the flag glyph already chosen for
    // the stem up.
    sixteenth->SetStemDirection(1);
    EXPECT_EQ(sixteenth->flagGlyph, ItemServices::LoadGlyph("FON85.pdf"));

    // No stem: the standard head on a shape staff, and no stem drawn.
    Line stemless;
    stemless.staff->notationType = 2;
    auto* plain = new StaffItemNote(3, 188, 3, stemless.staff);
    stemless.staff->AppendItem(plain);
    // Set before the direction is given, so that the choice of head already sees a note without a
    // stem; with one, a D quarter takes the shape of code 46.
    plain->flags |= kItemNoStem;
    plain->SetStemDirection(-1);
    EXPECT_EQ(plain->Rare().shapeHeadCode, 0);
    EXPECT_EQ(plain->glyph, ItemServices::LoadGlyph("FON43.pdf"));
    Platform::RecordingContext context;
    plain->Draw(&context, 50, stemless.staff);
    for (const auto& call : context.CallsNamed("MoveTo"))
        EXPECT_NE(call.state.lineWidth, 2);
}

using Path = TestSupport::PathPoints;
using Paths = TestSupport::RecordedPaths;
using TestSupport::PathsOf;

TEST(NoteDrawing, ArticulationMarksAroundTheHead)
{
    // A whole note (no stem) on the bottom line, head 12 by 12 at x 50;
    // points are relative to the head's top left. The accent's box top t
    // lies 14 above the head's top for a stem down, 16 below it for a stem up.
    struct Case {
        const char* what;
        uint16_t articulations;
        int8_t stem;
        // The tenuto line is 10 wide and 3 clear of the head: y -3 above it, or 12 + 3 = 15 below
        // it. The accent is an open wedge 8 by 8; with t = -14 its tip is at x 10 and y -10.
        std::vector<Path> strokes;
        std::vector<Path> fills;
        size_t dots;
        // Beside a tenuto the dot moves 3 further out than alone, -9 in place of -6 and 17 in
        // place of 14, so the line lies between dot and head.
        double dotTop;
    } cases[] = {
        {"tenuto, stem down", 0x200, 1, {{{1, -3}, {11, -3}}}, {}, 0, 0},
        {"tenuto, stem up", 0x200, -1, {{{1, 15}, {11, 15}}}, {}, 0, 0},
        {"staccato and tenuto, stem down", 0x300, 1, {{{1, -3}, {11, -3}}}, {}, 1, -9},
        {"staccato and tenuto, stem up", 0x300, -1, {{{1, 15}, {11, 15}}}, {}, 1, 17},
        {"accent, stem down", 0x400, 1, {{{2, -14}, {10, -10}, {2, -6}}}, {}, 0, 0},
        {"accent, stem up", 0x400, -1, {{{2, 16}, {10, 20}, {2, 24}}}, {}, 0, 0},
        {"marcato points up", 0x800, -1, {}, {{{6, 16}, {9, 24}, {3, 24}}}, 0, 0},
        {"marcato points down", 0x800, 1, {}, {{{3, -14}, {9, -14}, {6, -6}}}, 0, 0},
        {"no mark for 5", 0x500, 1, {}, {}, 0, 0},
        {"nothing while the low byte is set", 0x201, 1, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        Line line;
        // A whole note on E4 has neither stem nor ledger lines, so each recorded path belongs to a
        // mark.
        StaffItemNote* note = line.Add(196, 1);
        note->SetStemDirection(c.stem);
        note->articulations = c.articulations;
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const double top = note->Marks().frameRect.origin.y;
        // Places are taken relative to the head's top left, so the table does not depend on the
        // staff's position.
        const Paths paths = PathsOf(context, 50, top);
        EXPECT_EQ(paths.strokes, c.strokes) << c.what;
        EXPECT_EQ(paths.fills, c.fills) << c.what;
        for (double width : paths.strokeWidths)
            EXPECT_EQ(width, 2) << c.what;
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), c.dots) << c.what;
        if (c.dots) {
            EXPECT_EQ(dots[0].args[1], top + c.dotTop) << c.what;
            EXPECT_EQ(dots[0].args[0], 50 + 6 - 2) << c.what; // centred: a third of the width wide
            EXPECT_EQ(dots[0].args[2], 4) << c.what;
        }
    }

    // Tenuto and accent: the accent's wedge and a line below it.
    Line line;
    StaffItemNote* note = line.Add(196, 1);
    note->SetStemDirection(1);
    // 0x200 and 0x400 together, tenuto with accent.
    note->articulations = 0x600;
    Platform::RecordingContext context;
    note->Draw(&context, 50, line.staff);
    const Paths paths = PathsOf(context, 50, note->Marks().frameRect.origin.y);
    ASSERT_EQ(paths.strokes.size(), 2u);
    EXPECT_EQ(paths.strokes[0], (Path{{2, -14}, {10, -10}, {2, -6}}));
    ASSERT_EQ(paths.strokes[1].size(), 2u);
    EXPECT_GT(paths.strokes[1][0].second, -6); // below the wedge
    EXPECT_EQ(paths.strokes[1][0].second, paths.strokes[1][1].second);
}

TEST(NoteDrawing, TremoloStrokesByValueAndDirection)
{
    // Each stroke rises 9 over 15 units; relative to the head's top left.
    struct Case {
        const char* what;
        int type;
        int8_t stem;
        int strokes;
        // Neighbouring strokes are 6 apart. On a stem up they climb away from the head, starting
        // at -9, -15 and -21; under the whole note they go down, starting at 24 and 30.
        std::vector<Path> expected;
    } cases[] = {
        {"whole note", 1, 1, 2, {{{1, 24}, {16, 15}}, {{1, 30}, {16, 21}}}},
        {"quarter, stem up", 3, -1, 3, {{{3, -9}, {18, -18}}, {{3, -15}, {18, -24}}, {{3, -21}, {18, -30}}}},
        {"quarter, stem down", 3, 1, 1, {{{-4, 24}, {11, 15}}}},
        {"more than three strokes draw none", 3, 1, 4, {}},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(196, c.type);
        note->SetStemDirection(c.stem);
        // The cast names the field's own type through decltype, so it stays right if that type
        // changes.
        note->RareForWrite().tremoloStrokes = static_cast<decltype(note->Rare().tremoloStrokes)>(c.strokes);
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const Paths paths = PathsOf(context, 50, note->Marks().frameRect.origin.y);
        std::vector<Path> tremolo;
        // Strokes and widths share one index. A width of 3.5 picks out the tremolo and leaves the
        // stem, which is 2 wide.
        for (size_t i = 0; i < paths.strokes.size(); ++i)
            if (paths.strokeWidths[i] == 3.5)
                tremolo.push_back(paths.strokes[i]);
        EXPECT_EQ(tremolo, c.expected) << c.what;
    }
}

TEST(NoteDrawing, GraceSlashCrossesTheShortenedStem)
{
    // A grace eighth's stem is 12 shorter (28 of 40); the slash starts a
    // third and a half of that from the head's top and runs 15 across and
    // half the stem's length along it.
    struct Case {
        int8_t stem;
        uint8_t mode;
        // For a stem up the slash climbs 28 / 2 = 14 from -8 to -22. For a stem down it starts at
        // 28 / 1.8, about 15.6, and goes down 14. Both run 15 across, and mode 0 draws none.
        std::vector<Path> slash;
    } cases[] = {
        {-1, 1, {{{3, -8}, {18, -22}}}},
        {1, 1, {{{-3, 28 / 1.8}, {12, 28 / 1.8 + 14}}}},
        {-1, 0, {}},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(196, 4);
        note->SetStemDirection(c.stem);
        note->flags |= kItemGrace;
        note->graceMode = c.mode;
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        EXPECT_EQ(note->drawnStemLength, 28) << int(c.stem);
        const Paths paths = PathsOf(context, 50, note->Marks().frameRect.origin.y);
        std::vector<Path> slash;
        // A width of 1 is not enough to find the slash, so strokes that begin and end at the same
        // x, as an upright stem does, are passed over.
        for (size_t i = 0; i < paths.strokes.size(); ++i)
            if (paths.strokeWidths[i] == 1 && paths.strokes[i][0].first != paths.strokes[i].back().first)
                slash.push_back(paths.strokes[i]);
        // The counts must agree before the loop reads both lists by one index; for mode 0 both are
        // empty and nothing is compared.
        ASSERT_EQ(slash.size(), c.slash.size()) << int(c.stem);
        for (size_t i = 0; i < slash.size(); ++i)
            for (size_t p = 0; p < 2; ++p) {
                EXPECT_NEAR(slash[i][p].first, c.slash[i][p].first, 1e-4) << int(c.stem);
                EXPECT_NEAR(slash[i][p].second, c.slash[i][p].second, 1e-4) << int(c.stem);
            }
    }
}
