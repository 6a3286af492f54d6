#pragma once
// The widget the score is drawn on: the document view of the notation scroll
// view. Its paint hands its drawing context to the hub for that paint only and
// runs the notation controller's drawing pass; the core draws its texts,
// colours, chord rows, start bars, the rubber band and whole pages through
// this view's receiver operations of the bridge.
//
// Coordinates are view units: points of the widget (y grows downward) before
// the scroll view's magnification. Every redraw request is an update(), never
// a repaint(): core code reached from a paint asks for redraws.

#include "framework/bridge/Receivers.h"
#include "notation/ui/markers/OverlayView.h"
#include "platform/graphics/Types.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace AppEngine {
class ListenerBase;
}
namespace CantavoCore {
class Notation;
class Song;
} // namespace CantavoCore
namespace Platform {
class Font;
}
class QAction;
class ShellListeners;
class QKeyEvent;
class QMenu;
class QMessageBox;
class QMouseEvent;
class QPainter;
class QPrinter;
class PageSetupDialog;
class BeatMarkerView;
class InsertionPointView;
class UserPositionMarkerView;
class ErrorView;
class QTimer;

class NotationView : public QWidget, public NotationViewReceiver {
public:
    // Registers itself with the hub as its notation view and puts its
    // listeners on events 0, 5 and 13.
    explicit NotationView(const Platform::CGRect& frame = {{0, 0}, {800, 600}}, QWidget* parent = nullptr);
    // Leaves the hub and takes its listeners off the event table.
    ~NotationView() override;

    // ---- set-up and state
    CantavoCore::Notation* notation() const { return _notation; }
    void setNotation(CantavoCore::Notation* notation) { _notation = notation; }
    int32_t getLeftHiddenAtLastDraw() const { return m_left_hidden_at_last_draw; }
    void setLeftHiddenAtLastDraw(int32_t value) { m_left_hidden_at_last_draw = value; }
    void resetScroll();
    float getZoomFactor() const;
    void setZoomFactor(float zoom);
    int32_t getBackingScaleFactor() const;
    bool printing() const { return m_printing; }

    // ---- redraw requests
    void setNeedsDisplay() { requestRedraw(); }
    void requestRedraw();
    void requestFullScreenRedraw();
    // An update was asked for after the paint in progress (or the last one) began.
    bool needsDisplay() const { return m_needs_display; }

    // ---- size changes
    void changeViewSize(Platform::CGSize size);
    void changeViewWidth(int32_t width);

    // ---- drawing operations the core calls back
    // The context being drawn into (this view's paint, or a printer's page).
    Platform::DrawingContext* getContext() const;
    void setStrokeColorRedColor(Platform::DrawingContext* context);
    void setStrokeColorBlackColor(Platform::DrawingContext* context);
    void setStrokeColorWithRGBA(Platform::DrawingContext* context, float r, float g, float b, float a);
    void setFillColorWithRGBA(Platform::DrawingContext* context, float r, float g, float b, float a);
    void setContextColorGreen();
    void setContextColorBlack();
    // Plain text is black whatever colour is in force.
    void drawText(const QString& text, Platform::CGPoint point, const Platform::Font& font);
    void drawTextInRect(const QString& text, const Platform::CGRect& rect, const Platform::Font& font);
    void drawTextWithAttributes(const QString& text, Platform::CGPoint point, const Platform::Font& font,
                                const float rgba[4]);
    void drawTextInRectWithAttributes(const QString& text, const Platform::CGRect& rect, const Platform::Font& font,
                                      const float rgba[4], int32_t alignment);
    Platform::CGSize getTextSize(const QString& text, const Platform::Font& font) const;
    void drawSelectionRectangle(const Platform::CGRect& rect);
    bool drawPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect, int32_t pageNumber);
    void bringSubviewToFront(QWidget* subview);

    // The drawing of a paint (the paint event calls it with the dirty rectangle).
    void drawRect(const Platform::CGRect& dirtyRect);
    // A paint into a painter already moved and scaled to document units, as
    // the scroll view that shows this view paints it.
    void paintDocument(QPainter& painter, const Platform::CGRect& dirtyRect);
    // Who shows this view when it is not shown itself: told of every redraw
    // request, with the document rectangle or null for the whole view.
    void setInvalidateHandler(std::function<void(const Platform::CGRect*)> handler)
    {
        m_invalidate = std::move(handler);
    }

    // The last page number drawn.
    const QString& pageNumberString() const { return m_page_number_string; }
    void setPrinting(bool printing) { m_printing = printing; }

    // ---- receiver operations of the bridge
    void DrawNotationText(const std::wstring& text, const Platform::Font* font, int32_t size, double x,
                          double y) override;
    void DrawTextAtPoint(const std::string& text, const Platform::CGPoint& point, const Platform::Font* font) override;
    void DrawWTextInRect(const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect) override;
    void DrawTextInRect(const std::string& text, const Platform::Font* font, const Platform::CGRect& rect) override;
    Platform::CGSize GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t size) override;
    Platform::CGSize GetTextSize(const std::string& text, const Platform::Font* font) override;
    Platform::DrawingContext* NotationViewGetContext() override { return getContext(); }
    void SetContextColorGreen() override { setContextColorGreen(); }
    void SetContextColorBlack() override { setContextColorBlack(); }
    void SetStrokeColorBlackColor(Platform::DrawingContext* context) override { setStrokeColorBlackColor(context); }
    void SetStrokeColorRedColor(Platform::DrawingContext* context) override { setStrokeColorRedColor(context); }
    void NotationViewRequestRedraw() override { requestRedraw(); }
    void RequestFullScreenRedraw() override { requestFullScreenRedraw(); }
    void SetNeedsDisplayInRect(const Platform::CGRect& rect) override;
    std::optional<bool> NotationViewNeedsDisplay() override { return needsDisplay(); }
    bool Printing() override { return printing(); }
    void ResetScroll() override { resetScroll(); }
    void ChangeViewSize(double width, double height) override { changeViewSize({width, height}); }
    void ChangeViewWidth(int32_t width) override { changeViewWidth(width); }
    double NotationViewFrameWidth() override { return width(); }
    bool DrawPage(CantavoCore::Song* song, int32_t pageNumber, const Platform::CGRect& dirtyRect) override
    {
        return drawPage(song, dirtyRect, pageNumber);
    }
    void DrawSelectionRectangle(const Platform::CGRect& rect) override { drawSelectionRectangle(rect); }
    int32_t GetLeftHiddenAtLastDraw() override { return getLeftHiddenAtLastDraw(); }
    void SetLeftHiddenAtLastDraw(int32_t value) override { setLeftHiddenAtLastDraw(value); }
    void DrawTextWithAttributes(const std::wstring& text, const Platform::CGPoint& point, const Platform::Font* font,
                                float r, float g, float b, float a) override;
    void DrawTextInRectWithAttributes(const std::wstring& text, const Platform::CGRect& rect,
                                      const Platform::Font* font, float r, float g, float b, float a,
                                      int32_t alignment) override;

    // ---- chord symbol rows and system start bars, drawn by the core into the view's context
    void drawChords(CantavoCore::Song* song, const Platform::CGRect& dirtyRect);
    void drawChordsForPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect);
    void drawStartBar(CantavoCore::Song* song, int32_t staffOffsetIndex);
    void drawInternalStartBar(CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition,
                              CantavoCore::StaffItem* barItem);
    void DrawChords(CantavoCore::Song* song, const Platform::CGRect& dirtyRect) override { drawChords(song, dirtyRect); }
    void DrawChordsForPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect) override
    {
        drawChordsForPage(song, dirtyRect);
    }
    void DrawStartBar(CantavoCore::Song* song, int32_t staffOffsetIndex) override
    {
        drawStartBar(song, staffOffsetIndex);
    }
    void DrawInternalStartBar(CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition,
                              CantavoCore::StaffItem* barItem) override
    {
        drawInternalStartBar(staff, staffOffsetIndex, xPosition, barItem);
    }

    // ---- markers and overlays: the beat marker, the insertion caret, the user
    // position arrow and the counterpoint error markers over the score
    // Where the overlays live and how view units map to the host's pixels:
    // the scroll view that shows this view hosts them on its viewport. The
    // caret stays with this view there, and the host's paint draws it.
    void setOverlayHost(QWidget* host, OverlayView::Placement placement);
    // Puts every overlay where its frame lies now (after a scroll or zoom).
    void placeOverlays();
    BeatMarkerView* beatMarker() const { return m_markers.beatMarker; }
    InsertionPointView* insertionPoint() const { return m_markers.insertionPoint; }
    UserPositionMarkerView* userPositionMarker() const { return m_markers.userPositionMarker; }
    std::vector<ErrorView*> errorViews() const;
    void fillBeatMarkerRectArray();
    Platform::CGRect getBeatMarkerRect(int32_t i) const;
    const std::vector<Platform::CGRect>& beatMarkerRects() const { return m_markers.beatMarkerRects; }
    const Platform::CGRect& beatMarkerRect() const { return m_markers.beatMarkerRect; }
    void setBeatMarkerTarget(CantavoCore::Staff* staff);
    void setBeatMarkerPosition(float y, float depth);
    void setBeatMarkerXPosition(int32_t x);
    void showBeatMarker();
    void hideBeatMarker();
    void showInsertionBlinker();
    void hideInsertionBlinker();
    void startInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier);
    void moveInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier);
    void showUserPositionMarker(Platform::CGPoint point);
    void moveUserPositionMarker(Platform::CGPoint point) { showUserPositionMarker(point); }
    // Posted to the main thread, so the playback code may call it.
    void hideUserPositionMarker();
    void completeUserPositionHide();
    void addErrorView(int32_t beat, Platform::CGPoint topLeft);
    void addErrorViewMessage(int32_t beat, uint32_t message);
    void moveErrorView(int32_t beat, Platform::CGPoint topLeft);
    void removeErrorViews();
    void FillBeatMarkerRectArray() override { fillBeatMarkerRectArray(); }
    Platform::CGRect GetBeatMarkerRect(int32_t i) override { return getBeatMarkerRect(i); }
    void SetBeatMarkerTarget(CantavoCore::Staff* staff) override { setBeatMarkerTarget(staff); }
    void SetBeatMarkerPosition(float y, float depth) override { setBeatMarkerPosition(y, depth); }
    void SetBeatMarkerXPosition(int64_t x) override { setBeatMarkerXPosition(static_cast<int32_t>(x)); }
    void ShowBeatMarker() override { showBeatMarker(); }
    void HideBeatMarker() override { hideBeatMarker(); }
    void ShowInsertionBlinker() override { showInsertionBlinker(); }
    void HideInsertionBlinker() override { hideInsertionBlinker(); }
    void StartInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier) override
    {
        startInsertionBlinker(song, staffIdentifier);
    }
    void MoveInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier) override
    {
        moveInsertionBlinker(song, staffIdentifier);
    }
    void ShowUserPositionMarker(double x, double y) override { showUserPositionMarker({x, y}); }
    void MoveUserPositionMarker(double x, double y) override { moveUserPositionMarker({x, y}); }
    void HideUserPositionMarker() override { hideUserPositionMarker(); }
    void AddErrorView(int32_t beat, double x, double y) override { addErrorView(beat, {x, y}); }
    void AddErrorViewMessage(int32_t beat, uint32_t message) override { addErrorViewMessage(beat, message); }
    void MoveErrorView(int32_t beat, double x, double y) override { moveErrorView(beat, {x, y}); }
    void RemoveErrorViews() override { removeErrorViews(); }

    // ---- input (NotationViewInput.cpp)
    // The platform's events at points in view units. The scroll view that
    // shows this view hands on its viewport's events through these.
    void mouseDown(Platform::CGPoint point, QPointF globalPosition, Qt::KeyboardModifiers modifiers);
    void mouseDragged(Platform::CGPoint point, Qt::KeyboardModifiers modifiers);
    void mouseUp(Platform::CGPoint point, int32_t clickCount, Qt::KeyboardModifiers modifiers);
    void rightMouseDown(Platform::CGPoint point);
    // Qt reports a double click at the second press: that press is taken as
    // a press (when no press came before it) and the next release as a
    // release with click count 2. True when the event was one of the view's.
    bool handleMouseEvent(QMouseEvent* event, Platform::CGPoint point);
    // Keys go unchanged to the on-screen keyboard's view; shift also sets the
    // hub's shift state. True when the event was passed on.
    bool keyDown(QKeyEvent* event);
    bool keyUp(QKeyEvent* event);
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    // Focus gone: a shift released elsewhere is never seen.
    void focusLost();
    // The widget that maps keys to notes (the keyboard view); the shell sets it.
    void setKeyEventTarget(QWidget* target);

    void setWaitingForTextLocation(bool waiting) { m_waiting_for_text_location = waiting; }
    bool waitingForTextLocation() const { return m_waiting_for_text_location; }
    int32_t getTouchCount() const { return m_current_touch_count; }
    void handleNoHitClick();
    // The press-and-hold timer's end: the "Listening options" menu.
    void showContextMenu();
    QMenu* contextMenu() const;
    bool pressAndHoldPending() const;

    // Edit actions (with the standard shortcuts; the scroll view carries them too).
    void selectAll();
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    void setPlayFromAction();
    void cancelPlayFromAction();
    // The context menu's two items.
    void setPlayFrom();
    void cancelPlayFrom();
    QList<QAction*> editActions() const;

    // Item panels and staff alerts.
    void showNoteInfo(CantavoCore::StaffItem* item);
    void showOptionsForBarline(CantavoCore::StaffItem* item);
    void showOptionsForSymbol(CantavoCore::StaffItem* item);
    void askPermissionToRemoveStaff();
    void askPermissionToEraseStaff();
    // The staff alert on screen, or null.
    QMessageBox* staffAlert() const;

    void HandleNoHitClick() override { handleNoHitClick(); }
    // A new text: an editor at the clicked frame in the song's text font, then the text panel for it.
    void CreateTextEditorAt(CantavoCore::Song* song, const Platform::CGRect& frame) override;
    int32_t GetTouchCount() override { return getTouchCount(); }
    void SetWaitingForTextLocation(bool waiting) override { setWaitingForTextLocation(waiting); }
    void ShowNoteInfo(CantavoCore::StaffItem* note) override { showNoteInfo(note); }
    void ShowTieInfo(CantavoCore::StaffItem* note) override;
    void ShowSlurInfo(CantavoCore::StaffItem* note) override;
    void NotationViewShowTupletInfo(CantavoCore::Tuplet* tuplet) override;
    void ShowOptionsForSymbol(CantavoCore::StaffItem* item) override { showOptionsForSymbol(item); }
    void ShowOptionsForBarline(CantavoCore::StaffItem* barItem) override { showOptionsForBarline(barItem); }
    void ShowScoreInfo(double x, double y) override;
    void AskPermissionToRemoveStaff() override { askPermissionToRemoveStaff(); }
    void AskPermissionToEraseStaff() override { askPermissionToEraseStaff(); }

    // ---- printing and page setup (NotationViewPrinting.cpp)
    // Prints the current song in page view, page by page at 95 % of the
    // paper, centred. The print dialog decides the printer, range and copies.
    void print();
    void completePrinting();
    // The sheets there are to print: 1 to the count of sheets the song's
    // pages take. False without a song (the range is left as it is).
    bool knowsPageRange(int32_t* first, int32_t* length) const;
    // One sheet of paper: the band of a page's drawing from `top` to
    // `bottom` (view units), drawn `shift` higher. A page that fits the
    // paper is one sheet; a taller one goes on over the next sheets.
    struct PrintSheet {
        int32_t page = 1;
        int32_t top = 0;
        int32_t bottom = INT32_MAX;
        int32_t shift = 0;
    };
    // The current song's sheets, page by page (none without a song).
    std::vector<PrintSheet> printSheets() const;
    // A page's rectangle in view units (twice the paper over the scale);
    // while printing, the page becomes the song's current page.
    Platform::CGRect rectForPage(int32_t page);
    void doPageSetup();
    // The paper of the print settings, in points.
    Platform::CGSize getPaperSizeFromSetup();
    // The print settings, made on first use.
    QPrinter& printInfo();
    // The view's points per point of paper: 0.5 x scale x 0.95.
    float printCompensation() const { return m_print.compensation; }
    // What stands for the modal dialogs (tests print to a file without one):
    // the print dialog's answer is true to print; the page setup's is not read.
    void setPrintDialogRunner(std::function<bool(QPrinter&)> runner) { m_print.runPrintDialog = std::move(runner); }
    void setPageSetupRunner(std::function<void(PageSetupDialog&)> runner) { m_print.runPageSetup = std::move(runner); }
    // Draws the song's pages on the printer: false when nothing can be drawn on it.
    bool printPages(QPrinter& printer, CantavoCore::Song* song);
    void CompletePrinting() override { completePrinting(); }
    void PrintScore() override { print(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // What the listeners reach the view through: cleared when the view goes,
    // so that a redraw posted from a play tick finds no view instead of a
    // dangling one.
    struct Guard {
        std::mutex mutex;
        NotationView* view = nullptr;
    };
    void RegisterListeners();
    // The requests the listeners post.
    void requestBeatMarkRedraw();

    CantavoCore::Notation* _notation = nullptr;
    int32_t m_drag_count = 0;
    int32_t m_left_hidden_at_last_draw = 0;
    bool m_waiting_for_text_location = false;
    Platform::CGPoint m_last_touch_start_position{};
    int32_t m_current_touch_count = 0;
    QString m_page_number_string;
    bool m_printing = false;
    bool m_needs_display = true;
    std::shared_ptr<Guard> m_guard;
    std::function<void(const Platform::CGRect*)> m_invalidate;
    std::unique_ptr<ShellListeners> m_listeners;
    // The overlays over the score and what they are placed by.
    struct Markers {
        BeatMarkerView* beatMarker = nullptr;
        InsertionPointView* insertionPoint = nullptr;
        UserPositionMarkerView* userPositionMarker = nullptr;
        std::vector<Platform::CGRect> beatMarkerRects;   // element i for beat i + 1
        Platform::CGRect beatMarkerRect{};               // last given to the marker
        QWidget* host = nullptr;
        OverlayView::Placement placement;
    } m_markers;


    // ---- input
    struct KeptPress {
        Platform::CGPoint point;
        QPointF globalPosition;
    };
    void makeEditActions();
    void cancelPressAndHold();
    void askStaffPermission(const QString& button, const QString& message, int32_t task);
    // The last press the controller handled; the context menu opens for it.
    std::optional<KeptPress> m_mousedown_event;
    QPointer<QTimer> m_mousedown_timer;
    QPointer<QMenu> m_context_menu;
    QPointer<QMessageBox> m_staff_alert;
    QPointer<QWidget> m_key_target;
    // The press of a double click came: its release has click count 2.
    bool m_double_click_pending = false;
    QList<QAction*> m_edit_actions;

    // ---- printing
    struct PrintState {
        std::unique_ptr<QPrinter> info;       // the print settings
        bool operationPending = false;        // from print() until completePrinting() ran it
        float compensation = 0;
        std::function<bool(QPrinter&)> runPrintDialog;
        std::function<void(PageSetupDialog&)> runPageSetup;
    } m_print;
};
