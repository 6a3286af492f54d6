/*
 * Checks the set-up that lets the program's code run without a window, then uses it to lay out a
 * lyric. For its lifetime the set-up installs a hub, a main queue that runs posted work only when
 * pumped, and, when given a folder, a resource manager. Its destructor puts back what was there
 * before, so the tests note the process-wide pointers first and compare them afterwards. The lyric
 * test builds a small song by hand and measures the result with the same font that the layout
 * used.
 */
#include "hub/HeadlessSetUp.h"

#include "core/items/notes/StaffItemNote.h"
#include "core/items/text/TextItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/Font.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;

TEST(HeadlessSetUp, TextMeasuresWithThePinnedFonts)
{
    HeadlessSetUp headless;
    const Platform::Font serif("DejaVu Serif", 14);
    const Platform::Font sans = Platform::Font::SystemFont(12);
    ASSERT_FALSE(serif.IsNull());
    struct Case {
        const char* text;
        const Platform::Font* font;
    } cases[] = {{"Allegro", &serif}, {"la li lo", &sans}, {"C#m7", &serif}, {"", &sans}};
    // Each text is measured by the font itself and by the two bridge functions, which must agree
    // with it. The empty text is included because it still has a height.
    for (const Case& c : cases) {
        const Platform::CGSize expected = c.font->TextSize(c.text);
        const Platform::CGSize wide = GetWTextSize(WStringFromStdString(c.text), c.font, 99);
        const Platform::CGSize narrow = GetTextSize(c.text, c.font);
        EXPECT_EQ(wide.width, expected.width) << c.text;
        EXPECT_EQ(wide.height, expected.height) << c.text;
        EXPECT_EQ(narrow.width, expected.width) << c.text;
        EXPECT_GT(wide.height, 0) << c.text;
    }
    EXPECT_GT(GetTextSize("Allegro", &serif).width, GetTextSize("Alle", &serif).width);
    EXPECT_EQ(GetTextSize("Allegro", nullptr).width, 0) << "no font, no size";
    // A font of twice the size takes about twice the room: real outlines, not a fixed advance.
    const Platform::Font large("DejaVu Serif", 28);
    // The tolerance of 2 leaves room for rounding and hinting, which keep the two widths from
    // being exactly double.
    EXPECT_NEAR(GetTextSize("Allegro", &large).width, 2 * GetTextSize("Allegro", &serif).width, 2.0);
}

TEST(HeadlessSetUp, InstallsItsHubAndQueueAndTakesThemDown)
{
    // Noted first because the set-up has to restore whatever was installed, which need not be
    // null.
    BridgeHub* before = BridgeHub::Installed();
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    {
        HeadlessSetUp headless;
        EXPECT_EQ(BridgeHub::Installed(), &headless.hub());
        EXPECT_EQ(Platform::MainQueue::Instance(), &headless.mainQueue());
        // Set through the free function and read from the set-up's own hub, so both must be the
        // same hub.
        SetDoubleDotStatus(true);
        EXPECT_TRUE(headless.hub().GetDoubleDotStatus());
        bool ran = false;
        Platform::PostToMainThread([&ran] { ran = true; });
        // Posting from the main thread doesn't run the task at once; it waits for the pump.
        EXPECT_FALSE(ran);
        headless.mainQueue().Pump();
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(BridgeHub::Installed(), before);
    EXPECT_EQ(Platform::MainQueue::Instance(), queueBefore);
}

TEST(HeadlessSetUp, MakesTheResourceManagerTheHubFinds)
{
    // With a manager already in the process, the set-up would use that one, and the first half of
    // this test would check the wrong path.
    ASSERT_EQ(AppEngine::ResourceManager::Instance(), nullptr);
    {
        HeadlessSetUp headless(TestSupport::BuiltResourceDir());
        AppEngine::ResourceManager* manager = headless.resources();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(headless.hub().resourceManager(), manager);
        EXPECT_EQ(AppEngine::GetResourceManager(), manager);
        EXPECT_NE(manager->GetPDFResource("FON241.pdf"), nullptr) << "the built glyphs are loaded";
    }
    EXPECT_EQ(AppEngine::ResourceManager::Instance(), nullptr) << "the manager it made goes with it";

    // A manager the process already has is used, and kept.
    AppEngine::ResourceManager* made = AppEngine::ResourceManager::CreateInstance("/nowhere/");
    {
        HeadlessSetUp headless(TestSupport::BuiltResourceDir());
        // The existing manager is used although the set-up was given another folder.
        EXPECT_EQ(headless.resources(), made);
    }
    EXPECT_EQ(AppEngine::ResourceManager::Instance(), made);
    // The set-up leaves a manager it didn't make, so the test must remove it. Otherwise the check
    // at its start would fail on a repeated run.
    AppEngine::ResourceManager::DestroyInstance();
}

namespace {

// One staff of five quarter notes, three on the first system and two on the
// second, in page view, with a lyric line under them.
class HeadlessLyrics : public ::testing::Test {
protected:
    void SetUp() override
    {
        staff = new Staff;
        staff->yPosition = 100;
        song.AppendStaff(staff);
        song.beatTable->EnsureBeats(12);
        // Beat records count from 1: beat 1 stands at x 0, beat 12 at 1100.
        for (int beat = 1; beat <= 12; ++beat)
            song.beatTable->records[static_cast<size_t>(beat)].x = (beat - 1) * 100;
        song.layout.viewMode = 2;
        // The second system starts at x 400, so the notes at 410 and 470 fall into it.
        song.layout.systemStarts = {0, 400};
        AddNote(100, 0, 0);
        AddNote(160, 480, 0);
        AddNote(220, 960, 0);
        AddNote(410, 1440, 1);
        AddNote(470, 1920, 1);
    }

    void AddNote(int32_t x, int32_t time, int32_t system)
    {
        auto* note = new StaffItemNote(4, 180, 4, staff);
        note->voice = 1;
        note->layoutX = x;
        note->time = time;
        note->systemIndex = system;
        // A quarter lasts 480 units, so time 960 gives beat 3 and time 1920 beat 5.
        note->beatNumber = static_cast<int16_t>(1 + time / 480);
        // Layout x runs on across systems, but the frame is placed within its own: on the second
        // system 410 becomes 60 and 470 becomes 120.
        note->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(system == 0 ? x : x - 350, 80, 12, 12));
        staff->AppendItem(note);
    }

    TextItem* AddLyric(const std::string& text)
    {
        auto* item = new TextItem(staff);
        item->SetTextFromNSString(text);
        item->line = 1;
        // The same voice as the notes, and anchored at time 0, where the first note stands.
        item->voice = 1;
        item->anchorTime = 0;
        item->fontName = L"DejaVu Sans";
        staff->InsertTextItemAfter(nullptr, item);
        return item;
    }

    // The cast relies on this list holding only text items.
    std::vector<TextItem*> Chain() const
    {
        std::vector<TextItem*> items;
        for (StaffItem* t = staff->firstTextItem; t; t = t->GetNext())
            items.push_back(static_cast<TextItem*>(t));
        return items;
    }

    Song song;
    Staff* staff = nullptr;
};

} // namespace

TEST_F(HeadlessLyrics, ALyricLineSplitsAtTheSystemBreakWithItsWordsUnderTheirNotes)
{
    HeadlessSetUp headless;
    TextItem* lyric = AddLyric("one two three four five");
    lyric->UpdateLayout(staff);
    const std::vector<TextItem*> chain = Chain();
    ASSERT_EQ(chain.size(), 2u) << "the words under the second system continue there";
    EXPECT_EQ(chain[1]->displayString, "four five");
    EXPECT_EQ(chain[1]->systemIndex, 1);
    // The two pieces are tied by id: what the head names as its continuation is what the second
    // piece says it continues.
    EXPECT_EQ(chain[1]->continuesId, lyric->continuedById);

    // Measured with the font, the head is padded with blanks so that each
    // word starts under its note, within one blank's width.
    ASSERT_NE(lyric->font, nullptr);
    const Platform::Font& font = *lyric->font;
    const double blank = font.TextSize(" ").width;
    ASSERT_GT(blank, 0);
    const std::string& head = lyric->displayString;
    // The first word is left out because the line itself begins at its note, x 100.
    const struct {
        const char* word;
        double noteX;
    } words[] = {{"two", 160}, {"three", 220}};
    for (const auto& w : words) {
        const size_t at = head.find(w.word);
        ASSERT_NE(at, std::string::npos) << head;
        // A word's x is the line's start, 100, plus the width of everything before it, blanks
        // included. Padding comes in whole blanks, so a word can miss its note by up to one blank.
        const double x = 100 + font.TextSize(head.substr(0, at)).width;
        EXPECT_NEAR(x, w.noteX, blank) << w.word << " in \"" << head << "\"";
    }
    EXPECT_EQ(lyric->Marks().frameRect.size.width, font.TextSize(head).width);
}
