// The makers of the item panels in the main view's panel table, the bottom
// panel's tuplet maker, and the closing of the panels of an item that goes.

#include "app/CantavoView.h"

#include "app/panes/PanelView.h"
#include "core/items/Tuplet.h"
#include "core/items/text/TextItem.h"
#include "panels/items/ItemPanels.h"
#include "panels/items/NoteRestPanels.h"
#include "panels/items/SignPanels.h"
#include "panels/items/TextEditingPanel.h"
#include "panels/items/TextItemView.h"

// Each maker returns null when the subject lacks what its panel edits, and OpenPanel then shows
// nothing. The makers capture nothing, so the table they fill depends on no particular view, and
// running this again just replaces the entries of the same kinds.
void CantavoView::registerItemPanels()
{
    using Curve = ItemPanels::TieSlurController::Curve;
    // Ties and slurs share one panel class; the Curve argument tells it which of the two curves of
    // the item to edit.
    registerPanelFactory(kTieInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new TieInformationPanel(subject.item, Curve::Tie) : nullptr;
    });
    registerPanelFactory(kSlurInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new TieInformationPanel(subject.item, Curve::Slur) : nullptr;
    });
    registerPanelFactory(kFermataInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new FermataInformationPanel(subject.item) : nullptr;
    });
    registerPanelFactory(kSymbolInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new SymbolInformationPanel(subject.item) : nullptr;
    });
    // The tuplet must also have a first item: one that has none gets no panel.
    registerPanelFactory(kTupletInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.tuplet && subject.tuplet->firstItem ? new TupletOptionsPanel(subject.tuplet) : nullptr;
    });
    registerPanelFactory(kNoteInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new NoteInformationPanel(subject.item) : nullptr;
    });
    registerPanelFactory(kRestInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new RestInformationPanel(subject.item) : nullptr;
    });
    registerPanelFactory(kKeySignatureInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new KeySignatureInformationPanel(subject.item) : nullptr;
    });
    registerPanelFactory(kClefInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new ClefInformationPanel(subject.item) : nullptr;
    });
    registerPanelFactory(kMeterInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new MeterInformationPanel(subject.item) : nullptr;
    });
    registerPanelFactory(kBarInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new BarlineInformationPanel(subject.item) : nullptr;
    });
    // A text comes in either as an open editor or as an item. The editor wins: if its handle leads
    // to no view, the answer is null and the item is not tried.
    registerPanelFactory(kTextInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        if (subject.textView) {
            TextItemView* view = TextEditors::viewOf(subject.textView);
            return view ? new TextEditingPanel(view) : nullptr;
        }
        // The cast gives null both for a missing item and for an item that is no text, so one test
        // covers both.
        auto* text = dynamic_cast<CantavoCore::TextItem*>(subject.item);
        return text ? new TextEditingPanel(text) : nullptr;
    });
    // The bottom panel's maker is a static of PanelView and takes no subject, so it stays outside
    // the table.
    PanelView::makeTupletInfoPanel = [] { return new TupletInfoPanel; };
}

// Goes by the item, where ClosePanel goes by the kind.
void CantavoView::CloseItemPanelsOf(CantavoCore::StaffItem* item) { ItemInformationPanel::closePanelsOf(item); }
