// The page pass of a staff: systems walked down a page, page start items
// moving on, the results the page view reads, staff-line segments, the
// blue continuation staves, measure numbers at line starts and the beat
// positions of each system, read back from a recording context.

#include "tests/support/TestPaths.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/ContactSheet.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordedPaths.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::PathPoints;

namespace {

using Colour = std::array<double, 4>;
constexpr Colour kBlack = {0, 0, 0, 1};
constexpr Colour kBlue = {0, 0, 1, 0.5};

// Page view at zoom 1: page height 1584, margin Li 72, system extent W 1080.
// Staff y 200, so B = 37; system 0's top is 100, so its lines lie at 209 to 257.
struct StaffPageDrawing : TestSupport::StaffFixture {
    Platform::RecordingContext context;
    const Platform::CGRect dirty = Platform::MakeCGRect(0, 0, 1000, 1000);
    std::vector<StaffItem*> items;

    StaffPageDrawing()
    {
        song.layout.viewMode = kPageView;
        staff->yPosition = 200;
        bridge.setCurrentDrawingContext(&context);
    }
    ~StaffPageDrawing() override { bridge.setCurrentDrawingContext(nullptr); }

    // The script's items at x 20, 60, 100 ..., each on its own beat from 1,
    // with the flags given per item index; the systems' heights last, since
    // indexing the chain may rebuild the song's lists.
    void Lay(const std::string& script, std::vector<std::pair<size_t, uint32_t>> flagged,
             std::vector<int32_t> heights, std::vector<int32_t> pageFirsts = {0})
    {
        items = Write(script);
        for (auto [index, bits] : flagged)
            items.at(index)->flags |= bits;
        staff->ReindexItems();
        for (size_t i = 0; i < items.size(); ++i) {
            items[i]->layoutX = static_cast<int32_t>(20 + 40 * i);
            items[i]->beatNumber = static_cast<int16_t>(i + 1);
        }
        song.layout.systemHeights = std::move(heights);
        song.layout.pageFirstSystems = std::move(pageFirsts);
        ShowPage(1);
    }
    void ShowPage(int32_t page)
    {
        song.layout.currentPage = page;
        song.layout.drawingSystemIndex = song.GetCurrentPageFirstSystem();
        song.ResetStaffDrawState();
        song.SetPageStartItems();
    }
    uint8_t DrawSystem(int32_t system)
    {
        context.Clear();
        bridge.ClearCalls();
        song.layout.drawingSystemIndex = system;
        return staff->DrawPage(dirty);
    }
    struct Stroke {
        PathPoints points;
        Colour colour;
    };
    std::vector<Stroke> Strokes() const
    {
        std::vector<PathPoints> paths = TestSupport::PathsOf(context).strokes;
        std::vector<Platform::RecordedCall> calls = context.CallsNamed("StrokePath");
        std::vector<Stroke> strokes;
        for (size_t i = 0; i < paths.size() && i < calls.size(); ++i)
            strokes.push_back({paths[i], calls[i].state.stroke});
        return strokes;
    }
    // The strokes that are staff lines: five (or one) horizontal lines with
    // the top one at base + 72.
    std::vector<Stroke> StaffLines(double base) const
    {
        std::vector<Stroke> found;
        for (const Stroke& s : Strokes()) {
            if (s.points.size() != 10 && s.points.size() != 2)
                continue;
            const double firstY = s.points.size() == 10 ? base + 72 : base + 96;
            if (s.points[0].second == firstY && s.points[1].second == firstY)
                found.push_back(s);
        }
        return found;
    }
};

PathPoints Lines(double from, double to, double base)
{
    PathPoints points;
    for (int line = 0; line < 5; ++line) {
        points.push_back({from, base + 72 + 12 * line});
        points.push_back({to, base + 72 + 12 * line});
    }
    return points;
}

} // namespace

TEST_F(StaffPageDrawing, SystemsOfTwoPagesFollowTheBreaks)
{
    // Bar 2 ends system 0, bar 5 ends system 1 and page 1; bar 8 is the last item.
    Lay("q q | q q | q q |", {{2, kItemSystemStart}, {5, kItemSystemStart | kItemPageStart}}, {100, 200, 200, 200},
        {0, 2});
    ASSERT_EQ(staff->systemBreaks.size(), 3u);
    EXPECT_EQ(staff->currentPageItem, nullptr);

    EXPECT_EQ(DrawSystem(0), Staff::kPageSystemBreak);
    EXPECT_EQ(staff->currentPageItem, items[2]);
    EXPECT_EQ(staff->pageXShift, 0);
    // The bar at the break has items after it: it stands at the right edge,
    // and the lines run to the system's end.
    EXPECT_EQ(staff->lineStarts, std::vector<int32_t>{72});
    ASSERT_EQ(StaffLines(137).size(), 1u);
    EXPECT_EQ(StaffLines(137)[0].points, Lines(72, 1151, 137));
    EXPECT_EQ(StaffLines(137)[0].colour, kBlack);
    for (size_t i = 0; i <= 2; ++i) {
        EXPECT_EQ(items[i]->systemHeight, 100) << i;
        EXPECT_EQ(items[i]->systemIndex, 0) << i;
    }

    // System 1 starts after the break; its first item's x is the shift.
    EXPECT_EQ(DrawSystem(1), Staff::kPageEnded) << "flag 18 ends the page even though items follow";
    EXPECT_EQ(staff->currentPageItem, items[5]);
    EXPECT_EQ(staff->pageXShift, items[3]->layoutX);
    EXPECT_EQ(items[3]->systemHeight, 300);
    EXPECT_EQ(items[3]->systemIndex, 1);
    EXPECT_EQ(items[6]->systemHeight, 0) << "nothing after the page's end is drawn";
    ASSERT_EQ(StaffLines(337).size(), 1u);
    EXPECT_EQ(StaffLines(337)[0].points, Lines(72, 1151, 337));

    // Page 2 begins at its page start item; the items run out there.
    ShowPage(2);
    EXPECT_EQ(staff->currentPageItem, items[5]);
    EXPECT_EQ(DrawSystem(2), Staff::kPageEnded);
    EXPECT_EQ(staff->currentPageItem, items[8]);
    EXPECT_EQ(items[6]->systemIndex, 2);
    // Nothing is left for a further system.
    EXPECT_EQ(DrawSystem(3), Staff::kPageNothingMore);
    EXPECT_EQ(staff->currentPageItem, items[8]);
}

TEST_F(StaffPageDrawing, LastItemFitsOrGoesToTheRightEdge)
{
    struct Case {
        int32_t barX;
        bool pushed;
    } cases[] = {{100, false}, {1079, true}, {5000, true}};
    for (const Case& c : cases) {
        staff->ClearItems();
        Lay("q q |", {{2, kBarSegmentEnd}}, {100});
        items[2]->layoutX = c.barX;
        const int32_t w = items[2]->GetDrawWidth();
        EXPECT_EQ(DrawSystem(0), Staff::kPageEnded) << c.barX;
        const int32_t x = c.pushed ? 1080 - w : c.barX;
        EXPECT_EQ(staff->lineEnds, std::vector<int32_t>{w + 72 + x - 1}) << c.barX;
        if (c.pushed) {
            EXPECT_EQ(staff->lineEnds[0], 1151);
        }
    }
}

TEST_F(StaffPageDrawing, NothingDrawsPastTheSystemsEnd)
{
    // Notes every 100 units and no break: the system (margin 72, extent
    // 1080) ends between the notes at 1000 and 1100.
    TestSupport::ServeBuiltGlyphs(bridge);
    Lay("q q q q q q q q q q q q q q", {}, {100});
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->layoutX = static_cast<int32_t>(100 * i);
    DrawSystem(0);
    double right = 0;
    for (const PathPoints& path : TestSupport::PathsOf(context).strokes)
        for (const auto& [x, y] : path)
            right = std::max(right, x);
    for (const PathPoints& path : TestSupport::PathsOf(context).fills)
        for (const auto& [x, y] : path)
            right = std::max(right, x);
    int drawn = 0;
    for (const Platform::RecordedCall& call : context.Calls())
        if (call.name.rfind("DrawImage", 0) == 0 || call.name == "DrawPdfPage" || call.name == "FillRect") {
            right = std::max(right, call.args.at(0) + call.args.at(2));
            drawn += call.name.rfind("DrawImage", 0) == 0;
        }
    EXPECT_GT(drawn, 5) << "the notes' heads";
    EXPECT_LE(right, 72 + 1080);
}

TEST_F(StaffPageDrawing, EdgeCases)
{
    // One system whose staff runs out after a bar at x 100: the rest of the
    // system and the two later systems of the page get blue empty staves.
    struct Case {
        std::string name;
        std::function<void(StaffPageDrawing&)> setUp;
        uint8_t result;
        size_t blackStaves;
        size_t blueStaves;
        std::vector<std::string> texts;  // DrawTextAligned texts: label, "?"
    } cases[] = {
        {"plain", [](StaffPageDrawing&) {}, Staff::kPageEnded, 1, 3, {"Oboe"}},
        {"example staff stays black", [](StaffPageDrawing& f) { f.staff->flags |= kStaffExample; },
         Staff::kPageEnded, 1, 3, {"Oboe"}},
        {"no lines: items and label only", [](StaffPageDrawing& f) { f.staff->SetLineCount(0); },
         Staff::kPageEnded, 0, 0, {"Oboe"}},
        {"hidden", [](StaffPageDrawing& f) { f.staff->options |= Staff::kOptionHidden; },
         Staff::kPageNothingMore, 0, 0, {}},
        {"hidden question",
         [](StaffPageDrawing& f) { f.staff->options |= Staff::kOptionHidden | Staff::kOptionQuestionShown; },
         Staff::kPageNothingMore, 0, 0, {"?"}},
        {"printing", [](StaffPageDrawing& f) { f.song.layout.printing = 1; }, Staff::kPageEnded, 1, 0, {"Oboe"}},
        {"segment closed at the end",
         [](StaffPageDrawing& f) {
             f.items[2]->flags |= kBarSegmentEnd;
             f.staff->ReindexItems();
         },
         Staff::kPageEnded, 1, 0, {"Oboe"}},
    };
    for (const Case& c : cases) {
        staff->ClearItems();
        staff->options = 0;
        staff->flags = kStaffEditable;
        song.layout.printing = 0;
        staff->label = L"Oboe";
        Lay("q q |", {}, {100, 200, 200});
        items[2]->layoutX = 100;
        c.setUp(*this);
        ShowPage(1);
        EXPECT_EQ(DrawSystem(0), c.result) << c.name;
        size_t black = 0, blue = 0;
        for (double base : {137.0, 337.0, 537.0})
            for (const Stroke& s : StaffLines(base)) {
                black += s.colour == kBlack;
                blue += s.colour == kBlue;
            }
        EXPECT_EQ(black, c.blackStaves) << c.name;
        EXPECT_EQ(blue, c.blueStaves) << c.name;
        std::vector<std::string> texts;
        for (const Platform::RecordedCall& call : context.CallsNamed("DrawTextAligned"))
            texts.push_back(call.text);
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST_F(StaffPageDrawing, ContinuationStavesStopAtThePagesLastSystem)
{
    // Advances of 0 and below from a file would never reach the page's
    // bottom; the walk ends with the systems the page has.
    for (const std::vector<int32_t>& heights :
         {std::vector<int32_t>{100, 0, -500, 0}, std::vector<int32_t>{100, -2147483647, 0}}) {
        staff->ClearItems();
        Lay("q q |", {}, heights);
        items[2]->layoutX = 100;
        EXPECT_EQ(DrawSystem(0), Staff::kPageEnded);
        size_t blue = 0;
        for (const Stroke& s : Strokes())
            if (s.colour == kBlue)
                ++blue;
        // The rest of system 0 and one staff for each later system.
        EXPECT_LE(blue, heights.size());
        EXPECT_GE(blue, 1u);
    }
}

TEST_F(StaffPageDrawing, EmptySystemDrawsABlueStaffWhileTheSegmentIsOpen)
{
    Lay("q q |", {}, {100, 200});
    staff->currentPageItem = items[2];  // the last item: nothing follows
    for (bool open : {true, false}) {
        staff->drawInSegment = open;
        EXPECT_EQ(DrawSystem(1), Staff::kPageNothingMore);
        // From the margin of system 1 (72) across its extent, at its top 300.
        std::vector<Stroke> lines = StaffLines(337);
        ASSERT_EQ(lines.size(), open ? 1u : 0u);
        if (open) {
            EXPECT_EQ(lines[0].points, Lines(72, 72 + 1080 - 1, 337));
            EXPECT_EQ(lines[0].colour, kBlue);
        }
    }
}

TEST_F(StaffPageDrawing, MeasureNumbersOnlyAtLineStartsInModeThree)
{
    struct Case {
        int32_t mode;
        uint8_t show;
        int32_t measure;
        bool drawn;
        bool labelDrawn;
    } cases[] = {
        {3, 1, 5, true, false},
        {0x13, 1, 5, true, false},  // only the low four bits name the mode
        {2, 1, 5, false, false},
        {3, 0, 5, false, false},
        {3, 1, 1, false, true},     // measure 1 never, and its label always
    };
    for (const Case& c : cases) {
        staff->ClearItems();
        staff->label = L"Horn";
        Lay("q q |", {}, {100});
        items[0]->measureNumber = c.measure;
        song.layout.measureNumbering = c.mode;
        staff->showMeasureNumbers = c.show;
        DrawSystem(0);
        std::vector<TestSupport::BridgeCall> numbers = bridge.CallsTo("DrawNotationText");
        ASSERT_EQ(numbers.size(), c.drawn ? 1u : 0u) << c.mode << " " << int(c.show) << " " << c.measure;
        if (c.drawn) {
            // Score text size 16: x = Li + 3, y = T + B + 48 - 16 / 3.
            EXPECT_EQ(numbers[0].args[0], "5");
            EXPECT_EQ(numbers[0].args[2], "16");
            EXPECT_EQ(numbers[0].args[3], "75");
            EXPECT_EQ(numbers[0].args[4], "180");
        }
        EXPECT_EQ(context.CallsNamed("DrawTextAligned").size(), c.labelDrawn ? 1u : 0u);
    }
    // With the label on every system it follows the number.
    staff->repeatLabel = 1;
    song.layout.measureNumbering = 3;
    items[0]->measureNumber = 5;
    ShowPage(1);
    DrawSystem(0);
    EXPECT_EQ(context.CallsNamed("DrawTextAligned").size(), 1u);
}

TEST_F(StaffPageDrawing, ALabelOnEverySystemStandsAtEachSystemsTop)
{
    staff->label = L"Horn";
    staff->repeatLabel = 1;
    song.layout.measureNumbering = 3;
    Lay("q q | q q |", {{2, kItemSystemStart}}, {100, 200});
    items[3]->measureNumber = 2;
    // The box's top is staff y - 82 + the system's top: 100 for system 0, 300 for system 1.
    const double tops[] = {100, 300};
    for (int32_t system : {0, 1}) {
        SCOPED_TRACE(system);
        DrawSystem(system);
        const std::vector<Platform::RecordedCall> labels = context.CallsNamed("DrawTextAligned");
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].args[1], 200 - 82 + tops[system]);
        EXPECT_EQ(labels[0].args[0], song.GetSystemLeftMargin(system) / (song.GetScalingPercent() / 100.0) - 90);
    }
}

TEST_F(StaffPageDrawing, FirstStaffRecordsTheSystemsBeatPositions)
{
    Lay("q q | q q | q q |", {{2, kItemSystemStart}, {5, kItemSystemStart}}, {100, 200, 200});
    BeatTable& table = *song.beatTable;
    ASSERT_GE(table.records.size(), 10u);
    DrawSystem(0);
    // System 0 starts at no page start item: nothing recorded.
    for (int beat = 1; beat < 10; ++beat)
        EXPECT_EQ(table.GetBeatAuxValue(beat), 0u) << beat;

    // System 1 runs from beat 4 (after the bar of beat 3) to the bar of beat 6.
    DrawSystem(1);
    const auto from = static_cast<uint32_t>(table.GetBeatPosition(4));
    const auto after = static_cast<uint32_t>(table.GetBeatPosition(7));
    const uint32_t expected[] = {0, 0, 0, from, from, from, after, after, 0};
    for (int beat = 1; beat <= 9; ++beat)
        EXPECT_EQ(table.GetBeatAuxValue(beat), expected[beat - 1]) << beat;

    // A staff below the first records nothing.
    for (BeatRecord& record : table.records)
        record.auxValue = 0;
    Staff* lower = AddStaffAt(400, "q q | q q |");
    lower->currentPageItem = lower->firstItem->GetNext()->GetNext();
    context.Clear();
    lower->DrawPage(dirty);
    for (int beat = 1; beat <= 9; ++beat)
        EXPECT_EQ(table.GetBeatAuxValue(beat), 0u) << beat;
}

TEST(BeatAuxValue, OutsideTheTableIsIgnored)
{
    BeatTable table(nullptr);
    const size_t size = table.records.size();
    for (int beat : {-5, 0, static_cast<int>(size), 40000})
        table.SetBeatAuxValue(7, beat);
    EXPECT_EQ(table.records.size(), size);
    for (const BeatRecord& record : table.records)
        EXPECT_EQ(record.auxValue, 0u);
    table.SetBeatAuxValue(7, 1);
    EXPECT_EQ(table.GetBeatAuxValue(1), 7u);
    EXPECT_EQ(table.GetBeatAuxValue(0), 0u);
    EXPECT_EQ(table.GetBeatAuxValue(40000), 0u);
}

using TestSupport::InkInRow;

// A laid-out two-staff song drawn page 1 system by system, as the page view
// does: build/contact/page_view.png, looked at by eye once.
TEST(StaffPageDrawingContactSheet, PageOneLeavesInk)
{
    TestSupport::SheetTextHub bridge;
    ScopedBridgeHub installed(&bridge);
    TestSupport::ServeBuiltGlyphs(bridge);

    Song song;
    Staff* upper = song.AddStaff(kStaffEditable);
    Staff* lower = song.AddStaff(kStaffEditable);
    std::string melody = "clef key 4/4";
    std::string bass = "clef key 4/4";
    for (int measure = 0; measure < 24; ++measure) {
        melody += " q@228 q@236 e@244 e@236 q@228 |";
        bass += " h@196 h@204 |";
    }
    TestSupport::WriteScore(*upper, melody);
    TestSupport::WriteScore(*lower, bass);
    upper->label = L"Voice";
    lower->label = L"Piano";
    for (Staff* staff : {upper, lower}) {
        staff->Autobeam();
        staff->Autostem();
    }
    song.layout.viewMode = kPageView;
    song.RelayoutAll();

    const int width = static_cast<int>(song.GetPageWidthAndZoom().width);
    const int height = song.GetPageHeight();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    Platform::Image image = Platform::Image::Blank(width, height, 1.0);
    ASSERT_FALSE(image.IsNull());
    int32_t systems = 0;
    int32_t firstTop = 0;
    {
        Platform::ImageContext context(image);
        context.SetFillRGBA(1, 1, 1, 1);
        context.FillRect(Platform::MakeCGRect(0, 0, width, height));
        bridge.setCurrentDrawingContext(&context);
        bridge.sheet = &context;
        song.layout.currentPage = 1;
        song.ResetStaffDrawState();
        song.layout.drawingSystemIndex = song.GetCurrentPageFirstSystem();
        song.SetPageStartItems();
        firstTop = song.GetSystemTop(song.layout.drawingSystemIndex);
        const int32_t pageEnd = song.GetCurrentPageEndSystem();
        const Platform::CGRect dirty = Platform::MakeCGRect(0, 0, width, height);
        bool another = false;
        do {
            another = false;
            for (Staff* staff = song.GetTopStaff(); staff; staff = song.GetStaffBelow(staff))
                if (staff->DrawPage(dirty) == Staff::kPageSystemBreak)
                    another = true;
            song.AdvanceDrawingSystem();
            ++systems;
        } while (another && song.layout.drawingSystemIndex < pageEnd);
        bridge.sheet = nullptr;
        bridge.setCurrentDrawingContext(nullptr);
    }

    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.WritePng(folder + "/page_view.png"));

    EXPECT_GE(systems, 2) << "breaks " << upper->systemBreaks.size() << " heights " << song.layout.systemHeights.size()
                          << " pages " << song.layout.pageFirstSystems.size();
    // Each system's music starts at the same x on both staves, right after
    // the courtesy signatures, also on the staff whose breaks made the systems.
    for (int32_t system = 1; system < systems; ++system) {
        SCOPED_TRACE(system);
        double firstX[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            Staff* staff = i == 0 ? upper : lower;
            for (StaffItem* item = staff->firstItem; item; item = item->next)
                if (item->systemIndex == system && item->kind == kStaffItemNote) {
                    firstX[i] = item->Marks().frameRect.origin.x;
                    break;
                }
        }
        ASSERT_GE(firstX[0], 0);
        ASSERT_GE(firstX[1], 0);
        EXPECT_NEAR(firstX[0], firstX[1], 12);
        EXPECT_LT(firstX[0], song.GetSystemLeftMarginInView(system) + song.GetSystemHeaderWidth(1) + 40);
    }
    // The first system's five lines of each staff run across the music.
    for (Staff* staff : {upper, lower}) {
        const int top = firstTop + staff->yPosition - 163 + 72;
        ASSERT_LT(top + 48, height);
        for (int line = 0; line < 5; ++line)
            EXPECT_GT(InkInRow(image, top + 12 * line, 120, 400), 200) << staff->label << " line " << line;
    }
}
