/*
 * Keeps a frame in view units and derives the widget's geometry from it. Each change of frame,
 * origin, size or host ends in place, which maps the stored frame afresh; the pixels are never
 * read back, so rounding does not build up over many moves.
 */
#include "notation/ui/markers/OverlayView.h"

#include "framework/resources/ResourceManager.h"

#include <string>

OverlayView::OverlayView(QWidget* host) : QWidget(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QRect OverlayView::Identity(const Platform::CGRect& rect)
{
    // Rounds outwards to whole pixels: x 1.5 with width 2 reaches 3.5, so the widget covers 1 to 4
    // and is 3 wide.
    return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height).toAlignedRect();
}

void OverlayView::setFrame(const Platform::CGRect& frame)
{
    m_frame = frame;
    place();
}

void OverlayView::setFrameOrigin(Platform::CGPoint origin)
{
    m_frame.origin = origin;
    place();
}

void OverlayView::setFrameSize(Platform::CGSize size)
{
    m_frame.size = size;
    place();
}

void OverlayView::setHost(QWidget* host, Placement placement)
{
    const bool wasShown = shown();
    m_placement = std::move(placement);
    if (host != parentWidget()) {
        setParent(host);
        // A new parent hides its child: the view keeps its own choice.
        setVisible(wasShown);
    }
    place();
}

void OverlayView::place() { setGeometry(m_placement ? m_placement(m_frame) : Identity(m_frame)); }

QPixmap ResourcePixmap(const char* name)
{
    std::string folder;
    if (AppEngine::ResourceManager* manager = AppEngine::ResourceManager::Instance())
        folder = manager->GetFolder();
    return QPixmap(QString::fromStdString(folder + "/" + name));
}
