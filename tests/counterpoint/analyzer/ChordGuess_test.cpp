// Chord guessing without chord symbols: the root a leaping short note
// implies, and the chord of the pitches heard in a beat or half beat.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/chords/ChordIdentifier.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using namespace CantavoCore;
using AnalyzerTest::AnalyzerFixture;

namespace {

// Pitch codes count 54 to the octave, as kC5 - kC = 234 - 180 shows, and kG3 is kG - 54.
// Neighbouring codes are not equal semitones: kBflat and kB differ by 1, while C to D is 8 and C
// to E is 16. The expected numbers below rest on these distances.
constexpr int kG3 = 157, kC = 180, kD = 188, kE = 196, kF = 203, kG = 211, kA = 219, kBflat = 226,
              kB = 227, kC5 = 234;
// Ticks in a quarter note, which is one beat in the 4/4 scripts here. Beat 1 starts at tick 0, so
// its window ends at 15120 and a half-beat window is 7560 long.
constexpr uint32_t kQuarter = 15120;

int Class(int pitch) { return PitchSlot(pitch); }

// Holds what the guessing tests share: Voices writes the song, then Guess points an analyzer at it
// and asks. An analyzer carries state from one guess to the next (carriedRoot, guessValidUntil,
// guessRetried) and keeps a raw pointer to the song, so a test that replaces the song also makes a
// new analyzer.
class ChordGuessTest : public AnalyzerFixture {
protected:
    // One staff per pitch, each holding the given notes of that pitch.
    void Voices(const std::vector<std::string>& scripts) { Write(scripts); }

    // Runs one guess with a default key. The song pointer is set at each call because the
    // fixture's song may have been replaced since the last one.
    Analyzer::Guess Guess(Analyzer& analyzer, int beat = 1, int offset = 0)
    {
        analyzer.song = song.get();
        return analyzer.GuessChord(song.get(), KeyDefinition{}, beat, offset);
    }
};

TEST_F(ChordGuessTest, ATriadStruckTogetherIsItsRoot)
{
    Voices({"clef key 4/4 q@211 |", "clef key 4/4 q@196 |", "clef key 4/4 q@180 |"});
    Analyzer analyzer(nullptr);
    const Analyzer::Guess guess = Guess(analyzer);
    EXPECT_EQ(guess.root, Class(kC));
    EXPECT_EQ(guess.chordCode, 1);
    EXPECT_EQ(analyzer.guessValidUntil, kQuarter) << "the window's end";
    EXPECT_EQ(analyzer.scaleDegrees[0], Class(kC)) << "the tonic kept for the rules";
}

// All three pairs are 15 codes apart (211 - 196, 242 - 227, 203 - 188), so the interval alone
// cannot explain the different answers. What differs is where the pair lies in the key.
TEST_F(ChordGuessTest, ARootAndThirdAloneLeanOnTheKey)
{
    struct Row {
        const char* what;
        int upper;
        int lower;
        int root;
        int type;
    };
    const Row rows[] = {
        {"E and G: the mediant gives the tonic", kG, kE, Class(kC), 1},
        {"B and D: the leading note gives the dominant", kD + 54, kB, Class(kG), 1},
        {"D and F: stays on D", kF, kD, Class(kD), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        song = std::make_unique<Song>();
        Voices({"clef key 4/4 q@" + std::to_string(row.upper) + " |", "clef key 4/4 q@" + std::to_string(row.lower) + " |"});
        Analyzer analyzer(nullptr);
        const Analyzer::Guess guess = Guess(analyzer);
        EXPECT_EQ(guess.root, row.root);
        EXPECT_EQ(guess.chordCode, row.type);
    }
}

TEST_F(ChordGuessTest, FourHeldToneOfASeventhTieButStruckTogetherGiveTheLowerTriad)
{
    Voices({"clef key 4/4 w@227 |", "clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef key 4/4 w@180 |"});
    Analyzer analyzer(nullptr);
    // Stands in for the state an earlier guess on beat 1 would have left, so the guess on beat 2
    // starts where the first window ended.
    analyzer.guessValidUntil = kQuarter; // beat 2: every note sounds on from beat 1
    EXPECT_EQ(Guess(analyzer, 2).root, 0);

    song = std::make_unique<Song>();
    // The same four pitches, now starting inside the beat that is asked about. C E G and E G B
    // both fit them, and the expected root is that of the lower triad.
    Voices({"clef key 4/4 q@227 |", "clef key 4/4 q@211 |", "clef key 4/4 q@196 |", "clef key 4/4 q@180 |"});
    Analyzer struck(nullptr);
    EXPECT_EQ(Guess(struck).root, Class(kC));
}

TEST_F(ChordGuessTest, CrowdedWindowsGiveNoChord)
{
    // All six notes are one chord on a single staff, unlike the one-pitch staves of the other
    // tests.
    Voices({"clef key 4/4 q@180+188+196+203+211+219 |"});
    Analyzer analyzer(nullptr);
    Analyzer::Guess guess = Guess(analyzer);
    EXPECT_EQ(guess.root, 0) << "six classes in six voices";
    EXPECT_EQ(guess.chordCode, 0);

    song = std::make_unique<Song>();
    // Four staves of four sixteenths make sixteen notes but only two classes, C and D, since 126
    // and 134 are 180 and 188 an octave lower. Too many classes therefore cannot be the reason for
    // the 0.
    Voices({"clef key 4/4 s@180 s@188 s@180 s@188 |", "clef key 4/4 s@180 s@188 s@180 s@188 |",
            "clef key 4/4 s@180 s@188 s@180 s@188 |", "clef key 4/4 s@126 s@134 s@126 s@134 |"});
    Analyzer sixteen(nullptr);
    EXPECT_EQ(Guess(sixteen).root, 0) << "sixteen notes in one beat";
}

TEST_F(ChordGuessTest, AStruckTriadOverHeldNotesSwitchesToHalfBeats)
{
    Voices({"clef key 4/4 w@234 |", "clef key 4/4 q@211 q@211 h@211 |", "clef key 4/4 q@196 q@196 h@196 |",
            "clef key 4/4 q@180 q@180 h@180 |", "clef:bass key 4/4 w@157 |", "clef:bass key 4/4 w@126 |"});
    Analyzer analyzer(nullptr);
    analyzer.guessValidUntil = kQuarter;
    const Analyzer::Guess guess = Guess(analyzer, 2);
    EXPECT_EQ(guess.root, Class(kC));
    EXPECT_EQ(analyzer.guessRetried, 1);
    // Beat 2 runs from 15120 to 30240. Taking back half a beat, 7560, leaves 22680, so the next
    // guess can start in the middle of the beat.
    EXPECT_EQ(analyzer.guessValidUntil, kQuarter + kQuarter / 2) << "back half a beat from the window end";
}

// Each row gives the root carried from before and a single sounding note. An expected root of 0
// means that the note names no new root.
TEST_F(ChordGuessTest, ALoneNoteMovesTheRootOnlyByAStepFourthOrFifth)
{
    struct Row {
        const char* what;
        int carried;
        int pitch;
        int root;
    };
    // Taken modulo 54, C is 18, D is 26 and F is 41, so C to D rises 8 and C to F rises 23. G is
    // 49 and A is 3, so that step comes out as -46 instead of 8 and is not taken as a step.
    const Row rows[] = {
        {"C to D", Class(kC), kD, Class(kD)},
        {"G to A wraps past the range end", Class(kG), kA, 0},
        {"on the carried root itself", Class(kC), kC, 0},
        {"C to F", Class(kC), kF, Class(kF)},
        {"nothing carried", 0, kA, Class(kA)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        song = std::make_unique<Song>();
        Voices({"clef key 4/4 q@" + std::to_string(row.pitch) + " |"});
        Analyzer analyzer(nullptr);
        analyzer.carriedRoot = static_cast<uint16_t>(row.carried);
        EXPECT_EQ(Guess(analyzer).root, row.root);
    }
}

TEST_F(ChordGuessTest, APreviousBeatBeforeTheStartIsCollectedFromTickZero)
{
    Voices({"clef key 4/4 e@211 e@211 h. |", "clef key 4/4 e@196 e@196 h. |"});
    Analyzer analyzer(nullptr);
    // Set in advance so that the first window ends at 7560 and not at 15120, which the last check
    // relies on.
    analyzer.guessRetried = 1; // half-beat windows
    const Analyzer::Guess guess = Guess(analyzer, 1, 1);
    EXPECT_EQ(guess.root, Class(kC)) << "few classes before: the mediant gives the tonic";
    EXPECT_EQ(analyzer.guessValidUntil, kQuarter / 2) << "the earlier window leaves the window end as it was";
}

TEST_F(ChordGuessTest, LeapsOutOfRapidAccentedNotesNameTheRoot)
{
    struct Row {
        const char* what;
        int to;
        int root;
    };
    // The upper notes lie 16, 23, 31, 39 and 46 codes above C. Thirds, fifths and sevenths are
    // built upward from their root, so the lower note is named; a fourth or sixth is such an
    // interval inverted, so the higher one is.
    const Row rows[] = {
        {"a third: the lower", kE, Class(kC)},      {"a fourth: the higher", kF, Class(kF)},
        {"a fifth: the lower", kG, Class(kC)},      {"a sixth: the higher", kA, Class(kA)},
        {"a minor seventh: the lower", kBflat, Class(kC)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        song = std::make_unique<Song>();
        Voices({"clef key 4/4 s@180 s@" + std::to_string(row.to) + " e@180 h. |"});
        Analyzer analyzer(nullptr);
        const auto slices = Slices(analyzer);
        ASSERT_FALSE(slices.empty());
        EXPECT_EQ(analyzer.FindRootFromLeaps(&slices[0]), row.root);
        // Each sixteenth lasts 3780 ticks, so the second one ends at 7560.
        EXPECT_EQ(analyzer.guessValidUntil, kQuarter / 2) << "after the rapid next note";
    }
}

TEST_F(ChordGuessTest, AnEighthIsRapidOnlyWhenHalfABeatCounts)
{
    Voices({"clef key 4/4 e@180 e@196 h. |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    EXPECT_EQ(analyzer.FindRootFromLeaps(&slices[0]), 0);
    EXPECT_EQ(analyzer.guessValidUntil, 0u);
    // The analyzer and slices are the same as before, so bit 4 of this word is what turns the
    // answer from no root to C.
    analyzer.workingWords[Analyzer::kRhythmicExceptions] |= 1u << 4;
    EXPECT_EQ(analyzer.FindRootFromLeaps(&slices[0]), Class(kC));
    EXPECT_EQ(analyzer.guessValidUntil, kQuarter) << "the next eighth is rapid too: past its end";
}

TEST_F(ChordGuessTest, TheChainOfThirdsHoldsEachLetterOnce)
{
    // C comes in twice an octave apart, to show that a letter's entries merge in one slot: the
    // totals add up (16 + 8 = 24), the later entry gives last (8), and the flags combine (0x10 and
    // 0x20 give 0x30).
    Analyzer::SoundingPitchEntry entries[32] = {};
    entries[0] = {kC, 16, 0x10};
    entries[1] = {kC5, 8, 0x20};
    entries[2] = {kG3, 4, 0};
    Analyzer::ThirdChainSlot slots[7];
    Analyzer::BuildThirdChain(entries, slots);
    EXPECT_EQ(slots[1].pitchClass, Class(kC));
    EXPECT_EQ(slots[1].total, 24);
    EXPECT_EQ(slots[1].last, 8);
    EXPECT_EQ(slots[1].flags, 0x30);
    EXPECT_EQ(slots[3].pitchClass, Class(kG));
    EXPECT_EQ(slots[0].pitchClass, 0);
}

// Builds each triad in four voices and compares two independent answers: the guess from the
// written song and ChordIdentifier's root for the same pitches.
TEST_F(ChordGuessTest, EveryTriadOfEveryMajorAndHarmonicMinorKeyIsNamedByItsRoot)
{
    int triads = 0;
    for (int scaleCode : {int{kScaleMajor}, int{kScaleHarmonicMinor}})
        for (int signature : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) {
            KeyDefinition key;
            key.scale = static_cast<uint8_t>(scaleCode);
            key.keySignature = static_cast<uint8_t>(signature);
            // Only the tonic is set here; FillScaleFromTonic builds the other degrees on it. The
            // loop below reads indexes 0 to 6, hence the check for at least seven.
            uint16_t scale[12] = {static_cast<uint16_t>(GetKeyTonic(&key))};
            ASSERT_GE(FillScaleFromTonic(key.scale, scale), 7);
            for (int degree = 0; degree < 7; ++degree) {
                const int root = PitchSlot(scale[degree]);
                const int third = PitchSlot(scale[(degree + 2) % 7]);
                const int fifth = PitchSlot(scale[(degree + 4) % 7]);
                // Gives the lowest pitch of a class strictly above another pitch, so no two voices
                // share a pitch. For C major the bass is 18 + 108 = 126, then G at 157, C at 180
                // and E at 196.
                auto above = [](int pitch, int cls) {
                    int p = cls;
                    while (p <= pitch)
                        p += kPitchCodesPerOctave;
                    return p;
                };
                const int bass = root + 2 * kPitchCodesPerOctave;
                const int tenor = above(bass, fifth);
                const int alto = above(tenor, root);
                const int soprano = above(alto, third);
                // Adding an octave before the remainder keeps the distance positive when the fifth
                // wraps: G to D is 26 - 49 + 54 = 31, a perfect fifth. One code more, 32, is the
                // augmented fifth.
                if ((fifth - root + kPitchCodesPerOctave) % kPitchCodesPerOctave == 32)
                    continue; // the augmented triad is none of the three
                SCOPED_TRACE("scale " + std::to_string(scaleCode) + " signature " + std::to_string(signature) +
                             " degree " + std::to_string(degree + 1));
                song = std::make_unique<Song>();
                const std::string head = "clef key:" + std::to_string(signature) + ":" + std::to_string(scaleCode) + " 4/4 q@";
                Voices({head + std::to_string(soprano) + " |", head + std::to_string(alto) + " |",
                        head + std::to_string(tenor) + " |", head + std::to_string(bass) + " |"});
                Analyzer analyzer(nullptr);
                analyzer.song = song.get();
                // Called directly because the Guess helper passes a default key, while here the
                // key must match the signature and scale written in the script.
                const Analyzer::Guess guess = analyzer.GuessChord(song.get(), key, 1, 0);
                // Ordered from the bass up, the reverse of the staves; the two places left over
                // stay 0.
                uint16_t pitches[6] = {static_cast<uint16_t>(bass), static_cast<uint16_t>(tenor),
                                       static_cast<uint16_t>(alto), static_cast<uint16_t>(soprano)};
                ChordIdentifier* identifier = analyzer.GetChordIdentifier();
                identifier->IdentifyWithoutDescription(pitches);
                EXPECT_EQ(guess.root, PitchSlot(identifier->GetRoot()));
                const int thirdSize = (third - root + kPitchCodesPerOctave) % kPitchCodesPerOctave;
                // The code follows the third alone: 16 codes, a major third, gives 1 and anything
                // else 2, so diminished triads are expected as 2 as well.
                EXPECT_EQ(guess.chordCode, thirdSize == 16 ? 1 : 2);
                ++triads;
            }
        }
    // Guards against passing with nothing tested, should the loops skip every triad.
    EXPECT_GT(triads, 0);
}

TEST_F(ChordGuessTest, AChoralePhraseWithoutSymbolsGetsTheRootsAStudentNames)
{
    // I IV V I | vi ii V I in C, one chord a beat, root position.
    Voices({"clef key 4/4 q@234 q@234 q@227 q@234 | q@234 q@242 q@227 q@234 |",
            "clef key 4/4 q@196 q@203 q@188 q@196 | q@180 q@203 q@188 q@196 |",
            "clef key 4/4 q@157 q@165 q@157 q@157 | q@142 q@165 q@157 q@180 |",
            "clef:bass key 4/4 q@126 q@149 q@103 q@126 | q@111 q@134 q@103 q@126 |"});
    Analyzer analyzer(nullptr);
    // Prepare alone must fill sliceChords; no guess is asked for by hand.
    analyzer.Prepare(song.get());
    const int roots[] = {kC, kF, kG, kC, kA, kD, kG, kC};
    const int types[] = {1, 1, 1, 1, 2, 2, 1, 1};
    // Beats 1 to 8 are read at indexes 1 to 8, so nine entries are needed.
    ASSERT_GE(analyzer.sliceChords.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(analyzer.sliceChords[i + 1].root, Class(roots[i]));
        EXPECT_EQ(analyzer.sliceChords[i + 1].chordType, types[i]);
    }
}

TEST_F(ChordGuessTest, ThePreviousHarmonyContinuesPastOneForeignNote)
{
    Analyzer analyzer(nullptr);
    analyzer.carriedRoot = static_cast<uint16_t>(Class(kC));
    // The function gets a bare pointer without a count, so the few entries given are copied into a
    // full table of 32 whose rest is zero.
    auto entries = [](std::initializer_list<Analyzer::SoundingPitchEntry> list) {
        std::vector<Analyzer::SoundingPitchEntry> table(32);
        std::copy(list.begin(), list.end(), table.begin());
        return table;
    };
    EXPECT_TRUE(analyzer.IsPreviousHarmonyContinuing(0, entries({{kC, 16, 0}, {kE, 16, 0}, {kG, 16, 0}, {kD, 8, 0}}).data()))
        << "one passing D among C, E and G";
    // A is the only foreign note, just as D was above, and has the same length of 8. Its distance
    // from the root, 39 codes against 8, makes the difference.
    EXPECT_FALSE(analyzer.IsPreviousHarmonyContinuing(0, entries({{kC, 16, 0}, {kE, 16, 0}, {kA, 8, 0}}).data()))
        << "a sixth above the root does not pass";
    EXPECT_FALSE(analyzer.IsPreviousHarmonyContinuing(0, entries({{kC, 16, 0}, {kD, 8, 0}, {kF, 8, 0}}).data()))
        << "two foreign notes";
    EXPECT_TRUE(analyzer.IsPreviousHarmonyContinuing(0, entries({{kC, 16, 0}, {kBflat, 16, 0}, {kD, 8, 0}}).data()))
        << "a minor seventh belongs to the previous chord; D is the one foreign note";
    // A fresh note that the new root cannot explain but the previous one can.
    EXPECT_TRUE(analyzer.IsPreviousHarmonyContinuing(Class(kG), entries({{kE, 16, 0x180}, {kG, 16, 0}}).data()));
    // The flags differ from the case before only in bit 0x20, which is enough to turn the answer
    // round.
    EXPECT_FALSE(analyzer.IsPreviousHarmonyContinuing(Class(kG), entries({{kE, 16, 0x1A0}, {kG, 16, 0}}).data()))
        << "left by step";
    // With no carried root there is no previous harmony to continue, even for the fresh E that was
    // accepted above.
    analyzer.carriedRoot = 0;
    EXPECT_FALSE(analyzer.IsPreviousHarmonyContinuing(Class(kG), entries({{kE, 16, 0x180}}).data()));
}

} // namespace
