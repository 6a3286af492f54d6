#include "core/song/Song.h"

namespace CantavoCore {

void Song::CollectChordNameChoices(std::vector<std::wstring>& choices, uint8_t /*mode*/)
{
    choices.clear();
}

void Song::CollectChordQualityChoices(const std::vector<std::wstring>& /*choices*/, uint8_t /*mode*/) {}

} // namespace CantavoCore
