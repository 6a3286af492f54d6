// Examples stitched from the measures of a source song.

#include "generation/composer/Composer.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/generation/composer/ComposerFixture.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ComposerFixture;

namespace {

// Stitch writes a script into sourceSong, lets a Composer build targetSong from it and returns the
// target's pitches. Neither song is replaced between calls, so a test that loops over seeds calls
// Restart first to begin with two new songs and known draws.
struct SourceFixture : ComposerFixture {
    std::unique_ptr<Song> sourceSong = std::make_unique<Song>();
    std::unique_ptr<Song> targetSong = std::make_unique<Song>();

    // Both songs new, the draws from the seed.
    void Restart(int seed)
    {
        Seed(seed);
        sourceSong = std::make_unique<Song>();
        targetSong = std::make_unique<Song>();
    }

    std::vector<int> Stitch(const std::string& script, int length, uint16_t flags = 0)
    {
        // With an empty script no staff is added and the composer gets the source song as it
        // stands.
        if (!script.empty())
            // Below the top of the page, where the passage copy looks for staves.
            sourceSong->activeStaff = TestSupport::AppendScoredStaff(*sourceSong, script, 100);
        Composer composer;
        composer.description.flags = flags;
        composer.ComposeFromSourceSong(targetSong.get(), sourceSong.get(), length);
        return TargetPitches();
    }

    // Flattens the target staff by staff, in the order of its staves, so the result does not show
    // where one staff ends.
    std::vector<int> TargetPitches() const
    {
        std::vector<int> out;
        for (Staff* staff : targetSong->staves)
            for (int pitch : TestSupport::NotePitches(*staff))
                out.push_back(pitch);
        return out;
    }
};

// Whether `part` stands in `whole` at a measure's worth of notes from the
// start of one of the source's measures.
bool IsSuffixFromAMeasure(const std::vector<int>& whole, const std::vector<int>& part, int perMeasure)
{
    // Compares whole tails, so `part` must run to the end of `whole`. With 16 notes and 4 per
    // measure the tails start at 0, 4, 8 and 12. An empty `part` matches none of them, and
    // `perMeasure` must be above 0 or the loop would not advance.
    for (size_t start = 0; start < whole.size(); start += static_cast<size_t>(perMeasure))
        if (std::vector<int>(whole.begin() + static_cast<long>(start), whole.end()) == part)
            return true;
    return false;
}

const char* kFourMeasures = "clef key 4/4 q@180 q@196 q@211 q@196 | q@188 q@203 q@219 q@203 | "
                            "q@196 q@211 q@227 q@211 | q@203 q@219 q@234 q@219 |";

} // namespace

TEST_F(SourceFixture, AFirstPassageReachingTheLengthIsAllTheTargetHolds)
{
    for (int seed = 1; seed <= 4; ++seed) {
        Restart(seed);
        // A length of 1 is met by whichever passage is copied first, so the result must be a
        // single tail of the source.
        const std::vector<int> stitched = Stitch(kFourMeasures, 1);
        ASSERT_FALSE(stitched.empty());
        EXPECT_TRUE(IsSuffixFromAMeasure(TestSupport::NotePitches(*sourceSong->staves.front()), stitched, 4)) << seed;
    }
}

TEST_F(SourceFixture, AnEmptySourceEnds)
{
    EXPECT_TRUE(Stitch("clef key 4/4", 40).empty());
    // A song without any staff, where the script above still gave one with no notes on it.
    Song noStaves;
    Composer composer;
    composer.ComposeFromSourceSong(targetSong.get(), &noStaves, 40);
    EXPECT_TRUE(TargetPitches().empty());
}

TEST_F(SourceFixture, ASourceWithoutBarLinesGivesItsFirstMeasureEveryTime)
{
    const std::vector<int> stitched = Stitch("clef key 4/4 q@180 q@196 q@211 q@234", 12);
    // Eight notes make two rounds of the four, enough to see the repeat: note 5 must be 196 again,
    // since 5 % 4 is 1.
    ASSERT_GE(stitched.size(), 8u);
    for (size_t i = 0; i < stitched.size(); ++i)
        EXPECT_EQ(stitched[i], (std::vector<int>{180, 196, 211, 234})[i % 4]) << i;
    EXPECT_GE(targetSong->timing.songLengthBeats, 12);
}

TEST_F(SourceFixture, AThreeEightSourceStillReachesTheLength)
{
    // Every measure begins on the pitches that began the one before: exact
    // matches all the way.
    Stitch("clef key 3/8 e@180 e@196 e@211 | e@180 e@188 e@203 | e@180 e@196 e@219 |", 30);
    EXPECT_GE(targetSong->timing.songLengthBeats, 30);
}

TEST_F(SourceFixture, ALongTargetWithoutMatchesEndsWithinTheCap)
{
    // The source holds 16 quarter notes, so 300 beats need its measures many times over.
    Stitch(kFourMeasures, 300);
    EXPECT_GE(targetSong->timing.songLengthBeats, 300);
}

TEST_F(SourceFixture, StartingOnTheTonicBeginsWithATonicMeasureOrTheFirstBeat)
{
    // The only tonic triad stands at measure 3.
    const std::string chords = "clef key 4/4 w@188+203+219 | w@196+211+227 | w@180+196+211 | w@188+203+211 |";
    for (int seed = 1; seed <= 4; ++seed) {
        Restart(seed);
        const std::vector<int> stitched = Stitch(chords, 1, MelodyDescription::kStartOnTonic);
        ASSERT_GE(stitched.size(), 1u);
        // Measure 3 begins on 180, measures 1 and 4 on 188 and measure 2 on 196, so a start at
        // measure 2 is what fails here.
        EXPECT_TRUE(stitched.front() == 180 || stitched.front() == 188) << seed << " " << stitched.front();
    }
}

