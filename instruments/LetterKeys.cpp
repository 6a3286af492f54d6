#include "instruments/LetterKeys.h"

#include "core/music/Pitch.h"

#include <utility>

namespace CantavoCore {

namespace {

constexpr int32_t kLowestLetterPitch = 4;
constexpr int32_t kHighestLetterPitch = 374;

// Key code, offset. Q, R, I and [ spell the white key to their lower left as a sharp.
constexpr std::pair<int32_t, int32_t> kLetterKeys[] = {
    {0, 18},  {1, 26},  {2, 34},  {3, 41},  {5, 49},  {4, 57},  {38, 65}, {40, 72}, {37, 80},
    {41, 88}, {39, 95}, {36, 103}, {12, 12}, {13, 19}, {14, 27}, {15, 35}, {17, 42}, {16, 50},
    {32, 58}, {34, 66}, {31, 73}, {35, 81}, {33, 89}, {30, 96}, {42, 104},
};

} // namespace

int32_t LetterKeyOffset(int32_t keyCode)
{
    for (const auto& [code, offset] : kLetterKeys)
        if (code == keyCode)
            return offset;
    return -1;
}

int32_t LetterKeyPitch(int32_t keyCode, int32_t octave)
{
    const int32_t offset = LetterKeyOffset(keyCode);
    if (offset < 0)
        return 0;
    const int32_t pitch = octave * kPitchCodesPerOctave + offset;
    return pitch >= kLowestLetterPitch && pitch <= kHighestLetterPitch ? pitch : 0;
}

} // namespace CantavoCore
