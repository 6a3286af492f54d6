// The main view's floating panels and the overlays it shows over the score:
// the item panels and chord choosers with their results, the find-passage,
// score, ideas, library and help panels, the choice boxes and message box,
// the small message strip, the message panel and the beat counter.

#include "app/CantavoView.h"

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "app/panes/HeaderView.h"
#include "app/widgets/BeatCounterView.h"
#include "app/widgets/MessagePanel.h"
#include "app/widgets/OSXWebView.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "counterpoint/markers/ErrorView.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/ui/FindPassagePanel.h"
#include "notation/ui/NotationScrollView.h"
#include "panels/items/TempoControllers.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/TempoInfoPanel.h"
#include "ui/widgets/ViewTag.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// A kind without a row here still opens: PanelRect gives it 400 by 300.
struct PanelSize {
    const char* kind;
    int width, height;
};

// Every floating panel's content size.
constexpr PanelSize kPanelSizes[] = {
    {CantavoView::kNoteInfoPanel, 600, 575},        {CantavoView::kClefInfoPanel, 600, 350},
    {CantavoView::kBarInfoPanel, 600, 600},         {CantavoView::kRestInfoPanel, 600, 500},
    {CantavoView::kMeterInfoPanel, 600, 500},       {CantavoView::kKeySignatureInfoPanel, 600, 265},
    {CantavoView::kTextInfoPanel, 600, 550},        {CantavoView::kTempoChangeInfoPanel, 600, 350},
    {CantavoView::kFermataInfoPanel, 600, 350},     {CantavoView::kSymbolInfoPanel, 500, 170},
    {CantavoView::kTieInfoPanel, 500, 200},         {CantavoView::kSlurInfoPanel, 500, 200},
    {CantavoView::kTupletInfoPanel, 400, 300},      {CantavoView::kCustomKeyEditPanel, 400, 400},
    {CantavoView::kScoreInfoPanel, 600, 500},       {CantavoView::kIdeasPanel, 620, 500},
    {CantavoView::kChordPitchesPanel, 400, 250},    {CantavoView::kChordTypePanel, 250, 320},
    {CantavoView::kChordRootPanel, 300, 340},       {CantavoView::kChordPatternPanel, 400, 300},
    {CantavoView::kMusicLibraryBrowser, 400, 500},  {CantavoView::kScoreTransposePanel, 500, 300},
};

// The panels closeAllInfoPanels closes; closeAllOpenPanels closes these and the rest.
constexpr const char* kInfoPanels[] = {
    CantavoView::kChordPatternPanel, CantavoView::kChordRootPanel,   CantavoView::kChordTypePanel,
    CantavoView::kChordPitchesPanel, CantavoView::kNoteInfoPanel,    CantavoView::kBarInfoPanel,
    CantavoView::kRestInfoPanel,     CantavoView::kMeterInfoPanel,   CantavoView::kTextInfoPanel,
    CantavoView::kTempoChangeInfoPanel, CantavoView::kSymbolInfoPanel, CantavoView::kSlurInfoPanel,
    CantavoView::kTieInfoPanel,      CantavoView::kFermataInfoPanel, CantavoView::kTupletInfoPanel,
    CantavoView::kCustomKeyEditPanel, CantavoView::kKeySignatureInfoPanel, CantavoView::kClefInfoPanel,
};
constexpr const char* kOtherPanels[] = {
    CantavoView::kInstructionsPanel, CantavoView::kTextbookPanel, CantavoView::kIdeasPanel,
    CantavoView::kMusicLibraryBrowser,
};
// The panels of the whole song that the main view opens (the score header
// closes its own).
constexpr const char* kSongPanels[] = {
    CantavoView::kScoreInfoPanel,
    CantavoView::kScoreTransposePanel,
    TempoInfoPanel::kPanelKind,
};

// One table serves all views. As a local static it is built on the first call, so makers can be
// registered at any time, even while other statics are being set up.
std::map<std::string, CantavoView::PanelFactory>& Factories()
{
    static std::map<std::string, CantavoView::PanelFactory> factories;
    return factories;
}

// The content rectangle of every panel of the recipe: (200, -350) from the
// screen's bottom-left corner.
QRectF PanelRect(const char* kind)
{
    // Kinds are compared by their text, not by address, so an equal string from elsewhere finds
    // its row too. The kind must not be null.
    for (const PanelSize& size : kPanelSizes)
        if (std::string_view(size.kind) == kind)
            return QRectF(200, -350, size.width, size.height);
    return QRectF(200, -350, 400, 300);
}

// Does nothing when no panel of the kind is open.
void ClosePanel(const char* kind)
{
    if (QWidget* panel = FloatingPanels::OpenPanel(kind))
        panel->close();
}

// Opens the kind's panel for the subject through its factory; without one, nothing.
QWidget* OpenPanel(CantavoView* view, const char* kind, const CantavoView::PanelSubject& subject)
{
    // A missing entry and an empty function both count as no maker; calling an empty std::function
    // would throw.
    const auto it = Factories().find(kind);
    if (it == Factories().end() || !it->second)
        return nullptr;
    // The maker may still refuse the subject by returning null, and then nothing is placed or
    // shown.
    QWidget* panel = it->second(subject);
    if (!panel)
        return nullptr;
    FloatingPanels::ShowAt(panel, kind, view, PanelRect(kind));
    return panel;
}

// Compares addresses and never looks inside the chord it is given, so it can be asked about a
// pointer whose chord may already be freed. A null head is an empty chain.
bool InChain(const CantavoCore::ChordObject* head, const CantavoCore::ChordObject* chord)
{
    for (const CantavoCore::ChordObject* c = head; c; c = c->next)
        if (c == chord)
            return true;
    return false;
}

// Walks the activity's chords by index until one comes back null. Like InChain it only compares
// the address, so a stale pointer may be asked about.
bool InPalette(const CantavoCore::Activity* activity, const CantavoCore::ChordObject* chord)
{
    if (!activity)
        return false;
    for (int32_t i = 0; const CantavoCore::ChordObject* c = activity->GetChordObject(i); ++i)
        if (c == chord)
            return true;
    return false;
}

} // namespace

// ---- the panel table ------------------------------------------------------------------------------

void CantavoView::registerPanelFactory(const std::string& kind, PanelFactory factory)
{
    // Registering an empty function takes the kind out of the table, which keeps hasPanelFactory
    // truthful.
    if (factory)
        Factories()[kind] = std::move(factory);
    else
        Factories().erase(kind);
}

bool CantavoView::hasPanelFactory(const std::string& kind) { return Factories().count(kind) != 0; }

// Only looks up a panel that is already open; unlike the local function OpenPanel it makes none.
QWidget* CantavoView::openPanel(const std::string& kind) { return FloatingPanels::OpenPanel(kind); }

// ---- item panels ----------------------------------------------------------------------------------

void CantavoView::showInfoForNoteItem(CantavoCore::StaffItem* note)
{
    if (!note)
        return;
    // The part of the note the last click hit picks the panel.
    if (auto* hit = dynamic_cast<CantavoCore::StaffItemNote*>(note)) {
        // The order decides when several parts are marked as hit: the tie comes before the slur,
        // and the slur before the tuplet.
        if (hit->Tie().tieSelected || hit->Rare().hitParts[CantavoCore::kHitTie]) {
            showTieInfoForNoteItem(note);
            return;
        }
        if (hit->Rare().hitParts[CantavoCore::kHitSlurSelected]) {
            showSlurInfoForNoteItem(note);
            return;
        }
        // A tuplet hit on a note that has no tuplet object falls through to the note's own panel.
        if (hit->Rare().hitParts[CantavoCore::kHitTuplet]) {
            if (CantavoCore::Tuplet* tuplet = note->GetTupletObject()) {
                showInfoForTuplet(tuplet);
                return;
            }
        }
    }
    // Items that are not a StaffItemNote come straight here too, since the cast above gives null
    // for them.
    showInfoForItem(kNoteInfoPanel, note);
}

// The subject's first four members are item, tuplet, chord and song, in that order. A call fills
// the one its panel is about and leaves the others null.
void CantavoView::showInfoForItem(const char* kind, CantavoCore::StaffItem* item)
{
    if (item)
        OpenPanel(this, kind, PanelSubject{item, nullptr, nullptr, nullptr});
}

void CantavoView::showInfoForTuplet(CantavoCore::Tuplet* tuplet)
{
    if (tuplet)
        OpenPanel(this, kTupletInfoPanel, PanelSubject{nullptr, tuplet, nullptr, nullptr});
}

void CantavoView::showInfoForTextView(TextEditorHandle editor)
{
    if (!editor)
        return;
    // The editor is not among the four members the other calls fill by position, so it is set by
    // name.
    PanelSubject subject;
    subject.textView = editor;
    OpenPanel(this, kTextInfoPanel, subject);
}

void CantavoView::showInfoForScore()
{
    // The current song may be null here; it is handed on as it is, and the maker decides.
    OpenPanel(this, kScoreInfoPanel, PanelSubject{nullptr, nullptr, nullptr, ::GetCurrentSong()});
}

QWidget* CantavoView::findPassage()
{
    // This panel does not go through the maker table. It is built on every call, given the song
    // before it is shown, and has its own rectangle instead of a row in kPanelSizes.
    auto* panel = new FindPassagePanel(FloatingPanels::PanelParent(this));
    panel->configureForSong(::GetCurrentSong());
    FloatingPanels::ShowAt(panel, kFindPassagePanel, this, QRectF(300, -300, 600, 330));
    return panel;
}

void CantavoView::showIdeasPanel() { OpenPanel(this, kIdeasPanel, PanelSubject{}); }

void CantavoView::showMusicLibraryBrowser()
{
    // Without a registered maker there is no window to name.
    if (QWidget* browser = OpenPanel(this, kMusicLibraryBrowser, PanelSubject{}))
        browser->setWindowTitle(QStringLiteral("Music Library"));
}

// The song is the caller's choice, not necessarily the current one as in showInfoForScore.
void CantavoView::showScoreTransposePanel(CantavoCore::Song* song)
{
    OpenPanel(this, kScoreTransposePanel, PanelSubject{nullptr, nullptr, nullptr, song});
}

// ---- chord choosers -------------------------------------------------------------------------------

void CantavoView::showChordChooser(const char* kind, CantavoCore::ChordObject* chord)
{
    if (!chord)
        return;
    // Remembered before the chooser opens, because the chosen value comes back later through the
    // setChosen methods, which take no chord and ask chordToAlter for it. A null chord leaves the
    // earlier one in place.
    m_chord_to_alter = chord;
    openedChordChooser(kind, OpenPanel(this, kind, PanelSubject{nullptr, nullptr, chord, nullptr}), chord);
}

// There are three answers: found with a song for a chord of the current song, found without a song
// for one of the activity's palette, and not found. Callers tell song from palette by the song
// member, so test found first where the difference between palette and nowhere matters.
ItemPanels::ChordPlace CantavoView::chordPlace(const CantavoCore::ChordObject* chord) const
{
    if (!chord)
        return {};
    CantavoCore::Song* song = ::GetCurrentSong();
    if (song && InChain(song->chords.firstChord, chord))
        return {true, song};
    return {InPalette(::GetCurrentActivity(), chord), nullptr};
}

CantavoCore::ChordObject* CantavoView::chordToAlter() const
{
    // The remembered chord may have been deleted since its chooser opened. It is handed out only
    // while it still stands in the current song or the palette, and the check itself reads nothing
    // from it.
    return chordPlace(m_chord_to_alter).found ? m_chord_to_alter : nullptr;
}

namespace {

// Every selected chord symbol of the current song takes the tool's value;
// the song is left unsaved when any changed.
void ApplyToSelectedChords(int16_t kind, int32_t value)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    // The flag is put aside and cleared so that after the tool has run it tells about this change
    // alone. If it was 1 and the tool changes nothing, it reads 0, unsaved stays as it was, and
    // the last line brings the 1 back.
    const uint8_t changedBefore = song->changed;
    song->changed = 0;
    // The kinds used here are 1 for the root, 2 for the type and 3 for the play pattern. The value
    // is narrowed to 16 bits.
    song->ApplyChordToolToSelection(kind, static_cast<int16_t>(value));
    if (song->changed)
        song->unsaved = 1;
    song->changed = static_cast<uint8_t>(song->changed | changedBefore);
}

} // namespace

// The pattern goes to three places: the song's default, the chooser's chord and the selected
// chords. Unlike root and type, it is set directly on the chooser's chord even when that chord
// belongs to the song.
void CantavoView::setChosenPlayPattern(int32_t pattern)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    // Compared first, so choosing the pattern that is already the default does not by itself mark
    // the song unsaved.
    if (song && song->chords.defaultPlayPattern != pattern) {
        song->chords.defaultPlayPattern = static_cast<uint16_t>(pattern);
        song->unsaved = 1;
    }
    if (CantavoCore::ChordObject* chord = chordToAlter()) {
        chord->SetPlayPattern(static_cast<uint16_t>(pattern));
        // A palette chord has no song in its place, so there is nothing to mark unsaved for it.
        if (const ItemPanels::ChordPlace place = chordPlace(chord); place.song)
            place.song->unsaved = 1;
    }
    ApplyToSelectedChords(3, pattern);
}

void CantavoView::setChosenChordRoot(int32_t pitch)
{
    CantavoCore::ChordObject* chord = chordToAlter();
    // A chord of the activity's palette changes itself; a song's chord only
    // through the song's selection.
    if (chord && !chordPlace(chord).song) {
        chord->SetRoot(pitch);
        // The palette is formed anew after the chord has its new root, so that it is built from
        // the new value.
        ReformChordPalette();
    }
    // Runs in both cases: selected chords of the song take the root even when the chooser was
    // opened for a palette chord or its chord is gone.
    ApplyToSelectedChords(1, pitch);
}

void CantavoView::setChosenChordType(int32_t type)
{
    CantavoCore::ChordObject* chord = chordToAlter();
    // The same split as for the root: only a palette chord is changed directly, and the song's
    // chords change through the selection below.
    if (chord && !chordPlace(chord).song) {
        chord->SetType(type);
        ReformChordPalette();
    }
    ApplyToSelectedChords(2, type);
}

void CantavoView::alterChosenChordsToMatch(const CantavoCore::ChordObject& model)
{
    CantavoCore::ChordObject* chord = chordToAlter();
    if (!chord)
        return;
    // The place of the chooser's chord decides what happens. In a song, the selected chords take
    // the model, and the song is marked unsaved without asking whether any of them differed.
    const ItemPanels::ChordPlace place = chordPlace(chord);
    if (!place.song) {
        ReformChordPalette();
        return;
    }
    place.song->AlterSelectedChordsToMatch(model);
    place.song->unsaved = 1;
}

void CantavoView::alterChordsToMatch(CantavoCore::ChordObject& chord)
{
    // Here the chord is its own model and need not be the one a chooser was opened for. One that
    // stands neither in the song nor in the palette changes nothing.
    const ItemPanels::ChordPlace place = chordPlace(&chord);
    if (!place.found)
        return;
    // The palette's chord already holds the values to match, so only the palette has to be formed
    // again.
    if (!place.song) {
        ReformChordPalette();
        return;
    }
    place.song->AlterSelectedChordsToMatch(chord);
    place.song->unsaved = 1;
}

// ---- closing --------------------------------------------------------------------------------------

void CantavoView::closeAllInfoPanels()
{
    for (const char* kind : kInfoPanels)
        ClosePanel(kind);
    // What the choosers edited may be freed now: it is never looked at again.
    m_chord_to_alter = nullptr;
}

void CantavoView::closeSongPanels()
{
    for (const char* kind : kSongPanels)
        ClosePanel(kind);
    // The header view may not exist yet or any more; its panels are not in kSongPanels.
    if (m_notation_header_view)
        m_notation_header_view->closeSongPanels();
}

void CantavoView::closeAllOpenPanels()
{
    // This step also forgets the chord the choosers were altering, so later results reach no chord
    // through chordToAlter.
    closeAllInfoPanels();
    closeSongPanels();
    for (const char* kind : kOtherPanels)
        ClosePanel(kind);
}

void CantavoView::closeTextInfoPanels() { ClosePanel(kTextInfoPanel); }

void CantavoView::closeMusicLibraryBrowser() { ClosePanel(kMusicLibraryBrowser); }

// ---- help panels ----------------------------------------------------------------------------------

namespace {

// The content is loaded by the given function before the panel is shown. That function is called
// at once and not kept, so the callers' lambdas may hold references to their own arguments.
OSXWebView* ShowHelpPanel(CantavoView* view, const char* kind, const QRectF& content,
                          const std::function<void(OSXWebView*)>& open)
{
    auto* panel = new OSXWebView(FloatingPanels::PanelParent(view));
    open(panel);
    FloatingPanels::ShowAt(panel, kind, view, content);
    return panel;
}

} // namespace

OSXWebView* CantavoView::showInstructions()
{
    return ShowHelpPanel(this, kInstructionsPanel, QRectF(50, -600, 750, 600),
                         [](OSXWebView* panel) { panel->openMelvaneInstructions(); });
}

OSXWebView* CantavoView::showInstructions(const QString& page)
{
    return ShowHelpPanel(this, kInstructionsPanel, QRectF(50, -500, 600, 500),
                         [&page](OSXWebView* panel) { panel->showHTML(page); });
}

OSXWebView* CantavoView::showTextbook(const QString& page, const QString& anchor)
{
    return ShowHelpPanel(this, kTextbookPanel, QRectF(0, -830, 1100, 830),
                         [&](OSXWebView* panel) { panel->openTamselPrimer(page, anchor); });
}

// ---- choice boxes and message box ----------------------------------------------------------------

namespace {

// The size follows from the number of boxes. Five boxes give (5 + 3) / 4 = 2 rows, so 574 by 240;
// three give one row, 564 by 180; twenty or more stop at five rows, 420 high. No boxes give 574 by
// 180.
QSize ChoiceBoxesSize(qsizetype n)
{
    if (n < 1)
        return QSize(574, 180);
    const int width = n <= 3 ? 564 : 574;
    // 60 more for each row of four; the panel lays out five rows at most.
    const int rows = static_cast<int>(std::min<qsizetype>((n + 3) / 4, 5));
    const int height = rows <= 1 ? 180 : 180 + 60 * (rows - 1);
    return QSize(width, height);
}

} // namespace

ChoiceBoxesView* CantavoView::createChoiceBoxes(const QStringList& labels)
{
    // The earlier panel is let go first, so the view holds one panel at a time.
    removeChoiceBoxes();
    // The activity keeps no place of its own for the panel yet: the default one.
    const QPointF origin(100, 400);
    const QSize size = ChoiceBoxesSize(labels.size());
    auto* boxes = new ChoiceBoxesView(QRect(origin.toPoint(), size), m_scroll_view);
    boxes->setBoxTag(1824);
    boxes->initLabels(labels);
    // Stays hidden until showChoiceBoxes, which also enables the boxes.
    boxes->hide();
    m_choice_boxes_view = boxes;
    // The origin is the place asked for, and placed is where the panel was last put. Both must
    // equal its real position here, or placeChoiceBoxes would take the new panel for one the user
    // dragged. The view's pointer is set first because placeChoiceBoxes works on that.
    m_choice_boxes_origin = m_choice_boxes_placed = origin.toPoint();
    placeChoiceBoxes();
    return boxes;
}

// The same for callers with wide strings, who get no pointer back.
void CantavoView::CreateChoiceBoxes(const std::vector<std::wstring>& names)
{
    QStringList labels;
    for (const std::wstring& name : names)
        labels << QString::fromStdWString(name);
    createChoiceBoxes(labels);
}

namespace {

// A shown overlay over the score, above the palettes and the score's other views.
template <class View>
View* MakeOverlay(const QRect& frame, QWidget* parent)
{
    // The view needs a constructor taking a frame and a parent. The parent owns the overlay, and
    // raising it puts it on top of the siblings present at that moment.
    auto* overlay = new View(frame, parent);
    overlay->show();
    overlay->raise();
    return overlay;
}

} // namespace

void CantavoView::showMessage(const QString& text)
{
    // A panel already held is reused, so a message can become the title above a question's boxes.
    // Only a new one is shown here; a held one that is hidden stays hidden until showChoiceBoxes.
    if (!m_choice_boxes_view) {
        m_choice_boxes_view = MakeOverlay<ChoiceBoxesView>(QRect(0, 0, 600, 110), m_scroll_view);
        m_choice_boxes_origin = m_choice_boxes_placed = QPoint(0, 0);
    }
    m_choice_boxes_view->setTitle(text);
    placeChoiceBoxes();
}

void CantavoView::showPracticeMaterialsButton()
{
    // Used only when no panel is held; an existing one keeps its place and size and just gains the
    // button.
    if (!m_choice_boxes_view) {
        m_choice_boxes_view = MakeOverlay<ChoiceBoxesView>(QRect(60, 56, 600, 120), m_scroll_view);
        m_choice_boxes_origin = m_choice_boxes_placed = QPoint(60, 56);
    }
    m_choice_boxes_view->setPracticeMaterialsHidden(false);
}

void CantavoView::hidePracticeMaterialsButton()
{
    // Even hiding the button makes a panel when there is none, so one is held after either call.
    if (!m_choice_boxes_view) {
        m_choice_boxes_view = MakeOverlay<ChoiceBoxesView>(QRect(60, 56, 600, 120), m_scroll_view);
        m_choice_boxes_origin = m_choice_boxes_placed = QPoint(60, 56);
    }
    m_choice_boxes_view->setPracticeMaterialsHidden(true);
}

void CantavoView::setMessageBoxPosition(const QPointF& origin)
{
    // A held panel is moved and keeps its size; 600 by 120 is for a new one only.
    if (m_choice_boxes_view)
        m_choice_boxes_view->move(origin.toPoint());
    else
        m_choice_boxes_view = MakeOverlay<ChoiceBoxesView>(QRect(origin.toPoint(), QSize(600, 120)), m_scroll_view);
    // Both places are updated before placing. Otherwise the move just made would look like the
    // user's drag, and the panel would no longer keep clear of the staves.
    m_choice_boxes_origin = m_choice_boxes_placed = origin.toPoint();
    placeChoiceBoxes();
}

// The band is in the scroll view's coordinates, like the panel's own position, and spans the full
// viewport width. It is an empty rectangle when there is no song, no staff or no scroll view, and
// callers test that with isValid.
QRect CantavoView::stavesBand() const
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song || song->staves.empty() || !m_scroll_view)
        return QRect();
    // Positions grow downwards, so the highest staff has the smallest value. The staves need not
    // be in order of height.
    double highest = song->staves.front()->yPosition;
    double lowest = highest;
    for (const CantavoCore::Staff* staff : song->staves) {
        highest = std::min<double>(highest, staff->yPosition);
        lowest = std::max<double>(lowest, staff->yPosition);
    }
    // From a ledger line above the top staff's top line to one below the
    // lowest staff's bottom line, in the frame's coordinates, as the staves'
    // header controls are placed; above it the chord row, where the song
    // shows one.
    constexpr double kLedgerRoom = 24;
    // With one staff at 200, the top is 200 - 91 - 24 = 85 and the bottom is 200 - 43 + 24 = 181.
    double top = highest - 91 - kLedgerRoom;
    const double bottom = lowest - 43 + kLedgerRoom;
    // The chord row can only lift the top; when it lies lower than the staff's own limit, min
    // keeps that limit.
    if (song->chords.firstChord || song->IsChordRowAsked())
        top = std::min<double>(top, song->chords.chordLineY - song->chords.chordFontSize - kLedgerRoom);
    const double page = song->GetCurrentPageTop();
    const double scrolled = ::DocumentVisibleRect().origin.y;
    const double zoom = ::GetZoomFactor();
    const QRect area = m_scroll_view->viewport()->geometry();
    // The top is rounded down and the bottom up, so the band never loses a partly covered row. At
    // zoom 1.5, with no page offset or scrolling, 85 and 181 become 127 and 272, a height of 145.
    const int y0 = area.top() + static_cast<int>(std::floor((top + page - scrolled) * zoom));
    const int y1 = area.top() + static_cast<int>(std::ceil((bottom + page - scrolled) * zoom));
    return QRect(area.left(), y0, area.width(), std::max(0, y1 - y0));
}

std::vector<QRect> CantavoView::errorMarkerFrames() const
{
    // The search takes in all descendants, at whatever depth. Each marker's corner therefore goes
    // through global coordinates to reach those of the scroll view, where it can be compared with
    // the panel.
    std::vector<QRect> frames;
    if (!m_scroll_view)
        return frames;
    // The markers' class has no meta-object of its own: found by their type.
    for (const QWidget* child : findChildren<QWidget*>())
        if (const auto* marker = dynamic_cast<const ErrorView*>(child); marker && marker->isVisible())
            frames.emplace_back(m_scroll_view->mapFromGlobal(marker->mapToGlobal(QPoint(0, 0))), marker->size());
    return frames;
}

void CantavoView::placeChoiceBoxes()
{
    ChoiceBoxesView* boxes = m_choice_boxes_view.data();
    if (!boxes || !m_scroll_view)
        return;
    // The scroll bars stand over the same corner of the score: the panel
    // keeps to the visible part, lifted or moved left as far as it must and
    // never above or left of it. A panel the user dragged keeps its place
    // while it fits.
    const bool dragged = boxes->pos() != m_choice_boxes_placed;
    // A drag is noticed only by the panel no longer being where it was last put. From then on its
    // own position is what it asks for.
    const QPoint wanted = dragged ? boxes->pos() : m_choice_boxes_origin;
    const QRect area = m_scroll_view->viewport()->geometry();
    const QSize size = boxes->size();
    // The lowest top that still shows the whole panel. In a viewport 500 high starting at 0, a
    // panel of 180 gives 320, so a wanted 400 becomes 320.
    const int lowestTop = area.top() + area.height() - size.height();
    // The low limit wins over the high one. When the panel is larger than the viewport the high
    // limit falls below the low one, and the panel then keeps to the top or left edge. std::clamp
    // does not allow such limits.
    const auto within = [](int low, int at, int high) { return std::max(low, std::min(at, high)); };
    const int x = within(area.left(), wanted.x(), area.left() + area.width() - size.width());
    int y = within(area.top(), wanted.y(), lowestTop);
    if (!dragged) {
        // Clear of the message strip and of what a message is about: the
        // staves with their chord row, where the question and the answer
        // stand, and the checking's error markers. Of the places beside
        // them, the one that covers least of them (the one asked for when
        // it covers nothing).
        std::vector<QRect> kept;
        if (SmallMessageView* strip = m_small_message_view.data(); strip && strip->isVisible())
            kept.push_back(strip->geometry());
        if (const QRect staves = stavesBand(); staves.isValid())
            kept.push_back(staves);
        for (const QRect& marker : errorMarkerFrames())
            kept.push_back(marker);
        // Adds up the rows the panel would cover at this top. Rectangles that overlap each other
        // count separately, and one the panel does not touch adds 0. Only the top varies; x is
        // already settled.
        const auto covered = [&](int top) {
            int rows = 0;
            for (const QRect& rect : kept)
                rows += QRect(x, top, size.width(), size.height()).intersected(rect).height();
            return rows;
        };
        // The place asked for is the first candidate; each rectangle then adds the place just
        // below it and the one just above it.
        std::vector<int> tops{y};
        for (const QRect& rect : kept) {
            // QRect's bottom is its last row, hence the 1. For a band from 85 with height 96 the
            // bottom is 180 and the place below starts at 181. A panel 180 high wanted at 100
            // covers 81 rows there; above, it is held at 0 and covers 95; at 181 it covers none
            // and goes there.
            tops.push_back(within(area.top(), rect.bottom() + 1, lowestTop));
            tops.push_back(within(area.top(), rect.top() - size.height(), lowestTop));
        }
        // Only a strictly better place replaces the present one, so on a tie the place asked for,
        // or the earlier candidate, stays.
        for (int top : tops)
            if (covered(top) < covered(y))
                y = top;
        // No place beside them for the whole panel: a shorter one may find one.
        if (covered(y) > 0 && !boxes->isCompact() && boxes->getBoxCount() > 0) {
            // The size has changed, so everything is worked out again from the start. Being
            // compact by then, the panel does not come back to this step.
            boxes->setCompact(true);
            placeChoiceBoxes();
            return;
        }
    }
    boxes->move(x, y);
    // A dragged panel's position is not recorded: it then still differs from the last placed one,
    // and the next call sees it as dragged again.
    if (!dragged)
        m_choice_boxes_placed = QPoint(x, y);
}

void CantavoView::showChoiceBoxes()
{
    if (ChoiceBoxesView* boxes = m_choice_boxes_view.data()) {
        if (boxes->getBoxCount() > 0)
            boxes->enableChoiceBoxes();
        // Placed before it is shown, so it appears where it will stay. The staves and markers may
        // have moved since it was made.
        placeChoiceBoxes();
        // A panel with neither boxes nor a message has nothing to show and stays as it is.
        if (boxes->getBoxCount() > 0 || boxes->hasMessage()) {
            boxes->show();
            boxes->raise();
        }
    }
    // The repaint waits until control is back in the event loop. With this view as the timer's
    // context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { update(); });
}

void CantavoView::hideChoiceBoxes()
{
    // The panel is only hidden and still held, so showChoiceBoxes can bring it back, unlike after
    // removeChoiceBoxes.
    if (m_choice_boxes_view)
        m_choice_boxes_view->hide();
    update();
}

void CantavoView::removeChoiceBoxes()
{
    if (ChoiceBoxesView* boxes = m_choice_boxes_view.data()) {
        boxes->hide();
        // A box's own click may be what removes it: it goes once the click is over.
        boxes->deleteLater();
    }
    // Cleared at once although the widget lives on until the event loop deletes it. A new panel
    // can be made right away, and later calls do not reach the old one.
    m_choice_boxes_view = nullptr;
    update();
}

void CantavoView::enableChoiceBoxes()
{
    if (m_choice_boxes_view)
        m_choice_boxes_view->enableChoiceBoxes();
}

void CantavoView::showCorrectChoiceBox(int32_t box)
{
    ChoiceBoxesView* boxes = m_choice_boxes_view.data();
    if (!boxes)
        return;
    // No more answers are taken once the right one is shown.
    boxes->disableChoiceBoxes();
    if (OSXChoiceButton* correct = boxes->box(box))
        correct->markAsCorrect();
    // A chosen box of 0 means nothing was chosen. With box 2 correct and 3 chosen, 2 is marked
    // correct and 3 incorrect; with 2 chosen, or nothing, only 2 is marked.
    const int32_t chosen = boxes->getChosenBox();
    if (chosen != 0 && chosen != box)
        if (OSXChoiceButton* wrong = boxes->box(chosen))
            wrong->markAsIncorrect();
}

void CantavoView::unselectChosenChoiceBox()
{
    if (m_choice_boxes_view)
        m_choice_boxes_view->unselectChosenBox();
}

int32_t CantavoView::getNumberOfMatchingBox(const QString& text) const
{
    // 0 is also the answer when there is no panel.
    return m_choice_boxes_view ? m_choice_boxes_view->getNumberOfMatchingBox(text.toStdWString()) : 0;
}

int32_t CantavoView::GetNumberOfMatchingBox(const std::wstring& text)
{
    return getNumberOfMatchingBox(QString::fromStdWString(text));
}

void CantavoView::SetChoiceBoxesStickyState(bool sticky)
{
    // Without a panel the state is dropped; one made later does not receive it.
    if (m_choice_boxes_view)
        m_choice_boxes_view->setStickyState(sticky);
}

void CantavoView::endMessage()
{
    if (m_choice_boxes_view)
        m_choice_boxes_view->choseDismiss();
}

void CantavoView::EndSongMessages()
{
    // A panel that is more than a message, such as a question with its boxes, is left alone. The
    // strip below holds nothing but a message and needs no such test.
    if (ChoiceBoxesView* boxes = m_choice_boxes_view.data(); boxes && boxes->isMessageOnly())
        boxes->dismissMessage();
    if (SmallMessageView* strip = m_small_message_view.data())
        strip->dismissMessage();
}

// ---- small message strip --------------------------------------------------------------------------

void CantavoView::showSmallMessage(const std::wstring& text)
{
    // The strip is made once and then reused. Its starting width is half of this view's width at
    // that time.
    if (!m_small_message_view) {
        m_small_message_view = MakeOverlay<SmallMessageView>(QRect(0, 0, width() / 2, 40), m_scroll_view);
        m_small_message_view->setBoxTag(0);
    }
    // An empty text still brings the strip into being but leaves its title and size as they are.
    if (!text.empty()) {
        m_small_message_view->setTitle(QString::fromStdWString(text));
        m_small_message_view->fitToTitle();
    }
}

void CantavoView::endSmallMessage()
{
    if (m_small_message_view)
        m_small_message_view->choseDismiss();
}

// ---- message panel --------------------------------------------------------------------------------

void CantavoView::showMessagePanel(const std::wstring& text)
{
    auto* panel = new MessagePanel(FloatingPanels::PanelParent(this));
    panel->setMessage(QString::fromStdWString(text));
    // Held before ShowAt closes the earlier panel, so the pointer already means the new one by
    // then.
    m_alert = panel;
    // A new message closes the earlier panel (the maker keeps one of a kind).
    FloatingPanels::ShowAt(panel, kMessagePanel, this, QRectF(100, -350, MessagePanel::kWidth, MessagePanel::kHeight));
}

void CantavoView::dismissMessagePanel()
{
    // The user may have closed the panel already, and then there is nothing left to close.
    if (m_alert)
        m_alert->close();
    m_alert = nullptr;
}

// ---- beat counter ---------------------------------------------------------------------------------

BeatCounterView* CantavoView::createBeatCounter(int32_t beatsPerMeasure)
{
    // Made once and kept, so its place comes from the scroll view's width at the first call. For a
    // width of 1000, x is 500 - 100 = 400, and the 200 wide counter stands in the middle.
    if (!m_beat_counter) {
        const int w = m_scroll_view->width();
        m_beat_counter = new BeatCounterView(QRect(w / 2 - 100, 350, 200, 50), m_scroll_view);
        m_beat_counter->setTag(501);
    }
    // These steps run for an existing counter too: it takes the new measure and is hidden again,
    // even if it was showing. Raising works while hidden and settles its place in the stack.
    m_beat_counter->setBeatsPerMeasure(beatsPerMeasure);
    m_beat_counter->hide();
    m_beat_counter->raise();
    return m_beat_counter.data();
}

BeatCounterHandle CantavoView::CreateBeatCounter(int32_t count) { return createBeatCounter(count); }

void CantavoView::BeatCounterBegin(BeatCounterHandle counter, int32_t count, bool reverse)
{
    // Only the counter this view holds: a handle to one that went does nothing.
    if (counter && counter == m_beat_counter.data())
        m_beat_counter->begin(count, reverse);
}

void CantavoView::HideBeatCounterOf(BeatCounterHandle counter)
{
    // The handle is only compared, never followed, so an old one does no harm. The null test is
    // needed: with no counter held, a null handle would equal the null pointer and the call would
    // go through it.
    if (counter && counter == m_beat_counter.data())
        m_beat_counter->hideCounter();
}

void CantavoView::AdvanceBeatCounterOf(BeatCounterHandle counter)
{
    // Moves the count on by one change of beat, for the held counter only.
    if (counter && counter == m_beat_counter.data())
        m_beat_counter->changeBeat();
}

// ---- the overlays held ---------------------------------------------------------------------------

bool CantavoView::hasChoiceBoxes() const { return !m_choice_boxes_view.isNull(); }
// This and the getters below give null when none was made or the widget is gone. The view or its
// children keep ownership, so callers should not hold the pointer for long.
ChoiceBoxesView* CantavoView::getChoiceBoxesView() const { return m_choice_boxes_view.data(); }
SmallMessageView* CantavoView::smallMessageView() const { return m_small_message_view.data(); }
MessagePanel* CantavoView::messagePanel() const { return m_alert.data(); }
BeatCounterView* CantavoView::beatCounter() const { return m_beat_counter.data(); }

// ---- milestone ------------------------------------------------------------------------------------

void CantavoView::removeMilestone()
{
    // Found by its tag among the view's widgets, as no member holds it.
    if (QWidget* milestone = ViewTag::Find(this, 848)) {
        milestone->raise();
        milestone->hide();
        // Deletion waits for the event loop, so hiding is what takes it off the screen at once.
        milestone->deleteLater();
        update();
    }
}
