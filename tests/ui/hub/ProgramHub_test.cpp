// The program's hub keeps the keyboard defaults in the user's settings:
// completed to six bytes at start, every change written back.

#include "ui/hub/ProgramHub.h"
#include "platform/settings/UserDefaults.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The user's settings in a folder of the tests' own, which lasts as long as
// the process (the settings path cannot be set back), without the record.
struct ScopedSettings {
    ScopedSettings()
    {
        static QTemporaryDir folder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings().remove(QStringLiteral("DefaultKeyboardSettings"));
    }
    ~ScopedSettings() { QSettings().remove(QStringLiteral("DefaultKeyboardSettings")); }
    static std::vector<uint8_t> Stored() { return Platform::UserDefaultsData("DefaultKeyboardSettings").value_or(std::vector<uint8_t>{}); }
};

} // namespace

TEST(ProgramHub, KeyboardDefaultsAreReadCompletedAndStoredBack)
{
    const struct {
        const char* name;
        std::optional<std::vector<uint8_t>> stored;
        std::vector<uint8_t> record;
    } rows[] = {
        {"never stored: the built-in record", std::nullopt, {0, 1, 0, 0, 1, 0}},
        {"three bytes: the rest 0", std::vector<uint8_t>{2, 0, 3}, {2, 0, 3, 0, 0, 0}},
        {"eight bytes: the first six", std::vector<uint8_t>{3, 2, 1, 1, 40, 0, 9, 9}, {3, 2, 1, 1, 40, 0}},
        {"empty: all 0", std::vector<uint8_t>{}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettings settings;
        if (row.stored)
            Platform::SetUserDefaultsData("DefaultKeyboardSettings", *row.stored);
        ProgramHub hub;
        EXPECT_EQ(ScopedSettings::Stored(), row.record);
        EXPECT_EQ(hub.GetDefaultKeyboardType(), row.record[0]);
        EXPECT_EQ(hub.GetDefaultKeyboardAnimation(), row.record[1]);
        EXPECT_EQ(hub.GetDefaultKeyboardLabeling(), row.record[2]);
    }
}

TEST(ProgramHub, EachKeyboardDefaultIsWrittenAtOnce)
{
    ScopedSettings settings;
    {
        ProgramHub hub;
        hub.SetDefaultKeyboardType(3);
        EXPECT_EQ(ScopedSettings::Stored(), (std::vector<uint8_t>{3, 1, 0, 0, 1, 0}));
        hub.SetDefaultKeyboardAnimation(2);
        hub.SetDefaultKeyboardLabeling(1);
        EXPECT_EQ(ScopedSettings::Stored(), (std::vector<uint8_t>{3, 2, 1, 0, 1, 0}));
    }
    // The next run starts from them.
    ProgramHub next;
    EXPECT_EQ(next.GetDefaultKeyboardType(), 3);
    EXPECT_EQ(next.GetDefaultKeyboardAnimation(), 2);
    EXPECT_EQ(next.GetDefaultKeyboardLabeling(), 1);
}
