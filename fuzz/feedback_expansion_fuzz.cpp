// Token expansion over arbitrary texts: the input's first part is the text
// to expand, the rest fills the text-valued fields, so that values bring in
// tokens of their own. The expansion must end within its length cap.

#include "activity/engine/Activity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::wstring Wide(const uint8_t* data, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] << 8 | data[i + 1]));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    static CantavoCore::Activity* activity = new CantavoCore::Activity;
    CantavoCore::Activity& a = *activity;
    a.scoring.passThreshold = static_cast<int16_t>(data[0] << 8 | data[1]);
    a.scoring.levelPoints = static_cast<int8_t>(data[2]);
    a.scoring.runningScore = data[3];
    a.question.expectedRoot = data[4];
    a.question.expectedChordType = data[5];
    a.question.identifiedCode = static_cast<int8_t>(data[6]) * 10;
    a.question.expectedDegree = data[7] % 30;
    a.exercise.currentSubactivity = data[8] % 4;
    const size_t split = 16 + (size - 16) / 2;
    a.question.expectedChordText = Wide(data + split, size - split);
    const std::wstring expanded = a.ExpandFeedbackText(Wide(data + 16, split - 16));
    if (expanded.size() > CantavoCore::Activity::kMaxExpandedLength)
        std::abort();
    return 0;
}
