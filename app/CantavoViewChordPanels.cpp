// The makers of the tempo panels, the chord pitches panel and the chord
// choosers, and the chord type chooser of the chord choices editor.

#include "app/CantavoView.h"

#include "activity/questions/ui/ActivityPanels.h"
#include "activity/questions/ui/ChordEditorPanel.h"
#include "activity/engine/Activity.h"
#include "app/panes/HeaderView.h"
#include "app/panes/RightPanel.h"
#include "framework/bridge/BridgeForwards.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/ChordEntry.h"
#include "panels/items/TempoPanels.h"
#include "panels/options/ChordChoosers.h"
#include "panels/options/ChordInfoPanel.h"
#include "hub/CoreHub.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/TempoInfoPanel.h"

namespace {

// Opens a chooser through the main view's panel table and marks the chord's
// present value, which the root and pattern choosers apply at once.
void MarkPresentValue(ChordChooserPanel* panel, ChordChooserKind kind, const CantavoCore::ChordObject* chord)
{
    // Without a chord there is no present value to mark, so the chooser is left as it was built.
    if (!panel || !chord)
        return;
    switch (kind) {
    case ChordChooserKind::Type: panel->scrollToCurrent(chord->GetType()); break;
    case ChordChooserKind::Root: panel->scrollToCurrent(chord->GetRoot()); break;
    case ChordChooserKind::Pattern: panel->scrollToCurrent(chord->GetPlayPattern()); break;
    }
}

} // namespace

// The makers registered here run later, whenever a panel is asked for, so they capture guarded
// pointers and not this. Whatever is added here needs a matching entry in
// unregisterTempoAndChordPanels.
void CantavoView::registerTempoAndChordPanels()
{
    // QPointer turns null when the widget is destroyed, which lets the maker outlive the right
    // panel.
    const QPointer<RightPanel> right(m_right_panel);
    TempoInfoPanel::setContentViewMaker([right](const QRect& frame, QWidget* panel) -> QWidget* {
        ItemPanels::TempoSettingsHost host;
        // If the right panel is already gone when the view is made, these callbacks stay unset and
        // the host carries only setDefaultTempo.
        if (right) {
            // Reads the guarded pointer afresh on every call. If the right panel is destroyed
            // while the tempo view is open, the getters answer 0 or false and the setters do
            // nothing.
            const auto settings = [right] { return right.data(); };
            host.tempoQNotesPerMinute = [settings] { return settings() ? settings()->getTempoQNotesPerMinute() : 0; };
            host.metronomeVolume = [settings] { return settings() ? settings()->getMetronomeVolume() : 0; };
            host.metronomeState = [settings] { return settings() && settings()->getMetronomeState(); };
            host.dividedTicksState = [settings] { return settings() && settings()->getDividedTicksState(); };
            host.beatMarkersState = [settings] { return settings() && settings()->getBeatMarkersState(); };
            host.setTempoQNotesPerMinute = [settings](int q) {
                if (settings())
                    settings()->setTempoQNotesPerMinute(q);
            };
            host.setMetronomeVolume = [settings](int v) {
                if (settings())
                    settings()->setMetronomeVolume(v);
            };
            host.setMetronomeState = [settings](bool on) {
                if (settings())
                    settings()->setMetronomeState(on);
            };
            host.setDividedTicksState = [settings](bool on) {
                if (settings())
                    settings()->setDividedTicksState(on);
            };
            host.setBeatMarkersState = [settings](bool on) {
                if (settings())
                    settings()->setBeatMarkersState(on);
            };
        }
        // Set outside the check because it goes to the hub and not to the right panel. The hub is
        // looked up on each call, and the cast gives null when none is installed or it is not a
        // CoreHub, so the tempo is then dropped.
        host.setDefaultTempo = [](int tempo) {
            if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()))
                hub->setDefaultTempo(tempo);
        };
        return new TempoInfoView(frame, panel, std::move(host));
    });
    registerPanelFactory(kTempoChangeInfoPanel, [](const PanelSubject& subject) -> QWidget* {
        return subject.item ? new TempoChangeInformationPanel(subject.item) : nullptr;
    });
    const QPointer<CantavoView> view(this);
    registerPanelFactory(kChordPitchesPanel, [view](const PanelSubject& subject) -> QWidget* {
        if (!view || !subject.chord)
            return nullptr;
        // Both callbacks test the view again, since the panel can call them long after the factory
        // ran. With the view gone, the place is a default ChordPlace and no chords are altered.
        return new ChordPitchesPanel(
            subject.chord,
            [view](const CantavoCore::ChordObject* chord) {
                return view ? view->chordPlace(chord) : ItemPanels::ChordPlace{};
            },
            [view](CantavoCore::ChordObject& chord) {
                if (view)
                    view->alterChordsToMatch(chord);
            });
    });
    // Builds one factory per chooser kind. The returned lambda holds its own copies of view and
    // kind, so it stays valid after this method returns and the local chooser is gone.
    const auto chooser = [view](ChordChooserKind kind) {
        return [view, kind](const PanelSubject& subject) -> QWidget* {
            if (!view || !subject.chord)
                return nullptr;
            // The subject's chord is only tested for presence here. The chosen value goes to the
            // view by kind, and openedChordChooser marks the chord's present value separately.
            auto* panel = new ChordChooserPanel(kind, [view, kind](int32_t value) {
                if (!view)
                    return;
                if (kind == ChordChooserKind::Type)
                    view->setChosenChordType(value);
                else if (kind == ChordChooserKind::Root)
                    view->setChosenChordRoot(value);
                else
                    view->setChosenPlayPattern(value);
            });
            return panel;
        };
    };
    registerPanelFactory(kChordTypePanel, chooser(ChordChooserKind::Type));
    registerPanelFactory(kChordRootPanel, chooser(ChordChooserKind::Root));
    registerPanelFactory(kChordPatternPanel, chooser(ChordChooserKind::Pattern));

    // The chord handle's options panel, for the song on screen.
    const QPointer<HeaderView> header(m_notation_header_view);
    HeaderView::setPanelMaker(HeaderView::Panel::ChordInfo, [header](int32_t) -> QWidget* {
        ChordInfoView::Header reach;
        reach.setChordInfoButtonForSoundState = [header](bool sounding) {
            if (header)
                header->setChordInfoButtonForSoundState(sounding);
        };
        reach.showChordTransposePanel = [header] {
            if (header)
                header->showChordTransposePanel();
        };
        // With no current activity every feature counts as available; otherwise the activity
        // decides. It is looked up at each query, so the answer follows a change of activity.
        const auto features = [](int feature) {
            const CantavoCore::Activity* activity = ::GetCurrentActivity();
            return !activity || activity->IsFeatureAvailable(feature);
        };
        // The song is read when the panel is made, not at registration, so each new panel gets the
        // song current at that moment.
        return new ChordInfoPanel(450, ::GetCurrentSong(), std::move(reach), features);
    });

    // The chord choices editor's "Change type": the answer goes to the editor.
    ActivityPanels::SetChordTypeChooser([view](ChordChoicesView* editor) {
        // The chooser may still be open when the editor is destroyed; the guarded pointer then
        // makes a late choice do nothing.
        const QPointer<ChordChoicesView> target(editor);
        auto* panel = new ChordChooserPanel(ChordChooserKind::Type, [target](int32_t type) {
            if (target)
                target->setChosenChordType(type);
        });
        // The rectangle is 250 wide and 320 high with its top at -350, so its bottom edge lies at
        // -30, above the origin ShowAt measures from.
        FloatingPanels::ShowAt(panel, kChordTypePanel, view, QRectF(200, -350, 250, 320));
        panel->hideTitleBarButtons();
        // A missing editor, or one that shows no entry, falls back to type 0 for the mark.
        const CantavoCore::ChordEntry* entry = editor ? editor->shownEntry() : nullptr;
        panel->scrollToCurrent(entry ? entry->chordType : 0);
    });
}

// Undoes registerTempoAndChordPanels by putting an empty maker in each place it filled.
void CantavoView::unregisterTempoAndChordPanels()
{
    TempoInfoPanel::setContentViewMaker({});
    HeaderView::setPanelMaker(HeaderView::Panel::ChordInfo, {});
    ActivityPanels::SetChordTypeChooser({});
    // This list has to match the kinds registered above; one left out would keep its old factory,
    // whose guarded pointer to the view may be null by then.
    for (const char* kind : {kTempoChangeInfoPanel, kChordPitchesPanel, kChordTypePanel, kChordRootPanel,
                             kChordPatternPanel})
        registerPanelFactory(kind, {});
}

// Finishes a chooser once it is open. Panels of other classes fail the cast and are left alone, so
// it can be called for any panel kind.
void CantavoView::openedChordChooser(const char* kind, QWidget* panel, const CantavoCore::ChordObject* chord)
{
    auto* chooser = dynamic_cast<ChordChooserPanel*>(panel);
    if (!chooser)
        return;
    // Wrapping the name makes the comparisons below go by characters; comparing two char pointers
    // would only compare addresses. The kind must not be null.
    const std::string_view name(kind);
    // For kChordRootPanel this picks Root, so the chord's GetRoot value is marked. Any name other
    // than the type and root ones is taken as Pattern, so a new chooser kind needs its own branch
    // here.
    MarkPresentValue(chooser,
                     name == kChordTypePanel   ? ChordChooserKind::Type
                     : name == kChordRootPanel ? ChordChooserKind::Root
                                               : ChordChooserKind::Pattern,
                     chord);
    // Runs even when the chord is null, and matches the editor's type chooser, which hides the
    // same buttons.
    if (name == kChordTypePanel)
        chooser->hideTitleBarButtons();
}
