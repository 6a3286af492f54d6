#pragma once
// The frame that scrolls and zooms the score. The notation view is its
// document: it keeps the document's size in view units and draws through the
// scroll view, which scales and moves the painter by the zoom and the scroll
// origin. Scroll bars run in viewport pixels.
//
// The geometry the core asks for (offsets, visible bounds, zoom) is published
// as one snapshot on every scroll, zoom and resize; the getters read it, so a
// play tick on a timer thread never waits for the main thread.

#include "framework/bridge/Receivers.h"
#include "notation/ScrollGeometry.h"
#include "platform/graphics/Types.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QRegion>
#include <QPointer>

class NotationView;
class QVariantAnimation;

class NotationScrollView : public QAbstractScrollArea, public NotationScrollViewReceiver {
public:
    // Makes the notation view (twice the frame's width, 1000 high), which
    // registers itself with the bridge, and registers itself as the bridge's
    // scroll view.
    explicit NotationScrollView(const Platform::CGRect& frame = {{0, 0}, {800, 600}}, QWidget* parent = nullptr);
    ~NotationScrollView() override;

    NotationView* notationView() const { return _notationView; }
    bool isFlipped() const { return true; }

    // ---- zoom
    float getZoomFactor() const;
    void setZoomFactor(float zoom);
    void startingZoom();
    void endedZoom();

    // ---- scrolling
    void resetScroll();
    void scrollToStart() { resetScroll(); }
    void scrollToEnd();
    void autoScrollIfNeeded(Platform::CGPoint point);
    void setScrollGoal(double x, double y, float duration);
    void scrollToGoal();
    Platform::CGPoint getScrollGoal() const { return m_scroll_goal.Goal(); }
    void setContentXOffset(int32_t x);
    void setLeftHiddenScrollGoal(int32_t x) { m_scroll_goal.SetX(x); }
    void animateContentOffset();
    void checkContentSize(Platform::CGSize size);
    void requestNotationRedraw();
    void endedScroll();
    // Moves the visible area's top left to a document point (clamped to the document).
    void scrollPoint(Platform::CGPoint point);

    // ---- geometry, from any thread
    int32_t getContentXOffset() const { return scrollGeometry().ContentXOffset(); }
    int32_t getUnscaledContentXOffset() const { return scrollGeometry().UnscaledContentXOffset(); }
    int32_t getContentYOffset() const { return scrollGeometry().ContentYOffset(); }
    Platform::CGRect getBoundsRect() const { return scrollGeometry().BoundsRect(); }
    Platform::CGSize getViewSize() const { return scrollGeometry().viewport; }
    int32_t getLeftHidden() const { return 0; }
    CantavoCore::ScrollGeometry scrollGeometry() const { return m_snapshot.Read(); }

    // ---- scroll bars and cursors
    void hideScrollbars();
    void showScrollbars();
    QCursor createCursor() const;
    void setAppropriateCursor();
    void setCursor(const QCursor& cursor);
    void cursorUpdate() { viewport()->setCursor(m_current_cursor); }
    const QCursor& currentCursor() const { return m_current_cursor; }

    // ---- others
    void print();
    // True while an animation moves the view.
    bool animating() const;

    // Accepted and ignored.
    void cancelScroll() {}
    void setAllowedWidth(int32_t) {}
    void clearContentOffsets() {}
    void scrollViewDidZoom() {}
    void startPlayScrolling(bool) {}
    void stopPlayScrolling(bool) {}
    void wiggle() {}
    void wiggleEnded() {}
    void resumePlayScrolling(bool) {}
    void setContentYOffset(int32_t) {}
    void changeViewSize(Platform::CGSize) {}
    void setLeftHidden(int32_t) {}
    void showFileCommands() {}
    void dismissFileCommands() {}
    QWidget* getFileCommandControllerView() const { return nullptr; }

    // The document rectangle marked for redrawing, in viewport pixels.
    void invalidateDocumentRect(const Platform::CGRect& rect);
    // The whole visible score marked for redrawing.
    void updateScore();

    // ---- receiver operations of the bridge
    int32_t GetContentXOffset() override { return getContentXOffset(); }
    int32_t GetUnscaledContentXOffset() override { return getUnscaledContentXOffset(); }
    int32_t GetContentYOffset() override { return getContentYOffset(); }
    void SetContentXOffset(int32_t x) override { setContentXOffset(x); }
    void SetContentYOffset(int32_t y) override { setContentYOffset(y); }
    int32_t GetLeftHidden() override { return getLeftHidden(); }
    void SetLeftHidden(int32_t value) override { setLeftHidden(value); }
    float GetZoomFactor() override { return getZoomFactor(); }
    Platform::CGRect GetBoundsRect() override { return getBoundsRect(); }
    Platform::CGRect DocumentVisibleRect() override { return getBoundsRect(); }
    Platform::CGSize NotationScrollViewFrame() override { return scrollGeometry().frame; }
    Platform::CGSize GetNotationContentSize() override { return scrollGeometry().document; }
    void CheckContentSize(double width, double height) override { checkContentSize({width, height}); }
    void ScrollContentViewToPoint(double x, double y) override { scrollPoint({x, y}); }
    void ScrollDocumentToPoint(double x, double y) override { scrollPoint({x, y}); }
    void AutoScrollIfNeeded(double x, double y) override { autoScrollIfNeeded({x, y}); }
    void SetScrollGoal(double x, double y, float duration) override { setScrollGoal(x, y, duration); }
    void ScrollToGoal() override { scrollToGoal(); }
    void StopPlayScrolling(bool stop) override { stopPlayScrolling(stop); }
    void AnimateContentOffset() override { animateContentOffset(); }
    void Wiggle() override { wiggle(); }
    void SetScrollViewZoomFactor(float zoom) override { setZoomFactor(zoom); }
    void ScrollViewResetScroll() override { resetScroll(); }
    void SetAppropriateCursor() override { setAppropriateCursor(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // The notation view's input: keys and focus go to it as well.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Sets the origin, the scroll bars and the snapshot; not a user's scroll.
    void setOrigin(Platform::CGPoint origin);
    void updateScrollBars();
    // The geometry from the widgets (main thread), and its publication.
    CantavoCore::ScrollGeometry live() const;
    void publish();
    void animateTo(Platform::CGPoint goal, double seconds);

    // ---- the paint: the score, then the insertion caret over it
    void paintScore(QPainter& painter, const QRect& pixels);
    void keepScoreUnderCaret(QPainter& painter, const QRegion& region);
    void drawCaret(QPainter& painter);
    // The caret's frame in viewport pixels.
    QRect caretPixels() const;
    // The caret moved, blinked, showed or hid: only its rectangle is repainted,
    // and not at all when the paint under way covers it.
    void caretChanged(const Platform::CGRect& rect);

    NotationView* _notationView = nullptr;
    int32_t _left_hidden = 0;
    Platform::CGPoint m_origin{};
    float m_zoom = 1.0f;
    Platform::CGPoint m_content_offsets_at_zoom_start{};
    CantavoCore::ScrollGoal m_scroll_goal;
    CantavoCore::ScrollGeometrySnapshot m_snapshot;
    QCursor m_current_cursor;
    QCursor m_symbol_cursor;
    QCursor m_chord_cursor;
    QCursor m_label_cursor;
    QPointer<QVariantAnimation> m_animation;
    // Set while the scroll bars follow an origin set by the program.
    bool m_setting_bars = false;
    bool m_zooming_by_gesture = false;
    // Set by every request to redraw the score, cleared by the paint that draws it.
    bool m_score_changed = true;
    bool m_painting = false;
    QRegion m_painting_region;
    // The score's pixels under the caret as the last paint left them, so that
    // a blink repaints the caret without drawing the score again.
    struct UnderCaret {
        QImage pixels;
        QRect rect;
    } m_under_caret;
};
