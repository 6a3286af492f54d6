#include "generation/description/MelodyDescription.h"

#include "framework/system/Random.h"

#include <algorithm>
#include <iterator>

namespace {

// The scale code of each bit of the scale mask, by the scale list's order.
constexpr uint16_t kScaleOfBit[] = {1, 16, 2, 13, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 14, 17, 18};
constexpr int kOneNoteBit = 1;

} // namespace

MelodyDescription::MelodyDescription()
{
    Reset();
}

void MelodyDescription::Reset()
{
    version = 4;
    flags = 0x0410;
    allowedClefs = 0;
    allowedScales = 1;
    allowedMeters = 0;
    allowedKeys = 0;
    scale = 1;
    rhythm = 0x4002;
    motion = 3;
    range = RangeDefinition{};
    allowRests = 0;
    allowTies = 0;
    allowTriplets = 0;
    reservedFlag = 1;
    withChords = 1;
    length = 4;
    minErrors = 0;
    maxErrors = 0;
    errorOption = 0;
    maxErrorSize = 0;
    noteDisplay = 1;
    harmonyLevel = 2;
    std::fill(std::begin(customPitches), std::end(customPitches), uint16_t{0});
    performanceMode = 0;
    noteLabels = 0;
}

uint16_t MelodyDescription::ScaleCodeOfBit(int bit)
{
    return bit >= 0 && bit < static_cast<int>(std::size(kScaleOfBit)) ? kScaleOfBit[bit] : 0;
}

uint16_t MelodyDescription::GetScale()
{
    if (scale == 0)
        ChooseScale();
    return scale;
}

void MelodyDescription::ChooseScale()
{
    uint16_t candidates[std::size(kScaleOfBit)];
    int count = 0;
    for (int bit = 0; bit < static_cast<int>(std::size(kScaleOfBit)); ++bit)
        if (bit != kOneNoteBit && (allowedScales & (1u << bit)))
            candidates[count++] = kScaleOfBit[bit];
    if (count >= 2)
        scale = candidates[ActivityRandom(count - 1)];
    else
        scale = count == 1 ? candidates[0] : 1;
}

void MelodyDescription::Assign(const MelodyDescription& other)
{
    version = other.version;
    flags = other.flags;
    allowedScales = other.allowedScales;
    allowedKeys = other.allowedKeys;
    ChooseScale();
    rhythm = other.rhythm;
    motion = other.motion;
    range = other.range;
    allowRests = other.allowRests;
    allowTies = other.allowTies;
    allowTriplets = other.allowTriplets;
    withChords = other.withChords;
    length = other.length;
    minErrors = other.minErrors;
    maxErrors = other.maxErrors;
    errorOption = other.errorOption;
    maxErrorSize = other.maxErrorSize;
    noteDisplay = other.noteDisplay;
    harmonyLevel = other.harmonyLevel;
    std::copy(std::begin(other.customPitches), std::end(other.customPitches), customPitches);
    noteLabels = other.noteLabels;
    flags |= kScalesAreMask;
    if (flags & kSplitOffbeatNotes)
        reservedFlag = 0;
}
