// Every pixel of an image, row after row, for comparing two drawings; the
// images the build drew into the resource folder.
#pragma once

#include "platform/graphics/Image.h"
#include "tests/support/TestPaths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline std::vector<uint32_t> Pixels(const Platform::Image& image)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.PixelHeight(); ++y)
        for (int x = 0; x < image.PixelWidth(); ++x)
            pixels.push_back(image.PixelAt(x, y));
    return pixels;
}

inline bool SamePixels(const Platform::Image& a, const Platform::Image& b)
{
    return a.PixelWidth() == b.PixelWidth() && a.PixelHeight() == b.PixelHeight() && Pixels(a) == Pixels(b);
}

// An image of the built resource folder, by file name; null when missing.
inline Platform::Image BuiltResourceImage(const std::string& name)
{
    return Platform::Image::FromFile(BuiltResourceDir() + name);
}

} // namespace TestSupport
