// Renders every PDF glyph of a folder onto one PNG, each with its file name
// and its crop box outlined, for a look by eye at the generated glyphs.
//
// Usage: melvane_glyph_sheet <glyph folder> <output.png> [scale]

#include "platform/graphics/PdfDocument.h"
#include "platform/graphics/QtAccess.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Lays the files out in name order, left to right and then down, in fixed square cells. A file
// that fails to open keeps its cell with a note in it, so the exit status is 2 for missing
// arguments, 1 for a failed save and otherwise 0, even with unreadable glyphs.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <glyph folder> <output.png> [scale]\n", argv[0]);
        return 2;
    }
    // Qt needs a GUI application object before fonts and text can be used.
    Platform::EnsureGuiApplication();
    double scale = argc > 3 ? std::atof(argv[3]) : 3.0;
    QDir folder(QString::fromLocal8Bit(argv[1]));
    QStringList files = folder.entryList({"*.pdf"}, QDir::Files, QDir::Name);
    const int cell = 180, columns = 8;
    // Rounds up, so 9 files give (9 + 7) / 8 = 2 rows. An empty folder still gets one blank row,
    // since an image of zero height would be null.
    int rows = (static_cast<int>(files.size()) + columns - 1) / columns;
    QImage sheet(columns * cell, std::max(rows, 1) * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(QFont("DejaVu Sans", 8));
    for (int i = 0; i < files.size(); ++i) {
        int x0 = (i % columns) * cell, y0 = (i / columns) * cell;
        Platform::PdfDocument document;
        QString path = folder.filePath(files[i]);
        painter.setPen(Qt::black);
        if (!document.Open(path.toStdString())) {
            painter.drawText(x0 + 4, y0 + 14, files[i] + " (unreadable)");
            continue;
        }
        Platform::CGRect box = document.CropBox();
        // The requested scale is only an upper limit. At 3.0, a 24 x 24 box is drawn at 72 x 72,
        // while a 100 x 50 box drops to 1.5 to stay within 150.
        double fit = std::min({scale, (cell - 30) / box.size.width, (cell - 30) / box.size.height});
        QImage page = Platform::ToQImage(document.RenderPage(0, box.size.width * fit, box.size.height * fit));
        // Centres the glyph below the 20 pixel strip kept for the caption.
        QRectF target(x0 + (cell - box.size.width * fit) / 2, y0 + 20 + (cell - 20 - box.size.height * fit) / 2,
                      box.size.width * fit, box.size.height * fit);
        painter.setPen(QColor(200, 200, 255));
        // Drawn before the page, so glyph content paints over the outline.
        painter.drawRect(target);
        painter.drawImage(target, page);
        painter.setPen(Qt::black);
        painter.drawText(x0 + 4, y0 + 14,
                         QString("%1  %2 x %3").arg(files[i]).arg(box.size.width, 0, 'f', 1).arg(box.size.height, 0, 'f', 1));
    }
    painter.end();
    return sheet.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
