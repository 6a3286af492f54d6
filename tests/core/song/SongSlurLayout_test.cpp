// Slur curves through changes of layout: the curves the program laid out
// follow the notes to a new layout, a curve the user dragged keeps its
// shape, and a slur whose notes stand on two systems of a page is drawn in
// two halves. Read back from a recording context.

#include "core/items/StaffItem.h"
#include "core/items/ItemRecords.h"
#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordEncoder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// The furthest a laid-out curve's control point stands from the line
// between the slur's ends.
constexpr double kMaxSlurBend = 48.0;

double DistanceFromLine(const Platform::CGPoint& p, const Platform::CGPoint& a, const Platform::CGPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs(dy * (p.x - a.x) - dx * (p.y - a.y)) / length;
}

// One drawn curve: the MoveTo before a QuadCurveTo and the curve's points.
struct Curve {
    Platform::CGPoint from, control, to;
};

std::vector<Curve> Curves(const Platform::RecordingContext& context)
{
    std::vector<Curve> curves;
    const std::vector<Platform::RecordedCall>& calls = context.Calls();
    for (size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].name != "QuadCurveTo" || calls[i - 1].name != "MoveTo")
            continue;
        const std::vector<double>& m = calls[i - 1].args;
        const std::vector<double>& q = calls[i].args;
        curves.push_back({{m[0], m[1]}, {q[0], q[1]}, {q[2], q[3]}});
    }
    return curves;
}

// One staff of 64 measures in page view, two pages, with three
// slurs: one inside system 0, one from the end of system 0 into system 1,
// one inside system 1.
struct SongSlurLayout : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Platform::RecordingContext context;
    Song song;
    Staff* staff = nullptr;
    std::vector<StaffItemNote*> notes;
    struct Slur {
        StaffItemNote* start;
        StaffItemNote* end;
    };
    Slur inFirst{}, across{}, inSecond{};

    SongSlurLayout()
    {
        TestSupport::ServeBuiltGlyphs(bridge);
        staff = TestSupport::AddLongLineInPageView(song);
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            if (item->kind == kStaffItemNote)
                notes.push_back(static_cast<StaffItemNote*>(item));
    }

    // The notes' systems as the breaking left them.
    void MarkSlurs()
    {
        size_t lastOfFirst = 0;
        while (lastOfFirst + 1 < notes.size() && notes[lastOfFirst + 1]->systemIndex == 0)
            ++lastOfFirst;
        ASSERT_GT(lastOfFirst, 4u);
        ASSERT_LT(lastOfFirst + 6, notes.size());
        ASSERT_EQ(notes[lastOfFirst + 1]->systemIndex, 1) << "the music takes two systems or more";
        inFirst = {notes[0], notes[2]};
        across = {notes[lastOfFirst - 1], notes[lastOfFirst + 2]};
        inSecond = {notes[lastOfFirst + 4], notes[lastOfFirst + 6]};
        for (const Slur& slur : {inFirst, across, inSecond}) {
            slur.start->flags |= kItemSlurStart;
            slur.end->flags |= kItemSlurEnd;
        }
    }

    void DrawPageOne() { DrawPageNumber(1); }
    void DrawPageNumber(int32_t page)
    {
        context.Clear();
        bridge.setCurrentDrawingContext(&context);
        song.layout.currentPage = page;
        song.ResetStaffDrawState();
        song.layout.drawingSystemIndex = song.GetCurrentPageFirstSystem();
        song.SetPageStartItems();
        const int32_t pageEnd = song.GetCurrentPageEndSystem();
        const Platform::CGRect dirty = Platform::MakeCGRect(0, 0, 5000, 5000);
        bool another = false;
        do {
            another = staff->DrawPage(dirty) == Staff::kPageSystemBreak;
            song.AdvanceDrawingSystem();
        } while (another && song.layout.drawingSystemIndex < pageEnd);
        bridge.setCurrentDrawingContext(nullptr);
    }

    void DrawPanorama()
    {
        context.Clear();
        // A long song draws only what the view shows: a view as wide as the song.
        bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {100000, 5000}});
        bridge.setCurrentDrawingContext(&context);
        staff->DrawInContext(Platform::MakeCGRect(0, 0, 100000, 5000));
        bridge.setCurrentDrawingContext(nullptr);
    }

    // Slurs put on a page already drawn, laid out after the next drawing
    // as the view does.
    void OpenInPageView()
    {
        DrawPageOne();
        MarkSlurs();
        DrawPageOne();
        song.LayoutSlursAll();
        DrawPageOne();
    }
};

} // namespace

TEST_F(SongSlurLayout, LaidOutCurvesFollowASwitchToPanorama)
{
    OpenInPageView();
    if (HasFailure())
        return;
    // The user drags the curve of the slur inside system 1 up by 20.
    const Platform::CGPoint laid = inSecond.end->Slur().slurControlOffset;
    inSecond.start->RareForWrite().hitParts[kHitSlurControlHandle] = true;
    inSecond.start->MouseDragged(0, -20);
    inSecond.start->RareForWrite().hitParts[kHitSlurControlHandle] = false;
    const Platform::CGPoint dragged = inSecond.end->Slur().slurControlOffset;
    ASSERT_EQ(dragged.x, laid.x);
    ASSERT_EQ(dragged.y, laid.y - 20);

    song.SetViewMode(kPanoramaView);
    DrawPanorama();
    for (const Slur& slur : {inFirst, across}) {
        SCOPED_TRACE(slur.start == inFirst.start ? "inside one system" : "across the break");
        // The stored ends and control point of the drawing just made.
        const NoteSlurDrawing& drawn = slur.end->Slur();
        EXPECT_GT(drawn.slurEnd.x, drawn.slurStart.x);
        EXPECT_LE(DistanceFromLine(drawn.slurControl, drawn.slurStart, drawn.slurEnd), kMaxSlurBend + 0.5)
            << "control (" << drawn.slurControl.x << ", " << drawn.slurControl.y << ") ends (" << drawn.slurStart.x
            << ", " << drawn.slurStart.y << ") (" << drawn.slurEnd.x << ", " << drawn.slurEnd.y << ")";
    }
    EXPECT_EQ(inSecond.end->Slur().slurControlOffset.x, dragged.x) << "the user's curve keeps its shape";
    EXPECT_EQ(inSecond.end->Slur().slurControlOffset.y, dragged.y);
    EXPECT_EQ(Curves(context).size(), 3u) << "one curve per slur in panorama";
}

// A song's copies (the undo ring's snapshots, a deep copy) draw their slurs
// as the source does: the curve the user dragged, the dashed style of the
// start note and the handles of a selected slur go with each note copied.
TEST_F(SongSlurLayout, CopiesOfTheSongDrawItsSlursAlike)
{
    OpenInPageView();
    if (HasFailure())
        return;
    inSecond.start->RareForWrite().hitParts[kHitSlurControlHandle] = true;
    inSecond.start->MouseDragged(0, -20);
    inSecond.start->RareForWrite().hitParts[kHitSlurControlHandle] = false;
    inFirst.start->SlurForWrite().slurStyle = 4;
    inFirst.end->RareForWrite().hitParts[kHitSlurSelected] = true;
    song.SetViewMode(kPanoramaView);

    // Laid out and drawn as the view does after an edit.
    const auto drawing = [this](Song& of) {
        of.RelayoutAll();
        staff = of.staves.front();
        DrawPanorama();
        of.LayoutSlursAll();
        DrawPanorama();
        return context.Calls();
    };
    const std::vector<Platform::RecordedCall> source = drawing(song);
    ASSERT_EQ(Curves(context).size(), 3u);
    const auto count = [&source](const std::string& name, const std::vector<double>& tail) {
        size_t n = 0;
        for (const Platform::RecordedCall& call : source)
            n += call.name == name && call.args.size() >= tail.size() &&
                 std::equal(tail.begin(), tail.end(), call.args.end() - static_cast<std::ptrdiff_t>(tail.size()));
        return n;
    };
    ASSERT_EQ(count("SetDash", {5}), 1u) << "the dashed slur";
    ASSERT_EQ(count("StrokeRect", {12, 12}), 3u) << "the selected slur's handles";

    const auto expectSame = [&source](const std::vector<Platform::RecordedCall>& copy) {
        size_t i = 0;
        while (i < copy.size() && i < source.size() && copy[i].name == source[i].name &&
               copy[i].args == source[i].args && copy[i].text == source[i].text)
            ++i;
        EXPECT_EQ(copy.size(), source.size());
        EXPECT_EQ(i, source.size()) << "first different call: " << (i < source.size() ? source[i].name : "");
    };
    {
        SCOPED_TRACE("a deep copy");
        Song copy;
        copy.CopyFrom(song);
        expectSame(drawing(copy));
        staff = song.staves.front();
    }
    {
        SCOPED_TRACE("undo of an edit elsewhere");
        song.SaveUndoState();
        notes.back()->SetPitch(notes.back()->GetPitch() + 7);
        staff->StampModificationTime();
        song.RelayoutAll();
        song.Undo();
        expectSame(drawing(song));
    }
}

TEST_F(SongSlurLayout, ASlurAcrossASystemBreakIsDrawnInTwoHalves)
{
    OpenInPageView();
    if (HasFailure())
        return;
    const std::vector<Curve> curves = Curves(context);
    ASSERT_EQ(curves.size(), 4u) << "two slurs in one system each, and two halves";
    // In drawing order: the slur of system 0, then both halves when the end
    // note is drawn, then the slur of system 1.
    const Curve& first = curves[1];
    const Curve& second = curves[2];
    const double rightEnd = song.GetSystemLeftMarginInView(0) + song.GetSystemExtent(0);
    EXPECT_NEAR(first.from.x, across.start->Marks().frameRect.origin.x, 12) << "from the start note";
    EXPECT_NEAR(first.to.x, rightEnd, 2) << "to the first system's right end";
    EXPECT_EQ(first.to.y, first.from.y);
    // Stems up bend a slur below its notes, stems down above.
    const double side = across.start->GetStemDirection() < 1 ? 1 : -1;
    EXPECT_GT((first.control.y - first.from.y) * side, 5);

    const double systemStart = song.GetSystemLeftMarginInView(1);
    const StaffItemNote* firstOfSecond = nullptr;
    for (StaffItemNote* note : notes)
        if (note->systemIndex == 1) {
            firstOfSecond = note;
            break;
        }
    ASSERT_NE(firstOfSecond, nullptr);
    EXPECT_GT(second.from.x, systemStart) << "after the start of the staff lines";
    EXPECT_LE(second.from.x, firstOfSecond->Marks().frameRect.origin.x) << "from before the system's first note";
    EXPECT_NEAR(second.to.x, across.end->Marks().frameRect.origin.x, 12) << "to the end note";
    EXPECT_EQ(second.from.y, second.to.y);
    EXPECT_GT(second.from.y, first.from.y + 50) << "on the next system, lower on the page";
    EXPECT_GT((second.control.y - second.from.y) * side, 5);
    for (const Curve& half : {first, second})
        EXPECT_LE(DistanceFromLine(half.control, half.from, half.to), kMaxSlurBend + 0.5);
}

TEST_F(SongSlurLayout, TheRecordIsTheSameForALaidOutAndAReadCurve)
{
    OpenInPageView();
    if (HasFailure())
        return;
    StaffItemNote& end = *across.end;
    ASSERT_TRUE(end.Slur().slurCurveAutomatic);
    const std::vector<uint8_t> laid = TestSupport::Written(end);
    ASSERT_EQ(laid.size(), 103u);
    end.SlurForWrite().slurCurveAutomatic = false;
    EXPECT_EQ(TestSupport::Written(end), laid) << "the mark lives in memory only";

    // Read back, the curve is rounded as the record holds it; the first
    // layout finds it is what it would have made and takes it as its own.
    const Platform::CGPoint exact = end.Slur().slurControlOffset;
    StaffItemNote read;
    ItemReadContext readContext;
    readContext.staff = staff;
    ASSERT_TRUE(read.ReadRecord(laid.data(), &readContext, static_cast<uint32_t>(laid.size())));
    EXPECT_FALSE(read.Slur().slurCurveAutomatic);
    EXPECT_EQ(read.Slur().slurControlOffset.x, std::round(exact.x));
    EXPECT_EQ(read.Slur().slurControlOffset.y, std::round(exact.y));
    read.LayoutSlurCurve(across.start);
    EXPECT_TRUE(read.Slur().slurCurveAutomatic);
    EXPECT_DOUBLE_EQ(read.Slur().slurControlOffset.x, exact.x);
    EXPECT_DOUBLE_EQ(read.Slur().slurControlOffset.y, exact.y);

    // A curve dragged by a point and saved is the user's when read back.
    end.SlurForWrite().slurControlOffset.y = std::round(exact.y) - 9;
    const std::vector<uint8_t> dragged = TestSupport::Written(end);
    StaffItemNote readDragged;
    ASSERT_TRUE(readDragged.ReadRecord(dragged.data(), &readContext, static_cast<uint32_t>(dragged.size())));
    readDragged.LayoutSlurCurve(across.start);
    EXPECT_FALSE(readDragged.Slur().slurCurveAutomatic);
    EXPECT_EQ(readDragged.Slur().slurControlOffset.y, std::round(exact.y) - 9);
    EXPECT_EQ(readDragged.Slur().slurControlOffset.x, std::round(exact.x));
}

TEST_F(SongSlurLayout, EachHalfOfASlurOverAPageTurnIsDrawnOnItsPage)
{
    DrawPageOne();
    ASSERT_GE(song.layout.pageFirstSystems.size(), 2u) << "the music takes two pages";
    const int32_t turn = song.layout.pageFirstSystems[1];
    size_t firstOfPage2 = 0;
    while (firstOfPage2 < notes.size() && notes[firstOfPage2]->systemIndex < turn)
        ++firstOfPage2;
    ASSERT_GT(firstOfPage2, 2u);
    ASSERT_LT(firstOfPage2 + 1, notes.size());
    StaffItemNote* start = notes[firstOfPage2 - 2];
    StaffItemNote* end = notes[firstOfPage2 + 1];
    start->flags |= kItemSlurStart;
    end->flags |= kItemSlurEnd;

    DrawPageOne();
    std::vector<Curve> curves = Curves(context);
    ASSERT_EQ(curves.size(), 1u) << "the first half, on page 1";
    const double rightEnd = song.GetSystemLeftMarginInView(turn - 1) + song.GetSystemExtent(turn - 1);
    EXPECT_NEAR(curves[0].from.x, start->Marks().frameRect.origin.x, 12);
    EXPECT_NEAR(curves[0].to.x, rightEnd, 2);

    DrawPageNumber(2);
    curves = Curves(context);
    ASSERT_EQ(curves.size(), 1u) << "the second half, on page 2";
    EXPECT_GT(curves[0].from.x, song.GetSystemLeftMarginInView(turn));
    EXPECT_LE(curves[0].from.x, notes[firstOfPage2]->Marks().frameRect.origin.x);
    EXPECT_NEAR(curves[0].to.x, end->Marks().frameRect.origin.x, 12);
}
