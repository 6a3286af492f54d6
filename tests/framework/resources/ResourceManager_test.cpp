/*
 * Checks how a ResourceManager turns a folder of files into resources found by name, id or number,
 * and how the hub reaches the manager. The ResourceFolder fixture builds a temporary tree on disk;
 * each of its tests makes a manager on that root, registers extensions and then loads, because a
 * file is picked by its registered extension. Smaller tests cover the pieces alone: the factory's
 * type codes, the id inside an activity file, the single shared instance, and who deletes a song
 * or a synth.
 */
#include "framework/resources/ResourceManager.h"

#include "framework/resources/ImageResource.h"
#include "framework/resources/ResourceFactory.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/CoreHub.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace AppEngine;
using TestSupport::PdfBox;

namespace {

// The parent folders are made first because an ofstream does not create them, and its failed open
// would go unnoticed here. Binary mode keeps the file exactly as long as the string, which the
// length checks need.
void WriteFile(const std::string& path, const std::string& bytes)
{
    // A path relative to nothing would have an empty parent, so callers pass full paths.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are written
    // before a manager looks at the folder.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An activity definition whose first chunk ('AcId') holds the id at bytes 20-23.
std::string ActivityBytes(uint32_t id)
{
    // The length must be at least 24 for the id writes below to stay inside the string; bytes not
    // written stay zero.
    std::string bytes(32, '\0');
    bytes.replace(0, 4, "TCAc");
    bytes.replace(16, 4, "AcId");
    // The id is stored with its highest byte first, each cast keeping the low eight bits:
    // 0x01020304 becomes 1, 2, 3, 4.
    bytes[20] = static_cast<char>(id >> 24);
    bytes[21] = static_cast<char>(id >> 16);
    bytes[22] = static_cast<char>(id >> 8);
    bytes[23] = static_cast<char>(id);
    return bytes;
}

void WritePdf(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // ASSERT_TRUE returns from this helper only, so a failed write marks the test as failed but
    // the caller runs on. It also obliges the function to return void.
    ASSERT_TRUE(TestSupport::WriteTestPdf(path, PdfBox{0, 0, 10, 12}, PdfBox{0, 0, 5, 5}));
}

// Has to run before LoadResourceFolder. The keys include the dot and are lower case, and ".txt" is
// not among them, which is why the fixture's notes.txt, Loud.MV3 and FON60.PDF are expected to be
// missing.
void RegisterProgramExtensions(ResourceManager& manager)
{
    manager.RegisterExtension(".png", kImageResource);
    manager.RegisterExtension(".sf2", kMidiResource);
    manager.RegisterExtension(".pdf", kPDFResource);
    manager.RegisterExtension(".mv3", kSongResource);
    manager.RegisterExtension(".act", kActivityResource);
}

// GoogleTest makes a new fixture object and runs SetUp for each test, so a test may add files to
// its tree without changing what the others see.
class ResourceFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs once per fixture test within one process, so Initialize has to bear being called
        // repeatedly.
        ResourceFactory::Initialize();
        root = TestSupport::FreshTempFolder("resource-folder");
        // One name in two places: the later in sorted order is the one found.
        WritePdf(root + "FON40.pdf");
        WritePdf(root + "sub/FON40.pdf");
        // B is written before A, so creation order and sorted order disagree: a loader that kept
        // the file written last would find A/FON41.pdf instead of the expected B/FON41.pdf.
        WritePdf(root + "B/FON41.pdf");
        WritePdf(root + "A/FON41.pdf");
        WriteFile(root + "sub/SonG7.mv3", "song bytes");
        // Sorted by byte value, "SonG7.mv3" comes before "sub/SonG7.mv3" since 'S' is less than
        // 's'. The copy in sub is therefore the one found, although this one is written later.
        WriteFile(root + "SonG7.mv3", "older song");
        // Left out: the _extras folders (any case), hidden files and folders.
        WritePdf(root + "_extras/FON50.pdf");
        WritePdf(root + "more/_Extras/FON51.pdf");
        WritePdf(root + ".hidden/FON52.pdf");
        WriteFile(root + ".secret.mv3", "hidden");
        // Not loaded: no dot, a dot only in a folder's name, unregistered or upper-case extensions.
        WriteFile(root + "README", "text");
        WriteFile(root + "dir.v2/NOTES", "text");
        WriteFile(root + "notes.txt", "text");
        WriteFile(root + "Loud.MV3", "song");
        WritePdf(root + "FON60.PDF");
        // Loaded but unreadable: filed as an empty resource.
        WriteFile(root + "broken.png", "not an image");
        WriteFile(root + "Bank.sf2", "sound bank");
        // This id uses all four bytes and the next one only the last, so reading the bytes in the
        // opposite order would miss both.
        WriteFile(root + "Activities/first.act", ActivityBytes(0x41637431));
        WriteFile(root + "Activities/second.act", ActivityBytes(77));
    }

    // Ends in a slash, because file names are appended to it directly and the expected URLs are
    // built the same way.
    std::string root;
};

} // namespace

TEST_F(ResourceFolder, LaterFileOfOneNameWinsAndOthersAreLeftOut)
{
    ResourceManager manager(root);
    RegisterProgramExtensions(manager);
    manager.LoadResourceFolder();

    // Each name is looked up whole, with its extension and exact case: "fon40.pdf" and "FON40"
    // must both miss although FON40.pdf is there.
    struct Case {
        const char* name;
        const char* foundAt; // relative to the folder; null when not found
    } glyphs[] = {
        {"FON40.pdf", "sub/FON40.pdf"}, {"FON41.pdf", "B/FON41.pdf"}, {"FON50.pdf", nullptr},
        {"FON51.pdf", nullptr},         {"FON52.pdf", nullptr},       {"FON60.PDF", nullptr},
        {"fon40.pdf", nullptr},         {"FON40", nullptr},
    };
    for (const Case& c : glyphs) {
        PDFResource* glyph = manager.GetPDFResource(c.name);
        if (!c.foundAt) {
            EXPECT_EQ(glyph, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(glyph, nullptr) << c.name;
        EXPECT_EQ(glyph->GetURL(), root + c.foundAt) << c.name;
    }

    auto* song = dynamic_cast<SongResource*>(manager.GetResource("SonG7.mv3"));
    ASSERT_NE(song, nullptr);
    // Both SonG7.mv3 files are ten bytes long, so the length could not tell which one was loaded;
    // the content does.
    EXPECT_EQ(std::string(song->GetBytes().begin(), song->GetBytes().end()), "song bytes");
    EXPECT_EQ(song->GetLength(), 10);

    // FON40.pdf and first.act are loaded, yet GetResource must not return them: glyphs are reached
    // through GetPDFResource and activities by their id.
    for (const char* absent : {"README", "NOTES", "notes.txt", "Loud.MV3", ".secret.mv3", "songs7.mv3",
                               "FON40.pdf", "first.act", "SONG7.mv3"})
        EXPECT_EQ(manager.GetResource(absent), nullptr) << absent;
    EXPECT_EQ(manager.LookUpResource("SonG7.mv3"), song);
}

TEST_F(ResourceFolder, NumberedGlyphsAreTheGlyphsOfTheirNames)
{
    // Names that write no number as "FON<n>.pdf" does are no numbered glyph.
    WritePdf(root + "FON041.pdf");
    WritePdf(root + "FON7x.pdf");
    WritePdf(root + "FON.pdf");
    WritePdf(root + "FON0.pdf");
    ResourceManager manager(root);
    RegisterProgramExtensions(manager);
    EXPECT_EQ(manager.GetNumberedGlyph(40), nullptr) << "nothing before the folder loads";
    manager.LoadResourceFolder();
    // Pointers are compared, so both lookups must give the same object, or null for a number with
    // no file. For 41 this means B/FON41.pdf and not FON041.pdf, and for 7 it means null in spite
    // of FON7x.pdf.
    for (int number = -2; number <= 130; ++number)
        EXPECT_EQ(manager.GetNumberedGlyph(number), manager.GetPDFResource("FON" + std::to_string(number) + ".pdf"))
            << number;
    // The loop would also pass if both lookups gave null throughout, so a glyph known to exist is
    // demanded here.
    ASSERT_NE(manager.GetNumberedGlyph(40), nullptr);
    EXPECT_EQ(manager.GetNumberedGlyph(40)->GetURL(), root + "sub/FON40.pdf") << "the later file, as by name";
    EXPECT_NE(manager.GetNumberedGlyph(0), nullptr);
    EXPECT_EQ(manager.GetNumberedGlyph(100000), nullptr);

    // A file added and loaded again is found by its number too.
    WritePdf(root + "late/FON77.pdf");
    // The same manager loads its folder a second time, so the lookup by number has to be brought
    // up to date along with the lookup by name.
    manager.LoadResourceFolder();
    ASSERT_NE(manager.GetNumberedGlyph(77), nullptr);
    EXPECT_EQ(manager.GetNumberedGlyph(77), manager.GetPDFResource("FON77.pdf"));
}

TEST_F(ResourceFolder, UnreadableFilesAreFiledEmpty)
{
    ResourceManager manager(root);
    RegisterProgramExtensions(manager);
    manager.LoadResourceFolder();
    auto* image = dynamic_cast<ImageResource*>(manager.GetResource("broken.png"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImage(), nullptr);
    EXPECT_EQ(image->GetWidth(), 0);
    EXPECT_EQ(image->GetHeight(), 0);
    auto* bank = dynamic_cast<MidiResource*>(manager.GetResource("Bank.sf2"));
    ASSERT_NE(bank, nullptr);
    // The file holds only the words "sound bank", so this flag says nothing about whether the
    // content was usable.
    EXPECT_TRUE(bank->IsInitialized());
}

TEST_F(ResourceFolder, ActivitiesAreFoundById)
{
    TestSupport::RecordingHub bridge;
    // Declared after the recorder, so it is destroyed first and the recorder outlives it.
    ScopedBridgeHub installed(&bridge);
    ResourceManager manager(root);
    RegisterProgramExtensions(manager);
    manager.LoadResourceFolder();
    ASSERT_EQ(manager.GetActivityCount(), 2);

    ActivityResource* first = manager.GetActivityByID(0x41637431);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetURL(), root + "Activities/first.act");
    EXPECT_EQ(manager.GetActivityByID(77)->GetURL(), root + "Activities/second.act");
    // Ids met while loading the folder are answered from the manager's own list; the hub is asked
    // only when that fails, as the next step shows.
    EXPECT_EQ(bridge.CountOf("GetActivityName"), 0u) << "found without asking for a name";

    // An unknown id: the main view names the file, which is loaded and appended.
    WriteFile(root + "Activities/late.act", ActivityBytes(9));
    // The hub answers with a bare name. The manager has to add the Activities folder and the
    // ".act" ending to reach the file written above.
    bridge.Script("GetActivityName", std::string("late"));
    ActivityResource* late = manager.GetActivityByID(9);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->GetActivityId(), 9u);
    EXPECT_EQ(bridge.CallsTo("GetActivityName").at(0).args, (std::vector<std::string>{"9"}));
    EXPECT_EQ(manager.GetActivityCount(), 3);
    EXPECT_EQ(manager.GetActivityByID(9), late) << "found in the list the second time";

    // No such file: an empty resource, still appended, that makes no activity.
    bridge.Script("GetActivityName", std::string("nowhere"));
    ActivityResource* missing = manager.GetActivityByID(1234);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetLength(), 0);
    // The id reads 0 and not 1234, so comparing the ids held by the resources would not find this
    // entry again. The repeated calls below need the miss remembered under the id that was asked
    // for.
    EXPECT_EQ(missing->GetActivityId(), 0u);
    EXPECT_EQ(missing->CreateActivity(), nullptr);
    EXPECT_EQ(manager.GetActivityCount(), 4);

    // Asked again, the miss is remembered: the same empty resource, nothing
    // filed, and its file is not opened again, even when it has appeared since.
    WriteFile(root + "Activities/nowhere.act", ActivityBytes(1234));
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(manager.GetActivityByID(1234), missing) << again;
        // Asking by file name must lead to the same remembered entry as asking by id.
        EXPECT_EQ(manager.LoadActivity("nowhere.act"), missing) << again;
    }
    EXPECT_EQ(manager.GetActivityCount(), 4);
    EXPECT_EQ(missing->GetLength(), 0);
    // Loading the resource again is what reads its file anew.
    missing->Load((root + "Activities/nowhere.act").c_str());
    // The object already handed out changes its id from 0 to 1234, so holders of the pointer see
    // the new content.
    EXPECT_EQ(missing->GetActivityId(), 1234u);
}

// The id ends at byte 23, so 24 bytes are the least that yield one: cut to 24 the file still gives
// 5, cut to 23 it gives 0. The length reports the file's size either way.
TEST(ActivityResource, IdNeedsTheWholeFirstChunk)
{
    std::string folder = TestSupport::FreshTempFolder("activity-id");
    struct Case {
        std::string bytes;
        uint32_t id;
    } cases[] = {
        {ActivityBytes(0x01020304), 0x01020304},
        {ActivityBytes(5).substr(0, 24), 5},
        {ActivityBytes(5).substr(0, 23), 0}, // one byte short: no id, nothing read past the end
        {"", 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The increment gives each case a file of its own, and it also means that the failure
        // message below prints 1 for the first case.
        std::string path = folder + std::to_string(i++) + ".act";
        WriteFile(path, c.bytes);
        ActivityResource activity;
        activity.Load(path.c_str());
        EXPECT_EQ(activity.GetActivityId(), c.id) << i;
        EXPECT_EQ(activity.GetLength(), static_cast<int32_t>(c.bytes.size()));
    }
}

TEST(ResourceManager, ExtensionsAreExactAndReplaceable)
{
    ResourceManager manager("/nowhere");
    // The folder was passed without its closing slash, and the manager adds it so that relative
    // names can be appended.
    EXPECT_EQ(manager.GetFolder(), "/nowhere/");
    manager.RegisterExtension(".png", kImageResource);
    // A second registration of an extension replaces the first, and the null extension that
    // follows must be ignored without disturbing it.
    manager.RegisterExtension(".png", kTextResource);
    manager.RegisterExtension(nullptr, kTextResource);
    EXPECT_EQ(manager.GetExtensionType(".png"), kTextResource);
    // The answer for an unknown extension is -1; a different case or a missing dot is enough to
    // make it unknown.
    EXPECT_EQ(manager.GetExtensionType(".PNG"), -1);
    EXPECT_EQ(manager.GetExtensionType("png"), -1);
    manager.LoadResourceFolder(); // a missing folder loads nothing
    EXPECT_EQ(manager.GetActivityCount(), 0);
}

TEST(ResourceManager, TextResourcesHoldTheFileText)
{
    ResourceFactory::Initialize();
    std::string folder = TestSupport::FreshTempFolder("text-resource");
    WriteFile(folder + "help.txt", "first line\nsecond");
    ResourceManager manager(folder);
    // Registered here because RegisterProgramExtensions has no entry for text files.
    manager.RegisterExtension(".txt", kTextResource);
    manager.LoadResourceFolder();
    auto* text = dynamic_cast<TextResource*>(manager.GetResource("help.txt"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "first line\nsecond");
}

TEST(ResourceFactory, MakesEachKindByItsCode)
{
    ResourceFactory::Initialize();
    // The codes are written as plain numbers, so the test pins the numbering itself. Lambdas
    // without captures convert to the function pointer that checks the class.
    struct Case {
        int32_t code;
        bool (*isKind)(Resource*);
    } cases[] = {
        {0, [](Resource* r) { return dynamic_cast<TextResource*>(r) != nullptr; }},
        {1, [](Resource* r) { return dynamic_cast<ImageResource*>(r) != nullptr; }},
        {2, [](Resource* r) { return dynamic_cast<MidiResource*>(r) != nullptr; }},
        {3, [](Resource* r) { return dynamic_cast<PDFResource*>(r) != nullptr; }},
        {4, [](Resource* r) { return dynamic_cast<SongResource*>(r) != nullptr; }},
        {5, [](Resource* r) { return dynamic_cast<ActivityResource*>(r) != nullptr; }},
    };
    for (const Case& c : cases) {
        // The caller owns what the factory makes, so the unique_ptr deletes it after each case.
        std::unique_ptr<Resource> resource(ResourceFactory::CreateResource(c.code));
        ASSERT_NE(resource, nullptr) << c.code;
        EXPECT_TRUE(c.isKind(resource.get())) << c.code;
    }
    // The two codes just outside the range 0 to 5 give null instead of a default kind.
    EXPECT_EQ(ResourceFactory::CreateResource(-1), nullptr);
    EXPECT_EQ(ResourceFactory::CreateResource(6), nullptr);
}

TEST(ResourceManager, MusicSynthIsInitialisedAndNotFiled)
{
    ResourceManager manager("/nowhere/");
    // The synth belongs to the caller. Filing it in the manager as well would give it two owners.
    std::unique_ptr<MidiResource> synth(manager.CreateMusicSynth());
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(synth->IsInitialized());
    EXPECT_EQ(synth->GetName(), "");
    EXPECT_EQ(manager.GetResource(""), nullptr);
}

TEST(ResourceManager, OneInstanceHandedToTheHub)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // Needs a process where no instance is left over, so a test that calls CreateInstance must
    // also call DestroyInstance.
    EXPECT_EQ(ResourceManager::Instance(), nullptr);
    ResourceManager* manager = ResourceManager::CreateInstance("/res/MVRes/");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ResourceManager::Instance(), manager);
    // Once an instance exists, a further call returns it and ignores the new folder, as the folder
    // check below confirms.
    EXPECT_EQ(ResourceManager::CreateInstance("/elsewhere/"), manager);
    EXPECT_EQ(manager->GetFolder(), "/res/MVRes/");
    EXPECT_EQ(bridge.resourceManager(), manager);
    EXPECT_EQ(GetResourceManager(), manager);

    // The hub finds the same manager whether it came before or after it.
    CoreHub later;
    EXPECT_EQ(later.resourceManager(), manager);
    // Destroying the instance must also clear what the hub reports, or the hub would hand out a
    // dangling pointer.
    ResourceManager::DestroyInstance();
    EXPECT_EQ(GetResourceManager(), nullptr) << "no manager made: none";
    EXPECT_EQ(bridge.resourceManager(), nullptr);
}

TEST_F(ResourceFolder, NumberedSongsComeFromTheHubsManager)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    ResourceManager manager(root);
    RegisterProgramExtensions(manager);
    manager.LoadResourceFolder();
    // This manager is a local object, not one made by CreateInstance, so the hub knows nothing of
    // it until ServeResourceManager.
    EXPECT_EQ(LoadNumberedSongResource(7), nullptr) << "no manager in the hub";
    bridge.ServeResourceManager(&manager);
    // The song reader does not exist yet: the resource is found, but no song is made.
    EXPECT_EQ(LoadNumberedSongResource(7), nullptr);
    // Null for another reason than 7: the tree holds no SonG8.mv3 at all.
    EXPECT_EQ(LoadNumberedSongResource(8), nullptr);
    auto* song = dynamic_cast<SongResource*>(manager.GetResource("SonG7.mv3"));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->GetSong(), nullptr);
    EXPECT_EQ(song->GetLength(), 10) << "the bytes are kept";
}

namespace {
// An item that reports its deletion, to see whether a song's contents go.
class ReportedItem : public CantavoCore::StaffItem {
public:
    // Keeps a reference to the caller's counter, so the counter has to outlive the item.
    explicit ReportedItem(int& deleted) : m_deleted(deleted) {}
    ~ReportedItem() override { ++m_deleted; }

private:
    int& m_deleted;
};

// Builds a song holding one staff that holds one reported item. Ownership passes down with each
// append, so deleting the song must reach the item and add one to the counter.
CantavoCore::Song* SongWithReportedItem(int& deleted)
{
    auto* song = new CantavoCore::Song;
    auto* staff = new CantavoCore::Staff;
    staff->AppendItem(new ReportedItem(deleted));
    song->AppendStaff(staff);
    return song;
}
} // namespace

TEST(SongResource, OwnsItsSongAndDeletesIt)
{
    // Declared outside the inner block, so it is still alive when the resource and its last song
    // are destroyed.
    int deleted = 0;
    {
        SongResource resource;
        resource.song.reset(SongWithReportedItem(deleted));
        // GetSong lends the pointer and the resource stays the owner, so held dangles once
        // DeleteSong has run.
        CantavoCore::Song* held = resource.GetSong();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(resource.GetSong(), held);
        resource.DeleteSong();
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(resource.GetSong(), nullptr);
        resource.DeleteSong(); // nothing left to delete

        resource.song.reset(SongWithReportedItem(deleted));
        resource.Unload();
        // Two and not three: the second DeleteSong found nothing, and Unload accounts for the
        // other deletion.
        EXPECT_EQ(deleted, 2);

        // Left in place on purpose, so that the end of the block is what deletes it.
        resource.song.reset(SongWithReportedItem(deleted));
    }
    EXPECT_EQ(deleted, 3) << "the resource's destruction deletes its song";
}
