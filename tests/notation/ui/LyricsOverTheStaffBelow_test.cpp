// A lyric line under one staff and the notes that climb over the staff
// below it: the staves stand far enough apart that no syllable meets a
// note, and a click with a note tool on the lower staff's top line enters
// a note there, not the syllable over it.

#include "notation/ui/NotationView.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/text/TextItem.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/DrawnBoxes.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::DrawnBox;

// Named, as the test batches compile many files as one.
namespace LyricsOverStaves {

std::string PartNote(const std::string& step, int octave, const std::string& extra = "")
{
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave)
           + "</octave></pitch><duration>1</duration><type>quarter</type>" + extra + "</note>\n";
}

std::string Syllable(const std::string& syllabic, const std::string& text)
{
    return "<lyric number=\"1\"><syllabic>" + syllabic + "</syllabic><text>" + text + "</text></lyric>";
}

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
            voice += PartNote("E", 4, Syllable(kWords[i][0], kWords[i][1]));
            bass += PartNote(i % 2 ? "E" : "A", i % 2 ? 5 : 4);
        }
        voice += "</measure>\n";
        bass += "</measure>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
           "<score-part id=\"P1\"><part-name>Voice</part-name></score-part>\n"
           "<score-part id=\"P2\"><part-name>Bass</part-name></score-part>\n</part-list>\n"
           "<part id=\"P1\">\n" + voice + "</part>\n<part id=\"P2\">\n" + bass + "</part>\n</score-partwise>\n";
}

} // namespace LyricsOverStaves

using namespace LyricsOverStaves;

namespace {

struct LyricsOverTheStaffBelow : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Notation notation;
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {1600, 1000}});
    Song song;

    LyricsOverTheStaffBelow()
    {
        view->setNotation(&notation);
        const std::string xml = SongOverABass();
        EXPECT_EQ(song.ImportMusicXML(std::vector<uint8_t>(xml.begin(), xml.end())).result, SongReadResult::kRead);
        notation.SetSong(&song);
        song.RelayoutAll();
    }
    ~LyricsOverTheStaffBelow() override
    {
        notation.ClearSong();
        view.reset();
    }
    std::vector<DrawnBox> Draw()
    {
        Platform::RecordingContext context;
        context.SetDrawsPagesDirectly(true);
        Platform::ScopedCurrentContext current(&context);
        const Platform::CGRect all{{0, 0}, {20000, 4000}};
        view->drawRect(all);
        context.Clear();
        view->drawRect(all);
        return TestSupport::DrawnBoxesOf(context);
    }
    Staff* Bass() { return song.staves.size() == 2 ? song.staves[1] : nullptr; }
    static int NotesOf(const Staff* staff)
    {
        int n = 0;
        for (const StaffItem* item = staff->firstItem; item; item = item->next)
            for (const StaffItem* member = item; member; member = member->GetNextInChord())
                n += member->kind == kStaffItemNote;
        return n;
    }
};

} // namespace

TEST_F(LyricsOverTheStaffBelow, NoSyllableMeetsANoteOfTheStaffBelow)
{
    ASSERT_NE(Bass(), nullptr);
    for (int32_t mode : {kPanoramaView, kPageView}) {
        song.SetViewMode(mode);
        const std::vector<DrawnBox> boxes = Draw();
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
                    << (mode == kPageView ? "page view: " : "panorama: ") << syllable.what << " "
                    << TestSupport::Describe(syllable.ink) << " and a bass " << (head ? "head " : "stem or ledger line ")
                    << TestSupport::Describe(box.ink);
        }
        EXPECT_GE(checked, 16u) << "the bass's heads and stems were found";
    }
}

TEST_F(LyricsOverTheStaffBelow, ANoteToolClickOnTheLowerStaffsTopLineEntersANoteThere)
{
    ASSERT_NE(Bass(), nullptr);
    song.SetViewMode(kPanoramaView);
    Draw();
    Staff* voice = song.staves[0];
    Staff* bass = Bass();
    const int voiceNotes = NotesOf(voice);
    const int bassNotes = NotesOf(bass);
    // The top line of the bass, under the first syllable, between the
    // first two notes.
    const StaffItem* first = nullptr;
    const StaffItem* second = nullptr;
    for (const StaffItem* item = bass->firstItem; item && !second; item = item->next)
        if (item->kind == kStaffItemNote)
            (first ? second : first) = item;
    ASSERT_NE(second, nullptr);
    const double x = (first->frameRect.origin.x + second->frameRect.origin.x) / 2 + 6;
    // On the drawing: the system's top, the staff's place, its top line.
    const double topLine = song.GetSystemTop(0) + bass->yPosition - 91;
    bridge.Script("GetSelectedTool", int32_t{kToolQuarterNote});
    bridge.Script("GetSelectedToolSet", int32_t{kToolSetNoteRest});
    const Point2D at{static_cast<float>(x), static_cast<float>(topLine)};
    notation.MouseDown(at);
    notation.MouseUp(at);
    EXPECT_EQ(NotesOf(bass), bassNotes + 1) << "a note entered on the bass";
    EXPECT_EQ(NotesOf(voice), voiceNotes);
    for (StaffItem* text = voice->firstTextItem; text; text = text->GetNext())
        EXPECT_FALSE(text->flags & kItemSelected) << "no syllable taken";

    // A syllable is hit on its letters, not just under them.
    for (TextItem* text = voice->firstTextItem; text; text = static_cast<TextItem*>(text->GetNext())) {
        if (text->line <= 0)
            continue;
        const Platform::CGRect letters = text->frameRect;
        const double middle = letters.origin.x + letters.size.width / 2;
        EXPECT_TRUE(text->MouseDown(middle, letters.origin.y + letters.size.height / 2));
        EXPECT_FALSE(text->MouseDown(middle, TestSupport::Bottom(letters) + 2)) << "under the letters";
        EXPECT_FALSE(text->MouseDown(middle, letters.origin.y - 2)) << "over the letters";
    }
}
