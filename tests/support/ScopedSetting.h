#pragma once
// Sets a user default for the lifetime of the guard and puts back what was
// stored before (or nothing), so no test leaves a setting behind.

#include "platform/settings/UserDefaults.h"

#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

class ScopedSetting {
public:
    // Stores the text under the key; std::nullopt takes the key away.
    ScopedSetting(std::string key, const std::optional<std::string>& text)
        : m_key(std::move(key)), m_previous(Platform::UserDefaultsData(m_key))
    {
        Set(text);
    }
    ~ScopedSetting()
    {
        if (m_previous)
            Platform::SetUserDefaultsData(m_key, *m_previous);
        else
            Platform::RemoveUserDefaults(m_key);
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

    void Set(const std::optional<std::string>& text)
    {
        if (text)
            Platform::SetUserDefaultsData(m_key, std::vector<uint8_t>(text->begin(), text->end()));
        else
            Platform::RemoveUserDefaults(m_key);
    }

private:
    std::string m_key;
    std::optional<std::vector<uint8_t>> m_previous;
};

} // namespace TestSupport
