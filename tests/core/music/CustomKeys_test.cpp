#include "core/music/CustomKeys.h"

#include "core/music/KeyArithmetic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace CustomKeys;

namespace {

constexpr int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6;

KeyDefinition Working(uint16_t mask, uint16_t tonic = 18)
{
    KeyDefinition key;
    key.scale = 1;
    key.keySignature = kCustomKeySignature;
    key.customKeySignature = mask;
    key.customKeyTonic = tonic;
    return key;
}

} // namespace

TEST(CustomKeys, ChoicesOfTheEditorGiveTheirKeys)
{
    struct Case {
        uint16_t mask;
        int tonicLetter;
        uint8_t scale, signature;
        uint16_t tonic;
    };
    const Case cases[] = {
        {0x0000, A, kScaleNaturalMinor, 0, 3},     // A minor
        {0x0410, E, kScaleDorian, 2, 34},          // F sharp and C sharp on E
        {0x0208, G, kScaleNaturalMinor, 10, 49},   // B flat and E flat on G
        {0x2AAA, C, kScaleMajor, 15, 17},          // seven flats on C flat
        {0x0000, C, kScaleMajor, 0, 18},
        {0x0410, D, kScaleMajor, 2, 26},
        {0x0008, B, kScaleLydian, 9, 10},          // B flat Lydian under one flat? degree 4 of F
        {0x1555, G, kScaleMixolydian, 7, 50},      // G sharp, degree 5 of C sharp major
        {0x0400, B, kScalePhrygian, 1, 11},
    };
    for (const Case& c : cases) {
        const KeyDefinition key = ApplyCustomKey(Working(c.mask), c.tonicLetter);
        EXPECT_EQ(key.scale, c.scale) << std::hex << c.mask << " " << c.tonicLetter;
        EXPECT_EQ(key.keySignature, c.signature) << std::hex << c.mask << " " << c.tonicLetter;
        EXPECT_EQ(key.customKeyTonic, c.tonic) << std::hex << c.mask << " " << c.tonicLetter;
        EXPECT_EQ(key.customKeySignature, c.mask);
    }
}

TEST(CustomKeys, AnythingElseStaysCustom)
{
    struct Case {
        uint16_t mask;
        int tonicLetter;
        uint16_t tonic; // before
    };
    const Case cases[] = {
        {0x0400, F, 18},  // F sharp alone on F sharp: degree 7
        {0x0010, C, 18},  // C sharp without F sharp
        {0x0408, C, 18},  // F sharp and B flat
        {0x0408, G, 18},
        {0x0000, B, 18},  // degree 7 of C
        {0x1450, D, 18},  // D sharp under four sharps: degree 7 of E
        {0x0000, -1, 16}, // C double flat, no radio on
        {0x0000, -1, 20}, // C double sharp
    };
    for (const Case& c : cases) {
        const KeyDefinition key = ApplyCustomKey(Working(c.mask, c.tonic), c.tonicLetter);
        EXPECT_EQ(key.keySignature, kCustomKeySignature) << std::hex << c.mask << " " << c.tonicLetter;
        EXPECT_EQ(key.customKeySignature, c.mask);
    }
    EXPECT_EQ(ApplyCustomKey(Working(0x0010), C).customKeySignature, 0x0010);
    EXPECT_EQ(ApplyCustomKey(Working(0x1450), D).customKeyTonic, 27);
    EXPECT_EQ(ApplyCustomKey(Working(0x0000, 16), -1).customKeyTonic, 16);
}

TEST(CustomKeys, WithNoTonicChosenTheKeysTonicStays)
{
    // The stored C natural under no accidentals: C major.
    const KeyDefinition key = ApplyCustomKey(Working(0, 18), -1);
    EXPECT_EQ(key.scale, kScaleMajor);
    EXPECT_EQ(key.keySignature, 0);
    EXPECT_EQ(key.customKeyTonic, 18);
}

TEST(CustomKeys, ApplyingTwiceGivesTheSameKey)
{
    for (uint16_t mask : {0x0000, 0x0410, 0x0010, 0x2AAA})
        for (int letter = A; letter <= G; ++letter) {
            const KeyDefinition once = ApplyCustomKey(Working(mask), letter);
            EXPECT_EQ(ApplyCustomKey(once, letter), once) << mask << " " << letter;
        }
}

TEST(CustomKeys, StandardSignaturesAndTheirMasksAgree)
{
    EXPECT_EQ(StandardSignatureMask(0), 0);
    EXPECT_EQ(StandardSignatureMask(2), 0x0410);
    EXPECT_EQ(StandardSignatureMask(10), 0x0208);
    EXPECT_EQ(StandardSignatureMask(15), 0x2AAA);
    EXPECT_EQ(StandardSignatureMask(8), 0);
    EXPECT_EQ(StandardSignatureMask(32), 0);
    // Each standard key's own mask and tonic are recognised as that key.
    for (int signature : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) {
        KeyDefinition standard;
        standard.scale = kScaleMajor;
        standard.keySignature = static_cast<uint8_t>(signature);
        const int tonic = GetKeyTonic(&standard);
        const int letter = LetterOfTonicCode(tonic);
        ASSERT_GE(letter, 0) << signature;
        const KeyDefinition key = ApplyCustomKey(Working(StandardSignatureMask(signature)), letter);
        EXPECT_EQ(key.keySignature, signature);
        EXPECT_EQ(key.scale, kScaleMajor);
        EXPECT_EQ(key.customKeyTonic, tonic);
    }
}

// ---- LilyPond's key signatures as the outside judge ----------------------------------------------

namespace {

struct OracleKey {
    uint8_t scale;
    int tonicLetter;
    uint16_t mask;
    uint8_t signature;
};

// LilyPond's accidentals of \key t \<mode> for every spelled tonic, or none
// when it cannot be run here.
std::optional<std::vector<OracleKey>> LilyPondKeys()
{
    const std::string dir = ::testing::TempDir();
    const std::string source = dir + "/melvane_keys.ly";
    {
        std::ofstream out(source);
        out << R"(\version "2.24.0"
#(for-each (lambda (m)
  (for-each (lambda (step)
    (for-each (lambda (alt)
      (let* ((t (ly:make-pitch 0 step alt))
             (k (filter (lambda (p) (not (zero? (cdr p)))) (ly:music-property (key t (cdr m)) 'pitch-alist))))
        (format #t "KEY ~a ~a ~a~{ ~a:~a~}\n" (car m) step (* 2 alt)
          (append-map (lambda (p) (list (car p) (* 2 (cdr p)))) k))))
     (list -1/2 0 1/2)))
   (iota 7)))
 (list (cons 1 major) (cons 2 minor) (cons 9 dorian) (cons 10 phrygian) (cons 11 lydian) (cons 12 mixolydian)))
)";
    }
    const std::string command = "cd '" + dir + "' && lilypond -s melvane_keys.ly 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    if (pclose(pipe) != 0)
        return std::nullopt;
    std::vector<OracleKey> keys;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string tag;
        int scale = 0, step = 0, alteration = 0;
        if (!(words >> tag >> scale >> step >> alteration) || tag != "KEY")
            continue;
        // LilyPond counts steps from C; the letters here count from A.
        auto letterOf = [](int s) { return (s + 2) % 7; };
        uint16_t mask = 0;
        int sharps = 0, flats = 0;
        bool beyond = false;
        std::string pair;
        while (words >> pair) {
            const int s = std::stoi(pair.substr(0, pair.find(':')));
            const int a = std::stoi(pair.substr(pair.find(':') + 1));
            if (a == 1) {
                mask = WithChoice(mask, letterOf(s), Choice::Sharp);
                ++sharps;
            } else if (a == -1) {
                mask = WithChoice(mask, letterOf(s), Choice::Flat);
                ++flats;
            } else {
                beyond = true; // a double sharp or flat
            }
        }
        // The tonic's own accidental must be the signature's for the letter.
        const int tonicLetter = letterOf(step);
        const Choice own = alteration > 0 ? Choice::Sharp : alteration < 0 ? Choice::Flat : Choice::Natural;
        if (beyond || ChoiceOfLetter(mask, tonicLetter) != own)
            continue;
        keys.push_back({static_cast<uint8_t>(scale), tonicLetter, mask,
                        static_cast<uint8_t>(sharps > 0 ? sharps : flats > 0 ? 8 + flats : 0)});
    }
    return keys;
}

} // namespace

TEST(CustomKeys, TheSixModesAreRecognisedAsLilyPondSpellsThem)
{
    const std::optional<std::vector<OracleKey>> oracle = LilyPondKeys();
    if (!oracle)
        GTEST_SKIP() << "lilypond is not installed";
    // 15 signatures, each with its six modes.
    ASSERT_EQ(oracle->size(), 90u);
    std::map<std::pair<uint16_t, int>, OracleKey> expected;
    for (const OracleKey& key : *oracle)
        expected[{key.mask, key.tonicLetter}] = key;
    // Every mask the grid can make, with every tonic letter.
    int standard = 0;
    for (int code = 0; code < 2187; ++code) {
        uint16_t mask = 0;
        for (int letter = 0, rest = code; letter < kLetterCount; ++letter, rest /= 3)
            mask = WithChoice(mask, letter, static_cast<Choice>(rest % 3));
        for (int letter = 0; letter < kLetterCount; ++letter) {
            const KeyDefinition key = ApplyCustomKey(Working(mask), letter);
            const auto found = expected.find({mask, letter});
            if (found == expected.end()) {
                EXPECT_EQ(key.keySignature, kCustomKeySignature) << std::hex << mask << " " << letter;
                continue;
            }
            ++standard;
            EXPECT_EQ(key.scale, found->second.scale) << std::hex << mask << " " << letter;
            EXPECT_EQ(key.keySignature, found->second.signature) << std::hex << mask << " " << letter;
        }
    }
    EXPECT_EQ(standard, 90);
}
