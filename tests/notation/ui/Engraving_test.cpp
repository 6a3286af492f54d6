// The engraved score as the notation view draws it, read back from a
// recording context as boxes: small imported fixtures, drawn in panorama
// and in page view, with tables of which boxes must not overlap and where
// each must stand. Glyphs are recorded as a print draws them (their pages,
// by file name), at the places the screen draws their bitmaps.

#include "notation/ui/NotationView.h"
#include "tests/support/ui/EngravingView.h"

#include "core/items/StaffItem.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/items/text/TextItem.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/PdfDocument.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/DrawnBoxes.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace CantavoCore;
using TestSupport::DrawnBox;
using TestSupport::RecordingHub;

namespace {

constexpr const char* kSharp = "FON242.pdf";
constexpr const char* kFlat = "FON243.pdf";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Score(const std::string& measures, const std::string& partName = "Voice")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
           "<score-part id=\"P1\"><part-name>"
           + partName + "</part-name></score-part>\n</part-list>\n<part id=\"P1\">\n" + measures
           + "</part>\n</score-partwise>\n";
}

std::string Note(const std::string& step, int octave, int duration, const std::string& type,
                 const std::string& extra = "", int alter = 0)
{
    return "<note><pitch><step>" + step + "</step>" + (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "")
           + "<octave>" + std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration)
           + "</duration><type>" + type + "</type>" + extra + "</note>\n";
}

// A measure's opening tag; the first measure's also sets 4/4 and the
// treble clef with the divisions given.
std::string MeasureStart(int number, int divisions)
{
    std::string start = "<measure number=\"" + std::to_string(number) + "\">";
    if (number == 1)
        start += "<attributes><divisions>" + std::to_string(divisions) +
                 "</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                 "<clef><sign>G</sign><line>2</line></clef></attributes>";
    return start;
}

std::string Lyric(const std::string& syllabic, const std::string& text)
{
    return "<lyric number=\"1\"><syllabic>" + syllabic + "</syllabic><text>" + text + "</text></lyric>";
}

struct Engraving : ::testing::Test, TestSupport::EngravingView {
    std::unique_ptr<Song> owned = std::make_unique<Song>();

    // The notation lets go of the song before the song goes.
    ~Engraving() override { notation.ClearSong(); }

    // Each import into a new song.
    void Fresh()
    {
        notation.ClearSong();
        owned = std::make_unique<Song>();
    }
    Song& Current() { return *owned; }
    bool ImportMusicXML(const std::string& text)
    {
        Fresh();
        const bool read = Current().ImportMusicXML(Bytes(text)).result == SongReadResult::kRead;
        Show();
        return read;
    }
    // A file of the MusicXML suite, read in place; false when it cannot be
    // read or imported.
    bool ImportSuiteFile(const std::string& name)
    {
        const std::vector<uint8_t> bytes =
            TestSupport::ReadFileBytes(TestSupport::TestDataFolder("musicxml-suite/xmlFiles") + "/" + name);
        Fresh();
        const bool read = !bytes.empty() && Current().ImportMusicXML(bytes).result == SongReadResult::kRead;
        Show();
        return read;
    }
    bool ImportABC(const std::string& text)
    {
        Fresh();
        const bool read = Current().ImportABC(Bytes(text)).result == SongReadResult::kRead;
        Show();
        return read;
    }
    void Show()
    {
        notation.SetSong(&Current());
        Current().RelayoutAll();
    }
    std::vector<DrawnBox> Draw(int32_t mode) { return DrawSong(Current(), mode); }
};

std::vector<DrawnBox> Heads(const std::vector<DrawnBox>& boxes)
{
    std::vector<DrawnBox> heads;
    for (const char* file : {"FON41.pdf", "FON42.pdf", "FON43.pdf"})
        for (const DrawnBox& box : TestSupport::GlyphsNamed(boxes, file))
            heads.push_back(box);
    std::sort(heads.begin(), heads.end(),
              [](const DrawnBox& a, const DrawnBox& b) { return a.box.origin.x < b.box.origin.x; });
    return heads;
}

std::string ModeName(int32_t mode) { return mode == kPageView ? "page view" : "panorama"; }

// Each staff's top and bottom line, highest staff first: the staff lines
// are one path of five strokes, ten points (page view draws the page's
// empty systems too).
std::vector<std::pair<double, double>> StaffLines(const std::vector<DrawnBox>& boxes)
{
    std::vector<std::pair<double, double>> staves;
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 10)
            staves.emplace_back(box.points[0].y, box.points[9].y);
    std::sort(staves.begin(), staves.end());
    staves.erase(std::unique(staves.begin(), staves.end()), staves.end());
    return staves;
}

} // namespace

// ---- key signatures ---------------------------------------------------------------------------

namespace {

// A drawn glyph's ink as pixels, 8 to a unit, on a grid shared by every
// glyph: its file rendered into the box it was drawn into.
struct InkPixels {
    std::vector<std::pair<int, int>> on;
    bool Has(int x, int y) const { return std::binary_search(on.begin(), on.end(), std::make_pair(x, y)); }
};
constexpr double kPixelsPerUnit = 8;

InkPixels InkPixelsOf(const DrawnBox& glyph)
{
    InkPixels pixels;
    Platform::PdfDocument document;
    if (!document.Open(TestSupport::BuiltResourceDir() + glyph.what))
        return pixels;
    const Platform::Image image = document.RenderPage(0, glyph.box.size.width, glyph.box.size.height, kPixelsPerUnit);
    const int left = static_cast<int>(std::lround(glyph.box.origin.x * kPixelsPerUnit));
    const int top = static_cast<int>(std::lround(glyph.box.origin.y * kPixelsPerUnit));
    for (int x = 0; x < image.PixelWidth(); ++x)
        for (int y = 0; y < image.PixelHeight(); ++y)
            if ((image.PixelAt(x, y) >> 24) > 64)
                pixels.on.emplace_back(left + x, top + y);
    std::sort(pixels.on.begin(), pixels.on.end());
    return pixels;
}

// True when some ink pixel of one lies on or next to one of the other.
bool InkTouches(const InkPixels& a, const InkPixels& b)
{
    for (const auto& [x, y] : a.on)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (b.Has(x + dx, y + dy))
                    return true;
    return false;
}

} // namespace

TEST_F(Engraving, KeySignaturesSetTheirAccidentalsApartAndTheMeterAfterThem)
{
    struct Clef {
        const char* sign;
        int line;
    } clefs[] = {{"G", 2}, {"F", 4}};
    for (const Clef& clef : clefs) {
        for (int fifths = -7; fifths <= 7; ++fifths) {
            const std::string attributes = "<attributes><divisions>1</divisions><key><fifths>" + std::to_string(fifths)
                                           + "</fifths></key><time><beats>3</beats><beat-type>4</beat-type></time>"
                                             "<clef><sign>"
                                           + clef.sign + "</sign><line>" + std::to_string(clef.line)
                                           + "</line></clef></attributes>\n";
            ASSERT_TRUE(ImportMusicXML(Score("<measure number=\"1\">" + attributes + Note("C", 4, 3, "half", "<dot/>")
                                             + "</measure>\n")));
            for (int32_t mode : {kPanoramaView, kPageView}) {
                const std::string where = std::string(clef.sign) + " clef, " + std::to_string(fifths) + " fifths, "
                                          + ModeName(mode);
                const std::vector<DrawnBox> boxes = Draw(mode);
                const std::vector<DrawnBox> signs = TestSupport::GlyphsNamed(boxes, fifths > 0 ? kSharp : kFlat);
                ASSERT_EQ(signs.size(), static_cast<size_t>(std::abs(fifths))) << where;
                // Sharps 12 units apart, flats 7; their ink never meets (a
                // flat's bowl may reach over the next one's stem where that
                // stands higher), and the bowls are not squeezed: every sign
                // is at least 0.6 of a staff space wide.
                const double advance = fifths > 0 ? 12 : 7;
                std::vector<InkPixels> inks;
                for (const DrawnBox& sign : signs) {
                    inks.push_back(InkPixelsOf(sign));
                    EXPECT_GE(sign.ink.size.width, 0.6 * 12) << where << ": " << TestSupport::Describe(sign.ink);
                }
                for (size_t i = 1; i < signs.size(); ++i) {
                    EXPECT_NEAR(signs[i].box.origin.x - signs[i - 1].box.origin.x, advance, 0.01) << where << " #" << i;
                    EXPECT_FALSE(InkTouches(inks[i - 1], inks[i]))
                        << where << " #" << i << ": " << TestSupport::Describe(signs[i - 1].ink) << " and "
                        << TestSupport::Describe(signs[i].ink);
                }
                // The meter's figures start after the last accidental's ink.
                const std::vector<DrawnBox> threes = TestSupport::TextsEqual(boxes, "3");
                ASSERT_FALSE(threes.empty()) << where;
                if (!signs.empty()) {
                    EXPECT_GT(threes.front().ink.origin.x, TestSupport::Right(signs.back().ink)) << where;
                }
            }
        }
    }
}

// Every accidental of a key signature stands on its line or space, in the
// treble and the bass clef, and every accidental before a note stands level
// with the note's head. A sharp's and a natural's line runs through the
// middle of their ink; a flat's lies 0.652 of a staff space over the foot of
// its bowl (the glyphs' own proportions: the flat reaches 1.86 spaces over
// its line and 0.652 under it). The accidentals stood about half a space
// under their lines: the glyphs reach higher over their lines than the
// placement took them to.
TEST_F(Engraving, EachAccidentalStandsOnItsLine)
{
    // The treble clef's key signature steps, in half spaces under the top
    // line (F5); the bass clef's stand a space lower.
    const int sharpSteps[] = {0, 3, -1, 2, 5, 1, 4};   // F C G D A E B
    const int flatSteps[] = {4, 1, 5, 2, 6, 3, 7};     // B E A D G C F
    const auto lineOf = [](const DrawnBox& sign, bool flat, double space) {
        return flat ? TestSupport::Bottom(sign.ink) - 0.652 * space : sign.ink.origin.y + sign.ink.size.height / 2;
    };
    struct Clef {
        const char* sign;
        int line;
        double lower;
    } clefs[] = {{"G", 2, 0}, {"F", 4, 12}};
    for (const Clef& clef : clefs) {
        for (int fifths : {7, -7}) {
            ASSERT_TRUE(ImportMusicXML(Score("<measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>" +
                                             std::to_string(fifths) + "</fifths></key><clef><sign>" + clef.sign +
                                             "</sign><line>" + std::to_string(clef.line) + "</line></clef></attributes>" +
                                             Note("C", 4, 4, "whole") + "</measure>\n")));
            const std::vector<DrawnBox> boxes = Draw(kPageView);
            // The top staff line: the first of the staff's five.
            double top = 1e9;
            for (const DrawnBox& box : boxes)
                if (box.kind == DrawnBox::Kind::Stroke && box.box.size.width > 500)
                    top = std::min(top, box.box.origin.y + 0.5);
            const bool flats = fifths < 0;
            std::vector<DrawnBox> signs = TestSupport::GlyphsNamed(boxes, flats ? kFlat : kSharp);
            ASSERT_EQ(signs.size(), 7u);
            std::sort(signs.begin(), signs.end(),
                      [](const DrawnBox& a, const DrawnBox& b) { return a.ink.origin.x < b.ink.origin.x; });
            // Drawn at 2.0 from a glyph made for 1.9, a key signature's flat
            // has a space of 12.6 units.
            const double space = flats ? 12.0 * 2.0 / 1.9 : 12.0;
            for (size_t i = 0; i < 7; ++i) {
                const double wanted = top + clef.lower + 6.0 * (flats ? flatSteps[i] : sharpSteps[i]);
                EXPECT_NEAR(lineOf(signs[i], flats, space), wanted, 1.5)
                    << clef.sign << " clef, " << fifths << " fifths, #" << i + 1;
            }
        }
    }
    // Before notes: F sharp 5 and F natural 5, B flat 4 and E double flat 5,
    // F double sharp 4, each level with its head.
    ASSERT_TRUE(ImportMusicXML(Score(
        "<measure number=\"1\"><attributes><divisions>1</divisions><clef><sign>G</sign><line>2</line></clef>"
        "</attributes>" +
        Note("F", 5, 2, "half", "<accidental>sharp</accidental>", 1) +
        Note("F", 5, 2, "half", "<accidental>natural</accidental>") + "</measure>\n<measure number=\"2\">" +
        Note("B", 4, 2, "half", "<accidental>flat</accidental>", -1) +
        Note("E", 5, 2, "half", "<accidental>flat-flat</accidental>", -2) + "</measure>\n<measure number=\"3\">" +
        Note("F", 4, 4, "whole", "<accidental>double-sharp</accidental>", 2) + "</measure>\n")));
    const std::vector<DrawnBox> boxes = Draw(kPageView);
    const std::vector<DrawnBox> heads = Heads(boxes);
    const struct {
        const char* file;
        bool flat;
        double space;  // at the scale it is drawn at
    } signs[] = {{kSharp, false, 12}, {kFlat, true, 12}, {"FON241.pdf", false, 12}, {"FON245.pdf", true, 12},
                 {"FON244.pdf", false, 12}};
    for (const auto& sign : signs) {
        const std::vector<DrawnBox> drawn = TestSupport::GlyphsNamed(boxes, sign.file);
        ASSERT_EQ(drawn.size(), 1u) << sign.file;
        // Its note: the first head right of it.
        const auto note = std::find_if(heads.begin(), heads.end(), [&](const DrawnBox& head) {
            return head.ink.origin.x > drawn[0].ink.origin.x;
        });
        ASSERT_NE(note, heads.end()) << sign.file;
        EXPECT_NEAR(lineOf(drawn[0], sign.flat, sign.space), note->ink.origin.y + note->ink.size.height / 2, 1.5)
            << sign.file;
    }
}

// A sharp or flat that a student places by hand on a line or space (the
// palette's signs for spelling a key signature) stands on the line or space
// clicked, in both views; its frame, which the grading reads, stays where
// the click put it. The signs stood several units above the clicked place.
TEST_F(Engraving, ASignPlacedByHandStandsOnTheClickedLine)
{
    for (int32_t mode : {kPanoramaView, kPageView}) {
        for (const bool flat : {false, true}) {
            for (const int step : {0, 1, 4}) {
                const std::string where = std::string(flat ? "flat" : "sharp") + ", " + std::to_string(step) +
                                          " half spaces under the top line, " + ModeName(mode);
                ASSERT_TRUE(ImportMusicXML(Score("<measure number=\"1\"><attributes><divisions>1</divisions><clef>"
                                                 "<sign>G</sign><line>2</line></clef></attributes>" +
                                                 Note("C", 5, 4, "whole") + "</measure>\n")));
                const std::vector<std::pair<double, double>> staves = StaffLines(Draw(mode));
                ASSERT_FALSE(staves.empty()) << where;
                const double clicked = staves[0].first + 6.0 * step;
                Staff* staff = Current().staves[0];
                auto* sign = new StaffItemSymbol(flat ? 243 : 242, staff);
                staff->LinkItemAfter(staff->lastItem, sign);
                sign->PlaceAtPoint(300, clicked);
                const int32_t offset = sign->Marks().verticalOffset;
                const std::vector<DrawnBox> drawn = TestSupport::GlyphsNamed(Draw(mode), flat ? kFlat : kSharp);
                ASSERT_EQ(drawn.size(), 1u) << where;
                // A sharp's line runs through its middle; a flat's lies 0.652
                // of a space over the foot of its bowl.
                const double line = flat ? TestSupport::Bottom(drawn[0].ink) - 0.652 * 12
                                         : drawn[0].ink.origin.y + drawn[0].ink.size.height / 2;
                EXPECT_NEAR(line, clicked, 1.5) << where;
                EXPECT_EQ(sign->Marks().verticalOffset, offset) << where;
            }
        }
    }
}

TEST_F(Engraving, AccidentalInkStaysWithinTheKeySignatureAdvances)
{
    // At the scales a key signature draws them (1.75 and 2.0), independently
    // of the drawing: the ink of the files themselves. A sharp stays within
    // its advance (its neighbours stand level with it); a flat's bowl may
    // reach over the next flat's stem, never to the flat after that. Both
    // are at least 0.6 of a staff space wide.
    struct Case {
        const char* file;
        double scale;
        double widest;
    } cases[] = {{kSharp, 1.75, 12}, {kFlat, 2.0, 14}};
    for (const Case& c : cases) {
        Platform::PdfDocument document;
        ASSERT_TRUE(document.Open(TestSupport::BuiltResourceDir() + c.file)) << c.file;
        const double ink = TestSupport::GlyphInkShare(c.file).size.width * document.CropBox().size.width * c.scale;
        EXPECT_GE(ink, 0.6 * 12) << c.file;
        EXPECT_LT(ink, c.widest) << c.file;
    }
}

// ---- lyrics -----------------------------------------------------------------------------------

namespace {

// Each word under its note: its letters reach over the head's, below the
// staff; the words never meet.
void ExpectWordsUnderHeads(const std::vector<DrawnBox>& words, const std::vector<DrawnBox>& heads,
                           const std::string& where)
{
    ASSERT_EQ(words.size(), heads.size()) << where;
    for (size_t i = 0; i < words.size(); ++i) {
        const Platform::CGRect& word = words[i].ink;
        const Platform::CGRect& head = heads[i].ink;
        EXPECT_GT(TestSupport::Right(word), head.origin.x) << where << ": " << words[i].what;
        EXPECT_LT(word.origin.x, TestSupport::Right(head)) << where << ": " << words[i].what;
        EXPECT_GT(word.origin.y, TestSupport::Bottom(head)) << where << ": " << words[i].what;
        if (i > 0) {
            EXPECT_LE(TestSupport::Right(words[i - 1].ink), word.origin.x)
                << where << ": " << words[i - 1].what << " runs into " << words[i].what;
        }
    }
}

} // namespace

TEST_F(Engraving, ImportedSyllablesStandUnderTheirNotesInBothViews)
{
    const std::string measure = "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
                                "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                                "</attributes>\n"
                                + Note("C", 5, 1, "quarter", Lyric("begin", "Hap"))
                                + Note("D", 5, 1, "quarter", Lyric("end", "py"))
                                + Note("E", 5, 1, "quarter", Lyric("begin", "birth"))
                                + Note("F", 5, 1, "quarter", Lyric("end", "day")) + "</measure>\n";
    ASSERT_TRUE(ImportMusicXML(Score(measure)));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        std::vector<DrawnBox> words;
        // A word that a hyphen joins to the next syllable keeps the hyphen.
        for (const char* syllable : {"Hap-", "py", "birth-", "day"}) {
            const std::vector<DrawnBox> found = TestSupport::TextsEqual(boxes, syllable);
            ASSERT_EQ(found.size(), 1u) << syllable << " in " << ModeName(mode);
            words.push_back(found[0]);
        }
        ExpectWordsUnderHeads(words, Heads(boxes), ModeName(mode));
    }
}

TEST_F(Engraving, AnAbcLyricLinePutsEachSyllableUnderItsNote)
{
    ASSERT_TRUE(ImportABC("X:1\nT:Little Tune\nC:Anon\nM:4/4\nL:1/4\nK:C\nC D E F | G A B c |\n"
                          "w: one two three four five six sev-en\n"));
    for (int32_t mode : {kPageView, kPanoramaView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        std::vector<DrawnBox> words;
        for (const char* syllable : {"one", "two", "three", "four", "five", "six", "sev-", "en"}) {
            const std::vector<DrawnBox> found = TestSupport::TextsEqual(boxes, syllable);
            ASSERT_EQ(found.size(), 1u) << syllable << " in " << ModeName(mode);
            words.push_back(found[0]);
        }
        ExpectWordsUnderHeads(words, Heads(boxes), ModeName(mode));
    }
}

// Long words under sixteenths and eighths: the notes move apart until each
// word stands under its note clear of the next (they ran into one another,
// each pushed past its note by the one before). Under a second staff of
// quicker notes too, whose notes share the beats' room, and in a second
// verse under a first of short words.
TEST_F(Engraving, LongWordsUnderQuickNotesMoveTheNotesApart)
{
    const std::string music = "cdef gabc d2e2 f2g2 | a2b2 c'2d'2 e4 d4 | c'4 d'4 c'8 |]\n";
    const std::string words = "w: Strength-ened through-out dark-ness, thought-ful-ly we march-ing on-ward, "
                              "stretched, scratched, through-out\n";
    const std::vector<std::string> syllables = {"Strength-", "ened",  "through-", "out",        "dark-",     "ness,",
                                                "thought-",  "ful-",  "ly",       "we",         "march-",    "ing",
                                                "on-",       "ward,", "stretched,", "scratched,", "through-", "out"};
    const std::string head = "X:1\nM:4/4\nL:1/16\nK:C\n";
    const struct {
        const char* what;
        std::string abc;
    } cases[] = {
        {"one staff", head + music + words},
        {"over quicker notes", head + "V:1\n" + music + words +
                                   "V:2 clef=bass\nC,D,E,F, G,A,B,C C,D,E,F, G,A,B,C | C,D,E,F, G,A,B,C C,D,E,F, "
                                   "G,A,B,C | C,D,E,F, G,A,B,C C,8 |]\n"},
        {"second verse", head + music + "w: a b c d e f g h i j k l m n o p q r\n" + words},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ImportABC(c.abc)) << c.what;
        for (int32_t mode : {kPanoramaView, kPageView}) {
            const std::string where = std::string(c.what) + ", " + ModeName(mode);
            const std::vector<DrawnBox> boxes = Draw(mode);
            std::vector<DrawnBox> drawn;
            for (const std::string& syllable : syllables) {
                const std::vector<DrawnBox> found = TestSupport::TextsEqual(boxes, syllable);
                ASSERT_FALSE(found.empty()) << syllable << " in " << where;
                // "through-" and "out" come twice: the one not taken yet.
                size_t k = 0;
                while (k + 1 < found.size() && !drawn.empty() && found[k].ink.origin.x <= drawn.back().ink.origin.x)
                    ++k;
                drawn.push_back(found[k]);
            }
            // The heads of the upper staff, the one the words belong to.
            const std::vector<std::pair<double, double>> staves = StaffLines(boxes);
            ASSERT_FALSE(staves.empty()) << where;
            std::vector<DrawnBox> heads;
            for (const DrawnBox& head : Heads(boxes))
                if (head.ink.origin.y < staves[0].second + 30 && heads.size() < drawn.size())
                    heads.push_back(head);
            ExpectWordsUnderHeads(drawn, heads, where);
        }
    }
}

// A part that enters in its third measure: its measure rests stand in the
// middle of their measures, the first measure's (after the time signature)
// as the second's (the first stood at the measure's start).
TEST_F(Engraving, AMeasureRestStandsMidMeasureInTheFirstMeasureToo)
{
    ASSERT_TRUE(ImportABC("X:1\nM:4/4\nL:1/4\nK:C\nV:1\nCDEF|GABc|cBAG|]\nV:2 clef=bass\nz4|z4|C,D,E,F,|]\n"));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        const std::vector<std::pair<double, double>> staves = StaffLines(boxes);
        // Page view draws the page's empty systems too: the first system's.
        ASSERT_GE(staves.size(), 2u) << ModeName(mode);
        const double top = staves[1].first;
        // The lower staff's measure rests, its time signature and bar lines.
        std::vector<DrawnBox> rests = TestSupport::GlyphsNamed(boxes, "FON177.pdf");
        ASSERT_EQ(rests.size(), 2u) << ModeName(mode);
        std::sort(rests.begin(), rests.end(),
                  [](const DrawnBox& a, const DrawnBox& b) { return a.ink.origin.x < b.ink.origin.x; });
        double meterRight = 0;
        for (const DrawnBox& digit : TestSupport::TextsEqual(boxes, "4"))
            if (digit.ink.origin.y >= top - 10)
                meterRight = std::max(meterRight, TestSupport::Right(digit.ink));
        ASSERT_GT(meterRight, 0) << ModeName(mode);
        std::vector<double> bars;
        for (const char* bar : {"FON162.pdf", "FON164.pdf"})
            for (const DrawnBox& line : TestSupport::GlyphsNamed(boxes, bar))
                if (line.ink.origin.y <= top + 1 && TestSupport::Bottom(line.ink) >= top + 40)
                    bars.push_back(line.ink.origin.x);
        std::sort(bars.begin(), bars.end());
        ASSERT_GE(bars.size(), 2u) << ModeName(mode);
        const double edges[2][2] = {{meterRight, bars[0]}, {bars[0], bars[1]}};
        for (int m = 0; m < 2; ++m) {
            const double left = edges[m][0];
            const double span = edges[m][1] - left;
            const double centre = rests[m].ink.origin.x + rests[m].ink.size.width / 2;
            EXPECT_GT(centre, left + span / 3) << ModeName(mode) << ", measure " << m + 1;
            EXPECT_LT(centre, left + 2 * span / 3) << ModeName(mode) << ", measure " << m + 1;
        }
    }
}

// Dynamics and a wedge under a voice's staff, with a syllable under every
// note: the words stand under the marks (the marks stood in the words).
TEST_F(Engraving, LyricsStandUnderTheDynamicsAndWedgesOfTheirStaff)
{
    const std::vector<std::string> words = {"Ah", "the", "morn-", "ing", "comes", "and", "sings", "now"};
    const char* syllabics[] = {"single", "single", "begin", "end", "single", "single", "single", "single"};
    const char* steps[] = {"C", "D", "E", "F", "G", "A", "B", "C"};
    auto below = [](const std::string& type) {
        return "<direction placement=\"below\"><direction-type>" + type + "</direction-type></direction>\n";
    };
    std::string measures = MeasureStart(1, 1);
    for (int k = 0; k < 8; ++k) {
        if (k == 4)
            measures += "</measure>\n" + MeasureStart(2, 1);
        if (k == 0 || k == 4)
            measures += below(k == 0 ? "<dynamics><mf/></dynamics>" : "<dynamics><p/></dynamics>");
        if (k == 2 || k == 3)
            measures += below(k == 2 ? "<wedge type=\"crescendo\"/>" : "<wedge type=\"stop\"/>");
        measures += Note(steps[k], k == 7 ? 5 : 4, 1, "quarter", Lyric(syllabics[k], words[k].substr(0, words[k].find('-'))));
    }
    measures += "</measure>\n";
    ASSERT_TRUE(ImportMusicXML(Score(measures)));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        const std::vector<std::pair<double, double>> staves = StaffLines(boxes);
        ASSERT_FALSE(staves.empty());
        std::vector<DrawnBox> marks;
        for (const DrawnBox& box : boxes) {
            const bool under = box.ink.origin.y > staves[0].second + 2;
            // The dynamics' glyphs and the wedge's lines under the staff.
            if (under && ((box.kind == DrawnBox::Kind::Glyph && box.what.rfind("FON", 0) == 0 &&
                           box.what != "FON43.pdf") ||
                          (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 3 && box.ink.size.width > 20)))
                marks.push_back(box);
        }
        ASSERT_GE(marks.size(), 3u) << ModeName(mode);
        for (const std::string& word : words) {
            const std::vector<DrawnBox> found = TestSupport::TextsEqual(boxes, word);
            ASSERT_EQ(found.size(), 1u) << word << " in " << ModeName(mode);
            for (const DrawnBox& mark : marks)
                EXPECT_FALSE(TestSupport::Overlap(found[0].ink, mark.ink, 0.5))
                    << ModeName(mode) << ": " << word << " " << TestSupport::Describe(found[0].ink) << " meets "
                    << mark.what << " " << TestSupport::Describe(mark.ink);
        }
    }
}

// ---- texts above the staff --------------------------------------------------------------------

// The part's name, a direction's words and the key signature stand apart
// over the staff: the name cleared no sharp or flat that reaches far over
// the top line.
TEST_F(Engraving, ThePartNameAndADirectionTextStandApart)
{
    for (const char* fifths : {"0", "2", "7", "-7"}) {
        SCOPED_TRACE(fifths);
        const std::string measure = std::string("<measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>")
                                    + fifths + "</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>"
                                    "<clef><sign>G</sign><line>2</line></clef></attributes>\n"
                                    "<direction placement=\"above\"><direction-type><words>Largo</words>"
                                    "</direction-type></direction>\n"
                                    + Note("C", 5, 4, "whole") + "</measure>\n";
        ASSERT_TRUE(ImportMusicXML(Score(measure, "Soprano")));
        for (int32_t mode : {kPanoramaView, kPageView}) {
            const std::vector<DrawnBox> boxes = Draw(mode);
            const std::vector<DrawnBox> name = TestSupport::TextsEqual(boxes, "Soprano");
            const std::vector<DrawnBox> tempo = TestSupport::TextsEqual(boxes, "Largo");
            ASSERT_EQ(name.size(), 1u) << ModeName(mode);
            ASSERT_EQ(tempo.size(), 1u) << ModeName(mode);
            EXPECT_FALSE(TestSupport::Overlap(name[0].ink, tempo[0].ink, 0.5))
                << ModeName(mode) << ": " << TestSupport::Describe(name[0].ink) << " and "
                << TestSupport::Describe(tempo[0].ink);
            std::vector<DrawnBox> signs = TestSupport::GlyphsNamed(boxes, kSharp);
            for (const DrawnBox& flat : TestSupport::GlyphsNamed(boxes, kFlat))
                signs.push_back(flat);
            ASSERT_EQ(signs.empty(), std::string(fifths) == "0") << ModeName(mode);
            for (const DrawnBox& sign : signs)
                EXPECT_FALSE(TestSupport::Overlap(name[0].ink, sign.ink, 0.5))
                    << ModeName(mode) << ": the name " << TestSupport::Describe(name[0].ink) << " meets "
                    << TestSupport::Describe(sign.ink);
            // Both above the music.
            const std::vector<DrawnBox> heads = Heads(boxes);
            ASSERT_EQ(heads.size(), 1u);
            EXPECT_LT(TestSupport::Bottom(name[0].ink), heads[0].ink.origin.y) << ModeName(mode);
            EXPECT_LT(TestSupport::Bottom(tempo[0].ink), heads[0].ink.origin.y) << ModeName(mode);
        }
    }
}

// A string quartet's four part names, and three words later in the first
// part: each name stands between the staff above and its own staff (the
// names climbed 20 units a part, the fourth into the third staff), and the
// later words stand at one height (each stood 20 units above the one before).
TEST_F(Engraving, EachPartsNameStandsOverItsOwnStaffAndLaterWordsDoNotClimb)
{
    const std::vector<std::string> names = {"Violin I", "Violin II", "Viola", "Cello"};
    const std::vector<std::string> words = {"dolce", "poco rit.", "a tempo"};
    std::string list;
    std::string parts;
    for (size_t p = 0; p < names.size(); ++p) {
        const std::string id = "P" + std::to_string(p + 1);
        list += "<score-part id=\"" + id + "\"><part-name>" + names[p] + "</part-name></score-part>\n";
        parts += "<part id=\"" + id + "\">\n";
        for (int m = 1; m <= 4; ++m) {
            parts += "<measure number=\"" + std::to_string(m) + "\">";
            if (m == 1)
                parts += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                         "<clef><sign>G</sign><line>2</line></clef></attributes>";
            if (p == 0 && m >= 2)
                parts += "<direction placement=\"above\"><direction-type><words>" + words[m - 2] +
                         "</words></direction-type></direction>";
            parts += Note("C", 5, 4, "whole") + "</measure>\n";
        }
        parts += "</part>\n";
    }
    ASSERT_TRUE(ImportMusicXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                               "<part-list>" + list + "</part-list>\n" + parts + "</score-partwise>\n"));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        const std::vector<std::pair<double, double>> staves = StaffLines(boxes);
        ASSERT_GE(staves.size(), names.size()) << ModeName(mode);
        for (size_t p = 0; p < names.size(); ++p) {
            const std::vector<DrawnBox> name = TestSupport::TextsEqual(boxes, names[p]);
            ASSERT_EQ(name.size(), 1u) << names[p] << ", " << ModeName(mode);
            EXPECT_LT(TestSupport::Bottom(name[0].ink), staves[p].first) << names[p] << ", " << ModeName(mode);
            if (p > 0) {
                EXPECT_GT(name[0].ink.origin.y, staves[p - 1].second) << names[p] << ", " << ModeName(mode);
            }
        }
        std::vector<double> tops;
        for (const std::string& word : words) {
            const std::vector<DrawnBox> drawn = TestSupport::TextsEqual(boxes, word);
            ASSERT_EQ(drawn.size(), 1u) << word << ", " << ModeName(mode);
            tops.push_back(drawn[0].box.origin.y);
        }
        EXPECT_EQ(tops[1], tops[0]) << ModeName(mode);
        EXPECT_EQ(tops[2], tops[0]) << ModeName(mode);
    }
}

// A piano part's right hand with an mf below it, a crescendo wedge from
// its second note to the next measure's note and a tempo change: the
// dynamic is drawn (it was made but had no glyph) under its note (it hung
// on the sign before), and it and the wedge stand between the two staves,
// clear of both; the wedge reaches that note (it kept its first width);
// the tempo mark stands over the upper staff (it stood in the lower one).
TEST_F(Engraving, ImportedDynamicsWedgesAndTempoMarksStandClearOfTheStaves)
{
    const std::string wedge = "<direction placement=\"below\"><direction-type><wedge type=\"%\"/></direction-type>"
                              "<staff>1</staff></direction>";
    auto wedgeOf = [&](const std::string& type) {
        std::string made = wedge;
        return made.replace(made.find('%'), 1, type);
    };
    const std::string upper =
        "<direction placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type>"
        "<staff>1</staff></direction>" +
        Note("C", 5, 1, "quarter", "<staff>1</staff>") + wedgeOf("crescendo") +
        Note("D", 5, 1, "quarter", "<staff>1</staff>") +
        "<direction placement=\"above\"><direction-type><words>rit.</words></direction-type><staff>1</staff>"
        "<sound tempo=\"90\"/></direction>" +
        Note("E", 5, 2, "half", "<staff>1</staff>");
    const std::string measure =
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
        "</time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\">"
        "<sign>F</sign><line>4</line></clef></attributes><sound tempo=\"120\"/>\n" + upper +
        "<backup><duration>4</duration></backup>" + Note("C", 3, 4, "whole", "<staff>2</staff>") + "</measure>\n"
        "<measure number=\"2\">" + wedgeOf("stop") + Note("F", 5, 4, "whole", "<staff>1</staff>") +
        "<backup><duration>4</duration></backup>" + Note("C", 3, 4, "whole", "<staff>2</staff>") + "</measure>\n";
    ASSERT_TRUE(ImportMusicXML(Score(measure, "Piano")));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        const std::vector<std::pair<double, double>> staves = StaffLines(boxes);
        ASSERT_GE(staves.size(), 2u) << ModeName(mode);
        const double gapTop = staves[0].second, gapBottom = staves[1].first;
        const std::vector<DrawnBox> mf = TestSupport::GlyphsNamed(boxes, "FON250.pdf");
        ASSERT_EQ(mf.size(), 1u) << ModeName(mode);
        EXPECT_GT(mf[0].ink.origin.y, gapTop) << ModeName(mode);
        EXPECT_LT(TestSupport::Bottom(mf[0].ink), gapBottom) << ModeName(mode);
        // The wedge: the one path of three points that opens to the right.
        std::vector<DrawnBox> heads = Heads(boxes); // by x: C3 under C5, D5, E5, C3 under F5
        ASSERT_EQ(heads.size(), 6u) << ModeName(mode);
        // The dynamic stands under its note (it hung on the sign before it).
        EXPECT_LT(mf[0].ink.origin.x, TestSupport::Right(heads[0].ink)) << ModeName(mode);
        EXPECT_GT(TestSupport::Right(mf[0].ink), heads[0].ink.origin.x) << ModeName(mode);
        size_t wedges = 0;
        for (const DrawnBox& box : boxes)
            if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 3 && box.points[0].x > box.points[1].x &&
                box.points[2].x == box.points[0].x) {
                ++wedges;
                EXPECT_GT(box.box.origin.y, gapTop) << ModeName(mode);
                EXPECT_LT(TestSupport::Bottom(box.box), gapBottom) << ModeName(mode);
                EXPECT_NEAR(TestSupport::Right(box.box), heads[5].ink.origin.x, 12) << ModeName(mode);
            }
        EXPECT_EQ(wedges, 1u) << ModeName(mode);
        const std::vector<DrawnBox> tempo = TestSupport::TextsEqual(boxes, "= 90");
        ASSERT_EQ(tempo.size(), 1u) << ModeName(mode);
        EXPECT_LT(TestSupport::Bottom(tempo[0].ink), staves[0].first) << ModeName(mode);
    }
}

// ppp and fff, which have no glyph of their own, are drawn as p and pp,
// and f and ff, side by side under their note (they were not drawn).
TEST_F(Engraving, ImportedPppAndFffAreDrawnFromTwoGlyphs)
{
    auto dynamic = [](const std::string& name) {
        return "<direction placement=\"below\"><direction-type><dynamics><" + name +
               "/></dynamics></direction-type></direction>";
    };
    ASSERT_TRUE(ImportMusicXML(Score(MeasureStart(1, 1) + dynamic("ppp") + Note("C", 5, 2, "half") + dynamic("fff") +
                                     Note("E", 5, 2, "half") + "</measure>\n")));
    const std::vector<DrawnBox> boxes = Draw(kPageView);
    const std::vector<DrawnBox> heads = Heads(boxes);
    ASSERT_EQ(heads.size(), 2u);
    const std::pair<const char*, const char*> pairs[] = {{"FON248.pdf", "FON247.pdf"}, {"FON251.pdf", "FON252.pdf"}};
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<DrawnBox> first = TestSupport::GlyphsNamed(boxes, pairs[i].first);
        const std::vector<DrawnBox> second = TestSupport::GlyphsNamed(boxes, pairs[i].second);
        ASSERT_EQ(first.size(), 1u) << pairs[i].first;
        ASSERT_EQ(second.size(), 1u) << pairs[i].second;
        // Side by side, the second after the first, on one line, under the note.
        EXPECT_GT(second[0].ink.origin.x, first[0].ink.origin.x) << pairs[i].second;
        EXPECT_LT(second[0].ink.origin.x, TestSupport::Right(first[0].ink) + 6) << pairs[i].second;
        EXPECT_NEAR(second[0].box.origin.y, first[0].box.origin.y, 0.5) << pairs[i].second;
        EXPECT_LT(first[0].ink.origin.x, TestSupport::Right(heads[i].ink)) << pairs[i].first;
        EXPECT_GT(first[0].ink.origin.y, TestSupport::Bottom(heads[i].ink)) << pairs[i].first;
    }
}

TEST_F(Engraving, AnAbcTitleIsCentredAndLargeAndItsComposerStandsRight)
{
    ASSERT_TRUE(ImportABC("X:1\nT:A Rather Long Title For A Tune\nC:Anonymous\nM:4/4\nL:1/4\nK:C\n"
                          "C D E F | G A B c | c B A G | F E D C |\n"));
    const std::vector<DrawnBox> boxes = Draw(kPageView);
    const double pageWidth = Current().GetPageWidthAndZoom().width;
    const std::vector<DrawnBox> title = TestSupport::TextsEqual(boxes, "A Rather Long Title For A Tune");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].fontSize, 24);
    // The whole title, in one line, centred on the page.
    EXPECT_NEAR(title[0].ink.origin.x + title[0].ink.size.width / 2, pageWidth / 2, 3);
    EXPECT_GE(title[0].box.size.width, title[0].ink.size.width);
    DrawnBox composer;
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Text && box.what.find("Anonymous") != std::string::npos)
            composer = box;
    ASSERT_FALSE(composer.what.empty());
    // Right-aligned: it ends where the staff ends, right of the page's middle.
    const std::vector<DrawnBox> heads = Heads(boxes);
    ASSERT_FALSE(heads.empty());
    EXPECT_GT(composer.ink.origin.x, pageWidth / 2);
    EXPECT_GT(TestSupport::Right(composer.ink), TestSupport::Right(heads.back().ink));
    EXPECT_LE(TestSupport::Right(composer.ink), pageWidth);
    EXPECT_FALSE(TestSupport::Overlap(title[0].ink, composer.ink, 0.5));
}

// ---- short notes and tuplets ------------------------------------------------------------------

namespace {

enum class Ink { Head, Accidental, Flag, Dot, Other };

Ink InkOf(const DrawnBox& box)
{
    if (box.kind == DrawnBox::Kind::Glyph) {
        const std::string& f = box.what;
        for (const char* head : {"FON40.pdf", "FON41.pdf", "FON42.pdf", "FON43.pdf", "FON44.pdf"})
            if (f == head)
                return Ink::Head;
        for (const char* sign : {"FON241.pdf", "FON242.pdf", "FON243.pdf", "FON244.pdf", "FON245.pdf"})
            if (f == sign)
                return Ink::Accidental;
        for (const char* flag : {"FON68.pdf", "FON69.pdf", "FON70.pdf", "FON71.pdf", "FON84.pdf", "FON85.pdf",
                                 "FON86.pdf", "FON87.pdf"})
            if (f == flag)
                return Ink::Flag;
    }
    if (box.kind == DrawnBox::Kind::Fill && box.what == "ellipse" && box.box.size.width < 6)
        return Ink::Dot;
    return Ink::Other;
}

const char* InkName(Ink ink)
{
    switch (ink) {
    case Ink::Head: return "head";
    case Ink::Accidental: return "accidental";
    case Ink::Flag: return "flag";
    case Ink::Dot: return "dot";
    default: return "other";
    }
}

// The pairs of kinds of ink that never share a place: heads, accidentals,
// flags and dots of one staff.
void ExpectNoCollisions(const std::vector<DrawnBox>& boxes, const std::string& where)
{
    static const std::pair<Ink, Ink> kApart[] = {
        {Ink::Head, Ink::Head},       {Ink::Head, Ink::Accidental}, {Ink::Accidental, Ink::Accidental},
        {Ink::Flag, Ink::Head},       {Ink::Flag, Ink::Accidental}, {Ink::Dot, Ink::Head},
        {Ink::Dot, Ink::Accidental},
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Ink a = InkOf(boxes[i]), b = InkOf(boxes[j]);
            bool apart = false;
            for (const auto& [p, q] : kApart)
                if ((a == p && b == q) || (a == q && b == p))
                    apart = true;
            // A flag starts at its own head (on the stem's side); only other
            // notes' heads must keep clear of it.
            const DrawnBox* flag = a == Ink::Flag ? &boxes[i] : b == Ink::Flag ? &boxes[j] : nullptr;
            const DrawnBox* head = a == Ink::Head ? &boxes[i] : b == Ink::Head ? &boxes[j] : nullptr;
            if (flag && head && flag->box.origin.x >= head->box.origin.x - 1
                && flag->box.origin.x <= TestSupport::Right(head->box))
                apart = false;
            if (apart) {
                EXPECT_FALSE(TestSupport::Overlap(boxes[i].ink, boxes[j].ink, 0.5))
                    << where << ": " << InkName(a) << " " << TestSupport::Describe(boxes[i].ink) << " and "
                    << InkName(b) << " " << TestSupport::Describe(boxes[j].ink);
            }
        }
    }
}

std::string TupletNote(const std::string& step, int octave, int duration, const std::string& type, int actual,
                       int normal, const char* tuplet = "", int alter = 0)
{
    std::string extra = "<time-modification><actual-notes>" + std::to_string(actual) + "</actual-notes><normal-notes>"
                        + std::to_string(normal) + "</normal-notes></time-modification>";
    if (*tuplet)
        extra += std::string("<notations><tuplet type=\"") + tuplet + "\"/></notations>";
    return Note(step, octave, duration, type, extra, alter);
}

// 84 divisions a quarter: 4 in 1, 7 in 3 and 6 in 2 quarters come out whole.
std::string TupletMeasures()
{
    std::string m1 = "<measure number=\"1\"><attributes><divisions>84</divisions><time><beats>4</beats>"
                     "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";
    const char* fourIn1[] = {"B4", "C5", "C5", "B4"};
    for (int i = 0; i < 4; ++i)
        m1 += TupletNote(std::string(1, fourIn1[i][0]), fourIn1[i][1] - '0', 21, "quarter", 4, 1,
                         i == 0 ? "start" : i == 3 ? "stop" : "");
    const char* sevenIn3[] = {"A4", "G4", "F4", "E4", "D4", "C4", "B3"};
    for (int i = 0; i < 7; ++i)
        m1 += TupletNote(std::string(1, sevenIn3[i][0]), sevenIn3[i][1] - '0', 36, "quarter", 7, 3,
                         i == 0 ? "start" : i == 6 ? "stop" : "");
    m1 += "</measure>\n";
    std::string m2 = "<measure number=\"2\">\n";
    const char* sixIn2[] = {"A5", "G5", "F5", "E5", "D5", "C5"};
    for (int i = 0; i < 6; ++i)
        m2 += TupletNote(std::string(1, sixIn2[i][0]), sixIn2[i][1] - '0', 28, "quarter", 6, 2,
                         i == 0 ? "start" : i == 5 ? "stop" : "");
    m2 += Note("C", 5, 168, "half") + "</measure>\n";
    return m1 + m2;
}

} // namespace

TEST_F(Engraving, ShortNotesKeepTheirHeadsSignsDotsAndFlagsApart)
{
    struct Case {
        const char* name;
        std::string measures;
    } cases[] = {
        {"tuplets of quarters", TupletMeasures()},
        {"dotted eighths, sixteenths and a chord with accidentals",
         "<measure number=\"1\"><attributes><divisions>4</divisions><time><beats>4</beats><beat-type>4</beat-type>"
         "</time><clef><sign>G</sign><line>2</line></clef></attributes>\n"
             + Note("F", 5, 3, "eighth", "<dot/>", 1) + Note("G", 5, 1, "16th", "", 1)
             + Note("B", 4, 2, "eighth", "", -1) + Note("C", 5, 2, "eighth", "", 1)
             + Note("E", 5, 2, "eighth", "<chord/>", -1) + Note("G", 5, 2, "eighth", "<chord/>", 1)
             + Note("A", 4, 1, "16th", "", -1) + Note("B", 4, 1, "16th", "", -1)
             + Note("C", 5, 1, "16th", "", 1) + Note("D", 5, 1, "16th", "", 1)
             + Note("E", 5, 4, "quarter", "", -1) + "</measure>\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ImportMusicXML(Score(c.measures))) << c.name;
        for (int32_t mode : {kPanoramaView, kPageView})
            ExpectNoCollisions(Draw(mode), std::string(c.name) + ", " + ModeName(mode));
    }
}

namespace {

// A tuplet bracket as drawn: one stroked path of five points, the line from
// the left end to the right end, the right hook, and back to the left end
// for the left hook.
struct Bracket {
    Platform::CGPoint left, right, rightHook, leftHook;
};

std::vector<Bracket> BracketsOf(const std::vector<DrawnBox>& boxes)
{
    std::vector<Bracket> brackets;
    for (const DrawnBox& box : boxes) {
        const std::vector<Platform::CGPoint>& p = box.points;
        if (box.kind == DrawnBox::Kind::Stroke && p.size() == 5 && p[0].x == p[3].x && p[0].y == p[3].y
            && p[1].x == p[2].x && p[3].x == p[4].x)
            brackets.push_back({p[0], p[1], p[2], p[4]});
    }
    return brackets;
}

// The stems: upright lines of two points, longer than a ledger line is
// wide, as a rectangle of their drawn width (2).
std::vector<Platform::CGRect> StemsOf(const std::vector<DrawnBox>& boxes)
{
    std::vector<Platform::CGRect> stems;
    for (const DrawnBox& box : boxes) {
        const std::vector<Platform::CGPoint>& p = box.points;
        if (box.kind == DrawnBox::Kind::Stroke && p.size() == 2 && p[0].x == p[1].x
            && std::abs(p[0].y - p[1].y) > 20)
            stems.push_back(Platform::MakeCGRect(p[0].x - 1, std::min(p[0].y, p[1].y), 2, std::abs(p[0].y - p[1].y)));
    }
    return stems;
}

// True when the line from a to b, drawn 2 wide (or of no width: a filled
// shape's edge), passes through the rectangle: walked in steps of a tenth
// of a unit.
bool LineCrosses(Platform::CGPoint a, Platform::CGPoint b, const Platform::CGRect& r, double half = 1)
{
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(length * 10));
    for (int i = 0; i <= steps; ++i) {
        const double x = a.x + (b.x - a.x) * i / steps, y = a.y + (b.y - a.y) * i / steps;
        if (x > r.origin.x - half && x < TestSupport::Right(r) + half && y > r.origin.y - half
            && y < TestSupport::Bottom(r) + half)
            return true;
    }
    return false;
}

// Every bracket keeps its line and hooks off every head and stem, and
// every tuplet's number stands clear of them and of the beams.
void ExpectBracketsClear(const std::vector<DrawnBox>& boxes, size_t count, size_t numbers, const std::string& where)
{
    const std::vector<Bracket> brackets = BracketsOf(boxes);
    ASSERT_EQ(brackets.size(), count) << where;
    const std::vector<DrawnBox> heads = Heads(boxes);
    const std::vector<Platform::CGRect> stems = StemsOf(boxes);
    ASSERT_FALSE(heads.empty()) << where;
    ASSERT_FALSE(stems.empty()) << where;
    std::vector<DrawnBox> figures;
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Text && box.fontSize <= 12 && !box.what.empty()
            && box.what.find_first_not_of("0123456789") == std::string::npos)
            figures.push_back(box);
    ASSERT_EQ(figures.size(), numbers) << where;
    for (const DrawnBox& figure : figures) {
        for (const DrawnBox& head : heads)
            EXPECT_FALSE(TestSupport::Overlap(figure.ink, head.ink, 0.5))
                << where << ": the number at " << TestSupport::Describe(figure.ink) << " meets the head at "
                << TestSupport::Describe(head.ink);
        for (const Platform::CGRect& stem : stems)
            EXPECT_FALSE(TestSupport::Overlap(figure.ink, stem, 0.5))
                << where << ": the number at " << TestSupport::Describe(figure.ink) << " meets the stem at "
                << TestSupport::Describe(stem);
        // Against a beam, the band the figures' own ink takes in the box:
        // from the baseline up by three quarters of the font's size.
        const double baseline = figure.ink.origin.y + Platform::Font::SystemFont(figure.fontSize).Ascent();
        const Platform::CGRect digits = Platform::MakeCGRect(figure.ink.origin.x, baseline - 0.75 * figure.fontSize,
                                                             figure.ink.size.width, 0.75 * figure.fontSize);
        for (const DrawnBox& fill : boxes) {
            if (fill.kind != DrawnBox::Kind::Fill || fill.points.size() != 4)
                continue;
            // A beam: its upper and lower edges, as lines across the
            // figures.
            const std::vector<Platform::CGPoint>& p = fill.points;
            EXPECT_FALSE(LineCrosses(p[0], p[1], digits, 0) || LineCrosses(p[3], p[2], digits, 0))
                << where << ": the number at " << TestSupport::Describe(digits) << " meets a beam";
        }
    }
    for (const Bracket& b : brackets) {
        const std::string which = where + ": the bracket from (" + std::to_string(b.left.x) + ", "
                                  + std::to_string(b.left.y) + ") to (" + std::to_string(b.right.x) + ", "
                                  + std::to_string(b.right.y) + ")";
        EXPECT_LT(b.left.x, b.right.x) << which;
        const std::pair<Platform::CGPoint, Platform::CGPoint> lines[] = {
            {b.left, b.right}, {b.right, b.rightHook}, {b.left, b.leftHook}};
        for (const auto& [from, to] : lines) {
            for (const DrawnBox& head : heads)
                EXPECT_FALSE(LineCrosses(from, to, head.ink)) << which << " crosses the head at "
                                                              << TestSupport::Describe(head.ink);
            for (const Platform::CGRect& stem : stems)
                EXPECT_FALSE(LineCrosses(from, to, stem)) << which << " crosses the stem at "
                                                          << TestSupport::Describe(stem);
        }
    }
}

// A 2/4 measure of one triplet: each entry a pitch ("C4"), a chord of
// pitches ("C4+E4+G4") or a rest ("r"), with its stem ("up", "down" or ""
// for the program's choice); quarters, or eighths (beamed or not) with a
// quarter after them.
struct Member {
    const char* notes;
    const char* stem;
};

std::string TripletMeasure(const std::vector<Member>& members, bool eighths, bool beamed)
{
    std::string m = "<measure number=\"1\"><attributes><divisions>6</divisions><time><beats>2</beats>"
                    "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";
    const int duration = eighths ? 2 : 4;
    const char* type = eighths ? "eighth" : "quarter";
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string position = i == 0 ? "start" : i + 1 == members.size() ? "stop" : "";
        std::string rest = members[i].notes;
        bool first = true;
        while (!rest.empty()) {
            const size_t plus = rest.find('+');
            const std::string pitch = rest.substr(0, plus);
            rest = plus == std::string::npos ? "" : rest.substr(plus + 1);
            std::string note = "<note>" + std::string(first ? "" : "<chord/>");
            note += pitch == "r" ? "<rest/>"
                                 : "<pitch><step>" + pitch.substr(0, 1) + "</step><octave>" + pitch.substr(1)
                                       + "</octave></pitch>";
            note += "<duration>" + std::to_string(duration) + "</duration><type>" + type + "</type>";
            if (*members[i].stem)
                note += std::string("<stem>") + members[i].stem + "</stem>";
            note += "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                    "</time-modification>";
            if (beamed && first)
                note += std::string("<beam number=\"1\">") + (i == 0 ? "begin" : i + 1 == members.size() ? "end" : "continue")
                        + "</beam>";
            if (first && !position.empty())
                note += "<notations><tuplet type=\"" + position + "\"/></notations>";
            m += note + "</note>\n";
            first = false;
        }
    }
    if (eighths)
        m += Note("B", 4, 6, "quarter");
    return m + "</measure>\n";
}

} // namespace

TEST_F(Engraving, TupletBracketsClearTheHeadsAndStemsOfTheirNotes)
{
    struct Case {
        const char* name;
        std::string measures;
        size_t brackets;
        size_t numbers = 1;
    } cases[] = {
        {"stems up, rising", TripletMeasure({{"C4", ""}, {"E4", ""}, {"G4", ""}}, false, false), 1},
        {"stems up, falling", TripletMeasure({{"A4", ""}, {"F4", ""}, {"D4", ""}}, false, false), 1},
        {"stems up, a high middle", TripletMeasure({{"D4", ""}, {"A4", ""}, {"D4", ""}}, false, false), 1},
        {"stems up, a low middle", TripletMeasure({{"A4", ""}, {"C4", ""}, {"A4", ""}}, false, false), 1},
        {"stems down, rising", TripletMeasure({{"C5", ""}, {"E5", ""}, {"G5", ""}}, false, false), 1},
        {"stems down, falling", TripletMeasure({{"A5", ""}, {"F5", ""}, {"C5", ""}}, false, false), 1},
        {"stems down, a low middle", TripletMeasure({{"G5", ""}, {"B4", ""}, {"G5", ""}}, false, false), 1},
        {"stems down, a high middle", TripletMeasure({{"C5", ""}, {"A5", ""}, {"C5", ""}}, false, false), 1},
        {"mixed, the first up", TripletMeasure({{"C4", "up"}, {"C6", "down"}, {"E4", "up"}}, false, false), 1},
        {"mixed, the first down", TripletMeasure({{"C6", "down"}, {"C4", "up"}, {"A5", "down"}}, false, false), 1},
        {"mixed, the last turning", TripletMeasure({{"E4", "up"}, {"G4", "up"}, {"B5", "down"}}, false, false), 1},
        {"unbeamed eighths, stems up", TripletMeasure({{"C4", ""}, {"G4", ""}, {"E4", ""}}, true, false), 1},
        {"unbeamed eighths, stems down", TripletMeasure({{"C6", ""}, {"D5", ""}, {"F5", ""}}, true, false), 1},
        {"chords, stems up", TripletMeasure({{"C4+E4+G4", "up"}, {"F4+A4+C5", "up"}, {"D4+G4+B4", "up"}}, false, false),
         1},
        {"chords, stems down", TripletMeasure({{"C5+E5+A5", "down"}, {"B4+D5+G5", "down"}, {"E5+G5+C6", "down"}},
                                              false, false),
         1},
        {"a rest first, stems up", TripletMeasure({{"r", ""}, {"E4", ""}, {"G4", ""}}, false, false), 1},
        {"a rest first, stems down", TripletMeasure({{"r", ""}, {"E5", ""}, {"C5", ""}}, false, false), 1},
        {"a rest between, stems up", TripletMeasure({{"D4", ""}, {"r", ""}, {"G4", ""}}, false, false), 1},
        {"beamed eighths, stems up: the number alone",
         TripletMeasure({{"C4", ""}, {"E4", ""}, {"G4", ""}}, true, true), 0},
        {"beamed eighths, stems down: the number alone",
         TripletMeasure({{"C5", ""}, {"E5", ""}, {"G5", ""}}, true, true), 0},
        {"beamed eighths, a low middle: the number alone",
         TripletMeasure({{"E5", ""}, {"B4", ""}, {"D5", ""}}, true, true), 0},
        {"tuplets of 4, 7 and 6 quarters", TupletMeasures(), 3, 3},
        {"a tight group, stems down, before a note",
         "<measure number=\"1\"><attributes><divisions>84</divisions><time><beats>2</beats><beat-type>4</beat-type>"
         "</time><clef><sign>G</sign><line>2</line></clef></attributes>\n"
             + TupletNote("B", 5, 21, "quarter", 4, 1, "start") + TupletNote("C", 6, 21, "quarter", 4, 1)
             + TupletNote("C", 6, 21, "quarter", 4, 1) + TupletNote("B", 5, 21, "quarter", 4, 1, "stop")
             + Note("A", 5, 84, "quarter") + "</measure>\n",
         1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ImportMusicXML(Score(c.measures))) << c.name;
        for (int32_t mode : {kPanoramaView, kPageView})
            ExpectBracketsClear(Draw(mode), c.brackets, c.numbers, std::string(c.name) + ", " + ModeName(mode));
    }
}



TEST_F(Engraving, TheSuiteTupletsKeepTheirBracketsClearInBothViews)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    ASSERT_TRUE(ImportSuiteFile("23a-Tuplets.xml"));
    // Seven groups of quarters, none beamed: seven brackets, seven numbers.
    for (int32_t mode : {kPanoramaView, kPageView})
        ExpectBracketsClear(Draw(mode), 7, 7, "23a-Tuplets, " + ModeName(mode));
}


TEST_F(Engraving, AnAbcLyricLineOverSeveralSystemsSurvivesRelayouts)
{
    // Sixteen measures of quarters take more than one system on a page;
    // the words go on from one system to the next.
    std::string music, words;
    const char* letters[] = {"C", "D", "E", "F", "G", "A", "B", "c"};
    for (int m = 0; m < 16; ++m) {
        for (int q = 0; q < 4; ++q) {
            music += std::string(letters[(m + q) % 8]) + " ";
            words += "w" + std::to_string(m * 4 + q) + " ";
        }
        music += "| ";
    }
    ASSERT_TRUE(ImportABC("X:1\nT:Long Words\nM:4/4\nL:1/4\nK:C\n" + music + "\nw: " + words + "\n"));
    std::vector<std::string> expected;
    for (int i = 0; i < 64; ++i)
        expected.push_back("w" + std::to_string(i));
    for (int round = 0; round < 3; ++round) {
        // Printing and every edit lay the song out again.
        Current().RelayoutAll();
        Current().SetViewMode(kPageView);
        Current().layout.printing = 1;
        Platform::RecordingContext context;
        context.SetDrawsPagesDirectly(true);
        Platform::ScopedCurrentContext current(&context);
        view->drawRect(Platform::CGRect{{0, 0}, {20000, 40000}});
        Current().layout.printing = 0;
        Current().RelayoutAll();
        std::vector<std::string> drawn;
        for (const DrawnBox& box : Draw(kPageView))
            if (box.kind == DrawnBox::Kind::Text && box.what.rfind("w", 0) == 0)
                for (const DrawnBox& word : TestSupport::WordsOf(box))
                    drawn.push_back(word.what);
        EXPECT_EQ(drawn, expected) << "round " << round;
    }
}

// Two parts in quarters, the lower with a dynamic that opens each of its
// measures: in page view every system's notes stand one above the other.
// Measured from the dynamic, which keeps the x of the system's break, the
// lower staff's music stood further right from the second system on.
TEST_F(Engraving, ADynamicThatOpensASystemLeavesItsStaffInLine)
{
    std::string upper;
    std::string lower;
    for (int m = 1; m <= 24; ++m) {
        const std::string number = "<measure number=\"" + std::to_string(m) + "\">";
        const std::string signs = m == 1 ? "<attributes><divisions>1</divisions><key><fifths>-2</fifths></key><time>"
                                           "<beats>4</beats><beat-type>4</beat-type></time></attributes>"
                                         : "";
        upper += number + signs + "\n";
        lower += number
                 + (m == 1 ? "<attributes><divisions>1</divisions><key><fifths>-4</fifths></key><time><beats>4</beats>"
                             "<beat-type>4</beat-type></time><clef><sign>F</sign><line>4</line></clef></attributes>"
                           : "")
                 + "<direction placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type>"
                   "<sound dynamics=\"88\"/></direction>\n";
        for (int beat = 0; beat < 4; ++beat) {
            upper += Note("C", 5, 1, "quarter");
            lower += Note("C", 3, 1, "quarter");
        }
        upper += "</measure>\n";
        lower += "</measure>\n";
    }
    const std::string score = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                              "<part-list><score-part id=\"P1\"><part-name>Trumpet</part-name></score-part>"
                              "<score-part id=\"P2\"><part-name>Trombone</part-name></score-part></part-list>\n"
                              "<part id=\"P1\">\n" + upper + "</part>\n<part id=\"P2\">\n" + lower + "</part>\n"
                              "</score-partwise>\n";
    ASSERT_TRUE(ImportMusicXML(score));
    const std::vector<DrawnBox> heads = Heads(Draw(kPageView));
    ASSERT_GE(heads.size(), 32u);
    // Each head has one of the other staff straight above or below it.
    size_t alone = 0;
    for (const DrawnBox& head : heads) {
        bool paired = false;
        for (const DrawnBox& other : heads)
            paired = paired || (std::abs(other.box.origin.x - head.box.origin.x) < 3 &&
                                std::abs(other.box.origin.y - head.box.origin.y) > 20);
        alone += paired ? 0 : 1;
    }
    EXPECT_EQ(alone, 0u) << "of " << heads.size() << " heads";
}

// A slashed grace sixteenth at the start of a measure, and one in the
// middle of the next: in both views each grace's head stands between what
// comes before it and its note, not on the note (the one after the bar line
// was placed from the bar line, which stands right before the note's beat),
// and not over the bar line (a grace sixteenth is wider than the room the
// bar line leaves).
TEST_F(Engraving, AGraceNoteAfterABarLineStandsBeforeItsNote)
{
    const std::string grace = "<note><grace slash=\"yes\"/><pitch><step>A</step><octave>4</octave></pitch>"
                              "<type>16th</type></note>";
    const std::string measures =
        "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
        "</time><clef><sign>G</sign><line>2</line></clef></attributes>" +
        Note("C", 5, 1, "quarter") + Note("D", 5, 1, "quarter") + Note("E", 5, 1, "quarter") +
        Note("F", 5, 1, "quarter") + "</measure>\n<measure number=\"2\">" + grace + Note("B", 4, 4, "whole") +
        "</measure>\n<measure number=\"3\">" + Note("C", 5, 2, "half") + grace + Note("B", 4, 2, "half") +
        "</measure>\n";
    ASSERT_TRUE(ImportMusicXML(Score(measures)));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        std::vector<DrawnBox> heads = Heads(boxes);
        // The graces' heads are the small ones.
        std::vector<DrawnBox> graces;
        for (const DrawnBox& head : heads)
            if (head.ink.size.width < 10)
                graces.push_back(head);
        ASSERT_EQ(graces.size(), 2u) << ModeName(mode);
        std::vector<DrawnBox> bars = TestSupport::GlyphsNamed(boxes, "FON162.pdf");
        std::sort(bars.begin(), bars.end(),
                  [](const DrawnBox& a, const DrawnBox& b) { return a.box.origin.x < b.box.origin.x; });
        ASSERT_GE(bars.size(), 2u) << ModeName(mode);
        for (const DrawnBox& g : graces) {
            // Its note: the first full-size head right of the grace's left edge.
            const auto note = std::find_if(heads.begin(), heads.end(), [&](const DrawnBox& head) {
                return head.ink.size.width >= 10 && head.ink.origin.x > g.ink.origin.x - 3;
            });
            ASSERT_NE(note, heads.end()) << ModeName(mode);
            EXPECT_LE(TestSupport::Right(g.ink), note->ink.origin.x + 0.5) << ModeName(mode);
        }
        EXPECT_GT(graces[0].ink.origin.x, TestSupport::Right(bars[0].ink)) << "after the first bar line, " << ModeName(mode);
        // The grace with its stem and slash stands right of the bar line.
        for (StaffItem* item = Current().staves[0]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemBar && item->GetNext() && item->GetNext()->IsGrace()) {
                EXPECT_GT(item->GetNext()->layoutX, item->layoutX) << ModeName(mode);
            }
    }
}

// A quartet's cello under a violin's quarters, in two scores: with a
// slashed grace note at the start of every measure, and with the meter
// changing between 4/4 and 3/4 at every measure in both parts. On every
// system of the page each of the cello's bar lines stands under one of
// the violin's. The page measured the cello's music in a system from its
// first item after the courtesy clef: the grace, which stood before its
// bar line when the bar lines were lined up, or the meter change, which
// kept the place of the courtesy clef; the cello's system was drawn a
// header's width late, its first bar line missing (in a piano piece whose
// meter changed at a system's start, the rest of the system ran past the
// page's edge and the next system showed its music again). Each grace
// stands just before its note.
TEST_F(Engraving, WhatOpensASystemLeavesTheStaffInLine)
{
    for (const bool graces : {true, false}) {
        std::string upper;
        std::string lower;
        for (int m = 1; m <= 24; ++m) {
            const int beats = graces || m % 2 == 1 ? 4 : 3;
            const std::string number = "<measure number=\"" + std::to_string(m) + "\">";
            const std::string meter = "<time><beats>" + std::to_string(beats) + "</beats><beat-type>4</beat-type></time>";
            const std::string opening = m == 1 ? "<divisions>1</divisions>" + meter : graces ? "" : meter;
            upper += number + "<attributes>" + opening +
                     (m == 1 ? "<clef><sign>G</sign><line>2</line></clef>" : "") + "</attributes>";
            lower += number + "<attributes>" + opening +
                     (m == 1 ? "<clef><sign>F</sign><line>4</line></clef>" : "") + "</attributes>";
            for (int beat = 0; beat < beats; ++beat)
                upper += Note("C", 5, 1, "quarter");
            if (graces)
                lower += "<note><grace slash=\"yes\"/><pitch><step>A</step><octave>2</octave></pitch>"
                         "<type>eighth</type></note>";
            lower += beats == 4 ? Note("B", 2, 4, "whole") : Note("B", 2, 3, "half", "<dot/>");
            upper += "</measure>\n";
            lower += "</measure>\n";
        }
        const std::string what = graces ? "graces" : "meters";
        ASSERT_TRUE(ImportMusicXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                                   "<part-list><score-part id=\"P1\"><part-name>Violin</part-name></score-part>"
                                   "<score-part id=\"P2\"><part-name>Cello</part-name></score-part></part-list>\n"
                                   "<part id=\"P1\">\n" + upper + "</part>\n<part id=\"P2\">\n" + lower + "</part>\n"
                                   "</score-partwise>\n"))
            << what;
        const std::vector<DrawnBox> boxes = Draw(kPageView);
        const std::vector<DrawnBox> bars = TestSupport::GlyphsNamed(boxes, "FON162.pdf");
        // The staves' bar lines by their tops: the violin's and the cello's
        // alternate from system to system.
        std::vector<double> tops;
        for (const DrawnBox& bar : bars)
            tops.push_back(bar.box.origin.y);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        ASSERT_GE(tops.size(), 4u) << "two systems of two staves, " << what;
        size_t alone = 0;
        size_t cellos = 0;
        for (size_t staff = 1; staff < tops.size(); staff += 2)
            for (const DrawnBox& bar : bars) {
                if (bar.box.origin.y != tops[staff])
                    continue;
                ++cellos;
                const bool under = std::any_of(bars.begin(), bars.end(), [&](const DrawnBox& violin) {
                    return violin.box.origin.y == tops[staff - 1] && std::abs(violin.box.origin.x - bar.box.origin.x) < 2;
                });
                alone += under ? 0 : 1;
            }
        EXPECT_GE(cellos, 8u) << what;
        EXPECT_EQ(alone, 0u) << "of " << cellos << " bar lines of the cello, " << what;
        if (!graces)
            continue;
        // Each grace stands just before its whole note, the first of a system too.
        const std::vector<DrawnBox> wholes = TestSupport::GlyphsNamed(boxes, "FON41.pdf");
        size_t graceHeads = 0;
        for (const DrawnBox& head : Heads(boxes)) {
            if (head.what != "FON43.pdf" || head.ink.size.width >= 10)
                continue;
            ++graceHeads;
            const bool before = std::any_of(wholes.begin(), wholes.end(), [&](const DrawnBox& whole) {
                return std::abs(whole.ink.origin.y - head.ink.origin.y) < 30 &&
                       whole.ink.origin.x >= TestSupport::Right(head.ink) - 0.5 &&
                       whole.ink.origin.x <= TestSupport::Right(head.ink) + 25;
            });
            EXPECT_TRUE(before) << "a grace at " << TestSupport::Describe(head.ink);
        }
        EXPECT_GE(graceHeads, 8u);
    }
}

// A duet in D major whose lower part opens every measure with a slashed
// grace note: the grace before the song's first note and the one before
// a system's first note stand clear of the clef, key and meter before
// them, as every other grace stands clear of its bar line, and the two
// parts' notes still stand at one place on each beat. The graces stood
// on the meter and on the key signature: the music started at the header's
// end whatever stood before its first beat.
TEST_F(Engraving, AGraceThatOpensTheMusicStandsClearOfTheHeader)
{
    std::string upper;
    std::string lower;
    for (int m = 1; m <= 16; ++m) {
        const std::string number = "<measure number=\"" + std::to_string(m) + "\">";
        const std::string opening = m == 1 ? "<attributes><divisions>1</divisions><key><fifths>2</fifths></key>"
                                             "<time><beats>4</beats><beat-type>4</beat-type></time>"
                                             "<clef><sign>G</sign><line>2</line></clef></attributes>"
                                           : "";
        upper += number + opening + Note("D", 5, 4, "whole") + "</measure>\n";
        lower += number + opening +
                 (m == 1 ? "<direction placement=\"below\"><direction-type><dynamics><p/></dynamics>"
                           "</direction-type></direction>"
                         : "") +
                 "<note><grace slash=\"yes\"/><pitch><step>E</step><octave>5</octave></pitch>"
                 "<type>eighth</type></note>" +
                 Note("D", 5, 4, "whole") + "</measure>\n";
    }
    ASSERT_TRUE(ImportMusicXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                               "<part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part>"
                               "<score-part id=\"P2\"><part-name>Oboe</part-name></score-part></part-list>\n"
                               "<part id=\"P1\">\n" + upper + "</part>\n<part id=\"P2\">\n" + lower + "</part>\n"
                               "</score-partwise>\n"));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        std::vector<DrawnBox> graces;
        std::vector<DrawnBox> wholes;
        for (const DrawnBox& head : Heads(boxes))
            (head.ink.size.width < 10 ? graces : wholes).push_back(head);
        ASSERT_GE(graces.size(), 16u) << ModeName(mode);
        // The glyphs that are no note heads (clefs, sharps, the dynamic) and
        // the meter's digits.
        std::vector<DrawnBox> signs;
        for (const DrawnBox& box : boxes) {
            const bool glyph = box.kind == DrawnBox::Kind::Glyph && box.what != "FON41.pdf" &&
                               box.what != "FON42.pdf" && box.what != "FON43.pdf" && box.ink.size.width >= 4;
            const bool digits = box.kind == DrawnBox::Kind::Text && !box.what.empty() &&
                                box.what.find_first_not_of("0123456789") == std::string::npos;
            if (glyph || digits)
                signs.push_back(box);
        }
        size_t clear = 0;
        for (const DrawnBox& g : graces) {
            for (const DrawnBox& sign : signs)
                EXPECT_FALSE(TestSupport::Overlap(g.ink, sign.ink, 0.5))
                    << ModeName(mode) << ": the grace at " << TestSupport::Describe(g.ink) << " meets " << sign.what
                    << " at " << TestSupport::Describe(sign.ink);
            ++clear;
        }
        EXPECT_EQ(clear, graces.size());
        // The flute's whole note stands over the oboe's on every beat.
        size_t over = 0;
        for (const DrawnBox& w : wholes)
            over += std::count_if(wholes.begin(), wholes.end(), [&](const DrawnBox& other) {
                return other.ink.origin.y > w.ink.origin.y + 20 && other.ink.origin.y < w.ink.origin.y + 120 &&
                       std::abs(other.ink.origin.x - w.ink.origin.x) < 1;
            });
        EXPECT_EQ(over * 2, wholes.size()) << ModeName(mode);
    }
}

// Quarters in F major, then in E major from the second measure, the meter
// changing between 4/4 and 3/4 at every measure, on a page of several
// systems. A system that opens with a meter change draws it after the
// clef and key, and its first note after that; each system's last note
// stands as near its bar line as every other measure's last note. The
// first note stood on the meter, the meter on the four sharps (placed
// after the one flat the song opens with), and each system before such a
// change ended in a gap as wide as the meter.
TEST_F(Engraving, AMeterChangeThatOpensASystemStandsBeforeItsMusic)
{
    std::string measures;
    for (int m = 1; m <= 30; ++m) {
        const int beats = m % 2 == 1 ? 4 : 3;
        measures += "<measure number=\"" + std::to_string(m) + "\"><attributes>" +
                    (m == 1 ? "<divisions>1</divisions><key><fifths>-1</fifths></key>" : "") +
                    (m == 2 ? "<key><fifths>4</fifths></key>" : "") + "<time><beats>" +
                    std::to_string(beats) + "</beats><beat-type>4</beat-type></time>" +
                    (m == 1 ? "<clef><sign>G</sign><line>2</line></clef>" : "") + "</attributes>";
        for (int beat = 0; beat < beats; ++beat)
            measures += Note("D", 5, 1, "quarter");
        measures += "</measure>\n";
    }
    ASSERT_TRUE(ImportMusicXML(Score(measures)));
    const std::vector<DrawnBox> boxes = Draw(kPageView);
    const std::vector<DrawnBox> heads = Heads(boxes);
    size_t digits = 0;
    for (const DrawnBox& box : boxes) {
        if (box.kind != DrawnBox::Kind::Text || box.what.empty() ||
            box.what.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ++digits;
        for (const DrawnBox& head : heads)
            EXPECT_FALSE(TestSupport::Overlap(head.ink, box.ink, 0.5))
                << "a note at " << TestSupport::Describe(head.ink) << " on the meter at " << TestSupport::Describe(box.ink);
        for (const char* sign : {kSharp, kFlat})
            for (const DrawnBox& accidental : TestSupport::GlyphsNamed(boxes, sign))
                EXPECT_FALSE(TestSupport::Overlap(accidental.ink, box.ink, 0.5))
                    << "the key at " << TestSupport::Describe(accidental.ink) << " under the meter at "
                    << TestSupport::Describe(box.ink);
    }
    EXPECT_GE(digits, 20u);
    // From each bar line back to the last note before it on its staff; the
    // song's closing bar line apart.
    std::vector<DrawnBox> bars = TestSupport::GlyphsNamed(boxes, "FON162.pdf");
    ASSERT_FALSE(bars.empty());
    bars.erase(std::max_element(bars.begin(), bars.end(), [](const DrawnBox& a, const DrawnBox& b) {
        return std::make_pair(a.box.origin.y, a.box.origin.x) < std::make_pair(b.box.origin.y, b.box.origin.x);
    }));
    std::vector<double> gaps;
    double widest = 0;
    for (const DrawnBox& bar : bars) {
        double nearest = -1;
        for (const DrawnBox& head : heads)
            if (std::abs(head.ink.origin.y - bar.box.origin.y) < 40 && TestSupport::Right(head.ink) <= bar.ink.origin.x)
                nearest = std::max(nearest, TestSupport::Right(head.ink));
        if (nearest < 0)
            continue;
        gaps.push_back(bar.ink.origin.x - nearest);
        widest = std::max(widest, gaps.back());
    }
    ASSERT_GE(gaps.size(), 12u);
    // Every system the page holds but its last closes at the right edge,
    // where a system whose music ran past it left the rest of the page empty.
    std::vector<double> tops;
    double edge = 0;
    for (const DrawnBox& bar : bars) {
        tops.push_back(bar.box.origin.y);
        edge = std::max(edge, bar.ink.origin.x);
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    EXPECT_GE(tops.size(), 5u) << "systems on the first page";
    for (size_t system = 0; system + 1 < tops.size(); ++system)
        EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [&](const DrawnBox& bar) {
            return bar.box.origin.y == tops[system] && std::abs(bar.ink.origin.x - edge) < 1;
        })) << "system " << system + 1;
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(widest, gaps[gaps.size() / 2] + 12) << "the median gap before a bar line is " << gaps[gaps.size() / 2];
}

// A second voice's eighths beamed in pairs, the second of each pair on a head
// without a glyph (it starts between the first voice's quarters), with the
// first voice's beamed eighths later on: each pair's beam ends at its own
// second note, so no stem runs longer than a few staff spaces. The group's
// walk passed over such heads and gathered every beamed note to the end.
TEST_F(Engraving, ASecondVoicesBeamEndsAtItsOwnNote)
{
    auto note = [](const std::string& step, int octave, int duration, const std::string& type, int voice,
                   const std::string& beam = "") {
        return Note(step, octave, duration, type,
                    "<voice>" + std::to_string(voice) + "</voice>" +
                        (beam.empty() ? "" : "<beam number=\"1\">" + beam + "</beam>"));
    };
    std::string measures;
    for (int m = 1; m <= 8; ++m) {
        measures += MeasureStart(m, 2);
        if (m <= 4) {
            for (int q = 0; q < 4; ++q)
                measures += note("A", 4, 2, "quarter", 1);
            measures += "<backup><duration>8</duration></backup>" + note("G", 4, 2, "quarter", 2)
                        + note("F", 4, 1, "eighth", 2, "begin") + note("E", 4, 1, "eighth", 2, "end")
                        + note("G", 4, 2, "quarter", 2) + note("F", 4, 2, "quarter", 2);
        } else {
            for (int pair = 0; pair < 4; ++pair)
                measures += note("C", 5, 1, "eighth", 1, "begin") + note("D", 5, 1, "eighth", 1, "end");
        }
        measures += "</measure>\n";
    }
    ASSERT_TRUE(ImportMusicXML(Score(measures)));
    const std::vector<DrawnBox> boxes = Draw(kPageView);
    const std::vector<DrawnBox> heads = Heads(boxes);
    // A stem stands at a head's side, one of its ends at the head.
    size_t stems = 0;
    double longest = 0;
    for (const Platform::CGRect& stem : StemsOf(boxes))
        for (const DrawnBox& head : heads) {
            const Platform::CGRect& h = head.box;
            const bool beside = stem.origin.x > h.origin.x - 4 && stem.origin.x < h.origin.x + h.size.width + 4;
            const double top = stem.origin.y;
            const double bottom = stem.origin.y + stem.size.height;
            const bool atHead = (top > h.origin.y - 12 && top < h.origin.y + h.size.height + 12) ||
                                (bottom > h.origin.y - 12 && bottom < h.origin.y + h.size.height + 12);
            if (beside && atHead) {
                ++stems;
                longest = std::max(longest, stem.size.height);
                break;
            }
        }
    ASSERT_GE(stems, 40u);
    EXPECT_LT(longest, 60) << "of " << stems << " stems";
}

namespace {

// Every chord of a drawn beam group of chords has one stem, on the side of
// its heads for the direction d (-1 up, +1 down), from its outer head to
// the beam's outer edge; the beam stays clear of the heads, and no flag
// is drawn.
void ExpectOneStemDirection(const std::vector<DrawnBox>& boxes, size_t count, int d, const std::string& where)
{
    // The heads by chord: the heads of a chord share their x.
    std::vector<Platform::CGRect> chords;
    for (const DrawnBox& head : Heads(boxes)) {
        if (!chords.empty() && std::abs(chords.back().origin.x - head.box.origin.x) < 2) {
            const Platform::CGRect& c = chords.back();
            const double top = std::min(c.origin.y, head.box.origin.y);
            const double bottom = std::max(TestSupport::Bottom(c), TestSupport::Bottom(head.box));
            chords.back() = Platform::MakeCGRect(c.origin.x, top, c.size.width, bottom - top);
        } else {
            chords.push_back(head.box);
        }
    }
    ASSERT_EQ(chords.size(), count) << where;
    // The one beam: a filled quadrilateral, its outer edge from its first
    // point to its second.
    std::vector<DrawnBox> beams;
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Fill && box.what.empty() && box.points.size() == 4)
            beams.push_back(box);
    ASSERT_EQ(beams.size(), 1u) << where;
    const Platform::CGPoint from = beams[0].points[0];
    const Platform::CGPoint to = beams[0].points[1];
    ASSERT_LT(from.x, to.x) << where;
    auto beamY = [&](double x) { return from.y + (to.y - from.y) * (x - from.x) / (to.x - from.x); };
    const std::vector<Platform::CGRect> stems = StemsOf(boxes);
    for (size_t i = 0; i < chords.size(); ++i) {
        const Platform::CGRect& chord = chords[i];
        const std::string which = where + ", chord " + std::to_string(i + 1) + " " + TestSupport::Describe(chord);
        std::vector<Platform::CGRect> own;
        for (const Platform::CGRect& stem : stems) {
            const double x = stem.origin.x + 1;
            if (x > chord.origin.x - 3 && x < TestSupport::Right(chord) + 3)
                own.push_back(stem);
        }
        ASSERT_EQ(own.size(), 1u) << which;
        const Platform::CGRect& stem = own[0];
        const double x = stem.origin.x + 1;
        const double centre = chord.origin.x + chord.size.width / 2;
        const double head = d < 0 ? TestSupport::Bottom(stem) : stem.origin.y;
        const double tip = d < 0 ? stem.origin.y : TestSupport::Bottom(stem);
        EXPECT_TRUE(d < 0 ? x > centre : x < centre) << which << ": the stem stands on the other side";
        EXPECT_NEAR(head, d < 0 ? TestSupport::Bottom(chord) : chord.origin.y, chord.size.width)
            << which << ": the stem does not leave the outer head";
        EXPECT_TRUE(d < 0 ? tip < chord.origin.y : tip > TestSupport::Bottom(chord))
            << which << ": the stem points the other way";
        EXPECT_NEAR(tip, beamY(x), 1.5) << which << ": the stem ends off the beam line";
        EXPECT_GE(x, from.x - 1) << which;
        EXPECT_LE(x, to.x + 1) << which;
        // The beam, 6 thick, clear of the heads.
        const double nearEdge = d < 0 ? std::max(beamY(chord.origin.x), beamY(TestSupport::Right(chord))) + 6
                                      : std::min(beamY(chord.origin.x), beamY(TestSupport::Right(chord))) - 6;
        EXPECT_TRUE(d < 0 ? nearEdge < chord.origin.y : nearEdge > TestSupport::Bottom(chord))
            << which << ": the beam runs through the heads";
    }
    for (const DrawnBox& box : boxes)
        EXPECT_NE(InkOf(box), Ink::Flag) << where << ": a flag at " << TestSupport::Describe(box.box);
}

} // namespace

// Four beamed eighth-note octaves in the bass clef, C2/C3 to B2/B3, every
// note written with its stem up: the chords' own stem directions split
// the group (the last turned down), and the beam ran from one stem tip to
// the other through the heads, the first chord keeping a flag. The group
// takes its first chord's direction (up). So it does when the last two
// chords come to the drawing turned down (a song saved so), and when the
// first chord's stems are turned down by hand, the group follows it.
TEST_F(Engraving, ABeamGroupOfChordsHasOneStemDirection)
{
    std::string measure = "<measure number=\"1\"><attributes><divisions>2</divisions><time><beats>4</beats>"
                          "<beat-type>4</beat-type></time><clef><sign>F</sign><line>4</line></clef></attributes>\n";
    const char* const steps[] = {"C", "E", "G", "B"};
    const char* const beams[] = {"begin", "continue", "continue", "end"};
    for (int i = 0; i < 4; ++i)
        for (int octave : {2, 3})
            measure += Note(steps[i], octave, 1, "eighth",
                            std::string(octave == 3 ? "<chord/>" : "") + "<stem>up</stem>"
                                + (octave == 2 ? std::string("<beam number=\"1\">") + beams[i] + "</beam>" : ""));
    measure += "<note><rest/><duration>4</duration><type>half</type></note>\n</measure>\n";
    const std::string score = Score(measure);
    auto chords = [&] {
        std::vector<StaffItem*> heads;
        for (StaffItem* item = Current().staves[0]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                heads.push_back(item);
        return heads;
    };
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::string where = ModeName(mode);
        ASSERT_TRUE(ImportMusicXML(score));
        ExpectOneStemDirection(Draw(mode), 4, -1, where + ", as imported");

        ASSERT_TRUE(ImportMusicXML(score));
        std::vector<StaffItem*> heads = chords();
        ASSERT_EQ(heads.size(), 4u);
        auto turnDown = [](StaffItem* head) {
            for (StaffItem* member = head; member; member = member->GetNextInChord())
                member->SetStemDirection(1);
        };
        for (size_t i : {2u, 3u})
            turnDown(heads[i]);
        ExpectOneStemDirection(Draw(mode), 4, -1, where + ", the last two turned down");

        // As the stem command turns a chord's stems.
        turnDown(heads[0]);
        heads[0]->SetFlags(kItemKeepStemDirection);
        heads[0]->ArrangeChord(Current().staves[0]);
        ExpectOneStemDirection(Draw(mode), 4, 1, where + ", the first turned down");
    }
}

// ---- ending brackets ---------------------------------------------------------------------------

// A first ending of six measures from the fourth, closed, and a second
// ending of one, open, with a crescendo under the first: both cross the end
// of the page's first system. On the page no bracket runs past the staff
// lines' right end (it ran on past the page's edge), and the bracket goes
// on in the next system, closing with its hook there; the crescendo goes
// on opening there.
TEST_F(Engraving, AnEndingThatCrossesASystemBreakGoesOnInTheNextSystem)
{
    std::string measures;
    for (int m = 1; m <= 16; ++m) {
        measures += MeasureStart(m, 1);
        if (m == 4)
            measures += "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>";
        if (m == 10)
            measures += "<barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>";
        if (m == 4 || m == 9)
            measures += std::string("<direction placement=\"below\"><direction-type><wedge type=\"") +
                        (m == 4 ? "crescendo" : "stop") + "\"/></direction-type></direction>";
        for (int beat = 0; beat < 4; ++beat)
            measures += Note(beat % 2 ? "E" : "G", 4, 1, "quarter", "<beam number=\"1\">begin</beam>");
        if (m == 9)
            measures += "<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                        "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/></barline>";
        if (m == 10)
            measures += "<barline location=\"right\"><ending number=\"2\" type=\"discontinue\"/></barline>";
        measures += "</measure>\n";
    }
    ASSERT_TRUE(ImportMusicXML(Score(measures)));
    const std::vector<DrawnBox> boxes = Draw(kPageView);
    // The staff lines: one path of five strokes, ten points; their right
    // end, and the lowest line on the page (the page's own edges lie below
    // and right of every system).
    double lineEnd = 0;
    double lowest = 0;
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 10)
            for (const Platform::CGPoint& p : box.points) {
                lineEnd = std::max(lineEnd, p.x);
                lowest = std::max(lowest, p.y);
            }
    ASSERT_GT(lineEnd, 0);
    struct Segment {
        double left, right, y;
        bool hookAtRight;
    };
    std::vector<Segment> level; // level lines longer than half a measure: the brackets
    for (const DrawnBox& box : boxes) {
        const std::vector<Platform::CGPoint>& p = box.points;
        if (box.kind != DrawnBox::Kind::Stroke || p.size() == 10)
            continue;
        for (size_t i = 0; i + 1 < p.size(); ++i)
            if (p[i].y == p[i + 1].y && p[i].y < lowest && std::abs(p[i + 1].x - p[i].x) > 100) {
                const size_t r = p[i + 1].x > p[i].x ? i + 1 : i;
                const bool hook = (r + 1 < p.size() && p[r + 1].x == p[r].x && p[r + 1].y > p[r].y) ||
                                  (r > 0 && r == i && p[r - 1].x == p[r].x && p[r - 1].y > p[r].y);
                level.push_back({std::min(p[i].x, p[i + 1].x), std::max(p[i].x, p[i + 1].x), p[i].y, hook});
            }
    }
    for (const Segment& s : level)
        EXPECT_LE(s.right, lineEnd + 1) << "a bracket runs past the staff's end at y " << s.y;
    // The first ending: to the first system's end, then on from the next
    // system's start to its hook.
    const auto first = std::find_if(level.begin(), level.end(),
                                    [&](const Segment& s) { return s.right >= lineEnd - 2 && !s.hookAtRight; });
    ASSERT_NE(first, level.end()) << "no bracket reaches the first system's end";
    const auto goesOn = std::find_if(level.begin(), level.end(), [&](const Segment& s) {
        return s.y > first->y + 100 && s.left < 200 && s.hookAtRight;
    });
    EXPECT_NE(goesOn, level.end()) << "the first ending does not go on in the next system";

    // The crescendo under the ending, cut at the first system's end: two
    // parts of two lines each (a path of four points), the first opened
    // partly at the system's end, the second going on from about as far
    // open to its full height.
    struct Part {
        double left, right, openLeft, openRight;
    };
    std::vector<Part> parts;
    for (const DrawnBox& box : boxes) {
        const std::vector<Platform::CGPoint>& p = box.points;
        if (box.kind == DrawnBox::Kind::Stroke && p.size() == 4 && p[1].x == p[2].x && p[0].x == p[3].x &&
            p[0].x > p[1].x)
            parts.push_back({p[1].x, p[0].x, p[2].y - p[1].y, p[3].y - p[0].y});
    }
    ASSERT_EQ(parts.size(), 2u) << "the hairpin in two systems";
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.left > b.left; });
    EXPECT_NEAR(parts[0].right, lineEnd, 2);
    EXPECT_NEAR(parts[0].openLeft, 0, 0.01);
    EXPECT_GT(parts[0].openRight, 2);
    EXPECT_LT(parts[0].openRight, 13);
    EXPECT_LT(parts[1].left, 200);
    EXPECT_NEAR(parts[1].openLeft, parts[0].openRight, 2);
    EXPECT_NEAR(parts[1].openRight, 15, 0.01);
}

// ---- marks clear of their notes --------------------------------------------------------------

namespace {

// A pitch written as "C#4", "Bb3" or "E5".
std::string PitchedNote(const std::string& pitch, int duration, const std::string& type, const std::string& extra)
{
    const int alter = pitch[1] == '#' ? 1 : pitch[1] == 'b' ? -1 : 0;
    const int octave = pitch.back() - '0';
    return Note(pitch.substr(0, 1), octave, duration, type, extra, alter);
}

// Notes of one value beamed together (eighths one beam, sixteenths two),
// their stems as given ("" for the program's choice); a single note when
// only one is given.
std::string Beamed(const std::vector<std::string>& pitches, const std::string& type, const std::string& stem = "")
{
    const int duration = type == "16th" ? 1 : type == "eighth" ? 2 : type == "quarter" ? 4 : type == "half" ? 8 : 16;
    const int levels = type == "16th" ? 2 : type == "eighth" ? 1 : 0;
    std::string notes;
    for (size_t i = 0; i < pitches.size(); ++i) {
        std::string extra = stem.empty() ? "" : "<stem>" + stem + "</stem>";
        if (pitches.size() > 1)
            for (int level = 1; level <= levels; ++level)
                extra += "<beam number=\"" + std::to_string(level) + "\">"
                         + (i == 0 ? "begin" : i + 1 == pitches.size() ? "end" : "continue") + "</beam>";
        notes += PitchedNote(pitches[i], duration, type, extra);
    }
    return notes;
}

std::string Rest(int duration, const std::string& type)
{
    return "<note><rest/><duration>" + std::to_string(duration) + "</duration><type>" + type + "</type></note>\n";
}

const std::string kWedgeStop = "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>";

// What the notes of a staff draw: heads, accidentals, flags and dots, the
// stems and ledger lines (strokes of two points) and the beams (filled
// paths). Bar lines are strokes of two points too, within the staff; the
// page's edges are longer.
std::vector<DrawnBox> NoteInk(const std::vector<DrawnBox>& boxes)
{
    std::vector<DrawnBox> ink;
    for (const DrawnBox& box : boxes) {
        const Ink kind = InkOf(box);
        const bool stroke = box.kind == DrawnBox::Kind::Stroke && box.points.size() == 2 && box.box.size.width < 100
                            && box.box.size.height < 100;
        const bool beam = box.kind == DrawnBox::Kind::Fill && box.what.empty() && box.points.size() >= 4;
        if (kind != Ink::Other || stroke || beam)
            ink.push_back(box);
    }
    return ink;
}

} // namespace

// A dynamic, wedge, tempo mark or fermata over a run of notes that reach far out of
// the staff (ledger lines, accidentals, stems and beams outside it) stands
// clear of all their ink on its own side of the staff (an mf under a run
// down to C sharp 4 stood on its notes); over notes that keep inside the
// staff it stays close to the staff. Another part's staff on that side
// moves away to make room for it. In a 4/4 measure of a quarter rest, the
// mark, and three quarters of notes.
TEST_F(Engraving, ImportedDynamicsWedgesAndTempoMarksStandClearOfTheirNotes)
{
    // A fermata is written on its note, the others before their notes.
    enum class Mark { kMf, kF, kFff, kWedge, kTempo, kFermata, kFermataUnder };
    const std::string fermata = "<notations><fermata/></notations>";
    const std::string inverted = "<notations><fermata type=\"inverted\"/></notations>";
    struct Case {
        const char* name;
        Mark mark;
        bool above;
        std::string notes;
        bool nearTheStaff;
    } cases[] = {
        {"mf under a run down to C sharp 4", Mark::kMf, false,
         Beamed({"D4", "C#4", "D4", "E4"}, "16th") + Beamed({"F4"}, "half"), false},
        {"mf under notes on ledger lines", Mark::kMf, false,
         Beamed({"A3"}, "quarter") + Beamed({"G3"}, "quarter") + Beamed({"B3"}, "quarter"), false},
        {"mf under stems down", Mark::kMf, false,
         Beamed({"G4", "F4", "E4", "D4"}, "16th", "down") + Beamed({"E4"}, "half", "down"), false},
        {"mf under a low chord", Mark::kMf, false,
         PitchedNote("C4", 8, "half", "") + PitchedNote("E4", 8, "half", "<chord/>")
             + PitchedNote("G4", 8, "half", "<chord/>") + Rest(4, "quarter"),
         false},
        {"fff under a quarter and the stem down of the next", Mark::kFff, false,
         Beamed({"C5"}, "quarter", "down") + Beamed({"B4"}, "quarter", "down") + Beamed({"A4"}, "half", "up"), false},
        {"mf under flagged eighths, stems down", Mark::kMf, false,
         Beamed({"F4"}, "eighth", "down") + Beamed({"D4"}, "eighth", "down") + Beamed({"E4"}, "half"), false},
        {"a wedge under a falling run", Mark::kWedge, false,
         Beamed({"C4", "B3", "A3", "G3"}, "eighth") + kWedgeStop + Beamed({"A3"}, "quarter"), false},
        {"f over a run up to E6", Mark::kF, true,
         Beamed({"A5", "C6", "E6", "C6"}, "16th") + Beamed({"A5"}, "half"), false},
        {"f over stems up", Mark::kF, true,
         Beamed({"E5", "F5", "G5", "A5"}, "16th", "up") + Beamed({"F5"}, "half", "up"), false},
        {"a tempo mark over high notes", Mark::kTempo, true,
         Beamed({"B5", "D6"}, "eighth") + Beamed({"C6"}, "half"), false},
        {"a wedge over a rising run", Mark::kWedge, true,
         Beamed({"G5", "A5", "B5", "C6"}, "eighth") + kWedgeStop + Beamed({"D6"}, "quarter"), false},
        {"mf under high notes", Mark::kMf, false,
         Beamed({"G5", "A5"}, "eighth") + Beamed({"B5"}, "half"), true},
        {"f over low notes", Mark::kF, true, Beamed({"E4", "F4"}, "eighth") + Beamed({"D4"}, "half"), true},
        {"a tempo mark over low notes", Mark::kTempo, true, Beamed({"E4"}, "quarter") + Beamed({"D4"}, "half"), true},
        {"a wedge under high notes", Mark::kWedge, false,
         Beamed({"C5", "D5", "E5", "F5"}, "eighth") + kWedgeStop + Beamed({"G5"}, "quarter"), true},
        {"a fermata over a high note, its stem up", Mark::kFermata, true,
         PitchedNote("G5", 8, "half", "<stem>up</stem>" + fermata) + Rest(4, "quarter"), false},
        {"a fermata over a chord up to A5", Mark::kFermata, true,
         PitchedNote("C5", 12, "half", "<dot/>" + fermata) + PitchedNote("A5", 12, "half", "<chord/><dot/>" + fermata),
         false},
        {"an inverted fermata under a low C", Mark::kFermataUnder, false,
         PitchedNote("C4", 8, "half", inverted) + Rest(4, "quarter"), false},
        {"a fermata over a note inside the staff", Mark::kFermata, true,
         PitchedNote("A4", 8, "half", "<stem>down</stem>" + fermata) + Rest(4, "quarter"), true},
    };
    for (const Case& c : cases) {
        const std::string placement = c.above ? "<direction placement=\"above\">" : "<direction placement=\"below\">";
        std::string mark;
        switch (c.mark) {
        case Mark::kMf:
            mark = placement + "<direction-type><dynamics><mf/></dynamics></direction-type></direction>";
            break;
        case Mark::kF:
            mark = placement + "<direction-type><dynamics><f/></dynamics></direction-type></direction>";
            break;
        case Mark::kFff:
            mark = placement + "<direction-type><dynamics><fff/></dynamics></direction-type></direction>";
            break;
        case Mark::kWedge:
            mark = placement + "<direction-type><wedge type=\"crescendo\"/></direction-type></direction>";
            break;
        case Mark::kTempo:
            mark = placement + "<direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>90</per-minute>"
                               "</metronome></direction-type><sound tempo=\"90\"/></direction>";
            break;
        case Mark::kFermata:
        case Mark::kFermataUnder:
            break;
        }
        // The mark's staff has another part's staff on the side of the mark.
        const std::string music = MeasureStart(1, 4) + "<sound tempo=\"120\"/>" + Rest(4, "quarter") + mark + c.notes
                                  + "</measure>\n";
        const std::string silence = MeasureStart(1, 4) + Rest(16, "whole") + "</measure>\n";
        ASSERT_TRUE(ImportMusicXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                                   "<part-list><score-part id=\"P1\"><part-name>Upper</part-name></score-part>"
                                   "<score-part id=\"P2\"><part-name>Lower</part-name></score-part></part-list>\n"
                                   "<part id=\"P1\">\n" + (c.above ? silence : music) + "</part>\n<part id=\"P2\">\n"
                                   + (c.above ? music : silence) + "</part>\n</score-partwise>\n"))
            << c.name;
        for (int32_t mode : {kPanoramaView, kPageView}) {
            const std::string where = std::string(c.name) + ", " + ModeName(mode);
            const std::vector<DrawnBox> boxes = Draw(mode);
            const std::vector<std::pair<double, double>> staves = StaffLines(boxes);
            ASSERT_GE(staves.size(), 2u) << where;
            const auto [topLine, bottomLine] = staves[c.above ? 1 : 0];
            const auto [otherTop, otherBottom] = staves[c.above ? 0 : 1];
            std::vector<Platform::CGRect> inks;
            if (c.mark == Mark::kMf || c.mark == Mark::kF || c.mark == Mark::kFff) {
                // fff is drawn as f and ff.
                const std::vector<const char*> files = c.mark == Mark::kMf  ? std::vector{"FON250.pdf"}
                                                       : c.mark == Mark::kF ? std::vector{"FON251.pdf"}
                                                                            : std::vector{"FON251.pdf", "FON252.pdf"};
                for (const char* file : files)
                    for (const DrawnBox& glyph : TestSupport::GlyphsNamed(boxes, file))
                        inks.push_back(glyph.ink);
            } else if (c.mark == Mark::kFermata || c.mark == Mark::kFermataUnder) {
                const char* file = c.mark == Mark::kFermata ? "FON138.pdf" : "FON139.pdf";
                for (const DrawnBox& glyph : TestSupport::GlyphsNamed(boxes, file))
                    inks.push_back(glyph.ink);
                ASSERT_EQ(inks.size(), 1u) << where << ": one fermata a place";
            } else if (c.mark == Mark::kWedge) {
                for (const DrawnBox& box : boxes)
                    if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 3
                        && box.points[0].x > box.points[1].x && box.points[2].x == box.points[0].x)
                        inks.push_back(box.ink);
            } else {
                for (const DrawnBox& box : TestSupport::TextsEqual(boxes, "= 90"))
                    inks.push_back(box.ink);
                for (const DrawnBox& box : TestSupport::GlyphsNamed(boxes, "FON36.pdf"))
                    inks.push_back(box.ink);
                ASSERT_EQ(inks.size(), 2u) << where << ": the figures and the note";
            }
            ASSERT_FALSE(inks.empty()) << where;
            for (const Platform::CGRect& ink : inks) {
                for (const DrawnBox& note : NoteInk(boxes))
                    EXPECT_FALSE(TestSupport::Overlap(ink, note.ink, 0.5))
                        << where << ": the mark " << TestSupport::Describe(ink) << " meets "
                        << (note.what.empty() ? "a path" : note.what) << " " << TestSupport::Describe(note.ink);
                // On its own side of the staff, near it over notes inside it
                // (within a staff space and a half).
                const double gap = c.above ? topLine - TestSupport::Bottom(ink) : ink.origin.y - bottomLine;
                EXPECT_GT(gap, 0) << where << ": " << TestSupport::Describe(ink);
                // Clear of the other staff too (it moves away to make room).
                if (c.above) {
                    EXPECT_GT(ink.origin.y, otherBottom) << where << ": " << TestSupport::Describe(ink);
                } else {
                    EXPECT_LT(TestSupport::Bottom(ink), otherTop) << where << ": " << TestSupport::Describe(ink);
                }
                if (c.nearTheStaff) {
                    EXPECT_LT(gap, 18) << where << ": " << TestSupport::Describe(ink);
                }
            }
        }
    }
}

// An imported score's title, chord symbols and first ending each stand
// clear of the others and of the staff: the chord row over the ending's
// bracket and number, the title over the chord row.
// Chord symbols on every beat of quick notes: the beats between them widen
// until the names stand apart in the chord row (they ran into one another
// where the notes alone spaced them).
TEST_F(Engraving, ChordNamesOverQuickNotesStandApart)
{
    const std::vector<std::string> names = {"Cmaj7", "Dm7", "G7sus4", "Am7", "F#m7b5", "B7", "Em7", "A7"};
    const struct {
        const char* what;
        const char* abc;
    } cases[] = {
        {"one an eighth in 4/8",
         "X:1\nM:4/8\nL:1/16\nK:C\n\"Cmaj7\"cd\"Dm7\"ef \"G7sus4\"ga\"Am7\"bc' | "
         "\"F#m7b5\"c'b\"B7\"ag \"Em7\"fe\"A7\"dc |]\n"},
    };
    for (const auto& c : cases)
        for (int32_t mode : {kPanoramaView, kPageView}) {
            const std::string where = std::string(c.what) + ", " + ModeName(mode);
            ASSERT_TRUE(ImportABC(c.abc)) << where;
            const std::vector<DrawnBox> boxes = Draw(mode);
            std::vector<DrawnBox> drawn;
            for (const std::string& name : names) {
                const std::vector<DrawnBox> found = TestSupport::TextsEqual(boxes, name);
                ASSERT_EQ(found.size(), 1u) << name << " in " << where;
                drawn.push_back(found[0]);
            }
            for (size_t i = 1; i < drawn.size(); ++i)
                EXPECT_LT(TestSupport::Right(drawn[i - 1].ink), drawn[i].ink.origin.x)
                    << where << ": " << names[i - 1] << " " << TestSupport::Describe(drawn[i - 1].ink) << " meets "
                    << names[i] << " " << TestSupport::Describe(drawn[i].ink);
        }
}

TEST_F(Engraving, TheTitleChordSymbolsAndAnEndingOfAnImportStandApart)
{
    auto harmony = [](const char* root, const char* kind) {
        return std::string("<harmony><root><root-step>") + root + "</root-step></root><kind>" + kind + "</kind></harmony>";
    };
    auto quarters = [&](const char* root, const char* kind) {
        std::string notes;
        for (int beat = 0; beat < 4; ++beat)
            notes += (beat == 0 ? harmony(root, kind) : "") + Note("C", 5, 1, "quarter");
        return notes;
    };
    std::string measures = MeasureStart(1, 1) + quarters("C", "major") + "</measure>\n";
    measures += MeasureStart(2, 1) + "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>"
                + quarters("G", "dominant")
                + "<barline location=\"right\"><bar-style>light-heavy</bar-style><ending number=\"1\" type=\"stop\"/>"
                  "<repeat direction=\"backward\"/></barline></measure>\n";
    measures += MeasureStart(3, 1) + "<barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>"
                + quarters("F", "major") + "<barline location=\"right\"><ending number=\"2\" type=\"discontinue\"/>"
                                           "</barline></measure>\n";
    // A part name long enough to reach the first chord symbol's beat.
    std::string text = Score(measures, "Voice and Guitar");
    text.insert(text.find("<part-list>"), "<movement-title>Second Gift</movement-title>\n");
    ASSERT_TRUE(ImportMusicXML(text));
    const std::vector<DrawnBox> boxes = Draw(kPageView);
    const std::vector<DrawnBox> titles = TestSupport::TextsEqual(boxes, "Second Gift");
    ASSERT_EQ(titles.size(), 1u);
    const std::vector<DrawnBox> partNames = TestSupport::TextsEqual(boxes, "Voice and Guitar");
    ASSERT_EQ(partNames.size(), 1u);
    std::vector<DrawnBox> chords;
    for (const char* name : {"CM", "G7", "FM"})
        for (const DrawnBox& box : TestSupport::TextsEqual(boxes, name))
            chords.push_back(box);
    ASSERT_EQ(chords.size(), 3u) << "the chord row's names";
    const std::vector<DrawnBox> endings = TestSupport::TextsEqual(boxes, "1.");
    ASSERT_EQ(endings.size(), 1u);
    const std::vector<std::pair<double, double>> staves = StaffLines(boxes);
    ASSERT_FALSE(staves.empty());
    for (const DrawnBox& chord : chords) {
        EXPECT_LT(TestSupport::Bottom(titles.front().ink), chord.ink.origin.y)
            << chord.what << " " << TestSupport::Describe(chord.ink) << " under the title "
            << TestSupport::Describe(titles.front().ink);
        EXPECT_LT(TestSupport::Bottom(chord.ink), endings.front().ink.origin.y)
            << chord.what << " " << TestSupport::Describe(chord.ink) << " over the ending's number "
            << TestSupport::Describe(endings.front().ink);
        EXPECT_LT(TestSupport::Bottom(chord.ink), staves.front().first);
        EXPECT_FALSE(TestSupport::Overlap(chord.ink, partNames.front().ink, 0.5))
            << chord.what << " " << TestSupport::Describe(chord.ink) << " meets the part name "
            << TestSupport::Describe(partNames.front().ink);
    }
    EXPECT_LT(TestSupport::Bottom(partNames.front().ink), staves.front().first) << "the part name over its staff";
}

namespace {

struct DrawnMark {
    std::string what;
    Platform::CGRect ink;
};

Platform::CGRect Union(const Platform::CGRect& a, const Platform::CGRect& b)
{
    const double x = std::min(a.origin.x, b.origin.x), y = std::min(a.origin.y, b.origin.y);
    return {{x, y}, {std::max(TestSupport::Right(a), TestSupport::Right(b)) - x,
                     std::max(TestSupport::Bottom(a), TestSupport::Bottom(b)) - y}};
}

// The directions as drawn: each dynamic's ink (ppp and fff are a p and a
// pp, an f and an ff drawn one right after the other), the segno's and the
// coda's, the first 10 units of each wedge, and the direction words.
std::vector<DrawnMark> DirectionsDrawn(const std::vector<DrawnBox>& boxes, const std::vector<std::string>& words)
{
    std::vector<DrawnMark> marks;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const DrawnBox& box = boxes[i];
        if (box.kind == DrawnBox::Kind::Glyph) {
            const int number = box.what.rfind("FON", 0) == 0 ? std::atoi(box.what.c_str() + 3) : 0;
            if (number != 154 && number != 155 && (number < 240 || number > 255))
                continue;
            DrawnMark mark{box.what, box.ink};
            const bool pairStart = number == 248 || number == 251;
            if (pairStart && i + 1 < boxes.size() && boxes[i + 1].kind == DrawnBox::Kind::Glyph &&
                boxes[i + 1].what == (number == 248 ? "FON247.pdf" : "FON252.pdf") &&
                std::abs(boxes[i + 1].box.origin.y - box.box.origin.y) < 0.5 &&
                boxes[i + 1].ink.origin.x - TestSupport::Right(box.ink) < 6) {
                mark.what = number == 248 ? "ppp" : "fff";
                mark.ink = Union(box.ink, boxes[++i].ink);
            }
            marks.push_back(mark);
        } else if (box.kind == DrawnBox::Kind::Stroke && box.points.size() == 3 &&
                   box.points[0].x == box.points[2].x && box.points[1].x != box.points[0].x) {
            // A wedge: its point at the left (crescendo) or its open end.
            const double start = std::min(box.points[0].x, box.points[1].x);
            marks.push_back({"wedge", {{start, box.box.origin.y}, {10, box.box.size.height}}});
        } else if (box.kind == DrawnBox::Kind::Text &&
                   std::find(words.begin(), words.end(), box.what) != words.end()) {
            marks.push_back({box.what, box.ink});
        }
    }
    return marks;
}

} // namespace

// 31a writes one direction to each note, several at one rest: in both views
// no two of them touch (the four fff of measure 5 ran together and into the
// next mp, ppp and fff stood on one rest, segno and coda touched).
TEST_F(Engraving, TheDirectionsOfOneStaffStandApart)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    ASSERT_TRUE(ImportSuiteFile("31a-Directions.xml"));
    ASSERT_EQ(Current().staves.size(), 1u);
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnMark> marks = DirectionsDrawn(Draw(mode), {"words", "subito"});
        // 23 dynamics in measures 3 to 8 (the fff of measure 5 and the louder
        // signs read as fff), two in 14; segno, coda, two wedges, two words.
        size_t fff = 0;
        for (const DrawnMark& mark : marks)
            fff += mark.what == "fff" ? 1 : 0;
        EXPECT_GE(fff, 5u) << ModeName(mode);
        EXPECT_GE(marks.size(), 30u) << ModeName(mode);
        for (size_t i = 0; i < marks.size(); ++i)
            for (size_t j = i + 1; j < marks.size(); ++j)
                EXPECT_FALSE(TestSupport::Overlap(marks[i].ink, marks[j].ink, 0.0))
                    << ModeName(mode) << ": " << marks[i].what << " " << TestSupport::Describe(marks[i].ink)
                    << " and " << marks[j].what << " " << TestSupport::Describe(marks[j].ink);
    }
}

// 31a's directions stay apart after each relayout that moves the notes:
// the print's on A4 paper, a switch to panorama, an edit that spaces the
// notes wider, and after a plain click on each mark as the window gives
// one. The marks' own offsets stay as the import left them, two relayouts
// in a row put them at the same places, and a mark the user moved stays.
TEST_F(Engraving, TheDirectionsOfOneStaffStandApartAfterEveryRelayout)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    ASSERT_TRUE(ImportSuiteFile("31a-Directions.xml"));
    Staff& staff = *Current().staves.front();
    const auto marks = [&staff] {
        std::vector<StaffItem*> found;
        for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemPerformanceDirection)
                found.push_back(item);
        return found;
    };
    // What a song file keeps of each mark: its offsets less the spacing's.
    const auto own = [&marks] {
        std::vector<std::pair<float, int32_t>> offsets;
        for (StaffItem* item : marks())
            offsets.emplace_back(item->horizontalOffset - item->Marks().spacedX, item->Marks().verticalOffset - item->Marks().spacedY);
        return offsets;
    };
    const auto expectApart = [](const std::vector<DrawnMark>& drawn, const std::string& where) {
        EXPECT_GE(drawn.size(), 30u) << where;
        for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE(TestSupport::Overlap(drawn[i].ink, drawn[j].ink, 0.0))
                    << where << ": " << drawn[i].what << " " << TestSupport::Describe(drawn[i].ink) << " and "
                    << drawn[j].what << " " << TestSupport::Describe(drawn[j].ink);
    };
    const std::vector<std::pair<float, int32_t>> imported = own();

    // A plain click on each mark selects it and moves nothing.
    Draw(kPanoramaView);
    for (StaffItem* item : marks()) {
        const Point2D point{static_cast<float>(item->Marks().frameRect.origin.x + 2),
                            static_cast<float>(item->Marks().frameRect.origin.y + 2)};
        notation.MouseDown(point);
        notation.MouseUp(point);
    }
    EXPECT_EQ(own(), imported) << "a click leaves the marks' offsets";

    const std::vector<std::pair<std::string, std::function<void()>>> relayouts = {
        {"A4", [&] {
             // What a print does: page view, the paper's size, a relayout.
             Current().SetViewMode(kPageView);
             Current().SetPageSize(595, 842);
             Current().RelayoutAll();
         }},
        {"panorama", [&] { Current().SetViewMode(kPanoramaView); }},
        {"wider notes", [&] {
             Current().layout.baseNoteSpacing += 12;
             Current().RelayoutAll();
         }},
        {"A4 again", [&] {
             Current().SetViewMode(kPageView);
             Current().RelayoutAll();
         }},
    };
    for (const auto& [name, relayout] : relayouts) {
        relayout();
        const int32_t mode = Current().layout.viewMode;
        const std::vector<DrawnMark> drawn = DirectionsDrawn(Draw(mode), {"words", "subito"});
        expectApart(drawn, name);
        EXPECT_EQ(own(), imported) << name << ": the spacing leaves the marks' own offsets";
        Current().RelayoutAll();
        const std::vector<DrawnMark> again = DirectionsDrawn(Draw(mode), {"words", "subito"});
        ASSERT_EQ(again.size(), drawn.size()) << name;
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(TestSupport::Describe(again[i].ink), TestSupport::Describe(drawn[i].ink))
                << name << ": a second relayout keeps " << drawn[i].what << " in place";
    }

    // A mark the user moves keeps the offsets the move gave it.
    StaffItem* moved = marks()[3];
    Current().DeselectAll();
    moved->Select();
    staff.NudgeSelection(-30, 0);
    const std::pair<float, int32_t> set{moved->horizontalOffset, moved->Marks().verticalOffset};
    Current().RelayoutAll();
    Current().SetViewMode(kPanoramaView);
    EXPECT_EQ(moved->horizontalOffset, set.first) << "the user's offset stays";
    EXPECT_EQ(moved->Marks().verticalOffset, set.second);
}

// ---- lyrics over the staff below ----------------------------------------------------------------

namespace {

// A voice over a bass: the voice sings two words a measure under its
// staff, the bass climbs to the A above middle C and the E over it, two
// and four ledger lines over its staff.
std::string SongOverABass()
{
    std::string voice, bass;
    static const char* kWords[][2] = {{"begin", "Sum"}, {"end", "mer"}, {"begin", "morn"}, {"end", "ing"}};
    for (int m = 1; m <= 4; ++m) {
        voice += "<measure number=\"" + std::to_string(m) + "\">";
        bass += "<measure number=\"" + std::to_string(m) + "\">";
        if (m == 1) {
            const std::string time = "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>";
            voice += "<attributes>" + time + "<clef><sign>G</sign><line>2</line></clef></attributes>";
            bass += "<attributes>" + time + "<clef><sign>F</sign><line>4</line></clef></attributes>";
        }
        for (int i = 0; i < 4; ++i) {
            voice += Note("E", 4, 1, "quarter", Lyric(kWords[i][0], kWords[i][1]));
            bass += Note(i % 2 ? "E" : "A", i % 2 ? 5 : 4, 1, "quarter");
        }
        voice += "</measure>\n";
        bass += "</measure>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
           "<score-part id=\"P1\"><part-name>Voice</part-name></score-part>\n"
           "<score-part id=\"P2\"><part-name>Bass</part-name></score-part>\n</part-list>\n"
           "<part id=\"P1\">\n" + voice + "</part>\n<part id=\"P2\">\n" + bass + "</part>\n</score-partwise>\n";
}

int NotesOf(const Staff* staff)
{
    int n = 0;
    for (const StaffItem* item = staff->firstItem; item; item = item->next)
        for (const StaffItem* member = item; member; member = member->GetNextInChord())
            n += member->kind == kStaffItemNote;
    return n;
}

} // namespace

// The staves stand far enough apart that no syllable of the voice meets a
// head, stem or ledger line of the bass notes over their staff.
TEST_F(Engraving, NoSyllableMeetsANoteOfTheStaffBelow)
{
    ASSERT_TRUE(ImportMusicXML(SongOverABass()));
    ASSERT_EQ(Current().staves.size(), 2u);
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        std::vector<DrawnBox> syllables;
        for (const char* text : {"Sum-", "mer", "morn-", "ing"})
            for (const DrawnBox& box : TestSupport::TextsEqual(boxes, text))
                syllables.push_back(box);
        ASSERT_EQ(syllables.size(), 16u);
        // The bass's heads, stems and ledger lines: everything drawn below
        // the syllables' line.
        size_t checked = 0;
        for (const DrawnBox& box : boxes) {
            const bool head = box.kind == DrawnBox::Kind::Glyph && box.what == "FON42.pdf";
            const bool line = box.kind == DrawnBox::Kind::Stroke && box.points.size() == 2 &&
                              (box.points[0].x == box.points[1].x ||
                               (box.points[0].y == box.points[1].y && box.box.size.width < 40));
            if (!head && !line)
                continue;
            if (box.ink.origin.y < syllables.front().ink.origin.y - 60)
                continue; // the voice's own notes, over its words
            ++checked;
            for (const DrawnBox& syllable : syllables)
                EXPECT_FALSE(TestSupport::Overlap(syllable.ink, box.ink, 0.0))
                    << ModeName(mode) << ": " << syllable.what << " " << TestSupport::Describe(syllable.ink)
                    << " and a bass " << (head ? "head " : "stem or ledger line ") << TestSupport::Describe(box.ink);
        }
        EXPECT_GE(checked, 16u) << "the bass's heads and ledger lines were found";
    }
}

// A click with a note tool on the bass's top line under a syllable enters
// a bass note; a syllable is hit on its letters only.
TEST_F(Engraving, ANoteToolClickOnTheStaffUnderALyricEntersANoteThere)
{
    ASSERT_TRUE(ImportMusicXML(SongOverABass()));
    ASSERT_EQ(Current().staves.size(), 2u);
    Draw(kPanoramaView);
    Staff* voice = Current().staves[0];
    Staff* bass = Current().staves[1];
    const int voiceNotes = NotesOf(voice);
    const int bassNotes = NotesOf(bass);
    // Between the bass's first two notes.
    const StaffItem* first = nullptr;
    const StaffItem* second = nullptr;
    for (const StaffItem* item = bass->firstItem; item && !second; item = item->next)
        if (item->kind == kStaffItemNote)
            (first ? second : first) = item;
    ASSERT_NE(second, nullptr);
    const double x = (first->Marks().frameRect.origin.x + second->Marks().frameRect.origin.x) / 2 + 6;
    // On the drawing: the system's top, the staff's place, its top line.
    const double topLine = Current().GetSystemTop(0) + bass->yPosition - 91;
    bridge.Script("GetSelectedTool", int32_t{kToolQuarterNote});
    bridge.Script("GetSelectedToolSet", int32_t{kToolSetNoteRest});
    const Point2D at{static_cast<float>(x), static_cast<float>(topLine)};
    notation.MouseDown(at);
    notation.MouseUp(at);
    bridge.Script("GetSelectedTool", int32_t{0});
    bridge.Script("GetSelectedToolSet", int32_t{0});
    EXPECT_EQ(NotesOf(bass), bassNotes + 1) << "a note entered on the bass";
    EXPECT_EQ(NotesOf(voice), voiceNotes);
    for (StaffItem* text = voice->firstTextItem; text; text = text->GetNext())
        EXPECT_FALSE(text->flags & kItemSelected) << "no syllable taken";

    for (TextItem* text = voice->firstTextItem; text; text = static_cast<TextItem*>(text->GetNext())) {
        if (text->line <= 0)
            continue;
        const Platform::CGRect letters = text->Marks().frameRect;
        const double middle = letters.origin.x + letters.size.width / 2;
        EXPECT_TRUE(text->MouseDown(middle, letters.origin.y + letters.size.height / 2));
        EXPECT_FALSE(text->MouseDown(middle, TestSupport::Bottom(letters) + 2)) << "under the letters";
        EXPECT_FALSE(text->MouseDown(middle, letters.origin.y - 2)) << "over the letters";
    }
}

// ---- braces -----------------------------------------------------------------------------------

namespace {

// The brace as drawn, row by row of pixels: the left and right of its ink
// in each row from its top to its bottom (-1 when a row has none or its ink
// has a gap).
std::vector<std::pair<int, int>> BraceRows(const std::vector<DrawnBox>& boxes)
{
    std::vector<std::pair<int, int>> on;
    for (const char* file : {"FON219.pdf", "FON220.pdf", "FON221.pdf", "FON222.pdf"})
        for (const DrawnBox& piece : TestSupport::GlyphsNamed(boxes, file)) {
            const InkPixels pixels = InkPixelsOf(piece);
            on.insert(on.end(), pixels.on.begin(), pixels.on.end());
        }
    if (on.empty())
        return {};
    std::sort(on.begin(), on.end(), [](const auto& a, const auto& b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    on.erase(std::unique(on.begin(), on.end()), on.end());
    std::vector<std::pair<int, int>> rows;
    const int top = on.front().second;
    for (size_t i = 0; i < on.size();) {
        const int y = on[i].second;
        rows.resize(static_cast<size_t>(y - top + 1), {-1, -1});
        const int left = on[i].first;
        int right = left;
        bool gap = false;
        for (; i < on.size() && on[i].second == y; ++i) {
            gap = gap || on[i].first > right + 1;
            right = on[i].first;
        }
        rows.back() = gap ? std::pair<int, int>{-1, -1} : std::pair<int, int>{left, right};
    }
    return rows;
}

} // namespace

// A piano part's brace, in both views, and a brace over two parts: its
// pieces (the two ends, the stems and the middle point) join into one
// outline. Each row of its ink is one run, and from row to row its edges
// move by no more than a curve's slope (they stepped in by a stem's width
// where the upper stem ended beside the middle point).
TEST_F(Engraving, ABracesPiecesJoinWithoutAStep)
{
    const std::string piano =
                              "<measure number=\"1\"><attributes><divisions>1</divisions><staves>2</staves>"
                              "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign>"
                              "<line>4</line></clef></attributes>" +
                              Note("C", 5, 4, "whole", "<staff>1</staff>") + "<backup><duration>4</duration></backup>" +
                              Note("C", 3, 4, "whole", "<staff>2</staff>") + "</measure>\n";
    ASSERT_TRUE(ImportMusicXML(Score(piano, "Piano")));
    for (int32_t mode : {kPanoramaView, kPageView}) {
        const std::vector<DrawnBox> boxes = Draw(mode);
        ASSERT_FALSE(TestSupport::GlyphsNamed(boxes, "FON222.pdf").empty()) << ModeName(mode);
        const std::vector<std::pair<int, int>> rows = BraceRows(boxes);
        ASSERT_GT(rows.size(), 100u) << ModeName(mode);
        // The thin tips at the very top and bottom turn fast: from 2 units in.
        const size_t margin = static_cast<size_t>(2 * kPixelsPerUnit);
        for (size_t i = margin; i + margin < rows.size(); ++i) {
            ASSERT_GE(rows[i].first, 0) << ModeName(mode) << ", row " << i << " of " << rows.size();
            EXPECT_LE(std::abs(rows[i].first - rows[i - 1].first), 3) << ModeName(mode) << ", left, row " << i;
            EXPECT_LE(std::abs(rows[i].second - rows[i - 1].second), 3) << ModeName(mode) << ", right, row " << i;
        }
    }
}

// ---- a voice that enters inside a beat ---------------------------------------------------------

namespace {

// The upright lines of a drawing longer than a ledger line: stems and bar lines.
std::vector<Platform::CGRect> LateEntryUprights(const std::vector<DrawnBox>& boxes)
{
    std::vector<Platform::CGRect> lines;
    for (const DrawnBox& box : boxes) {
        const std::vector<Platform::CGPoint>& p = box.points;
        if (box.kind == DrawnBox::Kind::Stroke && p.size() == 2 && p[0].x == p[1].x && std::abs(p[0].y - p[1].y) > 20)
            lines.push_back(Platform::MakeCGRect(p[0].x, std::min(p[0].y, p[1].y), 0, std::abs(p[0].y - p[1].y)));
    }
    return lines;
}

// Whether an upright line at one side of the head starts at it and leaves it.
bool LateEntryHeadHasStem(const DrawnBox& head, const std::vector<Platform::CGRect>& lines)
{
    const Platform::CGRect& h = head.box;
    for (const Platform::CGRect& line : lines) {
        const bool atSide =
            std::abs(line.origin.x - h.origin.x) <= 2 || std::abs(line.origin.x - TestSupport::Right(h)) <= 2;
        const bool fromHead = line.origin.y <= TestSupport::Bottom(h) && TestSupport::Bottom(line) >= h.origin.y;
        const bool leaves = line.origin.y < h.origin.y - 10 || TestSupport::Bottom(line) > TestSupport::Bottom(h) + 10;
        if (atSide && fromHead && leaves)
            return true;
    }
    return false;
}

// One measure of 4/4, four divisions to the quarter: voice 1 C5 D5 E5 F5
// in quarters and, when `entry` is given, voice 2 after it a sixteenth
// late: a dotted eighth E4 and a dotted half G4.
std::string LateEntryMeasure(const std::string& entry)
{
    const std::string one = "<voice>1</voice>";
    std::string body = Note("C", 5, 4, "quarter", one) + Note("D", 5, 4, "quarter", one) +
                       Note("E", 5, 4, "quarter", one) + Note("F", 5, 4, "quarter", one);
    if (!entry.empty())
        body += "<backup><duration>16</duration></backup>\n" + entry +
                Note("E", 4, 3, "eighth", "<dot/><voice>2</voice>") + Note("G", 4, 12, "half", "<dot/><voice>2</voice>");
    return Score(MeasureStart(1, 4) + body + "</measure>\n");
}

} // namespace

// The second voice enters a sixteenth into beat 1 after a rest that is not
// printed, after a forward, or after a rest that is shown: beat 1 keeps
// about the width it has with voice 1 alone, the late E4 has its stem, and
// the song plays the entry's silence.
TEST_F(Engraving, AVoiceEnteringInsideABeatKeepsTheBeatsWidthAndItsStem)
{
    ASSERT_TRUE(ImportMusicXML(LateEntryMeasure("")));
    const std::vector<DrawnBox> alone = Heads(Draw(kPageView));
    ASSERT_EQ(alone.size(), 4u);
    const double beat = alone[1].box.origin.x - alone[0].box.origin.x;
    ASSERT_GT(beat, 10);

    const std::string unprinted = "<note print-object=\"no\"><rest/><duration>1</duration><voice>2</voice>"
                                  "<type>16th</type></note>\n";
    const std::string forward = "<forward><duration>1</duration><voice>2</voice></forward>\n";
    const std::string shown = "<note><rest/><duration>1</duration><voice>2</voice><type>16th</type></note>\n";
    for (const auto& [name, entry] : {std::pair{"an unprinted rest", unprinted}, std::pair{"a forward", forward},
                                      std::pair{"a shown rest", shown}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ImportMusicXML(LateEntryMeasure(entry)));
        const std::vector<DrawnBox> boxes = Draw(kPageView);
        const std::vector<DrawnBox> heads = Heads(boxes);
        // By x: C5, the late E4, D5 and G4 together, E5, F5.
        ASSERT_EQ(heads.size(), 6u);
        const DrawnBox& c5 = heads[0];
        const DrawnBox& e4 = heads[1];
        ASSERT_GT(e4.box.origin.y, c5.box.origin.y);
        const double d5 = std::min(heads[2].box.origin.x, heads[3].box.origin.x);
        EXPECT_LE(d5 - c5.box.origin.x, 1.5 * beat) << "beat 1 widened";
        EXPECT_GT(e4.box.origin.x, c5.box.origin.x);
        EXPECT_LT(e4.box.origin.x, d5);
        EXPECT_TRUE(LateEntryHeadHasStem(e4, LateEntryUprights(boxes))) << "the late E4 at " << TestSupport::Describe(e4.box);
        // Only the shown rest is drawn (the sixteenth rest's glyph).
        EXPECT_EQ(TestSupport::GlyphsNamed(boxes, "FON181.pdf").size(), entry == shown ? 1u : 0u);
        // E4 sounds a sixteenth after C5.
        EXPECT_EQ(NoteList::PlayedOf(Current(), bridge), NoteList::Canonical("C5@0 E4@1/4 D5@1 G4@1 E5@2 F5@3"));
    }
}

// ---- rests of two voices on one staff -------------------------------------------------------------

namespace {

std::string RestOf(int duration, const std::string& type, int voice, const std::string& extra = "")
{
    return "<note><rest/><duration>" + std::to_string(duration) + "</duration><voice>" + std::to_string(voice) +
           "</voice><type>" + type + "</type>" + extra + "</note>\n";
}

// One measure of 4/4, four divisions to the quarter: voice 1's music, then,
// when given, voice 2's after a backup to the measure's start.
std::string TwoVoiceMeasure(const std::string& one, const std::string& two)
{
    std::string body = one;
    if (!two.empty())
        body += "<backup><duration>16</duration></backup>\n" + two;
    return Score(MeasureStart(1, 4) + body + "</measure>\n");
}

// The drawn rests, whatever their value, by x.
std::vector<DrawnBox> DrawnRests(const std::vector<DrawnBox>& boxes)
{
    std::vector<DrawnBox> rests;
    for (int code = 177; code <= 184; ++code)
        for (const DrawnBox& box : TestSupport::GlyphsNamed(boxes, "FON" + std::to_string(code) + ".pdf"))
            rests.push_back(box);
    std::sort(rests.begin(), rests.end(),
              [](const DrawnBox& a, const DrawnBox& b) { return a.box.origin.x < b.box.origin.x; });
    return rests;
}

} // namespace

// A rest of one voice stands clear of the other voice's heads and stems:
// voice 2's below voice 1's notes, voice 1's above voice 2's, moved from
// the place it has alone by whole staff spaces; panorama, page view and
// print alike. A rest alone on its staff keeps its place on the staff.
TEST_F(Engraving, ARestOfOneVoiceStandsClearOfTheOtherVoicesNotes)
{
    const std::string one = "<voice>1</voice><stem>up</stem>";
    const std::string two = "<voice>2</voice><stem>down</stem>";
    struct Case {
        const char* name;
        std::string voiceOne, voiceTwo;
        size_t rests;
        int movesDown; // +1: the rests go down, -1: up, 0: voice 1's up and voice 2's down
    };
    const std::vector<Case> cases = {
        {"voice 2 enters after a sixteenth rest under high notes",
         Note("C", 5, 4, "quarter", one) + Note("D", 5, 4, "quarter", one) + Note("E", 5, 4, "quarter", one) +
             Note("F", 5, 4, "quarter", one),
         RestOf(1, "16th", 2) + Note("E", 4, 3, "eighth", "<dot/>" + two) + Note("G", 4, 12, "half", "<dot/>" + two), 1,
         1},
        {"voice 2 rests under low notes",
         Note("G", 4, 4, "quarter", one) + Note("F", 4, 4, "quarter", one) + Note("G", 4, 8, "half", one),
         RestOf(4, "quarter", 2) + RestOf(2, "eighth", 2) + Note("C", 4, 2, "eighth", two) + RestOf(8, "half", 2), 3, 1},
        {"both voices rest together",
         RestOf(4, "quarter", 1) + Note("C", 5, 4, "quarter", one) + RestOf(8, "half", 1),
         RestOf(4, "quarter", 2) + Note("E", 4, 4, "quarter", two) + RestOf(8, "half", 2), 4, 0},
        {"voice 1 rests over voice 2's notes",
         RestOf(4, "quarter", 1) + RestOf(2, "eighth", 1) + Note("A", 5, 2, "eighth", one) + RestOf(8, "half", 1),
         Note("C", 5, 4, "quarter", two) + Note("B", 4, 4, "quarter", two) + Note("D", 5, 8, "half", two), 3, -1},
    };

    // The places a rest of each value takes alone on its staff.
    ASSERT_TRUE(ImportMusicXML(TwoVoiceMeasure(RestOf(1, "16th", 1) + RestOf(1, "16th", 1) + RestOf(2, "eighth", 1) +
                                                   RestOf(4, "quarter", 1) + RestOf(8, "half", 1),
                                               "")));
    const std::vector<DrawnBox> aloneBoxes = Draw(kPanoramaView);
    const std::vector<DrawnBox> alone = DrawnRests(aloneBoxes);
    const std::vector<std::pair<double, double>> lines = StaffLines(aloneBoxes);
    ASSERT_EQ(alone.size(), 5u);
    ASSERT_EQ(lines.size(), 1u);
    // Below the staff's top line.
    auto aloneDepth = [&](const std::string& what) {
        for (const DrawnBox& rest : alone)
            if (rest.what == what)
                return rest.ink.origin.y - lines[0].first;
        return -1000.0;
    };
    // Alone, each rest keeps its place about the middle line: the quarter
    // and the eighth across it, the half on it, inside the staff.
    const double space = (lines[0].second - lines[0].first) / 4;
    const double middle = lines[0].first + 2 * space;
    for (size_t i = 0; i < alone.size(); ++i) {
        const DrawnBox& rest = alone[i];
        SCOPED_TRACE(rest.what + " alone at " + TestSupport::Describe(rest.ink));
        EXPECT_GE(rest.ink.origin.y, lines[0].first - 1);
        EXPECT_LE(TestSupport::Bottom(rest.ink), lines[0].second + 1);
        if (i == 4) // the half rest
            EXPECT_NEAR(TestSupport::Bottom(rest.ink), middle, 2);
        else
            EXPECT_TRUE(rest.ink.origin.y < middle && TestSupport::Bottom(rest.ink) > middle);
    }

    for (const Case& c : cases) {
        ASSERT_TRUE(ImportMusicXML(TwoVoiceMeasure(c.voiceOne, c.voiceTwo)));
        for (const int view : {kPanoramaView, kPageView, -1}) {
            SCOPED_TRACE(std::string(c.name) + ", " + (view < 0 ? "print" : ModeName(view)));
            std::vector<DrawnBox> boxes;
            if (view < 0) {
                Current().layout.printing = 1;
                boxes = Draw(kPageView);
                Current().layout.printing = 0;
            } else {
                boxes = Draw(view);
            }
            const std::vector<DrawnBox> rests = DrawnRests(boxes);
            const std::vector<DrawnBox> heads = Heads(boxes);
            const std::vector<Platform::CGRect> stems = LateEntryUprights(boxes);
            const std::vector<std::pair<double, double>> staff = StaffLines(boxes);
            ASSERT_FALSE(staff.empty());
            ASSERT_EQ(rests.size(), c.rests);
            for (const DrawnBox& rest : rests) {
                SCOPED_TRACE(rest.what + " at " + TestSupport::Describe(rest.ink));
                for (const DrawnBox& head : heads)
                    EXPECT_FALSE(TestSupport::Overlap(rest.ink, head.ink, 0.5)) << "head " << TestSupport::Describe(head.ink);
                for (const Platform::CGRect& stem : stems)
                    EXPECT_FALSE(TestSupport::Overlap(rest.ink, Platform::MakeCGRect(stem.origin.x - 1, stem.origin.y, 2,
                                                                                        stem.size.height),
                                                      0.5))
                        << "stem " << TestSupport::Describe(stem);
                const double moved = rest.ink.origin.y - staff[0].first - aloneDepth(rest.what);
                if (c.movesDown != 0)
                    EXPECT_GT(moved * c.movesDown, 0);
                else
                    EXPECT_NE(moved, 0);
                EXPECT_NEAR(std::remainder(moved, space), 0, 0.5) << "moved by " << moved;
            }
            for (size_t i = 0; i < rests.size(); ++i)
                for (size_t j = i + 1; j < rests.size(); ++j)
                    EXPECT_FALSE(TestSupport::Overlap(rests[i].ink, rests[j].ink, 0.5))
                        << TestSupport::Describe(rests[i].ink) << " and " << TestSupport::Describe(rests[j].ink);
        }
    }
}
