// Chord progressions walked from the transition tables, the harmonic rhythm,
// and melodies fitted to the chord symbols in force.

#include "generation/composer/Composer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/generation/composer/ComposerFixture.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::AddChordSymbol;
using TestSupport::ComposerFixture;

namespace {

// A chord symbol reduced to three numbers, so that whole progressions compare with ==. The copies
// stay usable after the song's own chords are replaced, which the tests that compose twice rely
// on.
struct Placed {
    int beat;
    int root;
    int type;
    bool operator==(const Placed&) const = default;
};

// Walks the linked list from its head, so the order is the song's own; a song without chord
// symbols gives an empty vector.
std::vector<Placed> ChordsOf(const Song& song)
{
    std::vector<Placed> out;
    for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        out.push_back({chord->GetBeat(), chord->GetRoot(), chord->GetType()});
    return out;
}

// The key with the scale and the tonic class asked for, among the standard
// signatures; the test fails when there is none.
KeyDefinition KeyWithTonic(int scale, int tonicClass)
{
    // Tries signatures 0 to 15 and returns the first whose tonic matches. When none does, the
    // failure is recorded without stopping the test, and the key comes back with signature 15, so
    // later checks may fail as well.
    KeyDefinition key;
    key.scale = static_cast<uint8_t>(scale);
    for (int signature = 0; signature < 16; ++signature) {
        key.keySignature = static_cast<uint8_t>(signature);
        if (GetKeyTonic(&key) == tonicClass)
            return key;
    }
    ADD_FAILURE() << "no key of scale " << scale << " on class " << tonicClass;
    return key;
}

// Pitch slots, the octave-free classes that chord roots are given in. The scripts' pitch numbers
// agree with them once whole octaves of 54 are taken away: 203 - 3 * 54 = 41 is F, 219 - 4 * 54 =
// 3 is A.
constexpr int kC = 18, kD = 26, kE = 34, kF = 41, kG = 49, kA = 3, kB = 11;

// Sets up a staff holding just the key and meter, checks that the key arrived, then composes with
// a fresh Composer and returns copies of the chords. Nothing carries over between calls except the
// song itself, which keeps the last progression for tests that read more than Placed holds.
struct ProgressionFixture : ComposerFixture {
    // A progression on the active staff's key and meter.
    std::vector<Placed> Progression(const KeyDefinition& key, const std::string& meter, int level, int length,
                                    uint16_t flags, int seed)
    {
        Rewrite("clef key:" + std::to_string(key.keySignature) + ":" + std::to_string(key.scale) + " " + meter + " q |");
        KeyDefinition active;
        // The key goes through the script as text and is read back here, because the tests work
        // out their expected roots from the key they passed in. A mismatch would make those
        // expectations meaningless.
        song.GetActiveKey(&active);
        EXPECT_EQ(active.scale, key.scale);
        EXPECT_EQ(GetKeyTonic(&active), GetKeyTonic(&key));
        // Seeding comes after the staff is rewritten and right before composing, so the
        // progression depends on the seed and the settings and not on draws taken earlier in the
        // test.
        Seed(seed);
        Composer composer;
        composer.description.harmonyLevel = static_cast<uint16_t>(level);
        composer.description.length = static_cast<uint16_t>(length);
        composer.description.flags = flags;
        composer.ComposeChordProgression(&song);
        return ChordsOf(song);
    }
};

// The placed chords that may follow a placed chord: its run of the
// consulted table read after the minor adjustments, the picked target
// adjusted and placed as the origin it leads to (transition 0's origin
// where it leads to none).
std::set<std::pair<int, int>> Successors(std::span<const Transition> table, int scale, ChordName placed)
{
    // Turns a placed chord into the name its transitions are listed under. In scale 2 the fifth
    // degree is placed as type 2 but listed as type 1; in scale 3 a chord on 7 reads the run of
    // {5, 1} and one on 3 the run of {1, 2}.
    auto lookup = [&](ChordName c) {
        if (scale == 2 && c.degree == 5)
            c.type = 1;
        if (scale == 3 && c.degree == 7)
            c = {5, 1};
        if (scale == 3 && c.degree == 3)
            c = {1, 2};
        return c;
    };
    // The way back for scale 2: a fifth degree found under type 1 is placed as type 2 again.
    // Without it the expected set would hold {5, 1}, which never matches the minor dominant in the
    // song.
    auto asPlaced = [&](ChordName c) {
        if (scale == 2 && c.degree == 5)
            c.type = 2;
        return c;
    };
    std::set<std::pair<int, int>> out;
    for (const Transition& t : table) {
        // Chords whose looked-up name is no origin in the table pass this test nowhere and end
        // with an empty set, so nothing but a repeat of the same chord is accepted after them.
        if (!(t.from == lookup(placed)))
            continue;
        // Traced for scale 2 and a target {5, 1}: it becomes {5, 2}, lookup makes it {5, 1} again,
        // and if the table has transitions from there, {5, 2} goes into the set.
        ChordName next = t.to;
        if (scale == 2 && next.degree == 5)
            next.type = 2;
        // As a target, degree 7 becomes the minor tonic just like degree 3, while as an origin it
        // is read as {5, 1}. The two adjustments differ on purpose of the walk being modelled, so
        // they can't be merged into one helper.
        if (scale == 3 && (next.degree == 3 || next.degree == 7))
            next = {1, 2};
        const ChordName key = lookup(next);
        // A target that starts no transition would leave the walk stuck, so the origin of entry 0
        // takes its place. Reading table[0] is valid here because the loop is already inside a
        // non-empty table.
        const bool leaves = std::any_of(table.begin(), table.end(), [&](const Transition& u) { return u.from == key; });
        const ChordName after = asPlaced(leaves ? key : table[0].from);
        out.insert({after.degree, after.type});
    }
    return out;
}

// Level 1 leaves out the transitions to and from the tables' seventh chords.
std::vector<Transition> Consulted(int scale, int level)
{
    // Scales in neither list, such as 13 and 14, read the major tables but stop at number 3: scale
    // 13 at level 4 uses table 3, where scale 1 uses table 4 and scale 9 uses table 7.
    const bool minor = scale == 2 || scale == 3 || scale == 4 || scale == 6 || scale == 8 || scale == 9 || scale == 10;
    const bool major = scale == 1 || scale == 5 || scale == 7 || scale == 11 || scale == 12 || scale == 15;
    if (level == 1) {
        const std::span<const Transition> table = minor ? ProgressionTable(5).first(24) : ProgressionTable(1);
        std::vector<Transition> triads;
        // Type 5 on either side drops the transition. Filtering the origins alone would still let
        // a triad lead to a seventh chord.
        for (const Transition& t : table)
            if (t.from.type != 5 && t.to.type != 5)
                triads.push_back(t);
        return triads;
    }
    const int number = minor ? (level == 2 ? 6 : 7) : major ? level : std::min(level, 3);
    // Taking first(59) needs a table of at least that many entries. The result is copied into a
    // vector, so both levels' branches return the same owning type.
    const std::span<const Transition> table = ProgressionTable(number).first(59);
    return {table.begin(), table.end()};
}

} // namespace

// Runs seven keys at four levels with three seeds, 84 progressions, and checks each neighbouring
// pair against Successors. The keys cover the minor list, the major list and, with scale 13,
// neither.
TEST_F(ProgressionFixture, EveryChordFollowsTheOneBeforeByATransitionOfTheConsultedTable)
{
    struct Case {
        int scale;
        int tonic;
    } keys[] = {{1, kC}, {2, kA}, {3, kA}, {9, kD}, {12, kG}, {5, kC}, {13, kA}};
    for (const Case& k : keys)
        for (int level = 1; level <= 4; ++level)
            for (int seed : {1, 7, 23}) {
                const KeyDefinition key = KeyWithTonic(k.scale, k.tonic);
                const std::vector<Placed> chords = Progression(key, "4/4", level, 12, 0x0400, seed);
                ASSERT_FALSE(chords.empty());
                const std::vector<Transition> table = Consulted(k.scale, level);
                // The placed chords as degrees: every degree whose root it is
                // (a pentatonic row stands on the tonic again past its fifth degree).
                auto degreesOf = [&](const Placed& p) {
                    // A root that stands on no degree gives an empty list. The pair then has no
                    // reading to try and fails below, so this also checks that the roots belong to
                    // the scale.
                    std::vector<ChordName> out;
                    for (int d = 1; d <= 7; ++d)
                        if (DegreeRoot(GetKeyTonic(&key), k.scale, d) == p.root)
                            out.push_back(ChordName{static_cast<int16_t>(d), static_cast<int16_t>(p.type)});
                    return out;
                };
                for (size_t i = 1; i < chords.size(); ++i) {
                    // One fitting combination of readings is enough, since a root and type alone
                    // don't tell which degree was meant. The same chord twice in a row is accepted
                    // without asking the table.
                    bool follows = false;
                    for (const ChordName& before : degreesOf(chords[i - 1]))
                        for (const ChordName& now : degreesOf(chords[i]))
                            follows = follows || now == before ||
                                      Successors(table, k.scale, before).count({now.degree, now.type}) != 0;
                    EXPECT_TRUE(follows) << "scale " << k.scale << " level " << level << " seed " << seed << " chord "
                                         << i << ": root " << chords[i - 1].root << "." << chords[i - 1].type
                                         << " then " << chords[i].root << "." << chords[i].type;
                }
            }
}

TEST_F(ProgressionFixture, ChordChangesFallAsTheHarmonicRhythmTablesGive)
{
    const KeyDefinition cMajor = KeyWithTonic(1, kC);
    for (int seed = 1; seed <= 6; ++seed) {
        const std::vector<Placed> triple = Progression(cMajor, "3/4", 1, 16, 0x0400, seed);
        ASSERT_FALSE(triple.empty());
        EXPECT_EQ(triple.front().beat, 1);
        for (size_t i = 1; i < triple.size(); ++i) {
            const int from = triple[i - 1].beat;
            const int step = triple[i].beat - from;
            // Beats with remainder 1 open a measure of three. Steps of 3 and 6 reach another first
            // beat, steps of 2 and 5 a third beat, from which the next change comes one beat
            // later: 1 + 5 = 6, then 7. A second beat is never reached.
            if (from % 3 == 1)
                EXPECT_TRUE(step == 2 || step == 3 || step == 5 || step == 6) << from << " + " << step;
            else
                EXPECT_EQ(step, 1) << from;
        }
        const std::vector<Placed> common = Progression(cMajor, "4/4", 1, 16, 0x0400, seed);
        for (size_t i = 1; i < common.size(); ++i) {
            const int from = common[i - 1].beat;
            const int step = common[i].beat - from;
            // Steps of 2 and 4 lead from an odd beat to an odd beat, so a progression that starts
            // on beat 1 stays on the first and third beats of its measures.
            if (from % 2 == 1)
                EXPECT_TRUE(step == 2 || step == 4) << from << " + " << step;
            else
                EXPECT_EQ(step, 1) << from;
        }
    }
}

TEST_F(ProgressionFixture, FourMeasuresAtLevelOneInCBeginAndEndOnC)
{
    for (int seed = 1; seed <= 8; ++seed) {
        // Here 0x0010 asks for a start on the tonic and 0x0008 for an end on it. The first chord
        // is compared whole, as it must stand on beat 1; the last one's beat varies with the
        // rhythm drawn, so its root and type are checked and its beat is just bounded.
        const std::vector<Placed> chords = Progression(KeyWithTonic(1, kC), "4/4", 1, 4, 0x0400 | 0x0010 | 0x0008, seed);
        ASSERT_FALSE(chords.empty());
        EXPECT_EQ(chords.front(), (Placed{1, kC, 1})) << seed;
        EXPECT_EQ(chords.back().root, kC) << seed;
        EXPECT_EQ(chords.back().type, 1) << seed;
        EXPECT_LT(chords.back().beat, 16) << "no change on the last beat";
    }
    // In a minor key the final tonic is minor.
    const std::vector<Placed> minor = Progression(KeyWithTonic(2, kA), "4/4", 2, 4, 0x0400 | 0x0010 | 0x0008, 3);
    ASSERT_FALSE(minor.empty());
    EXPECT_EQ(minor.front(), (Placed{1, kA, 2}));
    EXPECT_EQ(minor.back().root, kA);
    EXPECT_EQ(minor.back().type, 2);
}

// Guards against a walk that gets stuck at the dominant. Natural minor is tried at all four levels
// because its dominant is placed under another type than the tables list, so a lookup by the
// placed type would miss its transitions.
TEST_F(ProgressionFixture, LevelOneAndNaturalMinorGoOnPastTheFirstDominant)
{
    struct Case {
        int scale;
        int tonic;
        int level;
        int subdominant;
        int dominant;
    } cases[] = {
        {1, kC, 1, kF, kG},
        {2, kA, 1, kD, kE},
        {2, kA, 2, kD, kE},
        {2, kA, 3, kD, kE},
        {2, kA, 4, kD, kE},
    };
    for (const Case& c : cases)
        for (int seed : {2, 5}) {
            const std::vector<Placed> chords = Progression(KeyWithTonic(c.scale, c.tonic), "4/4", c.level, 30, 0x0400, seed);
            auto dominant = std::find_if(chords.begin(), chords.end(), [&](const Placed& p) { return p.root == c.dominant; });
            ASSERT_NE(dominant, chords.end()) << c.scale << " level " << c.level << " seed " << seed;
            // Collects the roots after the first dominant. Finding the dominant in it again means
            // the walk came back, and more than two roots means it isn't swinging between a pair.
            // The long progression gives it room for that.
            std::set<int> after;
            for (auto it = dominant + 1; it != chords.end(); ++it)
                after.insert(it->root);
            EXPECT_TRUE(after.count(c.subdominant)) << c.scale << " level " << c.level << " seed " << seed;
            EXPECT_TRUE(after.count(c.dominant)) << c.scale << " level " << c.level << " seed " << seed;
            EXPECT_GT(after.size(), 2u) << "the progression does not settle on one chord";
        }
}

TEST_F(ProgressionFixture, HarmonicMinorPlacesNoMediantOrLeadingToneChordAfterTheFirst)
{
    for (int level = 1; level <= 4; ++level)
        for (int seed = 1; seed <= 5; ++seed) {
            const std::vector<Placed> chords = Progression(KeyWithTonic(3, kA), "4/4", level, 20, 0x0400, seed);
            ASSERT_FALSE(chords.empty());
            // Starts at 1 because the opening chord is exempt. Comparing roots is enough: on A the
            // third degree is C, and the raised seventh is 3 + 47 = 50, one above G at 49.
            for (size_t i = 1; i < chords.size(); ++i) {
                EXPECT_NE(chords[i].root, kC) << "III, level " << level << " seed " << seed;
                EXPECT_NE(chords[i].root, PitchSlot(kA + 47)) << "VII, level " << level << " seed " << seed;
            }
        }
}

TEST_F(ProgressionFixture, RootsCountFromTheTonicAndFromCWhereTheKeyHasNone)
{
    // B Locrian: the tonic chord stands on B.
    const std::vector<Placed> locrian = Progression(KeyWithTonic(14, kB), "4/4", 2, 8, 0x0400 | 0x0010, 4);
    ASSERT_FALSE(locrian.empty());
    EXPECT_EQ(locrian.front().root, kB);
    const std::set<int> bLocrian = {kB, kC, kD, kE, kF, kG, kA};
    for (const Placed& p : locrian)
        EXPECT_TRUE(bLocrian.count(p.root)) << p.root;

    // An arbitrary scale names no tonic: its chords count from C on the
    // major row, never on class 0.
    KeyDefinition arbitrary;
    arbitrary.scale = 17;
    for (int level = 1; level <= 4; ++level) {
        // The level serves as the seed too, so each level walks with different draws.
        const std::vector<Placed> chords = Progression(arbitrary, "4/4", level, 8, 0x0400 | 0x0010 | 0x0008, level);
        ASSERT_FALSE(chords.empty());
        EXPECT_EQ(chords.front().root, kC);
        for (const Placed& p : chords) {
            EXPECT_NE(p.root, 0);
            EXPECT_TRUE((std::set<int>{kC, kD, kE, kF, kG, kA, kB}).count(p.root)) << p.root;
        }
    }
}

TEST_F(ProgressionFixture, ALengthBelowTwoBeatsMakesNoChord)
{
    // Rewriting the staff leaves chord symbols in place, as the fitting tests below rely on, so
    // the empty result also shows that composing clears the old symbols even when it makes none.
    AddChordSymbol(song, 3, kD, 2);
    // One beat, ending on the tonic: no chord, and none to end on.
    EXPECT_TRUE(Progression(KeyWithTonic(1, kC), "4/4", 1, 1, 0x0008, 1).empty());
}

TEST_F(ProgressionFixture, OneSeedGivesTheSameChordsTwice)
{
    const KeyDefinition key = KeyWithTonic(1, kC);
    const std::vector<Placed> first = Progression(key, "4/4", 3, 8, 0x0400, 11);
    // Names are gathered before the next call replaces the chords. Placed doesn't carry them, so
    // they need their own comparison.
    std::vector<std::wstring> names;
    for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        names.push_back(chord->displayName);
    EXPECT_EQ(Progression(key, "4/4", 3, 8, 0x0400, 11), first);
    std::vector<std::wstring> again;
    for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        again.push_back(chord->displayName);
    EXPECT_EQ(again, names);
    // Another seed has to give another result; otherwise the equality above would also hold for a
    // composer that ignored the draws.
    EXPECT_NE(Progression(key, "4/4", 3, 8, 0x0400, 12), first);
}

// ---- melodies fitted to the chord symbols ----------------------------------------

namespace {

// Rewrites the notes, fits them to the symbols already in the song and returns the pitches in
// order. Clef, key, meter and bar lines take no index, so fitted[1] is the second note. The scale
// is the melody setting, not the key's.
struct FitFixture : ComposerFixture {
    std::vector<int> Fit(const std::string& script, uint16_t flags = 0, uint16_t scale = 1)
    {
        Rewrite(script);
        Composer composer;
        composer.description.flags = flags;
        composer.description.scale = scale;
        composer.FitMelodyToChords(&song);
        return TestSupport::NotePitches(*staff);
    }
};

} // namespace

TEST_F(FitFixture, ChordTonesPassingAndNeighbourNotesStay)
{
    AddChordSymbol(song, 1, kC, 1);
    struct Case {
        const char* script;
        const char* why;
    } cases[] = {
        {"clef key 4/4 q@196 q@265 q@211 q@142 |", "thirds and fifths above the root, by leaps"},
        {"clef key 4/4 q@180 q@188 q@196 q@188 |", "a passing note and a neighbour note"},
        {"clef key 4/4 q@211 q@203 q@196 q@203 |", "a passing note down and a lower neighbour"},
    };
    for (const Case& c : cases) {
        Rewrite(c.script);
        // The expected pitches are read back from the staff instead of typed in, so the comparison
        // covers the fitting alone. Fit then writes the same script afresh.
        const std::vector<int> before = TestSupport::NotePitches(*staff);
        EXPECT_EQ(Fit(c.script), before) << c.why;
    }
}

TEST_F(FitFixture, ALeapedToNonChordToneMovesToAChordTone)
{
    AddChordSymbol(song, 1, kC, 1);
    // F reached by a leap from C, then a leap away: it clashes with E.
    const std::vector<int> fitted = Fit("clef key 4/4 q@180 q@203 q@180 q@180 |");
    EXPECT_NE(fitted[1], 203);
    // PitchSlot drops the octave, so E or G in any register passes, but a move to the root C
    // doesn't.
    EXPECT_TRUE(PitchSlot(fitted[1]) == kE || PitchSlot(fitted[1]) == kG) << fitted[1];
}

TEST_F(FitFixture, RepeatedResultsAreLimited)
{
    AddChordSymbol(song, 1, kC, 1);
    const std::string eightAs = "clef key 4/4 q@219 q@219 q@219 q@219 | q@219 q@219 q@219 q@219 |";
    // Counts notes, not repeats: a run of 4 is one note and three repeats, and 1 means no two
    // neighbours are equal. Bar lines don't break a run.
    auto longestRun = [](const std::vector<int>& pitches) {
        size_t best = 1, run = 1;
        for (size_t i = 1; i < pitches.size(); ++i) {
            run = pitches[i] == pitches[i - 1] ? run + 1 : 1;
            best = std::max(best, run);
        }
        return best;
    };
    const std::vector<int> plain = Fit(eightAs);
    EXPECT_LE(longestRun(plain), 4u) << "at most three repeats";
    // A is no tone of the C major chord, so leaving all eight notes alone would be no fit at all.
    EXPECT_NE(plain, std::vector<int>(8, 219));
    const std::vector<int> none = Fit(eightAs, MelodyDescription::kNoRepeatedPitches);
    EXPECT_EQ(longestRun(none), 1u) << "no repeat with the flag";
}

TEST_F(FitFixture, WholeToneAndFixedPitchMelodiesAndTheFirstNoteOnTheTonicStay)
{
    AddChordSymbol(song, 1, kC, 1);
    const std::string clashing = "clef key 4/4 q@219 q@180 q@219 q@180 |";
    Rewrite(clashing);
    const std::vector<int> before = TestSupport::NotePitches(*staff);
    EXPECT_EQ(Fit(clashing, 0, 7), before) << "whole tone";
    EXPECT_EQ(Fit(clashing, 0, 18), before) << "fixed pitch set";
    EXPECT_EQ(Fit(clashing, 0x0010)[0], 219) << "the first note stays with start on tonic";
    // The counter-check: with neither the flag nor an exempt scale the same first note moves, so
    // the results above come from those settings and not from a melody that fitted anyway.
    EXPECT_NE(Fit(clashing, 0)[0], 219);
}

TEST_F(FitFixture, FixedNotesStayAsEveryRepairLeavesThem)
{
    AddChordSymbol(song, 1, kC, 1);
    // F leaped to and from: a clash that moves unless the note is fixed.
    const std::string script = "clef key 4/4 q@180 q@203 q@180 q@180 |";
    for (const bool fixed : {false, true}) {
        Rewrite(script);
        StaffItem* f = staff->firstItem;
        // The note has to be found before fitting, while it still has its pitch; the pointer then
        // follows it through the change. Fit can't be used here, since it would rewrite the staff
        // and lose the fixed bit.
        while (f && f->GetPitch() != 203)
            f = f->GetNext();
        ASSERT_NE(f, nullptr);
        if (fixed)
            f->alternateBits |= kNoteFixed;
        Composer composer;
        composer.description.scale = 1;
        composer.FitMelodyToChords(&song);
        EXPECT_EQ(f->GetPitch() == 203, fixed) << (fixed ? "fixed" : "free");
    }
}

TEST_F(FitFixture, ATieChainKeepsOnePitch)
{
    AddChordSymbol(song, 1, kC, 1);
    const std::vector<int> fitted = Fit("clef key 4/4 q@180 h@203~ q@203 | q@180 |");
    // Both checks are needed: equal pitches alone would also hold if neither note had moved.
    EXPECT_NE(fitted[1], 203) << "the head moves";
    EXPECT_EQ(fitted[2], fitted[1]) << "its continuation keeps the tie";
}

TEST_F(FitFixture, NothingHappensWithoutChordSymbols)
{
    const std::string script = "clef key 4/4 q@219 q@180 q@219 q@180 |";
    Rewrite(script);
    const std::vector<int> before = TestSupport::NotePitches(*staff);
    // The same A over C moves in the tests above once a C chord is in force, so it is the missing
    // symbol that keeps it here.
    EXPECT_EQ(Fit(script), before);
}

// ---- melodies composed with chords ---------------------------------------------------

TEST_F(ComposerFixture, AMelodyWithChordsLeadsWithAProgressionThatDoesNotStay)
{
    TireloComposer composer;
    MelodyDescription settings;
    settings.length = 4;
    settings.allowedScales = 0;
    settings.scale = 1;
    settings.withChords = 1;
    composer.SetParameters(&settings);
    composer.Compose(&song);
    // With no symbols in the song, the progression that guides the melody is temporary, so an
    // empty chord list beside a staff with notes is the expected end.
    EXPECT_EQ(song.CountChords(), 0) << "the chords made for the melody go again";
    EXPECT_FALSE(TestSupport::NotePitches(*staff).empty());

    // Chord symbols already there stay, and the melody is fitted to them.
    Rewrite("clef key 4/4");
    AddChordSymbol(song, 1, kC, 1);
    AddChordSymbol(song, 5, kG, 1);
    // Reseeding and a second composer keep the first run's draws and state out of this one. The
    // count of 2 further down shows that existing symbols are neither removed nor added to.
    Seed(3);
    TireloComposer second;
    second.SetParameters(&settings);
    second.Compose(&song);
    EXPECT_EQ(song.CountChords(), 2);
    EXPECT_FALSE(TestSupport::NotePitches(*staff).empty());
}

TEST_F(ComposerFixture, ComposingWithChordsEndsWithChordsSuggestedForTheMelody)
{
    TireloComposer composer;
    MelodyDescription settings;
    settings.length = 4;
    settings.allowedScales = 0;
    settings.scale = 1;
    settings.harmonyLevel = 1;
    composer.SetParameters(&settings);
    composer.ComposeWithChords(&song);
    EXPECT_GT(TestSupport::NotePitches(*staff).size(), 3u);
    // Stops the test when there are no chords, as the loop below would otherwise pass without
    // checking anything. Unlike Compose with withChords set, this call leaves its chords in the
    // song.
    ASSERT_GT(song.CountChords(), 0);
    EXPECT_EQ(song.composingFlag, 1);
    for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        EXPECT_LT(chord->GetBeat(), song.timing.songLengthBeats) << "no chord of its own on the last beat";
}
