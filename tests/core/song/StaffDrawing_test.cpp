// The scrolling pass of a staff: line segments, line counts, label,
// play-from marker, ledger and lyric guides, evaluation marks, "?" and the
// answer captions, read back from a recording context.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordedPaths.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::PathPoints;

namespace {

// Staff y 300 under a system 0 of height 200: B = 337, lines at 409 to 457;
// the first system's margin is 72 at zoom 1.
struct StaffDrawing : TestSupport::StaffFixture {
    Platform::RecordingContext context;
    const Platform::CGRect dirty = Platform::MakeCGRect(0, 0, 1000, 600);

    StaffDrawing()
    {
        song.layout.systemHeights = {200};
        staff->yPosition = 300;
        bridge.setCurrentDrawingContext(&context);
    }
    ~StaffDrawing() override { bridge.setCurrentDrawingContext(nullptr); }

    void Draw()
    {
        context.Clear();
        staff->DrawInContext(dirty);
    }
    // Every stroked path, as its points.
    std::vector<PathPoints> Strokes() const { return TestSupport::PathsOf(context).strokes; }
    std::vector<Platform::RecordedCall> Texts() const { return context.CallsNamed("DrawTextAligned"); }
};

PathPoints Lines(double from, double to, std::initializer_list<double> ys)
{
    PathPoints points;
    for (double y : ys) {
        points.push_back({from, y});
        points.push_back({to, y});
    }
    return points;
}

} // namespace

TEST(StaffLineCount, StoredWithItsMark)
{
    struct Case {
        std::vector<int> sets;
        int count;
        uint32_t options;
    } cases[] = {
        {{}, 5, 0},
        {{1}, 1, 0x11},
        {{0}, 0, 0x10},
        {{1, 5}, 5, 0x15},  // 5 keeps the mark, so the stored 5 is read
        {{5}, 5, 0x5},      // no mark: still the default
    };
    for (const Case& c : cases) {
        Staff staff;
        for (int n : c.sets)
            staff.SetLineCount(n);
        EXPECT_EQ(staff.GetLineCount(), c.count);
        EXPECT_EQ(staff.options, c.options);
    }
}

TEST_F(StaffDrawing, FiveOneOrNoLinesInEachSegment)
{
    struct Case {
        int count;
        std::vector<PathPoints> strokes;
    } cases[] = {
        {5, {Lines(72, 1001, {409, 421, 433, 445, 457})}},
        {1, {Lines(72, 1001, {433})}},
        {0, {}},
    };
    for (const Case& c : cases) {
        staff->SetLineCount(c.count);
        Draw();
        EXPECT_EQ(Strokes(), c.strokes) << c.count;
        EXPECT_EQ(staff->lineStarts, std::vector<int32_t>{72});
    }
}

TEST_F(StaffDrawing, BarsEndAndStartSegments)
{
    std::vector<StaffItem*> bars = Write("| |");
    bars[0]->layoutX = 100;
    bars[0]->flags |= kBarSegmentEnd;
    bars[1]->layoutX = 300;
    bars[1]->flags |= kItemSegmentStart;
    const int32_t end = bars[0]->GetDrawWidth() + 72 + 100 - 1;
    Draw();
    EXPECT_EQ(staff->lineStarts, (std::vector<int32_t>{72, 372}));
    EXPECT_EQ(staff->lineEnds, std::vector<int32_t>{end});
    const double ys[] = {409, 421, 433, 445, 457};
    std::vector<PathPoints> expected = {Lines(72, end, {ys[0], ys[1], ys[2], ys[3], ys[4]}),
                                        Lines(372, 1001, {ys[0], ys[1], ys[2], ys[3], ys[4]})};
    EXPECT_EQ(Strokes(), expected);
    EXPECT_TRUE(staff->HasLineStartAt(372));
    EXPECT_FALSE(staff->HasLineStartAt(100));
    // The start bar of the new segment is the notation view's to draw.
    ASSERT_EQ(bridge.CountOf("DrawInternalStartBar"), 1u);
    EXPECT_EQ(bridge.CallsTo("DrawInternalStartBar")[0].args[2], "372");

    // A segment start at a system start draws no start bar of its own.
    bridge.ClearCalls();
    bars[1]->flags |= kItemSystemStart;
    Draw();
    EXPECT_EQ(bridge.CountOf("DrawInternalStartBar"), 0u);

    // Without an open segment at the margin the staff starts with no lines.
    staff->startsInSegment = 0;
    Draw();
    EXPECT_EQ(staff->lineStarts, std::vector<int32_t>{372});
    EXPECT_EQ(Strokes(), std::vector<PathPoints>{Lines(372, end, {ys[0], ys[1], ys[2], ys[3], ys[4]})});
}

TEST_F(StaffDrawing, ExampleStaffLinesAreBlue)
{
    for (bool example : {false, true}) {
        staff->flags = example ? (kStaffEditable | kStaffExample) : kStaffEditable;
        Draw();
        std::vector<Platform::RecordedCall> strokes = context.CallsNamed("StrokePath");
        ASSERT_EQ(strokes.size(), 1u);
        const std::array<double, 4> colour = example ? std::array<double, 4>{0, 0, 1, 1} : std::array<double, 4>{0, 0, 0, 1};
        EXPECT_EQ(strokes[0].state.stroke, colour);
        EXPECT_EQ(strokes[0].state.lineWidth, 1);
    }
}

TEST_F(StaffDrawing, HiddenStaffDrawsOnlyItsQuestionMark)
{
    Write("q q |");
    staff->label = L"Flute";
    staff->options |= Staff::kOptionHidden | Staff::kOptionQuestionShown;
    Draw();
    EXPECT_TRUE(context.CallsNamed("StrokePath").empty());
    std::vector<Platform::RecordedCall> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "?");
    // x the first system's margin in view, y system height + staff y - 96; bold 48, centred.
    EXPECT_EQ(texts[0].args, (std::vector<double>{72, 404, 300, 48, 48, 1}));
    EXPECT_EQ(staff->firstDrawnItem, nullptr);
    // Without visible items the range runs from 1 to the beat count + 4.
    staff->beatCount = 9;
    Draw();
    EXPECT_EQ(song.layout.firstVisibleBeat, 1);
    EXPECT_EQ(song.layout.lastVisibleBeat, 13);
}

TEST_F(StaffDrawing, LabelIsRightAlignedInItsBox)
{
    staff->label = L"Violin";
    staff->labelStyle = 348;
    Draw();
    std::vector<Platform::RecordedCall> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    const double top = 300 - 82 + song.GetCurrentPageTop();
    // The first system's margin 72 at scaling 100, less 90; right aligned (2) at size 24.
    EXPECT_EQ(texts[0].args, (std::vector<double>{-18, top, 80, 48, 24, 2}));
    EXPECT_EQ(texts[0].state.fill, (std::array<double, 4>{0, 0, 1, 1}));

    // Page 2 and on take the other systems' margin; scaling 200 halves it.
    song.layout.systemLeftMargin = 1000;   // 144 at score scale 144
    song.layout.currentPage = 2;
    song.layout.scaling = 200;
    staff->labelStyle = 349;
    Draw();
    texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args[0], 144 / 2.0 - 90);
    EXPECT_NE(texts[0].state.fill, (std::array<double, 4>{0, 0, 1, 1}));
    EXPECT_EQ(texts[0].state.fill[0], texts[0].state.fill[1]);  // grey

    // A scaling of 0 counts as 100.
    song.layout.scaling = 0;
    Draw();
    EXPECT_EQ(Texts().at(0).args[0], 144 - 90);
}

TEST_F(StaffDrawing, LedgerGuidesOnlyWhileANoteToolIsChosen)
{
    song.activeStaff = staff;
    struct Case {
        int32_t tool;
        bool printing;
        bool guides;
    } cases[] = {{0, false, false}, {3, false, true}, {3, true, false}};
    for (const Case& c : cases) {
        bridge.Script("GetSelectedNoteTool", c.tool);
        song.layout.printing = c.printing;
        Draw();
        std::vector<Platform::RecordedCall> strokes = context.CallsNamed("StrokePath");
        ASSERT_EQ(strokes.size(), c.guides ? 2u : 1u) << c.tool << c.printing;
        if (!c.guides)
            continue;
        EXPECT_EQ(strokes[1].state.dash, 2);
        EXPECT_EQ(strokes[1].state.stroke, (std::array<double, 4>{0, 0.5, 0.5, 0.5}));
        // From the last segment start to the line end, four above and four below.
        EXPECT_EQ(Strokes()[1], Lines(72, 1001, {361, 469, 373, 481, 385, 493, 397, 505}));
    }
    // Another staff than the active one has none.
    song.activeStaff = nullptr;
    Draw();
    EXPECT_EQ(context.CallsNamed("StrokePath").size(), 1u);
}

TEST_F(StaffDrawing, LyricGuidesInsideTheRedrawnRows)
{
    staff->lyricBaseline = 10;
    staff->lyricLineSpacing = 16;
    staff->SetLineCount(0);
    struct Case {
        uint8_t always;
        int32_t count;
        int32_t spacing;
        std::vector<double> ys;
    } cases[] = {
        {0, 3, 16, {}},
        {1, 3, 16, {490, 506, 522}},
        {1, 0, 16, {}},
        {1, 3, 0, {}},
        {1, 3, -5, {}},
        // A count from a file may be huge: only the rows up to y 600 are drawn.
        {1, 1000000, 16, {490, 506, 522, 538, 554, 570, 586}},
    };
    for (const Case& c : cases) {
        staff->showLyricLines = c.always;
        staff->lyricLineCount = c.count;
        staff->lyricLineSpacing = c.spacing;
        Draw();
        std::vector<PathPoints> strokes = Strokes();
        if (c.ys.empty()) {
            EXPECT_TRUE(strokes.empty()) << c.count;
            continue;
        }
        ASSERT_EQ(strokes.size(), 1u);
        PathPoints expected;
        for (double y : c.ys) {
            expected.push_back({0, y});
            expected.push_back({1000, y});
        }
        EXPECT_EQ(strokes[0], expected);
        EXPECT_EQ(context.CallsNamed("StrokePath")[0].state.stroke, (std::array<double, 4>{0, 1, 0, 1}));
    }
    // The text placement mode shows them on the active staff only.
    song.activeStaff = nullptr;
    staff->showLyricLines = 0;
    staff->lyricLineCount = 1;
    staff->lyricLineSpacing = 16;
    song.layout.textPlacementMode = 1;
    Draw();
    EXPECT_TRUE(Strokes().empty());
    song.activeStaff = staff;
    Draw();
    EXPECT_EQ(Strokes().size(), 1u);
}

TEST_F(StaffDrawing, LyricGuidesStopAboveTheNextStaffDown)
{
    staff->lyricBaseline = 10;
    staff->lyricLineSpacing = 16;
    staff->lyricLineCount = 4;
    staff->showLyricLines = 1;
    staff->SetLineCount(0);
    // Guides at 490, 506, 522 and 538; a staff below at y 400 has its top
    // line at 509, one at 500 at 609, and a hidden one is no limit.
    struct Case {
        int32_t belowY;
        bool hidden;
        std::vector<double> ys;
    } cases[] = {
        {400, false, {490}},
        {410, false, {490, 506}},
        {500, false, {490, 506, 522, 538}},
        {400, true, {490, 506, 522, 538}},
    };
    Staff* below = AddStaffAt(400, "");
    for (const Case& c : cases) {
        below->yPosition = c.belowY;
        below->options = c.hidden ? (below->options | Staff::kOptionHidden) : (below->options & ~Staff::kOptionHidden);
        Draw();
        std::vector<double> ys;
        for (const PathPoints& stroke : Strokes())
            for (size_t i = 0; i < stroke.size(); i += 2)
                ys.push_back(stroke[i].second);
        EXPECT_EQ(ys, c.ys) << c.belowY;
        for (double y : ys)
            EXPECT_LT(y, c.hidden ? 1e9 : 200 + c.belowY - 91) << "above the next staff's top line";
    }
}

TEST_F(StaffDrawing, LastDrawnNotesAreClearedForEachPassAndVoicesAbove8UseEntry1)
{
    std::vector<StaffItem*> notes = Write("q");
    staff->SetLastDrawnNoteForVoice(notes[0], 1);
    EXPECT_EQ(staff->GetLastDrawnNoteForVoice(12), notes[0]);
    staff->SetLastDrawnNoteForVoice(notes[0], 5);
    notes[0]->flags |= kItemHidden;
    Draw();
    EXPECT_EQ(staff->GetLastDrawnNoteForVoice(5), nullptr);
}

TEST_F(StaffDrawing, VisibleItemsWithinTheRightLimitAtZoom2)
{
    // 300 notes 20 apart: clipping is on.
    std::string script;
    for (int i = 0; i < 300; ++i)
        script += "q ";
    std::vector<StaffItem*> notes = Write(script);
    for (int i = 0; i < 300; ++i) {
        notes[i]->layoutX = 20 * i;
        notes[i]->beatNumber = static_cast<int16_t>(i + 1);
    }
    song.layout.totalItemCount = 300;
    ASSERT_TRUE(song.ShouldClipDrawingToView());
    bridge.Script("GetZoomFactor", 2.0f);
    bridge.Script("GetUnscaledContentXOffset", int32_t{1000});
    // The clip view's bounds are in document units already.
    bridge.Script("GetBoundsRect", Platform::MakeCGRect(1000, 0, 800, 600));
    Draw();
    // The margin stays 72 at a screen zoom of 2 (the scaling is 100 %): the
    // first item at or right of 1000 is x 940; drawn up to below
    // 1000 + 800 + 100 + 100.
    EXPECT_EQ(staff->firstDrawnItem, notes[47]);
    EXPECT_EQ(staff->lastDrawnItem, notes[99]);
    EXPECT_EQ(song.layout.firstVisibleBeat, 48);
    EXPECT_EQ(song.layout.lastVisibleBeat, 104);

    // A zoom of 0 (no scroll view) does not divide by it.
    bridge.Script("GetZoomFactor", 0.0f);
    Draw();
    EXPECT_EQ(staff->lastDrawnItem, notes[99]);
}

TEST_F(StaffDrawing, PlayFromMarkerAtTheFirstItemOfItsBeat)
{
    // A resource folder holding only the marker.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("melvane_playfrom_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(Platform::Image::Blank(14, 40).WritePng((folder / "playfrom.png").string()));
    AppEngine::ResourceManager manager(folder.string());
    manager.RegisterProgramKinds();
    manager.LoadResourceFolder();
    bridge.ServeResourceManager(&manager);

    std::vector<StaffItem*> notes = Write("q q q q");
    for (int i = 0; i < 4; ++i) {
        notes[i]->layoutX = 100 * i;
        notes[i]->beatNumber = static_cast<int16_t>(i + 1);
    }
    struct Case {
        uint16_t playFrom;
        int32_t scroll;
        std::vector<double> at;
    } cases[] = {
        {1, 0, {}},                       // the start: no marker
        {3, 0, {272, 300 + 200 - 133}},   // note 3 at x 200 + margin 72
        {2, 0, {172, 367}},
        {9, 0, {}},                       // no item reaches the beat
        {3, song.GetBeatPosition(3), {}}, // the beat's x is not right of the scroll offset
    };
    ASSERT_GT(song.GetBeatPosition(3), 0);
    ASSERT_LE(song.GetBeatPosition(3), 272 + 200);  // note 3 is still drawn there
    for (const Case& c : cases) {
        song.playback.playFromBeat = c.playFrom;
        bridge.Script("GetUnscaledContentXOffset", c.scroll);
        Draw();
        std::vector<Platform::RecordedCall> images = context.CallsNamed("DrawImage");
        if (c.at.empty()) {
            EXPECT_TRUE(images.empty()) << c.playFrom;
            continue;
        }
        ASSERT_EQ(images.size(), 1u) << c.playFrom;
        EXPECT_EQ(images[0].args, (std::vector<double>{c.at[0], c.at[1], 14, 40}));
    }
    bridge.ServeResourceManager(nullptr);
    std::filesystem::remove_all(folder);
}

TEST_F(StaffDrawing, AnswerCaptionsWhileTheAnswerShows)
{
    Activity activity;
    activity.exercise.messageC3 = kC3ShowingAnswer;
    activity.exercise.answerDisplayMode = 1;
    bridge.SetCurrentActivity(&activity);
    song.options |= kSongExampleLayout;

    struct Case {
        uint32_t flags;
        uint16_t activityType;
        uint32_t options;
        std::string text;
        std::vector<double> box;
    } cases[] = {
        // Lf = 72; y = 200 + 300 - 78.
        {kStaffEditable | kStaffStudent, 2, 0, "you chose:", {72 - 150, 422, 140, 24, 18, 2}},
        {kStaffEditable | kStaffStudent, 5, 0, "you played:", {72 - 150, 422, 140, 24, 18, 2}},
        {0, 5, 0, "answer:", {72 - 100, 422, 90, 24, 18, 2}},
        {kStaffEditable | kStaffEditLocked, 5, 0, "answer:", {72 - 100, 422, 90, 24, 18, 2}},
        // An editable student caption on a staff that is no student staff, and the reverse: none.
        {kStaffEditable, 5, 0, "", {}},
        {kStaffStudent, 5, 0, "", {}},
        {0, 5, Staff::kOptionMusicHidden, "", {}},
    };
    for (const Case& c : cases) {
        staff->flags = c.flags;
        staff->options = c.options;
        activity.identity.activityType = c.activityType;
        Draw();
        std::vector<Platform::RecordedCall> texts = Texts();
        if (c.text.empty()) {
            EXPECT_TRUE(texts.empty()) << c.flags;
            continue;
        }
        ASSERT_EQ(texts.size(), 1u) << c.text;
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(texts[0].args, c.box);
    }
    // Without the answer on screen there are none.
    staff->flags = 0;
    activity.exercise.messageC3 = 0;
    Draw();
    EXPECT_TRUE(Texts().empty());
    song.options &= ~kSongExampleLayout;
}

// ---- evaluation marks -------------------------------------------------------------------------

namespace {

struct EvaluationMarks : TestSupport::StaffFixture {
    Platform::RecordingContext context;
    std::vector<StaffItem*> notes;

    // Four notes of voice 1, 12 by 12 at x 100, 150, 200, 250 and y 400.
    EvaluationMarks()
    {
        notes = Write("q q q q");
        for (int i = 0; i < 4; ++i) {
            notes[i]->SetFrame(100 + 50 * i, 400, 12, 12);
            notes[i]->beatNumber = static_cast<int16_t>(i + 1);
        }
        staff->lastDrawnItem = notes[3];
    }

    struct Drawn {
        std::vector<PathPoints> lines;
        std::vector<std::vector<std::string>> labels;  // text, x, y
    };
    Drawn DrawMarks()
    {
        context.Clear();
        bridge.ClearCalls();
        {
            Platform::ScopedCurrentContext current(&context);
            staff->DrawEvaluationMarks(&context);
        }
        Drawn drawn{TestSupport::PathsOf(context).strokes, {}};
        for (const auto& call : bridge.CallsTo("DrawNotationText"))
            drawn.labels.push_back({call.args[0], call.args[3], call.args[4]});
        return drawn;
    }
};

PathPoints Link(int from, int to) { return {{112 + 50 * from + 4, 406}, {100 + 50 * to - 4, 406}}; }

} // namespace

TEST_F(EvaluationMarks, EachBitFindsItsPartnerAndLabel)
{
    struct Case {
        const char* name;
        uint32_t word;                 // of note 0
        uint32_t partnerBits;          // of note 2
        std::vector<PathPoints> lines;
        std::vector<std::vector<std::string>> labels;
    } cases[] = {
        {"parallel fifths", 1u << 0, 1u << 14, {Link(0, 2)}, {{"||5", "112", "420"}}},
        {"no partner", 1u << 0, 1u << 15, {}, {}},
        {"direct fifths", 1u << 1, 1u << 14, {Link(0, 2)}, {{"d5", "112", "420"}}},
        {"direct fifths under parallel", (1u << 0) | (1u << 1), 1u << 14, {Link(0, 2)}, {{"||5", "112", "420"}}},
        {"parallel octaves", 1u << 2, 1u << 15, {Link(0, 2)}, {{"||8", "112", "420"}}},
        {"direct octaves", 1u << 3, 1u << 15, {Link(0, 2)}, {{"d8", "112", "420"}}},
        {"direct octaves under parallel", (1u << 2) | (1u << 3), 1u << 15, {Link(0, 2)}, {{"||8", "112", "420"}}},
        {"leap", 1u << 8, 0, {}, {{"L", "112", "422"}}},
        {"line to the next note", 1u << 9, 0, {Link(0, 1)}, {}},
        {"two lines", 1u << 23, 0, {Link(0, 1), Link(1, 2)}, {}},
        {"parallel fourths", 1u << 24, 0, {Link(0, 1)}, {{"||4", "112", "420"}}},
        {"hidden fifths by 14 or 15", 1u << 26, 1u << 15, {Link(0, 2)}, {{"||5", "112", "420"}}},
        {"hidden fifths under parallel", (1u << 26) | (1u << 0), 1u << 14, {Link(0, 2)}, {{"||5", "112", "420"}}},
        {"hidden octaves under parallel", (1u << 27) | (1u << 2), 1u << 15, {Link(0, 2)}, {{"||8", "112", "420"}}},
        {"fifths to bit 15", 1u << 28, 1u << 15, {Link(0, 2)}, {{"||5", "112", "420"}}},
        {"octaves to bit 15", 1u << 29, 1u << 15, {Link(0, 2)}, {{"||8", "112", "420"}}},
        {"bits that draw nothing", (1u << 14) | (1u << 15) | (1u << 30), 0, {}, {}},
    };
    for (const Case& c : cases) {
        notes[0]->SetMark(&StaffItemMarks::highlight, c.word);
        notes[2]->SetMark(&StaffItemMarks::highlight, c.partnerBits);
        Drawn drawn = DrawMarks();
        EXPECT_EQ(drawn.lines, c.lines) << c.name;
        EXPECT_EQ(drawn.labels, c.labels) << c.name;
    }
    // The lines are translucent red, 2 wide; the label red, then black again.
    notes[0]->SetMark(&StaffItemMarks::highlight, 1);
    notes[2]->SetMark(&StaffItemMarks::highlight, 1u << 14);
    DrawMarks();
    std::vector<Platform::RecordedCall> strokes = context.CallsNamed("StrokePath");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].state.stroke, (std::array<double, 4>{1, 0, 0, 0.5}));
    EXPECT_EQ(strokes[0].state.lineWidth, 2);
    EXPECT_EQ(context.State().fill, (std::array<double, 4>{0, 0, 0, 1}));
}

TEST_F(EvaluationMarks, PartnerMustStartFurtherRight)
{
    notes[0]->SetMark(&StaffItemMarks::highlight, 1u << 23);
    notes[1]->SetFrame(50, 400, 12, 12);  // left of note 0: only the line on from it
    EXPECT_EQ(DrawMarks().lines, (std::vector<PathPoints>{{{66, 406}, {196, 406}}}));
    notes[1]->SetFrame(150, 400, 12, 12);
    notes[2]->SetFrame(120, 400, 12, 12);  // left of note 1: only the first line
    EXPECT_EQ(DrawMarks().lines, std::vector<PathPoints>{Link(0, 1)});
    // A leap mark on the last note has no next note.
    notes[0]->SetMark(&StaffItemMarks::highlight, 0);
    notes[3]->SetMark(&StaffItemMarks::highlight, 1u << 8);
    EXPECT_TRUE(DrawMarks().labels.empty());
}

TEST_F(EvaluationMarks, OnlyTheVisibleNotes)
{
    notes[2]->SetMark(&StaffItemMarks::highlight, 1u << 9);
    EXPECT_EQ(DrawMarks().lines.size(), 1u);
    // Nothing past the last visible item's beat, and nothing without one.
    staff->lastDrawnItem = notes[1];
    EXPECT_TRUE(DrawMarks().lines.empty());
    staff->lastDrawnItem = nullptr;
    EXPECT_TRUE(DrawMarks().lines.empty());
    // The walk starts after the first item that reaches the first visible beat.
    staff->lastDrawnItem = notes[3];
    staff->firstDrawnItem = notes[2];
    EXPECT_TRUE(DrawMarks().lines.empty());
    staff->firstDrawnItem = notes[1];
    EXPECT_EQ(DrawMarks().lines.size(), 1u);
}

// ---- the walk over the items ------------------------------------------------------------------

namespace {

// An item that logs where it was asked to draw.
class LoggedItem : public StaffItem {
public:
    LoggedItem(int16_t itemKind, int32_t x, std::vector<std::pair<std::string, float>>* log, std::string name)
        : m_log(log), m_name(std::move(name))
    {
        kind = itemKind;
        layoutX = x;
    }
    void Draw(Platform::DrawingContext*, float x, Staff*) override { m_log->push_back({m_name, x}); }

private:
    std::vector<std::pair<std::string, float>>* m_log;
    std::string m_name;
};

} // namespace

TEST_F(StaffDrawing, SymbolsDrawAfterTheNextDrawnItem)
{
    std::vector<std::pair<std::string, float>> log;
    staff->AppendItem(new LoggedItem(kStaffItemNone, 10, &log, "a"));
    staff->AppendItem(new LoggedItem(kStaffItemSymbol, 20, &log, "symbol"));
    staff->AppendItem(new LoggedItem(kStaffItemNone, 30, &log, "b"));
    staff->AppendItem(new LoggedItem(kStaffItemPerformanceDirection, -200, &log, "far left"));
    staff->AppendItem(new LoggedItem(kStaffItemSymbol, 40, &log, "last"));
    Draw();
    // A deferred item draws at the x of the item it follows, without the margin;
    // one far left or at the end of the chain draws in its place.
    EXPECT_EQ(log, (std::vector<std::pair<std::string, float>>{
                       {"a", 82}, {"b", 102}, {"symbol", 30}, {"far left", -128}, {"last", 112}}));
}

TEST_F(StaffDrawing, ClefAndKeyInForceAndAtTheLeft)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q q");
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->layoutX = static_cast<int32_t>(100 * i);
    KeyDefinition twoSharps;
    twoSharps.keySignature = 2;
    items[1]->SetKey(twoSharps);
    // Scrolled past the clef and the key: they are the ones in force at the left.
    bridge.Script("GetUnscaledContentXOffset", int32_t{400});
    Draw();
    EXPECT_EQ(staff->key.keySignature, 2);
    StaffItem* headerClef = nullptr;
    StaffItem* headerKey = nullptr;
    staff->GetHeaderDrawInfo(&headerClef, &headerKey);
    EXPECT_EQ(headerClef, items[0]) << "the score header shows the clef scrolled out of view";
    EXPECT_EQ(headerKey, items[1]);
    // Back at the start the key is drawn right of the offset and forgotten;
    // the clef at x 0 is not right of it and stays.
    bridge.Script("GetUnscaledContentXOffset", int32_t{0});
    Draw();
    EXPECT_EQ(staff->clefItem, items[0]);
    EXPECT_EQ(staff->keyItem, nullptr);
    // Deleting an item forgets it.
    staff->DeleteItem(items[0]);
    EXPECT_EQ(staff->clefItem, nullptr);
}

TEST_F(StaffDrawing, InsertionBlinkerFollowsTheActiveStaffsInsertionItem)
{
    std::vector<StaffItem*> notes = Write("q q");
    staff->insertionItem = notes[1];
    staff->staffId = 7;
    song.activeStaff = staff;
    Draw();
    ASSERT_EQ(bridge.CountOf("MoveInsertionBlinker"), 1u);
    EXPECT_EQ(bridge.CallsTo("MoveInsertionBlinker")[0].args[1], "7");
    bridge.ClearCalls();
    song.activeStaff = nullptr;
    Draw();
    EXPECT_EQ(bridge.CountOf("MoveInsertionBlinker"), 0u);
}

TEST_F(StaffDrawing, YPositionBelowTheFirstSystemInPanorama)
{
    EXPECT_EQ(staff->GetYPositionAt(500), 300 + 200);
    Staff alone;
    alone.yPosition = 120;
    EXPECT_EQ(alone.GetYPositionAt(0), 120);
    EXPECT_EQ(alone.GetViewType(), 1);
    song.layout.viewMode = 2;
    EXPECT_EQ(staff->GetViewType(), 2);
}

namespace {

// A note that logs the beams and slurs drawn to it.
class GroupNote : public StaffItem {
public:
    GroupNote(int32_t x, int noteVoice, bool startsBeam, bool endsBeam, uint32_t slurFlags,
              std::vector<std::string>* log, std::string name)
        : m_voice(noteVoice), m_start(startsBeam), m_end(endsBeam), m_log(log), m_name(std::move(name))
    {
        kind = kStaffItemNote;
        layoutX = x;
        flags = slurFlags;
    }
    int GetVoice() override { return m_voice; }
    int32_t GetPitch() override { return 180; }
    bool RepairBeamStart() override { return m_start; }
    bool HasBeamEnd() override { return m_end; }
    void Draw(Platform::DrawingContext*, float, Staff*) override {}
    void DrawStemAndFlags(Platform::DrawingContext*, int leftHidden, StaffItem* first) override
    {
        m_log->push_back("beam " + static_cast<GroupNote*>(first)->m_name + "-" + m_name + " " +
                         std::to_string(leftHidden));
    }
    void DrawSlur(Platform::DrawingContext*, StaffItem* start) override
    {
        m_log->push_back("slur " + static_cast<GroupNote*>(start)->m_name + "-" + m_name);
    }

private:
    int m_voice;
    bool m_start, m_end;
    std::vector<std::string>* m_log;
    std::string m_name;
};

} // namespace

TEST_F(StaffDrawing, BeamsAndSlursJoinTheStartsOfTheirVoice)
{
    std::vector<std::string> log;
    auto* a = new GroupNote(10, 1, true, false, kItemSlurStart, &log, "a");
    staff->AppendItem(a);
    staff->AppendItem(new GroupNote(20, 2, true, false, 0, &log, "b"));
    // Voice 12 shares entry 1 with voice 1.
    auto* c = new GroupNote(30, 12, false, true, 0, &log, "c");
    staff->AppendItem(c);
    staff->AppendItem(new GroupNote(40, 2, false, true, 0, &log, "d"));
    // An end without a start draws nothing.
    staff->AppendItem(new GroupNote(50, 3, false, true, kItemSlurEnd, &log, "e"));
    Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"beam a-c 0", "beam b-d 0"}));
    // The slur start left open by that pass is gone in the next.
    log.clear();
    a->flags = 0;
    c->flags = kItemSlurEnd;
    Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"beam a-c 0", "beam b-d 0"}));
    log.clear();
    a->flags = kItemSlurStart;
    Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"slur a-c", "beam a-c 0", "beam b-d 0"}));
}
