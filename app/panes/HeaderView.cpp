/*
 * Builds, places and paints the controls of the strip beside the score. configure discards the old
 * controls and records which staves may have some; requestRedraw then makes, moves or drops them
 * by height, so it relies on the set configure filled. paintEvent takes each clef's height from
 * its staff's info button, so the buttons have to be placed before a paint. Vectors hold the
 * controls for walking through them, maps by staff id for lookup, and the two have to change
 * together. Presses go from a button through its staff's handle to the panels, which makers
 * installed elsewhere create.
 */
#include "app/panes/HeaderView.h"

#include "app/CantavoView.h"
#include "app/panes/HeaderHandles.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "notation/ui/NotationView.h"
#include "notation/ui/markers/StaffSystemControlView.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/strings/StringsTable.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/OSXButton.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

using CantavoCore::kPageView;
using CantavoCore::kPanoramaView;

namespace {

QString Localized(const char* key) { return QString::fromStdString(Platform::StringsTable::Main().Lookup(key)); }

// Turns a computed height into a widget coordinate. NaN and infinity become 0, and the clamp keeps
// the value within int range before the cast, which would otherwise be undefined. Halves round
// away from zero: 2.5 gives 3 and -2.5 gives -3.
int Whole(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, -1.0e9, 1.0e9)));
}

std::map<HeaderView::Panel, HeaderView::PanelMaker>& PanelMakers()
{
    // Built at the first call, so a maker may be installed while other static objects are still
    // being constructed, whatever their order.
    static std::map<HeaderView::Panel, HeaderView::PanelMaker> makers;
    return makers;
}

// The name under which FloatingPanels shows a panel of the kind. openPanel and showLyricInfoPanel
// both take it from here, so a panel shown again keeps the name it was first shown under.
const char* PanelKindName(HeaderView::Panel kind)
{
    switch (kind) {
    case HeaderView::Panel::StaffInfo: return "StaffInfoPanel";
    case HeaderView::Panel::LyricOptions: return "LyricOptionsPanel";
    case HeaderView::Panel::StaffTransposition: return "StaffTranspositionPanel";
    case HeaderView::Panel::StaffTransforms: return "StaffTransformsPanel";
    case HeaderView::Panel::ChordTranspose: return "ChordTransposePanel";
    case HeaderView::Panel::ChordInfo: return "ChordInfoPanel";
    }
    // Reached just for a value outside the enumeration. There is no default case, so a compiler
    // can warn when a new kind has no name.
    return "";
}

// What the placement of the controls reads: the page's top, the zoom and
// the vertical scroll.
struct ViewPlace {
    double P = 0;
    double Z = 0;
    double V = 0;
};

ViewPlace PlaceOf(CantavoCore::Song* song)
{
    ViewPlace place;
    // All three values are read together, so every control placed from one ViewPlace agrees on
    // page, zoom and scroll. The song must not be null.
    place.P = song->GetCurrentPageTop();
    place.Z = ::GetZoomFactor();
    place.V = ::DocumentVisibleRect().origin.y;
    return place;
}

// The heights at which a redraw puts a staff's controls: its info button,
// handle and clef (yh) and its lyric controls (yl).
double StaffControlY(const CantavoCore::Staff& staff, const ViewPlace& at)
{
    // The scroll is taken off before the zoom is applied, so it counts in the song's units; the
    // final 40 is not zoomed. With yPosition 279, P 0, V 100 and Z 1.5 this gives (200 - 100) *
    // 1.5 + 40 = 190.
    return ((staff.yPosition - 79) + at.P - at.V) * at.Z + 40;
}

double LyricControlY(const CantavoCore::Staff& staff, const ViewPlace& at)
{
    return ((staff.yPosition - staff.GetLyricLineY(1)) + at.P - at.V) * at.Z + 32;
}

// Where the header draws a staff's clef in force: at the left edge, where the
// key's accidentals (from x 20) and the staff's buttons leave room.
constexpr double kHeaderClefLeft = 4;

} // namespace

// A second maker for the same kind replaces the first. An empty function counts as no maker, since
// openPanel tests for it.
void HeaderView::setPanelMaker(Panel kind, PanelMaker maker) { PanelMakers()[kind] = std::move(maker); }

HeaderView::HeaderView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    // Qt then leaves out erasing the background, so paintEvent has to fill the whole exposed
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_handle = Cantavo::getImageByName("updownbutton.png");
    m_handle_down = Cantavo::getImageByName("updownbuttonon.png");
    m_handle_waiting = Cantavo::getImageByName("updownbuttonwaiting.png");
    m_lyric_handle = Cantavo::getImageByName("lyrichandle.png");
    m_lyric_handle_down = Cantavo::getImageByName("lyrichandleon.png");
    m_chord_handle = Cantavo::getImageByName("chordhandle.png");
    m_chord_handle_on = Cantavo::getImageByName("chordhandleon.png");
    m_info_image = Cantavo::getImageByName("staffinfobuttonwithsoundon.png");
    m_info_image_silent = Cantavo::getImageByName("staffinfobutton.png");
    m_info_image_down = Cantavo::getImageByName("staffinfobuttonon.png");
    // Without an installed hub the header still works, but gets no calls through the bridge. No
    // controls exist yet: until configure has run, requestRedraw finds no staff it may make
    // controls for.
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<HeaderViewReceiver>(this);
}

HeaderView::~HeaderView()
{
    // Unregisters just when this header is still the receiver. If another header has registered in
    // the meantime, its registration has to stay.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<HeaderViewReceiver>() == this)
        hub->setReceiver<HeaderViewReceiver>(nullptr);
}

// ---- configuration ---------------------------------------------------------------------------

void HeaderView::discard(QWidget* control)
{
    // Null is an ordinary argument: the first configure passes the chord info button before one
    // exists. The caller has to drop its own raw pointers to the control, which dangle once the
    // deferred deletion runs.
    if (!control)
        return;
    control->hide();
    control->deleteLater();
}

// Makes the info button for a staff, its text or the chord row; the callers differ in the image
// for the released state and share the pressed one. The caller connects the press and decides on
// visibility.
OSXButton* HeaderView::makeInfoButton(const QPixmap& normal, const QRect& frame)
{
    OSXButton* button = OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton, this);
    button->setOSXButtonType(OSXButton::kMomentaryChangeButton);
    button->setGeometry(frame);
    button->setButtonImage(normal, OSXButton::kStateOff);
    button->setButtonImage(m_info_image_down, OSXButton::kStateOn);
    button->setEnabled(true);
    return button;
}

// Covers the staff info buttons and their two maps. Handles and text info buttons are untouched,
// which is why configure clears those itself.
void HeaderView::removeButtons()
{
    for (OSXButton* button : m_buttons)
        discard(button);
    m_buttons.clear();
    m_buttons_by_staff.clear();
    m_staves_by_buttons.clear();
}

bool HeaderView::inView(int yh, int yl) const
{
    // A margin of the header's height (at least 400) on either side, so that
    // a short scroll finds the controls made.
    const int slack = std::max(height(), 400);
    const auto within = [&](int y) { return y + 22 >= -slack && y <= height() + slack; };
    // One row within the margin is enough, so a staff whose lyric row is near the view keeps its
    // info button and handle too. At height 600 the rows from -622 to 1200 count; at height 300
    // the margin is 400 and the rows from -422 to 700 count.
    return within(yh) || within(yl);
}

// The staff must not have controls yet: the maps would take the new ones while the vectors kept
// the old ones as well. y0 is the height of the info button and staff handle, y1 that of the lyric
// handle and text button.
void HeaderView::makeStaffControls(CantavoCore::Song* song, CantavoCore::Staff* staff, int y0, int y1)
{
    const int R = x() + width();
    const int32_t id = staff->staffId;
    const bool hideText = staff->hideTextControls != 0;

    // The image with sound needs both conditions: a staff that sounds but is locked for editing
    // gets the silent one.
    OSXButton* info = makeInfoButton(staff->soundOn && !staff->IsEditLocked() ? m_info_image : m_info_image_silent,
                                     QRect(R - 46, y0, 22, 16));
    // The press handlers find the staff again through this id, so they hold no Staff pointer that
    // could outlive the staff.
    info->setTag(id);
    info->addTarget([this, info] { infoButtonPressed(info); });
    info->setToolTip(Localized("Staff info button"));
    info->show();
    m_buttons.push_back(info);
    m_buttons_by_staff[id] = info;
    m_staves_by_buttons[info] = id;

    auto* handle = new StaffHandleView(QRect(R - 19, y0, 22, 16), this);
    handle->setInactiveImage(m_handle);
    handle->setActiveImage(m_handle_down);
    // A handle remade for the active staff takes over as the active handle here; configure and
    // discardStaffControls reset that pointer when they remove the old one.
    const bool active = staff == song->activeStaff;
    handle->setActiveState(active);
    if (active)
        m_active_staff_handle = handle;
    handle->setParentStaff(staff);
    handle->setToolTip(Localized("Staff handle"));
    handle->show();
    m_staff_handles.push_back(handle);
    m_handles_by_staff[id] = handle;

    auto* lyric = new LyricHandleView(QRect(R - 16, y1, 16, 16), this);
    lyric->setInactiveImage(m_lyric_handle);
    lyric->setActiveImage(m_lyric_handle_down);
    // The staff handle knows its lyric handle, which in turn knows its text button.
    // discardStaffControls and requestRedraw reach the text button along this link, as no map
    // holds it by staff.
    handle->setRelatedLyricHandle(lyric);
    lyric->setVisibleState(!hideText);
    lyric->setParentStaff(staff);
    lyric->setParentStaffHandle(handle);
    lyric->setToolTip(Localized("Lyric text handle"));
    m_lyric_handles.push_back(lyric);
    m_lyric_handles_by_staff[id] = lyric;

    OSXButton* text = makeInfoButton(m_info_image_silent, QRect(R - 46, y1, 22, 16));
    text->setTag(id);
    text->addTarget([this, text] { lyricInfoButtonPressed(text); });
    lyric->setLyricInfoButton(text);
    text->setToolTip(Localized("Text info button"));
    text->setVisible(!hideText);
    m_text_info_buttons.push_back(text);
}

// Each lookup stands alone, so an id without controls changes nothing. Every control leaves its
// vector and map before it is discarded, so no later walk meets one that awaits deletion. The id
// stays in m_staves_with_controls, which lets requestRedraw make the controls again.
void HeaderView::discardStaffControls(int32_t staffId)
{
    if (const auto it = m_buttons_by_staff.find(staffId); it != m_buttons_by_staff.end()) {
        // Copied out first, because erasing the map entry invalidates the iterator.
        OSXButton* info = it->second;
        m_staves_by_buttons.erase(info);
        std::erase(m_buttons, info);
        m_buttons_by_staff.erase(it);
        discard(info);
    }
    if (const auto it = m_handles_by_staff.find(staffId); it != m_handles_by_staff.end()) {
        StaffHandleView* handle = it->second;
        // The QPointer becomes null at the actual deletion, which deleteLater puts off. Until then
        // it would still lead to a handle that has been taken out of use.
        if (m_active_staff_handle == handle)
            m_active_staff_handle = nullptr;
        std::erase(m_staff_handles, handle);
        m_handles_by_staff.erase(it);
        discard(handle);
    }
    if (const auto it = m_lyric_handles_by_staff.find(staffId); it != m_lyric_handles_by_staff.end()) {
        LyricHandleView* lyric = it->second;
        // The text button has to be fetched while the lyric handle is still at hand, since that
        // handle is the way to it.
        if (OSXButton* text = lyric->getLyricInfoButton()) {
            std::erase(m_text_info_buttons, text);
            discard(text);
        }
        std::erase(m_lyric_handles, lyric);
        m_lyric_handles_by_staff.erase(it);
        discard(lyric);
    }
}

// Rebuilds the controls for a song; with null it removes the staff and system controls and stops
// there. The staff-system step and the queued redraw read the current song rather than this
// argument, so the song passed should be the current one.
void HeaderView::configure(CantavoCore::Song* song)
{
    // 1. Every control goes but the chord handle, which is kept.
    for (StaffSystemControlView* control : m_staff_system_controls)
        discard(control);
    m_staff_system_controls.clear();
    removeButtons();
    for (StaffHandleView* handle : m_staff_handles)
        discard(handle);
    m_staff_handles.clear();
    m_handles_by_staff.clear();
    for (LyricHandleView* handle : m_lyric_handles)
        discard(handle);
    m_lyric_handles.clear();
    m_lyric_handles_by_staff.clear();
    for (OSXButton* button : m_text_info_buttons)
        discard(button);
    m_text_info_buttons.clear();
    m_staves_with_controls.clear();
    m_active_staff_handle = nullptr;
    if (!song) {
        update();
        return;
    }
    // 2.
    const ViewPlace at = PlaceOf(song);
    const int R = x() + width();
    // 3. From the top down; a staff at the height of one visited is passed
    // over: the first staff of the list at each height above 0, sorted once.
    std::vector<std::pair<int32_t, size_t>> heights;
    heights.reserve(song->staves.size());
    // Null entries and staves at height 0 or less are left out. The list index goes along as the
    // second member of the pair, so that sorting puts the earlier staff first among equals.
    for (size_t i = 0; i < song->staves.size(); ++i)
        if (const CantavoCore::Staff* staff = song->staves[i]; staff && staff->yPosition > 0)
            heights.emplace_back(staff->yPosition, i);
    std::sort(heights.begin(), heights.end());
    for (size_t k = 0; k < heights.size(); ++k) {
        // Equal heights are neighbours after the sort. From (100, 0), (100, 3) and (250, 1), the
        // staves at index 0 and 1 get controls and the one at index 3 is passed over.
        if (k > 0 && heights[k].first == heights[k - 1].first)
            continue;
        CantavoCore::Staff* staff = song->staves[heights[k].second];
        // Recorded before the view test, so a staff that is out of view now can be given its
        // controls by a later requestRedraw or setActiveStaff.
        m_staves_with_controls.insert(staff->staffId);
        // The active staff gets its controls even out of view, because m_active_staff_handle needs
        // a handle to point to.
        if (staff != song->activeStaff && !inView(Whole(StaffControlY(*staff, at)), Whole(LyricControlY(*staff, at))))
            continue;
        const double S = staff->yPosition;
        const double L = staff->GetLyricLineY(1);
        // Starting heights: the redraw queued at the end moves the controls to StaffControlY and
        // LyricControlY.
        makeStaffControls(song, staff, Whole(((S - 91) + at.P) * at.Z - at.V - 34),
                          Whole(((S - L) + at.P) * at.Z - at.V + 32));
    }
    // 4. The chord row.
    const bool chordsShown = song->IsChordLineShown();
    const int y2 = Whole((at.P + song->chords.chordLineY) * at.Z - at.V + 56);
    // The chord info button is made anew each time, so its image follows playChordsFlag. The chord
    // handle below is made once and then set up again.
    discard(m_chord_info_button);
    m_chord_info_button = makeInfoButton(song->playback.playChordsFlag ? m_info_image : m_info_image_silent,
                                         QRect(R - 46, y2, 22, 16));
    m_chord_info_button->setState(0);
    m_chord_info_button->addTarget([this] { chordInfoButtonPressed(); });
    m_chord_info_button->setToolTip(Localized("Chords info button"));
    m_chord_info_button->setVisible(chordsShown);
    if (!m_chord_handle_view)
        m_chord_handle_view = new ChordHandleView(QRect(R - 12, y2, 16, 16), this);
    m_chord_handle_view->setInactiveImage(m_chord_handle);
    m_chord_handle_view->setActiveImage(m_chord_handle_on);
    m_chord_handle_view->setActiveState(false);
    m_chord_handle_view->setVisible(chordsShown);
    m_chord_handle_view->setInfoButton(m_chord_info_button);
    // The kept handle is older than the staff controls just made, and later children stack above
    // earlier ones. Raising it puts it back on top.
    m_chord_handle_view->raise();
    m_chord_handle_view->setToolTip(Localized("Chords handle"));
    // 5.
    configureStaffSystemControls();
    update();
    // The controls take their places at the staves once the view that shows
    // the song has settled: a first display (an import in page view) has no
    // scroll to move them there.
    QTimer::singleShot(0, this, [this] { requestRedraw(); });
}

// ---- placement and drawing -------------------------------------------------------------------

void HeaderView::requestRedraw()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (song) {
        const ViewPlace at = PlaceOf(song);
        // 4. Each staff in list order; one without a button (the second of
        // two at one height, or one added since configure) keeps no controls.
        // Only the staves in view (and the active one) keep controls: one
        // scrolled into view is given them here, one scrolled away (not in
        // a press) gives them up.
        for (int32_t index = 0; CantavoCore::Staff* staff = song->GetStaff(index); ++index) {
            // Both heights are worked out before the lookup, since they decide whether the staff
            // should have controls at all.
            const int32_t id = staff->staffId;
            const int yh = Whole(StaffControlY(*staff, at));
            const int yl = Whole(LyricControlY(*staff, at));
            const bool keep = staff == song->activeStaff || inView(yh, yl);
            OSXButton* button = staffInfoButton(id);
            // The set keeps out staves that configure passed over. Without this test, a second
            // staff at the same height would get controls on top of the first one's.
            if (!button && keep && m_staves_with_controls.count(id)) {
                makeStaffControls(song, staff, yh, yl);
                button = staffInfoButton(id);
            } else if (button && !keep) {
                const StaffHandleView* handle = staffHandle(id);
                const LyricHandleView* lyric = lyricHandle(id);
                // Removing a handle in the middle of a drag would end the drag. A pressed one
                // stays, is placed like the others below, and can go at a redraw after its
                // release.
                if (!(handle && handle->pressed()) && !(lyric && lyric->pressed())) {
                    discardStaffControls(id);
                    continue;
                }
            }
            if (!button)
                continue;
            // The column and width stay as they were made; the height is capped at 22, so a button
            // 16 high stays 16.
            button->setGeometry(button->x(), yh, button->width(), std::min(22, button->height()));
            const bool active = staff == song->activeStaff;
            if (StaffHandleView* handle = staffHandle(staff->staffId)) {
                handle->setActiveState(active);
                handle->setGeometry(handle->x(), yh, handle->width(), std::min(22, handle->height()));
            }
            if (LyricHandleView* lyric = lyricHandle(staff->staffId)) {
                OSXButton* text = lyric->getLyricInfoButton();
                const bool hideText = staff->hideTextControls != 0;
                lyric->setVisibleState(!hideText);
                // Hiding applies to any staff, but showing again just to the active one. The text
                // button of another staff keeps the visibility it has.
                if (text && (hideText || active))
                    text->setVisible(!hideText);
                lyric->setGeometry(lyric->x(), yl, lyric->width(), lyric->height());
                if (text)
                    text->setGeometry(text->x(), yl, 22, 16);
            }
        }
        // 5. The chord row, in the column of the staff handles.
        const bool chordsShown = song->IsChordLineShown();
        // Scroll before zoom, as for the staves. With chordLineY 112, P 0, V 50 and Z 2 this gives
        // (100 - 50) * 2 + 40 = 140.
        const int yc = Whole(((song->chords.chordLineY - 12) + at.P - at.V) * at.Z + 40);
        if (m_chord_handle_view) {
            m_chord_handle_view->setGeometry(x() + width() - 19, yc, 22, 16);
            m_chord_handle_view->setVisible(chordsShown);
        }
        if (m_chord_info_button) {
            m_chord_info_button->setGeometry(m_chord_info_button->x(), yc, m_chord_info_button->width(),
                                             m_chord_info_button->height());
            m_chord_info_button->setVisible(chordsShown);
        }
        // 6.
        reconfigureStaffSystemControls();
    }
    // Also asked for without a song, so that the clefs, keys and tool image of the last one are
    // painted over.
    update();
}

void HeaderView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Has to come first: it stands in for the erased background, and everything after it is drawn
    // on top.
    painter.fillRect(event->rect(), QColor::fromRgbF(0.941f, 0.945f, 0.949f, 1.0f));
    painter.setPen(QPen(QColor(0, 0, 255), 0.5));
    painter.drawLine(QPointF(width(), 0), QPointF(width(), height()));
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    if (auto* main = dynamic_cast<CantavoView*>(Cantavo::cantavo()->mainView())) {
        const QPixmap tool = main->getCurrentToolImage();
        // Drawn at about two thirds of its size, so an image 48 wide takes about 32.
        if (!tool.isNull())
            painter.drawPixmap(QRectF(0, 0, tool.width() * 0.6666, tool.height() * 0.6666), tool, QRectF(tool.rect()));
    }
    Platform::QPainterContext context(&painter);
    for (int32_t index = 0; CantavoCore::Staff* staff = song->GetStaff(index); ++index) {
        const OSXButton* button = staffInfoButton(staff->staffId);
        // Staves without controls are skipped, which keeps painting to the staves near the view
        // and the active one.
        if (!button)
            continue;
        CantavoCore::StaffItem* clef = nullptr;
        CantavoCore::StaffItem* key = nullptr;
        staff->GetHeaderDrawInfo(&clef, &key);
        // The clef stands left of the staff's buttons, before the key, never over them.
        if (auto* clefItem = dynamic_cast<CantavoCore::StaffItemClef*>(clef))
            clefItem->DrawInHeader(&context, kHeaderClefLeft, button->y() - 24);
        if (auto* keyItem = dynamic_cast<CantavoCore::StaffItemKeySignature*>(key))
            keyItem->DrawInHeader(&context, staff);
    }
}

// ---- staff-system controls -------------------------------------------------------------------

void HeaderView::configureStaffSystemControls()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    const double Z = ::GetZoomFactor();
    // Makes one control at the given height in the left column and appends it. The order in the
    // vector matters: reconfigureStaffSystemControls takes the position in it as the place on the
    // page.
    auto make = [this](double y, int32_t tag, const char* tip) {
        auto* control = new StaffSystemControlView({{0, static_cast<double>(Whole(y))}, {41, 30}}, this);
        control->setTag(tag);
        control->setMoveStaffSystem([this](int32_t system, float amount) { moveStaffSystem(system, amount); });
        control->setToolTip(Localized(tip));
        control->show();
        m_staff_system_controls.push_back(control);
    };
    if (song->layout.viewMode == kPageView) {
        // Existing controls are kept and merely moved by reconfigureStaffSystemControls. Coming
        // from panorama view, the list has to be cleared first, as configure does, or its single
        // control would count as the page's set.
        if (!m_staff_system_controls.empty())
            return;
        const int32_t f = song->GetCurrentPageFirstSystem();
        double sum = 0;
        for (int32_t i = 0; i < 16; ++i) {
            // The heights add up before each control is made. With heights 100 and 120 at zoom 1,
            // the first two controls start at 120 and 240.
            sum += song->GetSystemHeight(f + i);
            make(Z * sum + 20, f + i, i == 0 ? "First staff system control" : "Staff system control");
        }
    } else if (song->layout.viewMode == kPanoramaView) {
        // Unlike page view, this replaces what is there, so one control is left whatever the list
        // held before.
        for (StaffSystemControlView* control : m_staff_system_controls)
            discard(control);
        m_staff_system_controls.clear();
        make(Z * song->GetSystemHeight(0) + 20, 0, "First staff system control");
    }
}

// Moves the existing system controls and numbers them; it makes none. It has to follow
// configureStaffSystemControls, and it runs at the end of each requestRedraw that has a song.
void HeaderView::reconfigureStaffSystemControls()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    const double Z = ::GetZoomFactor();
    const double V = ::DocumentVisibleRect().origin.y;
    const int32_t f = song->GetCurrentPageFirstSystem();
    m_first_offset_index = f;
    if (song->layout.viewMode == kPanoramaView) {
        if (!m_staff_system_controls.empty()) {
            StaffSystemControlView* first = m_staff_system_controls.front();
            // With a system height of 200, V 50 and Z 2 the control lands at (200 - 50) * 2 + 20 =
            // 320.
            first->setGeometry(0, Whole((song->GetSystemHeight(0) - V) * Z + 20), 41, 30);
            first->update();
        }
    } else if (song->layout.viewMode == kPageView) {
        double top = song->GetSystemTop(f);
        int32_t n = 0;
        for (StaffSystemControlView* control : m_staff_system_controls) {
            control->setGeometry(0, Whole((top - V) * Z + 20), 41, 30);
            control->update();
            // The offset number counts through the whole song, the tag from the top of the page.
            // On a page that starts with system 4, the second control has offset number 5 and tag
            // 1.
            control->setOffsetNumber(f + n);
            control->setTag(n);
            ++n;
            // n has already moved on, so the height added is that of the next system: from system
            // 4 to 5, the height of 5 is added.
            top += song->GetSystemHeight(f + n);
        }
    }
}

void HeaderView::redrawStaffSystemControls()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song || song->layout.viewMode != kPageView)
        return;
    for (StaffSystemControlView* control : m_staff_system_controls)
        control->update();
}

// Searches by the song-wide number that reconfigureStaffSystemControls gives out in page view, so
// a control can be found by its system once a redraw has numbered it. Returns null for a system
// without a control.
StaffSystemControlView* HeaderView::getIndexedStaffSystemControl(int32_t offsetNumber) const
{
    for (StaffSystemControlView* control : m_staff_system_controls)
        if (control->getOffsetNumber() == offsetNumber)
            return control;
    return nullptr;
}

StaffSystemControlHandle HeaderView::GetIndexedStaffSystemControl(int32_t index)
{
    // The header keeps ownership. The handle holds until the next rebuild discards the control, so
    // it should be fetched at each use and not stored.
    return reinterpret_cast<StaffSystemControlHandle>(getIndexedStaffSystemControl(index));
}

Platform::CGSize HeaderView::HeaderViewFrame()
{
    return {static_cast<double>(width()), static_cast<double>(height())};
}

void HeaderView::moveStaffSystem(int32_t system, float amount)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    // Changes the song alone; the controls take their new places at the next requestRedraw.
    song->AdjustSystemHeight(system, amount);
    song->unsaved = 1;
}

// ---- the active handle -----------------------------------------------------------------------

void HeaderView::setActiveStaffHandle(StaffHandleView* handle)
{
    m_active_staff_handle = handle;
    for (StaffHandleView* each : m_staff_handles) {
        // Both images are set again on every handle, because grayTheActiveStaffHandle may have
        // left the waiting image on one of them.
        each->setActiveImage(m_handle_down);
        each->setInactiveImage(m_handle);
        each->setActiveState(each == handle);
    }
    for (LyricHandleView* lyric : m_lyric_handles)
        lyric->setActiveState(handle && lyric->getParentStaffHandle() == handle);
    if (m_chord_handle_view)
        m_chord_handle_view->setActiveState(false);
}

void HeaderView::setActiveStaff(CantavoCore::Staff* staff)
{
    if (!staff)
        return;
    StaffHandleView* handle = staffHandle(staff->staffId);
    // A staff out of view has its controls made once it is active.
    CantavoCore::Song* song = ::GetCurrentSong();
    // Only staves in configure's set qualify. One that was passed over for its height has no
    // handle, so the call ends below with the earlier active handle still in force.
    if (!handle && song && m_staves_with_controls.count(staff->staffId)) {
        const ViewPlace at = PlaceOf(song);
        makeStaffControls(song, staff, Whole(StaffControlY(*staff, at)), Whole(LyricControlY(*staff, at)));
        handle = staffHandle(staff->staffId);
    }
    if (!handle)
        return;
    setActiveStaffHandle(handle);
    // Panels already open follow the newly active staff. A kind that is not open gives null, which
    // the cast passes on, so nothing is opened here.
    for (Panel kind : {Panel::LyricOptions, Panel::StaffInfo})
        if (auto* panel = dynamic_cast<HeaderStaffPanel*>(openedPanel(kind)))
            panel->configureForStaff(staff->staffId);
}

// Moves the highlight between the chord row and the staves. m_active_staff_handle is kept while
// the chord handle is active, so the same staff handle can be lit again afterwards.
void HeaderView::setChordHandleActive(bool active)
{
    if (active)
        grayTheActiveStaffHandle();
    else
        selectTheActiveStaffHandle();
    if (m_chord_handle_view)
        m_chord_handle_view->setActiveState(active);
}

void HeaderView::grayTheActiveStaffHandle()
{
    if (!m_active_staff_handle)
        return;
    // The handle stays in its active state and merely shows another image for it.
    // selectTheActiveStaffHandle puts the usual image back.
    m_active_staff_handle->setActiveImage(m_handle_waiting);
    m_active_staff_handle->setActiveState(true);
}

void HeaderView::selectTheActiveStaffHandle()
{
    if (!m_active_staff_handle)
        return;
    m_active_staff_handle->setActiveImage(m_handle_down);
    m_active_staff_handle->setActiveState(true);
}

// ---- info buttons and panels -----------------------------------------------------------------

void HeaderView::infoButtonPressed(OSXButton* button)
{
    // Sets the pointer without changing images or states; those change through
    // setActiveStaffHandle. If the button's staff has no handle, the panel of the handle already
    // active is shown instead.
    if (StaffHandleView* handle = staffHandle(button->tag()))
        m_active_staff_handle = handle;
    if (StaffHandleView* handle = m_active_staff_handle)
        handle->showInfoPanel();
}

void HeaderView::lyricInfoButtonPressed(OSXButton* button)
{
    if (StaffHandleView* handle = staffHandle(button->tag()))
        m_active_staff_handle = handle;
    if (StaffHandleView* handle = m_active_staff_handle)
        handle->showLyricOptionsPanel();
}

void HeaderView::chordInfoButtonPressed()
{
    if (m_chord_handle_view)
        m_chord_handle_view->showInfoPanel();
}

QWidget* HeaderView::openPanel(Panel kind, int32_t staffId, const QRectF& content)
{
    const auto maker = PanelMakers().find(kind);
    // Without a maker, or when the maker returns null, nothing is recorded or shown and the caller
    // gets null, so callers test the result before they configure it.
    if (maker == PanelMakers().end() || !maker->second)
        return nullptr;
    QWidget* panel = maker->second(staffId);
    if (!panel)
        return nullptr;
    // Held as a QPointer, so a panel deleted elsewhere reads as null in openedPanel instead of
    // dangling.
    m_panels[kind] = panel;
    FloatingPanels::ShowAt(panel, PanelKindName(kind), this, content);
    return panel;
}

QWidget* HeaderView::openedPanel(Panel kind) const
{
    const auto it = m_panels.find(kind);
    return it == m_panels.end() ? nullptr : it->second.data();
}

void HeaderView::showStaffInfoPanel(CantavoCore::Staff* staff)
{
    if (!staff)
        return;
    // Calls the maker each time, unlike the lyric panel below. The cast lets a panel that is not a
    // HeaderStaffPanel be shown without being configured.
    if (auto* panel = dynamic_cast<HeaderStaffPanel*>(openPanel(Panel::StaffInfo, staff->staffId, {100, -350, 480, 760})))
        panel->configureForStaff(staff->staffId);
}

void HeaderView::showLyricInfoPanel(CantavoCore::Staff* staff)
{
    if (!staff)
        return;
    // Made once and shown again for each staff.
    QWidget* panel = openedPanel(Panel::LyricOptions);
    // openPanel would call the maker again, so an existing panel is shown directly. Either way it
    // is then configured for the staff at hand, as it may still show another one.
    if (panel)
        FloatingPanels::ShowAt(panel, PanelKindName(Panel::LyricOptions), this, {100, -350, 420, 340});
    else
        panel = openPanel(Panel::LyricOptions, staff->staffId, {100, -350, 420, 340});
    if (auto* options = dynamic_cast<HeaderStaffPanel*>(panel))
        options->configureForStaff(staff->staffId);
}

void HeaderView::showStaffTranspositionPanel() { openPanel(Panel::StaffTransposition, 0, {200, -350, 500, 300}); }

void HeaderView::showStaffTransformsPanel() { openPanel(Panel::StaffTransforms, 0, {200, -350, 400, 550}); }

void HeaderView::showChordTransposePanel() { openPanel(Panel::ChordTranspose, 0, {200, -350, 400, 440}); }

void HeaderView::showChordInfoPanel() { openPanel(Panel::ChordInfo, 0, {100, -350, 450, 600}); }

void HeaderView::resetStaffTranspositionLabel()
{
    if (auto* panel = dynamic_cast<HeaderStaffPanel*>(openedPanel(Panel::StaffInfo)))
        panel->resetStaffTranspositionLabel();
}

void HeaderView::setChordInfoButtonForSoundState(bool sounding)
{
    // Replaces the released image only; the pressed one stays. The pointer is null until the first
    // configure with a song.
    if (m_chord_info_button)
        m_chord_info_button->setButtonImage(sounding ? m_info_image : m_info_image_silent, OSXButton::kStateOff);
}

// Disables the buttons but leaves them in sight. The text and chord info buttons are not affected.
void HeaderView::hideStaffInfoButtons()
{
    for (OSXButton* button : m_buttons)
        button->setEnabled(false);
}

void HeaderView::showStaffInfoButtons()
{
    for (OSXButton* button : m_buttons)
        button->setEnabled(true);
}

void HeaderView::closeStaffInfoPanels()
{
    for (StaffHandleView* handle : m_staff_handles)
        handle->closeInfoPanel();
}

void HeaderView::closeSongPanels()
{
    // The entries stay in the map; those whose panel has been deleted are null and are skipped.
    for (auto& [kind, panel] : m_panels)
        if (panel)
            panel->close();
    closeStaffInfoPanels();
}

void HeaderView::print()
{
    if (auto* view = dynamic_cast<NotationView*>(Cantavo::cantavo()->notationView()))
        view->print();
}

// ---- lookups ---------------------------------------------------------------------------------

StaffHandleView* HeaderView::getActiveStaffHandle() const { return m_active_staff_handle; }

OSXButton* HeaderView::chordInfoButton() const { return m_chord_info_button; }

ChordHandleView* HeaderView::chordHandle() const { return m_chord_handle_view; }

// Null is an ordinary answer here and in the two lookups below: a staff out of view, or passed
// over by configure, has no controls. requestRedraw uses that answer to decide whether to make
// them.
OSXButton* HeaderView::staffInfoButton(int32_t staffId) const
{
    const auto it = m_buttons_by_staff.find(staffId);
    return it == m_buttons_by_staff.end() ? nullptr : it->second;
}

StaffHandleView* HeaderView::staffHandle(int32_t staffId) const
{
    const auto it = m_handles_by_staff.find(staffId);
    return it == m_handles_by_staff.end() ? nullptr : it->second;
}

LyricHandleView* HeaderView::lyricHandle(int32_t staffId) const
{
    const auto it = m_lyric_handles_by_staff.find(staffId);
    return it == m_lyric_handles_by_staff.end() ? nullptr : it->second;
}
