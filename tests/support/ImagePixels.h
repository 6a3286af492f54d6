// Every pixel of an image, row after row, for comparing two drawings.
#pragma once

#include "platform/graphics/Image.h"

#include <cstdint>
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

} // namespace TestSupport
