// The bottom panel's eleven tool palette buttons: each opens and closes its
// palette over the score from the activity's list for it; the text button
// arms the text tool. A button's selected flag marks its palette as open.

#include "app/panes/PanelView.h"

#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"

#include <QSlider>

namespace {

// One row of the button table. The button and its handler are stored as pointers to members, so a
// row belongs to no particular panel; makeToolButtons applies both to the panel it runs on.
struct ButtonSpec {
    OSXButton* PanelView::*button;
    int x;
    const char* image;
    const char* imageOn;
    void (PanelView::*action)();
    const char* tooltip;
};

// The cast gives null when the hub has no such view or one of another type, so callers test the
// result before they use it. The same holds for TheNotationView.
NotationScrollView* ScrollView()
{
    return dynamic_cast<NotationScrollView*>(Cantavo::cantavo()->notationScrollView());
}

NotationView* TheNotationView()
{
    return dynamic_cast<NotationView*>(Cantavo::cantavo()->notationView());
}

// Clears the selected flag and the drawn state together. togglePalette decides by the flag while
// the picture follows the state, so changing just one would leave a lit button whose next click
// opens instead of closes. The pointer must not be null.
void Deselect(OSXButton* button)
{
    button->setSelected(false);
    button->setState(OSXButton::kStateOff);
    button->update();
}

void Select(OSXButton* button)
{
    button->setSelected(true);
    button->setState(OSXButton::kStateOn);
    button->update();
}

} // namespace

// Leaves every list empty and every tool button hidden, so it has to run before setToolsList,
// whose lists it would otherwise wipe, and before showToolButtons. Most methods below use the
// button pointers unchecked and rely on this having run.
void PanelView::makeToolButtons()
{
    for (std::vector<int32_t>& list : m_tool_lists)
        list.clear();
    // The buttons are 36 wide and 45 apart: the text button covers x 60 to 96 and the next starts
    // at 105, which leaves a gap of 9. A further tool needs a row here, a case in toolButton and,
    // if it opens a palette, one in listOf.
    static const ButtonSpec kButtons[] = {
        {&PanelView::text_tool_button, 60, "texttoolbutton.png", "texttoolbuttonon.png",
         &PanelView::textToolButtonPressed, "Text button"},
        {&PanelView::chord_tool_button, 105, "chordtoolbutton.png", "chordtoolbuttonon.png",
         &PanelView::showChordTools, "Chord symbols button"},
        {&PanelView::meter_tool_button, 150, "metertoolbutton.png", "metertoolbuttonon.png",
         &PanelView::showMeterTools, "Meter button"},
        {&PanelView::key_tool_button, 195, "keytoolbutton.png", "keytoolbuttonon.png", &PanelView::showKeyTools,
         "Key button"},
        {&PanelView::clef_tool_button, 240, "cleftoolbutton.png", "cleftoolbuttonon.png", &PanelView::showClefTools,
         "Clef button"},
        {&PanelView::note_rest_tool_button, 285, "noteresttoolbutton.png", "noteresttoolbuttonon.png",
         &PanelView::toggleNoteRestTools, "Note/Rest button"},
        {&PanelView::barline_tool_button, 330, "barlinetoolbutton.png", "barlinetoolbuttonon.png",
         &PanelView::toggleBarlineTools, "Bar line button"},
        {&PanelView::accidentals_tool_button, 375, "accidentalstoolbutton.png", "accidentalstoolbutton.png",
         &PanelView::showAccidentalsTools, "Accidentals button"},
        {&PanelView::misc_symbols_tool_button, 420, "misctoolsbutton.png", "misctoolsbuttonon.png",
         &PanelView::showMiscSymbolTools, "Miscellaneous symbols button"},
        {&PanelView::action_tool_button, 465, "actiontoolbutton.png", "actiontoolbuttonon.png",
         &PanelView::showActionTools, "Action tools button"},
        {&PanelView::articulation_tool_button, 510, "articulationtoolbutton.png", "articulationtoolbuttonon.png",
         &PanelView::showArticulationTools, "Articulation tools button"},
    };
    for (const ButtonSpec& spec : kButtons) {
        OSXButton* button = OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton, m_tool_bar_view);
        button->setGeometry(spec.x, 2, 36, 36);
        button->setOSXButtonType(1);
        button->setButtonImage(Cantavo::getImageByName(spec.image), OSXButton::kStateOff);
        button->setButtonImage(Cantavo::getImageByName(spec.imageOn), OSXButton::kStateOn);
        // The handler is copied out of the row and called on this panel, so a button must not fire
        // once the panel is gone.
        button->addTarget([this, action = spec.action] { (this->*action)(); });
        button->setToolTip(QString::fromUtf8(spec.tooltip));
        button->hide();
        this->*spec.button = button;
    }
}

// ---- lists and buttons by tool set -----------------------------------------------------------

std::vector<int32_t>* PanelView::listOf(int32_t toolSet)
{
    // Both key sets share one list, so filling either replaces the tools of the other. The text
    // tool has no palette and falls through to null. togglePalette and showToolButtons dereference
    // the result, so they may pass only sets that have a case here.
    switch (toolSet) {
    case kToolSetClef: return &m_tool_lists[kClefs];
    case kToolSetKey:
    case kToolSetKeySignature: return &m_tool_lists[kKeys];
    case kToolSetMeter: return &m_tool_lists[kMeters];
    case kToolSetNoteRest: return &m_tool_lists[kNotesRests];
    case kToolSetBarline: return &m_tool_lists[kBarlines];
    case kToolSetMiscSymbol: return &m_tool_lists[kMiscSymbols];
    case kToolSetAccidentals: return &m_tool_lists[kAccidentals];
    case kToolSetAction: return &m_tool_lists[kActions];
    case kToolSetArticulation: return &m_tool_lists[kArticulation];
    case kToolSetChord: return &m_tool_lists[kChords];
    case kToolSetKeyBuilding: return &m_tool_lists[kKeyBuilding];
    default: return nullptr;
    }
}

const std::vector<int32_t>* PanelView::toolList(int32_t toolSet) const
{
    // listOf only takes an address and changes no member, so casting const away modifies nothing,
    // and the caller gets the list back as const. The result is null for a set without a list.
    return const_cast<PanelView*>(this)->listOf(toolSet);
}

OSXButton* PanelView::toolButton(int32_t toolSet) const
{
    // The two key sets answer with the same button. Key building has a list but no button and
    // gives null, while text has a button but no list; code that handles both must check each
    // lookup separately.
    switch (toolSet) {
    case kToolSetClef: return clef_tool_button;
    case kToolSetKey:
    case kToolSetKeySignature: return key_tool_button;
    case kToolSetMeter: return meter_tool_button;
    case kToolSetNoteRest: return note_rest_tool_button;
    case kToolSetBarline: return barline_tool_button;
    case kToolSetMiscSymbol: return misc_symbols_tool_button;
    case kToolSetAccidentals: return accidentals_tool_button;
    case kToolSetAction: return action_tool_button;
    case kToolSetArticulation: return articulation_tool_button;
    case kToolSetChord: return chord_tool_button;
    case kToolSetText: return text_tool_button;
    default: return nullptr;
    }
}

void PanelView::setToolsList(const std::vector<int32_t>& tools, int32_t toolSet)
{
    // The key building list is the panel's own, refilled as its palette opens.
    if (toolSet == kToolSetKeyBuilding)
        return;
    // The contents are copied into the panel's own vector. No palette is opened or rebuilt here;
    // later openings read the new list, and an empty one makes togglePalette open nothing.
    if (std::vector<int32_t>* list = listOf(toolSet))
        *list = tools;
}

void PanelView::setToolButtonHidden(int32_t toolSet, bool hidden)
{
    // Key building has no button to hide, so for this set hidden closes the palette itself and
    // shown opens it.
    if (toolSet == kToolSetKeyBuilding) {
        hidden ? hideKeyBuildingTools() : showKeyBuildingTools();
        return;
    }
    // This set shares its button with kToolSetKey, which alone decides whether the button is
    // visible. Acting on both would let a call for one set undo the call for the other.
    if (toolSet == kToolSetKeySignature)
        return;
    if (OSXButton* button = toolButton(toolSet))
        button->setHidden(hidden);
}

void PanelView::setInfoButtonHidden(bool hidden)
{
    if (m_settings_button)
        m_settings_button->setHidden(hidden);
}

void PanelView::showToolButtons()
{
    m_settings_button->show();
    // A button with an empty list is left as it is, not hidden, so it stays out of sight only if
    // it was hidden before. The list is dereferenced, which is why the text button is shown
    // separately below.
    auto showWithList = [this](int32_t toolSet) {
        if (!listOf(toolSet)->empty())
            toolButton(toolSet)->show();
    };
    for (int32_t toolSet : {kToolSetClef, kToolSetKey, kToolSetMeter, kToolSetNoteRest, kToolSetBarline,
                            kToolSetAccidentals, kToolSetMiscSymbol, kToolSetAction})
        showWithList(toolSet);
    text_tool_button->show();
    showWithList(kToolSetChord);
    showWithList(kToolSetArticulation);
    setZoomSliderHidden(false);
    showKeyboardOctaveControl();
}

void PanelView::hideToolButtons()
{
    // The loop counts through the enum and dereferences each result, so each value from
    // kToolSetClef to kToolSetText needs a button in toolButton. Lists and selected flags are left
    // alone, and no palette is removed by the loop.
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetText; ++toolSet)
        toolButton(toolSet)->hide();
    setZoomSliderHidden(true);
    hideKeyboardOctaveControl();
    hideTitleTabView();
}

// ---- palettes -----------------------------------------------------------------------------------

QRect PanelView::paletteFrame(int32_t toolSet) const
{
    // Two frames depend on the panel's width. At 1000 the note and rest palette starts at x 500,
    // the middle, while the bar line palette starts at 400 and, being 200 wide, is centred on it.
    // Sets without a case, such as chords, get the default frame.
    const int wp = width();
    switch (toolSet) {
    case kToolSetClef: return QRect(50, 160, 200, 300);
    case kToolSetKey:
    case kToolSetKeySignature:
    case kToolSetKeyBuilding: return QRect(0, 300, 200, 400);
    case kToolSetMeter: return QRect(50, 200, 200, 300);
    case kToolSetNoteRest: return QRect(static_cast<int>(wp * 0.5), 80, 200, 300);
    case kToolSetBarline: return QRect(static_cast<int>(wp * 0.5 - 100), 120, 200, 300);
    case kToolSetMiscSymbol: return QRect(50, 240, 200, 300);
    case kToolSetAccidentals: return QRect(100, 300, 400, 300);
    default: return QRect(50, 200, 200, 300);
    }
}

void PanelView::openPalette(int32_t toolSet, const std::vector<int32_t>& list)
{
    // Only the palette is made here. Callers first remove any earlier palette of the set or know
    // there is none, and they light the button themselves, since key building has none.
    const QRect frame = paletteFrame(toolSet);
    ::CreateToolsPalette(&list, toolSet, Platform::MakeCGRect(frame.x(), frame.y(), frame.width(), frame.height()));
}

// The common click handler. A selected button means close: the palette goes and the button is
// cleared. Otherwise the palette opens and the button is lit. The two flags say whether closing
// drops the tool picked from this palette, and whether opening drops the current tool.
void PanelView::togglePalette(int32_t toolSet, OSXButton* button, bool unselectOnClose, bool unselectOnOpen)
{
    if (button->selected()) {
        if (unselectOnClose)
            ::UnselectToolForPalette(toolSet);
        ::RemoveToolsPalette(toolSet);
        Deselect(button);
        return;
    }
    // On opening, a leftover palette of the same set is removed first even though the button is
    // off, so a second one is not stacked on it.
    if (unselectOnOpen)
        ::UnselectCurrentTool();
    ::RemoveToolsPalette(toolSet);
    const std::vector<int32_t>& list = *listOf(toolSet);
    if (list.empty()) {
        // The momentary button shows no palette and stays off.
        Deselect(button);
        return;
    }
    // The button is lit only after the list is known to hold tools, so a set with nothing to offer
    // never looks open.
    openPalette(toolSet, list);
    Select(button);
}

void PanelView::showClefTools() { togglePalette(kToolSetClef, clef_tool_button, true, true); }
// The key button serves whichever set setKeyToolsID chose last. The same id is used to open and to
// close, so it must not change while the palette is open without the clean-up done there.
void PanelView::showKeyTools() { togglePalette(m_key_tools_id, key_tool_button, true, true); }
void PanelView::showMeterTools() { togglePalette(kToolSetMeter, meter_tool_button, true, true); }
void PanelView::toggleNoteRestTools() { togglePalette(kToolSetNoteRest, note_rest_tool_button, true, true); }
void PanelView::toggleBarlineTools() { togglePalette(kToolSetBarline, barline_tool_button, true, true); }
void PanelView::showMiscSymbolTools() { togglePalette(kToolSetMiscSymbol, misc_symbols_tool_button, true, true); }
void PanelView::showChordTools() { togglePalette(kToolSetChord, chord_tool_button, true, true); }
// An armed note tool stays armed while accidentals are picked for it.
void PanelView::showAccidentalsTools() { togglePalette(kToolSetAccidentals, accidentals_tool_button, true, false); }
// Opening drops the current tool, but closing keeps the chosen action. Articulations, next, keep
// the tool both ways.
void PanelView::showActionTools() { togglePalette(kToolSetAction, action_tool_button, false, true); }
void PanelView::showArticulationTools()
{
    togglePalette(kToolSetArticulation, articulation_tool_button, false, false);
}

// Unlike toggleNoteRestTools this ignores the selected flag: a call while the palette is open
// removes it and opens it afresh from the current list.
void PanelView::showNoteRestTools()
{
    ::UnselectCurrentTool();
    ::RemoveToolsPalette(kToolSetNoteRest);
    const std::vector<int32_t>& list = m_tool_lists[kNotesRests];
    if (list.empty())
        return;
    openPalette(kToolSetNoteRest, list);
    Select(note_rest_tool_button);
}

void PanelView::showBarlineTools()
{
    const std::vector<int32_t>& list = m_tool_lists[kBarlines];
    if (list.empty())
        return;
    openPalette(kToolSetBarline, list);
    Select(barline_tool_button);
}

void PanelView::showKeyBuildingTools()
{
    std::vector<int32_t>& list = m_tool_lists[kKeyBuilding];
    // Refilled on each opening with just the sharp and the flat, so the list is never empty and
    // needs no test. No button is lit, so nothing in the panel records that this palette is open.
    list = {kToolSharpSymbol, kToolFlatSymbol};
    ::UnselectCurrentTool();
    ::RemoveToolsPalette(kToolSetKeyBuilding);
    openPalette(kToolSetKeyBuilding, list);
}

void PanelView::hideKeyBuildingTools()
{
    ::UnselectCurrentTool();
    ::RemoveToolsPalette(kToolSetKeyBuilding);
}

void PanelView::showToolPalette(int32_t toolSet)
{
    // Notes and bar lines open whatever their button's flag says. The other cases go through
    // togglePalette, so a call while such a button is selected closes its palette.
    switch (toolSet) {
    case kToolSetClef: showClefTools(); break;
    case kToolSetKey:
    case kToolSetKeySignature: showKeyTools(); break;
    case kToolSetMeter: showMeterTools(); break;
    case kToolSetNoteRest: showNoteRestTools(); break;
    case kToolSetBarline: showBarlineTools(); break;
    case kToolSetMiscSymbol: showMiscSymbolTools(); break;
    case kToolSetAccidentals: showAccidentalsTools(); break;
    case kToolSetAction: showActionTools(); break;
    case kToolSetArticulation: showArticulationTools(); break;
    case kToolSetChord: showChordTools(); break;
    default: break;
    }
}

void PanelView::hideToolPalette(int32_t toolSet)
{
    ::UnselectToolForPalette(toolSet);
    ::RemoveToolsPalette(toolSet);
    // Sets outside this range, such as key building, may have no button, and Deselect would then
    // use a null pointer. Their palette is still removed above.
    if (toolSet >= kToolSetClef && toolSet <= kToolSetChord)
        Deselect(toolButton(toolSet));
}

void PanelView::removeAllToolPaletttes()
{
    // Both key sets are listed because the one button can have opened either, and key building
    // because no button would reveal it.
    for (int32_t toolSet : {kToolSetClef, kToolSetKey, kToolSetKeySignature, kToolSetMeter, kToolSetNoteRest,
                            kToolSetBarline, kToolSetMiscSymbol, kToolSetAccidentals, kToolSetAction,
                            kToolSetArticulation, kToolSetChord, kToolSetKeyBuilding})
        ::RemoveToolsPalette(toolSet);
    // A lit button stands for an open palette: with every palette gone, none
    // stays lit (and the next click opens its palette, not closes nothing).
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetChord; ++toolSet)
        Deselect(toolButton(toolSet));
}

void PanelView::unselectToolButton(int32_t toolSet)
{
    // Label lies inside the range but has no case in toolButton, so it is turned away before
    // Deselect can receive null.
    if (toolSet < kToolSetClef || toolSet > kToolSetKeySignature || toolSet == kToolSetLabel)
        return;
    // The view must also stop waiting for a click that places text, or the tool would stay armed
    // behind an unlit button.
    if (toolSet == kToolSetText)
        if (NotationView* notation = TheNotationView())
            notation->setWaitingForTextLocation(false);
    Deselect(toolButton(toolSet));
    if (NotationScrollView* scroll = ScrollView())
        scroll->setAppropriateCursor();
}

void PanelView::unselectToolButtons()
{
    // Clears the buttons only. No palette is removed, so a caller that wants them closed as well
    // uses removeAllToolPaletttes.
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetText; ++toolSet)
        Deselect(toolButton(toolSet));
}

void PanelView::setKeyToolsID(int32_t toolSet)
{
    // The old palette is closed before the id changes: showKeyTools closes by m_key_tools_id, so
    // afterwards the button could no longer reach it. Setting the same id again keeps an open
    // palette.
    if (toolSet != m_key_tools_id) {
        ::UnselectToolForPalette(m_key_tools_id);
        ::RemoveToolsPalette(m_key_tools_id);
        Deselect(key_tool_button);
    }
    m_key_tools_id = toolSet;
}

bool PanelView::toolsShowing(int32_t toolSet) const
{
    // Accidentals count as showing while either their own or the miscellaneous symbols button is
    // selected. Articulations and text answer false whatever their buttons show, and a set without
    // a button gives false through the null test.
    switch (toolSet) {
    case kToolSetAccidentals: return accidentals_tool_button->selected() || misc_symbols_tool_button->selected();
    case kToolSetArticulation:
    case kToolSetText: return false;
    default: {
        OSXButton* button = toolButton(toolSet);
        return button && button->selected();
    }
    }
}

bool PanelView::chordToolsShowing() const
{
    return chord_tool_button->selected();
}

// ---- the text tool ------------------------------------------------------------------------------

void PanelView::textToolButtonPressed()
{
    NotationView* notation = TheNotationView();
    NotationScrollView* scroll = ScrollView();
    CantavoCore::Song* song = ::GetCurrentSong();
    // Whether the tool is armed is read from the notation view, not from the button's flag.
    // Disarming undoes the view, the button, the song and the cursor in turn, and still works when
    // no song is open.
    if (notation && notation->waitingForTextLocation()) {
        notation->setWaitingForTextLocation(false);
        Deselect(text_tool_button);
        if (song) {
            song->SetTextPlacementMode(false);
            song->Refresh();
        }
        if (scroll)
            scroll->setAppropriateCursor();
        return;
    }
    // Tested before anything is armed, so without a song neither the cursor nor the view's waiting
    // state changes.
    if (!song) {
        // The momentary button keeps nothing lit without a song to type into.
        Deselect(text_tool_button);
        return;
    }
    if (scroll)
        scroll->setCursor(QCursor(Qt::IBeamCursor));
    if (notation)
        notation->setWaitingForTextLocation(true);
    Select(text_tool_button);
    song->SetTextPlacementMode(true);
    song->Refresh();
}
