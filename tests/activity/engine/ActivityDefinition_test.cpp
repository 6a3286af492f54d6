// The activity definition readers: the chunk walk of each entry, the head's
// version and flags, the frame's own bodies and those of the identity, texts
// and stored examples, and the activity a definition resource makes.

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/events/EventTable.h"
#include "framework/resources/ActivityResource.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"
#include "core/song/Song.h"
#include "hub/HeadlessSetUp.h"
#include "tests/activity/engine/UmlsChunk.h"
#include "tests/support/DefinitionEncoder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

using namespace CantavoCore;
using TestSupport::Big32;
using TestSupport::Concat;
using TestSupport::DefinitionEncoder;
using TestSupport::Units;
using TestSupport::Words;
using Entry = Activity::DefinitionEntry;

namespace {

// Drives the readers of an activity definition with bytes built in memory and checks the fields
// they leave in an Activity. Run sends a whole definition through one of four entries, while Body
// hands a single chunk body straight to its reader; both work on a heap copy as long as the input,
// so a read past the end leaves the block. The tests go from the chunk walk and the head through
// whole files, cut files and single bodies to activities made by the resource manager. The
// recording hub stands in for the user interface and counts alerts.
class ActivityDefinition : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Listeners sit in a table reached by static calls, not in the fixture, so any that a test
        // leaves behind would still be there for the next one.
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Runs one entry over the bytes, from a heap copy of exactly their size.
    static void Run(Activity& activity, Entry entry, const std::vector<uint8_t>& bytes)
    {
        // The block has no spare room, so a memory checker can catch a reader going one byte too
        // far. An empty input still gets a block of one zeroed byte, so the reader receives a real
        // pointer together with size 0.
        auto copy = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        const auto size = static_cast<int32_t>(bytes.size());
        // The result of ReadActivityFile is dropped here; tests that check it call the reader
        // directly. ApplyDefinitionChunks takes its size unsigned, the other three take it signed.
        switch (entry) {
        case Entry::kFile:
            activity.ReadActivityFile(copy.get(), size);
            break;
        case Entry::kSubactivity:
            activity.ReadSubactivityFile(copy.get(), size);
            break;
        case Entry::kApply:
            activity.ApplyDefinitionChunks(copy.get(), static_cast<uint32_t>(size));
            break;
        case Entry::kMemory:
            activity.ReadDefinitionData(copy.get(), size);
            break;
        }
    }
    // A body reader run on a heap copy of exactly the body's size.
    static void Body(Activity& activity, void (Activity::*reader)(const uint8_t*, int32_t),
                     const std::vector<uint8_t>& body)
    {
        // Same rule as in Run: the block ends where the body ends, with a single zeroed byte for
        // an empty body. The reader gets the body alone, without the tag and size that precede it
        // in a file.
        auto copy = std::make_unique<uint8_t[]>(body.size() ? body.size() : 1);
        std::copy(body.begin(), body.end(), copy.get());
        (activity.*reader)(copy.get(), static_cast<int32_t>(body.size()));
    }

    // The bridge must be declared before headless: members are built in order and destroyed in
    // reverse, so the reference held by the set-up stays valid for its whole life.
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};

// The order is part of the table below: kEntries[e] is checked against known[e], so moving an
// entry here means moving the columns of every row in kKnown.
constexpr Entry kEntries[] = {Entry::kFile, Entry::kSubactivity, Entry::kApply, Entry::kMemory};

// A chunk that every entry reads: its name shows whether the walk reached it.
std::vector<uint8_t> MarkerChunk()
{
    // The bytes still start with the encoder's 12-byte head. To nest the chunk inside another
    // chunk's body, pass the result through WithoutHead first.
    return DefinitionEncoder().Chunk("SbTl", Units(u"X")).bytes;
}

// Needs at least 12 bytes, the length of the head that DefinitionEncoder puts before its first
// chunk; erasing from a shorter vector is undefined.
std::vector<uint8_t> WithoutHead(std::vector<uint8_t> bytes)
{
    bytes.erase(bytes.begin(), bytes.begin() + 12);
    return bytes;
}

// ---- the catalogue ---------------------------------------------------------------

// Whether each entry (file, subactivity, apply, memory) knows the tag: a
// known tag is stepped over by its size, an unknown one byte by byte.
struct KnownRow {
    const char* tag;
    // Indexed like kEntries. AcTl with {1, 1, 1, 0}, for example, is stepped over by the file,
    // subactivity and apply entries and searched byte by byte by the memory entry.
    bool known[4];
};

// A tag that gains or loses a reader in one entry needs its column changed here. The last two rows
// are known to no entry; acid beside AcId shows that tags are compared with regard to case.
const KnownRow kKnown[] = {
    {"AcId", {1, 1, 1, 1}}, {"AOId", {1, 1, 1, 1}}, {"ASId", {1, 1, 1, 1}}, {"AcTl", {1, 1, 1, 0}},
    {"JLTi", {1, 1, 1, 1}}, {"AcLt", {0, 0, 1, 1}}, {"AcDT", {1, 1, 1, 1}}, {"AHtm", {1, 1, 1, 1}},
    {"TScr", {1, 1, 1, 1}}, {"PrLn", {1, 1, 1, 1}}, {"RtFn", {1, 1, 1, 1}}, {"StCr", {1, 1, 1, 0}},
    {"CUTi", {1, 1, 1, 1}}, {"TpSc", {0, 0, 1, 0}}, {"RqVr", {1, 1, 1, 1}}, {"6CpS", {1, 1, 1, 1}},
    {"6MpS", {1, 1, 1, 1}}, {"CPLs", {1, 1, 1, 1}}, {"6Exp", {1, 1, 1, 1}}, {"LiEx", {0, 0, 1, 0}},
    {"AcDs", {1, 1, 1, 1}}, {"ScPn", {1, 1, 1, 1}}, {"TPPs", {1, 1, 1, 0}}, {"UABn", {1, 1, 1, 1}},
    {"K7Ds", {1, 1, 1, 0}}, {"KDes", {1, 1, 1, 0}}, {"KCLs", {1, 1, 1, 1}}, {"6Sb1", {1, 1, 1, 1}},
    {"6SCn", {1, 1, 1, 1}}, {"CdLs", {1, 1, 1, 1}}, {"UCLs", {1, 1, 1, 1}}, {"V7CL", {1, 1, 1, 0}},
    {"ItLs", {1, 1, 1, 1}}, {"ItL7", {1, 1, 1, 1}}, {"IL71", {1, 1, 1, 0}}, {"SeLt", {1, 1, 1, 0}},
    {"S7Lt", {1, 1, 1, 0}}, {"KyLs", {1, 1, 1, 1}}, {"MrLs", {1, 1, 1, 1}}, {"CfLs", {1, 1, 1, 1}},
    {"PELs", {1, 1, 1, 1}}, {"RgLm", {1, 1, 1, 1}}, {"MDes", {1, 1, 1, 1}}, {"NMDs", {1, 1, 1, 1}},
    {"MDs6", {1, 1, 1, 1}}, {"MDs7", {1, 1, 1, 0}}, {"CpSt", {1, 1, 1, 1}}, {"ETLs", {1, 1, 1, 1}},
    {"UMLs", {1, 1, 1, 1}}, {"PhSt", {0, 0, 1, 1}}, {"ABLs", {1, 1, 1, 1}}, {"AbTx", {1, 1, 1, 1}},
    {"AsLt", {1, 1, 0, 0}}, {"CBTi", {1, 1, 0, 0}}, {"ExSD", {1, 1, 1, 1}}, {"MnPn", {1, 1, 0, 1}},
    {"MsLs", {1, 1, 0, 0}}, {"NMLs", {1, 1, 0, 0}}, {"UMuP", {1, 1, 0, 0}}, {"6SbA", {0, 0, 1, 1}},
    {"CPSr", {0, 0, 1, 1}}, {"ExCt", {0, 0, 1, 1}}, {"FnFr", {0, 0, 1, 1}}, {"InLs", {0, 0, 1, 1}},
    {"KTLs", {0, 0, 1, 1}}, {"MCSr", {0, 0, 1, 1}}, {"RsDs", {0, 0, 1, 1}}, {"SFdt", {0, 0, 1, 1}},
    {"ScDs", {0, 0, 1, 1}}, {"SqML", {0, 0, 1, 1}}, {"SrKr", {0, 0, 1, 1}}, {"TpDs", {0, 0, 1, 1}},
    {"UAbt", {0, 0, 1, 1}}, {"UHtm", {0, 0, 1, 1}}, {"V4.5", {0, 0, 1, 1}}, {"V5.0", {0, 0, 1, 1}},
    {"AcPr", {0, 0, 0, 1}}, {"AlAc", {0, 0, 0, 1}}, {"AuSg", {0, 0, 0, 1}}, {"BPln", {0, 0, 0, 1}},
    {"MILs", {0, 0, 0, 1}}, {"NeAc", {0, 0, 0, 1}}, {"StSn", {0, 0, 0, 1}}, {"SuAc", {0, 0, 0, 1}},
    {"SuRf", {0, 0, 0, 1}}, {"SwCn", {0, 0, 0, 1}}, {"Zzzz", {0, 0, 0, 0}}, {"acid", {0, 0, 0, 0}},
};

// Uses the subactivity name as a probe. For Zzzz the walk slides over the 4 tag bytes and 4 size
// bytes, meets SbTl at the start of the body and sets the name to X. For AcId it jumps over the
// whole body and the name stays empty.
TEST_F(ActivityDefinition, KnownTagsAreSteppedOverAndUnknownOnesSearchedByte)
{
    for (const KnownRow& row : kKnown) {
        for (size_t e = 0; e < 4; ++e) {
            // A fresh activity for each pair, since a name set by an earlier run would look like a
            // found marker.
            Activity activity;
            // The chunk's body is a whole marker chunk: stepping over the chunk
            // misses it, sliding through the chunk finds it.
            const std::vector<uint8_t> file = DefinitionEncoder().Chunk(row.tag, WithoutHead(MarkerChunk())).bytes;
            // For a known tag the marker bytes are also a body that its own reader may parse, so
            // the check relies on no such reader setting the subactivity name.
            Run(activity, kEntries[e], file);
            EXPECT_EQ(activity.exercise.subactivityName, row.known[e] ? L"" : L"X") << row.tag << " entry " << e;
        }
    }
}

// Asks HandlingOf directly, with the version set by hand, so no head is read and no normalising
// takes place here.
TEST_F(ActivityDefinition, VersionGatesFollowTheNormalisedVersion)
{
    struct Case {
        uint16_t version;
        Activity::ChunkHandling oldSongs, songList;
    };
    const Activity::ChunkHandling read = Activity::ChunkHandling::kRead, skip = Activity::ChunkHandling::kSkip;
    // The border lies between 0x64FF and 0x6500: below it the two old song tags are read and CPLs
    // is skipped, from it on the roles swap. A file carrying both forms therefore gives its songs
    // once through these two entries.
    for (const Case& c : {Case{0x64FF, read, skip}, Case{0x6500, skip, read}, Case{0x7003, skip, read}}) {
        Activity activity;
        activity.identity.definitionVersion = c.version;
        for (Entry entry : {Entry::kFile, Entry::kSubactivity}) {
            EXPECT_EQ(activity.HandlingOf(MakeTag("6CpS"), entry), c.oldSongs) << c.version;
            EXPECT_EQ(activity.HandlingOf(MakeTag("6MpS"), entry), c.oldSongs) << c.version;
            EXPECT_EQ(activity.HandlingOf(MakeTag("CPLs"), entry), c.songList) << c.version;
        }
        // Laid over a reloaded activity, the old songs are read whatever the version.
        EXPECT_EQ(activity.HandlingOf(MakeTag("6CpS"), Entry::kApply), read);
        // The exception for the apply entry covers the old song tags but not CPLs, which still
        // follows the version: skipped at 0x64FF, read at 0x6500.
        EXPECT_EQ(activity.HandlingOf(MakeTag("CPLs"), Entry::kApply), c.songList);
    }
}

// Feeds the same head to three entries and compares the version each one stores. The expected
// columns differ on purpose, so a change to one entry's normalising must not be copied to the
// others.
TEST_F(ActivityDefinition, HeadVersionIsNormalisedPerEntry)
{
    struct Case {
        uint16_t version;
        uint16_t file, subactivity, memory;
    };
    // The file entry changes just the values from 1170 to 1173 tried here, to 0x7000. The
    // subactivity entry also rounds down, so 0x6501 gives 0x6500, yet 0x6500 itself gives 0x6000.
    // The memory entry stores decimal numbers, 6000, 6500 or 7000, and gives 6500 even for 0x7000
    // and 0x7003; these must not be compared with the hexadecimal versions.
    const Case cases[] = {
        {1170, 0x7000, 0x7000, 7000}, {1172, 0x7000, 0x7000, 7000}, {1173, 0x7000, 0x7000, 7000},
        {1174, 1174, 0x6000, 6000},   {0, 0, 0x6000, 6000},         {0x6500, 0x6500, 0x6000, 6000},
        {0x6501, 0x6501, 0x6500, 6500}, {0x6FFF, 0x6FFF, 0x6500, 6500}, {0x7000, 0x7000, 0x7000, 6500},
        {0x7003, 0x7003, 0x7003, 6500},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = DefinitionEncoder(c.version, 0x0105).bytes;
        Activity a, b, m;
        Run(a, Entry::kFile, file);
        Run(b, Entry::kSubactivity, file);
        Run(m, Entry::kMemory, file);
        EXPECT_EQ(a.identity.definitionVersion, c.file) << c.version;
        EXPECT_EQ(b.identity.definitionVersion, c.subactivity) << c.version;
        EXPECT_EQ(m.identity.definitionVersion, c.memory) << c.version;
        // The flags pass through unchanged whatever happens to the version.
        EXPECT_EQ(a.identity.definitionFlags, 0x0105);
    }
    // Laid over an activity, the chunks change neither the version nor the flags.
    Activity c;
    // Values that differ from those in the head passed below, so a head wrongly taken over would
    // show in both fields.
    c.identity.definitionVersion = 0x6500;
    c.identity.definitionFlags = 9;
    Run(c, Entry::kApply, DefinitionEncoder(0x7003, 1).Chunk("PrLn", Words({4})).bytes);
    EXPECT_EQ(c.identity.definitionVersion, 0x6500);
    EXPECT_EQ(c.identity.definitionFlags, 9);
    // Proves that the walk did run and read PrLn; without it, the two checks above would also pass
    // if the entry had done nothing.
    EXPECT_EQ(c.scoring.progressionLength, 4);
}

// ---- the frame -----------------------------------------------------------------

TEST_F(ActivityDefinition, FrameEdgeCases)
{
    {
        // The head alone: version and flags, no chunk, the bytes kept.
        Activity activity;
        const std::vector<uint8_t> file = DefinitionEncoder(0x7003, 3).bytes;
        // Twelve bytes are the smallest input that reads as a definition. The call succeeds
        // although no chunk follows.
        EXPECT_TRUE(activity.ReadActivityFile(file.data(), 12));
        EXPECT_EQ(activity.identity.definitionVersion, 0x7003);
        EXPECT_EQ(activity.identity.definitionFlags, 3);
        // The input is stored whole, head included, which is what Reload later rereads.
        EXPECT_EQ(activity.identity.definitionBytes, file);
        EXPECT_EQ(activity.identity.definitionSize, 12u);
        EXPECT_EQ(activity.identity.activityId, 0u);
    }
    {
        // A 3-byte identifier is stepped over; a zero size moves on by 8.
        Activity activity;
        // A value set beforehand tells a skipped identifier from one that was read as 0.
        activity.identity.activityId = 5;
        // The two odd chunks come first, so the identifiers after them are found only if the walk
        // moves on by exactly 8 + 3 bytes and then by 8 + 0 bytes.
        const std::vector<uint8_t> file = DefinitionEncoder()
                                              .Chunk("AcId", {1, 2, 3})
                                              .Chunk("RqVr", {})
                                              .Chunk("AOId", Big32(0x0A0B0C0D))
                                              .Chunk("ASId", Big32(7))
                                              .bytes;
        Run(activity, Entry::kFile, file);
        // An AcId body needs 4 bytes. With 3 the field keeps its old value instead of taking a
        // partial number.
        EXPECT_EQ(activity.identity.activityId, 5u);
        EXPECT_EQ(activity.identity.ownerActivityId, 0x0A0B0C0Du);
        EXPECT_EQ(activity.identity.subactivityId, 7u);
        // With all three identifiers set, the subactivity's one wins over the owner's and the
        // activity's own. The owner's comes next, as FileReaderFillsEveryField shows with 0x55.
        EXPECT_EQ(activity.GetActivityId(), 7u);
    }
    {
        // An unknown chunk is crossed byte by byte whatever its size says.
        Activity activity;
        // The size claims almost 4 GB and no body follows. Were it believed, the walk would end
        // here and AcId would not be reached.
        const std::vector<uint8_t> file =
            DefinitionEncoder().SizedChunk("Zzzz", 0xFFFFFFFF, {}).Chunk("AcId", Big32(0x3849206D)).bytes;
        Run(activity, Entry::kFile, file);
        EXPECT_EQ(activity.identity.activityId, 0x3849206Du);
    }
}

// The flags become the head's flags plus bit 1 of the old ones. First 0x10 | (2 & 2) gives 0x12;
// then 0x10 | (5 & 2) gives 0x10, so bits 0 and 2 of the old value are lost.
TEST_F(ActivityDefinition, SubactivityReaderKeepsTheDerivedFlagAndTheList)
{
    Activity activity;
    activity.identity.definitionFlags = 2;
    Run(activity, Entry::kSubactivity, DefinitionEncoder(0x7003, 0x10).bytes);
    EXPECT_EQ(activity.identity.definitionFlags, 0x12);
    activity.identity.definitionFlags = 0x05;
    Run(activity, Entry::kSubactivity, DefinitionEncoder(0x7003, 0x10).bytes);
    EXPECT_EQ(activity.identity.definitionFlags, 0x10) << "only bit 1 is kept";
}

// Covers the entries that take their version and flags from the head. The AcId chunk behind the
// wrong magic is well formed, so an identifier of 0 shows that the walk never began.
TEST_F(ActivityDefinition, WrongMagicAlertsAndReadsNoChunk)
{
    for (Entry entry : {Entry::kFile, Entry::kSubactivity, Entry::kMemory}) {
        // The recorder lives as long as the test, so the calls of the previous entry must go
        // before exactly one alert can be expected.
        bridge.ClearCalls();
        Activity activity;
        // Set to values that the head does not hold, to show that a refused head leaves both
        // fields as they were.
        activity.identity.definitionVersion = 0x1234;
        activity.identity.definitionFlags = 6;
        const std::vector<uint8_t> file = DefinitionEncoder(0x7003, 1, "TCAd").Chunk("AcId", Big32(9)).bytes;
        Run(activity, entry, file);
        EXPECT_EQ(bridge.CountOf("ShowLocalizedAlert"), 1u);
        EXPECT_EQ(bridge.CallsTo("ShowLocalizedAlert").at(0).args, (std::vector<std::string>{"Invalid activity file"}));
        EXPECT_EQ(activity.identity.activityId, 0u);
        EXPECT_EQ(activity.identity.definitionVersion, 0x1234);
        EXPECT_EQ(activity.identity.definitionFlags, 6);
        EXPECT_EQ(activity.identity.definitionBytes, file) << "the bytes are kept all the same";
    }
    Activity activity;
    // Three bytes cannot hold the 12-byte head, and a null pointer with size 0 has nothing to
    // read: both make the file reader return false.
    const std::vector<uint8_t> shortFile = {'T', 'C', 'A'};
    EXPECT_FALSE(activity.ReadActivityFile(shortFile.data(), 3));
    EXPECT_FALSE(activity.ReadActivityFile(nullptr, 0));
}

// Messages are matched by their condition masks. The definition and subactivity lists own the
// records, while activeMessages holds plain pointers into them, one for each distinct set of
// conditions.
TEST_F(ActivityDefinition, MessagesOfTheDefinitionAndTheSubactivityMerge)
{
    const uint32_t masks[4] = {1, 0, 0, 0};
    const uint32_t other[4] = {2, 0, 0, 0};
    Activity activity;
    Run(activity, Entry::kFile,
        DefinitionEncoder()
            .Raw(TestSupport::EncodeUmls(masks, {u"first"}))
            .Raw(TestSupport::EncodeUmls(other, {u"other"}))
            .Raw(TestSupport::EncodeUmls(masks, {u"second"}))
            .bytes);
    // All three records stay owned, but only two become active: the third has the masks of the
    // first and is left out of the active list.
    ASSERT_EQ(activity.feedback.definitionMessages.size(), 3u);
    ASSERT_EQ(activity.feedback.activeMessages.size(), 2u);
    EXPECT_EQ(activity.feedback.activeMessages[0], activity.feedback.definitionMessages[0].get()) << "the first wins";
    // A subactivity's record of the same conditions takes the place and goes last.
    activity.exercise.currentSubactivity = 1;
    // With a subactivity current, the new record goes to subactivityMessages. Its masks match
    // "first", which leaves the active list; "other" moves up to index 0 and "level" is added at
    // index 1.
    Run(activity, Entry::kApply, DefinitionEncoder().Raw(TestSupport::EncodeUmls(masks, {u"level"})).bytes);
    ASSERT_EQ(activity.feedback.subactivityMessages.size(), 1u);
    ASSERT_EQ(activity.feedback.activeMessages.size(), 2u);
    EXPECT_EQ(activity.feedback.activeMessages[0], activity.feedback.definitionMessages[1].get());
    EXPECT_EQ(activity.feedback.activeMessages[1], activity.feedback.subactivityMessages[0].get());
    // A reread empties both lists first.
    Run(activity, Entry::kSubactivity, DefinitionEncoder().bytes);
    EXPECT_TRUE(activity.feedback.definitionMessages.empty());
    EXPECT_TRUE(activity.feedback.subactivityMessages.empty());
    // The active list must be emptied along with the two owning lists, or its pointers would refer
    // to destroyed records.
    EXPECT_TRUE(activity.feedback.activeMessages.empty());
}

// A definition with a chunk of every kind this program reads.
std::vector<uint8_t> FullDefinition()
{
    const uint32_t masks[4] = {4, 0, 0, 0};
    // Other tests count on AcId being the first chunk: with 12 bytes of head, 8 of tag and size
    // and 4 of value, the identifier fills bytes 20 to 23. Putting a chunk before it breaks the
    // cut test and the resource test.
    return DefinitionEncoder(0x7003, 0x0001)
        .Chunk("AcId", Big32(0x11223344))
        .Chunk("AOId", Big32(0x55))
        .Chunk("AcTl", Units(u"Intervals"))
        .Chunk("JLTi", Units(u"Level one"))
        .Chunk("SbTl", Units(u"Seconds"))
        .Chunk("AcDT", Units(u"Hear and name"))
        .Chunk("AHtm", Concat(Words({2}), {'<', 'p', '>'}))
        .Chunk("TScr", {'M', 'u', 's', 'c', 0, 1, 2})
        .Chunk("PrLn", Words({0xFFFE}))
        .Chunk("RtFn", Words({6}))
        .Chunk("StCr", Words({3, 12}))
        .Chunk("CUTi", {})
        .Chunk("RqVr", Words({0x7000}))
        .Chunk("AcDs", DefinitionEncoder::Settings({3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 90}, 1, 77, 0))
        .Chunk("ScPn", DefinitionEncoder::Scoring({1, 12, 4}, 0, 2))
        .Chunk("6Sb1", DefinitionEncoder::Subactivity({}, WithoutHead(DefinitionEncoder().Chunk("JLTi", Units(u"Two")).bytes)))
        .Chunk("KyLs", Concat(Big32(0), {1, 3, 2, 4}))
        .Chunk("MrLs", Concat(Big32(0), {6, 8, 2, 24}))
        .Chunk("CpSt", Concat(Concat(Big32(0), Big32(0x11)), std::vector<uint8_t>(104, 0)))
        .Chunk("6Exp", DefinitionEncoder::Example(77, u"First", {9, 9}))
        .Chunk("6Exp", DefinitionEncoder::Example(78, u"Second", {8}))
        .Raw(TestSupport::EncodeUmls(masks, {u"Well done"}))
        .bytes;
}

TEST_F(ActivityDefinition, FileReaderFillsEveryField)
{
    Activity activity;
    const std::vector<uint8_t> file = FullDefinition();
    // Called directly, not through Run, because the result matters here.
    ASSERT_TRUE(activity.ReadActivityFile(file.data(), static_cast<int32_t>(file.size())));
    EXPECT_EQ(activity.identity.activityId, 0x11223344u);
    EXPECT_EQ(activity.identity.ownerActivityId, 0x55u);
    // No ASId chunk is in the file, so the owner's identifier stands in for the activity's own
    // 0x11223344.
    EXPECT_EQ(activity.GetActivityId(), 0x55u);
    EXPECT_EQ(activity.identity.activityTitle, L"Intervals");
    EXPECT_EQ(activity.exercise.levelName, L"Level one");
    EXPECT_EQ(activity.exercise.subactivityName, L"Seconds");
    EXPECT_EQ(activity.identity.descriptionText, L"Hear and name");
    EXPECT_EQ(activity.identity.instructionsPage, "<p>");
    // The song is kept as raw bytes, and the 0 in the middle does not end it.
    EXPECT_EQ(activity.songs.embeddedSong, (std::vector<uint8_t>{'M', 'u', 's', 'c', 0, 1, 2}));
    EXPECT_EQ(activity.songs.embeddedSongSize, 7u);
    // The word is signed: 0xFFFE reads as -2.
    EXPECT_EQ(activity.scoring.progressionLength, -2);
    EXPECT_EQ(activity.scoring.rootFunction, 6);
    EXPECT_EQ(activity.identity.startToolSet, 3);
    EXPECT_EQ(activity.identity.startTool, 12);
    EXPECT_EQ(activity.identity.startToolGiven, 1);
    EXPECT_EQ(activity.identity.extraGradingFlag, 1);
    ASSERT_EQ(activity.songs.exampleList.size(), 2u);
    EXPECT_EQ(activity.songs.exampleList[1]->name, L"Second");
    EXPECT_EQ(activity.songs.exampleList[0]->songBytes, (std::vector<uint8_t>{9, 9}));
    // Both examples were read while currentSubactivity was 0, so they count as the activity's own,
    // under number 0.
    EXPECT_EQ(activity.identity.levelExamplesGiven, 0) << "no subactivity is current";
    ASSERT_EQ(activity.feedback.activeMessages.size(), 1u);
    EXPECT_EQ(activity.CountStoredExamples(0), 2);
    EXPECT_EQ(activity.songs.exampleListMode, 2);
    EXPECT_EQ(activity.music.defaultTempo, 90u);
    EXPECT_EQ(activity.music.randomSeed, 77u);
    EXPECT_EQ(activity.scoring.passThreshold, 12);
    EXPECT_EQ(activity.exercise.pointsPerItem, 4);
    EXPECT_EQ(activity.exercise.rehearLimit, 2);
    ASSERT_NE(activity.GetSubactivityList(), nullptr);
    // The file holds one 6Sb1 chunk and the list is expected to count one more than that.
    EXPECT_EQ(activity.GetSubactivityList()->GetCount(), 2);
    // After a leading 4-byte word the keys come as byte pairs, so 1, 3, 2, 4 makes two keys. The
    // meters take four bytes each, so 6, 8, 2, 24 makes one.
    EXPECT_EQ(activity.playBar.allowedKeys, (std::vector<KeyDefinition>{{1, 3}, {2, 4}}));
    EXPECT_EQ(activity.playBar.meterList, (std::vector<MeterDefinition>{{6, 8, 2, 24}}));
    ASSERT_NE(activity.music.counterpointStyleRecord, nullptr);
    EXPECT_EQ(activity.music.counterpointStyleRecord->ruleWords[0], 0x11u);
    // The style record is tied to what GetActivityId returns, here the owner's 0x55, and not to
    // the AcId value.
    EXPECT_EQ(activity.music.counterpointStyleRecord->activityId, 0x55u);
}

// Tries each prefix of a full file on all four entries, then sizes that lie. The expected cut flag
// comes from a separate walk over the frames, so it does not depend on the reader under test.
TEST_F(ActivityDefinition, CutOrOversizedFilesKeepWhatWasRead)
{
    const std::vector<uint8_t> file = FullDefinition();
    // Where the file's chunks end, by their frames: a file cut there is
    // whole as far as a reader can tell.
    std::set<size_t> chunkEnds;
    for (size_t at = 12; at + 8 <= file.size();) {
        // A frame is 4 tag bytes and a 4-byte size, high byte first. For the first chunk, at 12
        // with size 4, the end is 12 + 8 + 4 = 24. The bytes are widened before shifting so that a
        // high byte cannot overflow an int.
        at += 8 + ((size_t{file[at + 4]} << 24) | (size_t{file[at + 5]} << 16) | (size_t{file[at + 6]} << 8) | file[at + 7]);
        chunkEnds.insert(at);
    }
    // If this walk did not land exactly on the end of the file, the ends collected above would be
    // wrong and so would every expectation below.
    ASSERT_TRUE(chunkEnds.count(file.size()));
    // Cut at every length: nothing is read outside the buffer (the heap copy
    // has exactly that size), and the identifier is there once its bytes are.
    // The file reader says the file was cut short when it ends after the head
    // without a chunk, or inside a chunk's frame or body.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        for (Entry entry : kEntries) {
            Activity activity;
            // The other three entries have no expectation in this loop; for them it matters that
            // the run stays within the copy.
            Run(activity, entry, part);
            if (entry == Entry::kFile) {
                // From 24 bytes on the identifier is complete; at 23 it lacks its last byte and
                // stays 0.
                EXPECT_EQ(activity.identity.activityId, cut >= 24 ? 0x11223344u : 0u) << cut;
                // Below 12 bytes there is no whole head and the flag stays off. At 12 the head
                // stands without a chunk, which counts as cut; 24 ends a chunk and does not; 25
                // lies inside the next frame and does.
                EXPECT_EQ(activity.identity.definitionCut != 0, cut >= 12 && !chunkEnds.count(cut)) << cut;
            }
        }
    }
    // A size that runs past the data ends the walk; what came before stays,
    // and the file is a cut one.
    for (uint32_t size : {0x7FFFFFFFu, 0xFFFFFFFFu, 100u}) {
        for (Entry entry : {Entry::kFile, Entry::kSubactivity, Entry::kMemory}) {
            Activity activity;
            Run(activity, entry,
                DefinitionEncoder()
                    .Chunk("SbTl", Units(u"kept"))
                    .SizedChunk("JLTi", size, Units(u"cut"))
                    .Chunk("PrLn", Words({3}))
                    .bytes);
            EXPECT_EQ(activity.exercise.subactivityName, L"kept") << size;
            EXPECT_EQ(activity.exercise.levelName, L"") << size;
            // PrLn stands whole after the oversized chunk, but the walk ends at the bad size and
            // does not search on for it.
            EXPECT_EQ(activity.scoring.progressionLength, 0) << size;
            if (entry == Entry::kFile) {
                EXPECT_TRUE(activity.identity.definitionCut) << size;
            }
        }
    }
    // An unknown chunk at the end is crossed byte by byte to the end of the
    // data: that is no cut.
    Activity unknownLast;
    Run(unknownLast, Entry::kFile,
        DefinitionEncoder().Chunk("SbTl", Units(u"kept")).Chunk("Zzzz", {1, 2, 3, 4, 5, 6, 7, 8, 9}).bytes);
    EXPECT_EQ(unknownLast.exercise.subactivityName, L"kept");
    EXPECT_FALSE(unknownLast.identity.definitionCut);
}

// Changes fields after a read and expects Reload to bring back what the stored bytes say, with the
// exception of bit 1 of the flags.
TEST_F(ActivityDefinition, ReloadRereadsTheActivitysOwnDefinition)
{
    Activity activity;
    const std::vector<uint8_t> file = FullDefinition();
    activity.ReadActivityFile(file.data(), static_cast<int32_t>(file.size()));
    activity.identity.definitionFlags |= 2;
    activity.identity.activityTitle = L"changed";
    activity.Reload();
    EXPECT_EQ(activity.identity.activityTitle, L"Intervals");
    // Still 2 and not 4: rereading does not pile the examples on top of those already held.
    EXPECT_EQ(activity.songs.exampleList.size(), 2u);
    // The head gives 1 and the bit set above is kept, so 1 | 2 = 3.
    EXPECT_EQ(activity.identity.definitionFlags, 3) << "the derived flag stays";
    EXPECT_EQ(activity.feedback.activeMessages.size(), 1u);
    EXPECT_EQ(bridge.CountOf("ShowLocalizedAlert"), 0u);
    // An activity made in code has nothing to reread and gets no alert.
    Activity made;
    // With no stored bytes, the usual path would meet a missing head, so Reload has to notice the
    // empty definition before it can raise the alert for an invalid file.
    made.Reload();
    EXPECT_EQ(bridge.CountOf("ShowLocalizedAlert"), 0u);
}

// ---- bodies --------------------------------------------------------------------

TEST_F(ActivityDefinition, TitleAndNamesKeepTheirUnitLimits)
{
    // One activity serves all the steps, so each check also shows that a shorter text fully
    // replaces the longer one before it.
    Activity activity;
    const std::u16string long64(64, u'a');
    Body(activity, &Activity::ReadTitle, Units(long64));
    // The limit is 63 units, which leaves the last place of the 64-unit activityName for the
    // closing 0; the 64th letter is dropped.
    EXPECT_EQ(activity.identity.activityTitle, std::wstring(63, L'a'));
    EXPECT_EQ(activity.identity.activityName[62], u'a');
    EXPECT_EQ(activity.identity.activityName[63], 0);
    // A pair that the limit would split is left out whole; a lone surrogate is U+FFFD.
    Body(activity, &Activity::ReadTitle, Units(std::u16string(62, u'b') + u"\U0001D11E"));
    EXPECT_EQ(activity.identity.activityTitle, std::wstring(62, L'b'));
    Body(activity, &Activity::ReadTitle, Units(u"\U0001D11E\xD800z"));
    EXPECT_EQ(activity.identity.activityTitle, L"\U0001D11E\xFFFDz");
    // No 0 unit: the body's end ends the text; an odd last byte is not a unit.
    Body(activity, &Activity::ReadTitle, Concat(Units(u"ab", false), {0x00}));
    EXPECT_EQ(activity.identity.activityTitle, L"ab");

    Body(activity, &Activity::ReadLevelName, Units(std::u16string(40, u'c')));
    // Level names have a limit of their own, 32 units, so 8 of the 40 letters are dropped.
    EXPECT_EQ(activity.exercise.levelName, std::wstring(32, L'c'));

    Body(activity, &Activity::ReadSubactivityName, Units(u"Thirds"));
    Body(activity, &Activity::ReadSubactivityName, Units(u""));
    EXPECT_EQ(activity.exercise.subactivityName, L"Thirds") << "an empty name keeps the previous one";

    Body(activity, &Activity::ReadDescriptionText, Units(std::u16string(300, u'd')));
    // The description is not held to the limits of the title or the names: all 300 units survive.
    EXPECT_EQ(activity.identity.descriptionText.size(), 300u);
}

TEST_F(ActivityDefinition, SmallBodiesChangeOnlyWhatTheyHold)
{
    Activity activity;
    activity.identity.instructionsPage = "kept";
    // The page is taken only if the leading word is 2 and at least one byte follows. A 1 with text
    // and a 2 without text both leave the old page.
    Body(activity, &Activity::ReadInstructionsHtml, Concat(Words({1}), {'x', 'y'}));
    Body(activity, &Activity::ReadInstructionsHtml, Words({2}));
    EXPECT_EQ(activity.identity.instructionsPage, "kept");
    Body(activity, &Activity::ReadInstructionsHtml, Concat(Words({2}), {'x'}));
    EXPECT_EQ(activity.identity.instructionsPage, "x");

    // A cut field counts as not reached.
    activity.scoring.progressionLength = 9;
    // One byte is half of a 16-bit field. It must not be read as 0x80 or padded with a zero, so
    // the 9 stays.
    Body(activity, &Activity::ReadProgressionLength, {0x80});
    EXPECT_EQ(activity.scoring.progressionLength, 9);
    Body(activity, &Activity::ReadProgressionLength, Words({0x8000}));
    // The lowest value of a signed 16-bit word, which confirms that the sign is carried over.
    EXPECT_EQ(activity.scoring.progressionLength, -32768);
    Body(activity, &Activity::ReadRootFunction, {0x01});
    EXPECT_EQ(activity.scoring.rootFunction, 0);

    activity.identity.startToolSet = 4;
    Body(activity, &Activity::ReadStartTool, {});
    EXPECT_EQ(activity.identity.startToolGiven, 0) << "an empty body changes nothing";
    // A single byte is enough to mark the start tool as given, though neither word is complete:
    // the set keeps its 4 and the tool stays 0.
    Body(activity, &Activity::ReadStartTool, {0x00});
    EXPECT_EQ(activity.identity.startToolSet, 4);
    EXPECT_EQ(activity.identity.startTool, 0);
    EXPECT_EQ(activity.identity.startToolGiven, 1);
    // The first word is whole and is taken; the second is cut and leaves the tool at 0.
    Body(activity, &Activity::ReadStartTool, Concat(Words({5}), {0x01}));
    EXPECT_EQ(activity.identity.startToolSet, 5);
    EXPECT_EQ(activity.identity.startTool, 0);

    // The level settings belong to one activity only.
    activity.exercise.subactivityQuestionMode = 9;
    // The activity's identifier is still 0, so the body is ignored although it is complete.
    Body(activity, &Activity::ReadLevelExampleMode, Words({4, 2}));
    EXPECT_EQ(activity.exercise.subactivityQuestionMode, 9);
    activity.identity.activityId = 0x78746FF1;
    // With the matching identifier the first word is taken. The second is cut, and the list mode
    // is then expected to be 1, not the 0 of the lone byte.
    Body(activity, &Activity::ReadLevelExampleMode, Concat(Words({4}), {0}));
    EXPECT_EQ(activity.exercise.subactivityQuestionMode, 4);
    EXPECT_EQ(activity.exercise.levelExampleListMode, 1);
    Body(activity, &Activity::ReadLevelExampleMode, Words({5, 2}));
    EXPECT_EQ(activity.exercise.levelExampleListMode, 2);
}

TEST_F(ActivityDefinition, StoredExamplesTakeNameAndImage)
{
    Activity activity;
    // 31 units and no 0: a 32nd unit belongs to the name and the image follows it.
    std::vector<uint8_t> body = Concat(Words({1}), Big32(5));
    body = Concat(body, Units(std::u16string(32, u'n'), false));
    body = Concat(body, {7, 7});
    Body(activity, &Activity::ReadStoredExample, body);
    ASSERT_EQ(activity.songs.exampleList.size(), 1u);
    EXPECT_EQ(activity.songs.exampleList[0]->name, std::wstring(32, L'n'));
    EXPECT_EQ(activity.songs.exampleList[0]->songBytes, (std::vector<uint8_t>{7, 7}));
    // An empty name: the image from offset 8. The same identifier again is dropped.
    Body(activity, &Activity::ReadStoredExample, DefinitionEncoder::Example(6, u"", {1, 2, 3}));
    Body(activity, &Activity::ReadStoredExample, DefinitionEncoder::Example(5, u"again", {}));
    ASSERT_EQ(activity.songs.exampleList.size(), 2u);
    EXPECT_EQ(activity.songs.exampleList[1]->songBytes, (std::vector<uint8_t>{1, 2, 3}));
    // The second body with identifier 5 did not rename the first: the earlier example wins.
    EXPECT_EQ(activity.songs.exampleList[0]->name, std::wstring(32, L'n'));
    // A body without a whole identifier adds nothing.
    Body(activity, &Activity::ReadStoredExample, {0, 1, 0, 0, 0});
    EXPECT_EQ(activity.songs.exampleList.size(), 2u);
    // While a subactivity is current the entry carries its number.
    activity.exercise.currentSubactivity = 2;
    Body(activity, &Activity::ReadStoredExample, DefinitionEncoder::Example(8, u"x", {}));
    EXPECT_EQ(activity.songs.exampleList[2]->subactivityNumber, 2u);
    EXPECT_EQ(activity.identity.levelExamplesGiven, 1);
    EXPECT_EQ(activity.CountStoredExamples(2), 1);
    EXPECT_EQ(activity.CountStoredExamples(0), 2);
    EXPECT_EQ(activity.CountStoredExamples(3), 0);
}

// The first example read for a subactivity throws out the activity's own two, and the second is
// added to it. Clearing at each example would leave just 91; never clearing would leave four.
TEST_F(ActivityDefinition, SubactivityExamplesReplaceTheActivitys)
{
    Activity activity;
    Run(activity, Entry::kFile, FullDefinition());
    // A plain pointer to an entry the list owns. It has to be reset when the list is replaced, or
    // it would point to a destroyed example.
    activity.songs.currentExample = activity.songs.exampleList[0].get();
    activity.exercise.currentSubactivity = 1;
    Run(activity, Entry::kApply,
        DefinitionEncoder()
            .Chunk("LiEx", DefinitionEncoder::Example(90, u"Level", {}))
            .Chunk("6Exp", DefinitionEncoder::Example(91, u"Level 2", {}))
            .bytes);
    ASSERT_EQ(activity.songs.exampleList.size(), 2u);
    EXPECT_EQ(activity.songs.exampleList[0]->id, 90u);
    EXPECT_EQ(activity.songs.currentExample, nullptr);
    EXPECT_EQ(activity.songs.exampleListMode, 2);
    EXPECT_EQ(activity.identity.levelExamplesGiven, 1);
}

// Makes no expectation: a failure shows as a crash or as a memory checker's report on the exactly
// sized copy made by Body.
TEST_F(ActivityDefinition, EveryBodyCutAtEveryLengthStaysInside)
{
    using Reader = void (Activity::*)(const uint8_t*, int32_t);
    // A new body reader with this signature should get a row here, with a body that fills its
    // fields, so that cutting it passes through each of them.
    const std::pair<Reader, std::vector<uint8_t>> bodies[] = {
        {&Activity::ReadTitle, Units(u"A title")},
        {&Activity::ReadLevelName, Units(u"Level")},
        {&Activity::ReadSubactivityName, Units(u"Name")},
        {&Activity::ReadDescriptionText, Units(u"Description")},
        {&Activity::ReadInstructionsHtml, Concat(Words({2}), {'<', 'b', '>'})},
        {&Activity::ReadStartTool, Words({1, 2})},
        {&Activity::ReadLevelExampleMode, Words({3, 2})},
        {&Activity::ReadStoredExample, DefinitionEncoder::Example(4, u"Ex", {1, 2})},
        {&Activity::ReadProgressionLength, Words({5})},
        {&Activity::ReadRootFunction, Words({5})},
        {&Activity::ReadEmbeddedSong, {1, 2, 3}},
        {&Activity::ReadSongNumberList, Concat(Concat(Words({2}), Big32(1)), Words({2, 5, 6}))},
    };
    for (const auto& [reader, body] : bodies) {
        for (size_t cut = 0; cut <= body.size(); ++cut) {
            Activity activity;
            // Without this identifier ReadLevelExampleMode would ignore its body and the cuts
            // would not reach its parsing.
            activity.identity.activityId = 0x78746FF1;
            Body(activity, reader, std::vector<uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut)));
        }
    }
}

// Deriving moves the activity's identifier, 0x44, to subactivityId and gives the activity a new
// one of its own. GetActivityId prefers subactivityId, so it still answers with the source.
TEST_F(ActivityDefinition, DerivedActivitiesKeepTheirSource)
{
    Activity activity;
    activity.identity.activityId = 0x44;
    EXPECT_FALSE(activity.IsDerivedActivity());
    activity.MakeDerivedActivity();
    EXPECT_EQ(activity.identity.definitionFlags & 2, 2);
    EXPECT_EQ(activity.identity.subactivityId, 0x44u);
    EXPECT_NE(activity.identity.activityId, 0u);
    EXPECT_EQ(activity.GetActivityId(), 0x44u);
    EXPECT_TRUE(activity.IsDerivedActivity());
    // A second call must not repeat the move, or the derived identifier would overwrite 0x44 and
    // the source would be lost.
    const uint32_t own = activity.identity.activityId;
    activity.MakeDerivedActivity();
    EXPECT_EQ(activity.identity.activityId, own) << "already derived: only the flag";
}

TEST_F(ActivityDefinition, SongNumberListBuildsTheSourceSongsFromResources)
{
    const std::string root = ::testing::TempDir() + "melvane_source_songs/";
    // Files left by an interrupted run would be loaded as resources too and could change which
    // songs are found.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Chosen for the numbers 3 and 2: 503 and 703 are absent, while 602, 603 and 802 are there to
    // be picked if the search order is wrong.
    const int present[] = {502, 602, 603, 702, 802};
    for (int number : present)
        std::ofstream(root + "SonG" + std::to_string(number) + ".mv4") << "song";
    {
        AppEngine::ResourceManager manager(root);
        manager.RegisterExtension(".mv4", AppEngine::kSongResource);
        manager.LoadResourceFolder();
        // Makes this manager the one the activity asks. Being declared after the manager, it is
        // destroyed first, so the manager is not served after its end.
        AppEngine::ScopedResourceManager served(&manager);
        // Each resource's song carries its number, which a copy keeps.
        for (int number : present) {
            auto* resource = dynamic_cast<AppEngine::SongResource*>(manager.GetResource("SonG" + std::to_string(number) + ".mv4"));
            ASSERT_NE(resource, nullptr) << number;
            // The files hold only the word song, which serves to register their names. The Song is
            // put into the resource here, and its tempo period is used as a label to recognise the
            // copy by.
            resource->song.reset(new Song);
            resource->song->playback.tempoPeriod = static_cast<decltype(resource->song->playback.tempoPeriod)>(number);
        }
        Activity activity;
        // Numbers 3, 2 and then a 0 that ends the list before 9.
        Body(activity, &Activity::ReadSongNumberList,
             Concat(Concat(Words({0xFFFD}), Big32(0xABCD)), Words({4, 3, 2, 0, 9})));
        // The body is a signed word, a 4-byte value, a count and the numbers. 0xFFFD reads as -3;
        // the count says 4, but the 0 in third place ends the list after 3 and 2.
        EXPECT_EQ(activity.scoring.progressionLength, -3);
        EXPECT_EQ(activity.songs.songListValue, 0xABCDu);
        EXPECT_EQ(activity.songs.sourceSongNumbers, (std::vector<uint16_t>{3, 2}));
        // Every number + 500 comes before any number + 600; a missing one is passed over.
        ASSERT_NE(activity.songs.choiceSongs[0], nullptr);
        // For 3 and 2 the search tries 503, which is missing, and then finds 502. Going through
        // both hundreds for one number at a time would have met 603 first.
        EXPECT_EQ(static_cast<int>(activity.songs.choiceSongs[0]->playback.tempoPeriod), 502);
        ASSERT_NE(activity.songs.choiceSongs[1], nullptr);
        // The second slot is filled from the higher hundreds in the same list order: 703 is
        // missing, so 702 is taken.
        EXPECT_EQ(static_cast<int>(activity.songs.choiceSongs[1]->playback.tempoPeriod), 702);

        // Without numbers the songs stay; numbers without resources leave none.
        Song* kept = activity.songs.choiceSongs[0];
        activity.songs.sourceSongNumbers.clear();
        // With an empty number list the call must return before it drops the old songs; the
        // pointer compared below shows that it is still the same song and not a new copy.
        activity.LoadListedSongResources();
        EXPECT_EQ(activity.songs.choiceSongs[0], kept);
        // Number 40 has no file in the folder. The songs of the previous list are released rather
        // than kept, so the pointer saved above must not be used after this line.
        Body(activity, &Activity::ReadSongNumberList, Concat(Concat(Words({1}), Big32(0)), Words({1, 40})));
        EXPECT_EQ(activity.songs.choiceSongs[0], nullptr);
        EXPECT_EQ(activity.songs.choiceSongs[1], nullptr);
    }
    // Done after the inner block, when the manager and the activity that used the folder are gone.
    std::filesystem::remove_all(root);
}

// ---- the activity a resource makes -----------------------------------------------

TEST_F(ActivityDefinition, ResourceMakesTheActivityOfItsDefinition)
{
    const std::string root = ::testing::TempDir() + "melvane_definition_resources/";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "Activities");
    const std::vector<uint8_t> file = FullDefinition();
    // Binary mode keeps bytes of value 10 from being turned into line ends on Windows. The stream
    // is a temporary, so the file is closed at the end of the statement, before the manager loads
    // the folder.
    std::ofstream(root + "Activities/full.act", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::vector<uint8_t> bad = file;
    // Byte 3 is the last of the magic, so the head is refused. Byte 23 is the last of the AcId
    // value, which turns 0x11223344 into 0x11223345 and lets the two files be looked up
    // separately.
    bad[3] = 'x';
    bad[23] = 0x45;
    std::ofstream(root + "Activities/bad.act", std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    {
        AppEngine::ResourceManager manager(root.c_str());
        manager.RegisterProgramKinds();
        manager.LoadResourceFolder();
        // Looked up by the AcId value, not by the owner's identifier 0x55 that GetActivityId would
        // give.
        AppEngine::ActivityResource* resource = manager.GetActivityByID(0x11223344);
        ASSERT_NE(resource, nullptr);
        // The caller owns the activity that CreateActivity returns.
        std::unique_ptr<Activity> activity(resource->CreateActivity());
        ASSERT_NE(activity, nullptr);
        EXPECT_EQ(activity->identity.activityTitle, L"Intervals");
        EXPECT_EQ(activity->identity.definitionBytes, file);
        EXPECT_EQ(activity->songs.exampleList.size(), 2u);
        EXPECT_EQ(resource->GetBytes(), file) << "the activity read a copy";

        AppEngine::ActivityResource* wrong = manager.GetActivityByID(0x11223345);
        // The damaged file is still listed under its identifier; the refusal comes only when an
        // activity is to be made from it.
        ASSERT_NE(wrong, nullptr);
        EXPECT_EQ(wrong->CreateActivity(), nullptr);
        // Counts the whole test, so it also shows that the good file raised no alert.
        EXPECT_EQ(bridge.CountOf("ShowLocalizedAlert"), 1u);
    }
    std::filesystem::remove_all(root);
}

} // namespace

// A definition without a scoring chunk scores as its absence means: one
// award per example, and a point off for an error or a wrong direction
// (an empty answer would otherwise lose nothing).
TEST_F(ActivityDefinition, WithoutAScoringChunkAnErrorCostsAPoint)
{
    // Runs all four entries, because each must leave the same scoring when a definition has no
    // ScPn chunk.
    for (Entry entry : kEntries) {
        Activity activity;
        Run(activity, entry, DefinitionEncoder().Chunk("AcId", Big32(0x0A0B0C0D)).bytes);
        // The mode and the three penalties are 1, not 0, while the pass threshold below stays 0.
        // Setting all scoring fields to zero as a default would break this.
        EXPECT_EQ(activity.scoring.scoringMode, 1) << static_cast<int>(entry);
        EXPECT_EQ(activity.scoring.errorPenalty, 1) << static_cast<int>(entry);
        EXPECT_EQ(activity.scoring.directionPenalty, 1) << static_cast<int>(entry);
        EXPECT_EQ(activity.scoring.secondaryErrorPenalty, 1) << static_cast<int>(entry);
        EXPECT_EQ(activity.scoring.passThreshold, 0) << static_cast<int>(entry);
    }
}
