// The page images of page-view playback: every page of the current song
// drawn once into an image of 1.1 times the page, which the notation view
// shows while the song plays instead of drawing the live pages. They are
// kept until the score changes (an edit marks them stale), another song is
// shown, or the controller goes.
//
// The images are drawn through the QPainter back end, whose coordinates
// already grow downward like the view's: no flip is needed.

#include "notation/Notation.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/QPainterContext.h"

namespace CantavoCore {

namespace {

constexpr double kPageImageScale = 1.1;

} // namespace

void Notation::RenderPageImages()
{
    // 1. Images of another song, or of the score before an edit, go.
    Song* current = ::GetCurrentSong();
    if (current != pageImageSong || pageImagesStale)
        ReleasePageImages();
    if (!pageImages.empty() || !current)
        return;
    // 2.
    pageImageSong = current;
    pageImagesStale = false;
    const int32_t notedPage = current->layout.currentPage;
    const int32_t pageCount = current->layout.pageCount;
    current->ResetStaffDrawState();
    // 3.
    const double width = current->GetPageWidthAndZoom().width * kPageImageScale;
    const double height = current->GetPageHeight() * kPageImageScale;
    if (!(width > 0) || !(height > 0))
        return;
    ::ChangeViewSize(width, height);
    // 4. The hub's context is the page being drawn; the one of a pass in
    // progress comes back afterwards.
    Platform::DrawingContext* previous = ::GetCurrentDrawingContext();
    const Platform::CGRect whole{{0, 0}, {width, height}};
    for (int32_t page = 1; page <= pageCount; ++page) {
        Platform::Image image = Platform::Image::Blank(width, height, 1.0);
        if (image.IsNull())
            break;
        {
            Platform::ImageContext context(image);
            context.SetFillRGBA(1, 1, 1, 1);
            context.FillRect(whole);
            ::SetCurrentDrawingContext(&context);
            current->GoToPage(page);
            ::SetCurrentDrawingContext(&context);
            Platform::ScopedCurrentContext drawingInto(&context);
            DrawScore(page, whole);
        }
        pageImages.push_back(std::move(image));
    }
    // 5.
    ::SetCurrentDrawingContext(previous);
    ::FillBeatMarkerRectArray();
    current->GoToPage(notedPage);
}

const Platform::Image* Notation::GetPageImage(int32_t page) const
{
    if (page < 1 || static_cast<size_t>(page) > pageImages.size())
        return nullptr;
    return &pageImages[static_cast<size_t>(page - 1)];
}

void Notation::DrawPageImages(int32_t page, const Platform::CGRect& rect)
{
    const Platform::Image* image = GetPageImage(page);
    Platform::DrawingContext* context = Platform::CurrentDrawingContext();
    if (image && context)
        context->DrawImageInRect(*image, rect);
}

void Notation::InvalidatePageImages()
{
    pageImagesStale = true;
    ReleasePageImages();
}

void Notation::ReleasePageImages()
{
    pageImages.clear();
    pageImageSong = nullptr;
}

void Notation::DestroyPageImages()
{
    std::vector<Platform::Image>().swap(pageImages);
    pageImageSong = nullptr;
}

} // namespace CantavoCore
