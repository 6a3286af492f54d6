// Printing the score and setting up the page. Printing always happens in
// page view: the song takes the paper's size and orientation, and each page
// is drawn through the ordinary page drawing (DrawScore) on the main thread,
// scaled so that a page prints at 95 % of the paper, centred.
//
// The print settings are a QPrinter the view keeps: the print dialog
// chooses the printer (or a PDF file), the pages and the copies on it.

#include "notation/ui/NotationView.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "hub/CoreHub.h"
#include "notation/Notation.h"
#include "notation/ui/PageSetupDialog.h"
#include "platform/graphics/QPainterContext.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

using CantavoCore::kPageView;

namespace {

// The share of the paper a page is printed on.
constexpr double kPrintedShare = 0.95;

// The song's scale as a factor (0 counts as 100 %).
double ScaleOf(const CantavoCore::Song& song) { return song.GetScalingPercent() / 100.0; }

Platform::CGSize PaperPoints(const QPrinter& printer)
{
    const QRectF paper = printer.pageLayout().fullRectPoints();
    return {paper.width(), paper.height()};
}

// The paper, its orientation and the song's layout from the settings.
void TakePaper(CantavoCore::Song& song, const QPrinter& printer)
{
    const Platform::CGSize paper = PaperPoints(printer);
    song.SetPageSize(paper.width, paper.height);
    song.SetPageOrientation(printer.pageLayout().orientation() == QPageLayout::Landscape);
}

} // namespace

QPrinter& NotationView::printInfo()
{
    if (!m_print.info)
        m_print.info = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_print.info;
}

void NotationView::print()
{
    // 1.
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    // 2.
    hideInsertionBlinker();
    song->DeselectAll();
    // 3. The song stays in page view afterwards, as after the page-view button.
    if (song->layout.viewMode != kPageView)
        song->SetViewMode(kPageView);
    // 4 and 5.
    TakePaper(*song, printInfo());
    // 6 and 7.
    m_print.operationPending = true;
    requestRedraw();
    completePrinting();
}

void NotationView::completePrinting()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (song && m_print.operationPending) {
        song->layout.printing = 1;
        m_printing = true;
        requestRedraw();
        QPrinter& printer = printInfo();
        bool accepted = false;
        if (m_print.runPrintDialog) {
            accepted = m_print.runPrintDialog(printer);
        } else {
            QPrintDialog dialog(&printer, this);
            accepted = dialog.exec() == QDialog::Accepted;
        }
        if (accepted && !printPages(printer, song))
            ::ShowSmallMessage(L"The score could not be printed.");
        m_printing = false;
        song->layout.printing = 0;
        m_print.operationPending = false;
        const double width = 1.2 * song->GetPageWidthAndZoom().width;
        changeViewSize({width, song->GetPageViewHeight()});
        song->RelayoutAll();
        song->Refresh();
    }
    // A second call after a finished print only shows the caret.
    if (song)
        showInsertionBlinker();
}

bool NotationView::knowsPageRange(int32_t* first, int32_t* length) const
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (song && first && length) {
        *first = 1;
        *length = static_cast<int32_t>(printSheets().size());
    }
    return true;
}

std::vector<NotationView::PrintSheet> NotationView::printSheets() const
{
    std::vector<PrintSheet> sheets;
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return sheets;
    for (int32_t page = 1; page <= song->layout.pageCount; ++page)
        for (const CantavoCore::Song::PageBand& band : song->GetPageBands(page))
            sheets.push_back({page, band.top, band.bottom, band.shift});
    return sheets;
}

Platform::CGRect NotationView::rectForPage(int32_t page)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return {};
    const double scale = ScaleOf(*song);
    m_print.compensation = static_cast<float>(0.5 * scale * kPrintedShare);
    if (m_printing)
        song->GoToPage(page);
    const Platform::CGSize paper = PaperPoints(printInfo());
    return {{0, 0}, {2.0 * paper.width / scale, 2.0 * paper.height / scale}};
}

bool NotationView::printPages(QPrinter& printer, CantavoCore::Song* song)
{
    if (!song)
        return false;
    const std::vector<PrintSheet> sheets = printSheets();
    if (sheets.empty())
        return true;
    int32_t from = 1;
    int32_t to = static_cast<int32_t>(sheets.size());
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(from, printer.fromPage());
        to = std::min(to, std::max(printer.fromPage(), printer.toPage()));
    }
    if (from > to)
        return true;
    // A printer that makes its copies itself is asked for one.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    printer.setFullPage(true);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const int32_t shownPage = song->layout.currentPage;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double pixelsPerPoint = printer.resolution() / 72.0;
    CoreHub* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed());
    bool firstSheet = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int32_t number = from; number <= to; ++number) {
            const PrintSheet& sheet = sheets[static_cast<size_t>(number - 1)];
            if (!firstSheet && !printer.newPage()) {
                painter.end();
                return false;
            }
            firstSheet = false;
            const int32_t page = sheet.page;
            const Platform::CGRect rect = rectForPage(page);
            const double scale = m_print.compensation * pixelsPerPoint;
            painter.save();
            painter.translate(paper.left() + (paper.width() - rect.size.width * scale) / 2,
                              paper.top() + (paper.height() - rect.size.height * scale) / 2);
            painter.scale(scale, scale);
            // The sheet's band of the page, moved up to the paper's top.
            painter.translate(0, -sheet.shift);
            const double bottom = std::min<double>(sheet.bottom, sheet.shift + rect.size.height);
            painter.setClipRect(QRectF(0, sheet.top, rect.size.width, bottom - sheet.top));
            {
                Platform::QPainterContext context(&painter);
                Platform::ScopedCurrentContext current(&context);
                if (hub)
                    hub->setCurrentDrawingContext(&context);
                // As for the screen: page 1 opens each staff's line segments afresh.
                song->ResetStaffDrawState();
                if (_notation)
                    _notation->DrawScore(page, rect);
                if (hub)
                    hub->setCurrentDrawingContext(nullptr);
            }
            painter.restore();
        }
    }
    song->GoToPage(shownPage);
    return painter.end();
}

void NotationView::doPageSetup()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    QPrinter& printer = printInfo();
    printer.setPageOrientation(song->layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    PageSetupDialog dialog(printer.pageLayout(), song->GetScalingPercent(), this);
    if (m_print.runPageSetup)
        m_print.runPageSetup(dialog);
    else
        dialog.exec();
    // A cancelled dialog leaves the settings as they were set above.
    int scale = song->GetScalingPercent();
    if (dialog.result() == QDialog::Accepted) {
        printer.setPageLayout(dialog.pageLayout());
        scale = dialog.scale();
    }
    song->SetScaling(scale);
    TakePaper(*song, printer);
    const double width = 1.2 * song->GetPageWidthAndZoom().width;
    if (song->layout.viewMode == kPageView)
        changeViewSize({width, song->GetPageViewHeight()});
    song->RelayoutAll();
    song->Refresh();
}

Platform::CGSize NotationView::getPaperSizeFromSetup() { return PaperPoints(printInfo()); }
