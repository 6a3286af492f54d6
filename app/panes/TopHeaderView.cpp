/*
 * Lays out and runs the header bar over the score: title, progress text, scroll buttons, page
 * controls and margin handles. The constructor builds the controls once and registers the header
 * with the bridge and the program hub, and the destructor undoes both. After that, configure and
 * repositionButtons choose what is shown from the song's view mode, and repositionButtons also
 * places the controls for the zoom and the scroll offset. User input goes the other way: a page
 * step or typed number ends in goToPage, and a scroll button moves the notation scroll view and
 * then tells the song which place is visible. Title and controls share one line, so several
 * changes of layout or text end in fitTitle.
 */
#include "app/panes/TopHeaderView.h"

#include "app/panes/MarginControlView.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "platform/strings/StringsTable.h"
#include "ui/hub/Cantavo.h"
#include "ui/hub/ProgramHub.h"
#include "ui/widgets/KeyboardForwarding.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

using CantavoCore::kPageView;
using CantavoCore::kPanoramaView;

namespace {

QString Localized(const char* key) { return QString::fromStdString(Platform::StringsTable::Main().Lookup(key)); }

// Rounds to the nearest pixel, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The clamp to
// a thousand million either way keeps the result inside the range of int.
int Whole(double value)
{
    // NaN passes through a clamp unchanged and has no defined rounding, so it and the infinities
    // become 0 here.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, -1.0e9, 1.0e9)));
}

// The caller gives only the horizontal alignment; vertical centring is added here. The parent owns
// the label.
NSLabel* MakeLabel(const QRect& frame, const QString& text, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new NSLabel(frame, parent);
    QFont font = label->font();
    font.setPointSizeF(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::darkGray);
    label->setPalette(palette);
    label->setText(text);
    label->setTextAlignment(alignment | Qt::AlignVCenter);
    return label;
}


// The page count as the controls count pages: at least 1.
int32_t PagesOf(const CantavoCore::Song* song) { return song ? std::max(1, song->layout.pageCount) : 1; }

void MoveX(QWidget* control, int x) { control->move(x, control->y()); }

} // namespace

// Positions set here are starting values. Later resizes go through resizeButtons, and the places
// that depend on margins, zoom and scroll come from repositionButtons once there is a song.
TopHeaderView::TopHeaderView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    const int W0 = frame.width();
    const int H = frame.height();
    // The anchor for the middle controls lies 50 left of the centre. At a width of 1000 it is 450,
    // which puts the page label at 370, the number field at 420, the stepper at 450 and the count
    // at 475.
    const double c = W0 * 0.5 - 50;
    // 1. and 2.
    m_title_label = MakeLabel(QRect(10, 4, W0, 20), QString(), Qt::AlignLeft, this);
    m_progress_label = MakeLabel(QRect(Whole(W0 * 0.6), 4, Whole(W0 * 0.3), 20), QString(), Qt::AlignRight, this);
    // 3.
    m_scroll_left_button = makeScrollButton(60, "scrollleft.png", "scrollleftactive.png", "Scroll full left");
    m_scroll_left_button->addTarget([this] { pressScrollLeft(); });
    m_scroll_short_left_button = makeScrollButton(30, "scrollshortleft.png", "scrollshortleftactive.png", "Scroll short left");
    m_scroll_short_left_button->addTarget([this] { pressScrollShortLeft(); });
    m_scroll_right_button = makeScrollButton(60, "scrollright.png", "scrollrightactive.png", "Scroll full right");
    m_scroll_right_button->addTarget([this] { pressScrollRight(); });
    m_scroll_short_right_button =
        makeScrollButton(30, "scrollshortright.png", "scrollshortrightactive.png", "Scroll short right");
    m_scroll_short_right_button->addTarget([this] { pressScrollShortRight(); });
    // Needs all four buttons to exist, as it sets the geometry of each without a check.
    placeScrollButtons();
    // 4. The margin handles along the bottom edge.
    const double Z = ::GetZoomFactor();
    // This handle sits 10 pixels higher than the other two, so it and the left margin handle stay
    // apart even when both margins have the same x.
    m_first_left_margin_control = new MarginControlView(QRect(56, H - 20, 20, 10), this);
    m_first_left_margin_control->setTag(MarginControlView::kFirstSystemLeftMargin);
    m_left_margin_control = new MarginControlView(QRect(Whole(66 * Z - 10), H - 10, 20, 10), this);
    m_left_margin_control->setTag(MarginControlView::kLeftMargin);
    m_right_margin_control = new MarginControlView(QRect(Whole(1056 * Z - 15), H - 10, 20, 10), this);
    m_right_margin_control->setTag(MarginControlView::kRightMargin);
    // Starts hidden, because the right margin can be dragged only in page view; configure and
    // repositionButtons show it there.
    m_right_margin_control->hide();
    setMarginTooltips();
    m_right_margin_control->setToolTipString(Localized("Right margin control"));
    // 5. The page controls.
    m_current_page_label = MakeLabel(QRect(Whole(c - 80), H - 22, 40, 20), "page", Qt::AlignRight, this);
    m_current_page_number = new QLineEdit("1", this);
    m_current_page_number->setGeometry(Whole(c - 30), H - 25, 25, 20);
    connect(m_current_page_number, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
    m_current_page_stepper = new QSpinBox(this);
    m_current_page_stepper->setGeometry(Whole(c), H - 26, 20, 23);
    m_current_page_stepper->setRange(1, 2);
    m_current_page_stepper->setValue(1);
    // With tracking off, a number typed into the stepper is reported when the entry is finished,
    // not at each digit, so typing 12 does not go to page 1 first.
    m_current_page_stepper->setKeyboardTracking(false);
    m_current_page_stepper->setAccelerated(false);
    m_current_page_stepper->setToolTip(Localized("Page number stepper control"));
    // Connected after the range and first value are set, so building the stepper cannot turn a
    // page.
    connect(m_current_page_stepper, &QSpinBox::valueChanged, this, [this] { pageNumberStepped(); });
    m_page_count_label = MakeLabel(QRect(Whole(c + 25), H - 22, 40, 20), "of 1", Qt::AlignLeft, this);
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<TopHeaderViewReceiver>(this);
    // The function holds a bare pointer to this header, so the destructor has to take it out
    // again.
    ProgramHub::setProgressMessageShower([this](const std::string& text) { showProgressMessage(text); });
}

TopHeaderView::~TopHeaderView()
{
    // Cleared only while this header is still the registered one; a header registered later keeps
    // its place.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<TopHeaderViewReceiver>() == this)
        hub->setReceiver<TopHeaderViewReceiver>(nullptr);
    ProgramHub::setProgressMessageShower(nullptr);
}

// Gives the button its size, images and tip but no position; placeScrollButtons does that, both at
// the start and after each resize.
OSXButton* TopHeaderView::makeScrollButton(int width, const char* image, const char* active, const char* tip)
{
    OSXButton* button = OSXButton::buttonWithType(OSXButton::kOnOffButton, this);
    button->resize(width, 30);
    button->setBackgroundImage(Cantavo::getImageByName(image), OSXButton::kStateOff);
    button->setBackgroundImage(Cantavo::getImageByName(active), OSXButton::kStateAlternate);
    button->setEnabled(true);
    button->setOSXButtonType(OSXButton::kMomentaryChangeButton);
    button->setToolTip(Localized(tip));
    return button;
}

void TopHeaderView::placeScrollButtons()
{
    // The same anchor as in the constructor. At a width of 1000 it is 450: short left covers 340
    // to 370, full left 380 to 440, full right 460 to 520 and short right 530 to 560, mirrored
    // about the anchor.
    const double c = width() * 0.5 - 50;
    const int top = Whole(height() * 0.5 - 15);
    m_scroll_left_button->setGeometry(Whole(c - 70), top, 60, 30);
    m_scroll_short_left_button->setGeometry(Whole(c - 110), top, 30, 30);
    m_scroll_right_button->setGeometry(Whole(c + 10), top, 60, 30);
    m_scroll_short_right_button->setGeometry(Whole(c + 80), top, 30, 30);
}

void TopHeaderView::setMarginTooltips()
{
    m_first_left_margin_control->setToolTipString(Localized("Top left margin control"));
    m_left_margin_control->setToolTipString(Localized("Left margin control"));
}

// ---- the song and its view mode ------------------------------------------------------------

void TopHeaderView::configure(CantavoCore::Song* song)
{
    // Without a song everything stays as it was, the stored view type included.
    if (!song)
        return;
    // 1.
    m_view_type = song->layout.viewMode;
    ::SetViewType(m_view_type);
    if (m_view_type == kPageView) {
        // 2.
        setPageControlHidden(false);
        // The first system stands on page 1 only, so its own margin handle has nothing to act on
        // elsewhere.
        setFirstLeftMarginControlHidden(song->layout.currentPage != 1);
        setLeftMarginControlHidden(false);
        setRightMarginControlHidden(false);
        setMarginTooltips();
        m_right_margin_control->setToolTipString(Localized("Right margin control"));
        // Setting the text from code does not emit editingFinished, so this cannot start a page
        // change.
        m_current_page_number->setText(QString::number(song->layout.currentPage));
        setPageCount(song->layout.pageCount);
    } else {
        // 3.
        setPageControlHidden(true);
        // A song with the centred example option gets no left margin handle in this view;
        // repositionButtons applies the same test, and the two must agree.
        setLeftMarginControlHidden((song->options & CantavoCore::kSongCentredExample) != 0);
        setFirstLeftMarginControlHidden(false);
        setMarginTooltips();
        setRightMarginControlHidden(true);
    }
    // 4.
    update();
}

void TopHeaderView::setTitle(const QString& title)
{
    // The whole title is kept apart from the label, whose text may be cut; each new fit starts
    // from this copy.
    m_title = title;
    fitTitle();
}

// Finds the free room first, then tries the full size, a smaller font and at last an ellipsis. It
// reads the geometry and hidden state of the other controls, so it has to run after they are
// placed.
void TopHeaderView::fitTitle()
{
    constexpr double kTitleSize = 12, kLeastTitleSize = 9;
    constexpr int kGap = 8;
    // The title ends before the first control right of it on its line.
    const QRect line(0, m_title_label->y(), width(), m_title_label->height());
    // The limit starts at the header's right edge and only moves left. In a header 1000 by 60 with
    // the scroll buttons shown, short left at x 340 reaches into the title's line, so the limit is
    // 332 and a label at x 10 gets a width of 322.
    int right = width();
    // Hidden controls take no room. isHidden is asked rather than isVisible, so the answer also
    // holds before the window itself is shown.
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             m_scroll_left_button, m_scroll_short_left_button, m_current_page_label, m_current_page_number,
             m_current_page_stepper})
        if (control && !control->isHidden() && control->geometry().intersects(line) && control->x() > m_title_label->x())
            right = std::min(right, control->x() - kGap);
    // The progress text stands at the right of its frame.
    if (!m_progress_label->isHidden() && !m_progress_label->text().isEmpty())
        right = std::min(right, m_progress_label->geometry().right() + 1 -
                                    m_progress_label->fontMetrics().horizontalAdvance(m_progress_label->text()) - kGap);
    // A control close to the title's start could make the difference negative; the width then
    // stops at 0.
    m_title_label->setWidth(static_cast<float>(std::max(0, right - m_title_label->x())));
    // Longer than that, it takes a smaller font, and at the least size an ellipsis.
    m_title_label->setFontSize(kTitleSize);
    // An earlier pass may have left a cut text in the label, so the whole one goes back before it
    // is measured.
    m_title_label->setText(m_title);
    m_title_label->shrinkToFit(kLeastTitleSize);
    const bool fits = m_title_label->textFits();
    if (!fits)
        m_title_label->setText(
            m_title_label->fontMetrics().elidedText(m_title, Qt::ElideRight, m_title_label->contentsRect().width()));
    // The tip carries the whole title only when the label cuts it; an empty tip removes an old
    // one.
    m_title_label->setToolTip(fits ? QString() : m_title);
}

void TopHeaderView::setStandardTitle(const std::wstring& title) { setTitle(Cantavo::NSStringFromWString(title)); }

void TopHeaderView::setProgressMessage(const std::wstring& text)
{
    m_progress_label->setText(Cantavo::NSStringFromWString(text));
    fitTitle();
}

// Writes to the same label as setProgressMessage, so the later of the two wins. A longer message
// leaves the title less room: with the label ending at 900 and a text 120 wide, the title must end
// by 772.
void TopHeaderView::showProgressMessage(const std::string& text)
{
    m_progress_label->setText(QString::fromStdString(text));
    fitTitle();
}

bool TopHeaderView::titleIsFileName() const { return m_title.endsWith(".mv3"); }

// ---- page controls ---------------------------------------------------------------------------

void TopHeaderView::setPageNumber(int32_t page)
{
    m_current_page_number->setText(QString::number(page));
    {
        // Without the blocker the new value would call pageNumberStepped, which would ask the song
        // for a page change again.
        const QSignalBlocker quiet(m_current_page_stepper);
        m_current_page_stepper->setValue(page);
    }
    if (CantavoCore::Song* song = ::GetCurrentSong())
        setPageCount(song->layout.pageCount);
}

void TopHeaderView::setPageCount(int32_t count)
{
    // The text shows the count as given, even 0, while the stepper below never goes under 1.
    m_page_count_label->setText(QStringLiteral("of %1").arg(count));
    // A long score has a hundred pages or more: the label grows to its text.
    m_page_count_label->resize(std::max(40, m_page_count_label->sizeHint().width()), m_page_count_label->height());
    // Never below the minimum of 1: a lower maximum would take the minimum
    // and the value down with it.
    const QSignalBlocker quiet(m_current_page_stepper);
    m_current_page_stepper->setMaximum(std::max(1, count));
}

void TopHeaderView::setPageControlHidden(bool hidden)
{
    m_current_page_number->setHidden(hidden);
    m_current_page_label->setHidden(hidden);
    m_current_page_stepper->setHidden(hidden);
    m_page_count_label->setHidden(hidden);
}

// The song must not be null. A page out of range goes to the nearest end: with 4 pages, 0 becomes
// 1 and 9 becomes 4. Nothing is called when the song is already on that page.
void TopHeaderView::goToPage(CantavoCore::Song* song, int32_t page)
{
    const int32_t held = std::clamp(page, 1, PagesOf(song));
    if (held != song->layout.currentPage)
        song->GoToPage(held);
}

void TopHeaderView::pageNumberStepped()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    const int32_t n = song->layout.pageCount;
    // The stepper's maximum can lag behind the song, as it starts at 2. On a song of one page a
    // step to 2 is brought back to 1 here, and goToPage then finds nothing to do.
    const int32_t v = std::min(m_current_page_stepper->value(), PagesOf(song));
    {
        // Both calls below can change the value, and each change would enter this method again.
        const QSignalBlocker quiet(m_current_page_stepper);
        m_current_page_stepper->setMaximum(std::max(1, n));
        m_current_page_stepper->setValue(v);
    }
    m_current_page_number->setText(QString::number(v));
    setPageCount(n);
    goToPage(song, v);
    setFirstLeftMarginControlHidden(v != 1);
}

void TopHeaderView::controlTextDidEndEditing()
{
    if (CantavoCore::Song* song = ::GetCurrentSong()) {
        bool number = false;
        // An empty field, letters or a number too large for int all leave the flag false and take
        // the branch that restores the current page.
        const int typed = m_current_page_number->text().trimmed().toInt(&number);
        if (!number) {
            // Not a page: the field shows the page there is.
            m_current_page_number->setText(QString::number(song->layout.currentPage));
        } else {
            // With 12 pages, 99 becomes 12 and -3 becomes 1; the field is rewritten only when the
            // number had to change.
            const int32_t page = std::clamp<int32_t>(typed, 1, PagesOf(song));
            if (page != typed)
                m_current_page_number->setText(QString::number(page));
            goToPage(song, page);
        }
    }
    // Done with or without a song, so the field never keeps the keyboard after an entry.
    m_current_page_number->clearFocus();
    ::SetAsFirstResponder();
}

// ---- scroll buttons and margin handles -------------------------------------------------------

void TopHeaderView::setScrollControlsHidden(bool hidden)
{
    for (OSXButton* button :
         {m_scroll_left_button, m_scroll_short_left_button, m_scroll_right_button, m_scroll_short_right_button})
        button->setHidden(hidden);
}

void TopHeaderView::setFirstLeftMarginControlHidden(bool hidden) { m_first_left_margin_control->setHidden(hidden); }

void TopHeaderView::setLeftMarginControlHidden(bool hidden) { m_left_margin_control->setHidden(hidden); }

void TopHeaderView::setRightMarginControlHidden(bool hidden) { m_right_margin_control->setHidden(hidden); }

// Null when there is no notation scroll view or it is of another type; the callers check for this.
NotationScrollView* TopHeaderView::scrollView()
{
    return dynamic_cast<NotationScrollView*>(Cantavo::cantavo()->notationScrollView());
}

void TopHeaderView::pressScrollLeft()
{
    NotationScrollView* scroll = scrollView();
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!scroll || !song)
        return;
    scroll->scrollToStart();
    song->UpdateVisibleBeats(0);
    update();
    m_first_left_margin_control->update();
    m_left_margin_control->update();
}

void TopHeaderView::pressScrollRight()
{
    NotationScrollView* scroll = scrollView();
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!scroll || !song)
        return;
    scroll->scrollToEnd();
    // Read after the scroll, because the song needs the place actually reached.
    song->UpdateVisibleBeats(static_cast<int32_t>(scroll->getBoundsRect().origin.x));
    update();
}

void TopHeaderView::scrollShort(int direction)
{
    NotationScrollView* scroll = scrollView();
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!scroll || !song)
        return;
    const Platform::CGPoint b = scroll->getBoundsRect().origin;
    // A view 800 wide moves by 200. From 500, with 40 hidden at the left and a zoom of 1.5, a step
    // right goes to 500 + 60 + 200 = 760. A step left that would pass the start stops at 0.
    const double x = std::max(0.0, b.x + scroll->getZoomFactor() * scroll->getLeftHidden() +
                                       direction * scroll->width() / 4.0);
    scroll->scrollPoint({x, b.y});
    // The place the scroll reached: the end of the score stops it.
    song->UpdateVisibleBeats(static_cast<int32_t>(scroll->getBoundsRect().origin.x));
    update();
}

void TopHeaderView::pressScrollShortLeft() { scrollShort(-1); }

void TopHeaderView::pressScrollShortRight() { scrollShort(1); }

// ---- layout and drawing ----------------------------------------------------------------------

void TopHeaderView::resizeButtons()
{
    m_progress_label->setGeometry(Whole(width() * 0.6), 4, Whole(width() * 0.3), 20);
    placeScrollButtons();
    repositionButtons();
    // Needed although repositionButtons fits the title too: without a song that method returns
    // early, and the title would keep its old width.
    fitTitle();
}

void TopHeaderView::repositionButtons()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    const double Z = ::GetZoomFactor();
    const double cx = ::GetContentXOffset();
    const double m0 = song->GetSystemLeftMarginInView(0);
    const double m1 = song->GetSystemLeftMarginInView(1);
    const double mr = song->GetRightMarginInView();
    const double pw = song->GetPageWidthAndZoom().width;
    // Margin times zoom, less the scrolled offset, gives the margin's place in the header; the 10
    // centres the handle of width 20 on it. A margin of 66 at zoom 1.5 with an offset of 20 gives
    // 99 - 20 - 10 = 69.
    MoveX(m_left_margin_control, Whole((m1 * Z - cx) - 10));
    MoveX(m_first_left_margin_control, Whole((m0 * Z - cx) - 10));
    // Measured from the page's right side: a page 1100 wide with a margin of 60, at zoom 1 and no
    // offset, puts the handle at 1030 and its middle at 1040.
    MoveX(m_right_margin_control, Whole((pw * Z - mr * Z - 10) - cx));
    if (song->layout.viewMode == kPageView) {
        positionPageControlsOnCenter(static_cast<float>(Z * pw * 0.5));
        if (auto* view = dynamic_cast<NotationView*>(Cantavo::cantavo()->notationView())) {
            const QSize size(Whole(pw * 1.2), Whole(song->GetPageViewHeight()));
            // The scroll view asks for a redraw after each scroll, which leads back to this
            // method. Acting only on a changed size keeps the scroll below from repeating itself.
            if (view->size() != size) {
                view->resize(size);
                if (NotationScrollView* scroll = scrollView())
                    scroll->scrollPoint(scroll->getBoundsRect().origin);
            }
        }
        setRightMarginControlHidden(false);
        setLeftMarginControlHidden(false);
        setFirstLeftMarginControlHidden(song->layout.currentPage != 1);
        // Only the two full scroll buttons are hidden here; the short ones keep the state that
        // setScrollControlsHidden gave them.
        m_scroll_left_button->hide();
        m_scroll_right_button->hide();
    } else if (song->layout.viewMode == kPanoramaView) {
        setFirstLeftMarginControlHidden(false);
        setLeftMarginControlHidden((song->options & CantavoCore::kSongCentredExample) != 0);
        setRightMarginControlHidden(true);
        const bool bare = song->IsInsertionPointSuppressed();
        m_scroll_left_button->setHidden(bare);
        m_scroll_right_button->setHidden(bare);
    }
    // Controls may have moved, appeared or gone above, and each of these changes the room for the
    // title.
    fitTitle();
}

void TopHeaderView::requestRedraw()
{
    repositionButtons();
    update();
}

// Keeps the spacing of the group about x: for 550 the label starts at 470, the field at 520, the
// stepper at 550 and the count at 575. Only x changes, apart from the label's width.
void TopHeaderView::positionPageControlsOnCenter(float x)
{
    MoveX(m_current_page_number, Whole(x - 30.0));
    m_current_page_label->setGeometry(Whole(x - 80.0), m_current_page_label->y(), 45, m_current_page_label->height());
    MoveX(m_current_page_stepper, Whole(x));
    MoveX(m_page_count_label, Whole(x + 25.0));
}

void TopHeaderView::print()
{
    if (auto* view = dynamic_cast<NotationView*>(Cantavo::cantavo()->notationView()))
        view->print();
}

void TopHeaderView::paintEvent(QPaintEvent*)
{
    // The window's own background shows until an activity runs.
    if (!::GetCurrentActivity())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.941f, 0.945f, 0.949f, 1.0f));
    painter.setPen(QPen(QColor(0, 0, 255), 0.5));
    painter.drawLine(QPointF(0, height()), QPointF(width(), height()));
}

void TopHeaderView::keyPressEvent(QKeyEvent* event)
{
    // The keyboard handler gets the key first; one it does not take follows Qt's normal path,
    // which can pass it on to the parent widget.
    if (!ForwardKeyToKeyboard(event))
        QWidget::keyPressEvent(event);
}
