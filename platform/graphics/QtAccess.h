#pragma once
// The Qt objects behind the platform's drawing types, for the Qt back ends
// and the interface code. Declares Qt classes only: this header includes none.

class QFont;
class QImage;
class QPdfDocument;

namespace Platform {

class Font;
class Image;
class PdfDocument;

// Makes sure a Qt GUI application exists (a headless tool or test gets one on
// the offscreen platform). False when another kind of Qt application runs.
bool EnsureGuiApplication();

// The Qt font for drawing on a device of the given logical resolution, sized
// so that one unit of the drawing space is one point.
QFont ToQFont(const Font& font, double deviceDpi);

QImage& ToQImage(Image& image);
const QImage& ToQImage(const Image& image);
Image FromQImage(const QImage& image);
// The image resampled to width x height pixels (premultiplied ARGB) as a
// painter with or without smooth image scaling draws it into a rectangle of
// that size; the copy is kept with the image for the next call of that size.
QImage DeviceSizedCopy(const Image& image, int width, int height, bool smooth);

QPdfDocument* ToQPdfDocument(const PdfDocument& document);

} // namespace Platform
