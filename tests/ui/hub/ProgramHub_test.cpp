// The program's hub keeps the user's defaults between runs: the keyboard
// record (completed to six bytes at start, every change written back), the
// default instrument per clef and the switch that makes entered notes sound.

#include "ui/hub/ProgramHub.h"
#include "platform/settings/UserDefaults.h"
#include "activity/engine/Activity.h"
#include "core/song/Song.h"

#include <functional>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The records that are cleared around each test. A further key that the hub stores belongs here
// too, or its value would carry over into the next test.
const char* const kKeys[] = {"DefaultKeyboardSettings", "DefaultInstruments", "SoundNotesAtEntry"};

// The test main keeps the settings in a folder of the run's own; each test
// starts and ends without the hub's records.
struct ScopedSettings {
    // Declare this before the hub: locals go in reverse order, so the hub is gone before the last
    // clearing and cannot write a record after it.
    ScopedSettings() { Clear(); }
    ~ScopedSettings() { Clear(); }
    static void Clear()
    {
        for (const char* key : kKeys)
            Platform::RemoveUserDefaults(key);
    }
    // A missing record and an empty one both come back as an empty vector. Where the difference
    // matters, ask UserDefaultsData itself, as the first-run test does for "DefaultInstruments".
    static std::vector<uint8_t> Stored(const char* key)
    {
        return Platform::UserDefaultsData(key).value_or(std::vector<uint8_t>{});
    }
};

// Lays out each entry as four bytes, lowest first, whatever the byte order of the machine. 16385
// is 0x4001 and becomes 01 40 00 00.
std::vector<uint8_t> Entries32(std::initializer_list<uint32_t> entries)
{
    std::vector<uint8_t> bytes;
    for (uint32_t entry : entries)
        for (int byte = 0; byte < 4; ++byte)
            bytes.push_back(static_cast<uint8_t>(entry >> (8 * byte)));
    return bytes;
}

} // namespace

// The constructor alone does the reading and completing; no other call comes before the checks.
// With nothing stored the instrument table starts with 12 in entry 0 and no default elsewhere.
TEST(ProgramHub, FirstRunWithEmptySettings)
{
    ScopedSettings settings;
    ProgramHub hub;
    // The keyboard record is written back at once, the others only when changed.
    EXPECT_EQ(ScopedSettings::Stored("DefaultKeyboardSettings"), (std::vector<uint8_t>{0, 1, 0, 0, 1, 0}));
    EXPECT_FALSE(Platform::UserDefaultsData("DefaultInstruments"));
    EXPECT_EQ(hub.defaultInstruments(), (CoreHub::DefaultInstruments{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(hub.SoundNotesAtEntry());
    EXPECT_EQ(hub.GetDefaultKeyboardInstrument(), 1);
    EXPECT_EQ(hub.GetDefaultKeyboardRelease(), 0);
}

// A missing byte and a bad byte are treated differently. {2, 0, 3} is filled with zeros, so its
// instrument is 0 and not the built-in 1. In {1, 3, 4, 2, 7, 0} the 3, 4 and 2 are out of range
// and fall back to 1, 0 and 0, while type 1 and instrument 7 stay. Bytes such as 0xFF count as
// negative, here -1, and not as 255.
TEST(ProgramHub, KeyboardRecordsAreReadCompletedAndStoredBack)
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
        {"keyboard type 9: the piano", std::vector<uint8_t>{9, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0}},
        {"unknown animation, labelling and release: their defaults", std::vector<uint8_t>{1, 3, 4, 2, 7, 0},
         {1, 1, 0, 0, 7, 0}},
        {"negative bytes: their defaults", std::vector<uint8_t>{0xFF, 0x80, 0xFE, 0xFF, 33, 0}, {0, 1, 0, 0, 33, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettings settings;
        // The record must be stored before the hub is built, as the hub reads it in its
        // constructor. The nullopt row stores nothing, which is not the same as storing an empty
        // record: that one gives six zeros.
        if (row.stored)
            Platform::SetUserDefaultsData("DefaultKeyboardSettings", *row.stored);
        ProgramHub hub;
        EXPECT_EQ(ScopedSettings::Stored("DefaultKeyboardSettings"), row.record);
        // The bytes stand in the order type, animation, labelling, release, instrument. The sixth
        // is checked only through the stored record.
        EXPECT_EQ(hub.GetDefaultKeyboardType(), row.record[0]);
        EXPECT_EQ(hub.GetDefaultKeyboardAnimation(), row.record[1]);
        EXPECT_EQ(hub.GetDefaultKeyboardLabeling(), row.record[2]);
        EXPECT_EQ(hub.GetDefaultKeyboardRelease(), row.record[3]);
        EXPECT_EQ(hub.GetDefaultKeyboardInstrument(), row.record[4]);
    }
}

// The first hub is destroyed before the second is built, so the second can have the values only
// from the settings. After the first setter just byte 0 differs from the built-in record, which
// shows that a setter writes the whole record and keeps the other bytes.
TEST(ProgramHub, EachKeyboardDefaultIsWrittenAtOnce)
{
    ScopedSettings settings;
    {
        ProgramHub hub;
        hub.SetDefaultKeyboardType(3);
        EXPECT_EQ(ScopedSettings::Stored("DefaultKeyboardSettings"), (std::vector<uint8_t>{3, 1, 0, 0, 1, 0}));
        hub.SetDefaultKeyboardAnimation(2);
        hub.SetDefaultKeyboardLabeling(1);
        hub.SetDefaultKeyboardRelease(1);
        hub.SetDefaultKeyboardInstrument(41);
        EXPECT_EQ(ScopedSettings::Stored("DefaultKeyboardSettings"), (std::vector<uint8_t>{3, 2, 1, 1, 41, 0}));
    }
    // The next run starts from them.
    ProgramHub next;
    EXPECT_EQ(next.GetDefaultKeyboardType(), 3);
    EXPECT_EQ(next.GetDefaultKeyboardAnimation(), 2);
    EXPECT_EQ(next.GetDefaultKeyboardLabeling(), 1);
    EXPECT_EQ(next.GetDefaultKeyboardRelease(), 1);
    EXPECT_EQ(next.GetDefaultKeyboardInstrument(), 41);
}

// In the cut record {33, 0, 0, 0, 2} the first four bytes give 33 and the lone fifth is the low
// byte of entry 1, which reads as 2. The first and last rows mark the limits: 128 and 16385 are
// kept, while 129, 16384 and 16386 become 0, as do 0xFFFFFF80 and 0xFFFFFFFF, which are -128 and
// -1 when signed. A stored empty record gives all zeros, without the 12 in entry 0 that a missing
// record gives.
TEST(ProgramHub, DefaultInstrumentRecordsReadAsWrittenOrAsNone)
{
    const struct {
        const char* name;
        std::vector<uint8_t> stored;
        CoreHub::DefaultInstruments table;
    } rows[] = {
        {"full record", Entries32({0, 1, 128, 16385, 41, 0, 0, 0, 0, 0, 0, 7}),
         {0, 1, 128, 16385, 41, 0, 0, 0, 0, 0, 0, 7}},
        {"short record: the missing entries 0", Entries32({5, 6}), {5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a cut entry reads its bytes", {33, 0, 0, 0, 2}, {33, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"long record: cut", Entries32({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"empty record: no defaults at all", {}, {}},
        {"unknown numbers: none", Entries32({0xFFFFFF80u, 200, 129, 16384, 16386, 0xFFFFFFFFu, 3}),
         {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettings settings;
        Platform::SetUserDefaultsData("DefaultInstruments", row.stored);
        ProgramHub hub;
        EXPECT_EQ(hub.defaultInstruments(), row.table);
        for (int32_t index = 0; index < 12; ++index)
            EXPECT_EQ(hub.GetDefaultInstrument(index), row.table[static_cast<size_t>(index)]);
    }
}

// Each row starts from empty settings, so the table before the call is 12 followed by zeros, and
// `next` is the full table after it. A number that is not a known instrument is replaced by 0,
// while an index outside 0 to 11 leaves the table alone but still has it written.
TEST(ProgramHub, SettingADefaultInstrumentWritesTheWholeTable)
{
    const struct {
        const char* name;
        int32_t index;
        int32_t instrument;
        CoreHub::DefaultInstruments next;
    } rows[] = {
        {"entry 3 to 41", 3, 41, {12, 0, 0, 41, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the highest program", 5, 128, {12, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0}},
        {"the drum kit", 7, 16385, {12, 0, 0, 0, 0, 0, 0, 16385, 0, 0, 0, 0}},
        {"entry 0, the chord symbols", 0, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-128 is stored as none", 2, -128, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"200 is stored as none", 2, 200, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an index past the table changes nothing", 12, 41, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a negative index changes nothing", -1, 41, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettings settings;
        {
            ProgramHub hub;
            hub.setDefaultInstrument(row.index, row.instrument);
            // Written at once, even when nothing changed.
            const std::vector<uint8_t> stored = ScopedSettings::Stored("DefaultInstruments");
            // Twelve entries of four bytes each make 48.
            ASSERT_EQ(stored.size(), 48u);
            // The expected bytes come from the hub's own encoder, so this shows that the right
            // table was written; reading it back with a second hub below shows that the record can
            // be decoded.
            EXPECT_EQ(stored, ProgramHub::RecordOfDefaultInstruments(row.next));
            EXPECT_EQ(hub.GetDefaultInstrument(12), 0);
            EXPECT_EQ(hub.GetDefaultInstrument(-1), 0);
        }
        ProgramHub next;
        EXPECT_EQ(next.defaultInstruments(), row.next);
    }
}

// Covers the built-in state, the write on a change, the start of a next run and a fresh read by
// getPrefs.
TEST(ProgramHub, EnteredNotesSoundUntilSwitchedOffAndStayOff)
{
    ScopedSettings settings;
    {
        ProgramHub hub;
        EXPECT_TRUE(hub.SoundNotesAtEntry());
        hub.setSoundNotesAtEntryState(false);
        EXPECT_FALSE(hub.SoundNotesAtEntry());
        EXPECT_EQ(Platform::UserDefaultsBool("SoundNotesAtEntry"), false);
    }
    ProgramHub next;
    EXPECT_FALSE(next.SoundNotesAtEntry());
    next.setSoundNotesAtEntryState(true);
    // Changes the setting without telling the hub, which holds true from the line above. The false
    // seen after getPrefs can therefore come only from reading the settings again.
    Platform::SetUserDefaultsBool("SoundNotesAtEntry", false);
    next.getPrefs();
    EXPECT_FALSE(next.SoundNotesAtEntry());
}

// Opens the settings file with a QSettings of the test's own, so a record written under another
// organisation or application name would not be found. The INI format keeps a bool as text, hence
// the comparison with "false".
TEST(ProgramHub, DefaultsGoToTheProgramsOwnSettingsFile)
{
    ScopedSettings settings;
    Platform::SetUserDefaultsBool("SoundNotesAtEntry", false);
    // Under the program's organisation, not "Unknown Organization".
    QSettings own(QSettings::IniFormat, QSettings::UserScope, "Melvane", "Melvane");
    EXPECT_EQ(own.status(), QSettings::NoError);
    EXPECT_TRUE(own.fileName().endsWith("Melvane/Melvane.ini")) << own.fileName().toStdString();
    EXPECT_EQ(own.value("SoundNotesAtEntry").toString(), "false");
}

namespace {

// A main view that counts its panel closings.
struct ClosingView : MainViewReceiver {
    int closed = 0;
    void CloseAllInfoPanelsOfView() override { ++closed; }
};

} // namespace

// The steps share one hub and one view and the expected count is a running total, so they cannot
// be reordered or left out singly. Setting the same song or activity again leaves the count alone,
// while going from an activity to none counts as a change.
TEST(ProgramHub, ANewCurrentSongOrActivityClosesTheItemPanels)
{
    ScopedSettings settings;
    ProgramHub hub;
    ClosingView view;
    hub.setReceiver<MainViewReceiver>(&view);
    CantavoCore::Song first, second;
    CantavoCore::Activity activity;
    struct Step {
        const char* what;
        std::function<void()> act;
        int closed;
    };
    const Step steps[] = {
        {"a first song", [&] { hub.SetCurrentSong(&first); }, 1},
        {"the same song again", [&] { hub.SetCurrentSong(&first); }, 1},
        {"another song", [&] { hub.SetCurrentSong(&second); }, 2},
        {"an activity", [&] { hub.SetCurrentActivity(&activity); }, 3},
        {"the same activity", [&] { hub.SetCurrentActivity(&activity); }, 3},
        {"no activity", [&] { hub.SetCurrentActivity(nullptr); }, 4},
        {"the hub's request", [&] { hub.CloseAllInfoPanels(); }, 5},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(view.closed, step.closed) << step.what;
    }
    // The songs and the view are declared after the hub and so are destroyed before it. The hub
    // must let go of them here; the activity was already cleared by a step above.
    hub.SetCurrentSong(nullptr);
    hub.setReceiver<MainViewReceiver>(nullptr);
}
