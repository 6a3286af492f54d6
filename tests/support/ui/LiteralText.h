#pragma once
// Whether a label shows its text as it is, markup and all, judged from its
// pixels: the ink spans the text's width in the label's font, or the
// label's width when the text is wider (a name taken for markup draws a
// picture, nothing, or other words at another size), and nothing is drawn
// red (what "<font color=red>" would draw). Names that markup would change:
//
//   for (const QString& name : TestSupport::MarkupNames()) ...
//   EXPECT_TRUE(TestSupport::ShowsLiterally(label, "Student: " + name));

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace TestSupport {

inline QStringList MarkupNames()
{
    // No "/": a server's names hold none.
    return {QStringLiteral("<img src=\"x.png\">"), QStringLiteral("<font size=7 color=red>Big"),
            QStringLiteral("<b>Bold & <i>co")};
}

inline bool ShowsLiterally(QLabel* label, const QString& expected)
{
    if (!label || label->text() != expected)
        return false;
    label->ensurePolished();
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = image.pixel(0, 0);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y));
            if (pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90)
                return false;
            const QColor back = QColor::fromRgb(background);
            if (std::abs(pixel.red() - back.red()) + std::abs(pixel.green() - back.green()) +
                    std::abs(pixel.blue() - back.blue()) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (right < left)
        return false;
    const int inked = (right - left + 1) * image.width() / std::max(label->width(), 1);
    // A text wider than the label is cut at its edge.
    const int advance = std::min(QFontMetrics(label->font()).horizontalAdvance(expected), label->contentsRect().width());
    // A glyph's ink may fall a few pixels inside or outside its advance.
    return std::abs(inked - advance) <= 4 + advance / 20;
}

} // namespace TestSupport
