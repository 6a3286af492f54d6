// Printing and page setup on the offscreen platform, printing to PDF files
// without a dialog: the page count and paper read back by pdfinfo, the
// printed page's extent by pdftoppm, ranges and copies, a cancelled print,
// a printer that cannot be drawn on, and page setup kept or cancelled.

#include "notation/ui/NotationView.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/PageSetupDialog.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/DrawnBoxes.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <QComboBox>
#include <QImage>
#include <QPrinter>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The value of a "Name:  value" line of pdfinfo's report.
std::string InfoField(const std::string& report, const std::string& name)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ":", 0) == 0) {
            const size_t start = line.find_first_not_of(' ', name.size() + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return {};
}

struct NotationViewPrinting : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {800, 600}});
    Song song;
    std::string folder = TestSupport::MakeTemporaryFolder("melvane-print");
    int dialogs = 0;

    NotationViewPrinting()
    {
        view->setNotation(&notation);
        // A score of 40 measures on two staves.
        std::string upper = "clef 4/4";
        std::string lower = "clef 4/4";
        for (int measure = 0; measure < 40; ++measure) {
            upper += " q@180 q@182 q@188 q@196 |";
            lower += " w@126 |";
        }
        for (const std::string& script : {upper, lower}) {
            Staff* staff = song.AddStaff(static_cast<int32_t>(song.staves.size()) * 150);
            TestSupport::WriteScore(*staff, script);
            staff->Reformat();
        }
        notation.SetSong(&song);
        song.RelayoutAll();
    }
    ~NotationViewPrinting() override
    {
        notation.ClearSong();
        view.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The print dialog's stand-in: prints to a PDF file of that name.
    std::string PrintToPdf(const std::string& name, int copies = 1, int from = 0, int to = 0)
    {
        const std::string path = folder + name + ".pdf";
        view->setPrintDialogRunner([&, path, copies, from, to](QPrinter& printer) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(path));
            printer.setCopyCount(copies);
            if (from > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            } else {
                printer.setPrintRange(QPrinter::AllPages);
            }
            return true;
        });
        view->print();
        return path;
    }
    // The boxes of one sheet of the song as the print draws it: the page
    // made current, each staff's segments opened afresh, the page moved up
    // by `shift`. The page's rectangle goes to `rect`.
    std::vector<TestSupport::DrawnBox> RecordSheet(Song& song, int32_t page, Platform::CGRect* rect, double shift = 0)
    {
        *rect = view->rectForPage(page);
        song.GoToPage(page);
        song.ResetStaffDrawState();
        Platform::RecordingContext context;
        context.SetDrawsPagesDirectly(true);
        Platform::ScopedCurrentContext current(&context);
        context.TranslateBy(0, -shift);
        bridge.setCurrentDrawingContext(&context);
        notation.DrawScore(page, *rect);
        bridge.setCurrentDrawingContext(nullptr);
        return TestSupport::DrawnBoxesOf(context);
    }
    // pdfimages' list of the images drawn in a PDF file, a row of columns
    // for each (page num type width height color comp bpc enc interp object ...).
    static std::vector<std::vector<std::string>> ImagesListed(const std::string& path)
    {
        std::vector<std::vector<std::string>> rows;
        const TestSupport::ToolRun images = TestSupport::RunTool("pdfimages -list '" + path + "'");
        EXPECT_EQ(images.status, 0);
        std::istringstream lines(images.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::vector<std::string> columns;
            for (std::string field; fields >> field;)
                columns.push_back(field);
            if (columns.size() < 11 || columns[0] == "page" || columns[0].rfind("---", 0) == 0)
                continue;
            rows.push_back(std::move(columns));
        }
        return rows;
    }
    // Draws each page of the song as the print draws it, checks that every
    // drawn box lies on the page, left of its right margin, and answers the
    // number of note heads drawn (by default the open ones only).
    size_t DrawPagesAsPrinted(Song& song, const std::vector<std::string>& heads = {"FON42.pdf"})
    {
        song.layout.printing = 1;
        size_t drawnHeads = 0;
        for (int32_t page = 1; page <= song.layout.pageCount; ++page) {
            Platform::CGRect rect;
            const std::vector<TestSupport::DrawnBox> boxes = RecordSheet(song, page, &rect);
            const double right = rect.size.width - song.GetRightMarginInView();
            for (const TestSupport::DrawnBox& box : boxes) {
                if (box.kind == TestSupport::DrawnBox::Kind::Text)
                    continue; // the part name stands in the left margin
                const std::string where =
                    "page " + std::to_string(page) + " " + box.what + TestSupport::Describe(box.ink);
                EXPECT_GE(box.ink.origin.x, 0) << where;
                EXPECT_GE(box.ink.origin.y, 0) << where;
                EXPECT_LE(TestSupport::Right(box.ink), right + 1) << where;
                EXPECT_LE(TestSupport::Bottom(box.ink), rect.size.height) << where;
            }
            for (const std::string& head : heads)
                drawnHeads += TestSupport::GlyphsNamed(boxes, head).size();
        }
        song.layout.printing = 0;
        return drawnHeads;
    }
    static std::string MissingTool()
    {
        for (const char* tool : {"pdfinfo", "pdftoppm"})
            if (!TestSupport::HasTool(tool))
                return std::string(tool) + " is not installed (Debian package poppler-utils)";
        return {};
    }
};

} // namespace

TEST_F(NotationViewPrinting, APrintSwitchesToPageViewAndPrintsEveryPageOnTheWholePaper)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    view->printInfo().setPageSize(QPageSize(QPageSize::Letter));
    ASSERT_EQ(song.layout.viewMode, 1);
    const std::string path = PrintToPdf("whole");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(song.layout.viewMode, 2) << "left in page view";
    ASSERT_GE(song.layout.pageCount, 2) << "the score needs more than one page";
    const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
    ASSERT_EQ(info.status, 0);
    EXPECT_EQ(InfoField(info.output, "Pages"), std::to_string(song.layout.pageCount));
    EXPECT_EQ(InfoField(info.output, "Page size").substr(0, 18), "612 x 792 pts (let") << info.output;
    EXPECT_FALSE(view->printing());
    EXPECT_EQ(song.layout.printing, 0);
    EXPECT_FLOAT_EQ(view->printCompensation(), 0.475f);
    EXPECT_EQ(bridge.CountOf("ShowSmallMessage"), 0u);
}

TEST_F(NotationViewPrinting, ThePrintedPageLiesInsideTheCentredNinetyFivePercent)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    view->printInfo().setPageSize(QPageSize(QPageSize::Letter));
    const std::string path = PrintToPdf("extent", 1, 1, 1);
    // 36 dots an inch: the letter page is 306 x 396 pixels.
    const TestSupport::ToolRun run =
        TestSupport::RunTool("pdftoppm -r 36 -gray -f 1 -l 1 '" + path + "' '" + folder + "page'");
    ASSERT_EQ(run.status, 0);
    std::string image;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pgm")
            image = entry.path().string();
    ASSERT_FALSE(image.empty());
    QImage page(QString::fromStdString(image));
    ASSERT_EQ(page.size(), QSize(306, 396));
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the page has music on it";
    // The 95 % page leaves 2.5 % of the paper at each side: 7.65 x 9.9 pixels.
    EXPECT_GE(left, 7);
    EXPECT_LE(right, 306 - 7);
    EXPECT_GE(top, 9);
    EXPECT_LE(bottom, 396 - 9);
    EXPECT_GT(right - left, 306 / 2) << "the staves run across most of the page";
}

TEST_F(NotationViewPrinting, EveryPrintedPageDrawsItsStaffLines)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    TestSupport::ServeBuiltGlyphs(bridge);
    // Four parts of one measure, opened in panorama: the first page printed
    // after the switch to page view, and the same page again as a second copy.
    const std::vector<uint8_t> xml = TestSupport::ReadFileBytes(
        TestSupport::TestDataFolder("musicxml-suite/xmlFiles") + "/41a-MultiParts-Partorder.xml");
    Song parts;
    ASSERT_TRUE(parts.ImportMusicXML(xml).HasSong());
    ASSERT_EQ(parts.staves.size(), 4u);
    notation.SetSong(&parts);
    parts.RelayoutAll();
    view->printInfo().setPageSize(QPageSize(QPageSize::A4));
    const std::string path = PrintToPdf("lines", 2);
    const TestSupport::ToolRun run = TestSupport::RunTool("pdftoppm -r 72 -gray '" + path + "' '" + folder + "lines'");
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> images;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pgm")
            images.push_back(entry.path().string());
    std::sort(images.begin(), images.end());
    ASSERT_EQ(images.size(), 2u);
    for (const std::string& file : images) {
        SCOPED_TRACE(file);
        // Rows of ink across a fifth of the paper are staff lines: four
        // staves of five (a line may take two rows).
        const QImage page(QString::fromStdString(file));
        int lineRows = 0;
        for (int y = 0; y < page.height(); ++y) {
            int ink = 0;
            for (int x = 0; x < page.width(); ++x)
                ink += qGray(page.pixel(x, y)) < 200 ? 1 : 0;
            lineRows += ink > page.width() / 5 ? 1 : 0;
        }
        EXPECT_GE(lineRows, 20);
    }
    notation.ClearSong();
}

TEST_F(NotationViewPrinting, AGlyphDrawnAgainAtItsSizeIsOneImageOfThePdf)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!TestSupport::HasTool("pdfimages"))
        GTEST_SKIP() << "pdfimages is not installed (Debian package poppler-utils)";
    TestSupport::ServeBuiltGlyphs(bridge);
    // 40 measures of four equal quarter notes over a whole note, on two sheets.
    view->printInfo().setPageSize(QPageSize(QPageSize::Letter));
    const std::string path = PrintToPdf("glyphs");
    ASSERT_GE(song.layout.pageCount, 2);

    // The glyphs the pages draw, as the recording back end sees the same
    // drawing: each glyph file at each size is one image to keep.
    std::set<std::string> kinds;
    size_t drawn = 0;
    song.layout.printing = 1;
    for (int32_t page = 1; page <= song.layout.pageCount; ++page) {
        Platform::CGRect rect;
        for (const TestSupport::DrawnBox& box : RecordSheet(song, page, &rect))
            if (box.kind == TestSupport::DrawnBox::Kind::Glyph) {
                ++drawn;
                std::ostringstream kind;
                kind << box.what << " " << box.box.size.width << "x" << box.box.size.height;
                kinds.insert(kind.str());
            }
    }
    song.layout.printing = 0;
    ASSERT_GT(drawn, 4 * kinds.size()) << "the score draws its glyphs again and again";

    // pdfimages lists each image drawn with the number of its object.
    size_t uses = 0;
    std::set<std::string> objects;
    for (const std::vector<std::string>& columns : ImagesListed(path))
        if (columns[2] == "image") {
            ++uses;
            objects.insert(columns[10]);
        }
    EXPECT_EQ(uses, drawn) << "every glyph drawn is on the paper";
    EXPECT_LE(objects.size(), kinds.size()) << "one image object for each glyph at each size";
    EXPECT_GT(objects.size(), 0u);
}

TEST_F(NotationViewPrinting, RangeAndCopiesComeFromThePrintDialog)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    struct Case {
        const char* name;
        int copies;
        int from;
        int to;
        int pages;
    } cases[] = {
        {"first", 1, 1, 1, 1},
        {"second_twice", 2, 2, 2, 2},
        {"past_the_end", 1, 2, 99, -1},   // -1: the page count less one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PrintToPdf(c.name, c.copies, c.from, c.to);
        const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
        ASSERT_EQ(info.status, 0);
        const int expected = c.pages < 0 ? song.layout.pageCount - 1 : c.pages;
        EXPECT_EQ(InfoField(info.output, "Pages"), std::to_string(expected));
    }
    int32_t first = 0;
    int32_t length = 0;
    EXPECT_TRUE(view->knowsPageRange(&first, &length));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(length, song.layout.pageCount);
}

TEST_F(NotationViewPrinting, ACancelledPrintStillRestoresTheView)
{
    view->setPrintDialogRunner([&](QPrinter&) {
        ++dialogs;
        EXPECT_TRUE(view->printing()) << "printing while the dialog runs";
        EXPECT_EQ(song.layout.printing, 1);
        return false;
    });
    view->print();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(view->printing());
    EXPECT_EQ(song.layout.printing, 0);
    EXPECT_EQ(song.layout.viewMode, 2);
    EXPECT_NEAR(view->width(), 1.2 * song.GetPageWidthAndZoom().width, 1.0);
    EXPECT_NEAR(view->height(), 1.5 * song.GetPageHeight(), 1.0);
    // A second completion finds no print to run.
    view->completePrinting();
    EXPECT_EQ(dialogs, 1);
}

TEST_F(NotationViewPrinting, APrinterThatCannotBeDrawnOnSaysSo)
{
    view->setPrintDialogRunner([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(folder + "no/such/folder/out.pdf"));
        return true;
    });
    view->print();
    ASSERT_EQ(bridge.CountOf("ShowSmallMessage"), 1u);
    EXPECT_EQ(bridge.CallsTo("ShowSmallMessage")[0].args[0], "The score could not be printed.");
    EXPECT_FALSE(view->printing());
}

TEST_F(NotationViewPrinting, WithoutASongNothingHappens)
{
    notation.ClearSong();
    bridge.SetCurrentSong(nullptr);
    view->setPrintDialogRunner([&](QPrinter&) { return ++dialogs, true; });
    view->print();
    view->doPageSetup();
    EXPECT_EQ(dialogs, 0);
    int32_t first = 7;
    int32_t length = 7;
    EXPECT_TRUE(view->knowsPageRange(&first, &length));
    EXPECT_EQ(first, 7) << "the range is left as it is";
}

TEST_F(NotationViewPrinting, PageSetupSetsPaperOrientationAndScaleOrKeepsThemWhenCancelled)
{
    view->printInfo().setPageSize(QPageSize(QPageSize::Letter));
    song.SetScaling(100);
    struct Case {
        const char* name;
        bool accept;
        int orientation;   // what the user picks: 0 portrait, 1 landscape
        int scale;
        int shownScale;    // what the dialog opens with
        int shownOrientation;
        int scaling;       // the song's afterwards
        int landscape;
    } cases[] = {
        {"A4 landscape at 80 %, accepted", true, 1, 80, 100, 0, 80, 1},
        // Cancelled: the song keeps its scale and orientation and takes the
        // paper of the settings.
        {"portrait at 50 %, cancelled", false, 0, 50, 80, 1, 80, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        song.layout.pageWidth = 100;
        song.layout.pageHeight = 100;
        view->setPageSetupRunner([&c](PageSetupDialog& dialog) {
            EXPECT_EQ(dialog.scaleBox()->value(), c.shownScale);
            EXPECT_EQ(dialog.orientationBox()->currentIndex(), c.shownOrientation);
            dialog.paperBox()->setCurrentIndex(dialog.paperBox()->findData(static_cast<int>(QPageSize::A4)));
            dialog.orientationBox()->setCurrentIndex(c.orientation);
            dialog.scaleBox()->setValue(c.scale);
            if (c.accept)
                dialog.accept();
            else
                dialog.reject();
        });
        view->doPageSetup();
        EXPECT_EQ(song.layout.scaling, c.scaling);
        EXPECT_EQ(song.layout.landscape, c.landscape);
        EXPECT_NEAR(song.layout.pageWidth, 842, 1);
        EXPECT_NEAR(song.layout.pageHeight, 595, 1);
        EXPECT_NEAR(view->getPaperSizeFromSetup().width, 842, 1);
    }
}

TEST(PageSetupDialogTest, AScaleOfZeroShowsAsOneHundredAndAnUnlistedPaperIsKept)
{
    QPageLayout layout(QPageSize(QSizeF(100, 200), QPageSize::Point, "Odd"), QPageLayout::Portrait, QMarginsF());
    PageSetupDialog dialog(layout, 0);
    EXPECT_EQ(dialog.scale(), 100);
    EXPECT_EQ(dialog.paperBox()->currentText(), "Odd");
    EXPECT_EQ(dialog.pageLayout().fullRectPoints().size(), QSizeF(100, 200));
    dialog.orientationBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog.pageLayout().fullRectPoints().size(), QSizeF(200, 100));
}

namespace {

// A song in 2/4 of one half note in octave 5 a measure, each measure
// opening with its own key: `fifthsOf` and `stepOf` (the step and alter
// elements) take the measure's number.
std::string SongOfKeys(int measures, int (*fifthsOf)(int), std::string (*stepOf)(int))
{
    std::string body;
    for (int m = 1; m <= measures; ++m) {
        body += "<measure number=\"" + std::to_string(m) + "\"><attributes>"
                + (m == 1 ? std::string("<divisions>1</divisions>") : std::string()) + "<key><fifths>"
                + std::to_string(fifthsOf(m)) + "</fifths></key>"
                + (m == 1 ? "<time><beats>2</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line>"
                            "</clef>"
                          : "")
                + "</attributes>\n<note><pitch>" + stepOf(m)
                + "<octave>5</octave></pitch><duration>2</duration><type>half</type></note></measure>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
           "<score-part id=\"P1\"><part-name>Keys</part-name></score-part>\n</part-list>\n<part id=\"P1\">\n"
           + body + "</part>\n</score-partwise>\n";
}

// A long song whose measures change key each time, up to seven sharps and
// flats, each with a note that needs an accidental: wide system headers and
// wide measures.
std::string KeyChangingSong(int measures)
{
    return SongOfKeys(
        measures, [](int m) { return (m * 5) % 15 - 7; },
        [](int m) { return "<step>C</step><alter>" + std::to_string(m % 2 ? 1 : -1) + "</alter>"; });
}

// A song of a few systems whose every measure changes to a key of six or
// seven sharps or flats, so that each system header and each measure is
// wide and the key that opens a system differs from the one the system
// before ends in: a header measured with the wrong key pushes the system's
// last measure past the page's right edge, and the page then loses it.
std::string WideKeysSong()
{
    return SongOfKeys(
        24, [](int m) { return m % 4 == 1 ? 7 : m % 4 == 2 ? -7 : m % 4 == 3 ? 6 : -6; },
        [](int) { return std::string("<step>F</step>"); });
}

std::vector<int32_t> SystemStarts(const Song& song)
{
    return std::vector<int32_t>(song.layout.systemStarts.begin(), song.layout.systemStarts.end());
}

} // namespace

TEST_F(NotationViewPrinting, APrintLaysTheSongOutOnThePaperAndEveryDrawnBoxStaysOnItsPage)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    TestSupport::ServeBuiltGlyphs(bridge);
    Song keys;
    const std::string xml = KeyChangingSong(120);
    ASSERT_TRUE(keys.ImportMusicXML(std::vector<uint8_t>(xml.begin(), xml.end())).HasSong());
    notation.SetSong(&keys);
    keys.RelayoutAll();
    view->printInfo().setPageSize(QPageSize(QPageSize::A4));
    const std::string path = PrintToPdf("keys");
    ASSERT_GE(keys.layout.pageCount, 1);
    const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
    ASSERT_EQ(info.status, 0);
    EXPECT_EQ(InfoField(info.output, "Pages"), std::to_string(keys.layout.pageCount));
    EXPECT_EQ(InfoField(info.output, "Page size").substr(0, 16), "595 x 842 pts (A") << info.output;
    EXPECT_GE(keys.layout.pageCount, 2) << "a song of several pages";

    // The glyphs are in the file losslessly: no image is a JPEG (DCT) one.
    if (TestSupport::HasTool("pdfimages")) {
        int listed = 0;
        for (const std::vector<std::string>& columns : ImagesListed(path)) {
            ++listed;
            EXPECT_NE(columns[8], "jpeg") << columns[10];
        }
        EXPECT_GT(listed, 120) << "every note head and sign is an image";
    }

    // The page view keeps the printed layout: the song has the paper's size.
    EXPECT_NEAR(keys.layout.pageWidth, 595.3, 0.5);
    const std::vector<int32_t> printed = SystemStarts(keys);
    keys.RelayoutAll();
    EXPECT_EQ(SystemStarts(keys), printed);

    // Each page as the print draws it: every box on the page, left of the
    // right margin, and every measure's note drawn once.
    const size_t heads = DrawPagesAsPrinted(keys);
    EXPECT_EQ(heads, 120u);
    notation.ClearSong();
}

namespace {

// The number of pitched notes of a MusicXML text, counted on the text.
size_t PitchedNotesOf(const std::string& xml)
{
    size_t count = 0;
    for (size_t at = xml.find("<pitch>"); at != std::string::npos; at = xml.find("<pitch>", at + 1))
        ++count;
    return count;
}

std::string FortyKeyChanges()
{
    return KeyChangingSong(40);
}

struct PrintedSource {
    const char* name;
    const char* folder; // under the outside test material; empty: `made` makes the song
    const char* file;
    std::string (*made)() = nullptr;
};

struct PrintCase {
    PrintedSource source;
    float zoom;
};

std::string PrintCaseName(const ::testing::TestParamInfo<PrintCase>& info)
{
    return std::string(info.param.source.name) + "AtZoom" + std::to_string(static_cast<int>(info.param.zoom * 100));
}

struct PrintAtAnyZoom : NotationViewPrinting, ::testing::WithParamInterface<PrintCase> {
    // The song's text, or empty when its folder is absent.
    std::string SourceText() const
    {
        const PrintedSource& source = GetParam().source;
        if (!*source.folder)
            return source.made();
        const std::vector<uint8_t> bytes =
            TestSupport::ReadFileBytes(TestSupport::TestDataFolder(source.folder) + "/" + source.file);
        return std::string(bytes.begin(), bytes.end());
    }
    // Opens the text at the screen zoom, prints it on A4 (after `before`
    // when given) and answers the printed line breaks.
    std::vector<int32_t> PrintAt(Song& printed, const std::string& xml, float zoom, const char* name,
                                 std::optional<QPageSize::PageSizeId> before = std::nullopt)
    {
        bridge.Script("GetZoomFactor", zoom);
        EXPECT_TRUE(printed.ImportMusicXML(std::vector<uint8_t>(xml.begin(), xml.end())).HasSong());
        notation.SetSong(&printed);
        printed.RelayoutAll();
        if (before) {
            view->printInfo().setPageSize(QPageSize(*before));
            PrintToPdf(std::string(name) + "-before");
        }
        view->printInfo().setPageSize(QPageSize(QPageSize::A4));
        PrintToPdf(name);
        return SystemStarts(printed);
    }
};

} // namespace

TEST_P(PrintAtAnyZoom, EveryNoteIsPrintedOnceInsideItsPageWhateverTheScreenZoom)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    if (*GetParam().source.folder)
        SKIP_WITHOUT_TESTDATA(GetParam().source.folder);
    TestSupport::ServeBuiltGlyphs(bridge);
    const std::string xml = SourceText();
    ASSERT_FALSE(xml.empty()) << GetParam().source.file;
    const float zoom = GetParam().zoom;

    // The breaks at 100 %, the same song printed at this zoom, and printed
    // at this zoom after a print on Letter: all the same.
    Song atOne;
    const std::vector<int32_t> expected = PrintAt(atOne, xml, 1.0f, "one");
    Song afterLetter;
    EXPECT_EQ(PrintAt(afterLetter, xml, zoom, "letter", QPageSize::Letter), expected) << "Letter, then A4";
    Song song;
    const std::string path = folder + "song.pdf";
    EXPECT_EQ(PrintAt(song, xml, zoom, "song"), expected);

    // The page view keeps the printed breaks, and the file has its pages.
    song.RelayoutAll();
    EXPECT_EQ(SystemStarts(song), expected) << "page view after the print";
    const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
    ASSERT_EQ(info.status, 0);
    EXPECT_EQ(InfoField(info.output, "Pages"), std::to_string(song.layout.pageCount));

    // Each page as the print draws it: every box inside the page, left of
    // its right margin, and every note head once.
    const size_t heads = DrawPagesAsPrinted(song);
    EXPECT_EQ(heads, PitchedNotesOf(xml));
    notation.ClearSong();
}

namespace {

constexpr PrintedSource kKeyChanges{"KeyChanges", "", "", FortyKeyChanges};
constexpr PrintedSource kWideKeys{"WideKeys", "", "", WideKeysSong};
constexpr PrintedSource kSuiteKeys{"SuiteKeySignatures", "musicxml-suite/xmlFiles", "13a-KeySignatures.xml"};

} // namespace

INSTANTIATE_TEST_SUITE_P(Zooms, PrintAtAnyZoom,
                         ::testing::Values(PrintCase{kKeyChanges, 0.6f}, PrintCase{kKeyChanges, 1.0f},
                                           PrintCase{kKeyChanges, 1.63f}, PrintCase{kWideKeys, 0.6f},
                                           PrintCase{kWideKeys, 1.0f}, PrintCase{kWideKeys, 1.63f},
                                           PrintCase{kSuiteKeys, 0.6f},
                                           PrintCase{kSuiteKeys, 1.0f}, PrintCase{kSuiteKeys, 1.63f}),
                         PrintCaseName);

namespace {

// A staff's five lines as the recording back end gives them: one stroked
// path 48 units tall across the system.
bool IsStaffLines(const TestSupport::DrawnBox& box)
{
    return box.kind == TestSupport::DrawnBox::Kind::Stroke && box.points.size() == 10 && box.ink.size.width > 100 &&
           std::abs(box.ink.size.height - 49) < 1;
}

} // namespace

namespace {

// Every part's one measure written `count` times: the signs and the final
// bar line only where the part opens and ends.
std::string RepeatEachPartsMeasure(const std::string& xml, int count)
{
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t open = xml.find("<measure", at);
        if (open == std::string::npos)
            break;
        const size_t close = xml.find("</measure>", open);
        const std::string measure = xml.substr(open, close + 10 - open);
        out += xml.substr(at, open - at);
        const size_t bodyStart = measure.find('>') + 1;
        std::string body = measure.substr(bodyStart, measure.size() - 10 - bodyStart);
        const auto cut = [](std::string text, const std::string& tag) {
            const size_t from = text.find("<" + tag + ">") == std::string::npos ? text.find("<" + tag + " ")
                                                                                 : text.find("<" + tag + ">");
            if (from == std::string::npos)
                return text;
            const size_t to = text.find("</" + tag + ">", from) + tag.size() + 3;
            return text.erase(from, to - from);
        };
        const std::string bare = cut(cut(body, "attributes"), "barline");
        for (int m = 1; m <= count; ++m) {
            std::string text = m == 1 ? cut(body, "barline") : m == count ? cut(body, "attributes") : bare;
            out += "<measure number=\"" + std::to_string(m) + "\">" + text + "</measure>";
        }
        at = close + 10;
    }
    return out + xml.substr(at);
}

// The texts of the file's <part-name> elements.
std::vector<std::string> PartNamesOf(const std::string& xml)
{
    std::vector<std::string> names;
    const std::string open = "<part-name>", close = "</part-name>";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t from = at + open.size();
        names.push_back(xml.substr(from, xml.find(close, from) - from));
    }
    return names;
}

// The lines of text poppler reads inside a rectangle of a PDF page, in
// points from the paper's top left, each trimmed.
std::vector<std::string> TextLinesIn(const std::string& path, int page, double top, double bottom, double width)
{
    const int y = static_cast<int>(std::ceil(top));
    const int height = static_cast<int>(std::floor(bottom)) - y;
    const std::string command = "pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " -x 0 -y " + std::to_string(y) + " -W " + std::to_string(static_cast<int>(width)) +
                                " -H " + std::to_string(std::max(height, 1)) + " '" + path + "' -";
    const TestSupport::ToolRun run = TestSupport::RunTool(command);
    EXPECT_EQ(run.status, 0) << command;
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        // Words far apart on one line (two names side by side) stay apart.
        size_t start = line.find_first_not_of(" \f");
        while (start != std::string::npos) {
            size_t end = line.find("   ", start);
            lines.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            while (!lines.back().empty() && lines.back().back() == ' ')
                lines.back().pop_back();
            start = end == std::string::npos ? end : line.find_first_not_of(" \f", end);
        }
    }
    return lines;
}

} // namespace

struct TallScore {
    int measures;  // each part's one measure written this many times
    bool severalPages;
};

TEST_F(NotationViewPrinting, ASystemTallerThanThePageGoesOnOverTheNextSheetsWithEveryStaff)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!TestSupport::HasTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed (Debian package poppler-utils)";
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    TestSupport::ServeBuiltGlyphs(bridge);
    const std::vector<uint8_t> bytes =
        TestSupport::ReadFileBytes(TestSupport::TestDataFolder("musicxml-suite/xmlFiles") + "/41c-StaffGroups.xml");
    const std::string suiteFile(bytes.begin(), bytes.end());
    const std::vector<std::string> partNames = PartNamesOf(suiteFile);
    ASSERT_EQ(partNames.size(), 28u);
    // 28 parts on 30 staves: one system far taller than an A4 page; written
    // 24 times over, one such system on each of several pages.
    for (const TallScore row : {TallScore{1, false}, TallScore{24, true}}) {
        SCOPED_TRACE(std::to_string(row.measures) + " measures");
        const std::string xml = RepeatEachPartsMeasure(suiteFile, row.measures);
        Song orchestra;
        ASSERT_TRUE(orchestra.ImportMusicXML(std::vector<uint8_t>(xml.begin(), xml.end())).HasSong());
        ASSERT_EQ(orchestra.staves.size(), 30u);
        notation.SetSong(&orchestra);
        orchestra.RelayoutAll();
        const int32_t scaling = orchestra.GetScalingPercent();
        view->printInfo().setPageSize(QPageSize(QPageSize::A4));
        const std::string path = PrintToPdf("orchestra" + std::to_string(row.measures));
        EXPECT_EQ(orchestra.GetScalingPercent(), scaling);
        EXPECT_NEAR(orchestra.layout.pageHeight, 841.9, 0.5) << "the page keeps the paper's size";
        const int32_t pages = orchestra.layout.pageCount;
        if (row.severalPages) {
            ASSERT_GE(pages, 3);
        } else {
            ASSERT_EQ(pages, 1);
        }
        const int32_t systems = orchestra.GetPageLastDrawnSystem(pages) + 1;

        // The sheets: the first page's over again for every page, and the
        // file holds exactly those.
        const std::vector<NotationView::PrintSheet> sheets = view->printSheets();
        std::vector<NotationView::PrintSheet> firstPage;
        for (const NotationView::PrintSheet& sheet : sheets)
            if (sheet.page == 1)
                firstPage.push_back(sheet);
        EXPECT_GE(firstPage.size(), 2u) << "the system goes on over a second sheet";
        ASSERT_EQ(sheets.size(), firstPage.size() * static_cast<size_t>(pages)) << "as many sheets on every page";
        for (size_t i = 0; i < sheets.size(); ++i) {
            const NotationView::PrintSheet& model = firstPage[i % firstPage.size()];
            EXPECT_EQ(sheets[i].page, static_cast<int32_t>(i / firstPage.size()) + 1) << i;
            EXPECT_EQ(sheets[i].top, model.top) << "sheet " << i + 1 << " laid out as page 1's";
            EXPECT_EQ(sheets[i].shift, model.shift) << "sheet " << i + 1;
        }
        const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
        ASSERT_EQ(info.status, 0);
        EXPECT_EQ(InfoField(info.output, "Pages"), std::to_string(sheets.size()));

        // Every sheet drawn as the print draws it: each staff lies wholly inside
        // the band of one sheet and on its paper, or wholly outside the band;
        // every sheet carries staves, and each page's first staff stands where
        // page 1's does.
        orchestra.layout.printing = 1;
        size_t shown = 0;
        std::vector<double> pageTops(static_cast<size_t>(pages) + 1, -1);
        for (size_t i = 0; i < sheets.size(); ++i) {
            const NotationView::PrintSheet& sheet = sheets[i];
            Platform::CGRect rect;
            const std::vector<TestSupport::DrawnBox> boxes = RecordSheet(orchestra, sheet.page, &rect, sheet.shift);
            const double top = sheet.top - sheet.shift;
            const double bottom = std::min<double>(sheet.bottom - sheet.shift, rect.size.height);
            size_t onSheet = 0;
            for (const TestSupport::DrawnBox& box : boxes) {
                if (!IsStaffLines(box))
                    continue;
                const std::string where = "sheet " + std::to_string(i + 1) + TestSupport::Describe(box.ink);
                const bool inside = box.ink.origin.y >= top && TestSupport::Bottom(box.ink) <= bottom;
                const bool outside = TestSupport::Bottom(box.ink) <= top || box.ink.origin.y >= bottom;
                EXPECT_TRUE(inside || outside) << "a staff cut by the sheet's edge: " << where;
                if (inside) {
                    ++onSheet;
                    EXPECT_GE(box.ink.origin.y, 0) << where;
                }
                double& pageTop = pageTops[static_cast<size_t>(sheet.page)];
                pageTop = pageTop < 0 ? box.ink.origin.y : std::min(pageTop, box.ink.origin.y);
            }
            EXPECT_GT(onSheet, 0u) << "sheet " << i + 1 << " of " << sheets.size() << " carries no staff";
            shown += onSheet;
        }
        orchestra.layout.printing = 0;
        EXPECT_EQ(shown, 30u * static_cast<size_t>(systems)) << "every staff of every system printed once";
        for (int32_t page = 2; page <= pages; ++page)
            EXPECT_EQ(pageTops[static_cast<size_t>(page)], pageTops[1]) << "page " << page << " starts as page 1";

        // On paper, as poppler reads each sheet inside its band: the first
        // system names every part once, the piano's two staves once.
        const Platform::CGRect page = view->rectForPage(1);
        const double paperHeight = 841.89, paperWidth = 595.28;
        const double factor = 0.95 * paperHeight / page.size.height;
        const double margin = (paperHeight - page.size.height * factor) / 2;
        std::vector<std::string> read;
        for (size_t i = 0; i < firstPage.size(); ++i) {
            const NotationView::PrintSheet& sheet = firstPage[i];
            const double bottom = std::min<double>(sheet.bottom - sheet.shift, page.size.height);
            for (const std::string& line : TextLinesIn(path, static_cast<int>(i) + 1,
                                                       margin + (sheet.top - sheet.shift) * factor,
                                                       margin + bottom * factor, paperWidth))
                read.push_back(line);
        }
        for (const std::string& name : partNames)
            EXPECT_EQ(std::count(read.begin(), read.end(), name), 1) << "\"" << name << "\" on the sheets of page 1";

        // The page view is as tall as the lowest staff drawn on screen, on
        // every page, and each page's first staff stands where page 1's does.
        double lowest = 0;
        double firstTop = -1;
        for (int32_t shownPage = 1; shownPage <= pages; ++shownPage) {
            orchestra.GoToPage(shownPage);
            Platform::RecordingContext context;
            Platform::ScopedCurrentContext current(&context);
            bridge.setCurrentDrawingContext(&context);
            notation.Draw({{0, 0}, {view->width() * 1.0, view->height() * 1.0}});
            bridge.setCurrentDrawingContext(nullptr);
            // On screen a staff's silent end goes on in blue: a staff is its lines' height.
            std::set<double> staves;
            for (const TestSupport::DrawnBox& box : TestSupport::DrawnBoxesOf(context))
                if (IsStaffLines(box)) {
                    staves.insert(box.ink.origin.y);
                    lowest = std::max(lowest, TestSupport::Bottom(box.ink));
                }
            EXPECT_EQ(staves.size(), 30u) << "page " << shownPage;
            if (!staves.empty()) {
                if (firstTop < 0)
                    firstTop = *staves.begin();
                EXPECT_EQ(*staves.begin(), firstTop) << "page " << shownPage << " on screen starts as page 1";
            }
        }
        EXPECT_GT(view->height(), lowest) << "the view after the print";
        EXPECT_GT(notation.GetContentSize().height, lowest);
        notation.ClearSong();
    }
}


// A grand staff whose bass ends long before the treble: in the systems
// where the bass has nothing, the brace, the start bar and nothing else
// reach down into the bass's empty place.
TEST_F(NotationViewPrinting, ABraceJoinsOnlyTheStavesDrawnInItsSystem)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    TestSupport::ServeBuiltGlyphs(bridge);
    constexpr uint32_t kBraceStarts = 1u << 3, kBraceEnds = 1u << 4;
    Song piano;
    std::string treble = "clef 4/4", bass = "clef 4/4";
    for (int measure = 0; measure < 21; ++measure)
        treble += " q@180 q@182 q@188 q@196 |";
    for (int measure = 0; measure < 4; ++measure)
        bass += " w@126 |";
    Staff* upper = piano.AddStaff(0);
    Staff* lower = piano.AddStaff(150);
    TestSupport::WriteScore(*upper, treble);
    TestSupport::WriteScore(*lower, bass);
    upper->Reformat();
    lower->Reformat();
    upper->connections |= kBraceStarts;
    lower->connections |= kBraceEnds;
    notation.SetSong(&piano);
    piano.RelayoutAll();
    view->printInfo().setPageSize(QPageSize(QPageSize::A4));
    const std::string path = PrintToPdf("piano");
    ASSERT_EQ(piano.layout.viewMode, 2);
    ASSERT_TRUE(lower->lastItem);
    const int32_t bassEnds = lower->lastItem->systemIndex;
    ASSERT_GE(static_cast<int32_t>(upper->systemBreakCount), bassEnds + 2) << "the treble goes on over several systems";
    const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
    ASSERT_EQ(info.status, 0);

    piano.layout.printing = 1;
    size_t braces = 0;
    for (int32_t page = 1; page <= piano.layout.pageCount; ++page) {
        Platform::CGRect rect;
        const std::vector<TestSupport::DrawnBox> boxes = RecordSheet(piano, page, &rect);
        const int32_t first = piano.GetPageFirstSystem(page);
        const int32_t last = piano.GetPageLastDrawnSystem(page);
        for (int32_t system = first; system <= last; ++system) {
            const double top = piano.GetSystemTop(system);
            // The bass's five lines in this system, and the treble's.
            const double bassTop = top + lower->yPosition - 91, bassBottom = top + lower->yPosition - 43;
            const double trebleTop = top + upper->yPosition - 91, trebleBottom = top + upper->yPosition - 43;
            for (const TestSupport::DrawnBox& box : boxes) {
                const double middle = box.ink.origin.y + box.ink.size.height / 2;
                const bool brace = box.kind == TestSupport::DrawnBox::Kind::Glyph &&
                                   box.what >= "FON219.pdf" && box.what <= "FON222.pdf";
                const std::string where =
                    "page " + std::to_string(page) + " system " + std::to_string(system) + " " + box.what +
                    TestSupport::Describe(box.ink);
                if (system <= bassEnds) {
                    // Both staves drawn: the brace runs from the treble's top to the bass's bottom.
                    if (brace && middle > trebleTop - 10 && middle < bassBottom + 10) {
                        ++braces;
                        EXPECT_GE(box.ink.origin.y, trebleTop - 10) << where;
                        EXPECT_LE(TestSupport::Bottom(box.ink), bassBottom + 10) << where;
                    }
                    continue;
                }
                if (middle < trebleTop - 60 || middle > bassBottom + 10)
                    continue;  // another system's
                EXPECT_FALSE(brace) << "a brace where only the treble is drawn: " << where;
                EXPECT_FALSE(middle > bassTop - 5 && box.ink.origin.y > trebleBottom + 20)
                    << "drawn where the bass has no measures: " << where;
                EXPECT_FALSE(box.ink.origin.y < trebleBottom && TestSupport::Bottom(box.ink) > bassTop)
                    << "reaches from the treble down to the bass: " << where;
            }
        }
    }
    piano.layout.printing = 0;
    EXPECT_EQ(braces, 5u * static_cast<size_t>(bassEnds + 1)) << "a brace of five pieces where the bass is drawn";
    notation.ClearSong();
}

namespace {

// A score of `parts` parts, treble and bass in turn, of `measures`
// measures in 4/4: in each, voice 1 four quarters stem up over voice 2's
// two halves stem down, the bass's voice 2 on ledger lines below its staff.
std::string TwoVoicePartsSong(int parts, int measures)
{
    const auto note = [](const char* step, int octave, int duration, const char* type, int voice) {
        return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
               "</octave></pitch><duration>" + std::to_string(duration) + "</duration><voice>" +
               std::to_string(voice) + "</voice><type>" + type + "</type><stem>" + (voice == 1 ? "up" : "down") +
               "</stem></note>";
    };
    std::string list, body;
    for (int p = 1; p <= parts; ++p) {
        const std::string id = "P" + std::to_string(p);
        const bool bass = p % 2 == 0;
        list += "<score-part id=\"" + id + "\"><part-name>Part " + std::to_string(p) + "</part-name></score-part>\n";
        body += "<part id=\"" + id + "\">\n";
        for (int m = 1; m <= measures; ++m) {
            body += "<measure number=\"" + std::to_string(m) + "\">";
            if (m == 1)
                body += std::string("<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                                    "</time><clef><sign>") +
                        (bass ? "F</sign><line>4" : "G</sign><line>2") + "</line></clef></attributes>";
            for (const char* step : {"C", "E", "G", "E"})
                body += note(step, bass ? 3 : 5, 1, "quarter", 1);
            body += "<backup><duration>4</duration></backup>";
            body += bass ? note("E", 1, 2, "half", 2) + note("C", 1, 2, "half", 2)
                         : note("A", 3, 2, "half", 2) + note("F", 3, 2, "half", 2);
            body += "</measure>\n";
        }
        body += "</part>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n" + list +
           "</part-list>\n" + body + "</score-partwise>\n";
}

struct PagedScore {
    const char* name;
    int parts;     // 0: the fixture's own two staves
    int measures;
};

} // namespace

TEST_F(NotationViewPrinting, EverySystemOfAPageEndsOnItsSheetWithTheNotesBelowItsLowestStaff)
{
    if (const std::string missing = MissingTool(); !missing.empty())
        GTEST_SKIP() << missing;
    TestSupport::ServeBuiltGlyphs(bridge);
    for (const PagedScore row : {PagedScore{"fixture", 0, 40}, PagedScore{"piano", 2, 48},
                                 PagedScore{"piano-long", 2, 90}, PagedScore{"sextet", 6, 30},
                                 PagedScore{"nonet", 9, 24}}) {
        SCOPED_TRACE(row.name);
        Song imported;
        Song& score = row.parts == 0 ? song : imported;
        // The fixture's script-written staves draw no note head glyphs: its
        // row checks the boxes only.
        std::optional<size_t> notes;
        if (row.parts != 0) {
            const std::string xml = TwoVoicePartsSong(row.parts, row.measures);
            notes = PitchedNotesOf(xml);
            ASSERT_TRUE(imported.ImportMusicXML(std::vector<uint8_t>(xml.begin(), xml.end())).HasSong());
            notation.SetSong(&imported);
            imported.RelayoutAll();
        }
        view->printInfo().setPageSize(QPageSize(QPageSize::A4));
        const std::string path = PrintToPdf(row.name);
        const int32_t pages = score.layout.pageCount;
        ASSERT_GE(pages, 2) << "a score of several pages";
        // Every page fits its paper: one sheet each, and the file has them.
        const std::vector<NotationView::PrintSheet> sheets = view->printSheets();
        EXPECT_EQ(sheets.size(), static_cast<size_t>(pages)) << "a page that overruns its paper goes on over a sheet";
        const TestSupport::ToolRun info = TestSupport::RunTool("pdfinfo '" + path + "'");
        ASSERT_EQ(info.status, 0);
        EXPECT_EQ(InfoField(info.output, "Pages"), std::to_string(sheets.size()));
        // Every box of every page inside its paper (the lowest staff's
        // ledger lines too), every note head printed once.
        const size_t heads = DrawPagesAsPrinted(score, {"FON42.pdf", "FON43.pdf"});
        if (notes) {
            EXPECT_EQ(heads, *notes);
        }
        if (row.parts != 0)
            notation.SetSong(&song);
    }
    notation.ClearSong();
}
