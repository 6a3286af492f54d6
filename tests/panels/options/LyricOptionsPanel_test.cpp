// The lyric options of a staff: the line count's bounds, the centring
// choice that re-places the syllables, the lock that changes only its flag,
// the font of the selected texts or of all, and a staff that goes while the
// panel shows it.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/ItemServices.h"
#include "core/items/StaffItemKind.h"
#include "core/items/text/TextItem.h"
#include "panels/options/LyricOptionsPanel.h"
#include "platform/graphics/Font.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "ui/widgets/NSLabel.h"

using CantavoCore::TextItem;
using OptionPanels::LyricOptionsController;

namespace {

// Exercises the lyric options panel on a staff of quarter notes, partly through its widgets and
// partly through its controller, and reads the results from the staff, its text items and the
// song. The constructor builds the score and makes its staff the active one; tests that need
// syllables append them with AddText. The panel is given a staff id, not a pointer, so it can be
// left holding an id that no longer leads to a staff. The last two tests create such cases, by
// removing the staff and by taking the current song from the hub, and check that nothing is
// written.
struct LyricFixture : PanelFixture {
    LyricFixture()
    {
        Score("clef key 4/4 q q q q | q q q q |");
        song->activeStaff = staff;
    }

    // Appends a text item at the end of the staff's list and returns it for the test to inspect.
    // With an empty list the walk leaves last null, and the item is inserted after null. The item
    // stays linked in the staff, so tests do not delete it.
    TextItem* AddText(const std::wstring& text, int32_t line = 0)
    {
        auto* item = new TextItem(staff);
        item->SetText(text);
        item->line = line;
        item->SetMark(&CantavoCore::StaffItemMarks::frameRect, Platform::MakeCGRect(120, 30, 60, 20));
        TextItem* last = staff->firstTextItem;
        while (last && last->GetNext())
            last = static_cast<TextItem*>(last->GetNext());
        staff->InsertTextItemAfter(last, item);
        return item;
    }
};

} // namespace

TEST_F(LyricFixture, TheLineCountStopsAtZeroAndTwelve)
{
    LyricOptionsPanel panel(staff->staffId);
    EXPECT_EQ(panel.lyricLineCountText()->text(), QString::number(staff->lyricLineCount));
    struct Case {
        int asked, kept;
    };
    // Requests are clamped to 0 through 12, so -3 gives 0 and 13 gives 12. A clamped request still
    // returns true. The final case leaves 5, which makes the stepper's move to 0 below a visible
    // change.
    for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{12, 12}, Case{13, 12}, Case{5, 5}}) {
        ASSERT_TRUE(panel.controller().StepLineCount(c.asked));
        EXPECT_EQ(staff->lyricLineCount, c.kept) << c.asked;
    }
    panel.lyricLineCountStepper()->setValue(0);
    EXPECT_EQ(staff->lyricLineCount, 0);
    EXPECT_EQ(panel.lyricLineCountText()->text(), QStringLiteral("0"));
    panel.lyricLineCountStepper()->setValue(40);
    EXPECT_EQ(staff->lyricLineCount, 12) << "the stepper stops at 12";
    EXPECT_EQ(panel.lyricLineCountText()->text(), QStringLiteral("12"));
}

TEST_F(LyricFixture, TheSpacingSliderStaysWithinItsRangeAndShowsTheLines)
{
    LyricOptionsPanel panel(staff->staffId);
    EXPECT_EQ(panel.lyricLineSpacingSlider()->value(), staff->lyricLineSpacing);
    panel.lyricLineSpacingSlider()->setValue(30);
    EXPECT_EQ(staff->lyricLineSpacing, 30);
    // Changing the spacing also sets the song's text placement mode to 1.
    EXPECT_EQ(song->layout.textPlacementMode, 1);
    // The controller clamps for itself, without the slider's limits: 200 becomes 80 and 1 becomes
    // 5.
    panel.controller().ChangeSpacing(200);
    EXPECT_EQ(staff->lyricLineSpacing, 80);
    panel.controller().ChangeSpacing(1);
    EXPECT_EQ(staff->lyricLineSpacing, 5);
}

TEST_F(LyricFixture, BeginningWordsAtTheirNotesTurnsCentringOffAndMovesTheSyllables)
{
    song->RelayoutAll();
    TextItem* lyric = AddText(L"Wonderfully marvellous extraordinarily", 1);
    // The staff's list also holds items that are not notes, so the walk goes on to the first note
    // to anchor the syllable.
    lyric->anchorNote = staff->firstItem;
    while (lyric->anchorNote && lyric->anchorNote->kind != CantavoCore::kStaffItemNote)
        lyric->anchorNote = lyric->anchorNote->next;
    ASSERT_NE(lyric->anchorNote, nullptr);
    staff->centerLyrics = 1;
    staff->LayoutTextItemsAll();
    const float centredX = lyric->horizontalOffset;
    const std::string centredLine = lyric->displayString;
    // If the centred offset were already 0, the check for 0 after the click would pass without
    // anything having moved.
    ASSERT_NE(centredX, 0.0f) << "centred words start left of their notes";

    LyricOptionsPanel panel(staff->staffId);
    EXPECT_TRUE(panel.centerLyricsButton()->isChecked());
    ClearFlags();
    panel.uncenteredLyricsButton()->click();
    EXPECT_FALSE(panel.centerLyricsButton()->isChecked());
    EXPECT_TRUE(panel.uncenteredLyricsButton()->isChecked());
    EXPECT_EQ(staff->centerLyrics, 0);
    EXPECT_EQ(lyric->horizontalOffset, 0.0f) << "the syllables were placed again";
    EXPECT_EQ(song->unsaved, 1);

    panel.centerLyricsButton()->click();
    EXPECT_FALSE(panel.uncenteredLyricsButton()->isChecked());
    EXPECT_EQ(staff->centerLyrics, 1);
    // Going back to centred must give the very offset and display string recorded at the start, so
    // repeated switching does not let the words drift.
    EXPECT_FLOAT_EQ(lyric->horizontalOffset, centredX);
    EXPECT_EQ(lyric->displayString, centredLine);
}

TEST_F(LyricFixture, TheLockChangesOnlyItsFlag)
{
    song->layout.onScreen = 1;
    LyricOptionsPanel panel(staff->staffId);
    // Taken after the panel is built, so anything opening does to the song is outside the
    // comparison. The lock is set and then released, and the saved bytes must match again.
    const std::vector<uint8_t> before = song->WriteToData();
    bridge.ClearCalls();
    panel.lockTextButton()->click();
    EXPECT_EQ(staff->textDragLock, 1);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 0u) << "nothing is redrawn";
    EXPECT_EQ(bridge.CountOf("RequestFullScreenRedraw"), 0u);
    panel.lockTextButton()->click();
    EXPECT_EQ(staff->textDragLock, 0);
    EXPECT_EQ(song->WriteToData(), before);
}

TEST_F(LyricFixture, AFontGoesToTheSelectedTextsElseToAll)
{
    TextItem* a = AddText(L"one");
    TextItem* b = AddText(L"two");
    LyricOptionsPanel panel(staff->staffId);
    const CantavoCore::FontRef big = CantavoCore::ItemServices::NamedFont("Palatino-Roman", 24);
    a->flags |= CantavoCore::kItemSelected;
    ASSERT_TRUE(panel.controller().ChangeFont(big));
    EXPECT_EQ(a->font, big);
    EXPECT_NE(b->font, big);

    // The cast makes the complement an unsigned 32-bit mask, which clears the selection bit and
    // keeps the item's other flags. With nothing selected, the next font goes to both texts.
    a->flags &= ~static_cast<uint32_t>(CantavoCore::kItemSelected);
    const CantavoCore::FontRef small = CantavoCore::ItemServices::NamedFont("Helvetica", 10);
    ASSERT_TRUE(panel.controller().ChangeFont(small));
    EXPECT_EQ(a->font, small);
    EXPECT_EQ(b->font, small);
    EXPECT_EQ(a->fontName, L"Helvetica");
    EXPECT_EQ(panel.controller().CurrentFont(), small);
}

TEST_F(LyricFixture, AStaffThatWentIsNeverTouched)
{
    CantavoCore::Staff* first = staff;
    // Score moves staff on to the new one, so the earlier pointer is saved beforehand.
    Score("clef key 4/4 q q q q |");
    CantavoCore::Staff* second = staff;
    song->activeStaff = second;
    auto* panel = new LyricOptionsPanel(first->staffId);
    panel->show();
    // The count and the id are read now, because first must not be used once its staff is removed.
    const int32_t secondCount = second->lyricLineCount;
    const int32_t goneId = first->staffId;
    ASSERT_NE(goneId, second->staffId);
    // RemoveActiveStaff takes whichever staff is active, so first has to be made active or second
    // would go.
    song->SetActiveStaff(first);
    song->RemoveActiveStaff();
    ASSERT_EQ(song->GetStaffById(static_cast<uint32_t>(goneId)), nullptr);
    // These controls still carry the removed staff's id. The change must be dropped, not passed to
    // the staff that remains.
    panel->lockTextButton()->click();
    panel->lyricLineCountStepper()->setValue(9);
    EXPECT_EQ(second->textDragLock, 0);
    EXPECT_EQ(second->lyricLineCount, secondCount);
    EXPECT_FALSE(panel->isVisible()) << "the panel closes";

    // Reconfigured for a staff that is there, it acts again.
    panel->configureForStaff(second->staffId);
    panel->lockTextButton()->click();
    EXPECT_EQ(second->textDragLock, 1);
    // The panel was closed and then used again, so it lives on the heap until this explicit
    // delete.
    delete panel;
}

TEST_F(LyricFixture, ASongThatIsNoLongerCurrentIsNeverTouched)
{
    LyricOptionsPanel panel(staff->staffId);
    CantavoCore::Staff* old = staff;
    // The staff itself still exists inside the fixture's song; what is gone is the hub's current
    // song, and that alone makes the controller refuse and return false.
    bridge.SetCurrentSong(nullptr);
    EXPECT_FALSE(panel.controller().ToggleVocalStyle());
    EXPECT_EQ(old->vocalStyle, 0);
    // The panel is destroyed after this line, so its destructor runs with the song current again.
    bridge.SetCurrentSong(song.get());
}
