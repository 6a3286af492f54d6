// Notes drawn into one image through the Qt back end with the built glyphs:
// build/contact/notes.png, looked at by eye once. Rows: every value with its
// flag, accidentals, ledger lines and marks, beam groups, chords and ties,
// note-name boxes with voice lines. The test checks that every cell holds
// dark ink; the staff lines are drawn light so they do not count.

#include "tests/support/TestPaths.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace CantavoCore;

namespace {

// Draws notes of many kinds into one real image and checks that each named cell holds enough dark
// pixels. Each row is a staff in a song of its own: notes are made, drawn at a chosen x, and Mark
// records the strip of the image to look at. The rows share one context and one list of cells, so
// a row must leave the context's state as it found it. Once all rows are drawn the context goes
// out of scope, the picture is written, and only then are the pixels counted.
constexpr double kWidth = 1000;
constexpr double kRowHeight = 200;
// Gives the image its height, so it must exceed the highest row index used below; a sixth row
// needs a 6 here.
constexpr int kRows = 5;

struct Cell {
    std::string name;
    Platform::CGRect rect;
};

// One staff in a song of its own, its lines drawn light grey.
struct Row {
    Song song;
    Staff* staff = new Staff;
    double top;
    Platform::DrawingContext* context;
    std::vector<Cell>* cells;

    Row(int index, Platform::DrawingContext* drawInto, std::vector<Cell>* allCells)
        : top(index * kRowHeight), context(drawInto), cells(allCells)
    {
        song.AppendStaff(staff);
        staff->yPosition = static_cast<int32_t>(top + 150);
        song.layout.systemHeights = {0};
        context->SaveState();
        context->SetStrokeRGBA(0.75, 0.75, 0.75, 1);
        context->SetLineWidth(1);
        for (int line = 0; line < 5; ++line) {
            // The lines lie 12 apart. In row 0 they run from 59 to 107, and 107 is also the middle
            // of an E4 head, whose top is at 150 + 29 - 6 x 13 = 101, so lines and heads agree.
            const double y = staff->yPosition - 91 + 12 * line;
            context->BeginPath();
            context->MoveTo(10, y);
            context->LineTo(kWidth - 10, y);
            context->StrokePath();
        }
        context->RestoreState();
    }

    // Makes a note without appending it to the staff, as a chord member needs; Add does both. A
    // stem of 0 leaves the direction to the note.
    StaffItemNote* Make(int type, int pitch, uint16_t dots = 0, int8_t stem = 0)
    {
        auto* note = new StaffItemNote(type, pitch, static_cast<uint16_t>(type | dots), staff);
        if (stem != 0)
            note->SetStemDirection(stem);
        else
            note->AutoStemDirection();
        return note;
    }
    StaffItemNote* Add(int type, int pitch, uint16_t dots = 0, int8_t stem = 0)
    {
        StaffItemNote* note = Make(type, pitch, dots, stem);
        staff->AppendItem(note);
        return note;
    }
    // Records a cell and draws nothing. It reaches from 25 left of x to 15 past the width: x 40
    // and width 20 give 15 to 75, clear of the next value's cell, which starts at 93.
    void Mark(const std::string& name, double x, double width)
    {
        cells->push_back(Cell{name, Platform::MakeCGRect(x - 25, top, width + 40, kRowHeight)});
    }
    // Draws a chain of notes (chord heads with their members) at the x given,
    // then beams the whole run when asked.
    void Draw(const std::vector<std::pair<StaffItemNote*, double>>& notes, bool beam = false)
    {
        // The beam marks go on before any head is drawn, because a beamed note leaves out its own
        // flag and stem. All notes but the last start or carry on the beam; the last ends it.
        if (beam) {
            for (size_t i = 0; i < notes.size(); ++i) {
                if (i + 1 < notes.size())
                    notes[i].first->SetBeamStartForChord(15, true);
                else
                    notes[i].first->SetBeamEndForChord(15, true);
            }
        }
        for (const auto& [note, x] : notes)
            for (StaffItem* member = note; member; member = member->GetNextInChord())
                member->Draw(context, static_cast<float>(x), staff);
        // The stems and beam of the whole run come after the heads, drawn from the last note with
        // the first passed in, so a beamed run must not be empty.
        if (beam)
            notes.back().first->DrawStemAndFlags(context, 0, notes.front().first);
    }
};

// Pitch codes (octave x 54 + slot; C4 is 180).
constexpr int kA3 = 165, kC4 = 180, kD4 = 188, kE4 = 196, kF4 = 203, kG4 = 211, kA4 = 219, kB4 = 227;
constexpr int kC5 = 234, kD5 = 242, kE5 = 250, kC6 = 288;
constexpr int kSharp = 1, kFlat = -1;

} // namespace

TEST(NoteContactSheet, EveryCellHoldsInk)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // The glyphs are served before the first row makes its notes, since a note already holds its
    // glyphs before it is drawn.
    TestSupport::ServeBuiltGlyphs(bridge);

    Platform::Image image = Platform::Image::Blank(kWidth, kRows * kRowHeight, 1.0);
    ASSERT_FALSE(image.IsNull());
    std::vector<Cell> cells;
    {
        Platform::ImageContext context(image);
        // Code that asks the hub for the view's context gets this one. The pointer is good only
        // inside this block, so all drawing has to happen here.
        bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
        // The background has to be bright before anything is drawn, because the count below takes
        // every dark pixel for ink.
        context.SetFillRGBA(1, 1, 1, 1);
        context.FillRect(Platform::MakeCGRect(0, 0, kWidth, kRows * kRowHeight));

        // Row 1: every value from the breve to the sixty-fourth, both stem
        // directions, dots and a grace note.
        {
            Row row(0, &context, &cells);
            struct Value {
                const char* name;
                int type;
                int pitch;
                uint16_t dots;
                int8_t stem;
            } values[] = {
                {"breve", 0, kG4, 0, -1},        {"whole", 1, kG4, 0, -1},
                {"half up", 2, kG4, 0, -1},      {"half down", 2, kD5, 0, 1},
                {"quarter", 3, kA4, 0, -1},      {"eighth up", 4, kF4, 0, -1},
                {"eighth down", 4, kC5, 0, 1},   {"sixteenth", 5, kE4, 0, -1},
                {"32nd down", 6, kD5, 0, 1},     {"64th", 7, kG4, 0, -1},
                {"dotted quarter", 3, kA4, 0x2000, -1}, {"double-dotted half", 2, kC5, 0x4000, 1},
            };
            // Twelve values at steps of 78 bring x to 40 + 12 x 78 = 976 for the grace note. Its
            // cell ends at 1003, past the image, and the pixel loop cuts it off.
            double x = 40;
            for (const Value& v : values) {
                StaffItemNote* note = row.Add(v.type, v.pitch, v.dots, v.stem);
                row.Draw({{note, x}});
                row.Mark(v.name, x, 20);
                x += 78;
            }
            StaffItemNote* grace = row.Add(4, kB4, 0, -1);
            grace->flags |= kItemGrace;
            grace->graceMode = 1;
            row.Draw({{grace, x}});
            row.Mark("grace eighth", x, 12);
        }

        // Row 2: accidentals, ledger lines above and below, articulations.
        {
            Row row(1, &context, &cells);
            struct Mark {
                const char* name;
                int pitch;
                uint16_t articulation;
                bool showNatural;
            } marks[] = {
                {"A3, two ledger lines", kA3, 0, false},
                {"C4, one ledger line", kC4, 0, false},
                {"F sharp", kF4 + kSharp, 0, false},
                {"B flat", kB4 + kFlat, 0, false},
                {"natural shown", kE4, 0, true},
                {"double sharp", kF4 + 2, 0, false},
                {"double flat", kB4 - 2, 0, false},
                {"C6, two ledger lines", kC6, 0, false},
                {"staccato", kA4, 0x100, false},
                {"tenuto", kA4, 0x200, false},
                {"accent", kD5, 0x400, false},
                {"marcato", kE4, 0x800, false},
            };
            double x = 40;
            for (const Mark& m : marks) {
                StaffItemNote* note = row.Add(3, m.pitch);
                note->articulations = m.articulation;
                // A plain E4 shows no sign here, so the flag is what brings out the natural.
                if (m.showNatural)
                    note->flags |= kItemShowAccidental;
                row.Draw({{note, x}});
                row.Mark(m.name, x - 20, 30);
                x += 80;
            }
        }

        // Row 3: beam groups.
        {
            Row row(2, &context, &cells);
            auto run = [&](const char* name, double x, std::vector<std::tuple<int, int, uint16_t>> notes, int8_t stem) {
                std::vector<std::pair<StaffItemNote*, double>> placed;
                double at = x;
                for (const auto& [type, pitch, dots] : notes) {
                    placed.emplace_back(row.Add(type, pitch, dots, stem), at);
                    at += 36;
                }
                row.Draw(placed, true);
                row.Mark(name, x, at - x);
            };
            run("four rising sixteenths", 40, {{5, kC4, 0}, {5, kE4, 0}, {5, kG4, 0}, {5, kB4, 0}}, -1);
            run("eighth, sixteenth, eighth", 220, {{4, kA4, 0}, {5, kA4, 0}, {4, kA4, 0}}, -1);
            run("dotted eighth, sixteenth", 370, {{4, kD5, 0x2000}, {5, kC5, 0}}, 1);
            run("high middle note shifts the beam", 480, {{4, kE4, 0}, {4, kE5, 0}, {4, kE4, 0}}, -1);
            run("thirty-seconds down", 630, {{6, kD5, 0}, {6, kC5, 0}, {6, kB4, 0}, {6, kA4, 0}}, 1);
            run("eighth and two sixteenths", 810, {{4, kG4, 0}, {5, kA4, 0}, {5, kB4, 0}}, -1);
        }

        // Row 4: chords, ties.
        {
            Row row(3, &context, &cells);
            // Only the first note goes into the staff, the rest join it, and the arrangement runs
            // once when the chord is complete.
            auto chord = [&](std::vector<int> pitches, int type) {
                StaffItemNote* head = row.Add(type, pitches[0]);
                for (size_t i = 1; i < pitches.size(); ++i)
                    head->AddToChord(row.Make(type, pitches[i]));
                head->ArrangeChord(row.staff);
                return head;
            };
            StaffItemNote* second = chord({kC4, kD4}, 3);
            row.Draw({{second, 60}});
            row.Mark("second, stems up", 60, 30);
            StaffItemNote* secondDown = chord({kC5, kD5}, 2);
            row.Draw({{secondDown, 150}});
            row.Mark("second, stems down", 140, 30);
            StaffItemNote* triad = chord({kF4 + kSharp, kA4 + kSharp, kC5 + kSharp}, 3);
            row.Draw({{triad, 260}});
            row.Mark("triad with three sharps", 230, 40);
            StaffItemNote* cluster = chord({kE4, kF4, kG4}, 3);
            row.Draw({{cluster, 350}});
            row.Mark("cluster", 340, 30);

            StaffItemNote* tiedA = row.Add(2, kG4);
            StaffItemNote* tiedB = row.Add(3, kG4);
            tiedA->SetTieForward();
            tiedB->SetTiedBackward(true);
            // The second head draws the curve back to the note last drawn in its voice, so the two
            // have to be drawn from left to right.
            row.Draw({{tiedA, 450}, {tiedB, 530}});
            row.Mark("tie", 450, 90);

            StaffItemNote* leaving = row.Add(3, kE5);
            leaving->SetTieForward();
            auto* bar = new StaffItemBar(kBarSingle);
            row.staff->AppendItem(bar);
            bar->width = 10;
            // The tie's span comes from layout places and not from the x passed to Draw: the bar
            // at 680 plus 4, less 600, gives 84, starting at the head drawn at 620.
            leaving->layoutX = 600;
            leaving->width = 40;
            bar->layoutX = 680;
            row.Draw({{leaving, 620}});
            // Must follow Draw, because the tie starts from the place where the head was drawn.
            leaving->DrawTie(&context);
            row.Mark("tie leaving the system", 620, 90);

            StaffItemNote* selected = row.Add(3, kB4);
            selected->Select();
            row.Draw({{selected, 800}});
            row.Mark("selected", 800, 20);
            StaffItemNote* ringed = row.Add(3, kB4);
            ringed->SetRedEllipseMark();
            row.Draw({{ringed, 880}});
            row.Mark("graded", 880, 20);
        }

        // Row 5: note-name boxes and voice lines.
        {
            Row row(4, &context, &cells);
            row.staff->labelling = 1;
            // With voices shown, each note after the first also draws a line back to the one
            // before it, since all eight share a voice.
            row.song.layout.showVoices = 1;
            double x = 60;
            for (int pitch : {kC4, kD4, kE4, kF4 + kSharp, kG4, kA4 + kFlat, kB4, kC5}) {
                StaffItemNote* note = row.Add(3, pitch);
                row.Draw({{note, x}});
                row.Mark("solfege box", x, 20);
                x += 110;
            }
        }
    }

    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.WritePng(folder + "/notes.png"));

    for (const Cell& cell : cells) {
        const Platform::CGRect& r = cell.rect;
        int ink = 0;
        // Only x is held inside the image. The rows of a cell come from its Row's index, so y
        // stays inside as long as kRows covers that index.
        for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height); ++y)
            for (int x = std::max(0, static_cast<int>(r.origin.x));
                 x < std::min(static_cast<int>(kWidth), static_cast<int>(r.origin.x + r.size.width)); ++x) {
                const uint32_t pixel = image.PixelAt(x, y);
                const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
                // All three channels must be below 0x80. The staff lines at 0.75 come to about 191
                // and do not count, nor does a strong colour with one bright channel.
                if (red < 0x80 && green < 0x80 && blue < 0x80)
                    ++ink;
            }
        EXPECT_GT(ink, 20) << cell.name;
    }
}
