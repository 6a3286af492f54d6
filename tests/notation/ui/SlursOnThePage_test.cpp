// Slurs of imported music as the print draws them, page by page, read back
// from a recording context: where each curve begins and ends, and what it
// passes over. A fixture of two voices with many slurs, some nested, some
// stopped in the other voice or left open, some across a system break; and
// the suite's slurred files.

#include "notation/ui/NotationView.h"

#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/song/SongFileWriter.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/DrawnBoxes.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace CantavoCore;
using TestSupport::DrawnBox;
using TestSupport::RecordingHub;

// Named, as the test batches compile many files as one.
namespace SlurPages {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A note of voice 1 (stem up) or 2 (stem down) on the one staff, with the
// slur marks given as (number, "start" or "stop").
struct Mark {
    int number;
    const char* type;
};
std::string VoiceNote(int voice, const std::string& step, int octave, int duration, const std::string& type,
                      const std::vector<Mark>& slurs = {})
{
    std::string notations;
    for (const Mark& mark : slurs)
        notations += "<slur number=\"" + std::to_string(mark.number) + "\" type=\"" + mark.type + "\"/>";
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>"
           + std::to_string(duration) + "</duration><voice>" + std::to_string(voice) + "</voice><type>" + type
           + "</type><stem>" + (voice == 1 ? "up" : "down") + "</stem>"
           + (notations.empty() ? "" : "<notations>" + notations + "</notations>") + "</note>\n";
}

// How many slurs the fixture's notes can hold and draw, counted by hand.
struct TwoVoices {
    std::string xml;
    int slurs = 0;
};

// 24 measures of 4/4, divisions 2. Voice 1: eight eighths a measure, high,
// a slur over each half measure; voice 2: four quarters, low, a slur over
// each pair. Every third measure voice 1 also starts a slur (number 3)
// that stops in voice 2, and voice 2 one (number 4) that stops in voice 1:
// neither makes a slur. Every fourth measure nests a slur (number 2) inside
// voice 1's first; every fifth measure voice 1's last slur runs on over the
// bar line into the next measure's first note instead. The last measure
// leaves a slur open.
TwoVoices TwoVoiceFixture()
{
    TwoVoices fixture;
    std::string measures;
    static const char* kHigh[] = {"E", "G", "C", "G", "F", "A", "D", "A"};
    static const int kHighOctave[] = {5, 5, 6, 5, 5, 5, 6, 5};
    static const char* kLow[] = {"C", "G", "E", "G"};
    static const int kLowOctave[] = {4, 3, 4, 3};
    bool carried = false;
    for (int m = 1; m <= 24; ++m) {
        measures += "<measure number=\"" + std::to_string(m) + "\">";
        if (m == 1)
            measures += "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                        "<clef><sign>G</sign><line>2</line></clef></attributes>";
        const bool crossVoices = m % 3 == 0;
        const bool nested = m % 4 == 0;
        const bool overBar = m % 5 == 0 && m < 24;
        const bool leftOpen = m == 24;
        for (int i = 0; i < 8; ++i) {
            std::vector<Mark> marks;
            if (i == 0 && carried) {
                marks.push_back({1, "stop"});
                carried = false;
            }
            if (i == 0 || (i == 4 && !overBar) || (i == 4 && overBar))
                marks.push_back({1, "start"});
            if (i == 3 || (i == 7 && !overBar && !leftOpen))
                marks.push_back({1, "stop"});
            if (nested && i == 1)
                marks.push_back({2, "start"});
            if (nested && i == 2)
                marks.push_back({2, "stop"});
            if (crossVoices && i == 5)
                marks.push_back({3, "start"});
            if (crossVoices && i == 6)
                marks.push_back({4, "stop"});
            measures += VoiceNote(1, kHigh[i], kHighOctave[i], 1, "eighth", marks);
        }
        carried = overBar;
        measures += "<backup><duration>8</duration></backup>";
        for (int i = 0; i < 4; ++i) {
            std::vector<Mark> marks;
            if (i == 0 || i == 2)
                marks.push_back({5 + i, "start"});
            if (i == 1 || i == 3)
                marks.push_back({4 + i, "stop"});
            if (crossVoices && i == 3)
                marks.push_back({3, "stop"});
            if (crossVoices && i == 1)
                marks.push_back({4, "start"});
            measures += VoiceNote(2, kLow[i], kLowOctave[i], 2, "quarter", marks);
        }
        measures += "</measure>\n";
        // Voice 1: two slurs a measure (the one over the bar line ends in
        // the next measure, the open one none); voice 2: two.
        fixture.slurs += leftOpen ? 1 : 2;
        fixture.slurs += 2;
    }
    fixture.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
                  "<score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n</part-list>\n<part id=\"P1\">\n"
                  + measures + "</part>\n</score-partwise>\n";
    return fixture;
}

// One drawn curve: a MoveTo and the QuadCurveTo after it, on the page.
struct Curve {
    Platform::CGPoint from, control, to;
};

Platform::CGPoint At(const Curve& c, double t)
{
    const double u = 1 - t;
    return {u * u * c.from.x + 2 * t * u * c.control.x + t * t * c.to.x,
            u * u * c.from.y + 2 * t * u * c.control.y + t * t * c.to.y};
}

// The curve's height at x, for a curve running left to right.
double HeightAt(const Curve& c, double x)
{
    double low = 0, high = 1;
    for (int i = 0; i < 50; ++i) {
        const double mid = (low + high) / 2;
        (At(c, mid).x < x ? low : high) = mid;
    }
    return At(c, (low + high) / 2).y;
}

struct Sheet {
    Platform::CGRect rect;
    std::vector<Curve> curves;
    std::vector<DrawnBox> boxes;
};

struct SlursOnThePage : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Notation notation;
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {1600, 1000}});
    std::unique_ptr<Song> song = std::make_unique<Song>();

    SlursOnThePage() { view->setNotation(&notation); }
    ~SlursOnThePage() override
    {
        notation.ClearSong();
        view.reset();
    }

    bool Import(const std::vector<uint8_t>& bytes)
    {
        notation.ClearSong();
        song = std::make_unique<Song>();
        const bool read = !bytes.empty() && song->ImportMusicXML(bytes).result == SongReadResult::kRead;
        notation.SetSong(song.get());
        song->RelayoutAll();
        return read;
    }
    bool ImportSuiteFile(const std::string& name)
    {
        return Import(TestSupport::ReadFileBytes(TestSupport::TestDataFolder("musicxml-suite/xmlFiles") + "/" + name));
    }

    // Every page as the print draws it, twice, so that what a first
    // drawing lays out (the import's slurs) stands.
    std::vector<Sheet> Sheets()
    {
        if (song->layout.viewMode != kPageView)
            song->SetViewMode(kPageView);
        std::vector<Sheet> sheets;
        song->layout.printing = 1;
        for (int round = 0; round < 2; ++round) {
            sheets.clear();
            for (int32_t page = 1; page <= song->layout.pageCount; ++page) {
                Sheet sheet;
                sheet.rect = view->rectForPage(page);
                song->GoToPage(page);
                song->ResetStaffDrawState();
                Platform::RecordingContext context;
                context.SetDrawsPagesDirectly(true);
                Platform::ScopedCurrentContext current(&context);
                bridge.setCurrentDrawingContext(&context);
                notation.DrawScore(page, sheet.rect);
                bridge.setCurrentDrawingContext(nullptr);
                const std::vector<Platform::RecordedCall>& calls = context.Calls();
                for (size_t i = 1; i < calls.size(); ++i)
                    if (calls[i].name == "QuadCurveTo" && calls[i - 1].name == "MoveTo") {
                        const std::vector<double>& m = calls[i - 1].args;
                        const std::vector<double>& q = calls[i].args;
                        sheet.curves.push_back({{m[0], m[1]}, {q[0], q[1]}, {q[2], q[3]}});
                    }
                sheet.boxes = TestSupport::DrawnBoxesOf(context);
                sheets.push_back(std::move(sheet));
            }
        }
        song->layout.printing = 0;
        return sheets;
    }

    // Each curve begins and ends within the staff lines of one system of
    // its page (the nearest drawn to the curve), away from the page's corner.
    static void ExpectCurvesWithinTheirSystems(const std::vector<Sheet>& sheets)
    {
        size_t curves = 0;
        for (size_t p = 0; p < sheets.size(); ++p)
            for (const Curve& c : sheets[p].curves) {
                ++curves;
                const std::string where = "page " + std::to_string(p + 1) + " curve (" + std::to_string(c.from.x)
                                          + ", " + std::to_string(c.from.y) + ") to (" + std::to_string(c.to.x)
                                          + ", " + std::to_string(c.to.y) + ")";
                // The staff lines: one path of five strokes, ten points.
                const DrawnBox* lines = nullptr;
                double nearest = 1e9;
                for (const DrawnBox& box : sheets[p].boxes) {
                    if (box.kind != DrawnBox::Kind::Stroke || box.points.size() != 10 || box.box.size.width < 100)
                        continue;
                    const double middle = box.box.origin.y + box.box.size.height / 2;
                    if (std::abs(middle - c.from.y) < nearest) {
                        nearest = std::abs(middle - c.from.y);
                        lines = &box;
                    }
                }
                ASSERT_NE(lines, nullptr) << where;
                EXPECT_LT(nearest, 100) << where << ": by its staff";
                for (const Platform::CGPoint& point : {c.from, c.control, c.to}) {
                    EXPECT_GE(point.x, lines->box.origin.x) << where;
                    EXPECT_LE(point.x, TestSupport::Right(lines->box) + 1) << where;
                    EXPECT_GT(point.y, 20) << where;
                    EXPECT_LT(point.y, sheets[p].rect.size.height) << where;
                }
                EXPECT_GT(c.to.x, c.from.x) << where;
                EXPECT_LT(std::abs(c.to.y - c.from.y), 100) << where << ": ends on one system";
            }
        EXPECT_GT(curves, 0u);
    }
};

// The heads' and stems' ink the drawing put strictly between a curve's
// ends, left to right: each head's ink, and each stem's stroke.
std::vector<Platform::CGRect> InkBetween(const std::vector<DrawnBox>& boxes, const Curve& c)
{
    std::vector<Platform::CGRect> ink;
    for (const DrawnBox& box : boxes) {
        const bool head = box.kind == DrawnBox::Kind::Glyph &&
                          (box.what == "FON41.pdf" || box.what == "FON42.pdf" || box.what == "FON43.pdf");
        const bool stem = box.kind == DrawnBox::Kind::Stroke && box.points.size() == 2 &&
                          box.points[0].x == box.points[1].x && std::abs(box.points[0].y - box.points[1].y) > 20;
        if (!head && !stem)
            continue;
        const double middle = box.ink.origin.x + box.ink.size.width / 2;
        // The ink the curve hangs under (or stands over): what reaches from
        // the far side of its ends to it, within a staff's height. Another
        // voice's notes on the curve's own side are not under it.
        const bool below = c.control.y > (c.from.y + c.to.y) / 2;
        const bool near = below ? box.ink.origin.y < std::min(c.from.y, c.to.y) &&
                                      TestSupport::Bottom(box.ink) > std::min(c.from.y, c.to.y) - 80
                                : TestSupport::Bottom(box.ink) > std::max(c.from.y, c.to.y) &&
                                      box.ink.origin.y < std::max(c.from.y, c.to.y) + 80;
        if (middle > c.from.x + 1 && middle < c.to.x - 1 && near)
            ink.push_back(box.ink);
    }
    return ink;
}

void ExpectCurvesClearTheInkBetween(const std::vector<Sheet>& sheets, const std::string& file)
{
    size_t checked = 0;
    for (const Sheet& sheet : sheets)
        for (const Curve& c : sheet.curves) {
            const bool below = c.control.y > (c.from.y + c.to.y) / 2;
            for (const Platform::CGRect& ink : InkBetween(sheet.boxes, c)) {
                for (double x : {ink.origin.x, ink.origin.x + ink.size.width / 2, TestSupport::Right(ink)}) {
                    if (!(x > c.from.x && x < c.to.x))
                        continue;
                    const double y = HeightAt(c, x);
                    ++checked;
                    if (below)
                        EXPECT_GE(y, TestSupport::Bottom(ink)) << file << ": the curve from (" << c.from.x << ", "
                                                               << c.from.y << ") under " << TestSupport::Describe(ink);
                    else
                        EXPECT_LE(y, ink.origin.y) << file << ": the curve from (" << c.from.x << ", " << c.from.y
                                                   << ") over " << TestSupport::Describe(ink);
                }
            }
        }
    EXPECT_GT(checked, 0u) << file << ": some ink stands under its slurs";
}

} // namespace SlurPages

using namespace SlurPages;

// Two voices' slurs pair within their voice: the ones stopped in the other
// voice, nested in another or left open draw nothing, each other slur draws
// once (twice over a system break), every curve within its system.
TEST_F(SlursOnThePage, EachVoicesSlursEndInTheirVoiceAndSystem)
{
    const TwoVoices fixture = TwoVoiceFixture();
    ASSERT_TRUE(Import(SlurPages::Bytes(fixture.xml)));
    ASSERT_EQ(song->staves.size(), 1u);
    const std::vector<Sheet> sheets = Sheets();
    ASSERT_FALSE(sheets.empty());
    ExpectCurvesWithinTheirSystems(sheets);

    // The slurs the staff holds, each start paired with an end of its voice.
    int held = 0;
    int overBreak = 0;
    for (StaffItem* item = song->staves.front()->firstItem; item; item = item->next)
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            StaffItemNote* note = AsNote(member);
            if (!note || !(note->flags & kItemSlurStart))
                continue;
            StaffItem* end = note->SlurEndNote();
            ASSERT_NE(end, nullptr) << "every start the import kept has its end";
            EXPECT_EQ(end->GetVoice(), note->GetVoice());
            ++held;
            overBreak += end->systemIndex > note->systemIndex ? 1 : 0;
        }
    EXPECT_EQ(held, fixture.slurs);
    size_t drawn = 0;
    for (const Sheet& sheet : sheets)
        drawn += sheet.curves.size();
    EXPECT_GT(overBreak, 0) << "the fixture runs a slur over a system break";
    EXPECT_EQ(drawn, static_cast<size_t>(fixture.slurs + overBreak)) << "a slur over a break draws twice";
}

// 33c nests a slur inside another (its outer one is kept); 61h slurs notes
// whose stems stand on the slur's side. Each curve passes over or under the
// heads and stem tips between its ends.
TEST_F(SlursOnThePage, TheSuitesSlursClearTheHeadsAndStemsUnderThem)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    for (const char* file : {"33c-Spanners-Slurs.xml", "61h-Lyrics-BeamsMelismata.xml"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(ImportSuiteFile(file));
        const std::vector<Sheet> sheets = Sheets();
        ExpectCurvesWithinTheirSystems(sheets);
        ExpectCurvesClearTheInkBetween(sheets, file);
    }
    // 33c's second measure: the outer slur from its first note to its last.
    ASSERT_TRUE(ImportSuiteFile("33c-Spanners-Slurs.xml"));
    std::vector<StaffItem*> notes;
    for (StaffItem* item = song->staves.front()->firstItem; item; item = item->next)
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_TRUE(notes[4]->flags & kItemSlurStart);
    EXPECT_FALSE(notes[5]->flags & kItemSlurStart) << "the nested slur is dropped";
    EXPECT_FALSE(notes[6]->flags & kItemSlurEnd);
    EXPECT_TRUE(notes[7]->flags & kItemSlurEnd);
}

// The fixture of two voices, with notes under most slurs.
TEST_F(SlursOnThePage, TwoVoicesSlursClearTheirOwnNotes)
{
    ASSERT_TRUE(Import(SlurPages::Bytes(TwoVoiceFixture().xml)));
    ExpectCurvesClearTheInkBetween(Sheets(), "two voices");
}

namespace SlurPages {

// One measure on a treble staff: voice 1 eighths C5 D5 E5 F5 G5 F5 E5 D5,
// stems up, a slur over the first four; with `lower`, voice 2 quarters G4 E4
// F4 D4, stems down, a slur over the last two. Every voice-1 head stands
// above the middle line, every voice-2 head below it.
std::string VoicesMeasure(bool lower)
{
    // The notes of one voice, a slur (numbered as the voice) from note
    // `first` to note `last`.
    const auto line = [](int voice, const std::vector<const char*>& steps, int octave, int duration,
                         const std::string& type, size_t first, size_t last) {
        std::string notes;
        for (size_t i = 0; i < steps.size(); ++i) {
            std::vector<Mark> marks;
            if (i == first)
                marks.push_back({voice, "start"});
            if (i == last)
                marks.push_back({voice, "stop"});
            notes += VoiceNote(voice, steps[i], octave, duration, type, marks);
        }
        return notes;
    };
    std::string notes = line(1, {"C", "D", "E", "F", "G", "F", "E", "D"}, 5, 1, "eighth", 0, 3);
    if (lower)
        notes += "<backup><duration>8</duration></backup>" + line(2, {"G", "E", "F", "D"}, 4, 2, "quarter", 2, 3);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
           "<score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n</part-list>\n<part id=\"P1\">\n"
           "<measure number=\"1\"><attributes><divisions>2</divisions><time><beats>4</beats>"
           "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n"
           + notes + "</measure>\n</part>\n</score-partwise>\n";
}

// The staff lines of a sheet of one staff: one path of five strokes.
const DrawnBox* StaffLinesOf(const Sheet& sheet)
{
    for (const DrawnBox& box : sheet.boxes)
        if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 10 && box.box.size.width >= 100)
            return &box;
    return nullptr;
}

// The heads drawn on a sheet, split at the staff's middle line.
struct HeadsBySide {
    std::vector<Platform::CGRect> upper, lower;
};
HeadsBySide HeadsAboutTheMiddleLine(const Sheet& sheet)
{
    HeadsBySide heads;
    const DrawnBox* lines = StaffLinesOf(sheet);
    if (!lines)
        return heads;
    const double middle = lines->box.origin.y + lines->box.size.height / 2;
    for (const DrawnBox& box : sheet.boxes)
        if (box.kind == DrawnBox::Kind::Glyph &&
            (box.what == "FON41.pdf" || box.what == "FON42.pdf" || box.what == "FON43.pdf"))
            (box.ink.origin.y + box.ink.size.height / 2 < middle ? heads.upper : heads.lower).push_back(box.ink);
    return heads;
}

// Where the curve runs over a head's width (within its ends): its highest
// and lowest point there.
struct Span {
    double top = 1e9, bottom = -1e9;
    bool over = false;
};
Span CurveOver(const Curve& c, const Platform::CGRect& head)
{
    Span span;
    const double left = std::max(head.origin.x, c.from.x);
    const double right = std::min(TestSupport::Right(head), c.to.x);
    for (int i = 0; i <= 8 && left <= right; ++i) {
        const double x = left + (right - left) * i / 8;
        const double y = x <= c.from.x ? c.from.y : x >= c.to.x ? c.to.y : HeightAt(c, x);
        span.top = std::min(span.top, y);
        span.bottom = std::max(span.bottom, y);
        span.over = true;
    }
    return span;
}

} // namespace SlurPages

// With a second voice on the staff, the upper voice's slur runs above its
// heads and stem tips, the lower voice's below its heads; neither passes
// through the other voice's notes. Alone, the stems-up voice keeps its slur
// below its heads.
TEST_F(SlursOnThePage, OnAStaffOfTwoVoicesEachSlurKeepsToItsVoicesSide)
{
    ASSERT_TRUE(Import(SlurPages::Bytes(VoicesMeasure(true))));
    std::vector<Sheet> sheets = Sheets();
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].curves.size(), 2u);
    HeadsBySide heads = HeadsAboutTheMiddleLine(sheets[0]);
    ASSERT_EQ(heads.upper.size(), 8u);
    ASSERT_EQ(heads.lower.size(), 4u);
    // Voice 1's slur begins left of voice 2's.
    const bool firstIsUpper = sheets[0].curves[0].from.x < sheets[0].curves[1].from.x;
    const Curve upper = sheets[0].curves[firstIsUpper ? 0 : 1];
    const Curve lower = sheets[0].curves[firstIsUpper ? 1 : 0];
    int under = 0;
    for (const Platform::CGRect& head : heads.upper) {
        const Span u = CurveOver(upper, head);
        const Span l = CurveOver(lower, head);
        under += u.over ? 1 : 0;
        if (u.over) {
            EXPECT_LT(u.bottom, head.origin.y) << "voice 1's slur over its head " << TestSupport::Describe(head);
        }
        if (l.over) {
            EXPECT_TRUE(l.bottom < head.origin.y || l.top > TestSupport::Bottom(head))
                << "voice 2's slur clear of voice 1's head " << TestSupport::Describe(head);
        }
    }
    EXPECT_EQ(under, 4) << "voice 1's slur spans its four eighths";
    under = 0;
    for (const Platform::CGRect& head : heads.lower) {
        const Span u = CurveOver(upper, head);
        const Span l = CurveOver(lower, head);
        under += l.over ? 1 : 0;
        if (l.over) {
            EXPECT_GT(l.top, TestSupport::Bottom(head))
                << "voice 2's slur under its head " << TestSupport::Describe(head);
        }
        if (u.over) {
            EXPECT_TRUE(u.bottom < head.origin.y || u.top > TestSupport::Bottom(head))
                << "voice 1's slur clear of voice 2's head " << TestSupport::Describe(head);
        }
    }
    EXPECT_EQ(under, 2) << "voice 2's slur spans its two quarters";
    // And clear of the stems between the ends, each on its side.
    ExpectCurvesClearTheInkBetween(sheets, "two voices, one measure");

    // Voice 1 alone: its slur below its heads, as before.
    ASSERT_TRUE(Import(SlurPages::Bytes(VoicesMeasure(false))));
    sheets = Sheets();
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].curves.size(), 1u);
    heads = HeadsAboutTheMiddleLine(sheets[0]);
    ASSERT_EQ(heads.upper.size(), 8u);
    under = 0;
    for (const Platform::CGRect& head : heads.upper) {
        const Span alone = CurveOver(sheets[0].curves[0], head);
        under += alone.over ? 1 : 0;
        if (alone.over) {
            EXPECT_GT(alone.top, TestSupport::Bottom(head))
                << "one voice's slur under its head " << TestSupport::Describe(head);
        }
    }
    EXPECT_EQ(under, 4);
}

namespace SlurPages {

// The slurs' start notes on the song's one staff, left to right.
std::vector<StaffItemNote*> SlurStarts(Song& song)
{
    std::vector<StaffItemNote*> starts;
    for (StaffItem* item = song.staves.front()->firstItem; item; item = item->next)
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (StaffItemNote* note = AsNote(member); note && (note->flags & kItemSlurStart))
                starts.push_back(note);
    std::sort(starts.begin(), starts.end(), [](StaffItem* a, StaffItem* b) { return a->layoutX < b->layoutX; });
    return starts;
}

// The top line of the sheet's staff.
double StaffTop(const Sheet& sheet)
{
    const DrawnBox* lines = StaffLinesOf(sheet);
    return lines ? lines->box.origin.y : 0;
}

// The same curve, both taken from the top of their staff, with the control
// point `controlDy` lower.
void ExpectSameCurve(const Sheet& gotSheet, const Curve& got, const Sheet& expectedSheet, const Curve& expected,
                     double controlDy, const std::string& what)
{
    const double shift = StaffTop(gotSheet) - StaffTop(expectedSheet);
    for (const auto& [a, b, dy] : {std::tuple{got.from, expected.from, 0.0},
                                   std::tuple{got.control, expected.control, controlDy},
                                   std::tuple{got.to, expected.to, 0.0}}) {
        EXPECT_NEAR(a.x, b.x, 1) << what;
        EXPECT_NEAR(a.y, b.y + dy + shift, 1) << what;
    }
}

} // namespace SlurPages

// Two voices' slurs through a save and a reopen: voice 1's, dragged up by
// hand, keeps its ends and its shape; voice 2's, as a song saved before the
// voices kept to their sides stored it (laid out above, by its stem down),
// is the layout's again and bends below its heads.
TEST_F(SlursOnThePage, OnAStaffOfTwoVoicesSlursKeepTheirShapeThroughAReopen)
{
    ASSERT_TRUE(Import(SlurPages::Bytes(VoicesMeasure(true))));
    const std::vector<Sheet> laidOut = Sheets();
    ASSERT_EQ(laidOut[0].curves.size(), 2u);
    std::vector<StaffItemNote*> starts = SlurStarts(*song);
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ(starts[0]->GetVoice(), 1);
    starts[0]->RareForWrite().hitParts[kHitSlurControlHandle] = true;
    starts[0]->MouseDragged(0, -10);
    starts[0]->RareForWrite().hitParts[kHitSlurControlHandle] = false;
    StaffItemNote* lowerEnd = AsNote(starts[1]->SlurEndNote());
    ASSERT_NE(lowerEnd, nullptr);
    const Platform::CGPoint stemSide = lowerEnd->LaidOutSlurControl(starts[1], -1);
    lowerEnd->SlurForWrite().slurControlOffset = {std::round(stemSide.x), std::round(stemSide.y)};
    lowerEnd->SlurForWrite().slurCurveAutomatic = false;
    song->RelayoutAll();
    const std::vector<Sheet> dragged = Sheets();
    ASSERT_EQ(dragged[0].curves.size(), 2u);
    ExpectSameCurve(dragged[0], dragged[0].curves[0], laidOut[0], laidOut[0].curves[0], -10,
                    "dragged, before the save");

    const std::vector<uint8_t> file = WriteSongFile(*song);
    notation.ClearSong();
    song = std::make_unique<Song>();
    ASSERT_EQ(song->ReadFromData(file, nullptr).result, SongReadResult::kRead);
    notation.SetSong(song.get());
    song->RelayoutAll();
    const std::vector<Sheet> reopened = Sheets();
    ASSERT_EQ(reopened[0].curves.size(), 2u);
    ExpectSameCurve(reopened[0], reopened[0].curves[0], dragged[0], dragged[0].curves[0], 0,
                    "dragged, after the reopen");
    ExpectSameCurve(reopened[0], reopened[0].curves[1], laidOut[0], laidOut[0].curves[1], 0,
                    "laid out on its stem's side, after the reopen");
    const HeadsBySide heads = HeadsAboutTheMiddleLine(reopened[0]);
    for (const Platform::CGRect& head : heads.lower) {
        const Span under = CurveOver(reopened[0].curves[1], head);
        if (under.over) {
            EXPECT_GT(under.top, TestSupport::Bottom(head)) << TestSupport::Describe(head);
        }
    }
}
