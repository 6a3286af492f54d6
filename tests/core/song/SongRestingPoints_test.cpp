// A song's lead-in before a slashed grace note at the start, its test of the
// tonic chord at a beat and its search for the next beat that rests on the
// tonic, and the counterpoint style it keeps of its own.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::WriteScore;

namespace {

struct SongRestingPoints : TestSupport::StaffFixture {
    // The items of the script that stand first after each bar line, in order.
    static std::vector<StaffItem*> MeasureStarts(const std::vector<StaffItem*>& items)
    {
        std::vector<StaffItem*> starts;
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (items[i]->kind == kStaffItemBar)
                starts.push_back(items[i + 1]);
        return starts;
    }
};

void MakeGraceNote(StaffItem* note, bool slashed)
{
    note->MakeGrace();
    if (slashed)
        static_cast<StaffItemNote*>(note)->graceMode |= 1;
}

// Measures of C major's, D minor's and A minor's triads around middle C,
// each ending before its bar line.
constexpr const char* kCMajor = "h@180+196+211 -h";
constexpr const char* kDMinor = "h@188+203+219 -h";
constexpr const char* kAMinor = "h@219+234+250 -h";

std::string Measures(std::initializer_list<const char*> chords)
{
    std::string script = "clef key 4/4";
    for (const char* chord : chords)
        script += std::string(" ") + chord + " |";
    return script;
}

} // namespace

TEST_F(SongRestingPoints, TheLeadInIsOneBeatWhenSomeStaffStartsWithASlashedGrace)
{
    Song empty;
    EXPECT_EQ(empty.GetInitialGraceLeadIn(), 0);

    ASSERT_TRUE(song.SetTempoBPM(120));
    const std::vector<StaffItem*> top = Write("clef key 4/4 -q q q q |");
    auto* lower = new Staff(&song);
    song.AppendStaff(lower);
    const std::vector<StaffItem*> bottom = WriteScore(*lower, "clef key 4/4 q q q q |");
    song.RecalculateTimingAll();
    song.RecomputeBeatTimes();
    ASSERT_EQ(song.GetBeatPeriodAt(1), 500);
    EXPECT_EQ(song.GetInitialGraceLeadIn(), 0) << "no grace note";

    // The first note of the top staff (after its rest) is a grace note.
    MakeGraceNote(top[4], false);
    EXPECT_EQ(staff->StartsWithSlashedGrace(), 0) << "a grace note without a slash";
    EXPECT_EQ(song.GetInitialGraceLeadIn(), 0);
    MakeGraceNote(top[4], true);
    EXPECT_EQ(staff->StartsWithSlashedGrace(), 1) << "rests before the first note do not count";
    EXPECT_EQ(song.GetInitialGraceLeadIn(), 500);

    // Only the first note counts: a slashed grace later on the lower staff adds nothing.
    top[4]->ClearGraceAndCue();
    MakeGraceNote(bottom[4], true);
    EXPECT_EQ(lower->StartsWithSlashedGrace(), 0);
    EXPECT_EQ(song.GetInitialGraceLeadIn(), 0);
    MakeGraceNote(bottom[3], true);
    EXPECT_EQ(song.GetInitialGraceLeadIn(), 500) << "any staff in the list will do";

    Staff rests(&song);
    WriteScore(rests, "clef key 4/4 -w |");
    EXPECT_EQ(rests.StartsWithSlashedGrace(), 0) << "a staff without notes";
}

TEST_F(SongRestingPoints, TheTonicChordMatchesTheKeysScaleAndTonic)
{
    const std::vector<StaffItem*> items = Write(Measures({kCMajor, kDMinor, kAMinor}));
    song.RecalculateTimingAll();
    song.RecomputeBeatTimes();
    const std::vector<StaffItem*> starts = MeasureStarts(items);
    ASSERT_EQ(starts.size(), 2u); // nothing follows the last bar line
    const int16_t cMajorBeat = items[3]->beatNumber;
    ASSERT_EQ(cMajorBeat, 1);
    const int16_t dMinorBeat = starts[0]->beatNumber;
    const int16_t aMinorBeat = starts[1]->beatNumber;

    const KeyDefinition cMajor{};                                 // scale 1
    const KeyDefinition gMajor{1, 1, 0, 0};                       // one sharp
    const KeyDefinition aMinor{2, 0, 0, 0};                       // scale 2, no signature
    struct Case {
        int16_t beat;
        KeyDefinition key;
        bool tonic;
    } cases[] = {
        {cMajorBeat, cMajor, true},  {cMajorBeat, gMajor, false}, {cMajorBeat, aMinor, false},
        {dMinorBeat, cMajor, false}, {aMinorBeat, aMinor, true},  {aMinorBeat, cMajor, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(song.IsTonicChordAtBeat(c.beat, c.key), c.tonic) << c.beat << " scale " << int(c.key.scale);
}

TEST_F(SongRestingPoints, TheNextTonicBeatFollowsABarLineAndWrapsOnce)
{
    EXPECT_EQ(Song().FindNextTonicBeat(1), 1) << "without staves";

    const std::vector<StaffItem*> items = Write(Measures({kDMinor, kCMajor, kDMinor, kCMajor}));
    song.RecalculateTimingAll();
    song.RecomputeBeatTimes();
    const std::vector<StaffItem*> starts = MeasureStarts(items);
    ASSERT_EQ(starts.size(), 3u);
    const int32_t second = starts[0]->beatNumber; // C major after the first bar line
    const int32_t fourth = starts[2]->beatNumber; // C major after the third
    ASSERT_NE(second, fourth);
    struct Case {
        int16_t measure;
        int32_t beat;
    } cases[] = {
        {0, second}, {1, second}, {2, second}, // the first bar line counts 2
        {3, fourth}, {4, fourth},
        {5, second}, // only the last bar line is left, with nothing after it: wrap to the start
        {40, second},
    };
    for (const Case& c : cases)
        EXPECT_EQ(song.FindNextTonicBeat(c.measure), c.beat) << c.measure;
}

TEST_F(SongRestingPoints, ASongWithoutATonicRestingPointGivesBeat1)
{
    Write(Measures({kDMinor, kDMinor, kAMinor}));
    song.RecalculateTimingAll();
    song.RecomputeBeatTimes();
    EXPECT_EQ(song.FindNextTonicBeat(1), 1);
    EXPECT_EQ(song.FindNextTonicBeat(3), 1);

    Staff loose; // no song to ask about chords
    WriteScore(loose, Measures({kCMajor, kCMajor}));
    EXPECT_EQ(loose.FindNextTonicBarBeat(1), 1);
}

TEST_F(SongRestingPoints, TheSongKeepsACopyOfTheStyleItIsGiven)
{
    EXPECT_EQ(song.counterpointStyle, nullptr);
    CounterpointStyle style;
    style.ruleWords[0] = 0x630B;
    style.ruleWords[9] = 0xE78C6;
    style.name[0] = u'B';
    style.activityId = 7;
    song.SetCounterpointStyle(style);
    ASSERT_NE(song.counterpointStyle, nullptr);
    EXPECT_EQ(*song.counterpointStyle, style);

    const CounterpointStyle* kept = song.counterpointStyle.get();
    style.ruleWords[0] = 1;
    EXPECT_EQ(song.counterpointStyle->ruleWords[0], 0x630Bu) << "a copy, not the caller's object";
    song.SetCounterpointStyle(CounterpointStyle());
    EXPECT_EQ(song.counterpointStyle.get(), kept) << "the song's own style is reused";
    EXPECT_EQ(*song.counterpointStyle, CounterpointStyle());
}
