/*
 * Shows a hidden notation view through a scrolling, zooming viewport: paints its document, maps
 * mouse positions to document points and passes keys on to it. The state at the centre is
 * m_origin, the document point at the viewport's top left, and m_zoom; the scroll bars are a copy
 * of them in zoomed pixels. Programmed scrolls, animation steps, zooms and size changes go through
 * setOrigin(), which clamps, sets the bars and repaints, while a user's scroll comes in through
 * scrollContentsBy(). The caret is painted on top of the score from a kept patch of pixels, so a
 * blink need not redraw the music.
 */
#include "notation/ui/NotationScrollView.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "notation/ui/FindPassagePanel.h"
#include "notation/ui/NotationView.h"
#include "notation/ui/markers/InsertionPointView.h"
#include "platform/dispatch/MainQueue.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

using CantavoCore::kPanoramaView;

namespace {

constexpr float kAutoScrollSeconds = 0.7f;
constexpr int kAttentionMilliseconds = 500;
// Caps the left margin before it is used as the distance of the attention scroll.
constexpr double kAttentionMarginLimit = 300;
// One notch of Ctrl + wheel zooms by this factor.
constexpr double kWheelZoomStep = 1.1;

QCursor ImageCursor(const char* name)
{
    // A missing image gives the arrow: no image and no error.
    const QPixmap pixmap = ResourcePixmap(name);
    if (pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    // The hot spot at the image's centre.
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

// The one conversion for markers, caret and dirty areas, so their edges round alike.
QRect ToQRect(const Platform::CGRect& rect) { return OverlayView::Identity(rect); }

} // namespace

NotationScrollView::NotationScrollView(const Platform::CGRect& frame, QWidget* parent) : QAbstractScrollArea(parent)
{
    setGeometry(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Qt does not clear the viewport before a paint, so paintScore() has to fill every pixel it is
    // asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse moves arrive without a button held too, and viewportEvent() passes them on to the
    // notation view.
    viewport()->setMouseTracking(true);
    viewport()->grabGesture(Qt::PinchGesture);
    _left_hidden = 0;

    // The document: it keeps the document's size and draws through this view,
    // so it is never shown itself.
    const double width = std::trunc(2 * frame.size.width);
    // A starting size, twice the frame's width: a frame 800 wide gives a document 1600 wide.
    // checkContentSize() adjusts the width later.
    _notationView = new NotationView({{0, 0}, {width, 1000}}, viewport());
    _notationView->hide();
    _notationView->setInvalidateHandler([this](const Platform::CGRect* rect) {
        // A hidden widget gets no resize event: its size is checked here.
        const CantavoCore::ScrollGeometry shown = scrollGeometry();
        // Setting the same origin again is enough: it clamps to the new document size, refits the
        // scroll bars and publishes the geometry.
        if (shown.document.width != _notationView->width() || shown.document.height != _notationView->height())
            setOrigin(m_origin);
        // A null rectangle stands for the whole score.
        if (rect)
            invalidateDocumentRect(*rect);
        else
            updateScore();
    });
    // The markers over the score lie on the viewport, placed by the one mapping.
    _notationView->setOverlayHost(viewport(),
                                  [this](const Platform::CGRect& rect) { return ToQRect(live().DocumentToViewport(rect)); });
    // The caret is drawn over the score by this view's paint.
    _notationView->insertionPoint()->setRepaint([this](const Platform::CGRect& rect) { caretChanged(rect); });

    // The notation view itself is never shown: its edit shortcuts act here,
    // while the score has the focus, and Find anywhere in the window.
    setFocusPolicy(Qt::StrongFocus);
    addActions(_notationView->editActions());
    installFindPassageAction(this);
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<NotationScrollViewReceiver>(this);
    m_zoom = 1.0f;

    m_current_cursor = QCursor(Qt::ArrowCursor);
    m_symbol_cursor = ImageCursor("notecursor.png");
    m_chord_cursor = ImageCursor("chordcursor.png");
    m_label_cursor = ImageCursor("labelcursor.png");
    viewport()->setCursor(m_current_cursor);

    updateScrollBars();
    publish();
}

NotationScrollView::~NotationScrollView()
{
    // A running animation calls setOrigin() on this view at each step.
    if (m_animation)
        m_animation->stop();
    // The caret is a descendant of this widget and is destroyed after this body has run, so its
    // callback must not reach back into the view.
    _notationView->insertionPoint()->setRepaint(nullptr);
    // A newer scroll view may have registered itself since; its registration is left alone.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<NotationScrollViewReceiver>() == this)
        hub->setReceiver<NotationScrollViewReceiver>(nullptr);
}

// ---- geometry ----------------------------------------------------------------------------------

CantavoCore::ScrollGeometry NotationScrollView::live() const
{
    // Read from the widgets at the moment of the call. The viewport is the area inside the scroll
    // bars, the frame the whole widget.
    CantavoCore::ScrollGeometry g;
    g.origin = m_origin;
    g.zoom = m_zoom;
    g.viewport = {static_cast<double>(viewport()->width()), static_cast<double>(viewport()->height())};
    g.frame = {static_cast<double>(width()), static_cast<double>(height())};
    // The document size keeps its default while there is no notation view.
    if (_notationView)
        g.document = {static_cast<double>(_notationView->width()), static_cast<double>(_notationView->height())};
    return g;
}

void NotationScrollView::publish()
{
    m_snapshot.Publish(live());
    // The overlays follow every scroll, zoom and resize.
    if (_notationView)
        _notationView->placeOverlays();
}

void NotationScrollView::updateScrollBars()
{
    publish();
    const CantavoCore::ScrollGeometry g = live();
    // Changing a range or value calls scrollContentsBy(), which would overwrite the exact origin
    // with the bar's rounded one. At zoom 1.5 an origin of 33.5 becomes bar value 50, which would
    // read back as 33.33.
    m_setting_bars = true;
    const Platform::CGPoint most = g.MaximumOrigin();
    // Bars count zoomed pixels. Rounding up keeps the last fraction reachable: a maximum of 100.3
    // at zoom 1.5 is 150.45 pixels and gives a range up to 151.
    horizontalScrollBar()->setRange(0, static_cast<int>(std::ceil(most.x * m_zoom)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(m_origin.x * m_zoom)));
    verticalScrollBar()->setRange(0, static_cast<int>(std::ceil(most.y * m_zoom)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setValue(static_cast<int>(std::lround(m_origin.y * m_zoom)));
    m_setting_bars = false;
}

void NotationScrollView::setOrigin(Platform::CGPoint origin)
{
    const double top = m_origin.y;
    // An origin out of range is moved to the nearest allowed one here, so callers need not check
    // theirs. Calling this with m_origin itself refits everything after a change of zoom or size.
    m_origin = live().ClampOrigin(origin);
    updateScrollBars();
    updateScore();
    // The score header's staff controls follow the score up and down, also
    // when playback or a page turn scrolls it.
    if (m_origin.y != top)
        ::HeaderViewRequestRedraw();
}

void NotationScrollView::scrollPoint(Platform::CGPoint point) { setOrigin(point); }

void NotationScrollView::scrollContentsBy(int, int)
{
    if (m_setting_bars)
        return;
    // The user moved a scroll bar (or the wheel did): the origin follows it.
    m_origin = {horizontalScrollBar()->value() / static_cast<double>(m_zoom),
                verticalScrollBar()->value() / static_cast<double>(m_zoom)};
    publish();
    updateScore();
    endedScroll();
}

void NotationScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A larger viewport lowers the furthest origin, so the old one may need clamping.
    setOrigin(m_origin);
}

// ---- painting ----------------------------------------------------------------------------------

void NotationScrollView::invalidateDocumentRect(const Platform::CGRect& rect)
{
    // Tells the next paint that the pixels kept under the caret are out of date. The area grows by
    // a pixel on each side to cover edges that rounding cut off.
    m_score_changed = true;
    viewport()->update(ToQRect(live().DocumentToViewport(rect)).adjusted(-1, -1, 1, 1));
}

void NotationScrollView::updateScore()
{
    m_score_changed = true;
    viewport()->update();
}

QRect NotationScrollView::caretPixels() const
{
    return ToQRect(live().DocumentToViewport(_notationView->insertionPoint()->frame()));
}

void NotationScrollView::caretChanged(const Platform::CGRect& rect)
{
    const QRect pixels = ToQRect(live().DocumentToViewport(rect));
    // The paint under way draws the caret where it is now.
    if (m_painting && (QRegion(pixels) - m_painting_region).isEmpty())
        return;
    viewport()->update(pixels);
}

void NotationScrollView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRegion region = event->region();
    m_painting = true;
    m_painting_region = region;
    // Only the caret's look changed: the score under it is the one kept
    // from the last paint, which nothing has asked to change since.
    const bool caretOnly = !m_score_changed && !m_under_caret.pixels.isNull() &&
                           m_under_caret.rect == caretPixels() && (region - m_under_caret.rect).isEmpty();
    // Holds when no score change is pending, the caret has not moved since its pixels were kept,
    // and nothing outside it needs painting. If one of these fails, the score is painted afresh.
    if (caretOnly) {
        painter.drawImage(QRectF(m_under_caret.rect), m_under_caret.pixels);
    } else {
        // Cleared before painting, so a change reported while the score is drawn still counts for
        // the next paint.
        m_score_changed = false;
        paintScore(painter, event->rect());
        // Must come before drawCaret(), or the kept pixels would contain the caret and it could
        // not be blinked off.
        keepScoreUnderCaret(painter, region);
    }
    drawCaret(painter);
    m_painting = false;
}

void NotationScrollView::paintScore(QPainter& painter, const QRect& pixels)
{
    painter.fillRect(pixels, Qt::white);
    if (!_notationView)
        return;
    const CantavoCore::ScrollGeometry g = live();
    Platform::CGRect dirty = g.ViewportToDocument(Platform::CGRect{
        {static_cast<double>(pixels.x()), static_cast<double>(pixels.y())},
        {static_cast<double>(pixels.width()), static_cast<double>(pixels.height())}});
    // Only the document is drawn; what lies beyond it stays white.
    const double right = std::min(dirty.origin.x + dirty.size.width, static_cast<double>(_notationView->width()));
    const double bottom = std::min(dirty.origin.y + dirty.size.height, static_cast<double>(_notationView->height()));
    dirty.size = {right - dirty.origin.x, bottom - dirty.origin.y};
    // An area wholly right of or below the document gets a negative size above.
    if (dirty.size.width <= 0 || dirty.size.height <= 0)
        return;
    painter.save();
    // Scale first, then translate, so the origin is subtracted in document points. With origin 100
    // and zoom 2, document x 125 lands on pixel (125 - 100) * 2 = 50.
    painter.scale(m_zoom, m_zoom);
    painter.translate(-m_origin.x, -m_origin.y);
    // Set after the transform, so the clip is in document points like the rectangle itself.
    painter.setClipRect(QRectF(dirty.origin.x, dirty.origin.y, dirty.size.width, dirty.size.height));
    _notationView->paintDocument(painter, dirty);
    painter.restore();
}

void NotationScrollView::keepScoreUnderCaret(QPainter& painter, const QRegion& region)
{
    // Emptied first: each early return below then leaves no kept pixels, and the next paint draws
    // the score in full.
    m_under_caret = {};
    const QRect caret = caretPixels();
    // The caret's whole area must have been painted just now; a part outside the region may hold
    // old pixels, an old caret among them.
    if (caret.isEmpty() || !(QRegion(caret) - region).isEmpty())
        return;
    // The score's pixels are read back where the painter put them: an
    // image (the window's backing store, or a grab's); other devices keep none.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    // The image may cover the whole window and have more pixels than points, so the caret's place
    // in it comes from the device transform.
    const QRect inDevice = painter.deviceTransform().mapRect(QRectF(caret)).toAlignedRect();
    if (!image->rect().contains(inDevice))
        return;
    // The copy is in device pixels, the rectangle in viewport points. At a device ratio of 2 a
    // caret of 4 by 80 is kept as 8 by 160, and drawing it into the rectangle brings it back to
    // size.
    m_under_caret = {image->copy(inDevice), caret};
}

void NotationScrollView::drawCaret(QPainter& painter)
{
    // Hidden, the caret stays so until it is shown again; only a shown
    // caret hides itself on a staff that no longer takes it.
    InsertionPointView* caret = _notationView ? _notationView->insertionPoint() : nullptr;
    if (!caret || !caret->shown())
        return;
    // No colour means that nothing is drawn and the score shows through.
    if (const std::optional<QColor> colour = caret->drawColour())
        painter.fillRect(caretPixels(), *colour);
}

// ---- zoom --------------------------------------------------------------------------------------

float NotationScrollView::getZoomFactor() const { return scrollGeometry().zoom; }

void NotationScrollView::setZoomFactor(float zoom)
{
    // The zoom is clamped, and the point at the viewport's top left stays in place as far as the
    // new limits allow. The song and the hub learn of the zoom in endedZoom(), not at each step.
    m_zoom = CantavoCore::ScrollGeometry::ClampZoom(zoom);
    setOrigin(m_origin);
}

void NotationScrollView::startingZoom() { m_content_offsets_at_zoom_start = m_origin; }

void NotationScrollView::endedZoom()
{
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->layout.zoom = m_zoom;
    // Zooming out may have clamped the origin on the way, and zooming in again would not undo
    // that. Going back to the origin from startingZoom() does, within the limits of the final
    // zoom.
    scrollPoint(m_content_offsets_at_zoom_start);
    ::SetZoom(m_zoom);
    ::HeaderViewRequestRedraw();
    ::TopHeaderViewRequestRedraw();
}

void NotationScrollView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Counts whole notches of 120: a delta of 240 gives 2 and zooms by 1.1 * 1.1 = 1.21, one
        // of -120 divides by 1.1.
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0) {
            startingZoom();
            setZoomFactor(static_cast<float>(m_zoom * std::pow(kWheelZoomStep, notches)));
            endedZoom();
        }
        // Accepted even without a whole notch, so Ctrl + wheel does not scroll the score.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool NotationScrollView::viewportEvent(QEvent* event)
{
    // Scroll bars that come or go resize the viewport: the visible bounds change.
    if (event->type() == QEvent::Resize)
        publish();
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            // Zoom steps count only between a begin and its end, so endedZoom() has an origin from
            // startingZoom() to return to.
            m_zooming_by_gesture = true;
            startingZoom();
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture && m_zooming_by_gesture) {
            // Each step is relative to the zoom so far: a value of 0.05 takes zoom 2 to 2.1.
            setZoomFactor(static_cast<float>(m_zoom * (1.0 + gesture->value())));
        } else if (gesture->gestureType() == Qt::EndNativeGesture && m_zooming_by_gesture) {
            m_zooming_by_gesture = false;
            endedZoom();
        }
        return true;
    }
    // The notation view is drawn here, never shown itself: its mouse events
    // come through this viewport, at document points.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at = mouse->position();
        // Keys go to the widget with the focus, so a click on the score brings typing here.
        if (event->type() == QEvent::MouseButtonPress)
            setFocus(Qt::MouseFocusReason);
        if (_notationView &&
            _notationView->handleMouseEvent(mouse, scrollGeometry().ViewportToDocument(Platform::CGPoint{at.x(), at.y()})))
            return true;
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void NotationScrollView::keyPressEvent(QKeyEvent* event)
{
    // A key the notation view does not take falls through to the scroll area.
    if (!_notationView || !_notationView->keyDown(event))
        QAbstractScrollArea::keyPressEvent(event);
}

void NotationScrollView::keyReleaseEvent(QKeyEvent* event)
{
    if (!_notationView || !_notationView->keyUp(event))
        QAbstractScrollArea::keyReleaseEvent(event);
}

void NotationScrollView::focusOutEvent(QFocusEvent* event)
{
    if (_notationView)
        _notationView->focusLost();
    QAbstractScrollArea::focusOutEvent(event);
}

// ---- scrolling ---------------------------------------------------------------------------------

void NotationScrollView::resetScroll()
{
    // An animation still under way would carry the view off again.
    if (m_animation)
        m_animation->stop();
    _left_hidden = 0;
    setOrigin({0, 0});
    requestNotationRedraw();
    update();
}

void NotationScrollView::scrollToEnd()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    if (const auto x = CantavoCore::ScrollToEndX(song->GetScoreWidth(), width())) {
        setOrigin({*x, m_origin.y});
        requestNotationRedraw();
    }
}

void NotationScrollView::autoScrollIfNeeded(Platform::CGPoint point)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    // Other view modes do not follow the point.
    if (!song || song->layout.viewMode != kPanoramaView)
        return;
    if (const auto goal = CantavoCore::AutoScrollGoal(live(), point.x, _left_hidden)) {
        // Stores the goal first, since scrollToGoal() reads both the target and the duration back
        // from it.
        setScrollGoal(goal->x, goal->y, kAutoScrollSeconds);
        scrollToGoal();
    }
}

void NotationScrollView::setScrollGoal(double x, double y, float duration)
{
    // A play tick calls this: only the goal is stored here; what touches
    // views or the song runs on the main thread.
    const CantavoCore::ScrollGoal::Change change = m_scroll_goal.Set(x, y, duration);
    // Repeated calls with the same x post no beat update.
    if (change.xChanged) {
        const int32_t beatsX = static_cast<int32_t>(x);
        Platform::PostToMainThread([beatsX] {
            // The song on show when the update runs, not when it was asked for.
            if (CantavoCore::Song* song = ::GetCurrentSong())
                song->UpdateVisibleBeats(beatsX);
        });
    }
    if (change.clamped)
        Platform::PostToMainThread([] { ::NotationViewRequestRedraw(); });
}

void NotationScrollView::animateTo(Platform::CGPoint goal, double seconds)
{
    // Two animations at once would both write the origin. The new one starts from wherever the old
    // one had got to.
    if (m_animation)
        m_animation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(QPointF(m_origin.x, m_origin.y));
    animation->setEndValue(QPointF(goal.x, goal.y));
    // Seconds to whole milliseconds, 0.7 giving 700; a negative duration counts as 0.
    animation->setDuration(std::max(0, static_cast<int>(std::lround(seconds * 1000))));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QPointF p = value.toPointF();
        // Through setOrigin(), so each step is clamped and takes the bars and markers along.
        setOrigin({p.x(), p.y()});
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool NotationScrollView::animating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void NotationScrollView::scrollToGoal()
{
    const Platform::CGPoint goal = m_scroll_goal.Goal();
    if (goal.x == m_origin.x && goal.y == m_origin.y)
        return;
    animateTo(goal, m_scroll_goal.Duration());
}

// Takes zoomed pixels, like the scroll bars: 300 at zoom 1.5 is document x 200.
void NotationScrollView::setContentXOffset(int32_t x) { setOrigin({x / static_cast<double>(m_zoom), m_origin.y}); }

void NotationScrollView::animateContentOffset()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    // Without a song the margin counts as 0.
    const double margin = song ? std::trunc(song->GetSystemLeftMargin(0)) : 0;
    const Platform::CGPoint back = m_origin;
    const Platform::CGPoint out{m_zoom * std::min(margin, kAttentionMarginLimit), m_origin.y};
    // Out and back, half a second each, one after the other.
    if (m_animation)
        m_animation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(2 * kAttentionMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const Platform::CGPoint from = m_origin;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, out, back](const QVariant& value) {
        // One animation covers both halves, so stopping it cannot leave the second half to start
        // later. At t = 0.25 the view is halfway out, at 0.5 fully out and at 0.75 halfway back.
        const double t = value.toDouble();
        const double u = t < 0.5 ? t * 2 : (t - 0.5) * 2;
        const Platform::CGPoint a = t < 0.5 ? from : out;
        const Platform::CGPoint b = t < 0.5 ? out : back;
        setOrigin({a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u});
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NotationScrollView::checkContentSize(Platform::CGSize size)
{
    if (!_notationView)
        return;
    const Platform::CGSize document{static_cast<double>(_notationView->width()),
                                    static_cast<double>(_notationView->height())};
    const Platform::CGSize frame{static_cast<double>(width()), static_cast<double>(height())};
    if (const auto newWidth = CantavoCore::CheckedContentWidth(document, frame, size.width, size.height)) {
        // Only the width changes. The hidden view gets no resize event, so the setOrigin() call
        // that follows is what fits the bars and the origin to it.
        _notationView->resize(static_cast<int>(*newWidth), _notationView->height());
        setOrigin(m_origin);
    }
}

void NotationScrollView::requestNotationRedraw()
{
    if (_notationView)
        _notationView->setNeedsDisplay();
    updateScore();
}

void NotationScrollView::endedScroll()
{
    ::HeaderViewRequestRedraw();
    // Runs before the top header redraw and RedrawVisibleArea() are asked for, so the beats are
    // brought up to date first.
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->UpdateVisibleBeats(getContentXOffset());
    ::TopHeaderViewRequestRedraw();
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->RedrawVisibleArea();
}

// ---- scroll bars and cursors -------------------------------------------------------------------

void NotationScrollView::hideScrollbars()
{
    // Hidden bars still hold their range and value, so scrolling through them goes on working.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void NotationScrollView::showScrollbars()
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QCursor NotationScrollView::createCursor() const
{
    // Arrow leaves the switch and shares the last return.
    switch (CantavoCore::CursorForTool(::GetSelectedTool(), ::GetSelectedToolSet())) {
    case CantavoCore::ToolCursor::Note:
        return m_symbol_cursor;
    case CantavoCore::ToolCursor::Chord:
        return m_chord_cursor;
    case CantavoCore::ToolCursor::IBeam:
        return QCursor(Qt::IBeamCursor);
    case CantavoCore::ToolCursor::Label:
        return m_label_cursor;
    case CantavoCore::ToolCursor::Arrow:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}

void NotationScrollView::setAppropriateCursor() { setCursor(createCursor()); }

void NotationScrollView::setCursor(const QCursor& cursor)
{
    // Replaces QWidget's setCursor() for callers of this class: the viewport covers the score, so
    // the cursor has to be set there.
    m_current_cursor = cursor;
    viewport()->setCursor(m_current_cursor);
}

void NotationScrollView::print()
{
    if (_notationView)
        _notationView->print();
}
