#pragma once
// A bitmap image with a size in points. Its pixels may be denser than its
// points (pixel ratio above 1) so that it stays sharp when zoomed or printed.

#include "platform/graphics/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// The pixels of one image of width by height points (magnitudes) at a pixel
// ratio: the ratio is lowered where needed so that the image holds at most
// kMaxPixels pixels and no side exceeds kMaxSide. A glyph drawn into a huge
// rectangle thus costs at most 64 MB instead of gigabytes. All zero when a
// side is 0 or not a finite number.
struct PixelExtent {
    static constexpr int64_t kMaxPixels = 4096 * 4096;
    static constexpr int kMaxSide = 32768;
    int width = 0;
    int height = 0;
    double ratio = 0;
};
PixelExtent BoundedPixelExtent(double width, double height, double pixelRatio);

class Image {
public:
    Image();
    ~Image();
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;

    // Decodes a PNG (or another format Qt reads) from bytes; null when they are no image.
    static Image FromData(const void* data, size_t length);
    static Image FromFile(const std::string& path);
    // A transparent image of the size in points (negative sizes count by
    // their magnitude) with pixelRatio pixels per point, or fewer when the
    // image would be too large (see BoundedPixelExtent); null when a side is 0.
    static Image Blank(double width, double height, double pixelRatio = 1.0);

    bool IsNull() const;
    CGSize Size() const; // in points; 0 by 0 when null
    double PixelRatio() const;
    int PixelWidth() const;
    int PixelHeight() const;
    // The pixel as 0xAARRGGBB (not premultiplied); 0 outside the image.
    uint32_t PixelAt(int x, int y) const;
    bool WritePng(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    friend struct ImageAccess;
};

} // namespace Platform
