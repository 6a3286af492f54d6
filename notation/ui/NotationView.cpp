/*
 * Shows the score as a Qt widget and lets the core draw on it, move its overlays and ask for
 * redraws. A paint goes from paintEvent, or from a caller with a painter of its own, to
 * paintDocument, which makes that painter the current drawing context, and on to drawRect, which
 * hands the work to the notation. The colour and text methods look up that same current context,
 * so they have no effect when there is none. Redraw requests both update the widget and call
 * m_invalidate, which tells a host that shows the score in this view's place. The overlays sit on
 * a host widget, this view or another, and much of the marker code depends on which one it is.
 */
#include "notation/ui/NotationView.h"

#include "activity/engine/Activity.h"
#include "counterpoint/markers/ErrorView.h"
#include "core/items/ItemServices.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/events/EventTable.h"
#include "hub/CoreHub.h"
#include "framework/system/PlayRecordLock.h"
#include "notation/Markers.h"
#include "notation/Notation.h"
#include "notation/ui/markers/BeatMarkerView.h"
#include "notation/ui/markers/InsertionPointView.h"
#include "notation/ui/markers/UserPositionMarkerView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/strings/Utf8.h"
#include "ui/hub/ShellListeners.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

using CantavoCore::kPageView;

namespace {

// The caret's frame as the view makes it: 72 high (the width is the caret's own).
constexpr Platform::CGRect kCaretFrame{{0, 0}, {2, 72}};
// The page number under a page: system font of this size, this far above the page's bottom.
constexpr double kPageNumberSize = 16;
constexpr double kPageNumberRise = 60;

// The hub that keeps the context of the drawing in progress, when it is a core hub.
CoreHub* DrawingHub()
{
    // Null both when no hub is installed and when the installed one is of another kind, so
    // drawRect tests the result before each use.
    return dynamic_cast<CoreHub*>(BridgeHub::Installed());
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

Platform::CGRect ToCGRect(const QRect& rect)
{
    return {{static_cast<double>(rect.x()), static_cast<double>(rect.y())},
            {static_cast<double>(rect.width()), static_cast<double>(rect.height())}};
}

// Text drawn in a colour of its own, the caller's state kept.
template <class Draw>
void InColour(Platform::DrawingContext* context, const float rgba[4], Draw draw)
{
    // Without a current context the text is dropped silently.
    if (!context)
        return;
    context->SaveState();
    context->SetFillRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    draw(*context);
    context->RestoreState();
}

constexpr float kBlack[4] = {0, 0, 0, 1};

// Unknown codes fall back to the left: 0, 3 and -1 all give Left.
Platform::TextAlignment AlignmentOf(int32_t code)
{
    switch (code) {
    case 1:
        return Platform::TextAlignment::Centre;
    case 2:
        return Platform::TextAlignment::Right;
    default:
        return Platform::TextAlignment::Left;
    }
}

} // namespace

// The overlays are made before the view is registered with the bridge and before the listeners
// start, because the marker methods use those pointers without testing them.
NotationView::NotationView(const Platform::CGRect& frame, QWidget* parent)
    : QWidget(parent), m_guard(std::make_shared<Guard>())
{
    setGeometry(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
    // Opaque: the paint fills what it draws. Takes the keyboard and the first click.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Posted tasks hold the guard by shared pointer and reach the view only through it, so a task
    // may outlive the view. No lock is needed yet, as nothing else holds the guard.
    m_guard->view = this;
    m_markers.host = this;
    m_markers.beatMarker = new BeatMarkerView(this, this);
    m_markers.insertionPoint = new InsertionPointView(this, kCaretFrame);
    m_markers.userPositionMarker = new UserPositionMarkerView(this);
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<NotationViewReceiver>(this);
    RegisterListeners();
    makeEditActions();
}

NotationView::~NotationView()
{
    {
        // Clearing the pointer under the mutex means that a posted task either finishes with the
        // view before this point or finds null afterwards.
        std::lock_guard<std::mutex> lock(m_guard->mutex);
        m_guard->view = nullptr;
    }
    // Overlays on another host go with the view that made them.
    if (m_markers.host && m_markers.host != this) {
        // With this view as host nothing is deleted by hand, since Qt deletes a widget's children
        // with it. The caret is not in the list because setOverlayHost keeps it on this view.
        delete m_markers.beatMarker;
        delete m_markers.userPositionMarker;
        for (ErrorView* marker : errorViews())
            delete marker;
    }
    m_listeners.reset();
    // The slot is emptied only if it still holds this view. Another view may have registered
    // since, and clearing the slot then would cut that one off from the bridge.
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<NotationViewReceiver>() == this)
        hub->setReceiver<NotationViewReceiver>(nullptr);
}

void NotationView::RegisterListeners()
{
    // Events may come on a play tick's thread: each listener only posts its
    // request to the main thread, which finds the view or nothing.
    m_listeners = std::make_unique<ShellListeners>(this);
    // The callbacks capture this, so the destructor must drop m_listeners. A beat takes a path of
    // its own that only moves the marker.
    m_listeners->listen(AppEngine::kEventBeat, [this] { requestBeatMarkRedraw(); });
    m_listeners->listen(AppEngine::kEventPausePlay, [this] { setNeedsDisplay(); });
    m_listeners->listen(AppEngine::kEventRedrawNotation, [this] { setNeedsDisplay(); });
}

// The rectangle is worked out under the play lock, but the marker is moved after the lock is
// released, so a play tick does not wait for widget work. With no rectangle for the beat the
// marker stays as it is, neither moved nor hidden.
void NotationView::requestBeatMarkRedraw()
{
    std::optional<Platform::CGRect> rect;
    {
        // A tick steps the record meanwhile: its beat is read under the play lock.
        std::lock_guard<std::mutex> lock(GetPlayLock());
        rect = CantavoCore::BeatMarkerRectForPlay(m_markers.beatMarkerRects, _notation ? _notation->playRecord : nullptr);
    }
    if (!rect)
        return;
    m_markers.beatMarkerRect = *rect;
    m_markers.beatMarker->setPosition(rect->origin);
    m_markers.beatMarker->setSize(rect->size);
    m_markers.beatMarker->show();
}

// ---- markers and overlays -----------------------------------------------------------------------

void NotationView::setOverlayHost(QWidget* host, OverlayView::Placement placement)
{
    // A null host brings the overlays back to this view. The placement is moved into the member on
    // the next line, so from there on the member must be used and not the parameter.
    m_markers.host = host ? host : this;
    m_markers.placement = std::move(placement);
    for (OverlayView* overlay :
         std::initializer_list<OverlayView*>{m_markers.beatMarker, m_markers.userPositionMarker})
        overlay->setHost(m_markers.host, m_markers.placement);
    // The caret stays here, out of sight, while another host shows the
    // score: that host draws it (InsertionPointView::setRepaint).
    m_markers.insertionPoint->setHost(this, m_markers.placement);
    for (ErrorView* marker : errorViews())
        marker->attach(m_markers.host, m_markers.placement);
}

// Only direct children of the host are visited, so the caret is not placed here while another
// widget hosts the other overlays.
void NotationView::placeOverlays()
{
    if (!m_markers.host)
        return;
    // The error markers stand at their beats wherever the view has moved.
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->RepositionErrorViews();
    // The overlay classes carry no meta-object of their own: children are told apart by their type.
    for (QObject* child : m_markers.host->children())
        if (auto* overlay = dynamic_cast<OverlayView*>(child))
            overlay->place();
}

// Collects the error markers from this view and from the host. When both are the same widget its
// children are walked twice, and the search keeps each marker once: three markers give a list of
// three, not six. Without that, removeErrorViews would delete each one twice.
std::vector<ErrorView*> NotationView::errorViews() const
{
    std::vector<ErrorView*> views;
    for (QWidget* host : {static_cast<QWidget*>(const_cast<NotationView*>(this)), m_markers.host})
        if (host)
            for (QObject* child : host->children())
                if (auto* view = dynamic_cast<ErrorView*>(child))
                    if (std::find(views.begin(), views.end(), view) == views.end())
                        views.push_back(view);
    return views;
}

void NotationView::fillBeatMarkerRectArray()
{
    CantavoCore::Song* song = _notation ? _notation->song : nullptr;
    // The marker's staff may belong to a song that has since gone, or have
    // been deleted from this one: only a staff of the song shown limits it.
    CantavoCore::Staff* target = m_markers.beatMarker->getTargetStaff();
    // The target is only compared by address and not dereferenced, because the staff may already
    // be deleted. With no song at all, a target is forgotten too.
    if (target && (!song || std::find(song->staves.begin(), song->staves.end(), target) == song->staves.end())) {
        m_markers.beatMarker->forgetTargetStaff();
        target = nullptr;
    }
    m_markers.beatMarkerRects = CantavoCore::FillBeatMarkerRects(song, target);
}

Platform::CGRect NotationView::getBeatMarkerRect(int32_t i) const
{
    return CantavoCore::BeatMarkerRectAt(m_markers.beatMarkerRects, i);
}

// fillBeatMarkerRectArray reads this target when it builds the rectangles, and forgets it if the
// staff is not in the song shown.
void NotationView::setBeatMarkerTarget(CantavoCore::Staff* staff) { m_markers.beatMarker->setTargetStaff(staff); }

void NotationView::setBeatMarkerPosition(float y, float depth)
{
    m_markers.beatMarker->setPositionLineDepth(y, depth);
}

void NotationView::setBeatMarkerXPosition(int32_t x) { m_markers.beatMarker->setXPosition(x); }

void NotationView::showBeatMarker() { m_markers.beatMarker->show(); }

void NotationView::hideBeatMarker() { m_markers.beatMarker->hide(); }

void NotationView::showInsertionBlinker() { m_markers.insertionPoint->show(); }

void NotationView::hideInsertionBlinker() { m_markers.insertionPoint->hide(); }

void NotationView::startInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier)
{
    m_markers.insertionPoint->startBlink(song, staffIdentifier);
}

void NotationView::moveInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier)
{
    m_markers.insertionPoint->move(song, staffIdentifier);
}

void NotationView::showUserPositionMarker(Platform::CGPoint point)
{
    // Takes the part hidden at the left off x and leaves y alone: with 120 hidden, a point at x
    // 500 goes to 380.
    m_markers.userPositionMarker->setPosition({point.x - ::GetLeftHidden(), point.y});
}

void NotationView::hideUserPositionMarker()
{
    // The task captures the guard and not this, since the view may be gone by the time it runs.
    // Holding the mutex through the call keeps the destructor from clearing the pointer halfway.
    Platform::PostToMainThread([guard = m_guard] {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->view)
            guard->view->completeUserPositionHide();
    });
}

// Called with the guard's mutex held, so nothing in here may lock it again: a std::mutex is not
// recursive.
void NotationView::completeUserPositionHide() { m_markers.userPositionMarker->hide(); }

// The marker belongs to its host widget and no pointer to it is kept here; errorViews finds it
// again among the children. A second call for the same beat adds a second marker.
void NotationView::addErrorView(int32_t beat, Platform::CGPoint topLeft)
{
    auto* marker = new ErrorView(m_markers.host ? m_markers.host : this, {topLeft, {ErrorView::kSize, ErrorView::kSize}});
    marker->setBeatNumber(beat);
    marker->attach(marker->parentWidget(), m_markers.placement);
}

void NotationView::addErrorViewMessage(int32_t beat, uint32_t message)
{
    // The newest marker of the beat takes it, as the song keeps them.
    const std::vector<ErrorView*> views = errorViews();
    // The walk runs backwards to meet the newest marker first and stops there, so older markers of
    // the same beat do not get the message. If the beat has no marker, the message is dropped.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getBeatNumber() == beat) {
            (*it)->addMessage(static_cast<int32_t>(message));
            return;
        }
}

// Moves every marker of the beat, not just the newest, so duplicates end up at the same point.
void NotationView::moveErrorView(int32_t beat, Platform::CGPoint topLeft)
{
    for (ErrorView* view : errorViews())
        if (view->getBeatNumber() == beat)
            view->setPosition(topLeft.x, topLeft.y);
}

void NotationView::removeErrorViews()
{
    // errorViews returns a list of its own, so deleting a marker, which also removes it from its
    // parent's children, does not disturb this loop.
    for (ErrorView* view : errorViews())
        delete view;
}

// ---- state ------------------------------------------------------------------------------------

void NotationView::resetScroll()
{
    m_left_hidden_at_last_draw = 0;
    // The scroll position belongs to the scroll view; with none registered, only the value kept
    // here is reset.
    if (NotationScrollViewReceiver* scroll = BridgeReceiver<NotationScrollViewReceiver>())
        scroll->ScrollViewResetScroll();
}

float NotationView::getZoomFactor() const { return ::GetZoomFactor(); }

void NotationView::setZoomFactor(float zoom)
{
    if (_notation)
        _notation->SetZoom(zoom);
}

// The ratio is cut to a whole number: 2.0 gives 2 and 1.5 gives 1.
int32_t NotationView::getBackingScaleFactor() const { return static_cast<int32_t>(devicePixelRatioF()); }

// ---- redraws and size ------------------------------------------------------------------------

void NotationView::requestRedraw()
{
    // The flag stays set until paintDocument clears it, as update() only queues a paint. Qt
    // ignores update() on a widget that is not visible, so a host that shows the score instead
    // learns of the request through m_invalidate.
    m_needs_display = true;
    update();
    if (m_invalidate)
        m_invalidate(nullptr);
}

void NotationView::requestFullScreenRedraw()
{
    m_needs_display = true;
    update(rect());
    if (m_invalidate)
        m_invalidate(nullptr);
}

void NotationView::SetNeedsDisplayInRect(const Platform::CGRect& area)
{
    m_needs_display = true;
    // Rounds outwards to whole pixels so that partly covered ones are repainted too: x 10.4 with
    // width 5.2 ends at 15.6 and becomes 10 to 16, width 6.
    update(QRectF(area.origin.x, area.origin.y, area.size.width, area.size.height).toAlignedRect());
    if (m_invalidate)
        m_invalidate(&area);
}

void NotationView::changeViewSize(Platform::CGSize size)
{
    // Never lower than the visible area, and never lower than it was.
    const double visible = ::NotationScrollViewFrame().height;
    // With the view 1000 high and 900 visible, a request for 700 leaves 1000 and a request for
    // 1400 gives 1400. Only the height is held up like this; the width follows the request and may
    // shrink.
    const double height = std::max({static_cast<double>(this->height()), size.height, visible});
    resize(static_cast<int>(size.width), static_cast<int>(height));
    m_markers.userPositionMarker->hide();
    requestRedraw();
}

void NotationView::changeViewWidth(int32_t width)
{
    // Qt repaints a visible widget whose size changes, so only the other host has to be told here.
    resize(width, height());
    m_markers.userPositionMarker->hide();
    if (m_invalidate)
        m_invalidate(nullptr);
}

// ---- colours and text -----------------------------------------------------------------------

Platform::DrawingContext* NotationView::getContext() const { return Platform::CurrentDrawingContext(); }

// These setters change the context for everything drawn afterwards and save nothing. A caller that
// needs the former colour back must save and restore the state around them, as InColour does for
// text.
void NotationView::setStrokeColorRedColor(Platform::DrawingContext* context)
{
    if (context)
        context->SetStrokeRGBA(1, 0, 0, 0.5);
}

void NotationView::setStrokeColorBlackColor(Platform::DrawingContext* context)
{
    if (context)
        context->SetStrokeRGBA(0, 0, 0, 1);
}

void NotationView::setStrokeColorWithRGBA(Platform::DrawingContext* context, float r, float g, float b, float a)
{
    if (context)
        context->SetStrokeRGBA(r, g, b, a);
}

void NotationView::setFillColorWithRGBA(Platform::DrawingContext* context, float r, float g, float b, float a)
{
    if (context)
        context->SetFillRGBA(r, g, b, a);
}

void NotationView::setContextColorGreen()
{
    if (Platform::DrawingContext* context = getContext()) {
        context->SetFillRGBA(0, 1, 0, 1);
        context->SetStrokeRGBA(0, 1, 0, 1);
    }
}

void NotationView::setContextColorBlack()
{
    if (Platform::DrawingContext* context = getContext()) {
        context->SetFillRGBA(0, 0, 0, 1);
        context->SetStrokeRGBA(0, 0, 0, 1);
    }
}

// The text is black whatever fill colour the context holds, so a call after setContextColorGreen
// still draws in black. Other colours go through drawTextWithAttributes.
void NotationView::drawText(const QString& text, Platform::CGPoint point, const Platform::Font& font)
{
    drawTextWithAttributes(text, point, font, kBlack);
}

void NotationView::drawTextInRect(const QString& text, const Platform::CGRect& rect, const Platform::Font& font)
{
    InColour(getContext(), kBlack,
             [&](Platform::DrawingContext& context) { context.DrawTextInRect(Utf8(text), rect, font); });
}

void NotationView::drawTextWithAttributes(const QString& text, Platform::CGPoint point, const Platform::Font& font,
                                          const float rgba[4])
{
    InColour(getContext(), rgba, [&](Platform::DrawingContext& context) { context.DrawText(Utf8(text), point, font); });
}

void NotationView::drawTextInRectWithAttributes(const QString& text, const Platform::CGRect& rect,
                                                const Platform::Font& font, const float rgba[4], int32_t alignment)
{
    InColour(getContext(), rgba, [&](Platform::DrawingContext& context) {
        context.DrawTextAligned(Utf8(text), rect, font, AlignmentOf(alignment));
    });
}

// Takes no drawing context, unlike the drawing methods, so a size does not depend on a paint being
// under way.
Platform::CGSize NotationView::getTextSize(const QString& text, const Platform::Font& font) const
{
    return MeasureTextWithFont(Utf8(text), &font);
}

// The bridge's drawing calls turn their text into a QString and pass it to the methods above. A
// null font drops the text, because those methods take the font by reference. The unnamed number
// is ignored.
void NotationView::DrawNotationText(const std::wstring& text, const Platform::Font* font, int32_t, double x, double y)
{
    if (font)
        drawText(QString::fromStdWString(text), {x, y}, *font);
}

void NotationView::DrawTextAtPoint(const std::string& text, const Platform::CGPoint& point, const Platform::Font* font)
{
    if (font)
        drawText(QString::fromStdString(text), point, *font);
}

void NotationView::DrawWTextInRect(const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect)
{
    if (font)
        drawTextInRect(QString::fromStdWString(text), rect, *font);
}

void NotationView::DrawTextInRect(const std::string& text, const Platform::Font* font, const Platform::CGRect& rect)
{
    if (font)
        drawTextInRect(QString::fromStdString(text), rect, *font);
}

Platform::CGSize NotationView::GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t)
{
    return MeasureTextWithFont(text, font);
}

Platform::CGSize NotationView::GetTextSize(const std::string& text, const Platform::Font* font)
{
    return MeasureTextWithFont(text, font);
}

void NotationView::DrawTextWithAttributes(const std::wstring& text, const Platform::CGPoint& point,
                                          const Platform::Font* font, float r, float g, float b, float a)
{
    const float rgba[4] = {r, g, b, a};
    if (font)
        drawTextWithAttributes(QString::fromStdWString(text), point, *font, rgba);
}

void NotationView::DrawTextInRectWithAttributes(const std::wstring& text, const Platform::CGRect& rect,
                                                const Platform::Font* font, float r, float g, float b, float a,
                                                int32_t alignment)
{
    const float rgba[4] = {r, g, b, a};
    if (font)
        drawTextInRectWithAttributes(QString::fromStdWString(text), rect, *font, rgba, alignment);
}

void NotationView::drawChords(CantavoCore::Song* song, const Platform::CGRect& dirtyRect)
{
    if (song)
        song->DrawChordRow(getContext(), dirtyRect);
}

void NotationView::drawChordsForPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect)
{
    if (song)
        song->DrawChordRowsForPage(getContext(), dirtyRect);
}

void NotationView::drawStartBar(CantavoCore::Song* song, int32_t staffOffsetIndex)
{
    if (song)
        song->DrawStartBarGroups(getContext(), staffOffsetIndex);
}

void NotationView::drawInternalStartBar(CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition,
                                        CantavoCore::StaffItem* barItem)
{
    if (staff)
        staff->DrawInternalStartBarGroup(getContext(), staffOffsetIndex, xPosition, barItem);
}

// The blue is half transparent and goes over what is already drawn, so the order of drawing
// matters: items drawn after it would cover it.
void NotationView::drawSelectionRectangle(const Platform::CGRect& rect)
{
    Platform::DrawingContext* context = getContext();
    if (!context)
        return;
    context->SaveState();
    context->SetFillRGBA(0.1, 0.1, 0.8, 0.5);
    context->FillRect(rect);
    context->RestoreState();
}

void NotationView::bringSubviewToFront(QWidget* subview)
{
    // raise() works among siblings, so a widget with another parent would come forward over there
    // instead; it is left alone.
    if (subview && subview->parentWidget() == this)
        subview->raise();
}

// ---- drawing ------------------------------------------------------------------------------------

void NotationView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The event's rectangle is the box around everything marked, so two small areas far apart give
    // one rectangle that spans both.
    paintDocument(painter, ToCGRect(event->rect()));
}

void NotationView::paintDocument(QPainter& painter, const Platform::CGRect& dirtyRect)
{
    // Asked for from here on, a redraw shows something this paint did not.
    m_needs_display = false;
    // The order of these two declarations matters: they are destroyed in reverse, so the scope
    // that makes the context current ends before the context itself does.
    Platform::QPainterContext context(&painter);
    Platform::ScopedCurrentContext current(&context);
    drawRect(dirtyRect);
}

void NotationView::drawRect(const Platform::CGRect& dirtyRect)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (_notation && _notation->playing.load() && song && song->layout.viewMode == kPageView) {
        // A page-view play shows the page's image, drawn before the play began.
        const int32_t page = song->layout.currentPage > 0 ? song->layout.currentPage : 1;
        // A page of 600 by 800 is given a rectangle of 660 by 880. A current page of 0 or less
        // counts as page 1.
        const double width = song->GetPageWidthAndZoom().width * 1.1;
        const double height = song->GetPageHeight() * 1.1;
        _notation->DrawPageImages(page, {{0, 0}, {width, height}});
        return;
    }
    Platform::DrawingContext* context = getContext();
    if (!context)
        return;
    // The widget is marked opaque, so Qt does not clear it before a paint. This fill must cover
    // the dirty area before the notation draws, or old pixels would remain. Restoring the state
    // keeps the white from becoming the score's fill colour.
    context->SaveState();
    context->SetFillRGBA(1, 1, 1, 1);
    context->FillRect(dirtyRect);
    context->RestoreState();
    CoreHub* hub = DrawingHub();
    // The hub holds the context for this paint only: the painter goes with it.
    if (hub)
        hub->setCurrentDrawingContext(context);
    if (_notation)
        _notation->Draw(dirtyRect);
    if (hub)
        hub->setCurrentDrawingContext(nullptr);
}

// Draws one page from the bottom up: paper, systems, text items, page number. A missing song, or
// one without a first staff, draws nothing and also returns true.
bool NotationView::drawPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect, int32_t pageNumber)
{
    if (!song || !song->GetStaff(0))
        return true;
    // With a null context only the paper, its border and its shadow are left out; the passes over
    // the systems still run.
    Platform::DrawingContext* context = ::GetCurrentDrawingContext();
    // Without a scroll view to answer, the magnification is 1, never 0.
    if (_notation)
        _notation->SetZoom(static_cast<float>(CantavoCore::ItemServices::Magnification()));
    const int32_t firstSystem = song->GetCurrentPageFirstSystem();
    // The loop below moves this index on, so each drawing of a page has to set it back to the
    // page's first system.
    song->layout.drawingSystemIndex = firstSystem;
    song->SetPageStartItems();
    const double pageWidth = song->GetPageWidthAndZoom().width;
    const double pageHeight = song->GetPageHeight();

    // The paper, its border and its shadow: on screen only.
    if (context && !m_printing && !song->layout.printing) {
        context->SaveState();
        context->SetFillRGBA(0.95, 0.95, 0.85, 0.3);
        context->StrokeRect({{0, 0}, {pageWidth, pageHeight}});
        // The fill is inset by 1.5 on each side: a page of 600 by 800 is filled from 1.5 to 598.5
        // across, 597 by 797 in all.
        context->FillRect({{1.5, 1.5}, {pageWidth - 3, pageHeight - 3}});
        context->RestoreState();
        // The shadow is two lines, along the right and the bottom edge. Each is 3 wide and centred
        // 1 outside the page, so it covers from 0.5 inside the edge to 2.5 outside.
        context->SetStrokeRGBA(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1);
        context->SetLineWidth(3.0);
        context->BeginPath();
        context->MoveTo(pageWidth + 1, 0);
        context->LineTo(pageWidth + 1, pageHeight);
        context->StrokePath();
        context->BeginPath();
        context->MoveTo(0, pageHeight + 1);
        context->LineTo(pageWidth + 1, pageHeight + 1);
        context->StrokePath();
        context->SetStrokeRGBA(0, 0, 0, 1);
        context->SetLineWidth(1.0);
    }

    // One pass per system while a staff asks for another, and none past the
    // page's last system (a staff that keeps asking would loop for ever).
    const int32_t pageEnd = song->GetCurrentPageEndSystem();
    song->ListSystemAdvancesBefore(pageEnd);
    bool anotherSystem = false;
    // The body runs before the test, so the first system is drawn even if no staff asks for
    // another. One asking staff is enough for a further pass, and the rest of the staves are still
    // drawn in the current one.
    do {
        anotherSystem = false;
        for (CantavoCore::Staff* staff = song->GetTopStaff(); staff; staff = song->GetStaffBelow(staff))
            if (staff->DrawPage(dirtyRect) == CantavoCore::Staff::kPageSystemBreak)
                anotherSystem = true;
        // The start bar is drawn for the current index, so it has to come before the advance to
        // the next system.
        song->DrawSystemStartBar(song->layout.drawingSystemIndex);
        song->AdvanceDrawingSystem();
    } while (anotherSystem && song->layout.drawingSystemIndex < pageEnd);

    // Runs once per page after all the systems, so these texts lie over them. The list may hold
    // null staves, which are skipped.
    for (CantavoCore::Staff* staff : song->staves)
        if (staff)
            staff->DrawTextItemsForPage(pageNumber);

    if (song->layout.showPageNumbers) {
        m_page_number_string = QString::number(pageNumber);
        const Platform::Font font = Platform::Font::SystemFont(kPageNumberSize);
        const Platform::CGSize size = getTextSize(m_page_number_string, font);
        // Centres the number on half the page width, in whole units: a width of 601.7 is cut to
        // 601 and halved to 300, and a number 20 wide then starts at 290. On a page 800 high it is
        // drawn at y 740.
        const double x = static_cast<int32_t>(pageWidth) / 2 - 0.5 * size.width;
        drawText(m_page_number_string, {x, pageHeight - kPageNumberRise}, font);
    }

    // The input marks are left alone while the notation plays, and also when there is no notation
    // or no current activity.
    if (_notation && !_notation->playing.load())
        if (CantavoCore::Activity* activity = ::GetCurrentActivity())
            activity->UpdateInputMarks();
    return true;
}
