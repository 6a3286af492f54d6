// The staff transforms checked against LilyPond: real transposition by
// every semitone count and offered spelling from the tonic of every major
// key (\transpose), tonal transposition by scale steps (\modalTranspose),
// and the real and tonal inversions (\inversion, \modalInversion) of
// diatonic melodies. LilyPond only prints the pitches; nothing is engraved.

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/TranspositionRules.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kSignatures[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};

// LilyPond's name of a pitch code: "fisis'" for F double sharp above middle C.
std::string LyPitch(int code)
{
    const int slot = PitchSlot(code);
    const int letter = LetterOfSlot(slot); // A 0 ... G 6
    const int octave = code / kPitchCodesPerOctave - (letter <= 1 ? 4 : 3);
    std::string name(1, "abcdefg"[letter]);
    static const char* const kAccidentals[] = {"eses", "es", "", "is", "isis"};
    name += kAccidentals[AccidentalOffsetOfSlot(slot) + 2];
    const int marks = octave + 1;
    name += std::string(marks > 0 ? marks : 0, '\'') + std::string(marks < 0 ? -marks : 0, ',');
    return name;
}

// A pitch code from LilyPond's (octave notename alteration).
int FromLy(int octave, int notename, const std::string& alteration)
{
    const int letter = (notename + 2) % 7;
    // Alterations count whole tones: "1/2" is a sharp, "-1" a double flat.
    int semitones = 0;
    if (alteration != "0") {
        const bool half = alteration.find("/2") != std::string::npos;
        const int n = std::stoi(alteration);
        semitones = half ? n : 2 * n;
    }
    const int index = octave + (letter <= 1 ? 4 : 3);
    return index * kPitchCodesPerOctave + NaturalSlotOfLetter(letter) + semitones;
}

std::string LyMusic(const std::vector<int>& pitches)
{
    std::string music = "{";
    for (int pitch : pitches)
        music += " " + LyPitch(pitch);
    return music + " }";
}

std::string LyScale(const KeyDefinition& key)
{
    std::vector<int> scale;
    const int tonic = GetKeyTonic(&key) + 3 * kPitchCodesPerOctave;
    for (int degree = 0; degree < 7; ++degree)
        scale.push_back(StepsUpInKey(tonic, &key, degree));
    return LyMusic(scale);
}

struct Case {
    std::string name;
    std::string expression; // LilyPond music
    std::vector<int> ours;
};

struct Oracle : TestSupport::StaffFixture {
    std::vector<Case> cases;

    std::vector<int> Run(int signature, const std::vector<int>& melody, const std::function<void(Staff&)>& transform)
    {
        staff->ClearItems();
        staff->hasSelection = 0;
        staff->key = KeyDefinition{};
        std::string script = "clef key:" + std::to_string(signature) + " 4/4";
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
        if (!TestSupport::HasTool("lilypond"))
            GTEST_SKIP() << "lilypond is not installed";
        const std::string folder = TestSupport::MakeTemporaryFolder("melvane-lilypond");
        std::ofstream ly(folder + "cases.ly");
        ly << "\\version \"2.24.0\"\n"
              "#(define (show music)\n"
              "   (for-each (lambda (m)\n"
              "     (let ((p (ly:music-property m 'pitch)))\n"
              "       (display (list (ly:pitch-octave p) (ly:pitch-notename p) (ly:pitch-alteration p)))\n"
              "       (newline)))\n"
              "     (extract-named-music music 'NoteEvent)))\n";
        for (const Case& c : cases)
            ly << "#(begin (display \"case\") (newline))\n#(show #{ " << c.expression << " #})\n";
        ly.close();
        const TestSupport::ToolRun run =
            TestSupport::RunTool("cd '" + folder + "' && lilypond -s cases.ly 2>&1");
        ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
        std::istringstream lines(run.output);
        std::string line;
        std::vector<std::vector<int>> results;
        while (std::getline(lines, line)) {
            if (line == "case") {
                results.emplace_back();
            } else if (!line.empty() && line.front() == '(' && !results.empty()) {
                std::istringstream fields(line.substr(1, line.size() - 2));
                int octave = 0;
                int notename = 0;
                std::string alteration;
                fields >> octave >> notename >> alteration;
                results.back().push_back(FromLy(octave, notename, alteration));
            }
        }
        ASSERT_EQ(results.size(), cases.size()) << run.output.substr(0, 2000);
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(cases[i].ours, results[i]) << cases[i].name << ": " << cases[i].expression;
    }
};

// A diatonic melody from the tonic of octave index 3, with one chromatic
// note (the raised fourth degree) for the real transposition.
std::vector<int> MelodyIn(const KeyDefinition& key, bool chromatic)
{
    const int tonic = GetKeyTonic(&key) + 3 * kPitchCodesPerOctave;
    std::vector<int> melody;
    for (int degree : {0, 2, 1, 4, 3, 6, 7, 5})
        melody.push_back(StepsUpInKey(tonic, &key, degree));
    if (chromatic)
        melody.push_back(TransposeSpelled(StepsUpInKey(tonic, &key, 3), 1));
    return melody;
}

KeyDefinition MajorKey(int signature)
{
    KeyDefinition key;
    key.keySignature = static_cast<uint8_t>(signature);
    return key;
}

} // namespace

TEST_F(Oracle, RealTranspositionMatchesTranspose)
{
    for (int signature : kSignatures) {
        const KeyDefinition key = MajorKey(signature);
        const std::vector<int> melody = MelodyIn(key, true);
        for (int semitones = 1; semitones <= 12; ++semitones) {
            for (bool down : {false, true}) {
                for (bool right : {false, true}) {
                    TranspositionRules rules(TranspositionRules::Target::Key);
                    rules.semitones = semitones;
                    rules.down = down;
                    std::vector<int> ours = Run(signature, melody, [&](Staff& s) {
                        rules.Calculate(s.GetReferencePitch(), &s, key);
                        if (right)
                            rules.ChooseRight();
                        rules.Calculate(s.GetReferencePitch(), &s, key);
                        StaffTransformChoice choice;
                        choice.realTransposition = true;
                        ApplyStaffTransforms(s, rules, choice);
                    });
                    if (right && !rules.BothSpellings())
                        continue;
                    const int target = melody.front() + rules.Interval();
                    cases.push_back({std::to_string(signature) + (down ? " down " : " up ") + std::to_string(semitones),
                                     "\\transpose " + LyPitch(melody.front()) + " " + LyPitch(target) + " " +
                                         LyMusic(melody),
                                     ours});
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
        const std::vector<int> melody = MelodyIn(key, false);
        const std::string scale = LyScale(key);
        const std::string first = LyPitch(melody.front());
        for (int steps = 1; steps <= 7; ++steps) {
            for (bool down : {false, true}) {
                const int target = down ? StepsDownInKey(melody.front(), &key, steps)
                                        : StepsUpInKey(melody.front(), &key, steps);
                std::vector<int> ours = Run(signature, melody, [&](Staff& s) { s.TransposeNotes(down ? -steps : steps); });
                cases.push_back({std::to_string(signature) + " tonal " + std::to_string(down ? -steps : steps),
                                 "\\modalTranspose " + first + " " + LyPitch(target) + " " + scale + " " +
                                     LyMusic(melody),
                                 ours});
            }
        }
        cases.push_back({std::to_string(signature) + " real inversion",
                         "\\inversion " + first + " " + first + " " + LyMusic(melody),
                         Run(signature, melody, [](Staff& s) { s.InvertMelodyExact(); })});
        cases.push_back({std::to_string(signature) + " tonal inversion",
                         "\\modalInversion " + first + " " + first + " " + scale + " " + LyMusic(melody),
                         Run(signature, melody, [](Staff& s) { s.InvertMelody(); })});
    }
    Check();
}
