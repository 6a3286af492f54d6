// Stems, beams and accidentals as the notation view draws them, read back
// from a recording context as boxes: two voices on one staff, the slope of
// beams, and accidentals beside their heads. Where a head stands is worked
// out here from its pitch (six units a staff step), not asked of the code.

#include "tests/support/ui/EngravingView.h"

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::DrawnBox;

// The file's own names: the test programs are built in batches of sources.
namespace StemsBeamsAccidentals {
namespace {

// One written note of a fixture: its letter (none for a rest), octave and
// alteration, its length in eighths and its type, the voice, and what else
// the file says.
struct Written {
    const char* step;
    int octave;
    int eighths;
    const char* type;
    int voice = 1;
    std::string more = "";
    int alter = 0;
};

std::string NoteElement(const Written& n)
{
    if (!*n.step)
        return "<note><rest/><duration>" + std::to_string(n.eighths) + "</duration><voice>" + std::to_string(n.voice)
               + "</voice><type>" + n.type + "</type></note>\n";
    return std::string("<note><pitch><step>") + n.step + "</step>"
           + (n.alter ? "<alter>" + std::to_string(n.alter) + "</alter>" : "") + "<octave>"
           + std::to_string(n.octave) + "</octave></pitch><duration>" + std::to_string(n.eighths)
           + "</duration><voice>" + std::to_string(n.voice) + "</voice><type>" + n.type + "</type>" + n.more
           + "</note>\n";
}

// A part of one measure: a meter of `beats` quarters, a clef, the voices'
// notes (each voice after the last backs up to the measure's start).
std::string OneMeasure(int beats, const std::string& clef, const std::vector<std::vector<Written>>& voices,
                       const std::string& key = "")
{
    std::string m = "<measure number=\"1\"><attributes><divisions>2</divisions>" + key + "<time><beats>"
                    + std::to_string(beats) + "</beats><beat-type>4</beat-type></time>" + clef + "</attributes>\n";
    for (size_t v = 0; v < voices.size(); ++v) {
        if (v > 0)
            m += "<backup><duration>" + std::to_string(2 * beats) + "</duration></backup>\n";
        for (const Written& n : voices[v])
            m += NoteElement(n);
    }
    m += "</measure>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>"
           "<score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list>\n<part id=\"P1\">\n"
           + m + "</part>\n</score-partwise>\n";
}

const std::string kTreble = "<clef><sign>G</sign><line>2</line></clef>";
const std::string kBass = "<clef><sign>F</sign><line>4</line></clef>";

std::string Beam(const char* what) { return std::string("<beam number=\"1\">") + what + "</beam>"; }
std::string StemElement(const char* way) { return std::string("<stem>") + way + "</stem>"; }

struct EngravedNotes : ::testing::Test, TestSupport::EngravingView {
    void ExpectSuiteFileInksApart(const std::string& file);
    std::unique_ptr<Song> song = std::make_unique<Song>();

    // The notation lets go of the song before the song goes.
    ~EngravedNotes() override { notation.ClearSong(); }
    void Take(std::unique_ptr<Song> next)
    {
        notation.ClearSong();
        song = std::move(next);
        notation.SetSong(song.get());
        song->RelayoutAll();
    }
    bool Import(const std::vector<uint8_t>& bytes)
    {
        auto next = std::make_unique<Song>();
        const bool read = next->ImportMusicXML(bytes).result == SongReadResult::kRead;
        Take(std::move(next));
        return read;
    }
    bool Import(const std::string& text) { return Import(std::vector<uint8_t>(text.begin(), text.end())); }
    // The song written to its own format and read back.
    void Reopen()
    {
        const std::vector<uint8_t> bytes = song->WriteToData();
        auto next = std::make_unique<Song>();
        next->ReadFromData(bytes, nullptr);
        Take(std::move(next));
    }
    std::vector<DrawnBox> Draw(int32_t mode) { return DrawSong(*song, mode); }
};

std::string ModeName(int32_t mode) { return mode == kPageView ? "page view" : "panorama"; }

bool IsGlyphOf(const DrawnBox& box, std::initializer_list<const char*> files)
{
    if (box.kind != DrawnBox::Kind::Glyph)
        return false;
    for (const char* file : files)
        if (box.what == file)
            return true;
    return false;
}

bool IsHead(const DrawnBox& box)
{
    return IsGlyphOf(box, {"FON40.pdf", "FON41.pdf", "FON42.pdf", "FON43.pdf", "FON44.pdf"});
}

bool IsAccidental(const DrawnBox& box)
{
    return IsGlyphOf(box, {"FON241.pdf", "FON242.pdf", "FON243.pdf", "FON244.pdf", "FON245.pdf"});
}

std::vector<DrawnBox> HeadsOf(const std::vector<DrawnBox>& boxes)
{
    std::vector<DrawnBox> heads;
    for (const DrawnBox& box : boxes)
        if (IsHead(box))
            heads.push_back(box);
    std::stable_sort(heads.begin(), heads.end(),
                     [](const DrawnBox& a, const DrawnBox& b) { return a.box.origin.x < b.box.origin.x; });
    return heads;
}

// A drawn stem: a vertical line 2 wide, from `from` (the end at its head)
// to `to`.
struct DrawnStem {
    double x = 0, from = 0, to = 0;
    double Length() const { return std::abs(to - from); }
};

std::vector<DrawnStem> VerticalLines(const std::vector<DrawnBox>& boxes)
{
    std::vector<DrawnStem> lines;
    for (const DrawnBox& box : boxes) {
        const std::vector<Platform::CGPoint>& p = box.points;
        if (box.kind == DrawnBox::Kind::Stroke && p.size() == 2 && p[0].x == p[1].x && std::abs(p[0].y - p[1].y) > 10)
            lines.push_back(DrawnStem{p[0].x, p[0].y, p[1].y});
    }
    return lines;
}

// Beams: filled quadrilaterals, their outer edge from the first point to
// the second.
struct BeamLine {
    Platform::CGPoint from, to;
    Platform::CGRect bounds;
    double YAt(double x) const { return from.y + (to.y - from.y) * (x - from.x) / (to.x - from.x); }
};

std::vector<BeamLine> Beams(const std::vector<DrawnBox>& boxes)
{
    std::vector<BeamLine> beams;
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Fill && box.what.empty() && box.points.size() == 4 && box.points[1].x > box.points[0].x)
            beams.push_back(BeamLine{box.points[0], box.points[1], box.box});
    return beams;
}

// The staff's top line: the staff lines are one path of five strokes.
double TopLine(const std::vector<DrawnBox>& boxes)
{
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 10)
            return box.points[0].y;
    return 0;
}

// Steps of a letter above C in its octave, and a note's steps above C4.
int StepsAboveMiddleC(const char* step, int octave)
{
    static const std::string kLetters = "CDEFGAB";
    return 7 * (octave - 4) + static_cast<int>(kLetters.find(step[0]));
}

// The y of the middle of a head on the staff: the treble's top line is
// F5, the bass's A3; each step is 6 units.
double HeadMiddle(double topLine, bool treble, const char* step, int octave)
{
    const int top = treble ? StepsAboveMiddleC("F", 5) : StepsAboveMiddleC("A", 3);
    return topLine + 6.0 * (top - StepsAboveMiddleC(step, octave));
}

bool Crosses(const DrawnStem& stem, const Platform::CGRect& ink)
{
    const double top = std::min(stem.from, stem.to), bottom = std::max(stem.from, stem.to);
    return stem.x + 1 > ink.origin.x + 0.5 && stem.x - 1 < TestSupport::Right(ink) - 0.5 && bottom > ink.origin.y + 0.5
           && top < TestSupport::Bottom(ink) - 0.5;
}

// The stem that leaves this head: it stands at the head's right side going
// up or at its left side going down, one end within a step of the head.
const DrawnStem* StemOf(const std::vector<DrawnStem>& stems, const Platform::CGRect& head, int direction)
{
    for (const DrawnStem& stem : stems) {
        const double side = direction < 0 ? TestSupport::Right(head) : head.origin.x;
        const double atHead = direction < 0 ? std::max(stem.from, stem.to) : std::min(stem.from, stem.to);
        const double headEnd = direction < 0 ? TestSupport::Bottom(head) - 6 : head.origin.y + 6;
        if (std::abs(stem.x - side) < 2.5 && std::abs(atHead - headEnd) < 7)
            return &stem;
    }
    return nullptr;
}

} // namespace

// ---- two voices on one staff ------------------------------------------------------------------

namespace {

// Voice 1: four eighths beamed in pairs, stems up; voice 2: two quarters,
// stems down, the first on voice 1's first pitch.
std::vector<std::vector<Written>> TwoVoices(bool withStems)
{
    auto stem = [&](const char* way) { return withStems ? StemElement(way) : std::string(); };
    return {{{"A", 4, 1, "eighth", 1, stem("up") + Beam("begin")},
             {"B", 4, 1, "eighth", 1, stem("up") + Beam("end")},
             {"C", 5, 1, "eighth", 1, stem("up") + Beam("begin")},
             {"D", 5, 1, "eighth", 1, stem("up") + Beam("end")}},
            {{"A", 4, 2, "quarter", 2, stem("down")}, {"F", 4, 2, "quarter", 2, stem("down")}}};
}

// Each voice's heads with their own stems, voice 1's up and beamed in
// pairs, voice 2's down and unbeamed; the unison's heads side by side, the
// up stem's on the right; no stem or beam of one voice through the other's
// heads, and no flag.
void ExpectTwoVoices(const std::vector<DrawnBox>& boxes, const std::string& where)
{
    const double top = TopLine(boxes);
    ASSERT_GT(top, 0) << where;
    const std::vector<DrawnBox> heads = HeadsOf(boxes);
    ASSERT_EQ(heads.size(), 6u) << where;
    // In x order: the unison's two heads first (voice 2's on the left).
    struct Expected {
        const char* step;
        int octave;
        int voice;
    };
    const Expected expected[] = {{"A", 4, 2}, {"A", 4, 1}, {"B", 4, 1}, {"F", 4, 2}, {"C", 5, 1}, {"D", 5, 1}};
    std::vector<DrawnBox> ordered = heads;
    // The F4 and C5 share their x: the lower one first.
    std::stable_sort(ordered.begin(), ordered.end(), [](const DrawnBox& a, const DrawnBox& b) {
        if (std::abs(a.box.origin.x - b.box.origin.x) > 1)
            return a.box.origin.x < b.box.origin.x;
        return a.box.origin.y > b.box.origin.y;
    });
    const std::vector<DrawnStem> stems = VerticalLines(boxes);
    std::vector<const DrawnStem*> own(6, nullptr);
    for (size_t i = 0; i < 6; ++i) {
        const Expected& e = expected[i];
        const Platform::CGRect& head = ordered[i].box;
        const std::string which = where + ", " + e.step + std::to_string(e.octave) + " of voice "
                                  + std::to_string(e.voice) + " at " + TestSupport::Describe(head);
        EXPECT_NEAR(head.origin.y + head.size.height / 2, HeadMiddle(top, true, e.step, e.octave), 1) << which;
        own[i] = StemOf(stems, head, e.voice == 1 ? -1 : 1);
        EXPECT_TRUE(own[i]) << which << ": no stem " << (e.voice == 1 ? "up" : "down");
        if (own[i]) {
            EXPECT_GE(own[i]->Length(), 25) << which;
        }
    }
    // The unison: side by side, apart, voice 1's (stem up) on the right.
    EXPECT_FALSE(TestSupport::Overlap(ordered[0].ink, ordered[1].ink, 0)) << where << ": the unison's heads touch";
    EXPECT_GT(ordered[1].box.origin.x, ordered[0].box.origin.x + 6) << where;

    // Two beams, each from a voice-1 stem to the next; none reaches voice 2.
    const std::vector<BeamLine> beams = Beams(boxes);
    ASSERT_EQ(beams.size(), 2u) << where;
    const size_t pairs[2][2] = {{1, 2}, {4, 5}};
    for (size_t k = 0; k < 2; ++k) {
        const DrawnStem* first = own[pairs[k][0]];
        const DrawnStem* last = own[pairs[k][1]];
        if (!first || !last)
            continue;
        EXPECT_NEAR(beams[k].from.x, first->x, 1.5) << where << ", beam " << k + 1;
        EXPECT_NEAR(beams[k].to.x, last->x, 1.5) << where << ", beam " << k + 1;
        for (size_t i : {0u, 3u})
            EXPECT_FALSE(TestSupport::Overlap(beams[k].bounds, ordered[i].ink, 0))
                << where << ": beam " << k + 1 << " meets voice 2's head at " << TestSupport::Describe(ordered[i].ink);
    }
    // No stem passes through a head of the other voice.
    for (size_t i = 0; i < 6; ++i) {
        if (!own[i])
            continue;
        for (size_t j = 0; j < 6; ++j) {
            if (expected[j].voice != expected[i].voice) {
                EXPECT_FALSE(Crosses(*own[i], ordered[j].ink))
                    << where << ": the stem of head " << i + 1 << " crosses head " << j + 1 << " "
                    << TestSupport::Describe(ordered[j].ink);
            }
        }
    }
    for (const DrawnBox& box : boxes)
        EXPECT_FALSE(IsGlyphOf(box, {"FON68.pdf", "FON69.pdf", "FON84.pdf", "FON85.pdf"}))
            << where << ": a flag at " << TestSupport::Describe(box.box);
}

} // namespace

// The file's stems are kept, in both views and after the song is saved
// and reopened: voice 2's quarters kept no stem and took voice 1's
// direction, and the unison's heads touched.
TEST_F(EngravedNotes, TwoVoicesOnOneStaffKeepTheirOwnStemsAndBeams)
{
    ASSERT_TRUE(Import(OneMeasure(2, kTreble, TwoVoices(true))));
    for (int32_t mode : {kPanoramaView, kPageView})
        ExpectTwoVoices(Draw(mode), ModeName(mode) + ", as imported");
    Reopen();
    for (int32_t mode : {kPanoramaView, kPageView})
        ExpectTwoVoices(Draw(mode), ModeName(mode) + ", reopened");
}

// Without stems in the file both voices take the automatic stems; the user
// then turns voice 1's up and voice 2's down with the stem command, and the
// staff keeps them through relayouts and a save.
TEST_F(EngravedNotes, StemsTheUserSetsOnTwoVoicesStay)
{
    ASSERT_TRUE(Import(OneMeasure(2, kTreble, TwoVoices(false))));
    Staff* staff = song->staves[0];
    auto turn = [&](int voice, int down) {
        staff->DeselectAll();
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (member->kind == kStaffItemNote && member->GetVoice() == voice)
                    member->Select();
        EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetStemDirection, down));
        staff->DeselectAll();
    };
    turn(1, 0);
    turn(2, 1);
    song->RelayoutAll();
    for (int32_t mode : {kPanoramaView, kPageView})
        ExpectTwoVoices(Draw(mode), ModeName(mode) + ", turned by hand");
    Reopen();
    ExpectTwoVoices(Draw(kPanoramaView), "reopened");
}

// A chord whose first note alone says its stem: the chord keeps that stem,
// one line from its upper head down past the lower.
TEST_F(EngravedNotes, AChordTakesTheStemItsFirstNoteGives)
{
    std::vector<Written> chord = {{"E", 4, 2, "quarter", 1, StemElement("down")}, {"G", 4, 2, "quarter", 1, "<chord/>"},
                                  {"", 0, 2, "quarter"}};
    ASSERT_TRUE(Import(OneMeasure(2, kTreble, {chord})));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::string where = ModeName(mode);
        const std::vector<DrawnBox> boxes = Draw(mode);
        const std::vector<DrawnBox> heads = HeadsOf(boxes);
        ASSERT_EQ(heads.size(), 2u) << where;
        const Platform::CGRect& low = heads[0].box.origin.y > heads[1].box.origin.y ? heads[0].box : heads[1].box;
        const Platform::CGRect& high = heads[0].box.origin.y > heads[1].box.origin.y ? heads[1].box : heads[0].box;
        // The chord's stems: lines at its heads' sides (page view draws the
        // page's edge too).
        std::vector<DrawnStem> stems;
        for (const DrawnStem& line : VerticalLines(boxes))
            if (line.x > high.origin.x - 3 && line.x < TestSupport::Right(high) + 3)
                stems.push_back(line);
        ASSERT_EQ(stems.size(), 1u) << where;
        const DrawnStem* stem = StemOf(stems, high, 1);
        ASSERT_TRUE(stem) << where << ": no stem down from the upper head";
        EXPECT_GT(std::max(stem->from, stem->to), TestSupport::Bottom(low) + 20) << where;
    }
}

} // namespace StemsBeamsAccidentals

// ---- the slope of beams -----------------------------------------------------------------------

namespace StemsBeamsAccidentals {

// Beamed eighths with the stems the file gives: the beam's ends stand at
// most a staff space (12 units) apart, level when the figure ends on its
// first pitch, and every stem runs from its head to the beam, at least 25
// long. The sixth and the octave drew beams nearly along their stems.
TEST_F(EngravedNotes, BeamsRiseAtMostAStaffSpace)
{
    struct Row {
        const char* name;
        std::vector<Written> notes;
        int direction;
        bool level;
    };
    auto figure = [](std::vector<std::pair<const char*, int>> pitches, const char* way) {
        std::vector<Written> notes;
        for (size_t i = 0; i < pitches.size(); ++i) {
            const char* beam = i == 0 ? "begin" : i + 1 == pitches.size() ? "end" : "continue";
            notes.push_back({pitches[i].first, pitches[i].second, 1, "eighth", 1, StemElement(way) + Beam(beam)});
        }
        return notes;
    };
    const Row rows[] = {
        {"a sixth", figure({{"E", 4}, {"C", 5}}, "up"), -1, false},
        {"an octave", figure({{"E", 4}, {"E", 5}}, "up"), -1, false},
        {"an octave down, stems down", figure({{"A", 5}, {"A", 4}}, "down"), 1, false},
        {"a scale run", figure({{"C", 4}, {"D", 4}, {"E", 4}, {"F", 4}}, "up"), -1, false},
        {"a returning figure", figure({{"G", 4}, {"B", 4}, {"D", 5}, {"G", 4}}, "up"), -1, true},
    };
    for (const Row& row : rows) {
        std::vector<Written> notes = row.notes;
        if (notes.size() == 2)
            notes.push_back({"", 0, 2, "quarter"});
        ASSERT_TRUE(Import(OneMeasure(2, kTreble, {notes}))) << row.name;
        for (int32_t mode : {kPanoramaView, kPageView}) {
            const std::string where = std::string(row.name) + ", " + ModeName(mode);
            const std::vector<DrawnBox> boxes = Draw(mode);
            const std::vector<BeamLine> beams = Beams(boxes);
            ASSERT_EQ(beams.size(), 1u) << where;
            const BeamLine& beam = beams[0];
            const double rise = std::abs(beam.to.y - beam.from.y);
            if (row.level)
                EXPECT_NEAR(rise, 0, 0.5) << where;
            else
                EXPECT_LE(rise, 12.5) << where;
            const std::vector<DrawnBox> heads = HeadsOf(boxes);
            ASSERT_EQ(heads.size(), row.notes.size()) << where;
            const std::vector<DrawnStem> stems = VerticalLines(boxes);
            const double top = TopLine(boxes);
            for (size_t i = 0; i < heads.size(); ++i) {
                const Platform::CGRect& head = heads[i].box;
                const std::string which = where + ", note " + std::to_string(i + 1);
                EXPECT_NEAR(head.origin.y + 6, HeadMiddle(top, true, row.notes[i].step, row.notes[i].octave), 1)
                    << which;
                const DrawnStem* stem = StemOf(stems, head, row.direction);
                ASSERT_TRUE(stem) << which;
                const double tip = row.direction < 0 ? std::min(stem->from, stem->to) : std::max(stem->from, stem->to);
                EXPECT_NEAR(tip, beam.YAt(stem->x), 1.5) << which << ": the stem ends off the beam";
                EXPECT_GE(stem->Length(), 25) << which;
            }
        }
    }
}

} // namespace StemsBeamsAccidentals

// ---- accidentals beside their heads -----------------------------------------------------------

namespace StemsBeamsAccidentals {

namespace {

// A note of a chord: `<chord/>` after the first.
Written InChord(Written note)
{
    note.more = "<chord/>" + note.more;
    return note;
}

// No accidental's ink meets a head's or another accidental's, and each
// stands left of its own head (the heads in pitch order, their signs with
// them).
void ExpectSignsClear(const std::vector<DrawnBox>& boxes, size_t heads, size_t signs, const std::string& where)
{
    std::vector<DrawnBox> signBoxes;
    for (const DrawnBox& box : boxes)
        if (IsAccidental(box))
            signBoxes.push_back(box);
    const std::vector<DrawnBox> headBoxes = HeadsOf(boxes);
    ASSERT_EQ(headBoxes.size(), heads) << where;
    ASSERT_EQ(signBoxes.size(), signs) << where;
    for (size_t i = 0; i < signBoxes.size(); ++i) {
        for (const DrawnBox& head : headBoxes)
            EXPECT_FALSE(TestSupport::Overlap(signBoxes[i].ink, head.ink, 0.5))
                << where << ": the sign at " << TestSupport::Describe(signBoxes[i].ink) << " meets the head at "
                << TestSupport::Describe(head.ink);
        for (size_t j = i + 1; j < signBoxes.size(); ++j)
            EXPECT_FALSE(TestSupport::Overlap(signBoxes[i].ink, signBoxes[j].ink, 0.5))
                << where << ": the signs at " << TestSupport::Describe(signBoxes[i].ink) << " and "
                << TestSupport::Describe(signBoxes[j].ink) << " meet";
        // Its own head: the nearest in height to its right.
        const DrawnBox* own = nullptr;
        for (const DrawnBox& head : headBoxes)
            if (head.box.origin.x > signBoxes[i].ink.origin.x
                && (!own || std::abs(head.box.origin.y - signBoxes[i].box.origin.y)
                                < std::abs(own->box.origin.y - signBoxes[i].box.origin.y)))
                own = &head;
        ASSERT_TRUE(own) << where << ": no head right of the sign at " << TestSupport::Describe(signBoxes[i].ink);
    }
}

} // namespace

// Chords whose accidentals the column rows left on top of each other or of
// a head moved left of the stem, and a second voice's head beside a sharp:
// the signs stand in columns clear of every head and of each other, and
// the notes before them leave them room.
TEST_F(EngravedNotes, AccidentalsOfAChordStandClearOfHeadsAndEachOther)
{
    struct Row {
        const char* name;
        std::vector<std::vector<Written>> voices;
        size_t heads, signs;
    };
    auto quarter = [](const char* step, int octave, int alter, int voice = 1, const std::string& more = "") {
        return Written{step, octave, 2, "quarter", voice, more, alter};
    };
    const Written before{"G", 2, 4, "half"};
    const Row rows[] = {
        {"a cluster, stems down",
         {{before, quarter("C", 3, 1), InChord(quarter("D", 3, 1)), InChord(quarter("E", 3, 0)),
           InChord(quarter("F", 3, 1)), {"", 0, 2, "quarter"}}},
         5, 3},
        {"a cluster of four signs",
         {{before, quarter("F", 3, 1), InChord(quarter("G", 3, 1)), InChord(quarter("A", 3, -1)),
           InChord(quarter("B", 3, -1)), {"", 0, 2, "quarter"}}},
         5, 4},
        {"A sharp 2 beside B2 with its stem down",
         {{before, quarter("A", 2, 1, 1, StemElement("down")), InChord(quarter("B", 2, 0, 1, StemElement("down"))),
           {"", 0, 2, "quarter"}}},
         3, 1},
        {"a bass A sharp 2 of voice 2 under B2 of voice 1",
         {{before, quarter("B", 2, 0, 1, StemElement("up")), {"", 0, 2, "quarter"}},
          {{"", 0, 4, "half", 2}, quarter("A", 2, 1, 2, StemElement("down")), {"", 0, 2, "quarter", 2}}},
         3, 1},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(Import(OneMeasure(4, kBass, row.voices))) << row.name;
        for (int32_t mode : {kPanoramaView, kPageView})
            ExpectSignsClear(Draw(mode), row.heads, row.signs, std::string(row.name) + ", " + ModeName(mode));
    }
}

} // namespace StemsBeamsAccidentals

// ---- accidentals and heads of the suite's files -----------------------------------------------

namespace StemsBeamsAccidentals {

namespace {

// No two accidentals' inks meet (a key signature's signs included) and no
// accidental's ink meets a head's; no two heads meet. The suite's files
// have no chords, so every head is a note of its own.
void ExpectInksApart(const std::vector<DrawnBox>& boxes, const std::string& where)
{
    std::vector<DrawnBox> signs;
    for (const DrawnBox& box : boxes)
        if (IsAccidental(box))
            signs.push_back(box);
    const std::vector<DrawnBox> heads = HeadsOf(boxes);
    ASSERT_FALSE(heads.empty()) << where;
    for (size_t i = 0; i < signs.size(); ++i) {
        for (size_t j = i + 1; j < signs.size(); ++j)
            EXPECT_FALSE(TestSupport::Overlap(signs[i].ink, signs[j].ink, 0.5))
                << where << ": the signs at " << TestSupport::Describe(signs[i].ink) << " and "
                << TestSupport::Describe(signs[j].ink) << " meet";
        for (const DrawnBox& head : heads)
            EXPECT_FALSE(TestSupport::Overlap(signs[i].ink, head.ink, 0.5))
                << where << ": the sign at " << TestSupport::Describe(signs[i].ink) << " meets the head at "
                << TestSupport::Describe(head.ink);
    }
    for (size_t i = 0; i < heads.size(); ++i)
        for (size_t j = i + 1; j < heads.size(); ++j)
            EXPECT_FALSE(TestSupport::Overlap(heads[i].ink, heads[j].ink, 0))
                << where << ": the heads at " << TestSupport::Describe(heads[i].ink) << " and "
                << TestSupport::Describe(heads[j].ink) << " meet";
    // Successive notes, drawn one after the other: where the next stands on
    // the same system, a third of a staff space (4 units) of paper lies
    // between their heads, so that they read as two in print.
    std::vector<DrawnBox> drawn;
    for (const DrawnBox& box : boxes)
        if (IsHead(box))
            drawn.push_back(box);
    for (size_t i = 0; i + 1 < drawn.size(); ++i) {
        const Platform::CGRect& a = drawn[i].ink;
        const Platform::CGRect& b = drawn[i + 1].ink;
        if (b.origin.x < a.origin.x || std::abs(b.origin.y - a.origin.y) > 60)
            continue;
        EXPECT_GE(b.origin.x - TestSupport::Right(a), 4)
            << where << ": the heads at " << TestSupport::Describe(a) << " and " << TestSupport::Describe(b)
            << " nearly touch";
    }
}

// A4 in points, as the print takes it from the paper.
constexpr double kA4Width = 595.28, kA4Height = 841.89;

} // namespace

// The suite's file in panorama, in page view, and in page view on A4.
void EngravedNotes::ExpectSuiteFileInksApart(const std::string& file)
{
    ASSERT_TRUE(Import(TestSupport::ReadFileBytes(TestSupport::TestDataFolder("musicxml-suite/xmlFiles") + "/" + file)))
        << file;
    ExpectInksApart(Draw(kPanoramaView), file + ", panorama");
    ExpectInksApart(Draw(kPageView), file + ", page view");
    song->SetPageSize(kA4Width, kA4Height);
    song->RelayoutAll();
    ExpectInksApart(Draw(kPageView), file + ", on A4");
}

// 23a's quadruplets and septuplets of quarters across beats, and its
// sextuplet, drew their heads a hair's breadth apart, and the septuplet's
// shares of its beats set notes nearer the note before than its head: in
// panorama, in page view, and on A4 as the print lays the song out.
TEST_F(EngravedNotes, SuccessiveHeadsOfTupletsStandApart)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    ExpectSuiteFileInksApart("23a-Tuplets.xml");
}

// 13a changes its key at every measure, each note showing a natural or a
// sign against the key: page view and the A4 print set the note at the key
// signature's end, its natural over the key's last flat or sharp.
TEST_F(EngravedNotes, AKeySignatureLeavesTheNoteAfterItRoomForItsSign)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    ExpectSuiteFileInksApart("13a-KeySignatures.xml");
}

} // namespace StemsBeamsAccidentals
