#include "ui/hub/ProgramHub.h"

#include "platform/settings/UserDefaults.h"

#include <QSettings>

#include <algorithm>

namespace {

constexpr const char* kKeyboardSettingsKey = "DefaultKeyboardSettings";

} // namespace

ProgramHub::ProgramHub()
{
    std::array<uint8_t, 6> settings = kBuiltInKeyboardSettings;
    if (const auto stored = Platform::UserDefaultsData(kKeyboardSettingsKey)) {
        // A shorter record leaves the missing bytes 0.
        settings.fill(0);
        std::copy_n(stored->begin(), std::min(stored->size(), settings.size()), settings.begin());
    }
    setKeyboardSettings(settings);
    StoreKeyboardSettings();
}

void ProgramHub::StoreKeyboardSettings()
{
    const auto& settings = keyboardSettings();
    Platform::SetUserDefaultsData(kKeyboardSettingsKey, std::vector<uint8_t>(settings.begin(), settings.end()));
}

bool ProgramHub::SoundNotesAtEntry()
{
    return QSettings().value(QStringLiteral("SoundNotesAtEntry"), true).toBool();
}

int8_t ProgramHub::GetStemDirection()
{
    MainViewReceiver* mainView = receiver<MainViewReceiver>();
    return mainView ? mainView->MainViewStemDirection() : 0;
}
