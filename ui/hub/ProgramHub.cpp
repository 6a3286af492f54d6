/*
 * Keeps the keyboard settings, the default instruments and the switch for sounding entered notes
 * in the user defaults. The constructor reads the stored values, checks the two records and passes
 * them to the core hub's setters; the Store methods take the current values from the core hub and
 * write them out. Two hooks carry progress messages and the hiding of practice materials to the
 * views that set them, and a change of song or activity closes the info panels.
 */
#include "ui/hub/ProgramHub.h"

#include "platform/settings/UserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* kKeyboardSettingsKey = "DefaultKeyboardSettings";
constexpr const char* kDefaultInstrumentsKey = "DefaultInstruments";
constexpr const char* kSoundNotesAtEntryKey = "SoundNotesAtEntry";

// The drum kit's instrument number: a General MIDI program cannot name it,
// and the staff panels need it back as the default of a percussion clef.
constexpr int32_t kDrumKitInstrument = 16385;

// The keyboard record's bytes the options panel offers: style, animation,
// labelling and release mode. The instrument byte and the spare one keep
// what was stored.
constexpr int kKeyboardByteLimits[6] = {3, 2, 3, 1, 255, 255};

// Applied on reading and on writing alike, so a number such as -1 or 129 becomes 0 in either
// direction.
bool KnownInstrument(int32_t instrument)
{
    return (instrument >= 0 && instrument <= 128) || instrument == kDrumKitInstrument;
}

} // namespace

ProgramHub::ProgramHub()
{
    const std::optional<std::vector<uint8_t>> keyboard = Platform::UserDefaultsData(kKeyboardSettingsKey);
    setKeyboardSettings(keyboard ? KeyboardSettingsFromRecord(*keyboard) : kBuiltInKeyboardSettings);
    StoreKeyboardSettings();
    // An absent record leaves the instruments the core hub started with, and nothing is written
    // back here.
    if (const auto instruments = Platform::UserDefaultsData(kDefaultInstrumentsKey))
        setDefaultInstruments(DefaultInstrumentsFromRecord(*instruments));
    getPrefs();
}

void ProgramHub::getPrefs()
{
    setSoundNotesAtEntry(Platform::UserDefaultsBool(kSoundNotesAtEntryKey).value_or(true));
}

std::array<uint8_t, 6> ProgramHub::KeyboardSettingsFromRecord(const std::vector<uint8_t>& record)
{
    std::array<uint8_t, 6> settings{};
    std::copy_n(record.begin(), std::min(record.size(), settings.size()), settings.begin());
    // A value equal to its limit is kept. The record {4, 2, 3, 2, 9} gets the built-in first and
    // fourth bytes, keeps 2, 3 and 9, and its missing sixth byte stays 0, since 0 passes each
    // limit. A limit of 255 accepts whatever a byte can hold.
    for (size_t byte = 0; byte < settings.size(); ++byte)
        if (settings[byte] > kKeyboardByteLimits[byte])
            settings[byte] = kBuiltInKeyboardSettings[byte];
    return settings;
}

CoreHub::DefaultInstruments ProgramHub::DefaultInstrumentsFromRecord(const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> bytes(kDefaultInstrumentCount * 4, 0);
    std::copy_n(record.begin(), std::min(record.size(), bytes.size()), bytes.begin());
    DefaultInstruments instruments{};
    for (size_t entry = 0; entry < kDefaultInstrumentCount; ++entry) {
        uint32_t value = 0;
        // Runs from the highest byte down, because the lowest is stored first: 01 40 00 00 gives
        // 0x4001, which is 16385. An entry cut off after 01 40 reads the same, as the padding
        // supplies its high bytes.
        for (int byte = 3; byte >= 0; --byte)
            value = (value << 8) | bytes[entry * 4 + static_cast<size_t>(byte)];
        // A stored value with its top bit set turns negative here and so reads as 0.
        const auto instrument = static_cast<int32_t>(value);
        instruments[entry] = KnownInstrument(instrument) ? instrument : 0;
    }
    return instruments;
}

std::vector<uint8_t> ProgramHub::RecordOfDefaultInstruments(const DefaultInstruments& instruments)
{
    std::vector<uint8_t> record;
    record.reserve(instruments.size() * 4);
    for (const int32_t instrument : instruments) {
        const auto value = static_cast<uint32_t>(KnownInstrument(instrument) ? instrument : 0);
        // Shifting the bytes out one by one keeps the record independent of the machine's byte
        // order.
        for (int byte = 0; byte < 4; ++byte)
            record.push_back(static_cast<uint8_t>(value >> (8 * byte)));
    }
    return record;
}

void ProgramHub::StoreKeyboardSettings()
{
    const auto& settings = keyboardSettings();
    Platform::SetUserDefaultsData(kKeyboardSettingsKey, std::vector<uint8_t>(settings.begin(), settings.end()));
}

void ProgramHub::StoreDefaultInstruments()
{
    Platform::SetUserDefaultsData(kDefaultInstrumentsKey, RecordOfDefaultInstruments(defaultInstruments()));
}

void ProgramHub::StoreSoundNotesAtEntry()
{
    Platform::SetUserDefaultsBool(kSoundNotesAtEntryKey, SoundNotesAtEntry());
}

int8_t ProgramHub::GetStemDirection()
{
    MainViewReceiver* mainView = receiver<MainViewReceiver>();
    return mainView ? mainView->MainViewStemDirection() : 0;
}

namespace {
// Made empty on first use and shared by the whole program, which lets the static setter reach it
// without a hub object.
std::function<void(bool)>& PracticeMaterialsHider()
{
    static std::function<void(bool)> hider;
    return hider;
}

std::function<void(const std::string&)>& ProgressMessageShower()
{
    static std::function<void(const std::string&)> shower;
    return shower;
}
} // namespace

void ProgramHub::setPracticeMaterialsHider(std::function<void(bool)> hider)
{
    PracticeMaterialsHider() = std::move(hider);
}

void ProgramHub::SetPracticeMaterialsHidden(bool hidden)
{
    // Calling an empty std::function throws, so without a hook the request is dropped.
    if (PracticeMaterialsHider())
        PracticeMaterialsHider()(hidden);
}

void ProgramHub::setProgressMessageShower(std::function<void(const std::string&)> shower)
{
    ProgressMessageShower() = std::move(shower);
}

void ProgramHub::SetProgressMessage(const std::string& text)
{
    if (ProgressMessageShower())
        ProgressMessageShower()(text);
}

void ProgramHub::SetCurrentSong(CantavoCore::Song* song)
{
    // Compared before the base call, which may alter what GetCurrentSong returns. Setting the same
    // song again leaves the panels open.
    const bool change = song != GetCurrentSong();
    CoreHub::SetCurrentSong(song);
    if (change)
        CloseAllInfoPanels();
}

void ProgramHub::SetCurrentActivity(CantavoCore::Activity* activity)
{
    // The same order as for the song: compare, let the core hub switch, then close the panels.
    const bool change = activity != currentActivity();
    CoreHub::SetCurrentActivity(activity);
    if (change)
        CloseAllInfoPanels();
}
