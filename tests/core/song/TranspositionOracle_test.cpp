// The staff transforms checked against LilyPond: real transposition by
// every semitone count and offered spelling from the tonic of every major
// and minor key, notes and key signature (\transpose of the music with its
// \key), tonal transposition by scale steps (\modalTranspose), and the
// real and tonal inversions (\inversion, \modalInversion) of diatonic
// melodies. LilyPond only prints the pitches and keys; nothing is engraved.

#include "core/items/StaffItem.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/TranspositionRules.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/SpelledPitchModel.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;
namespace PM = TestSupport::PitchModel;

namespace {

// Code 8 is left out: with flats numbered 8 + n it would mean zero flats, a second name for the
// empty signature 0.
constexpr int kSignatures[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};

// LilyPond's name of a pitch code: "fisis'" for F double sharp above middle C.
std::string LyPitch(int code) { return PM::LilyPond(*PM::FromCode(code)); }

// A pitch code from LilyPond's (octave notename alteration).
int FromLy(int octave, int notename, const std::string& alteration)
{
    // LilyPond counts note names from C = 0, the letters here from A = 0, so C becomes 2, A (5)
    // becomes 0 and B (6) becomes 1.
    const int letter = (notename + 2) % 7;
    // Alterations count whole tones: "1/2" is a sharp, "-1" a double flat.
    int semitones = 0;
    if (alteration != "0") {
        const bool half = alteration.find("/2") != std::string::npos;
        // stoi stops at the slash, so "-1/2" yields -1, which is already the count of semitones; a
        // whole number such as "-1" has to be doubled to -2.
        const int n = std::stoi(alteration);
        semitones = half ? n : 2 * n;
    }
    // LilyPond's octave turns over at C and octave 0 starts at middle C, while the octave index of
    // a pitch code turns over at A. A and B therefore belong to the next index: c' is in index 3,
    // but a' in index 4.
    const int index = octave + (letter <= 1 ? 4 : 3);
    // Within a letter one semitone is one code, so middle C (octave 0, name 0) gives 3 * 54 + 18 =
    // 180 and its sharp 181.
    return index * 54 + PM::kNaturalSlot[letter] + semitones;
}

// The pitches are written as absolute ones, each with its own octave mark. Every code must spell a
// real pitch, because LyPitch dereferences the result of FromCode without a test.
std::string LyMusic(const std::vector<int>& pitches)
{
    std::string music = "{";
    for (int pitch : pitches)
        music += " " + LyPitch(pitch);
    return music + " }";
}

// The scale argument of the modal functions: seven degrees upward from the tonic, without
// repeating the octave.
std::string LyScale(const KeyDefinition& key)
{
    std::vector<int> scale;
    const int tonic = GetKeyTonic(&key) + 3 * kPitchCodesPerOctave;
    for (int degree = 0; degree < 7; ++degree)
        scale.push_back(StepsUpInKey(tonic, &key, degree));
    return LyMusic(scale);
}

// A key signature as LilyPond gives it: the number of sharps or flats of
// its pitch list, as the program numbers signatures (8 + n for n flats);
// -1 for a list with a double accidental, which no signature can show.
constexpr int kNoSignature = -1;

// Our side of a comparison is computed when the case is added; LilyPond's side is only known once
// Check has run.
struct Case {
    std::string name;
    std::string expression; // LilyPond music
    std::vector<int> ours;
    int ourSignature = kNoSignature; // checked when the music has a \key
};

// A test first collects all its cases and then calls Check once. GoogleTest builds a new fixture
// for each test, so the list starts out empty.
struct Oracle : TestSupport::StaffFixture {
    std::vector<Case> cases;

    std::vector<int> Run(int signature, int scale, const std::vector<int>& melody,
                         const std::function<void(Staff&)>& transform)
    {
        // The same staff serves every run, so items, selection and key of the previous run must go
        // first; a selection left behind would confine some transforms to the selected notes.
        staff->ClearItems();
        staff->hasSelection = 0;
        staff->key = KeyDefinition{};
        // A C minor melody starting on middle C, for example, becomes "clef key:11:2 4/4 q@180
        // ...", the numbers after "key:" being signature and scale.
        std::string script = "clef key:" + std::to_string(signature) + ":" + std::to_string(scale) + " 4/4";
        for (int pitch : melody)
            script += " q@" + std::to_string(pitch);
        TestSupport::WriteScore(*staff, script);
        staff->Reformat();
        transform(*staff);
        return TestSupport::NotePitches(*staff);
    }

    // Runs every case through one LilyPond and compares.
    void Check()
    {
        // The skip returns from Check alone, not from the test that called it, which is why the
        // tests call Check as their last step.
        if (!TestSupport::HasTool("lilypond"))
            GTEST_SKIP() << "lilypond is not installed";
        const TestSupport::TemporaryFolder temporary("melvane-lilypond");
        // The file name is appended directly, so the path has to end in a separator.
        const std::string& folder = temporary.Path();
        std::ofstream ly(folder + "cases.ly");
        // The Scheme function prints one line for each event, in musical order: "(key 2 0 0)" for
        // D major, counting sharps, flats and double accidentals, and "(0 0 1/2)" for the C sharp
        // above middle C, giving octave, note name and alteration.
        ly << "\\version \"2.24.0\"\n"
              "#(define (count-of test alist) (length (filter (lambda (e) (test (cdr e))) alist)))\n"
              "#(define (show music)\n"
              "   (for-each (lambda (m)\n"
              "     (if (eq? (ly:music-property m 'name) 'KeyChangeEvent)\n"
              "       (let ((alist (ly:music-property m 'pitch-alist)))\n"
              "         (display (list 'key (count-of (lambda (a) (> a 0)) alist) (count-of (lambda (a) (< a 0)) alist)\n"
              "                        (count-of (lambda (a) (> (abs a) 1/2)) alist)))\n"
              "         (newline))\n"
              "       (let ((p (ly:music-property m 'pitch)))\n"
              "         (display (list (ly:pitch-octave p) (ly:pitch-notename p) (ly:pitch-alteration p)))\n"
              "         (newline))))\n"
              "     (extract-named-music music '(KeyChangeEvent NoteEvent))))\n";
        // The "case" line printed before each expression lets the reader below assign the
        // following lines to the right case, even if one prints no notes.
        for (const Case& c : cases)
            ly << "#(begin (display \"case\") (newline))\n#(show #{ " << c.expression << " #})\n";
        // The stream lives until the end of the function, so without closing it here LilyPond
        // could read a file whose end is still in the buffer.
        ly.close();
        // Errors are merged into the output so that the assertion below can show them; the reader
        // passes over lines it does not recognise.
        const TestSupport::ToolRun run =
            TestSupport::RunTool("cd '" + folder + "' && lilypond -s cases.ly 2>&1");
        ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
        std::istringstream lines(run.output);
        std::string line;
        std::vector<std::vector<int>> results;
        std::vector<int> signatures;
        while (std::getline(lines, line)) {
            if (line == "case") {
                results.emplace_back();
                signatures.push_back(kNoSignature);
            } else if (line.rfind("(key ", 0) == 0 && !results.empty()) {
                // Dropping "(key " and the closing bracket leaves "2 0 0". This branch has to come
                // before the one for notes, since key lines begin with a bracket too.
                std::istringstream fields(line.substr(5, line.size() - 6));
                int sharps = 0;
                int flats = 0;
                int doubles = 0;
                fields >> sharps >> flats >> doubles;
                // A double accidental overrides the counts: a key with one has no signature,
                // however many sharps or flats are listed. Three flats give 8 + 3 = 11.
                signatures.back() = doubles > 0 ? kNoSignature : sharps > 0 ? sharps : flats > 0 ? 8 + flats : 0;
            } else if (!line.empty() && line.front() == '(' && !results.empty()) {
                std::istringstream fields(line.substr(1, line.size() - 2));
                int octave = 0;
                int notename = 0;
                // The alteration is read as text because it may be a fraction, which an integer
                // read would cut at the slash.
                std::string alteration;
                fields >> octave >> notename >> alteration;
                results.back().push_back(FromLy(octave, notename, alteration));
            }
        }
        // Cases and results are paired by index, so a differing count has to stop the comparison.
        ASSERT_EQ(results.size(), cases.size()) << run.output.substr(0, 2000);
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(cases[i].ours, results[i]) << cases[i].name << ": " << cases[i].expression;
            // Only the real transpositions contain a \key. The tonal ones and the inversions leave
            // both signatures at kNoSignature and are compared by their notes alone.
            if (cases[i].expression.find("\\key") != std::string::npos) {
                EXPECT_NE(signatures[i], kNoSignature) << cases[i].name << ": no signature shows the key";
                EXPECT_EQ(cases[i].ourSignature, signatures[i]) << cases[i].name << ": " << cases[i].expression;
            }
        }
    }
};

// A diatonic melody from the tonic of octave index 3.
std::vector<int> MelodyIn(const KeyDefinition& key)
{
    const int tonic = GetKeyTonic(&key) + 3 * kPitchCodesPerOctave;
    std::vector<int> melody;
    // All seven degrees and the octave occur once, with leaps and steps in both directions; the
    // tonic comes first because the tests use the first note as reference and pivot.
    for (int degree : {0, 2, 1, 4, 3, 6, 7, 5})
        melody.push_back(StepsUpInKey(tonic, &key, degree));
    return melody;
}

// The scale stays at the default of KeyDefinition, which has to agree with the kScaleMajor that
// the test passes to Run.
KeyDefinition MajorKey(int signature)
{
    KeyDefinition key;
    key.keySignature = static_cast<uint8_t>(signature);
    return key;
}

} // namespace

// Every major and minor key, each count up and down, with each spelling the
// panel offers: LilyPond transposes the music with its key by the interval
// from the tonic to that spelling, the number of semitones away.
TEST_F(Oracle, RealTranspositionMatchesTranspose)
{
    for (bool minor : {false, true}) {
        for (int fifths = -7; fifths <= 7; ++fifths) {
            // A minor tonic lies three fifths above that of the major key with the same signature:
            // with fifths = 0 the tonics are C and A. The signature below therefore comes from
            // fifths alone.
            const PM::Spelled tonic = PM::OnLineOfFifths(fifths + (minor ? 3 : 0), 3);
            const int signature = PM::SignatureCode(fifths);
            const KeyDefinition key{static_cast<uint8_t>(minor ? kScaleNaturalMinor : kScaleMajor),
                                    static_cast<uint8_t>(signature), 0, 0};
            std::vector<int> melody;
            for (int degree : {0, 2, 1, 4, 3, 6, 7, 5})
                melody.push_back(PM::ToCode(PM::Degree(tonic, minor, degree)));
            // The fourth degree raised by a semitone on the same letter, F sharp in C major, adds
            // a note that the signature does not supply.
            melody.push_back(PM::ToCode(PM::Move(PM::Degree(tonic, minor, 3), 0, 1)));
            const std::string lyKey = "\\key " + PM::LilyPond(tonic) + (minor ? " \\minor " : " \\major ");
            for (int semitones = 1; semitones <= 12; ++semitones) {
                for (bool down : {false, true}) {
                    for (bool right : {false, true}) {
                        // The rules are declared outside the lambda because the chosen spelling is
                        // still needed after Run to build LilyPond's target.
                        TranspositionRules rules(TranspositionRules::Target::Key);
                        rules.semitones = semitones;
                        rules.down = down;
                        int written = kNoSignature;
                        std::vector<int> ours = Run(signature, key.scale, melody, [&](Staff& s) {
                            // The first calculation finds the spellings, and only then can the
                            // right one be chosen; the second brings the results in line with that
                            // choice.
                            rules.Calculate(s.GetReferencePitch(), &s, key);
                            if (right)
                                rules.ChooseRight();
                            rules.Calculate(s.GetReferencePitch(), &s, key);
                            StaffTransformChoice choice;
                            choice.realTransposition = true;
                            ApplyStaffTransforms(s, rules, choice);
                            KeyDefinition moved{0, 0, 0, 0};
                            if (StaffItem* item = s.FindKeyItemAt(1))
                                item->GetKey(&moved);
                            written = moved.keySignature;
                        });
                        // Whether there are two spellings is known only after Run has calculated,
                        // so a run without a second one is discarded here.
                        if (right && !rules.BothSpellings())
                            continue;
                        // The chosen slot names a pitch class without an octave; the signed
                        // semitone count settles which one is meant. From middle C, slot 18 with
                        // 12 up is the C above, with 12 down the C below.
                        const auto target = PM::SpelledAt(tonic, rules.Chosen(), down ? -semitones : semitones);
                        ASSERT_TRUE(target.has_value()) << rules.Chosen();
                        // C up to D flat reads "\transpose c' des' { \key c' \major { ... } }", so
                        // the key is transposed along with the notes.
                        cases.push_back({PM::LilyPond(tonic) + (minor ? " minor" : " major") + (down ? " down " : " up ") +
                                             std::to_string(semitones) + " to " + PM::LilyPond(*target),
                                         "\\transpose " + PM::LilyPond(tonic) + " " + PM::LilyPond(*target) + " { " +
                                             lyKey + LyMusic(melody) + " }",
                                         ours, written});
                    }
                }
            }
        }
    }
    Check();
}

TEST_F(Oracle, TonalTranspositionAndInversionsMatchModalFunctions)
{
    for (int signature : kSignatures) {
        const KeyDefinition key = MajorKey(signature);
        const std::vector<int> melody = MelodyIn(key);
        const std::string scale = LyScale(key);
        const std::string first = LyPitch(melody.front());
        for (int steps = 1; steps <= 7; ++steps) {
            for (bool down : {false, true}) {
                // LilyPond takes the distance as a pair of pitches rather than a count: two steps
                // up in C major become c' and e'.
                const int target = down ? StepsDownInKey(melody.front(), &key, steps)
                                        : StepsUpInKey(melody.front(), &key, steps);
                std::vector<int> ours = Run(signature, kScaleMajor, melody, [&](Staff& s) { s.TransposeNotes(down ? -steps : steps); });
                cases.push_back({std::to_string(signature) + " tonal " + std::to_string(down ? -steps : steps),
                                 "\\modalTranspose " + first + " " + LyPitch(target) + " " + scale + " " +
                                     LyMusic(melody),
                                 ours});
            }
        }
        // Giving the same pitch as pivot and as its destination keeps the first note in place. The
        // exact mirror keeps semitones, so in C major the E above middle C becomes the A flat
        // below it.
        cases.push_back({std::to_string(signature) + " real inversion",
                         "\\inversion " + first + " " + first + " " + LyMusic(melody),
                         Run(signature, kScaleMajor, melody, [](Staff& s) { s.InvertMelodyExact(); })});
        // The tonal mirror counts scale steps instead: that E, two steps up, becomes the A two
        // steps down.
        cases.push_back({std::to_string(signature) + " tonal inversion",
                         "\\modalInversion " + first + " " + first + " " + scale + " " + LyMusic(melody),
                         Run(signature, kScaleMajor, melody, [](Staff& s) { s.InvertMelody(); })});
    }
    Check();
}
