/*
 * Draws the blue bar with stop and play at its centre and lays out up to six buttons for the
 * running activity on either side. A button number and count select a slot, the slot gives a frame
 * computed from the bar's width, and a press fires the event for that number. A set-up starts with
 * clearPreviousButtons, then calls createButton for each button; after a width change
 * resizeButtons places them again. The bar also owns the level chooser panel, which it closes once
 * the activity it was opened for is no longer the current one.
 */
#include "app/panes/PlayBarView.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "platform/strings/StringsTable.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/OSXDrawnButton.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// One maker shared by all bars. It is built on first use, so setting it does not depend on the
// order in which global objects are initialised, and it is empty until setLevelChooserMaker runs.
PlayBarView::LevelChooserMaker& LevelChooserMakerSlot()
{
    static PlayBarView::LevelChooserMaker maker;
    return maker;
}

QString Localized(const char* key)
{
    return QString::fromStdString(Platform::StringsTable::Main().Lookup(key));
}

// Position and size are rounded separately, so the right edge can move by a point: x 5.5 with
// width 10.5 ends at 16, but becomes 6 and 11, ending at 17.
QRect Rounded(const QRectF& frame)
{
    return QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                 static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height())));
}

constexpr float kButtonY = 4;
constexpr float kButtonHeight = 24;
// The bar's blue.
const QColor kBarColour(105, 150, 201);

} // namespace

void PlayBarView::setLevelChooserMaker(LevelChooserMaker maker) { LevelChooserMakerSlot() = std::move(maker); }

PlayBarView::PlayBarView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // area it is asked to redraw.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const double w = frame.width();

    m_stopbutton = OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton, this);
    // With a width of 800 the stop button covers x 370 to 394 and the play button 406 to 430,
    // equally far from the middle at 400. resizeButtons repeats these offsets, and slotFrame
    // leaves room for them, so all three change together.
    m_stopbutton->setGeometry(static_cast<int>(std::lround(w * 0.5 - 30)), 4, 24, 24);
    m_stopbutton->setBackgroundImage(Cantavo::getImageByName("stopbutton.png"), OSXButton::kStateOff);
    m_stopbutton->setBackgroundImage(Cantavo::getImageByName("stopbuttonactive.png"), OSXButton::kStateAlternate);
    m_stopbutton->setEnabled(true);
    m_stopbutton->setTag(kStopButtonTag);
    m_stopbutton->addTarget([this] { stopButtonPressed(); });
    m_stopbutton->setToolTip(Localized("Stop button"));

    m_playbutton = OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton, this);
    m_playbutton->setGeometry(static_cast<int>(std::lround(w * 0.5 + 6)), 4, 24, 24);
    m_playbutton->setBackgroundImage(Cantavo::getImageByName("playbutton.png"), OSXButton::kStateOff);
    m_playbutton->setBackgroundImage(Cantavo::getImageByName("playresumebutton.png"), OSXButton::kStateOn);
    m_playbutton->setImageForMixedState(Cantavo::getImageByName("pausebuttonactive.png"));
    m_playbutton->setState(OSXButton::kStateOff);
    m_playbutton->setOSXButtonType(1);
    m_playbutton->setSelected(false);
    m_playbutton->setDown(false);
    m_playbutton->setTag(kPlayButtonTag);
    m_playbutton->addTarget([this] { pressPlay(); });
    m_playbutton->setToolTip(Localized("Play button"));

    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<PlayBarReceiver>(this);
}

PlayBarView::~PlayBarView()
{
    // The registration is withdrawn only if it is still this bar's. A bar created later may have
    // taken it over, and clearing it then would cut that one off.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<PlayBarReceiver>() == this)
        hub->setReceiver<PlayBarReceiver>(nullptr);
    delete m_level_chooser_panel.data();
}

void PlayBarView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), kBarColour);
}

// ---- playback --------------------------------------------------------------------------------

void PlayBarView::setPlayButtonHidden(bool hidden) { m_playbutton->setVisible(!hidden); }

void PlayBarView::showButtons()
{
    // Direct children include stop, play and the activity's buttons, so all of them change
    // together, whatever was set for one of them before. The same goes for hideButtons.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(true);
}

void PlayBarView::hideButtons()
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(false);
}

void PlayBarView::print() { ::PrintScore(); }

void PlayBarView::setPlayButtonState(int state)
{
    if (!m_playbutton)
        return;
    m_playbutton->setState(state);
    m_playbutton->update();
}

void PlayBarView::setPlayButtonVisible(bool visible)
{
    if (m_playbutton)
        m_playbutton->setVisible(visible);
}

void PlayBarView::setStopButtonState(int state)
{
    if (m_stopbutton)
        m_stopbutton->setState(state);
}

void PlayBarView::setStopButtonHighlighted(bool highlighted)
{
    if (!m_stopbutton)
        return;
    // Highlighting also enables the button, but ending the highlight leaves it enabled.
    if (highlighted)
        m_stopbutton->setEnabled(true);
    m_stopbutton->setDown(highlighted);
    m_stopbutton->update();
}

void PlayBarView::focusKeyboard()
{
    // Focus moves only when the keyboard sits in the same window as the bar, so a keyboard in
    // another window is left alone.
    if (QWidget* keyboard = Cantavo::cantavo()->keyboardView(); keyboard && keyboard->window() == window())
        keyboard->setFocus();
}

// ---- the activity's buttons ------------------------------------------------------------------

std::optional<PlayBarView::Slot> PlayBarView::SlotFor(int button, int count)
{
    // Rows are counts and columns are button numbers, both less one; kSlotCount marks a button
    // that does not exist. Button 3 of 4 reads row 3, column 2 and gives kButton3of4, while button
    // 3 of 2 finds kSlotCount and gives no slot.
    static constexpr Slot kTable[6][6] = {
        {kButton1of1or2, kButton1of1or2, kButton1of1or2, kButton1of1or2, kButton1of1or2, kButton1of1or2},
        {kButton1of1or2, kButton2of2, kSlotCount, kSlotCount, kSlotCount, kSlotCount},
        {kButton1of3or4, kButton2of3or4, kButton3of3, kSlotCount, kSlotCount, kSlotCount},
        {kButton1of3or4, kButton2of3or4, kButton3of4, kButton4, kSlotCount, kSlotCount},
        {kButton1of5or6, kButton2of5or6, kButton3of5or6, kButton4of5, kButton5of5, kSlotCount},
        {kButton1of5or6, kButton2of5or6, kButton3of5or6, kButton4of6, kButton5of6, kButton6},
    };
    if (count < 1 || count > 6)
        return std::nullopt;
    // One button stands in the left half whatever its number.
    if (count == 1)
        return kButton1of1or2;
    // The range tests come first so that the table is never read outside its bounds.
    if (button < 1 || button > 6 || kTable[count - 1][button - 1] == kSlotCount)
        return std::nullopt;
    return kTable[count - 1][button - 1];
}

int PlayBarView::ButtonNumber(Slot slot)
{
    // The reverse of SlotFor without the count. Several slots share a number, which createButton
    // relies on to find the ones a new button replaces.
    switch (slot) {
    case kButton1of1or2:
    case kButton1of3or4:
    case kButton1of5or6: return 1;
    case kButton2of2:
    case kButton2of3or4:
    case kButton2of5or6: return 2;
    case kButton3of3:
    case kButton3of4:
    case kButton3of5or6: return 3;
    case kButton4:
    case kButton4of5:
    case kButton4of6: return 4;
    case kButton5of5:
    case kButton5of6: return 5;
    default: return 6;
    }
}

// The layout works in single precision from the bar's width: H is half of
// it, A the room each half leaves for buttons beside stop and play.
QRectF PlayBarView::slotFrame(Slot slot, bool relayout) const
{
    // With W 800, H is 400 and A is 360. The start values give a button 174 wide at x 5, one of
    // two in the left half; each case changes only what differs. Button 2 of 4 lands at 185,
    // button 3 at 435, just past play, and button 4 at 620, ending at 794.
    const float W = static_cast<float>(static_cast<double>(width()));
    const float H = W * 0.5f;
    const float A = H - 40.0f;
    float w = A / 2.0f - 6.0f;
    float x = 5.0f;
    switch (slot) {
    case kButton1of1or2: w = A; break;
    case kButton2of2: x = H + 35.0f; w = A; break;
    case kButton1of3or4: break;
    case kButton2of3or4: x = 11.0f + w; break;
    case kButton3of3: x = H + 35.0f; w = A; break;
    case kButton3of4: x = H + 35.0f; break;
    case kButton4: x = 0.75f * W + 20.0f; break;
    case kButton1of5or6: w = A / 3.0f - 6.0f; break;
    case kButton2of5or6:
        // At creation the width is counted in whole points.
        w = relayout ? A / 3.0f - 6.0f : static_cast<float>(static_cast<int>(A) / 3 - 6);
        x = 11.0f + w;
        break;
    case kButton3of5or6: w = A / 3.0f - 6.0f; x = 5.0f + 0.6666f * A; break;
    case kButton4of5: x = H + 35.0f; break;
    case kButton5of5:
        if (relayout) {
            w = (H - 45.0f) / 2.0f - 6.0f;
            x = H + 48.0f + w;
        } else {
            x = 0.75f * W + 20.0f;
        }
        break;
    case kButton4of6:
        // The right half of six has its own sums for each pass. At W 800 a relayout puts button 4
        // at 443 with width 112.67, and creation at 435 with width 114. Buttons 5 and 6 build
        // their x from their own width in the same way.
        if (relayout) {
            w = (H - 50.0f) / 3.0f - 4.0f;
            x = H + 43.0f;
        } else {
            w = A / 3.0f - 6.0f;
            x = H + 35.0f;
        }
        break;
    case kButton5of6:
        w = relayout ? (H - 50.0f) / 3.0f - 4.0f : (H - 50.0f) / 3.0f;
        x = H + (relayout ? 49.0f : 40.0f) + w;
        break;
    case kButton6:
        w = relayout ? (H - 50.0f) / 3.0f - 4.0f : (H - 50.0f) / 3.0f;
        x = H + (relayout ? 56.0f : 45.0f) + 2.0f * w;
        break;
    case kSlotCount: break;
    }
    return QRectF(x, kButtonY, w, kButtonHeight);
}

void PlayBarView::placeSlot(Slot slot, bool relayout)
{
    // The exact frame is kept in m_frames while the widget gets whole points. The slot must
    // already hold a button, as the pointer is not checked.
    m_frames[slot] = slotFrame(slot, relayout);
    m_slots[slot]->setGeometry(Rounded(m_frames[slot]));
}

void PlayBarView::createButton(int button, int count, const std::wstring& title)
{
    const std::optional<Slot> slot = SlotFor(button, count);
    if (!slot)
        return;
    // The press handler keeps the number, not the slot, so the event fired stays the same wherever
    // the layout puts the button.
    const int number = ButtonNumber(*slot);
    const QString text = Cantavo::NSStringFromWString(title);
    auto* made = new OSXDrawnButton(QRect(), this);
    made->addTarget([this, number] { buttonPressed(number); });
    made->setTitleFont(Platform::Font::SystemFont(16));
    made->setTitleColor(Qt::white, 0);
    made->setTitleColor(Qt::white, 1);
    made->setFrameColor(Qt::white);
    made->setWantsBorder(true);
    made->setWantsBorderHighlight(true);
    made->setTitle(text, 0);
    made->setTitle(text, 1);
    if (*slot != kButton1of5or6)
        if (CantavoCore::Activity* activity = ::GetCurrentActivity())
            made->setToolTip(Cantavo::NSStringFromWString(activity->GetPlayButtonTip(number)));
    // The slots of the same number empty; their buttons stay until the next set-up clears them.
    for (int other = 0; other < kSlotCount; ++other)
        if (ButtonNumber(static_cast<Slot>(other)) == number)
            m_slots[static_cast<size_t>(other)] = nullptr;
    // Stored after the loop, because the new slot has the same number and would be emptied with
    // the others.
    m_slots[*slot] = made;
    placeSlot(*slot, false);
    // A child widget added to a window already on screen stays hidden until it is shown.
    made->show();
}

void PlayBarView::setButtonTitle(int button, int count, const std::wstring& title)
{
    // The count has to match the one used at creation: 1 of 3 and 1 of 5 are different slots, and
    // an empty slot is passed over silently.
    if (const std::optional<Slot> slot = SlotFor(button, count); slot && m_slots[*slot])
        m_slots[*slot]->setTitle(Cantavo::NSStringFromWString(title), 0);
}

void PlayBarView::changeButtonTitle(int button, const QString& title)
{
    // No count is needed, since createButton leaves at most one filled slot for a number and the
    // search can stop at the first.
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (ButtonNumber(static_cast<Slot>(slot)) == button && m_slots[static_cast<size_t>(slot)]) {
            m_slots[static_cast<size_t>(slot)]->setTitle(title, 0);
            return;
        }
}

void PlayBarView::clearPreviousButtons()
{
    // A new set-up means the activity began again or another one runs.
    closeLevelChooserOfEndedActivity();
    // The loop takes each pointer by reference, so the null is written into the slot itself and
    // later calls see it as empty.
    for (OSXDrawnButton*& slot : m_slots) {
        delete slot;
        slot = nullptr;
    }
    m_frames.fill(QRectF());
    update();
}

// Uses the relayout sums, so buttons can move slightly even at an unchanged width: at 800 the
// sixth goes from x 678.33 to 681.33.
void PlayBarView::resizeButtons()
{
    const double h = width() * 0.5;
    m_stopbutton->setGeometry(static_cast<int>(std::lround(h - 30)), 4, 24, 24);
    m_playbutton->setGeometry(static_cast<int>(std::lround(h + 6)), 4, 24, 24);
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (m_slots[static_cast<size_t>(slot)])
            placeSlot(static_cast<Slot>(slot), true);
}

void PlayBarView::buttonPressed(int button)
{
    if (button < 1 || button > 6)
        return;
    ::UnselectCurrentTool();
    // The events for the six buttons must have consecutive ids: button 3 fires
    // kEventPlayBarButton1 plus 2. The range test above keeps other numbers from reaching
    // unrelated events.
    AppEngine::FireEvent(AppEngine::kEventPlayBarButton1 + static_cast<uint32_t>(button - 1));
}

// ---- the level chooser -----------------------------------------------------------------------

void PlayBarView::showLevelChooser(CantavoCore::Activity* activity)
{
    if (!activity || !LevelChooserMakerSlot())
        return;
    // The new panel is made before the old one is deleted, so if the maker returns null the
    // chooser already open stays.
    QWidget* panel = LevelChooserMakerSlot()(activity->Token());
    if (!panel)
        return;
    delete m_level_chooser_panel.data();
    m_level_chooser_panel = panel;
    // The token is kept instead of the pointer, so closeLevelChooserOfEndedActivity can ask later
    // whether the activity still lives without touching a deleted object.
    m_level_chooser_activity = activity->Token();
    // The maker places the panel over the main window.
    FloatingPanels::Show(panel, "LevelChooserPanel", this);
}

void PlayBarView::dismissLevelChooser()
{
    if (!m_level_chooser_panel)
        return;
    delete m_level_chooser_panel.data();
    m_level_chooser_activity.reset();
}

QRectF PlayBarView::playRect() const
{
    // Computed from the bar's current size, not from the button's geometry. A bar 800 by 32 gives
    // x 408, y 1, and stopRect lies 46 to the left, at 362.
    return QRectF(width() * 0.5 + 8, height() * 0.5 - 15, 30, 30);
}

QRectF PlayBarView::stopRect() const
{
    return playRect().translated(-46, 0);
}

void PlayBarView::closeLevelChooserOfEndedActivity()
{
    if (!m_level_chooser_panel)
        return;
    CantavoCore::Activity* shown = CantavoCore::LiveActivity(m_level_chooser_activity);
    // The panel stays only while its token leads to a live activity that is also the current one;
    // an activity that lives on behind another loses its chooser.
    if (!shown || shown != ::GetCurrentActivity()) {
        delete m_level_chooser_panel.data();
        m_level_chooser_activity.reset();
    }
}
