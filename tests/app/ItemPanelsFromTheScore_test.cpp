// The item panels as the user meets them from the score: opened through the
// main view's table at their sizes, from the bottom panel's tuplet tool,
// and closed when their item goes (undo, a deletion, the song closed, the
// staff deleted) so that a click that was on its way does nothing.

#include "tests/app/MainViewPanelFixture.h"

#include "app/CantavoView.h"
#include "app/panes/PanelView.h"
#include "core/items/ItemInfoPanel.h"
#include "core/items/StaffItemKind.h"
#include "core/items/Tuplet.h"
#include "core/items/notes/StaffItemNote.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/ItemPanels.h"
#include "panels/items/NoteRestPanels.h"
#include "panels/items/SignPanels.h"
#include "ui/widgets/FloatingPanels.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

using CantavoCore::StaffItem;

namespace {

// Adds a typed lookup to the main view's panel fixture, which supplies the song, staff, view and
// window used below. The tests write a short score, call a bridge function that shows a panel, and
// then look that panel up by its kind to check its class, its size and the item it holds. Closing
// is checked in two steps: hidden or gone at once, and deleted after Flush.
struct ScoreItemPanels : MainViewPanelFixture {
    // Looks up a panel that is already open and creates none. The result is null both when nothing
    // is open under that kind and when the open panel is of another class, so one ASSERT_NE covers
    // both.
    template <class Panel>
    static Panel* Open(const char* kind)
    {
        return dynamic_cast<Panel*>(FloatingPanels::OpenPanel(kind));
    }
};

// Keeps the staff's order and drops clefs, rests and bars, so an index into the result counts
// notes only. The pointers are the staff's own items, so a list taken before a change to the staff
// may no longer match it.
std::vector<StaffItem*> NotesOf(const std::vector<StaffItem*>& items)
{
    std::vector<StaffItem*> notes;
    for (StaffItem* item : items)
        if (item->kind == CantavoCore::kStaffItemNote)
            notes.push_back(item);
    return notes;
}

} // namespace

TEST_F(ScoreItemPanels, TheScoreOpensThePanelOfEachKindAtItsSize)
{
    // The score must hold at least one item of each kind in presentCases, or the ASSERT_NE on the
    // item found ends the test; the "-q" is there for the rest panel.
    Score("clef key 4/4 -q q q q |");
    struct Case {
        int kind, code;
        const char* panel;
        QSize size;
    };
    // The kind alone does not choose the panel: a performance direction opens the fermata panel
    // for codes 138 and 139, the symbol panel for 160 and the tempo change panel for 207. The
    // symbol panel also serves a second kind, with code 128.
    const Case cases[] = {
        {CantavoCore::kStaffItemPerformanceDirection, 138, CantavoView::kFermataInfoPanel, {600, 350}},
        {CantavoCore::kStaffItemPerformanceDirection, 139, CantavoView::kFermataInfoPanel, {600, 350}},
        {CantavoCore::kStaffItemPerformanceDirection, 160, CantavoView::kSymbolInfoPanel, {500, 170}},
        {CantavoCore::kStaffItemSymbol, 128, CantavoView::kSymbolInfoPanel, {500, 170}},
        {CantavoCore::kStaffItemPerformanceDirection, 207, CantavoView::kTempoChangeInfoPanel, {600, 350}},
    };
    // The signs and notes of the score itself.
    const Case presentCases[] = {
        {CantavoCore::kStaffItemNote, 0, CantavoView::kNoteInfoPanel, {600, 575}},
        {CantavoCore::kStaffItemRest, 0, CantavoView::kRestInfoPanel, {600, 500}},
        {CantavoCore::kStaffItemClef, 0, CantavoView::kClefInfoPanel, {600, 350}},
        {CantavoCore::kStaffItemKeySignature, 0, CantavoView::kKeySignatureInfoPanel, {600, 265}},
        {CantavoCore::kStaffItemTimeSignature, 0, CantavoView::kMeterInfoPanel, {600, 500}},
        {CantavoCore::kStaffItemBar, 0, CantavoView::kBarInfoPanel, {600, 600}},
    };
    // These run before the other table because that one appends items to the staff. The code is
    // not read here; the first item of the kind is taken.
    for (const Case& c : presentCases) {
        StaffItem* item = nullptr;
        for (StaffItem* present : Items())
            if (present->kind == c.kind && !item)
                item = present;
        ASSERT_NE(item, nullptr) << c.kind;
        ::ShowInfoForItem(item);
        // The cast goes to the base class shared by the item panels, so that one loop can ask each
        // of them for its controller's item.
        auto* panel = dynamic_cast<ItemInformationPanel*>(FloatingPanels::OpenPanel(c.panel));
        ASSERT_NE(panel, nullptr) << c.kind;
        EXPECT_EQ(panel->controller()->item(), item) << c.kind;
        EXPECT_EQ(panel->size(), c.size) << c.kind;
        // Closed and flushed before the next case, so that a lookup cannot find the panel of the
        // case before. Codes 138 and 139 share one kind, where a leftover panel would hide a
        // failure to open.
        panel->close();
        Flush();
    }
    for (const Case& c : cases) {
        StaffItem* item = Append(c.kind, c.code);
        ::ShowInfoForItem(item);
        QWidget* panel = FloatingPanels::OpenPanel(c.panel);
        ASSERT_NE(panel, nullptr) << c.code;
        // Cast apart from the lookup, so that a panel that did not open and a panel of the wrong
        // class fail on different lines.
        auto* itemPanel = dynamic_cast<ItemInformationPanel*>(panel);
        ASSERT_NE(itemPanel, nullptr) << c.code;
        EXPECT_EQ(itemPanel->controller()->item(), item) << c.code;
        EXPECT_EQ(panel->size(), c.size) << c.code;
        panel->close();
        Flush();
    }
}

TEST_F(ScoreItemPanels, ANoteOpensTheTieSlurOrTupletPanelOfWhatTheClickHit)
{
    // Counting notes only, 0 and 1 are the tied quarters, 2 to 4 the three eighths that become the
    // tuplet, and 5 the last quarter.
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q e e e q |"));
    for (int i = 2; i < 5; ++i)
        notes[i]->Select();
    // The value is 770, with 3 in the second byte and 2 in the lowest. That the call grouped the
    // three selected notes is confirmed by the assertion on GetTupletObject below.
    song->ModifySelectedItems(13, 3 * 256 + 2);
    song->DeselectStaffItems();
    // Read from the staff again, so that the pointers used below are those of the items it holds
    // after the change.
    notes = NotesOf(Items());
    auto* tied = dynamic_cast<CantavoCore::StaffItemNote*>(notes[1]);
    auto* grouped = dynamic_cast<CantavoCore::StaffItemNote*>(notes[2]);
    ASSERT_NE(grouped->GetTupletObject(), nullptr);

    // The flags set by hand stand for what a click hit. Each is cleared after its case, so that
    // the next call sees a single hit and not two competing ones.
    tied->TieForWrite().tieSelected = true;
    ::ShowInfoForNoteItem(tied);
    ASSERT_NE(Open<TieInformationPanel>(CantavoView::kTieInfoPanel), nullptr);
    EXPECT_EQ(Open<TieInformationPanel>(CantavoView::kTieInfoPanel)->size(), QSize(500, 200));
    tied->TieForWrite().tieSelected = false;

    tied->RareForWrite().hitParts[CantavoCore::kHitSlurSelected] = true;
    ::ShowInfoForNoteItem(tied);
    // The slur opens the same class as the tie, so only the kind it is looked up by tells the two
    // panels apart.
    ASSERT_NE(Open<TieInformationPanel>(CantavoView::kSlurInfoPanel), nullptr);
    tied->RareForWrite().hitParts[CantavoCore::kHitSlurSelected] = false;

    grouped->RareForWrite().hitParts[CantavoCore::kHitTuplet] = true;
    ::ShowInfoForNoteItem(grouped);
    auto* marking = Open<TupletOptionsPanel>(CantavoView::kTupletInfoPanel);
    ASSERT_NE(marking, nullptr);
    EXPECT_EQ(marking->size(), QSize(400, 300));
    // Has to be gone before the next case, which expects no tuplet panel to be open at all.
    marking->close();
    Flush();
    // The bracket hit without a tuplet: the note panel.
    tied->RareForWrite().hitParts[CantavoCore::kHitTuplet] = true;
    ::ShowInfoForNoteItem(tied);
    // The hit flag is not enough: this note lies outside the tuplet, so the call falls through to
    // the note panel for the note itself.
    EXPECT_EQ(FloatingPanels::OpenPanel(CantavoView::kTupletInfoPanel), nullptr);
    auto* notePanel = Open<NoteInformationPanel>(CantavoView::kNoteInfoPanel);
    ASSERT_NE(notePanel, nullptr);
    EXPECT_EQ(notePanel->size(), QSize(600, 575));
    EXPECT_EQ(notePanel->controller()->item(), tied);
}

TEST_F(ScoreItemPanels, TheBottomPanelOpensTheTupletMakerWithTheDefaultRatio)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 e e e e e q h |"));
    ::BottomPanelShowTupletInfo();
    // This panel makes a new tuplet and is a different class, under a different kind, from the
    // TupletOptionsPanel that a click on an existing bracket opens.
    auto* maker = dynamic_cast<TupletInfoPanel*>(FloatingPanels::OpenPanel("TupletInfo"));
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->numeratorField()->text(), QStringLiteral("5"));
    EXPECT_EQ(maker->denominatorField()->text(), QStringLiteral("4"));
    // Selected after the panel opened, so the apply button has to work on the selection at the
    // time of the click.
    for (int i = 0; i < 5; ++i)
        notes[i]->Select();
    // Written again although they equal the defaults, so that the tuplet made below does not
    // depend on the defaults being right.
    maker->numeratorField()->setText(QStringLiteral("5"));
    maker->denominatorField()->setText(QStringLiteral("4"));
    QTest::mouseClick(maker->applyButton(), Qt::LeftButton);
    ASSERT_NE(notes[0]->GetTupletObject(), nullptr);
    EXPECT_EQ(notes[0]->GetTupletObject()->number, 5);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(ScoreItemPanels, APanelClosesWhenItsItemGoesAndAQueuedClickDoesNothing)
{
    enum class Way { Undo, Delete, CloseSong, DeleteStaff };
    for (Way way : {Way::Undo, Way::Delete, Way::CloseSong, Way::DeleteStaff}) {
        // Each way needs its own song: CloseSong leaves the pointer null and DeleteStaff takes the
        // staff out of the song.
        song = std::make_unique<CantavoCore::Song>();
        bridge.SetCurrentSong(song.get());
        std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q q q |"));
        // Only the Undo way uses this snapshot. It must come before the deletion of notes[3], so
        // that there is a change to take back.
        song->SaveUndoState();
        // A change after the snapshot: undo gives the staff back as copies.
        staff->DeleteItem(notes[3]);
        ::ShowTieInfoForNoteItem(notes[1]);
        // A QPointer turns null when its widget is destroyed, so the checks after the panel's
        // deletion can ask about it where a plain pointer would dangle.
        QPointer<TieInformationPanel> panel = Open<TieInformationPanel>(CantavoView::kTieInfoPanel);
        ASSERT_NE(panel, nullptr);
        QPointer<LabelEditingPanel> editor = panel->editLabel();
        ASSERT_NE(editor, nullptr);
        QPointer<QPushButton> remove = panel->removeButton();
        switch (way) {
        case Way::Undo: song->Undo(); break;
        case Way::Delete: staff->DeleteItem(notes[1]); break;
        // The bridge lets go of the song before the song is destroyed, so its current song never
        // points at freed memory.
        case Way::CloseSong: bridge.SetCurrentSong(nullptr); song.reset(); break;
        case Way::DeleteStaff: song->activeStaff = staff; song->RemoveActiveStaff(); break;
        }
        // Either state passes here, already deleted or only hidden, because the deletion itself
        // may still be waiting until Flush.
        EXPECT_FALSE(!panel.isNull() && panel->isVisible()) << static_cast<int>(way);
        EXPECT_FALSE(!editor.isNull() && editor->isVisible()) << static_cast<int>(way);
        // The click on its way arrives before the panel is deleted.
        if (remove)
            remove->click();
        Flush();
        EXPECT_TRUE(panel.isNull());
        EXPECT_TRUE(editor.isNull());
    }
}

TEST_F(ScoreItemPanels, ALabelEditorLeftOpenClosesWhenItsItemGoes)
{
    std::vector<StaffItem*> notes = NotesOf(Score("clef key 4/4 q~ q q q |"));
    ::ShowTieInfoForNoteItem(notes[1]);
    QPointer<TieInformationPanel> panel = Open<TieInformationPanel>(CantavoView::kTieInfoPanel);
    ASSERT_NE(panel, nullptr);
    QPointer<LabelEditingPanel> editor = panel->editLabel();
    panel->close();
    Flush();
    // The label editor outlives the panel it was opened from, so it has to notice by itself that
    // its note is gone.
    ASSERT_FALSE(editor.isNull());
    editor->textField(0)->setText(QStringLiteral("late"));
    staff->DeleteItem(notes[1]);
    // The editor may still exist at this point with its text typed in; applying it must not reach
    // the deleted note.
    if (editor)
        editor->applyLabel();
    Flush();
    EXPECT_TRUE(editor.isNull());
}

TEST_F(ScoreItemPanels, TheKeySignaturePanelOpensTheCustomKeyEditorThatClosesWithTheOtherPanels)
{
    StaffItem* key = nullptr;
    for (StaffItem* item : Score("clef key:10 4/4 q q q q |"))
        if (item->kind == CantavoCore::kStaffItemKeySignature)
            key = item;
    ASSERT_NE(key, nullptr);
    ::ShowInfoForItem(key);
    auto* panel = Open<KeySignatureInformationPanel>(CantavoView::kKeySignatureInfoPanel);
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->editNonstandardButton(), Qt::LeftButton);
    auto* editor = Open<CustomKeyEditPanel>(CantavoView::kCustomKeyEditPanel);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->customKey()->item(), key);
    EXPECT_EQ(editor->customKey()->TonicLetter(), 1); // B flat
    // The custom key editor was opened from a panel and not from the score, yet this call has to
    // close it as well.
    view->closeAllInfoPanels();
    Flush();
    EXPECT_EQ(FloatingPanels::OpenPanel(CantavoView::kCustomKeyEditPanel), nullptr);
    EXPECT_EQ(FloatingPanels::OpenPanel(CantavoView::kKeySignatureInfoPanel), nullptr);
}

TEST_F(ScoreItemPanels, EveryLabelOfScoreOptionsAndTheNotePanelShowsItsWholeText)
{
    Score("clef key 4/4 q q q q |");
    // Widths and heights are compared as laid out, so the window has to be on screen before a
    // panel is measured.
    window->show();
    // The width a control needs for its whole text on one line (a box or
    // radio also for its mark), or the height its wrapped text needs.
    auto check = [](QWidget* panel, const char* what) {
        // In a lambda a failed ASSERT leaves only the lambda, so the second panel is still checked
        // when the first one is missing.
        ASSERT_NE(panel, nullptr) << what;
        QCoreApplication::processEvents();
        int texts = 0;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(panel))
                continue;
            QString text;
            int needed = 0;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
                // Rich text is skipped because measuring its markup as plain characters would give
                // a wrong width.
                if (text.isEmpty() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
                    continue;
                // Wrapped text may be wider than its label, so its height at the label's present
                // width is compared instead.
                if (label->wordWrap()) {
                    ++texts;
                    EXPECT_LE(label->heightForWidth(label->width()), label->height())
                        << what << ": \"" << text.toStdString() << "\" wraps past its height";
                    continue;
                }
                // The margin counts on both sides: a text 90 pixels wide with a margin of 4 needs
                // 98.
                needed = label->fontMetrics().horizontalAdvance(text) + 2 * label->margin();
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                text = button->text();
                if (text.isEmpty())
                    continue;
                if (button->hasHeightForWidth()) {
                    ++texts;
                    EXPECT_LE(button->heightForWidth(button->width()), button->height())
                        << what << ": \"" << text.toStdString() << "\" wraps past its height";
                    continue;
                }
                needed = button->sizeHint().width();
            } else {
                continue;
            }
            ++texts;
            EXPECT_LE(needed, w->width()) << what << ": \"" << text.toStdString() << "\" is cut";
        }
        // Guards against an empty pass: a panel whose texts were not found would otherwise meet
        // every check above.
        EXPECT_GT(texts, 5) << what;
    };
    ::ShowInfoForScore();
    check(CantavoView::openPanel(CantavoView::kScoreInfoPanel), "Score options");
    ::ShowInfoForItem(NotesOf(Items()).front());
    check(CantavoView::openPanel(CantavoView::kNoteInfoPanel), "the note panel");
}
