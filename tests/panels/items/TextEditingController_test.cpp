// The text editing panel's working copy and its Apply on small songs: the
// alignment boxes, the voice choice, small fonts, trimming, the deletion of
// an emptied item (also on another staff), and a new text made from its
// editor view.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/ItemServices.h"
#include "core/items/StaffItemKind.h"
#include "core/items/text/TextItem.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/TextEditingController.h"
#include "panels/items/TextEditingPanel.h"
#include "panels/items/TextItemView.h"
#include "platform/graphics/Font.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <functional>
#include <vector>

using CantavoCore::TextItem;
using ItemPanels::TextEditingController;
using TestSupport::RecordingHub;

namespace {

// Checks the text editing panel and its controller on a small scored song. AddText appends a
// TextItem to a staff's linked list, and a controller or a whole panel then takes a working copy
// of it. Toggles change that copy alone, and Apply trims the text and either writes the copy back,
// deletes the item or refuses. The tests read the outcome from the item, the staff's list, the
// song's undo count and its unsaved mark, so each baseline has to be taken after the set-up. The
// text editor receiver stays registered from the constructor until the open panels are closed and
// flushed.
struct TextPanelFixture : PanelFixture {
    TextPanelFixture()
    {
        bridge.setReceiver<TextEditorReceiver>(&TextEditors::shared());
        Score("clef key 4/4 q q q q | q q q q |");
        song->activeStaff = staff;
    }
    ~TextPanelFixture() override
    {
        // Panels are closed and flushed while the receiver is still set, so that whatever a
        // closing panel asks of its text editor is still answered. Clearing the receiver first
        // would cut that path.
        for (ItemInformationPanel* panel : ItemInformationPanel::openPanels())
            panel->close();
        Flush();
        bridge.setReceiver<TextEditorReceiver>(nullptr);
    }

    // Appends at the tail, so items keep the order in which a test adds them. The flags are
    // assigned outright and replace whatever the constructor set, which lets a test state the
    // exact starting bits.
    TextItem* AddText(CantavoCore::Staff* on, const std::wstring& text, uint32_t flags = 0)
    {
        auto* item = new TextItem(on);
        item->SetText(text);
        item->flags = flags;
        item->SetMark(&CantavoCore::StaffItemMarks::frameRect, Platform::MakeCGRect(120, 30, 60, 20));
        TextItem* last = on->firstTextItem;
        // On an empty staff the loop doesn't run and last stays null, and the insertion then makes
        // the item the first of the list.
        while (last && last->GetNext())
            last = static_cast<TextItem*>(last->GetNext());
        on->InsertTextItemAfter(last, item);
        return item;
    }
    static int TextCount(const CantavoCore::Staff* on)
    {
        int n = 0;
        for (const CantavoCore::StaffItem* t = on->firstTextItem; t; t = t->next)
            ++n;
        return n;
    }
};

} // namespace

// ---- the working copy --------------------------------------------------------------------------

TEST_F(TextPanelFixture, AnAlignmentTurnedOnTurnsTheOthersOffAndOneTurnedOffLeavesNone)
{
    // Left and free are both set, so the test can tell the three exclusive alignment bits from a
    // bit that has to survive their changes.
    TextItem* item = AddText(staff, L"Title", TextEditingController::kLeft | TextEditingController::kFree);
    TextEditingPanel panel(item);
    EXPECT_TRUE(panel.leftAlignButton()->isChecked());
    EXPECT_FALSE(panel.centerAlignButton()->isChecked());
    EXPECT_FALSE(panel.rightAlignButton()->isChecked());
    EXPECT_TRUE(panel.freeTextButton()->isChecked());

    panel.centerAlignButton()->click();
    EXPECT_FALSE(panel.leftAlignButton()->isChecked());
    EXPECT_TRUE(panel.centerAlignButton()->isChecked());
    EXPECT_EQ(panel.textController()->flags() & TextEditingController::kLeft, 0u);
    EXPECT_NE(panel.textController()->flags() & TextEditingController::kFree, 0u) << "other bits stay";
    EXPECT_EQ(item->flags & TextEditingController::kCentred, 0u) << "nothing reaches the item before Apply";

    // A second click on the alignment that is already on clears it and does not fall back to left.
    // The mask below joins all three bits, so a single leftover would make the result non-zero.
    panel.centerAlignButton()->click();
    EXPECT_FALSE(panel.leftAlignButton()->isChecked());
    EXPECT_FALSE(panel.centerAlignButton()->isChecked());
    EXPECT_FALSE(panel.rightAlignButton()->isChecked());
    EXPECT_EQ(panel.textController()->flags() & (TextEditingController::kLeft | TextEditingController::kCentred |
                                                 TextEditingController::kRight),
              0u);
}

TEST_F(TextPanelFixture, TheOneVoiceChoiceNamesItsVoiceAndTheStepperChoosesIt)
{
    // The item is added without a voice to follow: all tracks is the checked choice, yet the other
    // button's label already names voice 1, the one a click on it would choose.
    TextItem* item = AddText(staff, L"la la");
    TextEditingPanel panel(item);
    EXPECT_TRUE(panel.followAllTracksButton()->isChecked());
    EXPECT_FALSE(panel.followOneTrackButton()->isChecked());
    EXPECT_TRUE(panel.followOneTrackButton()->text().endsWith(QStringLiteral("voice: 1")));

    panel.followOneTrackButton()->click();
    EXPECT_EQ(panel.textController()->voice(), 1);
    EXPECT_FALSE(panel.followAllTracksButton()->isChecked());

    // Going back to all tracks first means that the stepper itself has to switch the choice. With
    // the one-voice button still checked, the next expectations would prove nothing about it.
    panel.followAllTracksButton()->click();
    panel.trackStepper()->setValue(3);
    EXPECT_EQ(panel.textController()->voice(), 3);
    EXPECT_TRUE(panel.followOneTrackButton()->isChecked());
    EXPECT_FALSE(panel.followAllTracksButton()->isChecked());
    EXPECT_TRUE(panel.followOneTrackButton()->text().endsWith(QStringLiteral("voice: 3")));

    // The wording stays as it was, so the voice is what this Apply has to carry over. An empty
    // area would delete the item instead.
    panel.editArea()->setPlainText(QStringLiteral("la la"));
    panel.applyText();
    EXPECT_EQ(item->voice, 3);
}

TEST_F(TextPanelFixture, AFontOfLessThanTwoPointsShowsAtFourteen)
{
    // The limit is strict: 0, 1 and 1.9 are all replaced by 14, while a size of exactly 2, checked
    // after the loop, is kept.
    for (double size : {0.0, 1.0, 1.9}) {
        TextItem* item = AddText(staff, L"tiny");
        item->font = CantavoCore::ItemServices::NamedFont("Helvetica", size);
        TextEditingController c(item);
        c.Configure();
        ASSERT_NE(c.font(), nullptr);
        EXPECT_DOUBLE_EQ(c.font()->PointSize(), 14) << size;
        // Comparing font files shows that the size alone is replaced. A fallback to some other
        // font at 14 points would pass the size check but fail here.
        EXPECT_EQ(c.font()->File(), Platform::Font("Helvetica", 14).File()) << "the same face";
    }
    TextItem* normal = AddText(staff, L"normal");
    normal->font = CantavoCore::ItemServices::NamedFont("Helvetica", 2);
    TextEditingController c(normal);
    c.Configure();
    EXPECT_DOUBLE_EQ(c.font()->PointSize(), 2);
}

// ---- Apply -------------------------------------------------------------------------------------

TEST_F(TextPanelFixture, ApplyWritesTheTrimmedTextFlagsAndFont)
{
    TextItem* item = AddText(staff, L"old");
    TextEditingController c(item);
    c.Configure();
    c.ToggleInvisible();
    c.ToggleRight();
    ASSERT_TRUE(c.ChangeFont(CantavoCore::ItemServices::NamedFont("Palatino-Roman", 22)));
    ClearFlags();
    // A space, a tab and a space lead and two spaces trail, so both ends and both kinds of blank
    // are trimmed.
    ASSERT_TRUE(c.Apply(L" \t word  "));
    EXPECT_EQ(item->text, L"word");
    EXPECT_NE(item->flags & CantavoCore::kItemHidden, 0u);
    EXPECT_NE(item->flags & TextEditingController::kRight, 0u);
    EXPECT_EQ(item->fontName, L"Palatino-Roman");
    EXPECT_EQ(item->fontSize, 22);
    // Apply also stores the font's name and size in the song, where the panel for a new text can
    // pick them up.
    EXPECT_EQ(song->fonts.textFontName, L"Palatino-Roman") << "the next new text's font";
    EXPECT_EQ(song->fonts.textFontSize, 22);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(TextPanelFixture, ApplyOnATextAsItStandsIsNoEditAndAnyChangeIsOne)
{
    // One row is a second Apply on an item that has already been applied once: the text in the
    // area, a change to the working copy, and whether the two together count as an edit.
    struct Row {
        const char* name;
        const wchar_t* area;
        std::function<void(TextEditingController&)> change;
        bool edits;
    };
    const std::vector<Row> rows = {
        {"as it stands", L"same words", [](TextEditingController&) {}, false},
        {"the same words padded", L"  same words \t", [](TextEditingController&) {}, false},
        {"other words", L"other words", [](TextEditingController&) {}, true},
        {"an alignment", L"same words", [](TextEditingController& c) { c.ToggleRight(); }, true},
        {"hidden", L"same words", [](TextEditingController& c) { c.ToggleInvisible(); }, true},
        {"a voice to follow", L"same words", [](TextEditingController& c) { c.StepVoice(3); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextItem* item = AddText(staff, L"same words");
        TextEditingController c(item);
        c.Configure();
        // The item's own font, as a text read from a file has it written out.
        ASSERT_TRUE(c.ChangeFont(CantavoCore::ItemServices::NamedFont("Palatino-Roman", 22)));
        // This first Apply writes the chosen font's name and size into the item. Without it, the
        // second Apply would find the font different, and even the unchanged rows would count as
        // edits.
        ASSERT_TRUE(c.Apply(L"same words"));
        // The history and the unsaved mark are reset after that first Apply, and the step count is
        // read after the reset, so the expectations below measure the second Apply alone.
        song->ClearUndoHistory();
        song->unsaved = 0;
        const int steps = song->undo.undoCount;
        row.change(c);
        ASSERT_TRUE(c.Apply(row.area));
        // An edit adds exactly one undo step and anything else adds none, so a user who presses
        // Apply twice has nothing extra to undo.
        EXPECT_EQ(song->undo.undoCount, steps + (row.edits ? 1 : 0));
        EXPECT_EQ(song->unsaved, row.edits ? 1 : 0);
        // Three of the editing rows change a flag or the voice and leave the words alone, so new
        // text is expected in just the one row that supplies it.
        EXPECT_EQ(item->text, row.edits && std::wstring(row.area) == L"other words" ? L"other words" : L"same words");
        // Clearing the selection first limits the deletion to this row's item, and the next row
        // starts without it.
        staff->DeselectTextItems();
        item->Select();
        staff->DeleteSelectedTextItems();
        Flush();
    }
}

TEST_F(TextPanelFixture, AnEmptyOrBlankTextDeletesTheItemAfterOneSnapshot)
{
    for (const wchar_t* area : {L"", L"   ", L" \t "}) {
        TextItem* item = AddText(staff, L"going");
        TextEditingPanel* panel = new TextEditingPanel(item);
        panel->show();
        // Read after the item and the panel exist, so a step recorded by the set-up can't be
        // mistaken for the snapshot of the deletion.
        const int before = song->undo.undoCount;
        panel->editArea()->setPlainText(QString::fromWCharArray(area));
        panel->applyText();
        EXPECT_EQ(TextCount(staff), 0) << "area '" << QString::fromWCharArray(area).toStdString() << "'";
        EXPECT_EQ(song->undo.undoCount, before + 1);
        EXPECT_TRUE(panel->textController()->IsDetached()) << "the panel forgets the item";
        // A later Apply on the same panel touches nothing.
        panel->editArea()->setPlainText(QStringLiteral("again"));
        panel->applyText();
        EXPECT_EQ(TextCount(staff), 0);
        EXPECT_EQ(song->undo.undoCount, before + 1);
        // The panel is still used after the Apply that removed its item, so pending deletions are
        // let through here, after its last use and before the next round.
        Flush();
    }
}

TEST_F(TextPanelFixture, AnItemOfAnotherStaffIsDeletedThroughItsOwnStaff)
{
    CantavoCore::Staff* first = staff;
    // Score moves the fixture's staff member on to the new staff, which is why the first one is
    // remembered above and made the active staff again below.
    Score("clef key 4/4 q q q q |");
    CantavoCore::Staff* second = staff;
    song->activeStaff = first;
    TextItem* kept = AddText(first, L"kept");
    // Selecting the other text sets a trap: a deletion that worked through the active staff's
    // selection would take this item instead of the one being edited.
    kept->flags |= CantavoCore::kItemSelected;
    TextItem* other = AddText(second, L"other");
    TextEditingController c(other);
    c.Configure();
    // Deleting by an empty text counts as success, so Apply returns true even though the item is
    // gone.
    ASSERT_TRUE(c.Apply(L""));
    EXPECT_EQ(TextCount(second), 0);
    EXPECT_EQ(TextCount(first), 1) << "the active staff's selected text stays";
}

TEST_F(TextPanelFixture, AnItemDeletedElsewhereIsAnnouncedAndNeverWrittenTo)
{
    TextItem* item = AddText(staff, L"going");
    auto* panel = new TextEditingPanel(item);
    panel->show();
    item->Select();
    // Calls recorded while the panel opened are dropped, so the single CloseItemPanelsOf expected
    // below must come from the deletion.
    bridge.ClearCalls();
    staff->DeleteSelectedTextItems();
    ASSERT_EQ(bridge.CountOf("CloseItemPanelsOf"), 1u) << "the panels of the item hear it go";
    // The item no longer exists here. Its address is merely formatted and compared with the
    // recorded argument, and nothing is read through it.
    EXPECT_EQ(bridge.CallsTo("CloseItemPanelsOf")[0].args[0], RecordingHub::Format(static_cast<const void*>(item)));
    // Even unheard, the panel finds its item gone and acts no more.
    const int snapshots = song->undo.undoCount;
    // False means refused: the text is not blank, but there is no item left to write to, and
    // neither a new item nor an undo step may result.
    EXPECT_FALSE(panel->textController()->Apply(L"late"));
    EXPECT_EQ(TextCount(staff), 0);
    EXPECT_EQ(song->undo.undoCount, snapshots);
}

TEST_F(TextPanelFixture, ANewTextIsMadeOnTheActiveStaffAtItsFirstAppliedText)
{
    song->fonts.textFontName = L"Palatino-Roman";
    song->fonts.textFontSize = 20;
    auto* view = new TextItemView(QRectF(150, 40, 200, 50));
    view->setFontName(song->fonts.textFontName);
    view->setFontSize(song->fonts.textFontSize);
    // Built from a view and not from an item, the panel starts with nothing to edit, and the item
    // has to come from Apply.
    auto* panel = new TextEditingPanel(view);
    EXPECT_EQ(panel->textView(), view);
    EXPECT_EQ(panel->textController()->font()->Name(), "Palatino-Roman") << "the song's text font";

    // Blanks delete an existing item, but here there is none yet, so the same input must leave the
    // staff empty.
    panel->editArea()->setPlainText(QStringLiteral("   "));
    panel->applyText();
    EXPECT_EQ(TextCount(staff), 0) << "blanks make no item";

    panel->editArea()->setPlainText(QStringLiteral("  Andante "));
    panel->applyText();
    ASSERT_EQ(TextCount(staff), 1);
    TextItem* made = staff->firstTextItem;
    EXPECT_EQ(made->text, L"Andante");
    EXPECT_EQ(made->fontName, L"Palatino-Roman");
    EXPECT_EQ(made->fontSize, 20);
    // This link is what lets the next Apply find the item and change it, where a missing link
    // would add a second one.
    EXPECT_EQ(view->getParentTextItem(), made);

    panel->editArea()->setPlainText(QStringLiteral("Allegro"));
    panel->applyText();
    EXPECT_EQ(TextCount(staff), 1) << "later Applies edit the same item";
    EXPECT_EQ(made->text, L"Allegro");

    // Closing hands the view's values to the item before the view goes.
    panel->close();
    Flush();
    EXPECT_EQ(made->editor, nullptr);
    EXPECT_EQ(made->text, L"Allegro");
    EXPECT_EQ(TextEditors::liveCount(), 0u);
}

TEST_F(TextPanelFixture, ANewTextClosedWithoutApplyLeavesNothing)
{
    auto* view = new TextItemView(QRectF(150, 40, 200, 50));
    auto* panel = new TextEditingPanel(view);
    panel->editArea()->setPlainText(QStringLiteral("never applied"));
    // Apply was not called, so the view has no item to hand its text to, and closing must not
    // create one.
    panel->close();
    Flush();
    EXPECT_EQ(TextCount(staff), 0);
    EXPECT_EQ(TextEditors::liveCount(), 0u) << "the view goes with its panel";
}

TEST_F(TextPanelFixture, AChosenFontReachesTheItemAtOnceAndItsNameAtApply)
{
    TextItem* item = AddText(staff, L"word");
    item->fontName = L"Helvetica";
    item->fontSize = 16;
    TextEditingPanel panel(item);
    // QFont is built from a family name, while the item stores a face name such as Palatino-Roman,
    // so the family is looked up from the face first.
    QFont chosen(QString::fromStdString(Platform::Font("Palatino-Roman", 30).Family()));
    chosen.setPointSizeF(30);
    panel.changeFont(chosen);
    ASSERT_NE(item->font, nullptr);
    // The font object changes straight away while the stored name and size stay at Helvetica 16
    // until Apply, so the two may disagree in between.
    EXPECT_DOUBLE_EQ(item->font->PointSize(), 30);
    EXPECT_EQ(item->fontName, L"Helvetica");
    EXPECT_EQ(item->fontSize, 16);
    // The area is not filled by the test: the panel has already taken the item's word into it.
    // Were it empty, this Apply would delete the item.
    panel.applyText();
    EXPECT_EQ(item->fontSize, 30);
    // The stored name is derived from the chosen QFont, so the test asks just that the old name is
    // gone and doesn't insist on one spelling.
    EXPECT_NE(item->fontName, L"Helvetica");
}
