// Staff and song services that notes read.
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"

#include <cmath>

namespace CantavoCore {

namespace {

// The top taken where the song holds no height for the system.
constexpr int32_t kUnknownSystemTop = 250;

// The pitch of diatonic step i (the lowest A is 1) with the key's accidental
// for its letter; 0 outside the steps or above the highest pitch.
int PitchOfStepInKey(int step, const KeyDefinition& key)
{
    if (step - 1 < 0 || step - 1 > 62)
        return 0;
    const int letter = (step - 1) % 7;
    const int pitch = LetterIndexToPitch(step) + SignatureAccidentalOffset(KeySignatureAccidentalForLetter(&key, letter));
    return pitch > kHighestPitchCode ? 0 : pitch;
}

} // namespace

int32_t Staff::GetSpacingValue() const
{
    return song ? song->noteSpacingMode : 258;
}

int Staff::PitchAtYForKey(const KeyDefinition& key, const ClefDefinition& clef, float y) const
{
    const float top = static_cast<float>(yPosition) - 163.0f + 192.0f;
    const auto v = static_cast<int16_t>(std::trunc(top - y - 18.0f));
    const int q = v / 6;
    const int r = v - 6 * q;
    const int step = r > 3 ? q + 1 : q;
    if (clef.offset + step < 0 || clef.offset + step > 62)
        return 0;
    return PitchOfStepInKey(clef.offset + step + 1, key);
}

int Staff::PitchAtStaffPositionForKey(int position, const KeyDefinition& key, const ClefDefinition& clef) const
{
    return PitchOfStepInKey(clef.offset + position - 1, key);
}

void Staff::SetLastDrawnNoteForVoice(StaffItem* note, int voice)
{
    lastDrawnNote[voice >= 0 && voice <= 8 ? voice : 1] = note;
}

StaffItem* Staff::GetLastDrawnNoteForVoice(int voice) const
{
    return lastDrawnNote[voice >= 0 && voice <= 8 ? voice : 1];
}

int32_t Staff::GetDrawingTop() const
{
    if (!song)
        return 0;
    const auto& heights = song->systemHeights;
    if (song->viewMode != 2)
        return heights.empty() ? kUnknownSystemTop : heights.front();
    const auto index = static_cast<size_t>(song->drawingSystemIndex);
    const int32_t top = song->drawingSystemIndex >= 0 && index < heights.size() ? heights[index] : kUnknownSystemTop;
    return top + song->drawingYOffset;
}

} // namespace CantavoCore
