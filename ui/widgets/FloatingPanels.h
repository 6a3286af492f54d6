#pragma once
// The floating panels of the program: titled, closable tool windows over the
// main window, parented to it so they stay above it but never above other
// programs. Only the newest panel of each kind stays open: a new one closes
// the earlier, so no panel keeps an item that went meanwhile.
//
// Panel rectangles come as content rectangles in screen coordinates with y
// counted up from the screen's bottom edge (negative y too); they are mapped
// onto the primary screen and kept inside the main window, title bar shown.
// A panel larger than the window is made to fit it: one with a scrolling
// page (ScrollingPage) keeps the page's size and scrolls it.

#include <QRect>
#include <QRectF>
#include <QWidget>

#include <string>

class QScrollArea;

namespace FloatingPanels {

// The height the window's title bar takes above the content.
constexpr int kTitleBarHeight = 22;

// The content frame in Qt's screen coordinates (y down) of a content
// rectangle given from the screen's bottom-left corner, inside `screen`
// with room for the title bar above it; larger than the screen, it is cut.
QRect PlaceOnScreen(const QRectF& bottomLeftContent, const QRect& screen);
// A frame in Qt's screen coordinates moved inside `screen`, title bar shown.
QRect KeepOnScreen(const QRect& frame, const QRect& screen);
// The free area of the primary screen; a zero rectangle without one.
QRect ScreenFrame();

// The window the panels float over: the main window, else the widget's own window.
QWidget* PanelParent(QWidget* near);
// Where panels over that window go: its frame on the screen, or the screen's
// free area while the window is not shown.
QRect PanelArea(QWidget* window);
// A scroll area filling the panel, holding `page` (a new page when null):
// the panel's controls go on the page, which scrolls when the panel is made
// smaller than it to fit the window.
QScrollArea* ScrollingPage(QWidget* panel, QWidget* page = nullptr);
// The panel at most `size`: a scrolling page keeps the size it had.
void FitInto(QWidget* panel, const QSize& size);
// Makes `panel` (made with no parent or any) the open panel of its kind:
// closes the earlier one, makes it a tool window of the main window, places
// it at the content rectangle (bottom-left screen coordinates) or, without
// one, keeps its own place inside the screen, and brings it to the front.
void Show(QWidget* panel, const std::string& kind, QWidget* near);
void ShowAt(QWidget* panel, const std::string& kind, QWidget* near, const QRectF& bottomLeftContent);
// The open panel of the kind, or null.
QWidget* OpenPanel(const std::string& kind);
// The open panel shown or activated last; null when none is open.
QWidget* Frontmost();

} // namespace FloatingPanels
