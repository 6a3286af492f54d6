// Pitches for a composed rhythm under the melodic rules, the planted pitch
// errors, the judgement of a too uniform rhythm, and whole seeded melodies.

#include "generation/composer/Composer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyArithmetic.h"
#include "tests/generation/composer/ComposerFixture.h"
#include "tests/support/ChainChecker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ComposerFixture;

namespace {

// Sixteen notes, two tie chains among them.
constexpr const char* kRhythm = "clef key:0:S 4/4 q q e e q | h q~ q | q e e q q | h~ h |";

// Builds the script for one scale by putting its number in place of the S: scale 13 turns
// "key:0:S" into "key:0:13". The replaced length of 2 covers the colon as well, which is why the
// new text starts with one.
std::string RhythmInScale(int scale)
{
    std::string script = kRhythm;
    script.replace(script.find(":S"), 2, ":" + std::to_string(scale));
    return script;
}

// heads and chains grow together, so heads[i] is the first pitch of chains[i]. all also holds the
// tied continuations, in staff order.
struct Melody {
    std::vector<int> heads;              // pitches of the notes not tied backward
    std::vector<std::vector<int>> chains; // pitches of each tie chain
    std::vector<int> all;
};

// Walks the staff once and sorts the notes into chains; bars, rests and other items are passed
// over. A melodic rule applies between heads, since a tied continuation sounds as the same note.
Melody ReadMelody(const Staff& staff)
{
    Melody melody;
    for (StaffItem* item = staff.FirstNote(); item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote)
            continue;
        melody.all.push_back(item->GetPitch());
        // A note tied backward with no chain before it starts one of its own, which keeps back()
        // from being called on an empty vector.
        if (item->IsTiedBackward() && !melody.chains.empty()) {
            melody.chains.back().push_back(item->GetPitch());
        } else {
            melody.heads.push_back(item->GetPitch());
            melody.chains.push_back({item->GetPitch()});
        }
    }
    return melody;
}

// Replaces the default flags altogether, so a test gets just the rules it names. Chords are off to
// keep the progression's draws out of the seeded sequence.
MelodyDescription Plain(uint16_t flags)
{
    MelodyDescription settings;
    settings.flags = flags;
    settings.motion = 3;
    settings.withChords = 0;
    return settings;
}

} // namespace

TEST_F(ComposerFixture, PitchesStayInRangeAndKeepTheLeapAndRepeatRules)
{
    int checked = 0;
    for (int scale = 1; scale <= 15; ++scale) {
        for (int seed = 1; seed <= 200; ++seed) {
            // Bit 0x0002 forbids repeating a pitch at once; without it, up to three equal heads in
            // a row are allowed.
            for (uint16_t flags : {uint16_t{0}, uint16_t{0x0002}}) {
                Seed(seed);
                Rewrite(RhythmInScale(scale));
                TireloComposer composer;
                MelodyDescription settings = Plain(flags);
                composer.SetParameters(&settings);
                composer.ComposePitchesForRhythm(&song);
                const std::string where =
                    "scale " + std::to_string(scale) + " seed " + std::to_string(seed) + " flags " + std::to_string(flags);
                const Melody melody = ReadMelody(*staff);
                // The script's fifteen notes include two tied continuations, which leaves 13
                // heads. The assertion also guards the indexing below.
                ASSERT_EQ(melody.heads.size(), 13u) << where;
                for (const std::vector<int>& chain : melody.chains)
                    for (int pitch : chain)
                        EXPECT_EQ(pitch, chain.front()) << where;
                // Applies even to a note that ran out of tries: it is either within the composer's
                // range or the fallback 180, middle C.
                for (int pitch : melody.heads)
                    EXPECT_TRUE((pitch >= composer.lowPitch && pitch <= composer.highPitch) || pitch == 180)
                        << where << " pitch " << pitch;
                // A note that found no candidate within the tries may break the rules.
                if (composer.notesAtTryLimit != 0)
                    continue;
                // Counts only the melodies in which every note found a candidate, since the rules
                // below are promised for those alone.
                ++checked;
                int run = 1;
                for (size_t i = 0; i < melody.heads.size(); ++i) {
                    const int pitch = melody.heads[i];
                    if (i == 0)
                        continue;
                    const int leap = std::abs(pitch - melody.heads[i - 1]);
                    // 54 codes make an octave, so this allows a leap of an octave and nothing
                    // wider.
                    EXPECT_LE(leap, 54) << where << " note " << i;
                    if (scale != 15) {
                        // A whole tone is 8 codes, so 24 is the tritone of three whole tones and
                        // 54 - 24 = 30 is its inversion. Scale 15 is exempt from this rule.
                        EXPECT_TRUE(leap != 24 && leap != 30) << where << " note " << i;
                    }
                    // Length of the current run of equal heads: 196 196 196 counts 1, 2, 3 and
                    // passes, and a fourth 196 would fail. Any other pitch starts again at 1.
                    run = pitch == melody.heads[i - 1] ? run + 1 : 1;
                    EXPECT_LE(run, 3) << where << " note " << i;
                    // Scale 15 never repeats a pitch at once, even with the flag off.
                    if (flags & 0x0002 || scale == 15) {
                        EXPECT_EQ(run, 1) << where << " note " << i;
                    }
                }
                EXPECT_EQ(TestSupport::ChainFault(*staff), "") << where;
            }
        }
    }
    // 15 scales, 200 seeds and two flag settings make 6000 melodies; more than 4500 must have been
    // checked. Without this, a composer that kept running out of tries would pass by being
    // skipped.
    EXPECT_GT(checked, 15 * 200 * 2 * 3 / 4);
}

TEST_F(ComposerFixture, MelodiesStartAndEndOnTheTonic)
{
    for (int scale = 1; scale <= 15; ++scale) {
        for (int seed = 1; seed <= 50; ++seed) {
            Seed(seed);
            Rewrite(RhythmInScale(scale));
            TireloComposer composer;
            MelodyDescription settings = Plain(MelodyDescription::kStartOnTonic | MelodyDescription::kEndOnTonic);
            composer.SetParameters(&settings);
            composer.ComposePitchesForRhythm(&song);
            const Melody melody = ReadMelody(*staff);
            // Reduced to a class below 54, because the first and last notes may be the tonic of
            // any octave.
            const int tonic = composer.tonic % 54;
            const std::string where = "scale " + std::to_string(scale) + " seed " + std::to_string(seed);
            EXPECT_EQ(melody.all.front() % 54, tonic) << where;
            EXPECT_EQ(melody.all.back() % 54, tonic) << where;
            // The rhythm ends with the tied pair "h~ h", so this is the first half of the last
            // chain. A tonic maps to itself in ClosingTonic, as 180 does in the table below, so
            // both halves must agree.
            const int before = melody.all[melody.all.size() - 2];
            EXPECT_EQ(melody.all.back(), Composer::ClosingTonic(tonic, before)) << where;
        }
    }
}

TEST(ClosingTonic, IsTheTonicNearestAboveOrJustBelow)
{
    struct Case {
        // tonic is a pitch class below 54, while before and closing are full pitches. For class 18
        // the candidates are 18, 72, 126, 180, 234, 288 and 342.
        int tonic, before, closing;
    } cases[] = {
        {18, 196, 180}, // the C above is 38 up: the one below
        {18, 208, 234}, // 26 up
        {18, 180, 180},
        {18, 207, 234}, // 27 up is not more than 27
        {18, 206, 180},
        {18, 370, 342}, // the C above would pass 375
        {18, 3, 18},
        {45, 40, 45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Composer::ClosingTonic(c.tonic, c.before), c.closing) << c.tonic << " after " << c.before;
}

TEST_F(ComposerFixture, AOneNoteMelodyEndsOnTheTonicOfItsOwnOctave)
{
    for (int seed = 1; seed <= 30; ++seed) {
        Seed(seed);
        // With one note there is no earlier pitch to close from, so the end rule has to move the
        // note from its own position.
        Rewrite("clef key 4/4 w |");
        TireloComposer composer;
        MelodyDescription settings = Plain(MelodyDescription::kEndOnTonic);
        composer.SetParameters(&settings);
        composer.ComposePitchesForRhythm(&song);
        const Melody melody = ReadMelody(*staff);
        ASSERT_EQ(melody.all.size(), 1u);
        // 180 is 3 * 54 + 18, so class 18 is C, the tonic of the script's plain key.
        EXPECT_EQ(melody.all[0] % 54, 18) << seed;
        // The end rule may leave the range, but not by more than half an octave: it goes up at
        // most 27, and a tonic 28 up is given up for the one 26 below.
        EXPECT_GE(melody.all[0], composer.lowPitch - 27) << seed;
        EXPECT_LE(melody.all[0], composer.highPitch + 27) << seed;
    }
}

TEST_F(ComposerFixture, TwelveToneMelodiesUseEveryClassBeforeRepeatingOne)
{
    int checked = 0;
    for (int scale : {1, 2, 5, 15}) {
        for (int seed = 1; seed <= 30; ++seed) {
            Seed(seed);
            // The eight added quarters bring the heads to 21, enough for a seven-note scale to go
            // round three times.
            Rewrite(RhythmInScale(scale) + " q q q q | q q q q |");
            TireloComposer composer;
            MelodyDescription settings = Plain(0x0004);
            composer.SetParameters(&settings);
            composer.ComposePitchesForRhythm(&song);
            std::set<int> classes;
            // The composer's pitch list ends at its first 0 or when the array is full. Only
            // pitches inside the range count, since a class with none there could never be used
            // and the round would not close.
            for (int i = 0; i < Composer::kScaleEntries && composer.pitches[i] != 0; ++i)
                if (composer.pitches[i] >= composer.lowPitch && composer.pitches[i] <= composer.highPitch)
                    classes.insert(composer.pitches[i] % 54);
            // A note that found no candidate within the tries breaks the rule.
            if (composer.notesAtTryLimit != 0)
                continue;
            // Skipped melodies add nothing here, so the total checked at the end shows that the
            // rule was really tried.
            ++checked;
            std::set<int> used;
            const Melody melody = ReadMelody(*staff);
            for (size_t i = 0; i < melody.heads.size(); ++i) {
                const int pitchClass = melody.heads[i] % 54;
                EXPECT_FALSE(used.count(pitchClass)) << "scale " << scale << " seed " << seed << " note " << i;
                used.insert(pitchClass);
                // A round is complete once every available class has been used. With seven
                // classes, heads 0 to 6 fill the set and head 7 may take any class again, even
                // that of head 6.
                if (used.size() == classes.size())
                    used.clear();
            }
        }
    }
    // Of the 4 * 30 = 120 melodies, more than 30 must have kept within the tries.
    EXPECT_GT(checked, 30);
}

TEST_F(ComposerFixture, MelodicMinorIsComposedAsNaturalMinor)
{
    for (int seed = 1; seed <= 30; ++seed) {
        Seed(seed);
        Rewrite(RhythmInScale(4));
        TireloComposer composer;
        MelodyDescription settings = Plain(0);
        composer.SetParameters(&settings);
        composer.ComposePitchesForRhythm(&song);
        KeyDefinition natural;
        // Scale 2 is the natural minor that scale 4 has to match, in its tonic as well as in its
        // notes.
        natural.scale = 2;
        const int tonic = GetKeyTonic(&natural);
        EXPECT_EQ(composer.tonic, tonic);
        std::set<int> classes;
        // Natural minor in pitch codes, with 8 for a whole step and 7 for a half step: 0, 8, 15,
        // 23, 31, 38, 46, and 8 more closes the octave at 54. The modulo wraps offsets that pass
        // the octave.
        for (int offset : {0, 8, 15, 23, 31, 38, 46})
            classes.insert((tonic + offset) % 54);
        for (int pitch : ReadMelody(*staff).all)
            EXPECT_TRUE(classes.count(pitch % 54)) << "seed " << seed << " pitch " << pitch;
    }
}

TEST_F(ComposerFixture, CustomAndOneNoteScalesNeverGivePitchZeroOrItsClass)
{
    struct Case {
        int scale;
        // Given as pitches, while classes holds them modulo 54: 57 becomes 3, and 180, 188, 196,
        // 211 become 18, 26, 34, 49. The rows with no custom pitches expect class 18 alone.
        std::vector<uint16_t> custom;
        std::set<int> classes; // empty: any class but 0
    } cases[] = {
        {17, {18, 26, 34, 49, 57}, {18, 26, 34, 49, 3}},
        {16, {}, {18}},
        {16, {196}, {196 % 54}},
        {17, {}, {18}},
        {18, {}, {18}},
        {18, {180, 188, 196, 211}, {18, 26, 34, 49}},
    };
    for (const Case& c : cases) {
        for (int seed = 1; seed <= 30; ++seed) {
            Seed(seed);
            Rewrite(RhythmInScale(c.scale));
            TireloComposer composer;
            MelodyDescription settings = Plain(MelodyDescription::kStartOnTonic | MelodyDescription::kEndOnTonic);
            // Unused places stay 0. These are the zeros that must not reach the staff as pitches,
            // which the test checks with the shortest lists too.
            uint16_t custom[12] = {};
            std::copy(c.custom.begin(), c.custom.end(), custom);
            settings.SetCustomPitches(custom);
            composer.SetParameters(&settings);
            // Set after SetParameters so that the row's scale is the one composed with, whatever
            // that call chose.
            composer.description.scale = static_cast<uint16_t>(c.scale);
            composer.ComposePitchesForRhythm(&song);
            const std::vector<int> pitches = ReadMelody(*staff).all;
            std::set<int> seen;
            for (int pitch : pitches) {
                EXPECT_NE(pitch, 0);
                EXPECT_NE(pitch % 54, 0) << "scale " << c.scale << " seed " << seed;
                EXPECT_TRUE(c.classes.count(pitch % 54)) << "scale " << c.scale << " pitch " << pitch;
                seen.insert(pitch);
            }
            // Five custom pitches must give some movement. A melody stuck on one of them would
            // pass the class checks above.
            if (c.scale == 17 && !c.custom.empty()) {
                EXPECT_GT(seen.size(), 1u) << "seed " << seed;
            }
        }
    }
}

TEST_F(ComposerFixture, SequenceValuesOutsideTheScaleGiveMiddleC)
{
    Rewrite(RhythmInScale(1));
    TireloComposer composer;
    MelodyDescription settings = Plain(0);
    composer.SetParameters(&settings);
    // A full composition first, so the scale's pitches are in place and only the sequence is wrong
    // when AssignPitches runs again.
    composer.ComposePitchesForRhythm(&song);
    for (int16_t outside : {int16_t{-7}, int16_t{90}, int16_t{331}}) {
        // Fills the whole sequence, so no note can find a usable value. -7 tries the negative
        // side, 90 and 331 the positive one.
        std::fill(std::begin(composer.sequence), std::end(composer.sequence), outside);
        composer.AssignPitches(&song);
        // AssignPitches rewrites the notes already on the staff, so the same rhythm serves for
        // each of the three values.
        for (int pitch : ReadMelody(*staff).all)
            EXPECT_EQ(pitch, 180) << outside;
    }
}

TEST_F(ComposerFixture, PlantedErrorsMoveAFewNotesAFewPositions)
{
    struct Case {
        uint16_t minErrors, maxErrors;
        // The limits after correction: a least count of 0 is raised to 1, and for {3, 1} the
        // larger least count gives way to the maximum of 1.
        int fewest, most;
    } cases[] = {{1, 3, 1, 3}, {2, 3, 2, 3}, {0, 3, 1, 3}, {3, 1, 1, 1}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        std::set<int> counts;
        for (int seed = 1; seed <= 60; ++seed) {
            Rewrite("clef key 4/4 q@180 q@196 q@211 q@227 | q@234 q@250 q@265 q@281 |");
            // Read before the errors go in, to show below that the notes keep their written pitch
            // codes.
            const std::vector<int> written = ReadMelody(*staff).all;
            TireloComposer composer;
            MelodyDescription settings = Plain(0);
            settings.minErrors = c.minErrors;
            settings.maxErrors = c.maxErrors;
            settings.maxErrorSize = 3;
            composer.SetParameters(&settings);
            // Seeded last, just before the call, so the count of draws covers InsertPitchErrors
            // alone.
            Seed(seed);
            composer.InsertPitchErrors(&song);
            // One draw for the count, three for each error.
            ASSERT_EQ((TestSupport::CountedDraws::Count() - 1) % 3, 0u);
            // Works the number of errors back from the draws: 7 draws are one for the count and 2
            // * 3 for the errors, so 2.
            const int count = static_cast<int>((TestSupport::CountedDraws::Count() - 1) / 3);
            counts.insert(count);
            EXPECT_GE(count, c.fewest) << c.minErrors << "," << c.maxErrors;
            EXPECT_LE(count, c.most) << c.minErrors << "," << c.maxErrors;
            int flagged = 0;
            size_t i = 0;
            for (StaffItem* note = staff->FirstNote(); note; note = note->GetNext()) {
                if (note->kind != kStaffItemNote)
                    continue;
                // The error goes into the alternate pitch and the written code stays, so the right
                // note is not lost. i counts notes only, matching the order of written.
                EXPECT_EQ(note->GetPitchCode(), written[i++]);
                // The two low bits with the value 1 mark a note that uses its alternate pitch; the
                // others are left out of the size check.
                if ((note->alternateBits & 3) != 1)
                    continue;
                ++flagged;
                // The wrong pitch is the one shown and played.
                const int shown = note->GetAlternatePitch();
                EXPECT_NE(shown, 0);
                EXPECT_EQ(note->GetPitch(), shown);
                // Three letter steps are at most three whole tones, one
                // more code for an accidental of the measure.
                EXPECT_NE(shown, note->GetPitchCode());
                EXPECT_LE(std::abs(shown - note->GetPitchCode()), 3 * 8 + 1);
            }
            EXPECT_GE(flagged, 1);
            // Fewer notes than errors may be flagged, because two errors can fall on the same
            // note.
            EXPECT_LE(flagged, count);
        }
        // With the limits checked above, this many different counts means that each one occurred:
        // {1, 3} must show 1, 2 and 3 within the 60 seeds.
        EXPECT_EQ(static_cast<int>(counts.size()), c.most - c.fewest + 1) << c.minErrors << "," << c.maxErrors;
    }
}

TEST_F(ComposerFixture, PlantedErrorsStayOnTheStaff)
{
    // A note at the top of the staff's positions moved further up is held
    // to the highest position, which has a pitch.
    for (int seed = 1; seed <= 40; ++seed) {
        Rewrite("clef key 4/4 q@373 q@3 q@373 q@3 |");
        TireloComposer composer;
        MelodyDescription settings = Plain(0);
        settings.minErrors = 3;
        settings.maxErrors = 3;
        // Far larger than the room on the staff, so moves from either the high or the low notes
        // run past an end.
        settings.maxErrorSize = 60;
        composer.SetParameters(&settings);
        Seed(seed);
        composer.InsertPitchErrors(&song);
        for (StaffItem* note = staff->FirstNote(); note; note = note->GetNext())
            if (note->kind == kStaffItemNote && (note->alternateBits & 3) == 1) {
                // An alternate pitch of 0 would mean that the move ended at a position without a
                // pitch.
                EXPECT_NE(note->GetAlternatePitch(), 0) << seed;
            }
    }
    // Nothing without notes or a size.
    Rewrite("clef key 4/4 -q -q |");
    TireloComposer composer;
    MelodyDescription settings = Plain(0);
    // Errors and size are both allowed here, so the lack of notes alone must stop the work.
    settings.maxErrors = 3;
    settings.maxErrorSize = 2;
    composer.SetParameters(&settings);
    Seed(1);
    composer.InsertPitchErrors(&song);
    // Not even the draw for the number of errors is made, so a staff of rests leaves the random
    // sequence where it was.
    EXPECT_EQ(TestSupport::CountedDraws::Count(), 0u);
}

TEST_F(ComposerFixture, OnlyAUniformRhythmOfTheVariedTablesIsComposedAgain)
{
    struct Case {
        const char* script;
        uint16_t rhythm;
        // Both things must hold: the rhythm setting is one that asks for variety, and all
        // durations are equal. Quarters alone are retried for 0x4001 but accepted for 4. A staff
        // with no notes counts as uniform.
        bool retry;
    } cases[] = {
        {"clef key 4/4 q q q q | q q q q |", 0x4001, true},
        {"clef key 4/4 q q q q | q q q q |", 4, false},
        {"clef key 4/4 q q q q | q q -q q |", 0x4001, true}, // a rest of the same value
        {"clef key 4/4 q q h | q q q q |", 0x4001, false},
        {"clef key 4/4 q q h | q q q q |", 501, false},
        {"clef key 4/4 e e e e e e e e |", 12, true},
        {"clef key 4/4", 0x4002, true},
        {"clef key 4/4", 8, false},
    };
    for (const Case& c : cases) {
        Rewrite(c.script);
        TireloComposer composer;
        MelodyDescription settings = Plain(0);
        settings.rhythm = c.rhythm;
        composer.SetParameters(&settings);
        EXPECT_EQ(composer.RhythmNeedsRetry(&song), c.retry) << c.script << " " << c.rhythm;
    }
    // A song with nothing in it asks for a retry even with a composer that was given no settings.
    Song empty;
    TireloComposer composer;
    EXPECT_TRUE(composer.RhythmNeedsRetry(&empty));
}

namespace {

// Composes eight measures on the fixture's staff and returns them as text. The text shows values,
// rests and ties but no pitches, so callers read those from the staff, before the next call
// rewrites it.
std::string ComposeSeeded(ComposerFixture& fixture, int seed)
{
    fixture.Rewrite("clef key 4/4");
    // After the rewrite, so the sequence and the count of draws begin with the composition.
    TestSupport::CountedDraws::Seed(seed);
    TireloComposer composer;
    MelodyDescription settings;
    settings.length = 8;
    // An empty mask offers nothing to pick from, so the scale is the one named on the next line.
    settings.allowedScales = 0;
    settings.scale = 1;
    settings.rhythm = 0x4002;
    settings.allowTies = 1;
    settings.allowRests = 1;
    settings.withChords = 0; // the melody alone: no progression draws
    settings.flags = MelodyDescription::kLengthInMeasures | MelodyDescription::kStartOnTonic |
                     MelodyDescription::kEndOnTonic;
    composer.SetParameters(&settings);
    composer.Compose(&fixture.song);
    return TestSupport::DescribeVoices(*fixture.staff);
}

} // namespace

TEST_F(ComposerFixture, OneSeedComposesOneMelody)
{
    const std::string first = ComposeSeeded(*this, 7);
    // Must be read now: the second ComposeSeeded writes over the same staff.
    const std::vector<int> pitches = TestSupport::NotePitches(*staff);
    EXPECT_EQ(ComposeSeeded(*this, 7), first);
    EXPECT_EQ(TestSupport::NotePitches(*staff), pitches);
    EXPECT_NE(ComposeSeeded(*this, 8), first);
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

TEST_F(ComposerFixture, ASeededEightMeasureMelodyIsTheOneWrittenDown)
{
    // Any change in the order or ranges of the draws changes this melody.
    ComposeSeeded(*this, 11);
    EXPECT_EQ(TestSupport::DescribeVoices(*staff),
              "clef key 4/4 e e e e -q q~ | e e -q e e q | e e -q -e e -e e | q. e q -e e | q -e e -e q. | "
              "-e q. -e e -q | q q q e e | -e q. -e q. |");
    // The script above has 30 notes, one for each entry here. The first is 234 and the last 180,
    // both class 18, the tonic. After 188 the tonic above is 46 up, more than 27, so the melody
    // closes on 180 below.
    EXPECT_EQ(TestSupport::NotePitches(*staff),
              (std::vector<int>{234, 227, 219, 227, 227, 227, 227, 234, 234, 219, 227, 227, 227, 234, 234,
                                242, 234, 242, 250, 234, 234, 234, 219, 219, 219, 227, 211, 219, 188, 180}));
    // Catches a change in the draws that happens to leave the notes alone, such as one extra draw
    // after the last of them.
    EXPECT_EQ(TestSupport::CountedDraws::Count(), 2014u);
}
