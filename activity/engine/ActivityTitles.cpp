// The title an activity shows and the names the student record keeps: the
// activity's name with the example's, the level's or the subactivity's.
// Names are stored as UTF-16; a character beyond 16 bits is a surrogate
// pair, which is read as one character and never cut in half.

#include "activity/engine/Activity.h"

#include "activity/engine/SubactivityList.h"
#include "framework/files/DefinitionScan.h"
#include "framework/resources/ActivityResource.h"
#include "framework/resources/ResourceManager.h"

#include <iterator>
#include <string>

namespace CantavoCore {

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Up to `maxCharacters` characters of terminated UTF-16 within `capacity`
// units; a lone surrogate reads as the replacement character.
std::wstring TextFromUnits(const uint16_t* units, size_t capacity, size_t maxCharacters)
{
    std::wstring text;
    for (size_t i = 0; i < capacity && units[i] && text.size() < maxCharacters; ++i) {
        const uint32_t unit = units[i];
        if (IsHighSurrogate(unit) && i + 1 < capacity && IsLowSurrogate(units[i + 1])) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            text.push_back(L'\uFFFD');
        } else {
            text.push_back(static_cast<wchar_t>(unit));
        }
    }
    return text;
}

// The text as UTF-16 into `capacity` units, terminated: at most capacity - 1
// units, and a character that does not fit whole is left out.
void UnitsFromText(const std::wstring& text, uint16_t* out, size_t capacity)
{
    size_t n = 0;
    for (wchar_t c : text) {
        const uint32_t code = static_cast<uint32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            if (n + 1 >= capacity)
                break;
            out[n++] = 0xFFFD;
        } else if (code >= 0x10000) {
            if (n + 2 >= capacity)
                break;
            out[n++] = static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10));
            out[n++] = static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            if (n + 1 >= capacity)
                break;
            out[n++] = static_cast<uint16_t>(code);
        }
    }
    out[n] = 0;
}

constexpr size_t kNameCharacters = 32;
constexpr size_t kListNameCharacters = 64;

} // namespace

std::wstring Activity::BuildDisplayTitle()
{
    const std::wstring name = TextFromUnits(identity.activityName, std::size(identity.activityName), kNameCharacters);
    // 1. An example list names the current example.
    if (!songs.exampleList.empty() && songs.currentExample)
        return name + L": " + songs.currentExample->name;
    // 2. A level chooser names the level, unless it only repeats the name.
    for (uint16_t task : playBar.playBarTasks) {
        if (task != kTaskShowLevelChooser)
            continue;
        SubactivityList* list = GetSubactivityList();
        const int32_t levelStart = list ? list->FindLevelStart(exercise.currentSubactivity) : 0;
        const std::wstring level = GetLevelName(levelStart);
        return level.empty() || level == name ? name : name + L": " + level;
    }
    // 3-4.
    if (identity.activityType == 0 || !GetSubactivityList())
        return name;
    return name + L":" + std::to_wstring(exercise.currentSubactivity + 1) + L"." + GetSubactivityLabel();
}

std::wstring Activity::GetLevelName(int32_t index)
{
    if (SubactivityList* list = GetSubactivityList())
        return list->GetLevelName(index);
    return exercise.levelName;
}

std::wstring Activity::GetSubactivityName(int32_t index)
{
    if (index == exercise.currentSubactivity)
        return exercise.subactivityName;
    if (SubactivityList* list = GetSubactivityList())
        return list->GetSubactivityName(index);
    return std::wstring();
}

std::wstring Activity::GetSubactivityLabel() const
{
    return TextFromUnits(identity.subactivityTitle, std::size(identity.subactivityTitle), kNameCharacters);
}

void Activity::CopyActivityName(uint16_t out[32]) const
{
    // The stored name may fill all 32 units: the copy keeps its terminator.
    UnitsFromText(TextFromUnits(identity.activityName, std::size(identity.activityName), kNameCharacters), out, 32);
}

void Activity::CopySubactivityName(uint16_t out[32]) const
{
    UnitsFromText(exercise.subactivityName, out, 32);
}

std::wstring SubactivityList::GetLevelName(int32_t index) const
{
    const SubactivityRecord* record = GetRecord(index);
    if (!record)
        return std::wstring();
    const std::vector<uint8_t>& definition = record->Definition();
    UniChar16 text[kDefinitionTitleUnits] = {};
    ReadDefinitionJLTiText(definition.data(), definition.size(), text);
    return TextFromUnits(text, std::size(text), kListNameCharacters);
}

std::wstring SubactivityList::GetSubactivityName(int32_t index) const
{
    const SubactivityRecord* record = GetRecord(index);
    if (!record)
        return std::wstring();
    if (index == 0) {
        if (!owner)
            return std::wstring();
        uint16_t name[32];
        owner->CopySubactivityName(name);
        return TextFromUnits(name, std::size(name), kListNameCharacters);
    }
    const std::vector<uint8_t>& definition = record->Definition();
    UniChar16 text[kDefinitionTitleUnits] = {};
    ReadDefinitionTitle(definition.data(), definition.size(), text);
    return TextFromUnits(text, std::size(text), kListNameCharacters);
}

std::wstring Activity::NameOfActivityFile(uint32_t id)
{
    AppEngine::ResourceManager* resources = AppEngine::ResourceManager::Instance();
    if (!resources || id == 0)
        return std::wstring();
    for (AppEngine::ActivityResource* resource : resources->GetActivities()) {
        if (!resource)
            continue;
        resource->ReadBytesFromURL();
        const std::vector<uint8_t>& bytes = resource->GetBytes();
        uint32_t ids[3] = {0, 0, 0};
        UniChar16 title[kDefinitionTitleUnits] = {};
        ScanActivityDefinitionIds(bytes.data(), bytes.size(), &ids[0], &ids[1], &ids[2], title);
        // The id a song saved from it records: the subactivity's, else the owner's, else its own.
        const uint32_t effective = ids[1] ? ids[1] : ids[2] ? ids[2] : ids[0];
        if (effective == id || ids[0] == id)
            return TextFromUnits(title, std::size(title), kNameCharacters);
    }
    return std::wstring();
}

} // namespace CantavoCore
