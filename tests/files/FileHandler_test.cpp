// The file handler against real files in a temporary folder: saving and
// reopening, writes that fail (the old file stays, the user is told, the
// follow-up goes), the save panel's answers, the save-changes questions and
// the pending task a finished panel hands on, the recent files kept between
// starts and the student files folder inside Documents.

#include "files/FileHandler.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/SongFormatSet.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "platform/files/FileAccess.h"
#include "platform/settings/UserDefaults.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/SongDump.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// A path that can't be opened yields an empty vector instead of an error, so a missing file shows
// up in a test as a mismatch against the expected bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whatever the file held before is replaced. The stream is a temporary that closes at the end of
// the statement, so the bytes are in the file before the next line of a test runs.
void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Widens char by char with no decoding, which is right for ASCII. The paths and messages given to
// it must stay within that range.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A handler whose panels answer as the test says and note what they were asked.
struct ScriptedHandler : FileHandler {
    // An empty string stands for a cancelled panel, and so does running out of answers. A test
    // that wants a cancel can therefore leave the list alone.
    std::vector<std::string> songFileAnswers; // one per save panel, in turn
    std::vector<std::wstring> proposed;
    SaveAnswer answer = SaveAnswer::kCancel;
    // The callback is kept here rather than called, so a test can act between the question and its
    // answer, for instance destroy the song or look at the queue first.
    std::function<void(SaveAnswer)> pendingAnswer; // a question still open
    int questions = 0;
    std::string openAnswer;
    std::vector<OpenKind> openKinds;
    std::vector<std::wstring> alerts;
    // Makes the override of WriteFile fail before it reaches the real writer, so the target on
    // disk is not touched and the reason in the message is known in advance.
    bool failWrites = false;

    std::string ChooseSongFile(const std::wstring& name) override
    {
        // The name is noted before the answer is looked up, so a cancelled panel still leaves a
        // record of what was proposed.
        proposed.push_back(name);
        if (songFileAnswers.empty())
            return std::string();
        const std::string path = songFileAnswers.front();
        songFileAnswers.erase(songFileAnswers.begin());
        return path;
    }
    void AskSaveChanges(const std::wstring&, std::function<void(SaveAnswer)> answered) override
    {
        ++questions;
        pendingAnswer = std::move(answered);
    }
    SaveAnswer AskSaveChangesNow(const std::wstring&) override
    {
        ++questions;
        return answer;
    }
    // The closing tab's question; notes whether the activity's tasks were held meanwhile.
    SaveAnswer AskSaveChangesBeforeClosing(const std::wstring&) override
    {
        ++questions;
        // The hold is sampled before duringQuestion runs, so what that callback does can't change
        // the reading.
        heldDuringQuestion = HeldWhileModal();
        if (duringQuestion)
            duringQuestion();
        return answer;
    }
    bool heldDuringQuestion = false;
    std::function<void()> duringQuestion;
    void ChooseFileToOpen(OpenKind kind, std::function<void(const std::string&)> chosen) override
    {
        // The kind is noted even when the panel is then cancelled. On a cancel the callback isn't
        // called at all, rather than being called with an empty path.
        openKinds.push_back(kind);
        if (!openAnswer.empty())
            chosen(openAnswer);
    }
    // Exports share openAnswer with the open panel. An empty value comes back as an empty path,
    // and the kind asked for is ignored.
    std::string ChooseExportFile(ExportKind, const std::wstring&) override { return openAnswer; }
    void Alert(const std::wstring& message) override { alerts.push_back(message); }
    bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) override
    {
        if (failWrites) {
            // A real failed write leaves its reason in this member, so the fake one must too: the
            // tests look for this text in the alert shown to the user.
            lastWriteError = "the disk is full";
            return false;
        }
        return FileHandler::WriteFile(path, data);
    }
};

// Joins the recording hub, the scripted handler and an activity, so a task run on the activity
// reaches the handler through the hub. Member order matters: headless is built from bridge, and
// countWritten's callback uses written, so each must come after what it refers to.
struct FileHandlerTest : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    ScopedSongFileFormats formats{&ProgramSongFormats()};
    ScriptedHandler handler;
    Activity activity;
    // Ends in a slash, as the tests append file names to it directly. Paths built from it without
    // one, such as the documents folder, need their own separator.
    std::string folder = TestSupport::FreshTempFolder("file-handler");
    int written = 0;
    AppEngine::Listener<std::function<void()>> countWritten{std::function<void()>([this] { ++written; })};

    FileHandlerTest()
    {
        bridge.setFileHandler(&handler);
        bridge.SetCurrentActivity(&activity);
        // The editor: a document activity.
        activity.identity.activityType = 1;
        activity.identity.activityId = 0x3849206D;
        AppEngine::EventListenerTable::AddListener(AppEngine::kEventSongFileWritten, &countWritten);
    }
    ~FileHandlerTest() override
    {
        // The event table holds the address of a member, so the listener has to come out before
        // the members are destroyed. The hub's pointers to the activity and the handler are
        // cleared for the same reason: bridge is declared first and so outlives both.
        AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventSongFileWritten, &countWritten);
        activity.timers.pendingTasks.clear();
        activity.Stop();
        bridge.SetCurrentActivity(nullptr);
        bridge.setFileHandler(nullptr);
    }
    // Builds a laid-out song with unsaved changes. The default score is one full 4/4 measure, two
    // quarters and a half, and its middle pitch 184 is looked up later as hex b8. The unsaved mark
    // is set last, after the building steps, so that the song starts out marked whatever they do
    // to it.
    std::unique_ptr<Song> MakeSong(const char* score = "clef 4/4 q@180 q@184 h@188 |")
    {
        auto song = std::make_unique<Song>();
        auto* staff = new Staff(song.get());
        song->AppendStaff(staff);
        TestSupport::WriteScore(*staff, score);
        staff->Reformat();
        song->RelayoutAll();
        song->unsaved = 1;
        return song;
    }
    // Returns a copy, so a result taken earlier doesn't follow later changes to the queue.
    std::vector<uint32_t> Queue() const { return activity.timers.pendingTasks; }

    // One answer to a save question (before quitting or closing a tab) and
    // what it leaves: whether the program may go on and the unsaved mark.
    struct SaveQuestionCase {
        const char* name;
        FileHandler::SaveAnswer answer;
        // When true the song already has a file and a save goes straight there. When false a save
        // has to go through the panel, and the panel field decides its outcome.
        bool withFile;
        std::string panel; // the save panel's answer
        bool writeFails;
        bool mayGoOn;
        // The mark expected after the answer. It is 0 after a good save and also after "don't
        // save", where the changes are given up; a cancel or a failed write leaves it at 1 so that
        // the question comes up again.
        uint8_t unsaved;
    };
    // In this table mayGoOn and a cleared unsaved mark go together: the program may go on exactly
    // when nothing is left to save. Quitting and closing a tab are both run against it, so a new
    // case here has to hold for both.
    std::vector<SaveQuestionCase> SaveQuestionCases() const
    {
        return {
            {"save to its file", FileHandler::SaveAnswer::kSave, true, "", false, true, 0},
            {"save through the panel", FileHandler::SaveAnswer::kSave, false, folder + "New.mv4", false, true, 0},
            {"save, panel cancelled", FileHandler::SaveAnswer::kSave, false, "", false, false, 1},
            {"save, the write fails", FileHandler::SaveAnswer::kSave, true, "", true, false, 1},
            {"save through the panel, the write fails", FileHandler::SaveAnswer::kSave, false, folder + "New2.mv4",
             true, false, 1},
            {"don't save", FileHandler::SaveAnswer::kDontSave, true, "", false, true, 0},
            {"cancel", FileHandler::SaveAnswer::kCancel, true, "", false, false, 1},
        };
    }
    // An unsaved song (with a file where the case says) and the handler
    // scripted to give the case's answers.
    std::unique_ptr<Song> SongForQuestion(const SaveQuestionCase& c)
    {
        std::unique_ptr<Song> song = MakeSong();
        if (c.withFile)
            song->document.fileURL = Wide(folder + "Asked.mv4");
        handler.answer = c.answer;
        // The list is replaced, not added to, so an answer left unused by one case can't be taken
        // by the next. For a song with its own file the entry is empty, and a panel opened by
        // mistake would count as cancelled.
        handler.songFileAnswers = {c.panel};
        handler.failWrites = c.writeFails;
        return song;
    }
    // A saved song is never asked about.
    void ExpectNoQuestionForASavedSong(const std::function<bool(Song*)>& ask)
    {
        std::unique_ptr<Song> saved = MakeSong();
        saved->unsaved = 0;
        // Earlier cases in the same test have already raised this count, so it is reset to measure
        // just the call below.
        handler.questions = 0;
        EXPECT_TRUE(ask(saved.get()));
        EXPECT_EQ(handler.questions, 0) << "a saved song asks nothing";
    }
};

} // namespace

// ---- saving real files ---------------------------------------------------------------------

TEST_F(FileHandlerTest, ASavedSongReopensAsTheSameSong)
{
    std::unique_ptr<Song> song = MakeSong();
    song->SetTitleFromString(L"Autumn");
    handler.songFileAnswers = {folder + "Autumn.mv4"};
    handler.SaveSongAs(song.get(), L"Untitled");
    // The song's own title wins over the fallback name passed to SaveSongAs.
    EXPECT_EQ(handler.proposed, (std::vector<std::wstring>{L"Autumn"}));
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(FileHandler::PathOf(*song), folder + "Autumn.mv4");

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(handler.ReadFileData(folder + "Autumn.mv4", bytes)) << handler.lastReadError;
    Song reopened;
    // The result must be kRead before the comparison below means anything.
    EXPECT_EQ(reopened.ReadFromData(bytes, nullptr).result, SongReadResult::kRead);
    // The same items: each one's kind, record tag and size, and for the notes
    // the sounding pitch (the record's word at byte 54); the reader lays the
    // song out for itself.
    const auto items = [](Song& of) {
        // Pulls a short line per item out of the text dump. The marker "  item " is 7 characters,
        // so the kind starts at at + 7 and the record's hex digits start after the next space.
        // Sixteen digits are the first 8 bytes, tag and size. Byte 54 of a note lies at digit 108,
        // since each byte takes two digits, and 8 digits make its 4-byte word.
        std::string out;
        const std::string dump = TestSupport::DumpSong(of);
        for (size_t at = dump.find("  item "); at != std::string::npos; at = dump.find("  item ", at + 1)) {
            const size_t hex = dump.find(' ', at + 7) + 1;
            out += dump.substr(at + 7, hex - at - 7) + dump.substr(hex, 16);
            if (dump.compare(hex, 8, "4e6f7465") == 0)
                out += ":" + dump.substr(hex + 108, 8);
            out += "\n";
        }
        return out;
    };
    EXPECT_EQ(items(reopened), items(*song));
    // Keeps the comparison above from passing on two empty strings. The score has a note at 184,
    // which is 0xb8, so its pitch word must appear in the output.
    EXPECT_NE(items(*song).find(":000000b8"), std::string::npos);
    EXPECT_EQ(handler.RecentFiles().front(), folder + "Autumn.mv4");
}

// Two cases fail in the real file system and one in the scripted writer, and the three must leave
// the same state: song still unsaved, no written event, no follow-up, and a single alert naming
// the file.
TEST_F(FileHandlerTest, AFailedWriteKeepsTheOldFileTellsWhyAndDropsTheFollowUp)
{
    std::filesystem::create_directories(folder + "a folder.mv4");
    WriteAll(folder + "plain", "not a folder");
    WriteAll(folder + "Old.mv4", "the old bytes");
    struct Case {
        const char* name;
        std::string path;
        bool seamFails;
        // An empty reason matches whatever the alert says, because searching for an empty string
        // always succeeds. It is used where the wording is left open.
        const char* reason; // part of the message
    } cases[] = {
        {"a folder at the target", folder + "a folder.mv4", false, "folder"},
        {"a plain file as the folder", folder + "plain/Song.mv4", false, ""},
        {"the writer fails", folder + "Old.mv4", true, "the disk is full"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Song> song = MakeSong();
        song->document.fileURL = Wide(c.path);
        handler.failWrites = c.seamFails;
        handler.alerts.clear();
        // Set before the write so the test can see it dropped. If it survived, the new-file task
        // would go ahead although the song had not been saved.
        handler.followUp = Activity::kTaskNewFile;
        written = 0;
        EXPECT_FALSE(handler.WriteSongFile(song.get(), song->WriteToData())) << c.name;
        EXPECT_EQ(song->unsaved, 1) << c.name;
        EXPECT_EQ(written, 0) << c.name << ": no written event";
        EXPECT_EQ(handler.followUp, 0u) << c.name;
        EXPECT_TRUE(Queue().empty()) << c.name;
        ASSERT_EQ(handler.alerts.size(), 1u) << c.name;
        // The alert is searched for the last part of the path, so for plain/Song.mv4 the text
        // looked for is Song.mv4.
        const std::wstring fileName = std::filesystem::path(c.path).filename().wstring();
        EXPECT_NE(handler.alerts[0].find(fileName), std::wstring::npos) << c.name;
        EXPECT_NE(handler.alerts[0].find(Wide(c.reason)), std::wstring::npos) << c.name;
    }
    EXPECT_EQ(ReadAll(folder + "Old.mv4"), (std::vector<uint8_t>{'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'}));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "a folder.mv4"));

    // The next good save runs no stale follow-up.
    handler.failWrites = false;
    // The same handler is used as in the failing cases, since a follow-up left over from one of
    // them would show up in the queue here.
    std::unique_ptr<Song> song = MakeSong();
    song->document.fileURL = Wide(folder + "Old.mv4");
    EXPECT_TRUE(handler.WriteSongFile(song.get(), song->WriteToData()));
    EXPECT_TRUE(Queue().empty());
}

// Save As stamps the song anew for the file it writes; when the write fails
// the song keeps its old stamp (an exercise still takes it as its own song)
// and its old file.
TEST_F(FileHandlerTest, AFailedSaveAsKeepsTheSongsStamp)
{
    std::filesystem::create_directories(folder + "a folder.mv4");
    struct Case {
        const char* name;
        std::string path;
        bool seamFails;
    } cases[] = {
        {"a folder at the target", folder + "a folder.mv4", false},
        {"the writer fails", folder + "Full.mv4", true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Song> song = MakeSong();
        // A recognisable value to compare with afterwards. Setting it by hand makes a restored
        // stamp distinguishable from a newly made one.
        song->document.saveTime = 0x5A5A;
        song->document.fileURL = Wide(folder + "Kept.mv4");
        handler.failWrites = c.seamFails;
        handler.songFileAnswers = {c.path};
        handler.SaveSongAs(song.get(), L"Untitled");
        EXPECT_EQ(song->document.saveTime, 0x5A5Au) << c.name;
        // A failed Save As must not move the song to the chosen path either, or the next plain
        // Save would go to a file that was never written.
        EXPECT_EQ(song->document.fileURL, Wide(folder + "Kept.mv4")) << c.name;
        EXPECT_EQ(song->unsaved, 1) << c.name;
    }
    // Written, the song takes the file's new stamp.
    handler.failWrites = false;
    std::unique_ptr<Song> song = MakeSong();
    song->document.saveTime = 0x5A5A;
    handler.songFileAnswers = {folder + "Written.mv4"};
    handler.SaveSongAs(song.get(), L"Untitled");
    EXPECT_NE(song->document.saveTime, 0x5A5Au);
    Song reopened;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(handler.ReadFileData(folder + "Written.mv4", bytes));
    ASSERT_EQ(reopened.ReadFromData(bytes, nullptr).result, SongReadResult::kRead);
    // The stamp read back from disk equals the one in memory, so the new stamp has to be in the
    // song before its bytes are made. Stamping after the write would leave the two different.
    EXPECT_EQ(reopened.document.saveTime, song->document.saveTime);
}

// A writer that puts a new file in place of the old one has two ways to go wrong here: it can
// replace the link itself with a plain file, and it can give the new file default permissions. The
// test saves through the link and then checks the target's content and mode.
TEST_F(FileHandlerTest, ASaveKeepsTheFilesModeAndWritesThroughALink)
{
    WriteAll(folder + "Real.mv4", "old");
    ::chmod((folder + "Real.mv4").c_str(), 0640);
    std::filesystem::create_symlink(folder + "Real.mv4", folder + "Link.mv4");
    std::unique_ptr<Song> song = MakeSong();
    song->document.fileURL = Wide(folder + "Link.mv4");
    ASSERT_TRUE(handler.WriteSongFile(song.get(), song->WriteToData()));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "Link.mv4"));
    EXPECT_EQ(ReadAll(folder + "Real.mv4"), song->WriteToData());
    struct stat info {};
    ASSERT_EQ(::stat((folder + "Real.mv4").c_str(), &info), 0);
    // The mask keeps just the permission bits, as st_mode also carries the file type.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// The pipe is the delicate case: opening a FIFO for reading normally blocks until something opens
// it for writing, so the handler must find out what kind of file it has without waiting on it. A
// failed read must give a reason and must not enter the file in the recent list.
TEST_F(FileHandlerTest, OnlyWholeRegularFilesAreRead)
{
    WriteAll(folder + "empty.mv4", "");
    ::mkfifo((folder + "pipe.mv4").c_str(), 0600);
    std::filesystem::create_directories(folder + "dir.mv4");
    for (const char* name : {"missing.mv4", "empty.mv4", "pipe.mv4", "dir.mv4"}) {
        std::vector<uint8_t> data;
        EXPECT_FALSE(handler.ReadFileData(folder + name, data)) << name;
        EXPECT_FALSE(handler.lastReadError.empty()) << name;
    }
    EXPECT_TRUE(handler.RecentFiles().empty());
}

TEST_F(FileHandlerTest, ASongThatCannotBeReadIsNamedWithTheReason)
{
    WriteAll(folder + "Empty.mv4", "");
    for (const char* name : {"Missing.mv4", "Empty.mv4"}) {
        bridge.ClearCalls();
        bridge.SetSongToOpen(folder + name);
        activity.DoTask(Activity::kTaskOpenFromFinder);
        // This failure is reported through the hub's ShowMessage, not through the handler's Alert,
        // so the recorded calls are what to look at. They are cleared for each name to keep the
        // count at one.
        const auto messages = bridge.CallsTo("ShowMessage");
        ASSERT_EQ(messages.size(), 1u) << name;
        EXPECT_NE(messages[0].args.at(0).find(name), std::string::npos) << messages[0].args.at(0);
        // The path is used up even though opening failed. If it stayed, a later open task would
        // find the same bad file again.
        EXPECT_EQ(bridge.GetSongToOpen(), "");
    }
}

// ---- the save panel and the questions ------------------------------------------------------

TEST_F(FileHandlerTest, ACancelledSaveAsChangesNothing)
{
    std::unique_ptr<Song> song = MakeSong();
    song->document.fileURL = Wide(folder + "Kept.mv4");
    // The follow-up would finish the activity. Running it after a cancelled save would lose the
    // unsaved changes, so the cancel must drop it.
    handler.followUp = Activity::kTaskFinishActivity;
    handler.SaveSongAs(song.get(), L"Untitled");
    EXPECT_EQ(song->unsaved, 1);
    EXPECT_EQ(song->document.fileURL, Wide(folder + "Kept.mv4"));
    EXPECT_EQ(handler.followUp, 0u);
    EXPECT_FALSE(std::filesystem::exists(folder + "Kept.mv4"));
}

// The saveTime field does double duty: here it holds the id of a stored example. Save As normally
// puts a new stamp there, but keeps the value when the activity has stored examples and isn't the
// song editor. The third case shows that examples alone aren't enough.
TEST_F(FileHandlerTest, SavedMusicOfAStoredExampleKeepsTheExamplesId)
{
    struct Case {
        const char* name;
        uint16_t type;
        bool storedExamples;
        bool keepsId;
    } cases[] = {
        {"an exercise with stored examples", 6, true, true},
        {"an exercise without", 6, false, false},
        {"the song editor, even with examples", 1, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        activity.identity.activityType = c.type;
        activity.songs.exampleList.clear();
        if (c.storedExamples) {
            auto entry = std::make_unique<ExampleEntry>();
            entry->id = 0x010A02;
            activity.songs.exampleList.push_back(std::move(entry));
        }
        std::unique_ptr<Song> song = MakeSong();
        song->document.saveTime = 0x010A02;
        // A new file name for each case, Example1 to Example3, so the file read back can't be one
        // left by the case before.
        const std::string path = folder + "Example" + std::to_string(++n) + ".mv4";
        handler.songFileAnswers = {path};
        handler.SaveSongAs(song.get(), L"Untitled");
        // Both sides are bools: whether the stamp is still the example's id, and whether the case
        // expects that. A changed stamp is thus required where keepsId is false.
        EXPECT_EQ(song->document.saveTime == 0x010A02u, c.keepsId) << c.name;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(handler.ReadFileData(path, bytes)) << c.name;
        Song reopened;
        ASSERT_EQ(reopened.ReadFromData(bytes, nullptr).result, SongReadResult::kRead) << c.name;
        EXPECT_EQ(reopened.document.saveTime, song->document.saveTime) << c.name;
    }
    activity.songs.exampleList.clear();
}

// No panel answer is scripted, so each save is cancelled and only the proposed name is left to
// check. Known song extensions go in upper or lower case, a slash becomes a dash because it can't
// be part of a file name, and an empty title falls back to the name passed in. The ".2" of "Opus
// 1.2" isn't a song extension and stays.
TEST_F(FileHandlerTest, TheProposedNameIsAFileNameWithoutTheSongExtension)
{
    struct Case {
        const wchar_t* title;
        const wchar_t* proposed;
    } cases[] = {{L"", L"Untitled"},          {L"AC/DC", L"AC-DC"},       {L"Old.mv3", L"Old"},
                 {L"Tune.MV4", L"Tune"},      {L"Scale.mid", L"Scale"},   {L"Reel.abc", L"Reel"},
                 {L"Score.musicxml", L"Score"}, {L"Score.XML", L"Score"}, {L"Opus 1.2", L"Opus 1.2"}};
    for (const Case& c : cases) {
        std::unique_ptr<Song> song = MakeSong();
        song->SetTitleFromString(c.title);
        handler.proposed.clear();
        handler.SaveSongAs(song.get(), L"Untitled");
        EXPECT_EQ(handler.proposed, (std::vector<std::wstring>{c.proposed}));
    }
}

TEST_F(FileHandlerTest, AnOldFormatSongIsSavedAsANewFileBesideIt)
{
    WriteAll(folder + "Old.mv3", "old format bytes");
    Song* song = MakeSong().release();
    activity.songs.song = song;
    song->document.fileURL = Wide(folder + "Old.mv3");
    handler.songFileAnswers = {folder + "Old.mv4"};
    // A plain Save, yet it has to go through the panel because the song's file has the old
    // extension. Saving straight to fileURL would put new-format bytes into the .mv3 file.
    activity.SaveMusic(0);
    // "old format bytes" is 16 characters long, so a save that landed in this file would show in
    // its size.
    EXPECT_EQ(ReadAll(folder + "Old.mv3").size(), 16u) << "never written over";
    EXPECT_EQ(ReadAll(folder + "Old.mv4"), song->WriteToData());
    EXPECT_EQ(song->document.fileURL, Wide(folder + "Old.mv4"));
    EXPECT_EQ(song->unsaved, 0);
}

TEST_F(FileHandlerTest, TheQuitQuestionsAnswers)
{
    for (const SaveQuestionCase& c : SaveQuestionCases()) {
        std::unique_ptr<Song> song = SongForQuestion(c);
        EXPECT_EQ(handler.AskToSaveBeforeQuit(song.get()), c.mayGoOn) << c.name;
        EXPECT_EQ(song->unsaved, c.unsaved) << c.name;
        // The song is destroyed at the end of the loop body, and the handler must not carry a
        // pointer to it into the next case.
        handler.currentSong = nullptr;
    }
    ExpectNoQuestionForASavedSong([this](Song* song) { return handler.AskToSaveBeforeQuit(song); });
}

TEST_F(FileHandlerTest, AClosingTabsQuestionIsCarriedOutAtOnceForThatSong)
{
    for (const SaveQuestionCase& c : SaveQuestionCases()) {
        std::unique_ptr<Song> song = SongForQuestion(c);
        handler.heldDuringQuestion = false;
        // A task queued before the question waits until it is answered.
        activity.timers.pendingTasks = {Activity::kTaskNewFile};
        // Tries to run the waiting task from inside the question, as an event loop still turning
        // behind a modal panel might. The hold has to make this do nothing, which the unchanged
        // queue shows.
        handler.duringQuestion = [&] { activity.RunNextPendingTask(); };
        EXPECT_EQ(handler.AskToSaveSongBeforeClosing(song.get()), c.mayGoOn) << c.name;
        EXPECT_TRUE(handler.heldDuringQuestion) << c.name;
        // The hold must end with the question whatever the answer was, including a cancel and a
        // failed write. If it stayed on, the activity's tasks would remain stuck.
        EXPECT_FALSE(handler.HeldWhileModal()) << c.name;
        EXPECT_EQ(Queue(), (std::vector<uint32_t>{Activity::kTaskNewFile})) << c.name << ": the task waited";
        EXPECT_EQ(song->unsaved, c.unsaved) << c.name;
        // Unlike in the quit test, the pointer isn't cleared by hand here: closing must leave it
        // null by itself, because the tab's song goes away right afterwards.
        EXPECT_EQ(handler.currentSong, nullptr) << c.name;
        EXPECT_EQ(Queue().size(), 1u) << c.name << ": no follow-up queued";
        activity.timers.pendingTasks.clear();
    }
    handler.duringQuestion = nullptr;
    ExpectNoQuestionForASavedSong([this](Song* song) { return handler.AskToSaveSongBeforeClosing(song); });
}

TEST_F(FileHandlerTest, TheCloseQuestionsSaveClosesAfterTheWriteAndCancelKeepsTheSong)
{
    Song* song = MakeSong().release();
    activity.songs.song = song;
    song->document.fileURL = Wide(folder + "Close.mv4");

    // Cancel: nothing queued, the song stays unsaved.
    activity.DoTask(Activity::kTaskCloseFile);
    // Calling an empty std::function throws, so the test stops here if no question was asked.
    ASSERT_TRUE(handler.pendingAnswer);
    handler.pendingAnswer(FileHandler::SaveAnswer::kCancel);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(song->unsaved, 1);
    EXPECT_EQ(handler.followUp, 0u);

    // Save: the save is queued; once written, the close follows.
    activity.DoTask(Activity::kTaskCloseFile);
    handler.pendingAnswer(FileHandler::SaveAnswer::kSave);
    // The answer only queues the save and doesn't write yet. The close isn't queued beside it,
    // since it must wait for the write to succeed; it turns up in the queue after the save task
    // has run.
    EXPECT_EQ(Queue(), (std::vector<uint32_t>{Activity::kTaskSaveFile}));
    // Stands in for the loop that would take the task off the queue. DoTask below runs the save
    // directly, so a leftover entry would spoil the next check.
    activity.timers.pendingTasks.clear();
    activity.DoTask(Activity::kTaskSaveFile);
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "Close.mv4"));
    EXPECT_EQ(Queue(), (std::vector<uint32_t>{Activity::kTaskCloseFile}));

    // Don't save: the changes go and the close is queued.
    activity.timers.pendingTasks.clear();
    song->unsaved = 1;
    activity.DoTask(Activity::kTaskCloseFile);
    handler.pendingAnswer(FileHandler::SaveAnswer::kDontSave);
    // Clearing the mark matters because the queued close would otherwise find an unsaved song and
    // ask the same question again.
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_EQ(Queue(), (std::vector<uint32_t>{Activity::kTaskCloseFile}));
}

TEST_F(FileHandlerTest, AnAnswerForASongClosedMeanwhileDoesNothing)
{
    std::unique_ptr<Song> song = MakeSong();
    handler.followUp = Activity::kTaskCloseFile;
    handler.AskToSaveChanges(song.get());
    // The callback still waiting in pendingAnswer was made for this song. "Don't save" would
    // normally clear the song's unsaved mark, so the handler must notice that the song is gone
    // before it touches it. The follow-up has to go as well, or it would later close some other
    // song.
    song.reset(); // the song goes while the question is open
    handler.pendingAnswer(FileHandler::SaveAnswer::kDontSave);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(handler.followUp, 0u);
}

TEST_F(FileHandlerTest, TheTaskAFinishedPanelHandsOn)
{
    int opened38 = 0;
    AppEngine::Listener<std::function<void()>> count38(std::function<void()>([&opened38] { ++opened38; }));
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventSongOpened38, &count38);
    struct Case {
        // The task number left in followUp when the panel finished. Numbers 6, 10, 13 and 79 go
        // into the activity's queue unchanged, 31 sends an event instead, and 99, 100 and 55 lead
        // to nothing. In each case the number is used up, so a second run would not repeat it.
        uint32_t pending;
        std::vector<uint32_t> queued;
        const char* notationTask; // SetNotationPendingTask's task, or none
        int events38;
    } cases[] = {
        {6, {6}, nullptr, 0},   {10, {10}, nullptr, 0}, {13, {13}, nullptr, 0}, {31, {}, nullptr, 1},
        {79, {79}, nullptr, 0}, {99, {}, nullptr, 0},   {100, {}, nullptr, 0},  {55, {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        activity.timers.pendingTasks.clear();
        bridge.ClearCalls();
        opened38 = 0;
        handler.followUp = c.pending;
        handler.RunPendingFileTask();
        EXPECT_EQ(Queue(), c.queued) << c.pending;
        EXPECT_EQ(handler.followUp, 0u) << c.pending;
        EXPECT_EQ(opened38, c.events38) << c.pending;
        const auto calls = bridge.CallsTo("SetNotationPendingTask");
        if (c.notationTask) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args[1], c.notationTask);
        } else {
            EXPECT_TRUE(calls.empty()) << c.pending;
        }
        // The focus goes back exactly once for each finished panel, even where no task follows.
        EXPECT_EQ(bridge.CountOf("SetAsFirstResponder"), 1u) << c.pending;
    }
    // The listener is a local of this test, so the table must let go of it before the function
    // returns.
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventSongOpened38, &count38);

    // 12: the pending song is written and the follow-up of the write runs.
    std::unique_ptr<Song> song = MakeSong();
    song->document.fileURL = Wide(folder + "Pending.mv4");
    // Task 12 needs a song to write, and this is where it is taken from. Afterwards both the song
    // and the follow-up must be cleared.
    handler.currentSong = song.get();
    handler.followUp = Activity::kTaskSaveFile;
    handler.RunPendingFileTask();
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_EQ(handler.followUp, 0u);
    EXPECT_EQ(handler.currentSong, nullptr);
}

TEST_F(FileHandlerTest, AChosenFileBecomesTheSongToOpenWithTaskSeventyNine)
{
    handler.openAnswer = folder + "chosen.mid";
    handler.ShowOpenPanel(FileHandler::OpenKind::kMIDI);
    EXPECT_EQ(bridge.GetSongToOpen(), folder + "chosen.mid");
    EXPECT_EQ(Queue(), (std::vector<uint32_t>{Activity::kTaskOpenFromFinder})) << "opened at once, not after a drawing";
    EXPECT_TRUE(bridge.CallsTo("SetNotationPendingTask").empty());
    activity.timers.pendingTasks.clear();

    // The second half runs with an empty answer, so the open panels are cancelled and the song to
    // open must stay empty.
    bridge.ClearCalls();
    handler.openAnswer.clear();
    bridge.SetSongToOpen("");
    activity.DoTask(Activity::kTaskImportABC);
    activity.DoTask(Activity::kTaskOpenFile);
    // The list covers the whole test, so the MIDI entry comes from the panel shown in the first
    // half. The two tasks after it add ABC and then the song kind.
    EXPECT_EQ(handler.openKinds, (std::vector<FileHandler::OpenKind>{FileHandler::OpenKind::kMIDI,
                                                                     FileHandler::OpenKind::kABC,
                                                                     FileHandler::OpenKind::kSong}));
    EXPECT_EQ(bridge.GetSongToOpen(), "") << "cancel does nothing";
    EXPECT_TRUE(bridge.CallsTo("SetNotationPendingTask").empty());
}

TEST_F(FileHandlerTest, ExportsWriteTheDataOrSayThereIsNothing)
{
    std::unique_ptr<Song> song = MakeSong();
    handler.openAnswer = folder + "song.xml";
    EXPECT_TRUE(handler.ExportMusicXMLFile(*song));
    EXPECT_EQ(ReadAll(folder + "song.xml"), song->ExportMusicXMLData().value());

    // No notation renders MIDI here: there is no data.
    handler.alerts.clear();
    // The recording hub has no scripted answer for rendering MIDI, so the export has no bytes to
    // write. It must say so and return false rather than leave an empty file.
    EXPECT_FALSE(handler.ExportMIDIFile(*song));
    EXPECT_EQ(handler.alerts, (std::vector<std::wstring>{L"There is nothing to export."}));

    // The path is still the one exported to above. This time the data exists and the write fails,
    // so the alert must carry the file name and the writer's reason instead of the "nothing to
    // export" text.
    handler.failWrites = true;
    handler.alerts.clear();
    EXPECT_FALSE(handler.ExportMusicXMLFile(*song));
    ASSERT_EQ(handler.alerts.size(), 1u);
    EXPECT_NE(handler.alerts[0].find(L"song.xml"), std::wstring::npos);
    EXPECT_NE(handler.alerts[0].find(L"the disk is full"), std::wstring::npos);
}

// ---- recent files --------------------------------------------------------------------------

namespace {

// User defaults outlast a single test, so the keys are removed on both sides of it: before, in
// case an interrupted run left some, and after, so that later tests start without them. It covers
// recentFiles0 to recentFiles11.
struct ScopedRecentKeys {
    ScopedRecentKeys() { Clear(); }
    ~ScopedRecentKeys() { Clear(); }
    static void Clear()
    {
        for (int i = 0; i < 12; ++i)
            Platform::RemoveUserDefaults("recentFiles" + std::to_string(i));
    }
};

} // namespace

TEST_F(FileHandlerTest, RecentFilesComeBackInTheirOrderAfterTwoStarts)
{
    ScopedRecentKeys keys;
    for (const char* name : {"C.mv4", "B.mv4", "A.mv4", "Gone.mv4"})
        WriteAll(folder + name, "x");
    {
        FileHandler first;
        // The latest noted file comes first, so noting Gone, C, B, A gives the order A, B, C,
        // Gone. Gone is deleted from disk before the next start and must be left out on loading.
        for (const char* name : {"Gone.mv4", "C.mv4", "B.mv4", "A.mv4"})
            first.NoteRecentFile(folder + name);
        first.SaveRecentFiles();
    }
    std::filesystem::remove(folder + "Gone.mv4");
    const std::vector<std::string> expected{folder + "A.mv4", folder + "B.mv4", folder + "C.mv4"};
    // Checked after each start, not only at the end. A load that reversed the list would be undone
    // by a second one, and a single check after two starts would miss it.
    for (int start = 0; start < 2; ++start) {
        FileHandler next;
        next.LoadRecentFiles();
        EXPECT_EQ(next.RecentFiles(), expected) << "start " << start;
        next.SaveRecentFiles();
    }
    // A shorter list leaves no keys behind that would come back.
    FileHandler shorter;
    shorter.NoteRecentFile(folder + "A.mv4");
    // The earlier saves wrote several keys and this one has a single entry. The surplus keys must
    // be removed, or the next load would bring B and C back.
    shorter.SaveRecentFiles();
    FileHandler last;
    last.LoadRecentFiles();
    EXPECT_EQ(last.RecentFiles(), (std::vector<std::string>{folder + "A.mv4"}));
}

// ---- the student files folder --------------------------------------------------------------

namespace {

// The documents folder is a setting of the whole platform layer, not of one handler. The
// destructor resets it to empty so that later tests don't write into this test's folder.
struct ScopedDocuments {
    explicit ScopedDocuments(const std::string& folder) { Platform::SetDocumentsFolder(folder); }
    ~ScopedDocuments() { Platform::SetDocumentsFolder(std::string()); }
};

} // namespace

TEST_F(FileHandlerTest, StudentFilesStayInTheirFolderInsideDocuments)
{
    const std::string documents = folder + "Documents";
    std::filesystem::create_directories(documents);
    ScopedDocuments scoped(documents);
    const std::string studentFolder = documents + "/" + FileHandler::kStudentFolderName;
    // Asking for the folder also creates it: only Documents exists before this call.
    EXPECT_EQ(handler.GetStudentFilesFolder(), studentFolder);
    EXPECT_TRUE(std::filesystem::is_directory(studentFolder));

    const std::vector<uint8_t> record{'S', 't', 'H', 'd', 1, 2};
    EXPECT_TRUE(handler.WriteStudentFile(L"Ann", record));
    std::vector<uint8_t> back;
    EXPECT_TRUE(handler.ReadStudentFile(L"Ann", back));
    EXPECT_EQ(back, record);
    // A student's name becomes a file name, so it must be a single plain path component.
    // Separators, an empty name and the two dot names are refused for reading and for writing.
    for (const wchar_t* name : {L"../x", L"a/b", L"", L".", L".."}) {
        EXPECT_FALSE(handler.WriteStudentFile(name, record)) << std::wstring(name).size();
        EXPECT_FALSE(handler.ReadStudentFile(name, back));
    }
    // From the student folder, "../x" would land directly in Documents, so this is the place where
    // a wrongly accepted name would leave its file.
    EXPECT_FALSE(std::filesystem::exists(documents + "/x"));

    WriteAll(documents + "/inside.txt", "here");
    EXPECT_TRUE(handler.ReadDocumentsFile(L"inside.txt", back));
    WriteAll(folder + "outside.txt", "there");
    // The outside file really exists, so a refusal can't come from a missing file. It is tried by
    // a relative path that climbs out, by its absolute path, and the empty path is refused too.
    for (const std::wstring& path : {std::wstring(L"../outside.txt"), Wide(folder + "outside.txt"), std::wstring()})
        EXPECT_FALSE(handler.ReadDocumentsFile(path, back)) << path.size();
}

TEST_F(FileHandlerTest, AStudentFolderThatCannotBeMadeIsReported)
{
    const std::string documents = folder + "Docs";
    std::filesystem::create_directories(documents);
    // A plain file with the folder's name keeps the folder from being created. The handler then
    // returns an empty path, and a write that depends on it has to fail and alert the user.
    WriteAll(documents + "/" + FileHandler::kStudentFolderName, "a file in the way");
    ScopedDocuments scoped(documents);
    handler.alerts.clear();
    EXPECT_EQ(handler.GetStudentFilesFolder(), "");
    EXPECT_FALSE(handler.WriteStudentFile(L"Ann", {1}));
    EXPECT_FALSE(handler.alerts.empty());
}

// The ids listed here follow a pattern counted from 0xF2FA722A: the offset divided by 3 picks the
// style and the remainder plus 2 is the number of parts. 0xF2FA7238 is offset 14, so style 4,
// Fifth Species, and 2 + 2 = 4 parts. 0xF2FA7229 and 0xF2FA723C lie just outside the range and get
// the general name.
TEST(WrongTemplateAlert, NamesTheActivityThatMadeTheFile)
{
    const struct {
        uint32_t id;
        const wchar_t* name;
    } cases[] = {{0xF2FA722A, L"First Species in 2 Parts"},    {0xF2FA722C, L"First Species in 4 Parts"},
                 {0xF2FA7230, L"Third Species in 2 Parts"},    {0xF2FA7238, L"Fifth Species in 4 Parts"},
                 {0xF2FA7239, L"Palestrina Style in 2 Parts"}, {0xF2FA723B, L"Palestrina Style in 4 Parts"},
                 {0xF2FA7229, L"A different activity"},        {0xF2FA723C, L"A different activity"},
                 {0x3849206D, L"A different activity"},        {0, L"A different activity"}};
    for (const auto& c : cases)
        EXPECT_EQ(FileHandler::WrongTemplateActivityName(c.id), c.name) << std::hex << c.id;

    // Catches the two-part alert before it is shown, keeping the headline and the longer text
    // apart so each can be compared.
    struct Shown : FileHandler {
        std::vector<std::pair<std::wstring, std::wstring>> alerts;
        void ShowAlert(const std::wstring& message, const std::wstring& informative) override
        {
            alerts.emplace_back(message, informative);
        }
    } handler;
    handler.ShowWrongTemplateAlert(0xF2FA7239);
    ASSERT_EQ(handler.alerts.size(), 1u);
    EXPECT_EQ(handler.alerts[0].first, L"Change activity");
    EXPECT_EQ(handler.alerts[0].second,
              L"The file you're opening was created by Palestrina Style in 2 Parts and would work best with it.");
}

// ---- writes the disk refuses ---------------------------------------------------------------
//
// Under a file-size limit of 100 bytes (as a full disk, without needing
// one): a write that fits the file's buffer fails only when it is flushed,
// one that does not fails on the way. Either way the old file stays as it
// was, the call says it failed, and the user is told the system's reason.

namespace {

using TestSupport::ScopedFileSizeLimit;

// Smaller than the smallest payload, so no payload fits, while the 19 characters of kOldContent
// would.
constexpr rlim_t kLimit = 100;
// The system's own text for a write over the file-size limit. The alert must pass it on, as it is
// the only part that tells the user what went wrong.
constexpr const wchar_t* kTooLarge = L"File too large";
// Under Qt's 16 KB write buffer and well over it.
constexpr size_t kPayloadSizes[] = {600, 5 * 1024, 20 * 1024, 100 * 1024};

const std::string kOldContent = "the old file, whole";

// The pattern repeats after 251 bytes, which doesn't divide evenly into power-of-two buffer sizes.
// A block that was lost, repeated or moved would therefore show up in a comparison, which a
// constant fill would hide.
std::vector<uint8_t> Payload(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 % 251);
    return bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

// Runs real writes against a file-size limit, so the failure comes from the system and not from
// the scripted handler. The tests pass their own way of writing to ExpectRefused, which checks the
// result in the same way for each.
struct RefusedWriteTest : FileHandlerTest {
    // A song whose `size` of it is about `target` bytes: as many measures as
    // the growth of one measure says.
    std::unique_ptr<Song> SongOfAbout(size_t target, const std::function<size_t(Song&)>& size)
    {
        const auto measures = [this](size_t count) {
            std::string score = "clef 4/4";
            for (size_t i = 0; i < count; ++i)
                score += " q@180 q@184 h@188 |";
            return MakeSong(score.c_str());
        };
        const size_t none = size(*measures(0));
        // The growth of one measure is taken as the size of each further one, hence only "about"
        // the target. At least 1 keeps the division below from dividing by zero. With an empty
        // song of 200 bytes and 50 per measure, a target of 600 gives (600 - 200 + 25) / 50 = 8
        // measures; the added half rounds to the nearest count. A target no larger than the empty
        // song gives no measures.
        const size_t each = std::max<size_t>(1, size(*measures(1)) - none);
        return measures(target > none ? (target - none + each / 2) / each : 0);
    }
    // The alert says the file, the system's reason and nothing of Qt's own.
    void ExpectToldWhy(const std::string& path)
    {
        ASSERT_EQ(handler.alerts.size(), 1u);
        const std::wstring& alert = handler.alerts[0];
        EXPECT_NE(alert.find(std::filesystem::path(path).filename().wstring()), std::wstring::npos) << alert.size();
        EXPECT_NE(alert.find(kTooLarge), std::wstring::npos) << std::string(alert.begin(), alert.end());
        // These two texts would mean that a later, general error had replaced the system's reason
        // on its way to the alert.
        EXPECT_EQ(alert.find(L"Unknown error"), std::wstring::npos);
        EXPECT_EQ(alert.find(L"canceled"), std::wstring::npos);
    }
    std::vector<std::string> FolderEntries(const std::string& in) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(in))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The write, over a file of known bytes and under the limit, fails and
    // says why; the file is as it was and nothing is left beside it.
    void ExpectRefused(const std::string& path, const std::function<bool()>& write)
    {
        WriteAll(path, kOldContent);
        handler.alerts.clear();
        {
            // The limit applies to the whole process, so it covers only the write itself. The old
            // file is put in place before it, and the checks and their output come after it has
            // been lifted.
            ScopedFileSizeLimit limit(kLimit);
            EXPECT_FALSE(write());
        }
        EXPECT_EQ(Text(ReadAll(path)), kOldContent);
        const std::filesystem::path file(path);
        // The target must be the only entry, so a temporary file left by the failed write is
        // caught. The folder given must therefore hold nothing else when this is called.
        EXPECT_EQ(FolderEntries(file.parent_path().string()), std::vector<std::string>{file.filename().string()});
        ExpectToldWhy(path);
    }
};

TEST_F(RefusedWriteTest, AFailedSongSaveKeepsTheOldFileAndTheSongUnsaved)
{
    enum class Route { kSaveCommand, kQuitQuestion };
    for (const Route route : {Route::kSaveCommand, Route::kQuitQuestion})
        for (const size_t target : kPayloadSizes) {
            std::unique_ptr<Song> song = SongOfAbout(target, [](Song& s) { return s.WriteToData().size(); });
            const size_t size = song->WriteToData().size();
            SCOPED_TRACE((route == Route::kSaveCommand ? "the Save command, " : "the quit question, ") +
                         std::to_string(size) + " bytes");
            const std::string path = folder + "Song.mv4";
            song->document.fileURL = Wide(path);
            written = 0;
            // Both routes return whether the save seemed to succeed, and ExpectRefused wants
            // false. The quit question answers that itself; the task returns nothing, so there the
            // unsaved mark is read instead.
            ExpectRefused(path, [&] {
                if (route == Route::kQuitQuestion) {
                    handler.answer = FileHandler::SaveAnswer::kSave;
                    const bool mayQuit = handler.AskToSaveBeforeQuit(song.get());
                    handler.currentSong = nullptr;
                    return mayQuit;
                }
                // The song is only lent to the activity for this one task. It still belongs to the
                // unique_ptr, so the pointer is taken back before the song is destroyed.
                activity.songs.song = song.get();
                activity.DoTask(Activity::kTaskSaveFile);
                activity.songs.song = nullptr;
                return song->unsaved == 0;
            });
            EXPECT_EQ(song->unsaved, 1) << "Quit must ask again";
            EXPECT_EQ(written, 0);
        }
    // Once the disk takes it, the same save goes through.
    std::unique_ptr<Song> song = MakeSong();
    // Song.mv4 still holds the old content from the last refused write, so this save also shows
    // that the failures left the file writable.
    song->document.fileURL = Wide(folder + "Song.mv4");
    EXPECT_TRUE(handler.WriteSongFile(song.get(), song->WriteToData()));
    EXPECT_EQ(ReadAll(folder + "Song.mv4"), song->WriteToData());
}

TEST_F(RefusedWriteTest, AFailedMIDIExportKeepsTheOldFileAndSaysWhy)
{
    for (const size_t size : kPayloadSizes) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        std::unique_ptr<Song> song = MakeSong();
        // The hub's scripted answer takes the place of the rendered MIDI, so the payload has
        // exactly the size wanted and doesn't depend on the song.
        bridge.Script("NotationRenderMIDIFile", Payload(size));
        handler.openAnswer = folder + "song.mid";
        ExpectRefused(handler.openAnswer, [&] { return handler.ExportMIDIFile(*song); });
    }
    // Without the limit the bytes arrive whole.
    EXPECT_TRUE(handler.ExportMIDIFile(*MakeSong()));
    // The script from the last round is still in force, so the expected bytes are the largest
    // payload, 100 * 1024 = 102400 bytes.
    EXPECT_EQ(ReadAll(folder + "song.mid"), Payload(kPayloadSizes[3]));
}

TEST_F(RefusedWriteTest, AFailedMusicXMLExportKeepsTheOldFileAndSaysWhy)
{
    // Having no data counts as size 0, so the lambda can be used for measuring without a check of
    // its own.
    const auto exported = [](Song& s) { return s.ExportMusicXMLData().value_or(std::vector<uint8_t>()).size(); };
    for (const size_t target : kPayloadSizes) {
        std::unique_ptr<Song> song = SongOfAbout(target, exported);
        SCOPED_TRACE(std::to_string(exported(*song)) + " bytes");
        handler.openAnswer = folder + "song.xml";
        ExpectRefused(handler.openAnswer, [&] { return handler.ExportMusicXMLFile(*song); });
    }
}

TEST_F(RefusedWriteTest, AFailedStudentFileWriteKeepsTheOldFileAndSaysWhy)
{
    const std::string documents = folder + "Documents";
    std::filesystem::create_directories(documents);
    ScopedDocuments scoped(documents);
    // Asked for before the limit is set, which creates the folder. ExpectRefused can then place
    // the old file in it, and the failure under test is the write and not the making of the
    // folder.
    const std::string studentFolder = handler.GetStudentFilesFolder();
    ASSERT_FALSE(studentFolder.empty());
    for (const size_t size : kPayloadSizes) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        // The student's name is used as the file name with no extension, so the old content has to
        // be put at exactly this path for the write to meet it.
        ExpectRefused(studentFolder + "/Ann", [&] { return handler.WriteStudentFile(L"Ann", Payload(size)); });
    }
}
