/*
 * Runs the band at the bottom of the main view and sets the height of the score above it. Nearly
 * all placing follows from two pieces of state: _percent, which holds the open or closed target,
 * and whether the title tab strip is showing. endFrame turns these into a frame, and the slides,
 * window resizes and strip changes all go back to it, so the panel and the score agree. Opening
 * and closing store the new target first and then animate, and slideEnded settles the score. The
 * tool bar controls pass their values on to the score view, activity, keyboard and song, while the
 * tab calls go to a strip that is made on first need.
 */
#include "app/panes/PanelView.h"

#include "activity/engine/Activity.h"
#include "app/panes/RightPanel.h"
#include "app/panes/TitleTabScrollView.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/events/EventTable.h"
#include "instruments/Keyboard.h"
#include "instruments/ui/KeyboardInfoView.h"
#include "playback/ui/MIDIOptionsPanel.h"
#include "instruments/ui/KeyboardView.h"
#include "notation/ui/NotationScrollView.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"

#include <QMouseEvent>
#include <algorithm>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include <cstdio>

namespace {

// The text comes back as given, read as UTF-8; no translation is looked up here.
QString Localized(const char* english)
{
    return QString::fromUtf8(english);
}

// The start screen lies over the panes: a strip shown meanwhile waits under
// it, hidden, until the start screen goes and unhides it.
bool StartScreenShows()
{
    // The cast gives null when the right panel is absent or of another type, and the start screen
    // then counts as not showing.
    const auto* right = dynamic_cast<const RightPanel*>(Cantavo::cantavo()->rightPanel());
    return right && right->showingStartScreen();
}

QString ZoomText(float zoom)
{
    // Two decimals are kept, so 1.0 becomes "1.00" and 0.25 becomes "0.25". snprintf cuts the text
    // at the buffer's size instead of writing past it.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(zoom));
    return QString::fromLatin1(text);
}

} // namespace

// Empty until a maker is assigned; showTupletInfo does nothing while it is.
std::function<QWidget*()> PanelView::makeTupletInfoPanel;

// ---- the tool bar and the stepper ---------------------------------------------------------------

void PanelToolBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    QPen outline(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    outline.setWidthF(0.5);
    painter.setPen(outline);
    // The pen is 0.5 wide, so a quarter point of it falls on each side of the path. The inset of
    // 0.25 keeps the whole line inside the widget, where it is not clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

OctaveStepper::OctaveStepper(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        // Holding an arrow down gives a single step, made on release, because clicked is not
        // repeated.
        button->setAutoRepeat(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepDown(); });
    // The frame is set after both buttons exist, since resizeEvent places them through their
    // pointers.
    setGeometry(frame);
}

// A value out of range is pulled to the nearest bound, so 7 becomes 3. onStepped is not run: code
// that sets the value must update the label and the keyboard itself.
void OctaveStepper::setValue(int value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
}

void OctaveStepper::step(int by)
{
    // At a bound the clamp gives back the same value: a step up from 3 asks for 4 and gets 3, so
    // the method returns without running onStepped.
    const int next = std::clamp(m_value + by, m_minimum, m_maximum);
    if (next == m_value)
        return;
    // Stored before the callback, because octaveOffsetStepped reads the new number through
    // value().
    m_value = next;
    if (onStepped)
        onStepped();
}

void OctaveStepper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With an odd height the lower button takes the spare point: 35 gives 17 and 18.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

// ---- construction -------------------------------------------------------------------------------

PanelView::PanelView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    // 1.
    setGeometry(frame);
    // Holds the creation height only until the first layout, which recomputes it from the
    // keyboard, the bar and the strip.
    m_panel_height = frame.height();
    setAutoFillBackground(true);
    const int w = frame.width();
    // 2.
    m_tool_bar_view = new PanelToolBarView(this);
    m_tool_bar_view->setGeometry(0, 0, w, kToolBarHeight);
    // 3.
    up_down_tool_button = OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton, m_tool_bar_view);
    up_down_tool_button->setGeometry(w - 30, 1, 30, 38);
    const QPixmap upDown = Cantavo::getImageByName("updownbutton.png");
    const QPixmap upDownOn = Cantavo::getImageByName("updownbuttonon.png");
    up_down_tool_button->setButtonImage(upDown, OSXButton::kStateOff);
    // Without an "on" image the button shows the "off" image in both states.
    up_down_tool_button->setButtonImage(upDownOn.isNull() ? upDown : upDownOn, OSXButton::kStateOn);
    up_down_tool_button->setOSXButtonType(5);
    up_down_tool_button->setTag(1207);
    up_down_tool_button->addTarget([this] { toggleUpDown(); });
    up_down_tool_button->setToolTip(Localized("Bottom panel open/close control"));
    // 4. Posted to the main thread without waiting.
    m_listeners.listen(AppEngine::kEventOpenBottomPanel, [this] { openWithAnimation(); });
    m_listeners.listen(AppEngine::kEventCloseBottomPanel, [this] { closeWithAnimation(); });
    // 5.
    m_settings_button = OSXButton::buttonWithType(OSXButton::kOnOffButton, m_tool_bar_view);
    m_settings_button->setGeometry(4, 2, 36, 36);
    m_settings_button->setButtonImage(Cantavo::getImageByName("infobutton.png"), OSXButton::kStateOff);
    m_settings_button->setButtonImage(Cantavo::getImageByName("infobuttonon.png"), OSXButton::kStateOn);
    m_settings_button->setTag(1155);
    m_settings_button->addTarget([this] { infoButtonPressed(); });
    m_settings_button->setToolTip(Localized("Keyboard info button"));
    // 6.
    makeToolButtons();
    // 7.
    m_zoom_slider = new QSlider(Qt::Horizontal, m_tool_bar_view);
    m_zoom_slider->setGeometry(w - 300, 27, 200, 36);
    // The slider counts hundredths of the zoom factor: 25 to 400 stands for 0.25 to 4.00.
    m_zoom_slider->setRange(25, 400);
    m_zoom_slider->setValue(100);
    m_zoom_slider->setTickPosition(QSlider::NoTicks);
    m_zoom_slider->setFocusPolicy(Qt::NoFocus);
    // Connected only after the range and value are set. Otherwise the first value would run
    // zoomChanged, which writes to m_zoom_text, and that label is not made until the next step.
    connect(m_zoom_slider, &QSlider::valueChanged, this, [this] { zoomChanged(); });
    m_zoom_slider->setToolTip(Localized("Zoom slider control"));
    m_zoom_slider->hide();
    // 8.
    m_zoom_text = new NSLabel(QRect(w - 300, 48, 200, 12), m_tool_bar_view);
    m_zoom_text->setText(ZoomText(1.0f));
    // Under the slider in the 40-point bar: the text sits at the top of its frame.
    m_zoom_text->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_zoom_text->setFontSize(12);
    m_zoom_text->setStyleSheet(QStringLiteral("color: #404040;"));
    m_zoom_text->setToolTip(Localized("Zoom amount"));
    m_zoom_text->show();
    // 9.
    m_octave_stepper = new OctaveStepper(QRect(w - 340, 4, 35, 30), m_tool_bar_view);
    // setValue does not run onStepped, so the label below is given its matching text by hand:
    // value 2 is "C4" in octaveOffsetStepped.
    m_octave_stepper->setValue(2);
    m_octave_stepper->onStepped = [this] { octaveOffsetStepped(); };
    m_octave_stepper->setToolTip(Localized("Keyboard octave control"));
    m_octave_stepper->hide();
    // 10.
    m_octave_label = new NSLabel(QRect(w - 370, 7, 35, 30), m_tool_bar_view);
    m_octave_label->setText(QStringLiteral("C4"));
    m_octave_label->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_octave_label->setFontSize(20);
    m_octave_label->setStyleSheet(QStringLiteral("color: grey;"));
    m_octave_label->setToolTip(Localized("Keyboard octave label"));
    m_octave_label->hide();

    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<BottomPanelReceiver>(this);
}

PanelView::~PanelView()
{
    m_animator.stop();
    // The bridge is cleared only if it still points here, so that a panel registered after this
    // one keeps its place.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<BottomPanelReceiver>() == this)
        hub->setReceiver<BottomPanelReceiver>(nullptr);
    // Both are guarded pointers. A floating panel that was closed has deleted itself and reads as
    // null here, and deleting null does nothing.
    delete m_info_panel.data();
    delete m_tuplet_info_panel.data();
}

// Null only clears the pointer, and panelHeightWith then counts no keyboard. A keyboard given here
// keeps its own height until the next layOutControls fits it to the window.
void PanelView::setKeyboardView(QWidget* keyboardView)
{
    m_keyboard_view = keyboardView;
    if (!keyboardView)
        return;
    keyboardView->setParent(this);
    keyboardView->setGeometry(0, titleTabBarHeight() + kToolBarHeight, width(), keyboardView->height());
    // Giving a widget a new parent hides it in Qt, so it has to be shown again.
    keyboardView->show();
}

// ---- open and closed ----------------------------------------------------------------------------

int PanelView::mainViewHeight() const
{
    return parentWidget() ? parentWidget()->height() : 0;
}

int PanelView::titleTabBarHeight() const
{
    // A hidden strip is no part of the panel: the frame, the bars and the
    // score's room all count the strip only while it shows.
    return m_title_tab_view && !m_title_tab_view->isHidden() ? m_title_tab_view->height() : 0;
}

// The height is the full one in both states; only y differs. In a main view 1000 high with a 260
// keyboard and no strip, the panel is 300 high: open it stands at y 700, closed at 960, with the
// keyboard below the bottom edge. The x and width are the panel's present ones, so a change of the
// main view's width must be applied before this is used.
QRect PanelView::endFrame(bool open) const
{
    const int m = mainViewHeight();
    const int full = panelHeightWith(titleTabBarHeight());
    const int y = open ? m - full : m - (kToolBarHeight + titleTabBarHeight());
    return QRect(x(), y, width(), full);
}

int PanelView::scoreHeightFor(bool open) const
{
    // The score, from under the top header (62 + 34) down to the panel's top.
    return endFrame(open).y() - (62 + 34);
}

// The height is held at 0 because a very short window gives a negative one. With a main view of
// 100 and the keyboard at its least height of 36, the open panel starts at 24, which leaves 24 -
// 96 = -72.
void PanelView::setNotationHeight(int h)
{
    if (QWidget* scroll = Cantavo::cantavo()->notationScrollView())
        scroll->setGeometry(scroll->x(), scroll->y(), scroll->width(), std::max(0, h));
}

// _percent is already 1 while an opening slide runs, so asking again neither restarts nor delays
// it.
void PanelView::openWithAnimation()
{
    if (_percent == 1.0f)
        return;
    _percent = 1.0f;
    m_panel_height = panelHeightWith(titleTabBarHeight());
    // The score makes room at once, the panel slides after.
    setNotationHeight(scoreHeightFor(true));
    slide(true, kSlideMilliseconds);
}

// The score keeps its smaller height during the slide and grows in slideEnded. Growing it here
// would put its lower part behind the panel that is still moving down.
void PanelView::closeWithAnimation()
{
    if (!(_percent > 0))
        return;
    _percent = 0.0f;
    update();
    slide(false, kSlideMilliseconds);
}

void PanelView::slide(bool open, int milliseconds)
{
    // The end frame, never an offset from where the panel is: a request made
    // during a slide ends where it should.
    m_animator.slideTo(endFrame(open), milliseconds, [this, open] { slideEnded(open); });
}

// The argument only picks the order of repaint and layout. The frame itself comes from _percent,
// which is read again in resizeNotationForTitleTabState.
void PanelView::slideEnded(bool open)
{
    ++m_completed_slides;
    // A hidden strip stays hidden: only unhiding it shows it, with the
    // panel laid out for it.
    if (open) {
        update();
        resizeNotationForTitleTabState();
    } else {
        resizeNotationForTitleTabState();
        update();
    }
}

// The direction comes from the target and not from the panel's position, so a press during a slide
// turns it round.
void PanelView::toggleUpDown()
{
    if (_percent == 0.0f)
        openWithAnimation();
    else
        closeWithAnimation();
}

// ---- layout -------------------------------------------------------------------------------------

void PanelView::resizeSubviewsWithOldSize()
{
    QWidget* main = parentWidget();
    if (!main || main->width() <= 0)
        return;
    // A short window gives the score its half first: the keyboard makes room.
    m_panel_height = panelHeightWith(titleTabBarHeight());
    const QRect frame = endFrame(_percent > 0);
    // The x and width come from the main view, because endFrame only repeats the panel's old ones.
    setGeometry(0, frame.y(), main->width(), frame.height());
    layOutControls();
    update();
}

// The strip's height is taken off even when no strip shows, so the keyboard does not change height
// as tabs come and go. With a 38-point strip, a main view of 600 gives 300 - 136 - 38 = 126, and
// the score gets 600 - 136 - 38 - 126 = 300, exactly half. At 1000 the room is 326 and is capped
// at 260; at 400 it is 26 and is raised to 36.
int PanelView::keyboardHeightForWindow() const
{
    const int m = mainViewHeight();
    if (m <= 0)
        return kKeyboardHeight;
    // Open, the score is m - (62 + 34 + 40) - strip - keyboard high.
    const int room = m / 2 - (62 + 34 + 40) - TitleTabScrollView::kHeight;
    return std::clamp(room, kLeastKeyboardHeight, kKeyboardHeight);
}

// The tool bar and its controls are used without a test, so the constructor must have made them
// all before this runs. Only the keyboard and the strip may be absent.
void PanelView::layOutControls()
{
    const int t = titleTabBarHeight();
    // The bars and the keyboard span the panel, whatever its width at creation.
    m_tool_bar_view->setGeometry(0, t, width(), kToolBarHeight);
    if (m_keyboard_view)
        m_keyboard_view->setGeometry(0, t + kToolBarHeight, width(), keyboardHeightForWindow());
    if (m_title_tab_view)
        m_title_tab_view->setGeometry(0, 0, width(), m_title_tab_view->height());
    // The controls keep their distance from the right edge: at a width of 1000 the slider starts
    // at 700, the stepper at 660 and the octave label at 630.
    const int r = width();
    up_down_tool_button->move(r - 32, up_down_tool_button->y());
    m_zoom_slider->setGeometry(r - 300, 0, 200, 36);
    m_zoom_text->setGeometry(r - 300, 21, 200, 36);
    m_octave_stepper->setGeometry(r - 340, 0, 40, m_zoom_slider->height());
    m_octave_label->setGeometry(r - 370, 6, 35, m_zoom_slider->height());
}

// Works from _percent and the strip's state alone, so it can be called again at any time with the
// same result. It moves the panel at once, without a slide.
void PanelView::resizeNotationForTitleTabState()
{
    const bool open = _percent > 0;
    // 1.
    setNotationHeight(scoreHeightFor(open));
    // 2. A page view scrolls over the whole page, and down to the lowest
    // staff of a system taller than the page: the height the top header
    // gives the page view too.
    if (CantavoCore::Song* song = ::GetCurrentSong(); song && song->layout.viewMode == 2)
        if (QWidget* document = Cantavo::cantavo()->notationView())
            document->resize(document->width(), static_cast<int>(song->GetPageViewHeight()));
    // 3.
    m_tool_bar_view->move(m_tool_bar_view->x(), titleTabBarHeight());
    // 4.
    m_panel_height = panelHeightWith(titleTabBarHeight());
    setGeometry(endFrame(open));
}

void PanelView::placeForTitleTabState()
{
    // The bars are placed even without a parent; the rest needs the main view's bottom edge to
    // measure from.
    layOutControls();
    if (!parentWidget())
        return;
    if (m_animator.running()) {
        // A slide under way ends where the strip's new state puts the panel.
        m_panel_height = panelHeightWith(titleTabBarHeight());
        // Starts a fresh slide of full length towards the new end frame. The score is left alone
        // here, as slideEnded fits it.
        slide(_percent > 0, kSlideMilliseconds);
        return;
    }
    // The panel stands on the main view's bottom edge, whatever frame it
    // had, and the score ends at its top.
    resizeNotationForTitleTabState();
    update();
}

void PanelView::windowResized()
{
    // The running slide aims at a frame worked out for the old window size, so a slide of no
    // length to the new frame takes its place.
    if (m_animator.running())
        slide(_percent > 0, 0);
    // This goes first because it takes over the main view's width; the next call builds its frame
    // from the panel's own x and width.
    resizeSubviewsWithOldSize();
    resizeNotationForTitleTabState();
}

void PanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutControls();
}

void PanelView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->position().y() <= kToolBarHeight)
        ::BringKeyboardPanelForward();
}

// ---- zoom and octave ----------------------------------------------------------------------------

void PanelView::zoomChanged()
{
    const float zoom = static_cast<float>(m_zoom_slider->value()) / 100.0f;
    if (auto* scroll = dynamic_cast<NotationScrollView*>(Cantavo::cantavo()->notationScrollView())) {
        // Each slider value is applied as a complete zoom, begun and ended here, as valueChanged
        // does not tell where a drag starts or stops.
        scroll->startingZoom();
        scroll->setZoomFactor(zoom);
        scroll->endedZoom();
        scroll->update();
    }
    m_zoom_text->setText(ZoomText(zoom));
}

// Shows a zoom factor without applying it to the score. The slider's signals are blocked, since
// zoomChanged would otherwise send the value back to the score view. The slider holds whole
// hundredths between 25 and 400, while the text shows the factor as given: 5.0 puts the slider at
// 400 and the text at "5.00".
void PanelView::setZoom(float zoom)
{
    const QSignalBlocker quiet(m_zoom_slider);
    m_zoom_slider->setValue(static_cast<int>(100.0f * zoom));
    m_zoom_text->setText(ZoomText(zoom));
}

void PanelView::setZoomSliderHidden(bool hidden)
{
    m_zoom_slider->setHidden(hidden);
    m_zoom_text->setHidden(hidden);
}

void PanelView::setOctaveControllerHidden(bool hidden)
{
    m_octave_stepper->setHidden(hidden);
    m_octave_label->setHidden(hidden);
}

// The stepper's number n is used in three ways: as it is for the activity and the keyboard, as n +
// 2 in the label, and as n + 1 for the letter keys. The value 2 shows "C4" and gives the letter
// keys octave 3. The activity, the keyboard and its view may each be absent, and the others are
// still updated.
void PanelView::octaveOffsetStepped()
{
    const int n = m_octave_stepper->value();
    if (CantavoCore::Activity* activity = ::GetCurrentActivity())
        activity->timers.keyboardOctave = static_cast<int16_t>(n);
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->SetOctave(static_cast<uint32_t>(n));
    static const char* const kLabels[] = {"C2", "C3", "C4", "C5"};
    int letterOctave = 3;
    if (n >= 0 && n <= 3) {
        m_octave_label->setText(QString::fromLatin1(kLabels[n]));
        letterOctave = n + 1;
    }
    if (auto* keyboardView = dynamic_cast<KeyboardView*>(m_keyboard_view.data())) {
        keyboardView->setLetterKeysOctave(letterOctave);
        keyboardView->update();
    }
}

void PanelView::setTemperament(int16_t temperament)
{
    m_temperament = temperament;
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->temperament = temperament;
    // The song's field is unsigned, so a negative value is stored wrapped: -1 becomes 65535.
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->playback.temperament = static_cast<uint16_t>(temperament);
}

// ---- floating panels ----------------------------------------------------------------------------

void PanelView::infoButtonPressed()
{
    auto* panel = new KeyboardInfoPanel;
    // The panel deletes itself on closing, and m_info_panel then becomes null on its own.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_info_panel = panel;
    FloatingPanels::ShowAt(panel, "KeyboardInfo", this, QRectF(100, -350, 350, 630));
    // The button is an on/off one, so it is put back to off at once and does not stay lit while
    // the panel is open.
    m_settings_button->setState(OSXButton::kStateOff);
}

void PanelView::showTupletInfo()
{
    // No maker, or a maker that returns null, means no panel and leaves m_tuplet_info_panel as it
    // was.
    QWidget* panel = makeTupletInfoPanel ? makeTupletInfoPanel() : nullptr;
    if (!panel)
        return;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_tuplet_info_panel = panel;
    FloatingPanels::ShowAt(panel, "TupletInfo", this, QRectF(100, -350, 400, 400));
}

// ---- title tabs ---------------------------------------------------------------------------------

// What a loading tab's handle stands for: the tab, which may go meanwhile.
struct LoadingTab {
    QPointer<TitleTabView> tab;
};

// The handle is the address of the shared record and not of the tab, so it can still be looked up
// after the tab is gone. m_loading_tabs owns the record, and its address stays the same when the
// vector grows.
LoadingTabHandle PanelView::AddLoadingTab(const std::wstring& title)
{
    // Comes first because it makes the strip when there is none; the next line uses the strip
    // without a test.
    showTitleTabView();
    auto waiting = std::make_shared<LoadingTab>(LoadingTab{m_title_tab_view->addLoadingTab(title)});
    m_loading_tabs.push_back(waiting);
    update();
    return waiting.get();
}

void PanelView::SetSongOfLoadingTab(LoadingTabHandle tab, CantavoCore::Song* song)
{
    // The handle is only compared with the held addresses and never followed, so a stale one
    // simply matches nothing.
    const auto it = std::find_if(m_loading_tabs.begin(), m_loading_tabs.end(),
                                 [tab](const std::shared_ptr<LoadingTab>& held) { return held.get() == tab; });
    if (it == m_loading_tabs.end()) {
        // A handle this panel never gave (or gave away): the song still gets its tab.
        if (song)
            addTitleTab(song);
        return;
    }
    // Copied out before the erase, which can destroy the record that holds it.
    const QPointer<TitleTabView> view = (*it)->tab;
    m_loading_tabs.erase(it);
    if (song && m_title_tab_view)
        m_title_tab_view->setSongOfLoadingTab(view, song);
}

// An unknown handle is ignored, so removing a tab twice, or after its song was set, has no effect.
void PanelView::RemoveLoadingTab(LoadingTabHandle tab)
{
    const auto it = std::find_if(m_loading_tabs.begin(), m_loading_tabs.end(),
                                 [tab](const std::shared_ptr<LoadingTab>& held) { return held.get() == tab; });
    if (it == m_loading_tabs.end())
        return;
    const QPointer<TitleTabView> view = (*it)->tab;
    m_loading_tabs.erase(it);
    if (m_title_tab_view)
        m_title_tab_view->removeLoadingTab(view);
}

void PanelView::addTitleTab(CantavoCore::Song* song)
{
    showTitleTabView();
    m_title_tab_view->addSong(song);
}

// The strip is made once and reused. While the start screen shows it is kept hidden and counts as
// no height, so the panel takes no room for it until unhideTitleTabView.
void PanelView::showTitleTabView()
{
    if (!m_title_tab_view) {
        m_title_tab_view = new TitleTabScrollView(QRect(0, 0, width(), TitleTabScrollView::kHeight), this);
        m_title_tab_view->raise();
    }
    m_title_tab_view->setHidden(StartScreenShows());
    m_title_tab_view->update();
    placeForTitleTabState();
}

void PanelView::hideTitleTabView()
{
    if (m_title_tab_view)
        m_title_tab_view->hide();
    // The panel leaves the strip's place: what lies under it (the start
    // screen) shows there and takes the clicks.
    placeForTitleTabState();
}

// Never makes a strip, and does not ask about the start screen: the caller decides that it is time
// to show it.
void PanelView::unhideTitleTabView()
{
    if (!m_title_tab_view)
        return;
    m_title_tab_view->show();
    placeForTitleTabState();
}

void PanelView::removeTitleTabBar()
{
    if (!m_title_tab_view)
        return;
    delete m_title_tab_view;
    // Cleared before the layout, which reads this pointer to find the strip's height. Records in
    // m_loading_tabs remain, and the calls that take their handles test for the strip before using
    // it.
    m_title_tab_view = nullptr;
    placeForTitleTabState();
}

int32_t PanelView::getTitleTabCount() const
{
    return m_title_tab_view ? m_title_tab_view->getTitleCount() : 0;
}

void PanelView::updateTitleTabBar()
{
    if (m_title_tab_view)
        m_title_tab_view->requestTabUpdates();
}

void PanelView::updateSongTitleInTabBar(CantavoCore::Song* song)
{
    if (m_title_tab_view)
        m_title_tab_view->updateSongTitle(song);
}

// Without a strip no song is found, and the caller gets null just as for a file that is not open.
CantavoCore::Song* PanelView::FindOpenSongOfFile(const std::string& path)
{
    return m_title_tab_view ? m_title_tab_view->songOfFile(path) : nullptr;
}

void PanelView::userRequestedCloseCurrentSong()
{
    if (!m_title_tab_view)
        return;
    if (CantavoCore::Song* song = ::GetCurrentSong())
        m_title_tab_view->userRequestedSongClose(song);
}

// True means that quitting may go on; without a strip there is no tab to ask about.
bool PanelView::closeSongsBeforeQuitting()
{
    return m_title_tab_view ? m_title_tab_view->closeSongsBeforeQuitting() : true;
}

bool PanelView::closeSongsBeforeLeaving()
{
    return m_title_tab_view ? m_title_tab_view->closeSongsBeforeLeaving() : true;
}
