#pragma once
// Where the strings and frets of the on-screen guitar neck lie. The
// fretboards place their keys from these tables and the image generator
// draws the neck pictures from the same ones, so a fret drawn is the fret
// that sounds under the mouse. Coordinates are those of a keyboard view
// 1440 units wide (scale 1); at scale k every x is multiplied by k.

#include <array>
#include <cstddef>
#include <cstdint>

namespace FretboardGeometry {

constexpr int32_t kStringCount = 6;
constexpr int32_t kFretCount = 18;
// Keys per string: the frets, then the open string.
constexpr int32_t kKeysPerString = kFretCount + 1;
constexpr int32_t kOpenStringPosition = kFretCount;
constexpr int32_t kLowestNote = 40;
constexpr int32_t kHighestNote = 82;

// String 0 is the high E, string 5 the low E.
constexpr std::array<int32_t, kStringCount> kOpenNotes = {64, 59, 55, 50, 45, 40};
// String centres of the right-handed neck as made, for a view 260 high.
constexpr std::array<float, kStringCount> kStringCentres = {22, 64, 106, 149, 190, 232};
constexpr float kStringHalfHeight = 12;
// Fret boundaries at twice their x; the last one is not used.
constexpr std::array<float, kKeysPerString> kFretBoundaries = {250,  477,  692,  891,  1081, 1274, 1426,
                                                                1588, 1740, 1881, 2014, 2141, 2260, 2368,
                                                                2480, 2579, 2675, 2764, 2850};
// The view height the neck pictures are drawn for.
constexpr float kViewHeight = 260;
constexpr float kViewWidth = 1440;

// The note of the first fret of a string.
constexpr int32_t FirstFretNote(int32_t string) { return kOpenNotes[static_cast<size_t>(string)] + 1; }

// Left and right of fret 1 to 18 of the right-handed neck at scale k.
constexpr float FretLeft(int32_t fret, float k)
{
    return fret == 1 ? 8 * k : kFretBoundaries[static_cast<size_t>(fret - 2)] * k / 2 + 5 * k;
}
constexpr float FretRight(int32_t fret, float k) { return kFretBoundaries[static_cast<size_t>(fret - 1)] * k / 2 - 5 * k; }
// Left of the right-handed open-string area; it reaches the view's right edge.
constexpr float OpenStringLeft(float k) { return 2764 * k / 2 + 5 * k; }

// The centre of a string once laid out in a view of height h at scale k:
// the six strings centred in the view, 37.5 units apart.
constexpr float LaidOutStringCentre(int32_t string, float h, float k)
{
    return (h - 232 * k) / 2 + 19 * k + 37.5f * k * static_cast<float>(string);
}

} // namespace FretboardGeometry
