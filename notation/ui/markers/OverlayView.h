#pragma once
// The base of the small views that lie over the drawn score and move without
// redrawing it. Each keeps its frame in view units; its host (the notation
// view itself, or the viewport of the scroll view that shows it) places it in
// its own pixels through one placement, so the overlays follow every scroll
// and zoom exactly as the score does.

#include "platform/graphics/Types.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class OverlayView : public QWidget {
public:
    // From view units to the host's pixels.
    using Placement = std::function<QRect(const Platform::CGRect&)>;

    explicit OverlayView(QWidget* host);

    const Platform::CGRect& frame() const { return m_frame; }
    void setFrame(const Platform::CGRect& frame);
    void setFrameOrigin(Platform::CGPoint origin);
    void setFrameSize(Platform::CGSize size);
    // Moves the view onto another host with its placement (null: view units
    // are the host's pixels).
    void setHost(QWidget* host, Placement placement);
    // Puts the widget where its frame lies on the host now.
    void place();
    // Shown by its own choice; its host may still be hidden.
    bool shown() const { return !isHidden(); }

    // View units to the host's pixels when no placement is given.
    static QRect Identity(const Platform::CGRect& rect);

private:
    Platform::CGRect m_frame{};
    Placement m_placement;
};

// An image of the resource folder by file name; a missing image gives the null pixmap.
QPixmap ResourcePixmap(const char* name);
