#include "app/panes/MarginControlView.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/ui/NotationView.h"
#include "ui/hub/Cantavo.h"

#include <QMouseEvent>
#include <QPainter>

#include <climits>

using CantavoCore::kPageView;

namespace {

// Holds the margin inside the bounds; false when it had to be moved there.
bool Bound(int32_t& margin, int32_t least, int32_t most)
{
    if (margin < least) {
        margin = least;
        return false;
    }
    if (margin > most) {
        margin = most;
        return false;
    }
    return true;
}

} // namespace

MarginControlView::MarginControlView(const QRect& frame, QWidget* parent)
    : DraggableView(frame, parent), m_image(Cantavo::getImageByName("margincontrolbutton.png"))
{
    constrainToXMovement(true);
}

MarginControlView::~MarginControlView()
{
    if (dragging())
        mouseUp();
}

void MarginControlView::setToolTipString(const QString& tip)
{
    m_tool_tip = tip;
    setToolTip(tip);
}

bool MarginControlView::setMargin(CantavoCore::Song* song, double v)
{
    auto& layout = song->layout;
    const int32_t first = layout.firstSystemLeftMargin;
    const int32_t other = layout.systemLeftMargin;
    const int32_t right = layout.rightMargin;
    const uint8_t adjusted = layout.leftMarginAdjusted;
    const int32_t extentBefore = std::min(song->GetSystemExtent(0), song->GetSystemExtent(1));
    bool inside = true;
    switch (getTag()) {
    case kFirstSystemLeftMargin:
        song->SetFirstSystemLeftMarginFromOffset(static_cast<float>(v));
        inside = Bound(layout.firstSystemLeftMargin, 0, kMarginLimit);
        break;
    case kLeftMargin:
        song->SetSystemLeftMarginFromOffset(static_cast<float>(v));
        inside = Bound(layout.systemLeftMargin, kLeftMarginLeast, kMarginLimit);
        if (song->options & CantavoCore::kSongExampleLayout)
            layout.firstSystemLeftMargin = layout.systemLeftMargin;
        break;
    case kRightMargin: {
        // The inverse of the handle's place: twice the page width less the
        // handle's centre.
        double r = 2.0 * layout.pageWidth - v;
        if (r < 0) {
            inside = false;
            r = 0;
        }
        song->SetRightMarginFromOffset(static_cast<float>(r));
        break;
    }
    default:
        return true;
    }
    // The systems keep some width to draw in.
    const int32_t extentAfter = std::min(song->GetSystemExtent(0), song->GetSystemExtent(1));
    if (extentAfter < 1 && extentAfter < extentBefore) {
        layout.firstSystemLeftMargin = first;
        layout.systemLeftMargin = other;
        layout.rightMargin = right;
        layout.leftMarginAdjusted = adjusted;
        return false;
    }
    if (layout.firstSystemLeftMargin != first || layout.systemLeftMargin != other || layout.rightMargin != right)
        m_moved = true;
    return inside;
}

void MarginControlView::offsetLocationByX(float dx, float dy)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    // 1. The first system is on page 1 only.
    if (getTag() == kFirstSystemLeftMargin && song && song->layout.currentPage > 1)
        return;
    // 2.
    const QRect before = geometry();
    DraggableView::offsetLocationByX(dx, dy);
    // 3.
    if (x() + dx < 0) {
        setGeometry(before);
        return;
    }
    if (!song)
        return;
    // 4. The handle's centre in score units, by the song's layout zoom that
    // every margin is placed with, so that a drag of nothing gives the
    // margin it had.
    float zoom = ::GetZoomFactor();
    if (zoom <= 0)
        zoom = 1;
    const double scale = song->GetLayoutZoom();
    const double v = (::GetContentXOffset() + (x() + width() * 0.5 + dx)) / zoom * scale;
    // 5. A margin stopped at a bound stops the handle.
    if (!setMargin(song, v))
        setGeometry(before);
    // 6.
    song->Refresh();
}

void MarginControlView::mouseUp()
{
    setDragging(false);
    const bool moved = m_moved;
    m_moved = false;
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    // As written: the first beat of the page after the current one.
    const int32_t f = song->GetPageFirstBeat(song->layout.currentPage + 1);
    song->SetVisibleBeatRange(1, f > 1 ? f : INT_MAX);
    song->RelayoutFromStart();
    song->Refresh();
    // The margins are kept in the song file: quitting must ask to save.
    if (moved)
        song->unsaved = 1;
}

void MarginControlView::print()
{
    if (auto* view = dynamic_cast<NotationView*>(Cantavo::cantavo()->notationView()))
        view->print();
}

void MarginControlView::paintEvent(QPaintEvent*)
{
    if (getTag() == kFirstSystemLeftMargin)
        if (CantavoCore::Song* song = ::GetCurrentSong(); song && song->layout.viewMode == kPageView &&
                                                           song->layout.currentPage > 1)
            return;
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_image);
}

void MarginControlView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        DraggableView::mouseReleaseEvent(event);
        return;
    }
    if (dragging())
        mouseUp();
    event->accept();
}
