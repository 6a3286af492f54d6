/*
 * Builds and runs a panel that covers the main view while its start screen is open and, when
 * closed, sits so far right that just its left strip of buttons still shows. The open/close button
 * only fires events; listeners set up in the constructor start a slide, and the slide's completion
 * fixes the final place, the stacking and which views are hidden. The flag m_showing_start_screen
 * changes when a slide begins, while m_percent tells the layout code where the panel has come to
 * rest. Resizes of the parent arrive through an event filter and are left to the completion step
 * while a slide is running. The strip buttons act on the current song, and the bridge hub and the
 * shell each hold a pointer to the panel, which the destructor takes back.
 */
#include "app/panes/RightPanel.h"

#include "app/StartUp.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/Forward.h"
#include "framework/events/EventTable.h"
#include "notation/ui/NotationScrollView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/strings/StringsTable.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/net/Downloader.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/KeyboardForwarding.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/OSXDrawnButton.h"
#include "ui/widgets/OSXImageView.h"
#include "ui/widgets/PanelContentView.h"
#include "ui/widgets/TempoInfoPanel.h"

#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The English text itself is the key, so rewording a string at a call site also changes which
// table entry is looked up. The result is read as UTF-8.
QString Localized(const char* key)
{
    return QString::fromStdString(Platform::StringsTable::Main().Lookup(key));
}

const QColor kDarkGrey(85, 85, 85);

// The sample pages of a high-resolution start screen, in the order shown.
constexpr const char* kSamplePageImages[] = {"petlitepejat.png", "ohsuzanna.png", "frerejacques.png",
                                             "starintheeast.png"};

// A high-resolution screen: the main window's backing scale factor is above
// 1 (the panel's own window stands in before start-up has kept one).
bool HighResolution(const QWidget* panel)
{
    // The ratio is read when the panel is built and decides which controls exist; a later move to
    // another screen adds or removes none of them.
    const QWidget* window = Cantavo::cantavo()->mainWindow();
    if (!window)
        window = panel->window();
    return window->devicePixelRatioF() > 1.0;
}

// The label belongs to the given parent through Qt's object tree. The palette is copied, changed
// and set again because a widget hands out its palette read-only.
NSLabel* MakeLabel(const QRect& frame, double fontSize, QWidget* parent)
{
    auto* label = new NSLabel(frame, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFontSize(fontSize);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kDarkGrey);
    label->setPalette(palette);
    return label;
}

// The title is shown as given and does not go through Localized, unlike the tooltips the callers
// add.
OSXDrawnButton* MakeTextButton(const QRect& frame, const char* title, QWidget* parent)
{
    auto* button = new OSXDrawnButton(frame, parent);
    button->setTitle(QString::fromUtf8(title));
    button->setState(StatefulButton::kStateOff);
    button->setHighlightColor(Qt::white);
    return button;
}

} // namespace

// The order matters: the scroll area and its content view must exist before makeStartScreen puts
// labels in them, and the version label before setEditionName writes to it. The listeners come
// last, so an event finds the panel fully built.
RightPanel::RightPanel(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    // 1.
    setGeometry(frame);
    const int width = frame.width();
    const int height = frame.height();
    const bool highResolution = HighResolution(this);
    // 2. The start screen scrolls vertically in its document view.
    m_scroll_view = new QScrollArea(this);
    // The start screen begins right of the strip, which the panel paints itself and fills with its
    // own buttons.
    m_scroll_view->setGeometry(kStripWidth, frame.y(), width, height);
    m_scroll_view->setFrameShape(QFrame::NoFrame);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content_view = new PanelContentView(QRect(kStripWidth, frame.y(), width, height));
    // The scroll area takes ownership of the content view and, by Qt's default, does not resize
    // it. The content keeps the size it was built with, so a lower window makes it scroll instead
    // of squeezing the layout.
    m_scroll_view->setWidget(m_content_view);
    // 3.
    m_content_view->setBackground(Cantavo::getImageByName("paper.png"));
    // 4. (the settings start as the members say)
    // 5. The main view stands for the window: its resizes reach the panel.
    if (parent)
        parent->installEventFilter(this);
    // 6.
    Cantavo::cantavo()->setRightPanel(this);
    // Calls made through the bridge reach this panel from here on; a receiver set earlier for the
    // same interface is replaced.
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<RightPanelReceiver>(this);
    // The panel counts as open from the start. closeWithAnimation returns at once when this is
    // false, so the first close would otherwise do nothing.
    m_showing_start_screen = true;
    // 7.-9.
    makeControls(width, height, highResolution);
    makeStartScreen(width, height, highResolution);
    makeStripButtons();
    setEditionName();
    // The start screen names the current student whenever the hub's report changes.
    Registry::setStudentNameShower([panel = QPointer<RightPanel>(this)](const std::wstring& fullName) {
        if (panel)
            panel->setStudentName(fullName);
    });
    // The callback above reports changes only, so a student who is already current is fetched once
    // here.
    if (StudentReport* report = ::GetStudentReport())
        setStudentName(report->GetFullName());
    // 10. The events may come from any thread; the work runs on the main
    // thread while the panel lives. A close that comes before the panel has
    // drawn (the launch's, which the window's first paint follows here)
    // waits for that draw.
    m_listeners.listen(AppEngine::kEventOpenRightPanel, [this] {
        // An opening that arrives before the first draw cancels a waiting close, so the later of
        // the two events decides.
        m_close_after_first_draw = false;
        openWithAnimation();
    });
    m_listeners.listen(AppEngine::kEventCloseRightPanel, [this] {
        if (m_drawn)
            closeWithAnimation();
        else
            m_close_after_first_draw = true;
    });
    // 11.
    update();
}

// Work that could still call back into the panel is stopped first, then the pointers others hold
// to it are cleared.
RightPanel::~RightPanel()
{
    // The completion callbacks of a slide capture this panel, so a running slide has to end before
    // the members go.
    m_animator.stop();
    // A check under way dies with the panel: no reply reaches it.
    m_version_listener.reset();
    m_version_downloader.reset();
    // The tempo panel is created without a parent, so Qt's object tree does not delete it along
    // with this one. Deleting a null pointer does nothing, which covers a panel that was never
    // opened.
    delete m_tempo_info_panel.data();
    // The registration is cleared only if it is still this panel's; a newer panel that has taken
    // the place keeps it.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<RightPanelReceiver>() == this)
        hub->setReceiver<RightPanelReceiver>(nullptr);
    if (Cantavo::cantavo()->rightPanel() == this)
        Cantavo::cantavo()->setRightPanel(nullptr);
}

// ---- building -----------------------------------------------------------------------------------

void RightPanel::makeControls(int width, int height, bool highResolution)
{
    // The button stays hidden until the first close shows it. Its position inside the strip keeps
    // it in reach when the rest of the panel is off to the right.
    m_quit_activity_button = OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton, this);
    m_quit_activity_button->setGeometry(2, 24, 36, 32);
    const QPixmap normal = Cantavo::getImageByName("leftrightbutton.png");
    const QPixmap on = Cantavo::getImageByName("leftrightbuttonon.png");
    m_quit_activity_button->setButtonImage(normal, StatefulButton::kStateOff);
    // Without the pressed picture the normal one is used for both states, so the button does not
    // go blank while held down.
    m_quit_activity_button->setButtonImage(on.isNull() ? normal : on, OSXButton::kStateAlternate);
    m_quit_activity_button->setTag(kOpenCloseTag);
    m_quit_activity_button->setOSXButtonType(OSXButton::kMomentaryChangeButton);
    m_quit_activity_button->addTarget([this] { quitButtonPressed(); });
    m_quit_activity_button->setToolTip(Localized("Right panel open/close control"));
    m_quit_activity_button->hide();

    // These buttons are children of the panel, not of the scrolled content, so they stay in place
    // while the start screen scrolls. They are made after the scroll area and therefore stack
    // above it. The offsets 80 and 40 from the bottom are repeated in placeInMainView and must be
    // changed in both places.
    m_instructions_button = MakeTextButton(QRect(125, height - 80, 512, 30), "View instructions", this);
    m_instructions_button->addTarget([this] { viewInstructions(); });
    m_instructions_button->setToolTip(Localized("Instructions button"));

    m_updates_button = MakeTextButton(QRect(125, height - 40, 512, 30), "Check for updates", this);
    m_updates_button->addTarget([this] { checkForUpdates(); });
    m_updates_button->setToolTip(Localized("Updates button"));

    // On an ordinary screen this button is not made, which is why placeInMainView tests the
    // pointer before moving it.
    if (highResolution) {
        m_sample_page_button =
            MakeTextButton(QRect(width / 2, height - 80, 463, 30), "Show another sample page", this);
        m_sample_page_button->addTarget([this] { changeSamplePage(); });
    }
}

void RightPanel::makeStartScreen(int width, int height, bool highResolution)
{
    // The layout is measured upwards from y. With a height of 800 on a high-resolution screen y is
    // 720: the title starts at 570, the version line at 610, the student line at 635 and the logo
    // at (720 - 610) / 2 = 55, ending at 515. On an ordinary screen y is 760 and the texts sit 40
    // points lower.
    const int y = highResolution ? height - 80 : height - 40;
    m_version_label = MakeLabel(QRect(100, y - 110, 512, 20), 10, m_content_view);
    m_title_label = MakeLabel(QRect(100, y - 150, 512, 40), 30, m_content_view);
    m_title_label->setText(QStringLiteral("M E L V A N E\u2122"));
    m_student_label = MakeLabel(QRect(100, y - 85, 512, 20), 14, m_content_view);
    m_logo = new OSXImageView(QRect(100, (y - 610) / 2, 460, 460), m_content_view);
    m_logo->setScaledContents(true);
    m_logo->setPixmap(Cantavo::getImageByName("melvanelogo.png"));
    if (!highResolution)
        return;
    // A page whose image is missing is left out.
    for (const char* name : kSamplePageImages) {
        const QPixmap image = Cantavo::getImageByName(name);
        if (image.isNull())
            continue;
        auto* page = new OSXImageView(QRect(width / 2, 60, 463, 600), m_content_view);
        page->setScaledContents(true);
        page->setPixmap(image);
        // Only the first page that loaded is visible. Testing the list instead of the loop
        // position keeps this right when the first image is missing, and it agrees with the index
        // 0 set below.
        page->setVisible(m_sample_pages.empty());
        m_sample_pages.push_back(page);
    }
    m_current_sample_index = 0;
}

// Builds the five tool buttons from one table, each row giving the member to fill, the vertical
// position, the pictures, the tag and the handler. They start hidden, and setShowTools shows them.
void RightPanel::makeStripButtons()
{
    struct Strip {
        // Points at the panel's own member, so the loop can store the new button there.
        OSXButton** button;
        int y;
        const char* normal;
        const char* on;
        int tag;
        void (RightPanel::*action)();
        const char* tip;
    };
    const Strip strip[] = {
        {&m_panorama_view_button, 55, "panoramaviewbutton.png", "panoramaviewbuttonon.png", kPanoramaTag,
         &RightPanel::panoramaViewButtonPressed, "Panorama view control"},
        {&m_page_view_button, 95, "pageviewbutton.png", "pageviewbuttonon.png", kPageViewTag,
         &RightPanel::pageViewButtonPressed, "Page view control"},
        {&m_undo_button, 145, "undobutton.png", "undobuttonon.png", kUndoTag, &RightPanel::undoButtonPressed,
         "Undo control"},
        {&m_redo_button, 190, "redobutton.png", "redobuttonon.png", kRedoTag, &RightPanel::redoButtonPressed,
         "Redo control"},
        {&m_tempo_button, 235, "metronome.png", "metronomeon.png", kMetronomeTag, &RightPanel::tempoButtonPressed,
         "Metronome control"},
    };
    for (const Strip& entry : strip) {
        OSXButton* button = OSXButton::buttonWithType(OSXButton::kOnOffButton, this);
        button->setGeometry(3, entry.y, 34, 34);
        const QPixmap normal = Cantavo::getImageByName(entry.normal);
        const QPixmap on = Cantavo::getImageByName(entry.on);
        button->setBackgroundImage(normal, StatefulButton::kStateOff);
        // Undo and redo show whether they can be used, not an on/off setting: they get a picture
        // for the disabled state and none for the on state.
        const bool undoOrRedo = entry.tag == kUndoTag || entry.tag == kRedoTag;
        if (undoOrRedo) {
            button->setBackgroundImage(normal, OSXButton::kStateDisabled);
        } else {
            button->setBackgroundImage(on, StatefulButton::kStateOn);
        }
        button->setBackgroundImage(on, OSXButton::kStateAlternate);
        button->setTag(entry.tag);
        // The handler is copied into the lambda, since the table is local and gone by the time a
        // button is pressed.
        button->addTarget([this, action = entry.action] { (this->*action)(); });
        button->setToolTip(Localized(entry.tip));
        button->hide();
        *entry.button = button;
    }
    // Panorama is the view shown as chosen at first; setViewType moves the mark later.
    m_panorama_view_button->setSelected(true);
    m_panorama_view_button->setState(StatefulButton::kStateOn);
    m_page_view_button->setState(StatefulButton::kStateOff);
    // Both stay disabled until resetUndoRedo or the enable calls report something to undo or redo.
    m_undo_button->setEnabled(false);
    m_redo_button->setEnabled(false);
    // The loop made this one an on/off button like the rest, but it opens a panel and has no state
    // to keep, so its type is changed afterwards.
    m_tempo_button->setOSXButtonType(OSXButton::kMomentaryChangeButton);
}

std::wstring RightPanel::versionLine()
{
    return L"Version 4.0.56, \u00A9 2008\u20132026 Quillon. All rights reserved.";
}

void RightPanel::setEditionName()
{
    m_version_label->setText(Cantavo::NSStringFromWString(versionLine()));
}

// ---- drawing and events ---------------------------------------------------------------------------

void RightPanel::paintEvent(QPaintEvent*)
{
    // Only the strip is painted here; the scroll area covers the rest with its own content.
    QPainter painter(this);
    painter.save();
    const QRectF strip(0, 0, kStripWidth, height());
    painter.fillRect(strip, palette().color(QPalette::Base));
    painter.setPen(QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f), 0.5));
    painter.drawRect(strip);
    painter.restore();
    // Recorded on the first paint, since closeWithAnimation refuses to run before it. A close that
    // was held back is then queued with this panel as context, so Qt drops the call if the panel
    // is destroyed first.
    const bool first = !m_drawn;
    m_drawn = true;
    if (first && m_close_after_first_draw) {
        m_close_after_first_draw = false;
        // Not inside the paint: the slide starts in the next turn.
        QMetaObject::invokeMethod(this, [this] { closeWithAnimation(); }, Qt::QueuedConnection);
    }
}

// Key presses and releases are both handed on, so the keyboard can tell when a key pressed here is
// let go.
void RightPanel::keyPressEvent(QKeyEvent* event) { ForwardKeyToKeyboard(event); }

void RightPanel::keyReleaseEvent(QKeyEvent* event) { ForwardKeyToKeyboard(event); }

bool RightPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event goes on to the main view, which still handles its own
    // resize. The sizes passed on are the main view's, not the panel's.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        placeInMainView(size.width(), size.height());
        windowResized(size.width(), size.height());
    }
    return QWidget::eventFilter(watched, event);
}

void RightPanel::windowResized(int width, int height)
{
    // The width loses the strip on the left, and the height loses the same amount that
    // placeInMainView keeps free below the panel.
    m_scroll_view->setGeometry(kStripWidth, 0, width - kStripWidth, height - kStripWidth);
}

void RightPanel::placeInMainView(int width, int height)
{
    // A running slide owns the geometry, and moving the panel now would disturb it. The size is
    // not lost, because both completion steps call this again with the parent's current size.
    if (m_animator.running())
        return;
    // Open, the panel starts at 0 and is raised over its siblings. Closed, it keeps the full width
    // but starts one strip width before the right edge, so the parent clips everything except the
    // strip.
    if (m_percent > 0) {
        setGeometry(0, 0, width, height - kStripWidth);
        raise();
    } else {
        setGeometry(width - kStripWidth, 0, width, height - kStripWidth);
    }
    // The start screen's buttons keep to the panel's bottom edge: the main
    // view is made at the screen's size and then fitted to the window.
    const int bottom = height - kStripWidth;
    m_instructions_button->move(m_instructions_button->x(), bottom - 80);
    m_updates_button->move(m_updates_button->x(), bottom - 40);
    if (m_sample_page_button)
        m_sample_page_button->move(m_sample_page_button->x(), bottom - 80);
    update();
}

// ---- actions ---------------------------------------------------------------------------------------

void RightPanel::quitButtonPressed()
{
    // The flag already has its new value while a slide runs, so a second press during an opening
    // asks for a close, and the other way round. The bottom panel is sent the opposite event each
    // time.
    if (m_showing_start_screen) {
        AppEngine::FireEvent(AppEngine::kEventCloseRightPanel);
        AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel);
    } else {
        AppEngine::FireEvent(AppEngine::kEventOpenRightPanel);
        AppEngine::FireEvent(AppEngine::kEventCloseBottomPanel);
    }
}

void RightPanel::viewInstructions() { Forward(&MainViewReceiver::ShowEditionInstructions); }

void RightPanel::print() { ::PrintScore(); }

void RightPanel::changeSamplePage()
{
    // The list is empty on an ordinary screen or when no sample image was found.
    if (m_sample_pages.empty())
        return;
    OSXImageView* shown = m_sample_pages[static_cast<size_t>(m_current_sample_index)];
    ++m_current_sample_index;
    // The index wraps after the last page: with four pages, 3 becomes 4 and then 0. With a single
    // page it comes back to the same one, and the check below leaves that page alone.
    if (m_current_sample_index >= static_cast<int32_t>(m_sample_pages.size()))
        m_current_sample_index = 0;
    OSXImageView* next = m_sample_pages[static_cast<size_t>(m_current_sample_index)];
    if (shown == next)
        return;
    shown->hide();
    next->show();
}

OSXImageView* RightPanel::shownSamplePage() const
{
    // Visibility is asked relative to the content view, so the chosen page is found even while the
    // panel itself is hidden; isVisible would then be false for every page.
    for (OSXImageView* page : m_sample_pages)
        if (page->isVisibleTo(m_content_view))
            return page;
    return nullptr;
}

void RightPanel::panoramaViewButtonPressed()
{
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->SetViewMode(1);
    // The buttons are set even without a song. Setting both also corrects whatever the click
    // itself did to the state of the pressed one.
    setViewType(1);
    ::UpdateTitleTabBar();
}

void RightPanel::pageViewButtonPressed()
{
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->SetViewMode(2);
    setViewType(2);
    ::UpdateTitleTabBar();
}

void RightPanel::undoButtonPressed()
{
    // The buttons' enabled state is not touched here; it changes through the enable and disable
    // calls or resetUndoRedo.
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->Undo();
}

void RightPanel::redoButtonPressed()
{
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->Redo();
}

void RightPanel::tempoButtonPressed()
{
    // Without its content view the panel would be an empty window.
    if (!TempoInfoPanel::canMakeContent())
        return;
    auto* panel = new TempoInfoPanel(QRect(0, 0, 400, 320));
    panel->setWindowTitle(Localized("Tempo"));
    // Kept so that the destructor can delete the panel if it is still open.
    m_tempo_info_panel = panel;
    // The panel maker closes the one opened before.
    FloatingPanels::ShowAt(panel, TempoInfoPanel::kPanelKind, this, QRectF(width() - 500, height() / 2.0, 400, 320));
}

// ---- position ---------------------------------------------------------------------------------------

void RightPanel::openWithAnimation()
{
    Cantavo* shell = Cantavo::cantavo();
    // 1.
    m_showing_start_screen = true;
    // 2.
    if (QWidget* mainView = shell->mainView())
        mainView->update();
    ::HideChoiceBoxes();
    // 3.
    ::HideToolButtons();
    // 4.
    if (QWidget* scroll = shell->notationScrollView()) {
        // The shell hands the view out as a plain QWidget, so the cast finds out whether it has
        // scroll bars to hide.
        if (auto* notationScroll = dynamic_cast<NotationScrollView*>(scroll))
            notationScroll->hideScrollbars();
        scroll->lower();
        scroll->hide();
    }
    // 5.-7. The start screen lies over the bottom panel, whose closed strip
    // can reach above the start screen's lower edge.
    raise();
    // Only the left edge changes. Starting from the present geometry lets an opening take over
    // from an unfinished close.
    QRect target = geometry();
    target.moveLeft(0);
    m_animator.slideTo(target, kSlideMilliseconds, [this] { openingCompleted(); });
}

void RightPanel::openingCompleted()
{
    // The percentage comes first because placeInMainView chooses the open or closed position by
    // it.
    setPercentOpen(1.0f);
    // The views are hidden only now, when the panel covers them; hiding them earlier would leave
    // gaps beside the moving panel.
    hideViewsUnderPanel();
    if (QWidget* parent = parentWidget())
        placeInMainView(parent->width(), parent->height());
    // This must follow the placement, which raises the panel above the bottom panel.
    putBottomPanelAbove();
    ::HideTitleTabView();
}

void RightPanel::closeWithAnimation()
{
    // A second close while closed or closing is ignored. Before the first draw the listener keeps
    // the request and paintEvent runs it.
    if (!m_showing_start_screen || !m_drawn)
        return;
    // 1.
    m_quit_activity_button->show();
    // Cleared at the start of the slide, so that a press during it opens the panel again.
    m_showing_start_screen = false;
    // 3.
    ::ShowToolButtons();
    ::UnhideTitleTabView();
    if (QWidget* bottom = Cantavo::cantavo()->bottomPanel())
        bottom->update();
    // 4. The end frame is absolute: a close that cuts an opening short
    // still leaves the strip at the right edge.
    QRect target = geometry();
    // With a main view 1200 wide the left edge ends at 1200 minus the strip width, wherever the
    // slide began.
    if (QWidget* parent = parentWidget())
        target.moveLeft(parent->width() - kStripWidth);
    else
        target.moveLeft(x() - kStripWidth);
    m_animator.slideTo(target, kSlideMilliseconds, [this] { closingCompleted(); });
}

void RightPanel::closingCompleted()
{
    Cantavo* shell = Cantavo::cantavo();
    setPercentOpen(0.0f);
    // The main view may have changed size during the slide.
    if (QWidget* parent = parentWidget())
        placeInMainView(parent->width(), parent->height());
    putBottomPanelAbove();
    // The cast gives null both for a missing view and for one of another type, so either case is
    // skipped.
    if (auto* notationScroll = dynamic_cast<NotationScrollView*>(shell->notationScrollView()))
        notationScroll->showScrollbars();
    ::ShowChoiceBoxes();
    unhideViewsUnderPanel();
    if (QWidget* mainView = shell->mainView())
        mainView->update();
    // Typing goes to the keyboard view again once the start screen is out of the way.
    if (QWidget* keys = shell->keyboardView())
        keys->setFocus();
}

void RightPanel::putBottomPanelAbove()
{
    QWidget* bottom = Cantavo::cantavo()->bottomPanel();
    // stackUnder works only between widgets with the same parent, so a bottom panel placed
    // elsewhere is left alone.
    if (!bottom || bottom->parentWidget() != parentWidget() || !parentWidget())
        return;
    // Directly above this panel: under the first sibling that stands above it.
    const QObjectList& siblings = parentWidget()->children();
    // Qt keeps child widgets in stacking order, lowest first, so later entries stand above this
    // panel. For the order header, panel, tabs, bottom the first other widget above is tabs, and
    // the result is header, panel, bottom, tabs. Children that are not widgets fail the cast and
    // are passed over.
    const qsizetype at = siblings.indexOf(this);
    for (qsizetype i = at + 1; i < siblings.size(); ++i) {
        auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
        if (sibling && sibling != bottom) {
            // The list is a reference to the parent's live children and stackUnder reorders it, so
            // the loop must end here.
            bottom->stackUnder(sibling);
            return;
        }
    }
    // Nothing else stands above this panel, so the top of the stack is the place directly over it.
    bottom->raise();
}

void RightPanel::hideViewsUnderPanel()
{
    Cantavo* shell = Cantavo::cantavo();
    // This list and the one in unhideViewsUnderPanel must name the same views, or one would stay
    // hidden after a close. Each may be null.
    for (QWidget* view : {shell->playBar(), shell->topHeaderView(), shell->headerView(), shell->notationScrollView()})
        if (view)
            view->setHidden(true);
}

void RightPanel::unhideViewsUnderPanel()
{
    Cantavo* shell = Cantavo::cantavo();
    for (QWidget* view : {shell->playBar(), shell->topHeaderView(), shell->headerView(), shell->notationScrollView()})
        if (view)
            view->setHidden(false);
}

// ---- strip buttons -------------------------------------------------------------------------------

void RightPanel::setShowTools(bool show)
{
    // The open/close button is not in the list, so hiding the tools still leaves a way to open the
    // panel.
    for (OSXButton* button : {m_panorama_view_button, m_page_view_button, m_tempo_button, m_undo_button, m_redo_button})
        button->setVisible(show);
}

void RightPanel::setViewType(int32_t mode)
{
    // Only mode 1 counts as panorama; any other value marks page view. The song is not changed
    // here, which lets callers use this just to show a mode.
    const bool panorama = mode == 1;
    m_panorama_view_button->setState(panorama ? StatefulButton::kStateOn : StatefulButton::kStateOff);
    m_page_view_button->setState(panorama ? StatefulButton::kStateOff : StatefulButton::kStateOn);
    m_panorama_view_button->update();
    m_page_view_button->update();
}

void RightPanel::enableUndoButton()
{
    m_undo_button->setEnabled(true);
    m_undo_button->update();
}

void RightPanel::disableUndoButton()
{
    m_undo_button->setEnabled(false);
    m_undo_button->update();
}

void RightPanel::enableRedoButton()
{
    m_redo_button->setEnabled(true);
    m_redo_button->update();
}

void RightPanel::disableRedoButton()
{
    m_redo_button->setEnabled(false);
    m_redo_button->update();
}

void RightPanel::resetUndoRedo()
{
    const CantavoCore::Song* song = ::GetCurrentSong();
    // Without a song both buttons keep the state they had.
    if (!song)
        return;
    song->undo.undoCount != 0 ? enableUndoButton() : disableUndoButton();
    song->undo.redoCount != 0 ? enableRedoButton() : disableRedoButton();
}

// ---- others ----------------------------------------------------------------------------------------

void RightPanel::quitProgram()
{
    // The quit sequence asks about unsaved songs; the student records and
    // the activity's tasks reach this too.
    Platform::PostToMainThread([] { AskToQuit(); });
}

void RightPanel::showConnectionError(const std::wstring& message)
{
    // The box lives on the stack and exec waits for the answer, so the caller goes on only after
    // the message is dismissed.
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Melvane"), Cantavo::NSStringFromWString(message),
                      QMessageBox::Ok, window());
    // The message may name a class account as a student file gave it.
    alert.setTextFormat(Qt::PlainText);
    alert.setInformativeText(Localized("The Quillon web server cannot be reached. Please check your "
                                       "Internet connection and try again."));
    alert.exec();
}

void RightPanel::setStudentName(const std::wstring& fullName)
{
    // The name and the class account are stored separately and the line is rebuilt from both, so
    // either can arrive first or change alone.
    m_student_name = fullName;
    showStudentLine();
}

void RightPanel::setOrvellesName(const std::wstring& account)
{
    m_class_account = account;
    showStudentLine();
}

// One line: the buttons stand right under it. An empty line is an empty
// text, since the label keeps its text for a null one.
void RightPanel::showStudentLine()
{
    if (!m_student_label)
        return;
    // The line starts as a null string and gets only the parts that are known. With the name Ann
    // and the account room5 it reads "Student: Ann    Class account: room5"; without a name the
    // four spaces are left out too.
    QString line;
    if (!m_student_name.empty())
        line = "Student: " + QString::fromStdWString(m_student_name);
    if (!m_class_account.empty())
        line += (line.isEmpty() ? "" : "    ") + QStringLiteral("Class account: ") + QString::fromStdWString(m_class_account);
    m_student_label->setText(line.isNull() ? QStringLiteral("") : line);
}
