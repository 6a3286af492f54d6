#include "framework/bridge/InterfaceBridge.h"

#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"

std::string StdStringFromWString(const std::wstring& text)
{
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text)
        result.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    return result;
}

std::wstring WStringFromStdString(const std::string& text)
{
    // Bytes from 0x80 up widen as Latin-1: callers pass 7-bit text, and this
    // keeps the round trip through StdStringFromWString exact.
    std::wstring result;
    result.reserve(text.size());
    for (char c : text)
        result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return result;
}

uint32_t WeightedCharSum(const std::wstring& text)
{
    uint32_t sum = 0;
    uint32_t index = 0;
    for (wchar_t c : text) {
        sum += static_cast<uint32_t>(c) * index;
        ++index;
    }
    return sum;
}

CantavoCore::Song* GetSongResourceSong(const std::string& name)
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    if (!manager)
        return nullptr;
    // A file of that name that is no song (a glyph, an image) has no song either.
    auto* resource = dynamic_cast<AppEngine::SongResource*>(manager->GetResource(name));
    return resource ? resource->GetSong() : nullptr;
}

void NoOpScoreNotification() {}
