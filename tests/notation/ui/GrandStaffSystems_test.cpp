// A piano part on two staves printed on A4: the lower staff breaks into
// systems with the upper one and every measure of both is drawn once, in
// step. The fixture is written here as MusicXML: two voices on each staff,
// ties across bar lines and clef changes in the lower staff, several
// lengths and densities, since where the systems break decides which
// measure opens a system with its own clef.

#include "notation/ui/NotationView.h"

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/DrawnBoxes.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace CantavoCore;
using TestSupport::DrawnBox;
using TestSupport::RecordingHub;

namespace {

const char* const kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};

std::string Note(const std::string& step, int octave, int duration, const char* type, int voice, int staff,
                 const std::string& tie = "")
{
    std::string tied;
    std::string ties;
    for (const char* kind : {"stop", "start"})
        if (tie.find(kind) != std::string::npos) {
            tied += std::string("<tie type=\"") + kind + "\"/>";
            ties += std::string("<tied type=\"") + kind + "\"/>";
        }
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
           std::to_string(duration) + "</duration>" + tied + "<voice>" + std::to_string(voice) + "</voice><type>" +
           type + "</type><staff>" + std::to_string(staff) + "</staff>" +
           (ties.empty() ? "" : "<notations>" + ties + "</notations>") + "</note>\n";
}

// The piano part: E flat major, 4/4, four divisions to the quarter.
// Upper staff: voice 1 in quarters and eighths over voice 2 in halves.
// Lower staff: voice 5 holds C through the measure, tied over the bar
// line after every fourth measure; voice 6 moves in quarters, or in
// sixteenths on every `dense`-th beat (none when 0). The lower staff turns
// to the treble clef for two measures of every seven. Every note stays
// within five steps of its staff's middle line, so a drawn head belongs to
// the nearest staff.
std::string PianoPart(int measures, int dense)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
                      "<score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n</part-list>\n"
                      "<part id=\"P1\">\n";
    bool treble = false;
    for (int m = 1; m <= measures; ++m) {
        xml += "<measure number=\"" + std::to_string(m) + "\">";
        if (m == 1)
            xml += "<attributes><divisions>4</divisions><key><fifths>-3</fifths></key><time><beats>4</beats>"
                   "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line>"
                   "</clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
        for (int q = 0; q < 4; ++q) {
            if ((m + q) % 3 == 0) {
                xml += Note(kSteps[(m + q) % 7], 5, 2, "eighth", 1, 1);
                xml += Note(kSteps[(m + q + 2) % 7], 5, 2, "eighth", 1, 1);
            } else {
                xml += Note(kSteps[(m + q) % 7], 5, 4, "quarter", 1, 1);
            }
        }
        xml += "<backup><duration>16</duration></backup>\n";
        xml += Note(kSteps[m % 7], 4, 8, "half", 2, 1);
        xml += Note(kSteps[(m + 3) % 7], 4, 8, "half", 2, 1);
        xml += "<backup><duration>16</duration></backup>\n";
        const bool wantTreble = m % 7 == 3 || m % 7 == 4;
        if (wantTreble != treble) {
            xml += wantTreble ? "<attributes><clef number=\"2\"><sign>G</sign><line>2</line></clef></attributes>"
                              : "<attributes><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
            treble = wantTreble;
        }
        const int octave = treble ? 4 : 3;
        std::string tie;
        if (m > 1 && (m - 1) % 4 == 0)
            tie += "stop";
        if (m % 4 == 0 && m < measures)
            tie += "start";
        xml += Note("C", octave, 16, "whole", 5, 2, tie);
        xml += "<backup><duration>16</duration></backup>\n";
        for (int q = 0; q < 4; ++q) {
            if (dense && (m + q) % dense == 0) {
                for (int k = 0; k < 4; ++k)
                    xml += Note(kSteps[1 + (m + q + k) % 6], octave, 1, "16th", 6, 2);
            } else {
                xml += Note(kSteps[1 + (m + q + 1) % 6], octave, 4, "quarter", 6, 2);
            }
        }
        xml += "</measure>\n";
    }
    return xml + "</part>\n</score-partwise>\n";
}

// The notes the part writes on a staff, counted on the text.
size_t NotesOnStaff(const std::string& xml, int staff)
{
    size_t count = 0;
    const std::string tag = "<staff>" + std::to_string(staff) + "</staff>";
    for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1))
        ++count;
    return count;
}

// For each staff, the time of the first note, rest or bar line of each of
// its systems, read from the break marks of its own chain.
std::vector<std::vector<int32_t>> SystemStartTimes(const Song& song)
{
    std::vector<std::vector<int32_t>> staves;
    for (Staff* staff : song.staves) {
        std::vector<int32_t> times;
        bool opening = true;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            const bool music = IsNoteOrRestKind(item->kind) || item->kind == kStaffItemBar;
            if (opening && music && !(item->flags & kItemSystemHeader)) {
                times.push_back(item->GetTime());
                opening = false;
            }
            if (item->flags & kItemSystemStart)
                opening = true;
        }
        staves.push_back(times);
    }
    return staves;
}

// A note head as drawn: which system of which page, which staff, where.
struct DrawnHead {
    int32_t page;
    size_t system;
    size_t staff;
    double x;
};

struct GrandStaffSystems : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Notation notation;
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {1600, 1000}});
    TestSupport::TemporaryFolder folder{"melvane-grand-staff"};

    GrandStaffSystems() { view->setNotation(&notation); }
    ~GrandStaffSystems() override
    {
        notation.ClearSong();
        view.reset();
    }

    // Opens the part as a file is opened and prints it on A4 to a PDF file.
    std::string PrintOnA4(Song& song, const std::string& xml, const std::string& name)
    {
        EXPECT_TRUE(song.ImportMusicXML(std::vector<uint8_t>(xml.begin(), xml.end())).HasSong());
        notation.SetSong(&song);
        song.RelayoutAll();
        const std::string path = folder.Path() + name + ".pdf";
        view->printInfo().setPageSize(QPageSize(QPageSize::A4));
        view->setPrintDialogRunner([path](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(path));
            printer.setPrintRange(QPrinter::AllPages);
            return true;
        });
        view->print();
        return path;
    }

    // Every note head of every page as the print draws it. The staves of
    // a page are its five-line strokes, top down, two to a system; a head
    // belongs to the staff whose middle line is nearest.
    std::vector<DrawnHead> HeadsAsPrinted(Song& song)
    {
        std::vector<DrawnHead> heads;
        song.layout.printing = 1;
        for (int32_t page = 1; page <= song.layout.pageCount; ++page) {
            const Platform::CGRect rect = view->rectForPage(page);
            song.GoToPage(page);
            song.ResetStaffDrawState();
            Platform::RecordingContext context;
            context.SetDrawsPagesDirectly(true);
            Platform::ScopedCurrentContext current(&context);
            bridge.setCurrentDrawingContext(&context);
            notation.DrawScore(page, rect);
            bridge.setCurrentDrawingContext(nullptr);
            const std::vector<DrawnBox> boxes = TestSupport::DrawnBoxesOf(context);
            std::vector<double> middles;
            for (const DrawnBox& box : boxes)
                if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 10 && box.ink.size.width > 100)
                    middles.push_back((box.points[0].y + box.points[9].y) / 2);
            std::sort(middles.begin(), middles.end());
            middles.erase(std::unique(middles.begin(), middles.end()), middles.end());
            if (middles.empty())
                continue;
            std::set<std::tuple<std::string, long, long>> seen;
            for (const char* file : {"FON41.pdf", "FON42.pdf", "FON43.pdf"})
                for (const DrawnBox& head : TestSupport::GlyphsNamed(boxes, file)) {
                    if (!seen.insert({file, std::lround(head.box.origin.x), std::lround(head.box.origin.y)}).second)
                        continue;
                    const double y = head.box.origin.y + head.box.size.height / 2;
                    size_t nearest = 0;
                    for (size_t i = 1; i < middles.size(); ++i)
                        if (std::abs(middles[i] - y) < std::abs(middles[nearest] - y))
                            nearest = i;
                    heads.push_back({page, nearest / 2, nearest % 2, head.box.origin.x});
                }
        }
        song.layout.printing = 0;
        return heads;
    }
};

struct Layout {
    int measures;
    int dense;
};

} // namespace

TEST_F(GrandStaffSystems, TheLowerStaffBreaksWithTheUpperAndEveryMeasureIsPrintedOnceInStep)
{
    if (!TestSupport::HasTool("pdfinfo"))
        GTEST_SKIP() << "pdfinfo is not installed (Debian package poppler-utils)";
    // Lengths and densities whose systems open on a measure with the lower
    // staff's own clef change, on one page and on two, and some that do not.
    for (const Layout layout : {Layout{12, 0}, Layout{15, 0}, Layout{19, 0}, Layout{25, 0}, Layout{47, 0},
                                Layout{20, 3}, Layout{33, 5}}) {
        const std::string name = std::to_string(layout.measures) + "-measures-" + std::to_string(layout.dense);
        SCOPED_TRACE(name);
        const std::string xml = PianoPart(layout.measures, layout.dense);
        Song song;
        const std::string path = PrintOnA4(song, xml, name);
        ASSERT_EQ(song.staves.size(), 2u);
        const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
        ASSERT_EQ(info.status, 0);
        EXPECT_NE(info.output.find("Pages:           " + std::to_string(song.layout.pageCount) + "\n"),
                  std::string::npos)
            << info.output;

        // Each system starts at one time on both staves.
        const std::vector<std::vector<int32_t>> starts = SystemStartTimes(song);
        EXPECT_GE(starts[0].size(), 3u) << "the part fills several systems";
        EXPECT_EQ(starts[1], starts[0]);

        // Nothing stands left of the bar line before it: the signs that
        // open a system on the lower staff stand after its bar line, as
        // the upper staff's do. No note stands right of the bar line after
        // it: the notes inside the last beat of a system end it.
        for (size_t index = 0; index < song.staves.size(); ++index) {
            StaffItem* bar = nullptr;
            for (StaffItem* item = song.staves[index]->firstItem; item; item = item->GetNext()) {
                const std::string where = "staff " + std::to_string(index + 1) + ", kind " +
                                          std::to_string(item->kind) + " at " + std::to_string(item->GetTime());
                if (bar && item->HasWidth() && !item->IsGrace()) {
                    EXPECT_GE(item->layoutX, bar->layoutX) << where;
                }
                StaffItem* next = item->NextBar();
                if (next && (IsNoteOrRestKind(item->kind) || item->GetNextInChord())) {
                    EXPECT_LT(item->layoutX, next->layoutX) << where;
                }
                if (item->kind == kStaffItemBar)
                    bar = item;
            }
        }

        // Every note of each staff is drawn once over the pages: a measure
        // left out or drawn again changes the count.
        const std::vector<DrawnHead> heads = HeadsAsPrinted(song);
        size_t drawn[2] = {0, 0};
        for (const DrawnHead& head : heads)
            ++drawn[head.staff];
        EXPECT_EQ(drawn[0], NotesOnStaff(xml, 1));
        EXPECT_EQ(drawn[1], NotesOnStaff(xml, 2));

        // Both staves have notes where each system starts: their first
        // heads stand one above the other.
        std::map<std::pair<int32_t, size_t>, double> first[2];
        for (const DrawnHead& head : heads) {
            auto [at, added] = first[head.staff].insert({{head.page, head.system}, head.x});
            if (!added)
                at->second = std::min(at->second, head.x);
        }
        EXPECT_EQ(first[0].size(), first[1].size());
        for (const auto& [system, x] : first[0]) {
            const auto lower = first[1].find(system);
            if (lower == first[1].end())
                continue;
            EXPECT_NEAR(lower->second, x, 2) << "page " << system.first << ", system " << system.second + 1;
        }
        notation.ClearSong();
    }
}
