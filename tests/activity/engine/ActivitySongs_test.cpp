// The songs of an activity: opening a song file by its kind, saving with and
// without a new name, new songs and their titles, the examples of the
// example list and the chord palette's key. Recording stand-ins take the
// place of the song readers, the writers and the file handler's panels.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "files/FileHandler.h"
#include "files/SongFormatSet.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/EditionActivityFile.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPdf.h"
#include "platform/files/FileAccess.h"
#include "activity/engine/ExpectedEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The argument becomes a std::string first, and a plain literal stops at its first zero byte. An
// image that must hold zeros in its middle has to be built with an explicit length, as the zip
// archive case does.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// File images of each kind, as the kind detection sees them.
std::vector<uint8_t> OldSongImage()
{
    // The image is exactly 62 bytes, so the word at 58 to 61 is also its last four bytes. All the
    // rest is zero, which leaves that word as the one thing that can mark the kind.
    std::vector<uint8_t> bytes(62, 0);
    bytes[58] = 'S';
    bytes[59] = 'o';
    bytes[60] = 'n';
    bytes[61] = 'g';
    return bytes;
}

// Readers and writers that note each call; a read fills in what the file
// would have given.
struct RecordingFormats : SongFileFormats {
    // Names are kept in call order. The tests compare the whole list, so a second reader tried on
    // the same file fails them as much as a wrong one.
    std::vector<std::string> calls;
    // When false, Read leaves the song untouched and answers kFailed, whatever readResult says.
    bool reads = true;
    SongReadResult readResult = SongReadResult::kRead; // when it reads
    // Left empty, the activity tells a failed read with its own kUnreadableFileMessage. When set,
    // these words are shown instead.
    std::wstring message;                             // the reader's words
    // What WriteToData hands back for any song. An empty vector plays a writer that could produce
    // nothing.
    std::vector<uint8_t> written = Bytes("Musc-song");
    // Read puts this in the song's saveTime, the value the activity compares with the ids of its
    // example list to tell which example a file belongs to.
    uint32_t storedId = 4242;
    bool withStaff = false; // the read song holds a staff
    uint32_t styleActivity = 0; // not 0: the read song keeps a second-species style saved by this activity

    // The common body of all five readers. It never looks at the bytes, so a test decides the
    // outcome through the fields above and the file image decides only which reader is called. The
    // 7 and the 3 are the stored results that tests later look for in the activity.
    SongReadOutcome Read(const char* name, Song& song)
    {
        calls.push_back(name);
        if (reads) {
            song.document.saveTime = storedId;
            song.document.savedPoints = 7;
            song.document.savedResult = 3;
            if (withStaff)
                song.AddStaff(0);
            // The style is set to second species because the tests start the activity's own style
            // at first species, so one look at the species tells whether the song's style was
            // taken over.
            if (styleActivity) {
                CounterpointStyle style;
                style.SetSecondSpecies();
                style.activityId = styleActivity;
                song.SetCounterpointStyle(style);
            }
        }
        // A song can be filled in and still be reported as damaged: with reads true and readResult
        // kDamaged, the fields above are set and the result says kDamaged.
        return {reads ? readResult : SongReadResult::kFailed, message};
    }
    SongReadOutcome ReadFromData(Song& song, const std::vector<uint8_t>&, Activity*) override { return Read("ReadFromData", song); }
    SongReadOutcome ReadLegacyData(Song& song, const std::vector<uint8_t>&) override { return Read("ReadLegacyData", song); }
    SongReadOutcome ImportABC(Song& song, const std::vector<uint8_t>&) override { return Read("ImportABC", song); }
    SongReadOutcome ImportMIDIFile(Song& song, const std::vector<uint8_t>&) override { return Read("ImportMIDIFile", song); }
    SongReadOutcome ImportMusicXML(Song& song, const std::vector<uint8_t>&) override { return Read("ImportMusicXML", song); }
    std::vector<uint8_t> WriteToData(Song&) override
    {
        calls.push_back("WriteToData");
        return written;
    }
    // This one is not noted in calls and gives no bytes, so a test cannot learn from this struct
    // that a MusicXML export took place.
    std::vector<uint8_t> WriteMusicXML(Song&) override { return {}; }
};

// A file handler over files kept in memory, with panels that note what
// they were asked.
struct RecordingFileHandler : FileHandler {
    // Serves reads and takes in writes under the same path, so a file written by a test can be
    // opened again in the same test.
    std::map<std::string, std::vector<uint8_t>> files;
    // Holds successful writes only, in order. A write refused through writeFails leaves no trace
    // here, so an empty list means that nothing reached a file.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> writes;
    bool writeFails = false;
    // One entry for each time a name was asked for. The panel never answers, which to the activity
    // is the same as a cancelled panel; a test plays the answer by calling SaveSongTo itself.
    std::vector<std::wstring> saveAsNames;
    int asks = 0;
    // Counts attempts, including those for files that do not exist, so 0 proves that the activity
    // did not even try to read.
    int reads = 0;

    // A path that is not in files answers false and leaves data as the caller passed it.
    bool ReadFileData(const std::string& url, std::vector<uint8_t>& data) override
    {
        ++reads;
        auto found = files.find(url);
        if (found == files.end())
            return false;
        data = found->second;
        return true;
    }
    // The failure is decided before anything is noted, so a refused write changes neither writes
    // nor files and the earlier content of the path stays readable.
    bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) override
    {
        if (writeFails)
            return false;
        writes.emplace_back(path, data);
        files[path] = data;
        return true;
    }
    void SaveSongAs(Song*, const std::wstring& defaultName) override { saveAsNames.push_back(defaultName); }
    void AskToSaveChanges(Song*) override { ++asks; }
};

// Members are destroyed from the last to the first, so the activity goes while the handler, the
// formats and the hub still exist. A new member that the activity uses must be declared above it.
// The hub is installed before the activity is built for the same reason.
struct ActivitySongs : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    RecordingFormats formats;
    ScopedSongFileFormats formatsInstalled{&formats};
    RecordingFileHandler handler;
    Activity activity; // goes first, with its song

    ActivitySongs()
    {
        bridge.setFileHandler(&handler);
        activity.identity.activityType = 6; // an exercise: not a document activity
    }
    // This body runs before any member is destroyed. The hub is declared before the handler and
    // outlives it, so the pointer to the handler is taken out of the hub here, after Stop has had
    // its last chance to use it.
    ~ActivitySongs() override
    {
        activity.Stop();
        bridge.setFileHandler(nullptr);
    }
    // Deletes the song the activity holds and puts a fresh one in its place. A test that deletes
    // that song itself must also set activity.songs.song to null, or the next call here would
    // delete it a second time.
    Song* GiveSong()
    {
        delete activity.songs.song;
        activity.songs.song = new Song;
        return activity.songs.song;
    }
    // Collects the first argument of each ShowMessage call noted since the last ClearCalls. Texts
    // shown through ShowMessagePanel are not among them, and the tests use that difference to tell
    // the two ways of speaking apart.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowMessage"))
            texts.push_back(call.args.at(0));
        return texts;
    }
    // Formats a wide text just as the hub formats the arguments it records, so expected and
    // recorded messages can be compared as plain strings, curly quotes included.
    static std::string Narrow(const wchar_t* text) { return RecordingHub::Format(std::wstring(text)); }
};

} // namespace

// ---- opening --------------------------------------------------------------------------------

TEST_F(ActivitySongs, EachKindOfFileReachesItsReader)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* reader;
        bool keepsURL; // the song's own formats keep where they came from
    } cases[] = {
        {"MusicXML", Bytes("<?xml version=\"1.0\"?>"), "ImportMusicXML", false},
        {"MIDI", Bytes("MThd\0\0\0\6"), "ImportMIDIFile", false},
        {"ABC", Bytes("X:1\nT:Tune\n"), "ImportABC", false},
        {"current song", Bytes("Musc and the rest"), "ReadFromData", true},
        {"old song", OldSongImage(), "ReadLegacyData", true},
    };
    // Each round asks for the file in the way the program does: the path is left with the hub and
    // OpenSavedMusic picks it up. The request must be empty afterwards, or the same file would be
    // opened again on the next call.
    for (const Case& c : cases) {
        formats.calls.clear();
        Song* before = GiveSong();
        handler.files["/music/tune.x"] = c.image;
        bridge.SetSongToOpen("/music/tune.x");
        activity.OpenSavedMusic();
        EXPECT_EQ(formats.calls, (std::vector<std::string>{c.reader})) << c.name;
        ASSERT_NE(activity.songs.song, nullptr);
        EXPECT_NE(activity.songs.song, before) << c.name;
        // An imported file leaves the URL empty. Saving such a song then has to ask for a name, so
        // a MIDI or ABC source is not overwritten with a song file.
        EXPECT_EQ(activity.songs.song->document.fileURL, c.keepsURL ? L"/music/tune.x" : L"") << c.name;
        EXPECT_EQ(bridge.GetCurrentSong(), activity.songs.song) << c.name;
        EXPECT_EQ(bridge.GetSongToOpen(), "") << c.name;
    }
    EXPECT_TRUE(Messages().empty());
    // A song file's stored results come back as the example's.
    EXPECT_EQ(activity.results.bestPoints, 7u);
    // The 3 is the savedResult and the 7 above the savedPoints that RecordingFormats::Read put
    // into the song. They are checked after the loop, whose last rounds were the two song formats.
    EXPECT_EQ(activity.songs.storedAnswerValue, 3u);
    EXPECT_EQ(activity.exercise.exampleAttempted, 1);
}

// Covers the places where opening can stop: no file, a file without bytes, a kind nobody knows and
// a reader that fails. Only the unknown kind has a message of its own; the others share
// kUnreadableFileMessage. In each case the same Song object must stay, and the request must still
// be used up.
TEST_F(ActivitySongs, AFileThatCannotBeReadKeepsTheSong)
{
    struct Case {
        const char* name;
        bool exists;
        std::vector<uint8_t> image;
        bool reads;
        const wchar_t* message = Activity::kUnreadableFileMessage;
    } cases[] = {
        {"missing file", false, {}, true},
        {"empty file", true, {}, true},
        {"unknown kind", true, Bytes("just some text"), true, kNotAMusicFileMessage},
        {"failed read", true, Bytes("Musc but broken"), false},
        {"failed import", true, Bytes("MThd"), false},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        Song* kept = GiveSong();
        kept->title = L"Mine";
        // The path is the same in every round, so without this the missing file case could find an
        // image left from another round.
        handler.files.clear();
        if (c.exists)
            handler.files["/music/bad"] = c.image;
        formats.reads = c.reads;
        bridge.SetSongToOpen("/music/bad");
        activity.OpenSavedMusic();
        EXPECT_EQ(activity.songs.song, kept) << c.name;
        EXPECT_EQ(kept->title, L"Mine") << c.name;
        EXPECT_EQ(Messages(), (std::vector<std::string>{Narrow(c.message)})) << c.name;
        EXPECT_EQ(bridge.GetSongToOpen(), "") << c.name;
        delete kept;
        // The pointer must not outlive the song just deleted, because GiveSong deletes whatever it
        // finds here at the start of the next round.
        activity.songs.song = nullptr;
    }
}

// File, Open of a compressed MusicXML file (the suite's .mxl) says what it
// is and how to open it, in the MusicXML import's words; another zip
// archive is no music file. The program's own readers, and the song stays.
TEST_F(ActivitySongs, ACompressedMusicXMLFileIsRefusedInTheImportsWords)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    ScopedSongFileFormats programFormats{&ProgramSongFormats()};
    const std::vector<uint8_t> mxl =
        TestSupport::ReadFileBytes(TestSupport::TestDataFolder("musicxml-suite/xmlFiles") + "/90a-Compressed-MusicXML.mxl");
    // An empty or missing file would get the unreadable file message instead. Stopping here keeps
    // a problem with the test data from looking like a wrong refusal.
    ASSERT_GT(mxl.size(), 4u);
    // Both images are zip archives, so the archive's head alone cannot decide the words. The
    // second one is given its length of 25: 5 bytes up to 0x0A, 3 zeros and the 17 letters of
    // word/document.xml. Without the length the text would end at the first zero.
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* message;
    } cases[] = {
        {"the suite's .mxl", mxl,
         "This is a compressed MusicXML file (.mxl). Please save it uncompressed, as .musicxml or .xml, and open that."},
        {"another zip archive", Bytes(std::string("PK\x03\x04\x0A\0\0\0word/document.xml", 25)),
         "This is not a music file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.ClearCalls();
        Song* kept = GiveSong();
        kept->title = L"Mine";
        handler.files.clear();
        handler.files["/music/Score.mxl"] = c.image;
        bridge.SetSongToOpen("/music/Score.mxl");
        activity.OpenSavedMusic();
        EXPECT_EQ(activity.songs.song, kept);
        EXPECT_EQ(kept->title, L"Mine");
        EXPECT_EQ(Messages(), (std::vector<std::string>{c.message}));
        delete kept;
        activity.songs.song = nullptr;
    }
}

// An activity file cut short, or with a chunk that says it runs past the
// end, would start as part of an exercise: File, Open refuses it in words
// of its own and the song stays open.
TEST_F(ActivitySongs, AnActivityFileCutShortIsRefusedAndTheSongStays)
{
    const std::vector<uint8_t> whole = TestSupport::EditionActivityBytes();
    // The cuts at 12 and 17 bytes and the change at byte 16 all have to fall inside the file.
    ASSERT_GT(whole.size(), 40u);
    std::vector<uint8_t> overlong = whole;
    // The first chunk's size (bytes 16 to 19) far past the end.
    overlong[16] = 0x7F;
    // The four images fail at different depths. Twelve bytes end before the first chunk's size,
    // seventeen keep one of that size's four bytes, taking three off the end leaves the last chunk
    // short, and the overlong one has all its bytes but a size that does not fit them.
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"the head alone", std::vector<uint8_t>(whole.begin(), whole.begin() + 12)},
        {"a chunk's frame cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 17)},
        {"the last chunk cut", std::vector<uint8_t>(whole.begin(), whole.end() - 3)},
        {"a size past the end", overlong},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        Song* kept = GiveSong();
        kept->title = L"Mine";
        handler.files.clear();
        handler.files["/music/Lesson.act"] = c.image;
        bridge.SetSongToOpen("/music/Lesson.act");
        activity.OpenSavedMusic();
        EXPECT_EQ(activity.songs.song, kept) << c.name;
        EXPECT_EQ(kept->title, L"Mine") << c.name;
        // The message names the file by the last part of its path, so /music/Lesson.act appears as
        // Lesson.act in curly quotes.
        EXPECT_EQ(Messages(), (std::vector<std::string>{Narrow(L"\u201CLesson.act\u201D is an activity file that could "
                                                               L"not be read.")}))
            << c.name;
        // A refused activity file must not start the change to another activity either. Checking
        // the song alone would miss a switch that was only scheduled.
        EXPECT_EQ(bridge.CountOf("SetNextActivity"), 0u) << c.name;
        EXPECT_EQ(bridge.GetSongToOpen(), "") << c.name;
        delete kept;
        activity.songs.song = nullptr;
    }
}

// The same failed read as in the table of unreadable files, but with a message from the reader.
// The exact comparison also shows that the general message is not added to it.
TEST_F(ActivitySongs, ARefusingReaderIsHeardInItsOwnWords)
{
    Song* kept = GiveSong();
    handler.files["/music/x.mid"] = Bytes("MThd");
    formats.reads = false;
    formats.message = L"This MIDI file has no tracks.";
    bridge.SetSongToOpen("/music/x.mid");
    activity.OpenSavedMusic();
    EXPECT_EQ(activity.songs.song, kept);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"This MIDI file has no tracks."}));
    delete kept;
    activity.songs.song = nullptr;
}

// ---- a file the library browser received (task 94) ---------------------------------------------

namespace {

// A loading tab as the core sees it: a handle it hands back.
LoadingTabHandle TabHandle(int& slot) { return reinterpret_cast<LoadingTabHandle>(&slot); }

} // namespace

// Receiving and opening are two steps. SetReceivedFileData only keeps the bytes, the name and the
// tab, and the task kTaskOpenPendingSong reads them, finds the reader by the bytes and gives the
// new song to the tab. The name Blues.abc stays the same for all three kinds, so the reader cannot
// have been chosen by the extension.
TEST_F(ActivitySongs, AReceivedLibraryFileOpensIntoItsWaitingTab)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* reader;
    } cases[] = {
        {"ABC", Bytes("X:1\nT:Tune\nK:C\nCDEF|\n"), "ImportABC"},
        {"MIDI", Bytes("MThd\0\0\0\6"), "ImportMIDIFile"},
        {"song", Bytes("Musc and the rest"), "ReadFromData"},
    };
    activity.identity.activityId = 0x3849206D;
    activity.identity.activityType = 1;
    // With a title tab bar the previous song belongs to its tab, so the activity lets go of it
    // without deleting it. That is why the test deletes before itself at the end of each round.
    bridge.Script("HasTitleTabBar", true);
    for (const Case& c : cases) {
        bridge.ClearCalls();
        formats.calls.clear();
        Song* before = GiveSong();
        int slot = 0;
        activity.SetReceivedFileData(c.image, L"Blues.abc", TabHandle(slot));
        EXPECT_EQ(activity.DoTask(Activity::kTaskOpenPendingSong).result, TaskResult::kDone) << c.name;
        EXPECT_EQ(formats.calls, (std::vector<std::string>{c.reader})) << c.name;
        Song* opened = activity.songs.song;
        ASSERT_NE(opened, nullptr);
        EXPECT_NE(opened, before) << c.name;
        EXPECT_EQ(opened->GetTitle(), L"Blues.abc") << c.name;
        EXPECT_EQ(bridge.GetCurrentSong(), opened) << c.name;
        // The waiting tab must get the song exactly once, as the pair of its own handle and the
        // new song. AddTitleTab and RemoveLoadingTab stay at zero because the waiting tab is
        // turned into the song's tab and not replaced.
        const std::vector<TestSupport::BridgeCall> given = bridge.CallsTo("SetSongOfLoadingTab");
        ASSERT_EQ(given.size(), 1u) << c.name;
        EXPECT_EQ(given[0].args, (std::vector<std::string>{RecordingHub::Format(static_cast<const void*>(&slot)),
                                                            RecordingHub::Format(static_cast<const void*>(opened))}));
        EXPECT_EQ(bridge.CountOf("AddTitleTab"), 0u) << c.name;
        EXPECT_EQ(bridge.CountOf("RemoveLoadingTab"), 0u) << c.name;
        EXPECT_TRUE(Messages().empty()) << c.name;
        // The bytes are read once.
        EXPECT_TRUE(activity.timers.receivedFileData.empty());
        EXPECT_EQ(activity.timers.receivedFileObject, nullptr);
        // A second run of the task finds no bytes and answers kNothingToDo, so a task that is
        // scheduled twice does not open the song twice.
        EXPECT_EQ(activity.DoTask(Activity::kTaskOpenPendingSong).result, TaskResult::kNothingToDo);
        // The old song stays with its own tab.
        delete before;
    }
    // Without a waiting tab the song gets one of its own.
    bridge.ClearCalls();
    Song* before = GiveSong();
    activity.SetReceivedFileData(Bytes("X:1\n"), L"Tune.abc", nullptr);
    activity.DoTask(Activity::kTaskOpenPendingSong);
    EXPECT_EQ(bridge.CountOf("AddTitleTab"), 1u);
    EXPECT_EQ(bridge.CountOf("SetSongOfLoadingTab"), 0u);
    delete before;
}

// A loading tab must not wait for a song that will never come. On each failure the task takes that
// tab away, tells one message, drops the bytes and leaves the current song alone.
TEST_F(ActivitySongs, AReceivedFileThatIsNoMusicTakesItsTabAwayAndKeepsTheSong)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        bool reads;
        std::wstring message;
    } cases[] = {
        {"a picture", Bytes("\x89PNG\r\n\x1A\n and more"), true, kNotAMusicFileMessage},
        {"an error page", Bytes("<html><body>Not Found</body></html>"), true, kNotAMusicFileMessage},
        {"a failing MIDI file", Bytes("MThd"), false, Activity::kUnreadableFileMessage},
        {"a failing song", Bytes("Musc broken"), false, Activity::kUnreadableFileMessage},
    };
    activity.identity.activityId = 0x3849206D;
    activity.identity.activityType = 1;
    for (const Case& c : cases) {
        bridge.ClearCalls();
        formats.reads = c.reads;
        // The activity keeps its song in every round here, so GiveSong can delete the one from the
        // round before and no delete is needed in the loop.
        Song* kept = GiveSong();
        kept->title = L"Mine";
        int slot = 0;
        activity.SetReceivedFileData(c.image, L"x.png", TabHandle(slot));
        EXPECT_EQ(activity.DoTask(Activity::kTaskOpenPendingSong).result, TaskResult::kNothingToDo) << c.name;
        EXPECT_EQ(activity.songs.song, kept) << c.name;
        EXPECT_EQ(kept->title, L"Mine") << c.name;
        EXPECT_EQ(Messages(), (std::vector<std::string>{RecordingHub::Format(c.message)})) << c.name;
        const std::vector<TestSupport::BridgeCall> removed = bridge.CallsTo("RemoveLoadingTab");
        ASSERT_EQ(removed.size(), 1u) << c.name;
        EXPECT_EQ(removed[0].args.at(0), RecordingHub::Format(static_cast<const void*>(&slot)));
        // The two counts are added so that one comparison shows both are zero: the failed song
        // reached neither the tab nor the notation view.
        EXPECT_EQ(bridge.CountOf("SetSongOfLoadingTab") + bridge.CountOf("SetNotationSong"), 0u) << c.name;
        // The bytes go even when they could not be read; otherwise the next run of the task would
        // fail on them again and repeat the message.
        EXPECT_TRUE(activity.timers.receivedFileData.empty()) << c.name;
    }
}

// There is room for one received file only. The second call replaces the bytes and name of the
// first before the task has run, so the first tab has nothing left to wait for and is removed at
// once. The second tab stays for the task to fill.
TEST_F(ActivitySongs, AFileReceivedBeforeTheLastWasReadTakesTheLastOnesTabAway)
{
    activity.identity.activityId = 0x3849206D;
    // Two separate variables give two different handles, which is what lets the check below tell
    // whose tab was removed.
    int first = 0, second = 0;
    activity.SetReceivedFileData(Bytes("X:1\n"), L"a.abc", TabHandle(first));
    activity.SetReceivedFileData(Bytes("X:1\n"), L"b.abc", TabHandle(second));
    const std::vector<TestSupport::BridgeCall> removed = bridge.CallsTo("RemoveLoadingTab");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].args.at(0), RecordingHub::Format(static_cast<const void*>(&first)));
    EXPECT_EQ(activity.timers.receivedFileName, L"b.abc");
}

TEST_F(ActivitySongs, ADamagedSongOpensWithoutTheFileSoSaveCannotOverwriteIt)
{
    Song* old = GiveSong();
    handler.files["/music/hurt.mv4"] = Bytes("Musc");
    // Since reads stays true, the song is filled in and taken over, unlike after a failed read.
    // What differs from a good read is that the reader's words are shown and that neither the URL
    // nor the file name is kept, so the next save has to ask for a name.
    formats.readResult = SongReadResult::kDamaged;
    formats.message = L"Part of this file is damaged.";
    bridge.SetSongToOpen("/music/hurt.mv4");
    activity.OpenSavedMusic();
    ASSERT_NE(activity.songs.song, old);
    ASSERT_NE(activity.songs.song, nullptr);
    EXPECT_TRUE(activity.songs.song->document.fileURL.empty());
    EXPECT_TRUE(activity.songs.song->document.fileName.empty());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Part of this file is damaged."}));
}

// The song is unsaved and has no file, so OpenSavedMusic stops at the save panel. The path stays
// with the hub and the handler keeps kTaskOpenFromFinder as what follows the save; together they
// let the opening be taken up again later.
TEST_F(ActivitySongs, UnsavedWorkIsSavedBeforeAnotherSongOpens)
{
    Song* mine = GiveSong();
    mine->unsaved = 1;
    handler.files["/music/next.mv4"] = Bytes("Musc");
    bridge.SetSongToOpen("/music/next.mv4");
    activity.OpenSavedMusic();
    EXPECT_EQ(activity.songs.song, mine);
    EXPECT_EQ(handler.reads, 0) << "nothing is read before the save";
    EXPECT_EQ(handler.followUp, uint32_t{Activity::kTaskOpenFromFinder});
    EXPECT_EQ(handler.saveAsNames.size(), 1u) << "a song without a file asks for a name";
    EXPECT_EQ(bridge.GetSongToOpen(), "/music/next.mv4") << "opened once the save is done";
}

// With no formats installed the file exists and its kind is known, but nothing can read it. This
// has its own message, so that the file is not called unreadable, and the request is used up like
// any other.
TEST_F(ActivitySongs, WithoutReadersASongFileGetsTheNotAvailableMessage)
{
    ScopedSongFileFormats none(nullptr);
    Song* kept = GiveSong();
    handler.files["/music/a.mv4"] = Bytes("Musc");
    bridge.SetSongToOpen("/music/a.mv4");
    activity.OpenSavedMusic();
    EXPECT_EQ(activity.songs.song, kept);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Narrow(Activity::kOpeningNotAvailableMessage)}));
    EXPECT_EQ(bridge.GetSongToOpen(), "");
}

// The first opening finds an empty example list, so the song cannot belong to the activity and the
// panel says so. The second opens the same file after an entry with the song's stored id was
// added, and now it counts as example 1.
TEST_F(ActivitySongs, ASongOfAnotherActivityOrNoExampleIsSaidSo)
{
    activity.identity.activityType = 31;
    activity.songs.exampleListMode = 2; // not a document activity then
    activity.identity.activityId = 0x11111111;
    handler.files["/music/a.mv4"] = Bytes("Musc");
    bridge.SetSongToOpen("/music/a.mv4");
    activity.OpenSavedMusic();
    ASSERT_EQ(bridge.CallsTo("ShowMessagePanel").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("ShowMessagePanel")[0].args[0], Narrow(Activity::kNotAnExampleMessage));

    bridge.ClearCalls();
    auto entry = std::make_unique<ExampleEntry>();
    // The link between a song file and an example is this number alone: Read stores 4242 as
    // saveTime and the entry carries the same 4242 as its id.
    entry->id = formats.storedId;
    activity.songs.exampleList.push_back(std::move(entry));
    bridge.SetSongToOpen("/music/a.mv4");
    activity.OpenSavedMusic();
    EXPECT_TRUE(bridge.CallsTo("ShowMessagePanel").empty()) << "the song is one of the examples";
    EXPECT_EQ(activity.songs.currentExampleNumber, 1);
}

// Whether the style is taken over depends on three things: the edition, the running activity and
// the activity that saved the style. In edition 567 a style passes if it comes from the running
// activity or if that is one of the three analyzers. Any other style is left, with a message only
// when the hub has a name for its activity.
TEST_F(ActivitySongs, TheCounterpointEditionTakesAnOpenedSongsStyleOnlyFromItsOwnActivity)
{
    const uint32_t kOwn = 0x22222222;
    const uint32_t kOther = 0x33333333;
    const struct {
        uint32_t activity;   // the running activity
        uint32_t savedBy;    // the style's activity
        int32_t edition;
        const char* otherName; // what the main view calls the saving activity
        bool adopted;
        const char* message;
    } cases[] = {
        // The three analyzer activities take any style.
        {0x1C0582ED, kOther, 567, "Chorale", true, nullptr},
        {0x1C0582EE, kOther, 567, "Chorale", true, nullptr},
        {0x1C0582EF, kOther, 567, "Chorale", true, nullptr},
        {kOwn, kOwn, 567, "Chorale", true, nullptr},
        {kOwn, kOther, 567, "Chorale", false,
         "This composition was saved by Chorale and should be opened from that activity."},
        // An activity without a name for the other one says nothing.
        {kOwn, kOther, 567, "", false, nullptr},
        // Another edition never looks at the song's style.
        {0x1C0582ED, kOther, 235, "Chorale", false, nullptr},
    };
    for (const auto& c : cases) {
        bridge.ClearCalls();
        bridge.Script("GetEditionCode", c.edition);
        bridge.Script("GetActivityName", std::string(c.otherName));
        activity.identity.activityId = c.activity;
        CounterpointStyle* own = activity.GetCounterpointStyle();
        // The own style is put back to first species in every round, since an adopted style from
        // the round before would otherwise pass for one adopted now.
        own->SetFirstSpecies();
        own->activityId = c.activity;
        formats.styleActivity = c.savedBy;
        GiveSong();
        handler.files["/music/cp.mv4"] = Bytes("Musc");
        bridge.SetSongToOpen("/music/cp.mv4");
        activity.OpenSavedMusic();
        const CounterpointStyle* now = activity.GetCounterpointStyle();
        // The two species checks are opposites on purpose: one says whether the song's second
        // species arrived, the other that the first species is gone exactly then.
        EXPECT_EQ(now->IsSecondSpecies(), c.adopted) << std::hex << c.activity << " " << c.edition;
        EXPECT_EQ(now->IsFirstSpecies(), !c.adopted) << std::hex << c.activity << " " << c.edition;
        // The activity's style always names the activity that owns it.
        EXPECT_EQ(now->GetActivityId(), c.activity) << std::hex << c.activity;
        const std::vector<std::string> messages = Messages();
        if (c.message)
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << std::hex << c.activity;
        else
            EXPECT_TRUE(messages.empty()) << std::hex << c.activity;
    }
    formats.styleActivity = 0;
}

// Opening the music of an example also moves the selection in a list that is on screen. It takes
// an activity of type 6, list mode 2, a matching stored id and a list that was already made; each
// later case removes one of these and expects no selection.
TEST_F(ActivitySongs, SavedMusicOfAnExampleIsSelectedInTheExampleList)
{
    int listObject = 0;
    const ExampleListHandle list = reinterpret_cast<ExampleListHandle>(&listObject);
    struct Case {
        const char* name;
        uint16_t type;
        uint16_t listMode;
        uint32_t storedId;
        bool panelMade;
        // The list is told a number that counts from 1. Id 4141 is the first entry and gives 1, id
        // 4242 the second and gives 2.
        const char* selected; // the number the list is told, or nothing
        bool notAnExample;
    } cases[] = {
        {"second example, list made", 6, 2, 4242, true, "2", false},
        {"first example, list made", 6, 2, 4141, true, "1", false},
        {"no list made yet", 6, 2, 4242, false, nullptr, false},
        {"music of no example", 6, 2, 99, true, nullptr, true},
        {"examples in order, not a free list", 6, 1, 4242, true, nullptr, false},
        {"the song editor", 1, 2, 4242, true, nullptr, false},
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        activity.identity.activityType = c.type;
        activity.songs.exampleListMode = c.listMode;
        activity.songs.exampleList.clear();
        // currentExample is a plain pointer to an entry. Clearing the list has just destroyed the
        // entries, so the pointer has to be reset with them.
        activity.songs.currentExample = nullptr;
        activity.songs.currentExampleNumber = 0;
        for (uint32_t id : {4141u, 4242u}) {
            auto entry = std::make_unique<ExampleEntry>();
            entry->id = id;
            activity.songs.exampleList.push_back(std::move(entry));
        }
        activity.timers.exampleListPanel = c.panelMade ? list : nullptr;
        formats.storedId = c.storedId;
        handler.files["/music/mine.mv4"] = Bytes("Musc");
        bridge.SetSongToOpen("/music/mine.mv4");
        activity.OpenSavedMusic();
        const std::vector<TestSupport::BridgeCall> selects = bridge.CallsTo("SelectExampleListNumber");
        if (c.selected) {
            ASSERT_EQ(selects.size(), 1u) << c.name;
            EXPECT_EQ(selects[0].args,
                      (std::vector<std::string>{RecordingHub::Format(static_cast<const void*>(&listObject)), c.selected}))
                << c.name;
        } else {
            EXPECT_TRUE(selects.empty()) << c.name;
        }
        EXPECT_EQ(bridge.CallsTo("ShowMessagePanel").size(), c.notAnExample ? 1u : 0u) << c.name;
        EXPECT_EQ(bridge.CountOf("ShowExampleListPanelOf"), 0u) << c.name << ": the list is not brought forward";
    }
    // The handle is the address of a variable in this test body, which is gone by the time the
    // fixture stops and destroys the activity.
    activity.timers.exampleListPanel = nullptr;
}

// ---- saving ---------------------------------------------------------------------------------

TEST_F(ActivitySongs, SavingWritesTheFileAndOnlyThenCountsAsSaved)
{
    // The URL and the file name both lack the extension here. The bytes go to the path as given,
    // while the name shown for the song gains .mv4, and a second save must not add it again.
    Song* song = GiveSong();
    song->unsaved = 1;
    song->document.fileURL = L"/music/Song";
    song->SetFileName(L"Song");
    int written = 0;
    // The listener is a local object registered by its address and it writes to the local counter,
    // so it has to be taken out of the table before the test body ends.
    AppEngine::Listener countWritten([&written] { ++written; });
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventSongFileWritten, &countWritten);
    activity.SaveMusic(0);
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventSongFileWritten, &countWritten);
    ASSERT_EQ(handler.writes.size(), 1u);
    EXPECT_EQ(handler.writes[0].first, "/music/Song");
    EXPECT_EQ(handler.writes[0].second, formats.written);
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_EQ(song->GetFileName(), L"Song.mv4");
    EXPECT_EQ(written, 1);

    song->unsaved = 1;
    activity.SaveMusic(0);
    EXPECT_EQ(song->GetFileName(), L"Song.mv4") << "a name ending in .mv4 stays";
}

// Saving can fail before the file, when the writer gives no bytes, or at the file itself. Both
// must leave unsaved at 1. Exactly one party speaks: the file handler through ShowMessagePanel
// when the write fails, the activity through ShowMessage when there was nothing to write.
TEST_F(ActivitySongs, AFailedWriteOrNoDataLeavesTheSongUnsaved)
{
    Song* song = GiveSong();
    song->document.fileURL = L"/music/Song.mv4";
    struct Case {
        const char* name;
        bool writeFails;
        std::vector<uint8_t> data;
    } cases[] = {{"write fails", true, Bytes("Musc")}, {"writer gives nothing", false, {}}};
    for (const Case& c : cases) {
        bridge.ClearCalls();
        song->unsaved = 1;
        handler.writeFails = c.writeFails;
        formats.written = c.data;
        activity.SaveMusic(0);
        EXPECT_EQ(song->unsaved, 1) << c.name;
        EXPECT_TRUE(handler.writes.empty()) << c.name;
        // A failed write is told by the file handler, with the file's name.
        if (c.writeFails) {
            EXPECT_TRUE(Messages().empty());
            const auto alerts = bridge.CallsTo("ShowMessagePanel");
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].args.at(0).find("Song.mv4"), std::string::npos) << alerts[0].args.at(0);
        } else {
            EXPECT_EQ(Messages(), (std::vector<std::string>{Narrow(Activity::kSaveFailedMessage)})) << c.name;
        }
    }
}

// An old file is known in two ways: by the ending .mv3 in either case of letters, or by its
// fileKind when the ending says nothing, as with Older.song. Each time SaveMusic asks for a name
// instead of writing, and the old URL stays until the user has picked one.
TEST_F(ActivitySongs, OldFormatFilesAreNeverWrittenOver)
{
    struct Case {
        const wchar_t* url;
        uint32_t kind;
    } cases[] = {{L"/music/Old.mv3", 0}, {L"/music/Old.MV3", 0}, {L"/music/Older.song", 0x4D563266}};
    for (const Case& c : cases) {
        Song* song = GiveSong();
        song->unsaved = 1;
        song->document.fileURL = c.url;
        song->document.fileKind = c.kind;
        handler.saveAsNames.clear();
        activity.SaveMusic(0);
        EXPECT_TRUE(handler.writes.empty());
        EXPECT_EQ(handler.saveAsNames, (std::vector<std::wstring>{L"Untitled"}));
        EXPECT_EQ(song->document.fileURL, c.url) << "kept until the user picks a new name";
        EXPECT_EQ(song->unsaved, 1);
        delete song;
        activity.songs.song = nullptr;
    }
}

// Goes through the whole dialogue. SaveMusic only opens the panel and notes the follow-up; the
// song is still unsaved because nothing has been chosen. The later SaveSongTo calls play the
// user's choice, first with a write that fails and then with one that works.
TEST_F(ActivitySongs, ASongWithoutAFileAsksForANameAndACancelKeepsItUnsaved)
{
    Song* song = GiveSong();
    song->unsaved = 1;
    activity.SaveMusic(Activity::kTaskFinishActivity);
    EXPECT_EQ(handler.saveAsNames, (std::vector<std::wstring>{L"Untitled"}));
    EXPECT_EQ(handler.followUp, uint32_t{Activity::kTaskFinishActivity});
    EXPECT_EQ(handler.currentSong, song);
    EXPECT_EQ(song->unsaved, 1) << "a cancelled panel";

    // The panel's answer: a failed write keeps the old place, a good one saves.
    handler.writeFails = true;
    EXPECT_FALSE(handler.SaveSongTo(song, L"/music/New.mv4"));
    // The new URL may stay only if the write succeeded. Otherwise the next plain save would go to
    // a place the song was never stored in.
    EXPECT_TRUE(song->document.fileURL.empty());
    EXPECT_EQ(song->unsaved, 1);
    handler.writeFails = false;
    // Clears the task left from SaveMusic above, so nothing is waiting behind the save that
    // succeeds.
    handler.followUp = 0;
    EXPECT_TRUE(handler.SaveSongTo(song, L"/music/New.mv4"));
    EXPECT_EQ(song->document.fileURL, L"/music/New.mv4");
    EXPECT_EQ(song->GetFileName(), L"New.mv4");
    EXPECT_EQ(song->unsaved, 0);
}

// The song has a file and could be written at once, yet before opening another file or starting a
// new one the user is asked first. kTaskOpenFromFinder is the contrast: it writes without asking
// and then passes the task on.
TEST_F(ActivitySongs, OpenAndNewFollowUpsAskInsteadOfWriting)
{
    Song* song = GiveSong();
    song->unsaved = 1;
    song->document.fileURL = L"/music/A.mv4";
    for (uint32_t followUp : {uint32_t{Activity::kTaskOpenFile}, uint32_t{Activity::kTaskNewFile}}) {
        activity.SaveMusic(followUp);
        EXPECT_EQ(handler.followUp, followUp);
    }
    EXPECT_EQ(handler.asks, 2);
    EXPECT_TRUE(handler.writes.empty());
    EXPECT_EQ(song->unsaved, 1);

    handler.followUp = 0;
    activity.SaveMusic(Activity::kTaskOpenFromFinder);
    EXPECT_EQ(handler.writes.size(), 1u);
    ASSERT_EQ(bridge.CallsTo("SetNotationPendingTask").size(), 1u);
    // The second argument is the follow-up task as decimal text, handed to the notation view once
    // the write has succeeded.
    EXPECT_EQ(bridge.CallsTo("SetNotationPendingTask")[0].args[1], "79");
}

// The handler's current song is set to a different one beforehand. An activity that is not a
// document activity must ignore it, write its own song and point the handler back to that.
TEST_F(ActivitySongs, ANonDocumentActivitySavesOnlyItsOwnSong)
{
    Song* own = GiveSong();
    own->unsaved = 1;
    own->document.fileURL = L"/music/Own.mv4";
    Song other;
    other.document.fileURL = L"/music/Other.mv4";
    handler.currentSong = &other;
    activity.SaveMusic(0);
    ASSERT_EQ(handler.writes.size(), 1u);
    EXPECT_EQ(handler.writes[0].first, "/music/Own.mv4");
    EXPECT_EQ(handler.currentSong, own);
}

TEST_F(ActivitySongs, TheCounterpointEditionSavesItsStyleInTheSongFile)
{
    // The program's own writer and reader: the style must survive the file.
    ScopedSongFileFormats programFormats{&ProgramSongFormats()};
    // Ten words that all differ from one another, so that a word lost, repeated or moved in the
    // file shows up in the comparison by index below.
    const uint32_t kWords[CounterpointStyle::kRuleWordCount] = {0x00016F1D, 0x21004987, 0x0000425D, 0x00000003,
                                                                0x00314AF6, 0x50077180, 0x00011883, 0x00001043,
                                                                0x0000CE75, 0x812BD8C1};
    const struct {
        const char* name;
        int32_t edition;
        bool activityHasStyle;
        bool saved; // the file carries the style
    } cases[] = {
        {"counterpoint edition with a style", 567, true, true},
        {"counterpoint edition without a style", 567, false, false},
        {"songwriting edition with a style", 235, true, false},
    };
    for (const auto& c : cases) {
        bridge.Script("GetEditionCode", c.edition);
        activity.identity.activityId = 0x4D2A7711;
        delete activity.music.counterpointStyle;
        // GetCounterpointStyle makes a style when there is none, so the case without one must not
        // call it before saving. Setting the pointer to null after the delete is what lets that
        // call build a fresh style in the next round.
        activity.music.counterpointStyle = nullptr;
        if (c.activityHasStyle) {
            CounterpointStyle* style = activity.GetCounterpointStyle();
            std::copy(std::begin(kWords), std::end(kWords), style->ruleWords);
            // The name set here as the display name is the one that comes back from the file
            // through GetStoredName.
            style->SetDisplayName(L"Florid cadences");
        }
        Song* song = GiveSong();
        song->AddStaff(0);
        song->unsaved = 1;
        song->document.fileURL = L"/music/Cp.mv4";
        handler.writes.clear();
        activity.SaveMusic(0);
        ASSERT_EQ(handler.writes.size(), 1u) << c.name;

        Song back;
        // Read with no activity, so the style can only come from the bytes and not from the
        // activity that is still running.
        ASSERT_TRUE(ProgramSongFormats().ReadFromData(back, handler.writes[0].second, nullptr).HasSong()) << c.name;
        ASSERT_EQ(back.counterpointStyle != nullptr, c.saved) << c.name;
        if (!c.saved)
            continue;
        for (int i = 0; i < CounterpointStyle::kRuleWordCount; ++i)
            EXPECT_EQ(back.counterpointStyle->ruleWords[i], kWords[i]) << c.name << " word " << i;
        EXPECT_EQ(back.counterpointStyle->GetActivityId(), 0x4D2A7711u) << c.name;
        EXPECT_EQ(back.counterpointStyle->GetStoredName(), L"Florid cadences") << c.name;
        // The song keeps a copy: changing the activity's style later leaves it.
        activity.GetCounterpointStyle()->ruleWords[0] = 0;
        // SaveMusic gave the song its own copy of the style. The activity's first word was just
        // set to 0, and a shared object would show that 0 here too.
        EXPECT_EQ(song->counterpointStyle->ruleWords[0], kWords[0]) << c.name;
    }
}

// ---- new songs --------------------------------------------------------------------------------

TEST_F(ActivitySongs, NewSongsOfTheEditionAreUntitledThenNumbered)
{
    std::unique_ptr<Activity> edition = TestSupport::EditionActivity();
    ASSERT_TRUE(edition->IsDocumentActivity());
    std::vector<std::wstring> titles;
    // None of the songs is changed, so CreateSong replaces each without asking to save. The count
    // belongs to the activity: the first title has no number and the second is Untitled2, not
    // Untitled1.
    for (int i = 0; i < 3; ++i) {
        edition->CreateSong();
        ASSERT_NE(edition->songs.song, nullptr);
        titles.push_back(edition->songs.song->title);
    }
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"Untitled", L"Untitled2", L"Untitled3"}));
    EXPECT_EQ(bridge.CallsTo("SetStandardTitle").back().args[0], "Untitled3");
    EXPECT_EQ(bridge.GetCurrentSong(), edition->songs.song);
    edition.reset();
}

TEST_F(ActivitySongs, ANewSongsCaretStandsBeforeMeasureOnesRestOnTheTopStaff)
{
    // The program's own reader: the staves come from the embedded song.
    ScopedSongFileFormats programFormats{&ProgramSongFormats()};
    std::unique_ptr<Activity> edition = TestSupport::EditionActivity();
    edition->CreateSong();
    Song* song = edition->songs.song;
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->staves.size(), 2u);
    EXPECT_EQ(song->activeStaff, song->staves.front());
    for (Staff* staff : song->staves) {
        // Clef, key and meter, then measure 1's rest: the caret after the meter.
        StaffItem* caret = staff->GetInsertionItem();
        ASSERT_NE(caret, nullptr);
        EXPECT_EQ(caret->kind, kStaffItemTimeSignature);
        ASSERT_NE(caret->GetNext(), nullptr);
        EXPECT_EQ(caret->GetNext()->kind, kStaffItemRest);
        // Items count from 0: clef 0, key 1, meter 2, rest 3. The caret item is the meter, and the
        // insertion index 3 is the place just after it, so the first note goes in ahead of the
        // rest.
        EXPECT_EQ(staff->insertionIndex, 3u);
    }
    edition.reset();
}

// What CreateSong does with unsaved work depends on who else could hold it. Without title tabs the
// song would be lost, so it stays and the user is asked, even though it has a file to write to.
// With a tab bar the tab holds it, and the new song comes at once.
TEST_F(ActivitySongs, ADocumentsUnsavedSongIsSavedBeforeANewOne)
{
    std::unique_ptr<Activity> edition = TestSupport::EditionActivity();
    edition->CreateSong();
    Song* work = edition->songs.song;
    work->unsaved = 1;
    work->document.fileURL = L"/music/Work.mv4";
    edition->CreateSong();
    EXPECT_EQ(edition->songs.song, work) << "no title tab keeps it: it stays";
    EXPECT_EQ(handler.asks, 1) << "follow-up 13 asks to save";
    EXPECT_EQ(handler.followUp, uint32_t{Activity::kTaskNewFile});

    bridge.Script("HasTitleTabBar", true);
    edition->CreateSong();
    EXPECT_NE(edition->songs.song, work) << "its title tab keeps it";
    bridge.Script("HasTitleTabBar", false);
    edition.reset();
    // The activity let go of this song when the tab bar was reported, and there is no real tab to
    // own it, so the test has to delete it.
    delete work;
}

// CreateSong first lets go of the old song and then looks for something to build from. Finding
// neither an embedded song nor one to open, it ends with no song at all and does not use up an
// untitled number.
TEST_F(ActivitySongs, WithoutAnEmbeddedSongOrASongToOpenThereIsNoSong)
{
    GiveSong();
    activity.CreateSong();
    EXPECT_EQ(activity.songs.song, nullptr);
    EXPECT_EQ(activity.songs.untitledCount, 0u);

    activity.songs.embeddedSong = Bytes("Musc");
    activity.CreateSong();
    ASSERT_NE(activity.songs.song, nullptr);
    EXPECT_EQ(formats.calls, (std::vector<std::string>{"ReadFromData"}));
    EXPECT_EQ(activity.songs.song->title, L"Untitled") << "only a document activity numbers its titles";
    // The stored id read with the embedded song is remembered as the stamp of the activity's own
    // song, here 4242.
    EXPECT_EQ(activity.songs.ownSongStamp, formats.storedId);
    EXPECT_EQ(activity.songs.song->owningActivity, &activity);
}

// Expected events hold plain pointers to notes and staves of the song. Once the song is deleted or
// left to its tab, a key press that still went through them would read freed or foreign notes. All
// three ways of letting a song go must therefore also clear the events and stop the performance.
TEST_F(ActivitySongs, ALetGoSongTakesTheExpectedPerformanceWithIt)
{
    struct Case {
        const char* name;
        bool document, tabs;
    } cases[] = {
        {"an exercise deletes its song", false, false},
        {"a document without tabs deletes its saved song", true, false},
        {"a document leaves its song to its title tab", true, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Activity> owner = c.document ? TestSupport::EditionActivity() : std::make_unique<Activity>();
        if (!c.document)
            owner->identity.activityType = 6;
        auto* song = new Song;
        const uint64_t serial = song->serial; // a new song may take the old one's address
        owner->songs.song = song;
        Staff* staff = TestSupport::AppendScoredStaff(*song, "clef key 4/4 q q h |", 100);
        auto expected = std::make_unique<ExpectedEvent>();
        expected->kind = ExpectedEvent::kNote;
        expected->noteItem = staff->FirstNote();
        expected->ownerStaff = staff;
        owner->exercise.expectedEvents.push_back(std::move(expected));
        owner->exercise.expectedNoteCount = 1;
        owner->exercise.performanceRunning = 1;
        bridge.Script("HasTitleTabBar", c.tabs);
        owner->DoTask(Activity::kTaskNewFile);
        // The activity may end with no song or with a new one; both are right. The serial is
        // compared because the address could by chance be the same.
        EXPECT_TRUE(!owner->songs.song || owner->songs.song->serial != serial) << c.name;
        EXPECT_TRUE(owner->exercise.expectedEvents.empty()) << c.name;
        EXPECT_EQ(owner->exercise.currentEventIndex, 0u) << c.name;
        EXPECT_EQ(owner->exercise.performanceRunning, 0) << c.name;
        EXPECT_EQ(owner->exercise.expectedNoteCount, 0u) << c.name;
        // A key press now reads nothing of the song that went.
        uint32_t pitch = 180;
        owner->HandleNoteInput(&pitch, 1000);
        // The owner is destroyed before the song. In the case with tabs it no longer owns the
        // song, which the test then deletes; in the others the owner has already dealt with it.
        owner.reset();
        if (c.tabs)
            delete song;
    }
    bridge.Script("HasTitleTabBar", false);
}

TEST_F(ActivitySongs, NewSongsOfTheEditionTakeTheDefaultInstruments)
{
    struct DefaultInstrumentHub : RecordingHub {
        // Answers 33 for the bass clef, chordDefault for index 0 and 0 for all else, where 0 means
        // that no default was chosen. The call to the base is for the hub's own part in it; its
        // answer is dropped.
        int32_t GetDefaultInstrument(int32_t index) override
        {
            RecordingHub::GetDefaultInstrument(index);
            return index == kClefBass ? 33 : index == 0 ? chordDefault : 0;
        }
        int32_t chordDefault = 0;
    } hub;
    ScopedBridgeHub hubInstalled{&hub};
    // The program's own reader, not the fixture's stand-in: the staves come
    // from the activity's embedded song.
    ScopedSongFileFormats programFormats{&ProgramSongFormats()};
    // This second hub replaces the fixture's for the test and knows nothing of its handler, so the
    // handler has to be given to it too.
    hub.setFileHandler(&handler);
    for (int32_t chordDefault : {0, 25}) {
        hub.chordDefault = chordDefault;
        std::unique_ptr<Activity> edition = TestSupport::EditionActivity();
        edition->CreateSong();
        Song* song = edition->songs.song;
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->staves.size(), 2u);
        EXPECT_EQ(song->staves[0]->instrument, 1) << "no default for the treble clef";
        EXPECT_EQ(song->staves[1]->instrument, 33);
        // A chosen default of 25 is used as it is, while 0 falls back to 12. In the same way the
        // treble clef without a default gets instrument 1 above, and the bass clef takes its 33.
        EXPECT_EQ(song->chords.chordInstrument, chordDefault ? chordDefault : 12);
        EXPECT_TRUE(song->ObservesRepeats());
        edition.reset();
    }
    hub.setFileHandler(nullptr);
}

// ---- a received document ----------------------------------------------------------------------

// A song file's head as a received document is checked: the template id at
// byte 14, the kind at byte 18.
std::vector<uint8_t> ReceivedImage(uint32_t templateId, uint16_t kind)
{
    std::vector<uint8_t> bytes = Bytes("Musc");
    bytes.resize(24, 0);
    // The highest byte goes first. Template id 0x55 gives 0, 0, 0, 0x55 at bytes 14 to 17, and
    // kind 3 gives 0, 3 at bytes 18 and 19. The image is filled to 24 bytes beforehand, so these
    // places exist.
    for (int i = 0; i < 4; ++i)
        bytes[14 + i] = static_cast<uint8_t>(templateId >> (24 - 8 * i));
    bytes[18] = static_cast<uint8_t>(kind >> 8);
    bytes[19] = static_cast<uint8_t>(kind);
    return bytes;
}

struct ReceivingAlertHandler : RecordingFileHandler {
    std::vector<std::wstring> alerts;
    void ShowAlert(const std::wstring& message, const std::wstring& informative) override
    {
        // Both parts of the alert are joined into one text, so a test can look for a phrase
        // without knowing which part carries it.
        alerts.push_back(message + L": " + informative);
    }
};

TEST_F(ActivitySongs, AReceivedDocumentReplacesTheSongOrIsRefusedWithTheWrongTemplateAlert)
{
    struct Case {
        const char* name;
        uint16_t activityType;
        uint32_t activityId;
        // 0 means that the current song has no stored id, and then an exercise accepts whatever
        // template id the file brings.
        uint32_t songStamp; // the current song's stored id
        uint32_t templateId;
        uint16_t kind;
        bool accepted;
    };
    // Three rules are tried. The editor accepts everything, an exercise compares the file's
    // template id with its song's stamp, and the picking activity ignores the template, as 0x66
    // against 0x55 shows, but insists on kind 3.
    const Case cases[] = {
        {"the editor takes any song file", 1, 0x3849206D, 0, 0x99, 0, true},
        {"an exercise takes its own template", 6, 0x1000, 0x55, 0x55, 0, true},
        {"a song of no stored id takes the file's template as its stamp", 6, 0x1000, 0, 0x77, 0, true},
        {"an exercise refuses another template", 6, 0x1000, 0x55, 0x66, 0, false},
        {"a picking activity takes any file of its kind", 6, 0x12C62589, 0x55, 0x66, 3, true},
        {"but not of another kind", 6, 0x12C62589, 0x55, 0x66, 2, false},
    };
    ReceivingAlertHandler alerting;
    bridge.setFileHandler(&alerting);
    for (const Case& c : cases) {
        alerting.alerts.clear();
        Activity receiver;
        receiver.identity.activityType = c.activityType;
        receiver.identity.activityId = c.activityId;
        auto* old = new Song;
        old->document.saveTime = c.songStamp;
        old->SetFileName(L"Mine.mv4");
        receiver.songs.song = old;
        alerting.currentSong = old;
        // The handler already carries the new file's name when the document arrives. An accepted
        // document gets its file name and title from here, and a refusal must put the old song's
        // name back.
        alerting.pathString = "Received.mv4";
        // The hub's calls are not cleared between the cases, so the count before the call is kept
        // and only the difference is checked.
        const uint32_t redraws = bridge.CountOf("SetTopHeaderTitle");
        const TaskOutcome outcome = receiver.LoadReceivedDocument(ReceivedImage(c.templateId, c.kind));
        if (c.accepted) {
            EXPECT_EQ(outcome.result, TaskResult::kDone) << c.name;
            ASSERT_NE(receiver.songs.song, nullptr) << c.name;
            EXPECT_NE(receiver.songs.song, old) << c.name;
            // The old song is gone at this point, and a handler still pointing to it would save
            // through a dangling pointer.
            EXPECT_EQ(alerting.currentSong, nullptr) << c.name << ": the handler forgets the old song";
            EXPECT_EQ(receiver.results.bestPoints, 7) << c.name;
            EXPECT_EQ(receiver.songs.storedAnswerValue, 3u) << c.name;
            EXPECT_EQ(receiver.songs.song->document.fileName, L"Received.mv4") << c.name;
            EXPECT_EQ(receiver.songs.song->title, L"Received.mv4") << c.name;
            EXPECT_EQ(bridge.CountOf("SetTopHeaderTitle"), redraws + 1) << c.name;
            EXPECT_TRUE(alerting.alerts.empty()) << c.name;
        } else {
            EXPECT_EQ(outcome.result, TaskResult::kNothingToDo) << c.name;
            EXPECT_EQ(receiver.songs.song, old) << c.name << ": the song stays";
            EXPECT_EQ(alerting.pathString, "Mine.mv4") << c.name;
            ASSERT_EQ(alerting.alerts.size(), 1u) << c.name;
            EXPECT_NE(alerting.alerts[0].find(L"Change activity"), std::wstring::npos) << c.name;
        }
        receiver.Stop();
    }
    bridge.setFileHandler(&handler);
}

// Here the document's bytes are not passed in. LoadReceivedDocument builds the path from the
// Documents folder and the handler's pathString and reads a real file, which is why a folder on
// disk is set up first.
TEST_F(ActivitySongs, AReceivedDocumentIsReadFromTheHandlersPathInsideDocuments)
{
    const std::string documents = TestSupport::FreshTempFolder("received-document");
    Platform::SetDocumentsFolder(documents);
    {
        // The stream lives in a block of its own so that the file is closed and its bytes are on
        // disk before the activity reads it.
        std::ofstream out(documents + "Received.mv4", std::ios::binary);
        const std::vector<uint8_t> image = ReceivedImage(0x99, 0);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    activity.identity.activityType = 1;
    Song* old = GiveSong();
    // An event left from the old song, there to show that taking over a document clears the
    // expected performance as well.
    activity.exercise.expectedEvents.push_back(std::make_unique<ExpectedEvent>());
    handler.pathString = "Received.mv4";
    activity.LoadReceivedDocument();
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());
    ASSERT_NE(activity.songs.song, nullptr);
    EXPECT_NE(activity.songs.song, old);
    EXPECT_EQ(formats.calls.back(), "ReadFromData");

    // A path that leaves Documents reads nothing and keeps the song.
    Song* kept = activity.songs.song;
    handler.pathString = "../Received.mv4";
    EXPECT_EQ(activity.LoadReceivedDocument().result, TaskResult::kNothingToDo);
    EXPECT_EQ(activity.songs.song, kept);
    // The folder is set for the whole process and not for this fixture, so it is reset here and
    // tests that run later do not read from this one's folder.
    Platform::SetDocumentsFolder(std::string());
}

TEST_F(ActivitySongs, AReceivedDocumentThatDoesNotReadKeepsTheSong)
{
    activity.identity.activityType = 1;
    Song* old = GiveSong();
    formats.reads = false;
    // The head is acceptable to the editor, so the refusal comes from the reader and not from the
    // template check.
    EXPECT_EQ(activity.LoadReceivedDocument(ReceivedImage(0x99, 0)).result, TaskResult::kNothingToDo);
    EXPECT_EQ(activity.songs.song, old);
    EXPECT_EQ(Messages().size(), 1u) << "the reader's failure is told";
}

// ---- examples ---------------------------------------------------------------------------------

TEST_F(ActivitySongs, AnExamplesLyricsCannotBeDragged)
{
    auto entry = std::make_unique<ExampleEntry>();
    entry->id = 5;
    entry->songBytes = Bytes("Musc");
    activity.songs.exampleList.push_back(std::move(entry));
    // The lock is set on staves, so the song that is read must bring one or there would be nothing
    // to check.
    formats.withStaff = true;
    activity.LoadExample(5);
    ASSERT_NE(activity.songs.song, nullptr);
    ASSERT_EQ(activity.songs.song->staves.size(), 1u);
    EXPECT_EQ(activity.songs.song->staves[0]->textDragLock, 1);
}

// Uses one list of three for both ways of choosing an example. Ids 11, 12 and 13 stand at indices
// 0, 1 and 2 with the numbers 1, 2 and 3. Only 12 was attempted before, and only 13 has no song
// bytes.
TEST_F(ActivitySongs, ExamplesAreFoundByIdAndLoadedByIndex)
{
    for (uint32_t id : {11u, 12u, 13u}) {
        auto entry = std::make_unique<ExampleEntry>();
        entry->id = id;
        entry->attempted = id == 12;
        entry->bestPoints = id * 10;
        entry->answerValue = id + 1;
        entry->name = L"Example " + std::to_wstring(id);
        if (id != 13)
            entry->songBytes = Bytes("Musc");
        activity.songs.exampleList.push_back(std::move(entry));
    }
    activity.identity.activityId = 0x0ABC;
    // A list that task 24 walks: the question that follows a load keeps the number.
    activity.songs.exampleListMode = 2;

    // The search also makes its find the current example. For id 12 the index becomes 1 and the
    // number 2, and because that entry was attempted the retry bit is set; finding id 11 next
    // clears it again.
    EXPECT_EQ(activity.FindExampleById(12), activity.songs.exampleList[1].get());
    EXPECT_EQ(activity.songs.currentExampleIndex, 1u);
    EXPECT_EQ(activity.songs.currentExampleNumber, 2);
    EXPECT_NE(activity.exercise.c3Word & kC3ThisIsARetry, 0u);
    activity.FindExampleById(11);
    EXPECT_EQ(activity.exercise.c3Word & kC3ThisIsARetry, 0u);
    EXPECT_EQ(activity.FindExampleById(99), nullptr);
    EXPECT_EQ(activity.songs.currentExampleNumber, 1) << "no match changes nothing";

    // Past the end: the first example, with the request noted.
    activity.LoadNextListExample(3);
    EXPECT_NE(activity.exercise.c3Word & kC3RequestingPastLastExample, 0u);
    EXPECT_EQ(activity.songs.currentExampleNumber, 1);
    ASSERT_NE(activity.songs.song, nullptr);
    EXPECT_EQ(activity.songs.song->document.headerActivityId, 0x0ABCu);
    // The example's stored results become the activity's: for id 11 these are 11 * 10 = 110 points
    // and the answer value 11 + 1 = 12. The 7 and 3 that Read put in the song do not win over
    // them.
    EXPECT_EQ(activity.results.bestPoints, 110u);
    EXPECT_EQ(activity.songs.storedAnswerValue, 12u);
    EXPECT_EQ(bridge.CallsTo("SetStandardTitle").back().args[0], ":Example 11");

    activity.LoadNextListExample(-4);
    EXPECT_EQ(activity.songs.currentExampleIndex, 0u) << "a negative index is the first";
    // Index 1 is the second example, whose number is 2. It was attempted, so loading it sets the
    // retry bit just as finding it did.
    activity.LoadNextListExample(1);
    EXPECT_EQ(activity.songs.currentExampleNumber, 2);
    EXPECT_NE(activity.exercise.c3Word & kC3ThisIsARetry, 0u);

    // An example without song bytes becomes current and nothing more.
    Song* before = activity.songs.song;
    // The entry becomes current although it has nothing to show, so the current example and the
    // song on screen can belong to different entries after this call.
    activity.LoadExample(13);
    EXPECT_EQ(activity.songs.currentExample, activity.songs.exampleList[2].get());
    EXPECT_EQ(activity.songs.song, before);
    activity.LoadExample(0);
    EXPECT_EQ(activity.songs.currentExample, activity.songs.exampleList[2].get()) << "id 0 does nothing";

    // A song that cannot be read keeps the one on show.
    formats.reads = false;
    activity.LoadExample(11);
    EXPECT_EQ(activity.songs.song, before);
    EXPECT_EQ(Messages().back(), Narrow(Activity::kUnreadableFileMessage));
}

TEST_F(ActivitySongs, ThePaletteTakesTheChordsOfTheKey)
{
    std::vector<std::unique_ptr<ChordObject>> palette;
    for (int i = 0; i < 8; ++i) {
        palette.push_back(std::make_unique<ChordObject>());
        // The activity's palette takes plain pointers, and the chords stay owned by the local
        // vector.
        activity.playBar.chordPalette.push_back(palette.back().get());
    }
    KeyDefinition cMajor; // scale 1, no sharps or flats: tonic pitch code 18
    activity.SetChordPaletteKey(&cMajor);
    std::vector<int> roots;
    std::vector<int> types;
    for (ChordObject* chord : activity.playBar.chordPalette) {
        roots.push_back(chord->GetRoot());
        types.push_back(chord->GetType());
        EXPECT_EQ(chord->owner, nullptr);
    }
    // Roots 18, 26, 34, 41, 49, 57, 65 and 72; a chord keeps its root's
    // spelled pitch class, the code modulo 54.
    EXPECT_EQ(roots, (std::vector<int>{18, 26, 34, 41, 49, 57 - 54, 65 - 54, 72 - 54}));
    // The triads on the steps of the major scale: 1 is major, 2 minor and 3 diminished, which
    // falls on the seventh step. The eighth chord repeats the first an octave higher, so its root
    // 72 comes back as 18, like the tonic.
    EXPECT_EQ(types, (std::vector<int>{1, 2, 2, 1, 1, 2, 3, 1}));
    EXPECT_EQ(bridge.CountOf("ReformChordPalette"), 1u);

    KeyDefinition aMinor;
    aMinor.scale = 2;
    activity.SetChordPaletteKey(&aMinor);
    EXPECT_EQ(activity.playBar.chordPalette[1]->GetType(), 3) << "minor: ii is diminished";
    // The chords are destroyed with the local vector at the end of this body, before the fixture
    // stops the activity, so the palette must not keep pointers to them.
    activity.playBar.chordPalette.clear();
}

TEST_F(ActivitySongs, CodeHundredKeepsTheFileAsTheInstructionsPage)
{
    bridge.setFileToOpen("/tmp/page.html");
    handler.files["/tmp/page.html"] = Bytes("<p>Play the scale</p>");
    activity.ImportInstructionsPage();
    // The file's text is kept exactly as it is, markup included, and the editor is shown so that
    // the change can be seen.
    EXPECT_EQ(activity.identity.instructionsPage, "<p>Play the scale</p>");
    EXPECT_EQ(bridge.CountOf("ShowActivityEditor"), 1u);
    EXPECT_EQ(bridge.CountOf("ShowInstructionsPage"), 0u) << "this edition shows only its own pages";
    bridge.setFileToOpen("");
}

// ---- the program's start ------------------------------------------------------------------------

TEST(ActivitySongsAtStart, ASongNamedOnTheCommandLineOpensAndForeignBytesLeaveTheEditorUntitled)
{
    struct Case {
        const char* name;
        bool songFile;
    } cases[] = {{"foreign bytes", false}, {"a song file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::InstalledManualClock clock;
        RecordingHub bridge;
        HeadlessSetUp headless{bridge};
        RecordingFileHandler handler;
        bridge.setFileHandler(&handler);
        if (c.songFile) {
            // The bytes come from the program's own writer, so this round goes through a real
            // file: the staff described after the start must read the same as the script it was
            // made from.
            Song written;
            TestSupport::AppendScoredStaff(written, "clef 4/4 q q h |", 130);
            handler.files["/home/user/Blue.mv4"] = written.WriteToData();
        } else {
            handler.files["/home/user/Blue.mv4"] = Bytes("Musc");
        }
        // The path has to be with the hub before the activity is launched, because it is the start
        // itself that picks it up.
        bridge.SetSongToOpen("/home/user/Blue.mv4");
        std::unique_ptr<Activity> activity = TestSupport::LaunchedEditionActivity();
        ASSERT_NE(activity->songs.song, nullptr);
        std::vector<std::string> messages;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowMessage"))
            messages.push_back(call.args.at(0));
        if (c.songFile) {
            EXPECT_EQ(activity->songs.song->document.fileURL, L"/home/user/Blue.mv4");
            ASSERT_EQ(activity->songs.song->staves.size(), 1u);
            EXPECT_EQ(TestSupport::Describe(*activity->songs.song->staves[0]), "clef 4/4 q q h |");
            EXPECT_TRUE(messages.empty());
        } else {
            // When the named file cannot be used the editor must not come up empty. It starts with
            // its usual new song and tells the message besides.
            EXPECT_EQ(activity->songs.song->title, L"Untitled");
            EXPECT_EQ(activity->songs.song->GetTempoBPM(), 75);
            EXPECT_EQ(messages,
                      (std::vector<std::string>{RecordingHub::Format(std::wstring(kNotAMusicFileMessage))}));
        }
        EXPECT_EQ(bridge.GetSongToOpen(), "");
        activity.reset();
        bridge.setFileHandler(nullptr);
        // The listener table is static and outlasts the activity, so the ids it listened to are
        // cleared here. Otherwise listeners from this round could still be called in the next.
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
}

// Describes the state a user meets with no file named: everything that makes up the first page is
// checked at once, from the staves and their measures to the brace, tempo, chord instrument and
// title.
TEST(ActivitySongsAtStart, TheEditorStartsWithABracedGrandStaffOfFourEmptyMeasures)
{
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    std::unique_ptr<Activity> activity = TestSupport::LaunchedEditionActivity();
    Song* song = activity->songs.song;
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(bridge.GetCurrentSong(), song);
    ASSERT_EQ(song->staves.size(), 2u);
    Staff* treble = song->staves[0];
    Staff* bass = song->staves[1];
    EXPECT_LT(treble->yPosition, bass->yPosition);
    EXPECT_EQ(song->GetActiveStaff(), treble);
    EXPECT_EQ(song->GetTempoBPM(), 75);
    const uint8_t clefs[2] = {kClefTreble, kClefBass};
    for (int i = 0; i < 2; ++i) {
        Staff* staff = song->staves[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(TestSupport::Describe(*staff), "clef key 4/4 -w | -w | -w | -w |");
        EXPECT_EQ(staff->CountWholeMeasureRests(), 4);
        ClefDefinition clef;
        staff->GetClefAt(&clef, 1);
        EXPECT_EQ(clef.number, clefs[i]);
        KeyDefinition key;
        staff->GetKeyAt(&key, 1);
        EXPECT_EQ(key, KeyDefinition{});
        MeterDefinition meter;
        staff->GetMeterAt(&meter, 1);
        EXPECT_EQ(meter, (MeterDefinition{4, 4, 4, 16}));
        EXPECT_EQ(staff->instrument, 1); // the piano, the default of both clefs
    }
    // Both staves are laid out, item beside item, and alike.
    auto places = [](const Staff* staff) {
        // Walks the staff's linked items and collects their horizontal places, so that the two
        // staves can be compared item by item.
        std::vector<int32_t> x;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            x.push_back(item->layoutX);
        return x;
    };
    EXPECT_EQ(places(bass), places(treble));
    const std::vector<int32_t> trebleX = places(treble);
    EXPECT_TRUE(std::is_sorted(trebleX.begin(), trebleX.end()));
    // Places that were all equal would also count as sorted. This check makes sure that the items
    // were really spread out by a layout.
    EXPECT_GT(trebleX.back(), trebleX.front());
    // The brace opens at the treble staff and closes at the bass staff.
    EXPECT_EQ(treble->connections & 0x18u, 1u << 3);
    // The mask 0x18 keeps bits 3 and 4. The treble staff must have only bit 3, the value 8, and
    // the bass staff only bit 4, the value 16, so neither both opens and closes the brace.
    EXPECT_EQ(bass->connections & 0x18u, 1u << 4);
    EXPECT_EQ(song->chords.chordInstrument, 12);
    EXPECT_EQ(song->title, L"Untitled");
    activity.reset();
    for (uint32_t id : Activity::ListenerEventIds())
        AppEngine::EventListenerTable::ClearListeners(id);
}

TEST_F(ActivitySongs, ANumberKeyOnANewSongsMeasureRestKeepsTheMeasureWhole)
{
    // A new song's rests are measure rests, which last their measure
    // whatever value they show, until a value is given them.
    ScopedSongFileFormats programFormats{&ProgramSongFormats()};
    std::unique_ptr<Activity> edition = TestSupport::EditionActivity();
    struct Case {
        size_t staff;
        int key;
        bool shift;
        const char* after;
    };
    // The chosen value replaces the start of the rest and the remainder is filled up. Key 3 leaves
    // three quarters, written as a quarter and a half. Key 2 with Shift makes a dotted half and
    // leaves one quarter. Key 4 leaves seven eighths, written 1 + 2 + 4. Key 1 already fills the
    // measure.
    const Case cases[] = {
        {1, 3, false, "clef key 4/4 -q -q -h | -w | -w | -w |"},
        {1, 2, true, "clef key 4/4 -h. -q | -w | -w | -w |"},
        {0, 4, false, "clef key 4/4 -e -e -q -h | -w | -w | -w |"},
        {0, 1, false, "clef key 4/4 -w | -w | -w | -w |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "staff " << c.staff << " key " << c.key << (c.shift ? " with Shift" : ""));
        edition->CreateSong();
        Song* song = edition->songs.song;
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->staves.size(), 2u);
        Staff* staff = song->staves[c.staff];
        StaffItem* rest = staff->GetItemAtIndex(3);
        ASSERT_EQ(rest->kind, kStaffItemRest);
        // The key command goes to the song and names neither staff nor item, so the rest and its
        // staff are both marked as selected for it to find them.
        rest->SelectChord();
        staff->hasSelection = 1;
        const std::string before = TestSupport::Describe(*staff);
        song->ChangeSelectedDurationByNumberKey(c.key, c.shift ? Song::kShiftModifier : 0);
        // The staff is fetched from the song again after the change, and once more after Undo, so
        // that the checks do not depend on a pointer taken before the edit.
        staff = song->staves[c.staff];
        EXPECT_EQ(TestSupport::Describe(*staff), c.after);
        int32_t measure = 0;
        // Adds up the first measure only, as it stops at the first bar line. A quarter is 15120
        // ticks, so in the case of key 3 the sum is 15120 + 15120 + 30240 = 60480, the four
        // quarters of the meter.
        for (StaffItem* item = staff->firstItem; item && item->kind != kStaffItemBar; item = item->GetNext())
            measure += item->IsNoteOrRest() ? item->GetMeasuredTicks() : 0;
        EXPECT_EQ(measure, 4 * 15120);
        song->Undo();
        EXPECT_EQ(TestSupport::Describe(*song->staves[c.staff]), before);
        // An unsaved song would make the next CreateSong ask to save and keep it, and the
        // following case would then run on the old song.
        song->unsaved = 0;
    }
    edition.reset();
}
