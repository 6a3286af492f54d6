#pragma once
// The rows written over Fux's Dorian cantus firmus D F E D G F A G F E D
// and in the manner of his figures (Gradus ad Parnassum, 1725), to be
// analysed under the preset of their species: what he writes and is no
// fault, faults planted into his figures, the rules he bends, and the
// species rhythms. Each row is written in 2/2 or 4/4 or, where "{M}"
// stands for the meter, in either; the tests of the rows and the test that
// reads every row again in the other meter share them.

#include "counterpoint/style/CounterpointStyle.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace FuxRows {

using CantavoCore::CounterpointPreset;

// A note by staff (from the top) and place among that staff's notes, with
// a code reported at its beat.
struct At {
    int staff;
    int note;
    uint32_t code;
};

// The meter is written "{M}" in the scripts.
inline std::string InMeter(std::string script, const std::string& meter)
{
    for (size_t at; (at = script.find("{M}")) != std::string::npos;)
        script.replace(at, 3, meter);
    return script;
}

inline const char* const kMeters[] = {"2/2", "4/4"};

// D F E D G F A G F E D in the bass and in the alto.
inline const std::string kCantusLow =
    "lock clef:bass key {M} w@134 | w@149 | w@142 | w@134 | w@157 | w@149 | w@165 | w@157 | w@149 | w@142 | w@134 |";
inline const std::string kCantusHigh =
    "lock clef key {M} w@188 | w@203 | w@196 | w@188 | w@211 | w@203 | w@219 | w@211 | w@203 | w@196 | w@188 |";

// ---- rows read for codes absent and present ----------------------------------------------

// Codes the row must not give anywhere, and codes it gives at given notes.
struct ReadingRow {
    const char* what;
    CounterpointPreset preset;
    std::vector<std::string> staves; // already in their meter
    std::vector<uint32_t> absent;
    std::vector<At> present = {};
    uint32_t addedIndependenceRules = 0; // rule bits of word 8 switched on besides the preset's
};

// What used to be reported against Fux.
inline const std::vector<ReadingRow> kMisfires = {
    {"the raised leading tone rising to the final", CounterpointPreset::kFirstSpecies,
     {"clef key 2/2 w@188 | w@181 | w@188 |", "lock clef:bass key 2/2 w@134 | w@142 | w@134 |"}, {148}},
    {"a passing fourth on the second half, 2/2", CounterpointPreset::kSecondSpecies,
     {"clef:bass key 2/2 h@149 h@157 | w@165 |", "lock clef:bass key 2/2 w@134 | w@149 |"}, {71}},
    {"the same passing fourth on beat 3 of 4/4", CounterpointPreset::kSecondSpecies,
     {"clef:bass key 4/4 h@149 h@157 | w@165 |", "lock clef:bass key 4/4 w@134 | w@149 |"}, {71}},
    {"a leap into a fifth over a held cantus", CounterpointPreset::kSecondSpecies,
     {"clef key 2/2 h@165 h@180 | h@149 h@165 |", "lock clef:bass key 2/2 w@149 | w@134 |"}, {173, 174}},
    {"the same with the cantus stepping", CounterpointPreset::kSecondSpecies,
     {"clef key 2/2 h@173 h@180 | h@149 h@165 |", "lock clef:bass key 2/2 w@142 | w@134 |"}, {173, 174}},
    {"a fifth, an octave, a third: the notes a fifth apart never meet again", CounterpointPreset::kSecondSpecies,
     {"clef key 2/2 h@180 h@157 | h@165 h@188 | w@173 |", "lock clef:bass key 2/2 w@142 | w@134 | w@157 |"},
     {37, 162, 163}},
    {"three voices opening on D-F-A", CounterpointPreset::kFirstSpecies,
     {"clef key 2/2 w@165 | w@188 |", "clef:bass key 2/2 w@149 | w@165 |", "lock clef:bass key 2/2 w@134 | w@134 |"},
     {108, 170, 171}},
    {"three voices opening on D-F-D", CounterpointPreset::kFirstSpecies,
     {"clef key 2/2 w@188 | w@188 |", "clef:bass key 2/2 w@149 | w@165 |", "lock clef:bass key 2/2 w@134 | w@134 |"},
     {108, 170, 171}},
};

// Perfect intervals an accent apart, counted in the species' halves: in
// 4/4 as in 2/2 the accent is the measure's first half. Octaves D-D on one
// downbeat and B-B on the next, the upper voice passing through C on the
// second half: a seventh over the cantus; a consonant F there is the
// control.
inline const std::string kOctavesThroughASeventh = "clef key 4/4 h@188 h@180 | w@173 | w@196 |";
inline const std::string kOctavesThroughATenth = "clef key 4/4 h@188 h@203 | w@173 | w@196 |";
inline const std::string kOctavesCantus = "lock clef:bass key 4/4 w@134 | w@119 | w@126 |";
// A fifth A over D, then B in the counterpoint's next half and E in the
// cantus's next measure, with the rule of fifths to the next beat switched
// on; C on the second quarter is no beat of the species. Reported where
// the second fifth is complete, at the counterpoint's B over E.
inline const std::vector<std::string> kFifthsToTheNextBeat = {
    "clef:bass key 4/4 q@165 q@180 q@173 q@157 | w@173 | w@188 |", "lock clef:bass key 4/4 w@134 | w@142 | w@134 |"};

inline const std::vector<ReadingRow> kAccentParallels = {
    {"octaves on adjacent downbeats through a seventh, third species", CounterpointPreset::kThirdSpecies,
     {kOctavesThroughASeventh, kOctavesCantus}, {}, {{0, 2, 43}}},
    {"the same, fourth species", CounterpointPreset::kFourthSpecies,
     {kOctavesThroughASeventh, kOctavesCantus}, {}, {{0, 2, 43}}},
    {"the same, fifth species", CounterpointPreset::kFifthSpecies,
     {kOctavesThroughASeventh, kOctavesCantus}, {}, {{0, 2, 43}}},
    {"octaves on adjacent downbeats through a tenth, third species", CounterpointPreset::kThirdSpecies,
     {kOctavesThroughATenth, kOctavesCantus}, {43}},
    {"the same, fourth species", CounterpointPreset::kFourthSpecies, {kOctavesThroughATenth, kOctavesCantus}, {43}},
    {"the same, fifth species", CounterpointPreset::kFifthSpecies, {kOctavesThroughATenth, kOctavesCantus}, {43}},
    {"fifths to the next beat of the species", CounterpointPreset::kThirdSpecies, kFifthsToTheNextBeat, {},
     {{0, 4, 39}}, 1u << 1},
};

// A third, then a fifth reached in similar motion, the upper voice by step,
// in two voices and with a third voice between them.
inline const std::vector<std::string> kDirectFifthTwoVoices = {"clef key 2/2 w@165 | w@157 |",
                                                              "lock clef:bass key 2/2 w@149 | w@126 |"};
inline const std::vector<std::string> kDirectFifthThreeVoices = {
    kDirectFifthTwoVoices[0], "clef:bass key 2/2 w@149 | w@142 |", kDirectFifthTwoVoices[1]};

// Three voices of which one enters on the second half: the piece has three
// voices from its first sonority on.
inline const std::vector<ReadingRow> kLateEntries = {
    {"a middle voice entering on the second half over an opening third", CounterpointPreset::kFourthSpecies,
     {"clef key 2/2 w@203 | w@196 | w@188 |", "clef key 2/2 -h h@165~ | h@165 h@165 | w@165 |",
      "lock clef:bass key 2/2 w@134 | w@142 | w@134 |"},
     {108}},
    {"the same middle voice struck on the downbeat", CounterpointPreset::kFourthSpecies,
     {"clef key 2/2 w@203 | w@196 | w@188 |", "clef key 2/2 h@165 h@165~ | h@165 h@165 | w@165 |",
      "lock clef:bass key 2/2 w@134 | w@142 | w@134 |"},
     {108}},
    {"a bass entering on the second half, the outer voices stepping into a fifth", CounterpointPreset::kFourthSpecies,
     {"clef:bass key 2/2 w@149 | w@180 | w@180 |", "clef:bass key 2/2 -h h@149~ | h@149 h@142 | w@149 |",
      "lock clef key 2/2 w@203 | w@211 | w@219 |"},
     {50}},
    {"the same bass struck on beat 1", CounterpointPreset::kFourthSpecies,
     {"clef:bass key 2/2 w@149 | w@180 | w@180 |", "clef:bass key 2/2 h@149 h@149~ | h@149 h@142 | w@149 |",
      "lock clef key 2/2 w@203 | w@211 | w@219 |"},
     {50}},
};

// A tie continues its note: the continuation is no note of its own.
inline const std::vector<ReadingRow> kTiedNotes = {
    {"G struck twice, the second held over the bar", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 q@219 q@211 h@211~ | h@211 h@204 | w@211 |", "lock clef key 2/2 w@180 | w@165 | w@157 |"},
     {18}},
    {"G struck three times", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 q@219 q@211 h@211 | h@211 h@204 | w@211 |", "lock clef key 2/2 w@180 | w@165 | w@157 |"},
     {},
     {{0, 3, 18}}},
    {"G struck twice, held over the bar, then struck again", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 q@219 q@211 h@211~ | h@211 h@211 | w@204 |", "lock clef key 2/2 w@180 | w@165 | w@157 |"},
     {},
     {{0, 4, 18}}},
    // After a large leap into a tie, the note after the tie turns the line.
    {"an octave down into a tie, back up a fifth", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@219 h@165~ | h@165 h@196 | w@180 |", "lock clef:bass key 2/2 w@126 | w@111 | w@126 |"},
     {9, 159}},
    {"the same octave without the tie", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@219 h@165 | w@196 | w@180 |", "lock clef:bass key 2/2 w@126 | w@111 | w@126 |"},
     {9, 159}},
    {"an octave down into a tie, the pitch struck again before the turn", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@219 h@165~ | h@165 h@165 | w@196 |", "lock clef:bass key 2/2 w@126 | w@111 | w@126 |"},
     {159},
     {{0, 3, 9}}},
    // A rising leap of a sixth or more turns back by step, tie or no tie.
    {"an octave up into a tie, back down a fourth", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@165 h@219~ | h@219 h@188 | w@180 |", "lock clef:bass key 2/2 w@126 | w@134 | w@126 |"},
     {9},
     {{0, 3, 159}}},
    {"the same octave up without the tie", CounterpointPreset::kFifthSpecies,
     {"clef key 2/2 h@165 h@219 | w@188 | w@180 |", "lock clef:bass key 2/2 w@126 | w@134 | w@126 |"},
     {9},
     {{0, 2, 159}}},
};

// Short values counted in halves, as the species count their beat: a
// quarter is half a beat and an eighth a quarter of one, in 2/2 and in 4/4
// alike.
inline const std::vector<ReadingRow> kShortValues = {
    {"F G A B in quarters: a tritone outlined within one half", CounterpointPreset::kThirdSpecies,
     {"clef key 4/4 q@203 q@211 q@219 q@227 | q@219 q@211 q@203 q@196 | w@188 |",
      "lock clef:bass key 4/4 w@149 | w@142 | w@134 |"},
     {},
     {{0, 3, 15}}},
    {"A B A B in quarters from the second quarter", CounterpointPreset::kThirdSpecies,
     {"clef key 4/4 q@211 q@219 q@227 q@219 | q@227 q@211 q@203 q@196 | w@188 |",
      "lock clef:bass key 4/4 w@157 | w@149 | w@142 |"},
     {137}},
    {"A B A B in quarters from the downbeat", CounterpointPreset::kThirdSpecies,
     {"clef key 4/4 q@219 q@227 q@219 q@227 | q@219 q@211 q@203 q@196 | w@188 |",
      "lock clef:bass key 4/4 w@149 | w@157 | w@134 |"},
     {},
     {{0, 2, 137}}},
    {"a third, then a fourth, rising in quarters", CounterpointPreset::kFourthSpecies,
     {"clef key 4/4 -h h@188~ | h@188 q@180 q@196 | w@219 |", "lock clef:bass key 4/4 w@157 | w@134 | w@142 |"},
     {},
     {{0, 4, 22}}},
    // Eighths are the rapid notes of the fifth species.
    {"eighths leaping twice", CounterpointPreset::kFifthSpecies,
     {"clef key 4/4 -h h@188 | q@196 e@203 e@219 h@234 | w@227 |", "lock clef:bass key 4/4 w@134 | w@142 | w@134 |"},
     {},
     {{0, 2, 28}}},
    {"eighths after a half on the third quarter", CounterpointPreset::kFifthSpecies,
     {"clef key 4/4 -h h@188 | h@196 e@203 e@196 q@188 | w@180 |", "lock clef:bass key 4/4 w@134 | w@142 | w@134 |"},
     {30}},
    {"an opening quarter on the third quarter", CounterpointPreset::kFifthSpecies,
     {"clef key 4/4 -h q@188 q@196 | h@203 h@196 | w@188 |", "lock clef:bass key 4/4 w@134 | w@142 | w@134 |"},
     {27}},
    {"an opening quarter on the downbeat", CounterpointPreset::kFifthSpecies,
     {"clef key 4/4 q@188 q@196 h@203 | w@196 | w@188 |", "lock clef:bass key 4/4 w@134 | w@126 | w@134 |"},
     {},
     {{0, 0, 27}}},
};

// ---- which note a suspension's dissonance is blamed on -----------------------------------

// A note by staff (from the top) and place among that staff's notes.
struct NoteAt {
    int staff;
    int note;
};

// Rows in "{M}", read in both meters: codes that must not be reported at
// given notes; notes that their moment blames for its dissonance (a
// suspension: the tied continuation); notes it finds innocent.
struct BlameRow {
    const char* what;
    CounterpointPreset preset;
    std::vector<std::string> staves;
    std::vector<At> cleared;
    std::vector<NoteAt> blamed;
    std::vector<NoteAt> innocent = {};
};

inline const std::vector<BlameRow> kSuspensionBlame = {
    // Four voices over the cantus's E D G (his figure 204, measures 3-5):
    // the tenor's C held over the bar is a seventh over D. The alto leaps
    // to D, an octave over the bass, while C still sounds, and the soprano
    // strikes D over it: both are consonant with the bass, the suspension
    // is the dissonance.
    {"an alto and a soprano consonant with the bass against a tenor suspension", CounterpointPreset::kFourthSpecies,
     {"clef key {M} h@234 h@250 | h@242 h@227 | w@227 |", "clef key {M} q@196 q@203 q@211 q@196 | q@165 q@188 q@173 "
                                                           "q@188 | w@211 |",
      "clef:bass key {M} h@157 h@180~ | h@180 h@173 | w@188 |", "lock clef:bass key {M} w@142 | w@134 | w@157 |"},
     {{0, 2, 79}, {1, 5, 65}},
     {{2, 2}},
     {{0, 2}, {1, 5}}},
    // Measures 9-11 over F E D: the alto's D held over E, the tenor in
    // quarters E E F G leaping down the octave to the bass's E.
    {"a tenor leaping down to the bass's pitch under an alto suspension", CounterpointPreset::kFourthSpecies,
     {"clef key {M} h@219 h@203 | h@211 h@234 | w@242 |", "clef key {M} h@180 h@188~ | h@188 h@180 | w@188 |",
      "clef:bass key {M} h@165 h@165 | q@196 q@142 q@149 q@157 | w@165 |",
      "lock clef:bass key {M} w@149 | w@142 | w@134 |"},
     {{2, 3, 65}, {2, 4, 81}},
     {{1, 2}},
     {{2, 3}}},
    // Cadential suspensions in three voices over the cantus's close.
    {"a 7-6 in the top voice at the close", CounterpointPreset::kFourthSpecies,
     {"clef key {M} h@219 h@188~ | h@188 h@181 | w@188 |", "clef:bass key {M} w@165 | w@157 | w@165 |",
      "lock clef:bass key {M} w@149 | w@142 | w@134 |"},
     {},
     {{0, 2}}},
    {"a 7-6 in the middle voice at the close", CounterpointPreset::kFourthSpecies,
     {"clef key {M} w@219 | w@211 | w@219 |", "clef key {M} h@203 h@188~ | h@188 h@181 | w@188 |",
      "lock clef:bass key {M} w@149 | w@142 | w@134 |"},
     {},
     {{1, 2}}},
    {"a 2-3 in the bass under the cantus at the close", CounterpointPreset::kFourthSpecies,
     {"lock clef key {M} w@203 | w@196 | w@188 |", "clef:bass key {M} w@165 | w@165 | w@150 |",
      "clef:bass key {M} h@111 h@134~ | h@134 h@127 | w@134 |"},
     {},
     {{2, 2}}},
    {"a 2-3 in the bass under the cantus in the middle", CounterpointPreset::kFourthSpecies,
     {"clef key {M} w@219 | w@219 | w@242 |", "lock clef key {M} w@203 | w@196 | w@188 |",
      "clef:bass key {M} h@111 h@134~ | h@134 h@127 | w@134 |"},
     {},
     {{2, 2}}},
};

// ---- his clean figures ---------------------------------------------------------------------

struct Figure {
    const char* what;
    CounterpointPreset preset;
    std::vector<std::string> staves;
    std::vector<At> reports; // by the rules Fux bends, the same in either meter
};

// First species: A A G A B C C B D C# D over the cantus (his own), and two
// more of the same manner, below the cantus and in three voices.
inline const Figure kFirstAbove = {
    "first species above", CounterpointPreset::kFirstSpecies,
    {"clef key {M} w@219 | w@219 | w@211 | w@219 | w@227 | w@234 | w@234 | w@227 | w@242 | w@235 | w@242 |",
     kCantusHigh},
    {}};
inline const Figure kFirstBelow = {
    "first species below", CounterpointPreset::kFirstSpecies,
    {kCantusHigh, "clef:bass key {M} w@134 | w@134 | w@126 | w@119 | w@103 | w@111 | w@111 | w@119 | w@134 | w@127 | "
                  "w@134 |"},
    {}};
// Opening on D-F-A, closing on the major triad.
inline const Figure kFirstThree = {
    "first species in three voices", CounterpointPreset::kFirstSpecies,
    {"clef key {M} w@203 | w@180 | w@180 | w@203 | w@188 | w@203 | w@196 | w@196 | w@203 | w@211 | w@204 |",
     "clef key {M} w@165 | w@165 | w@157 | w@165 | w@173 | w@188 | w@180 | w@173 | w@188 | w@181 | w@188 |",
     kCantusLow},
    {}};
// Passing dissonances on the second half: a fourth, a tritone, a fourth.
// The B after the bar against the cantus's F before it, and the B before
// the bar against the F after it, are tritones across the bar that Fux
// writes and the rule still names.
inline const Figure kSecond = {
    "second species", CounterpointPreset::kSecondSpecies,
    {"clef key {M} -h h@165 | h@188 h@180 | h@157 h@165 | h@173 h@188 | h@196 h@188 | h@165 h@173 | h@180 h@188 | "
     "h@196 h@173 | h@188 h@165 | h@173 h@181 | w@188 |",
     kCantusLow},
    {{0, 14, 169}, {0, 17, 117}}};
// Halves over two voices in whole notes; fifths between the upper voices
// reached by a step of the soprano.
inline const Figure kSecondThree = {
    "second species in three voices", CounterpointPreset::kSecondSpecies,
    {"clef key {M} -h h@188 | h@180 h@203 | h@211 h@196 | h@203 h@219 | h@196 h@211 | h@219 h@203 | h@196 h@219 | "
     "h@227 h@211 | h@219 h@203 | h@211 h@196 | w@204 |",
     "clef key {M} w@165 | w@165 | w@157 | w@165 | w@173 | w@188 | w@180 | w@173 | w@188 | w@181 | w@188 |",
     kCantusLow},
    {}};
// Passing dissonances on the second and fourth quarters, and on the third
// between consonant second and fourth quarters (measures 6 and 8).
inline const Figure kThird = {
    "third species", CounterpointPreset::kThirdSpecies,
    {"clef key {M} q@188 q@196 q@203 q@211 | q@219 q@211 q@203 q@219 | q@211 q@203 q@196 q@211 | q@203 q@196 q@188 "
     "q@180 | q@173 q@180 q@188 q@196 | q@203 q@219 q@211 q@203 | q@196 q@188 q@180 q@188 | q@196 q@188 q@180 q@173 | "
     "q@180 q@188 q@180 q@165 | q@157 q@165 q@173 q@181 | w@188 |",
     kCantusLow},
    {{0, 31, 169}}};
// A chain of 7-6 suspensions, prepared on the second half.
inline const Figure kFourth = {
    "fourth species", CounterpointPreset::kFourthSpecies,
    {"clef key {M} -h h@165~ | h@165 h@188~ | h@188 h@180~ | h@180 h@173~ | h@173 h@188~ | h@188 h@219~ | h@219 "
     "h@203~ | h@203 h@196~ | h@196 h@188~ | h@188 h@181 | w@188 |",
     kCantusLow},
    {}};
// Halves, quarters, eighths and suspensions; a passing half on the second
// half of measure 4.
inline const Figure kFifth = {
    "fifth species", CounterpointPreset::kFifthSpecies,
    {"clef key {M} -h h@165~ | h@165 q@180 q@188 | q@196 q@188 q@180 q@173 | h@188 h@180 | q@173 q@180 q@188 q@196 "
     "| q@203 e@196 e@188 h@180~ | h@180 h@203~ | h@203 h@196~ | h@196 h@188~ | h@188 h@181 | w@188 |",
     kCantusLow},
    {}};

inline const Figure* const kFigures[] = {&kFirstAbove, &kFirstBelow, &kFirstThree, &kSecond,
                                          &kSecondThree, &kThird,      &kFourth,     &kFifth};

// ---- faults planted into them ------------------------------------------------------------

struct Planted {
    const char* what;
    const Figure* figure;
    int note;      // of the counterpoint (the top staff)
    int pitch;     // its new pitch
    uint32_t code; // reported there, and nowhere else
};

// Replaces the note'th note of the script (rests not counted) with `pitch`.
inline std::string Replant(const std::string& script, int note, int pitch)
{
    size_t at = 0;
    for (int n = 0;; ++n) {
        at = script.find('@', at);
        if (at == std::string::npos)
            return script;
        if (n == note) {
            size_t end = at + 1;
            while (end < script.size() && std::isdigit(static_cast<unsigned char>(script[end])))
                ++end;
            return script.substr(0, at + 1) + std::to_string(pitch) + script.substr(end);
        }
        ++at;
    }
}

inline const std::vector<Planted> kPlanted = {
    {"parallel fifths: C over F, then E over A", &kFirstAbove, 6, 250, 37},
    {"a tritone leap, B up to F", &kFirstAbove, 5, 257, 16},
    {"an accented fourth over G, reached by step, unprepared", &kSecond, 7, 180, 71},
    {"a direct octave in two voices, A up to F over D up to F", &kSecond, 1, 203, 50},
};

// The figure's staves with the planted note.
inline std::vector<std::string> PlantedStaves(const Planted& row)
{
    std::vector<std::string> staves = row.figure->staves;
    staves[0] = Replant(staves[0], row.note, row.pitch);
    return staves;
}

// ---- the rules he bends keep reporting ---------------------------------------------------

struct Bent {
    const char* what;
    CounterpointPreset preset;
    std::vector<std::string> staves;
    At at;
};

inline const std::vector<Bent> kBent = {
    {"similar motion from a passing second into a third", CounterpointPreset::kSecondSpecies,
     {"clef:bass key {M} h@165 h@157 | w@149 |", "lock clef:bass key {M} w@149 | w@134 |"}, {0, 2, 134}},
    {"a unison on the second half", CounterpointPreset::kSecondSpecies,
     {"clef:bass key {M} h@173 h@165 | w@173 |", "lock clef:bass key {M} w@165 | w@157 |"}, {0, 1, 62}},
    {"a line wider than a tenth", CounterpointPreset::kFirstSpecies,
     {"clef key {M} w@188 | w@203 | w@219 | w@242 | w@265 |", "lock clef:bass key {M} w@134 | w@149 | w@165 | "
                                                              "w@188 | w@211 |"},
     {0, 4, 20}},
    {"two leaps up that outline no triad", CounterpointPreset::kFirstSpecies,
     {"clef key {M} w@188 | w@203 | w@234 | w@227 |", "lock clef:bass key {M} w@157 | w@134 | w@142 | w@157 |"},
     {0, 2, 5}},
    // A 9-8 over D: the D it resolves to already sounds in the cantus.
    {"a resolution tone already sounding", CounterpointPreset::kFourthSpecies,
     {"clef key {M} -h h@196~ | h@196 h@188 | w@188 |", "lock clef:bass key {M} w@157 | w@134 | w@134 |"},
     {0, 1, 90}},
};

// Four leaps in a row in halves: too many under the second species, whether
// a half is one beat (2/2) or two (4/4). Code 153 at the fifth note.
inline const std::vector<std::string> kFourLeapsInHalves = {
    "clef key {M} h@180 h@196 | h@211 h@234 | h@250 h@242 | w@234 |",
    "lock clef:bass key {M} w@126 | w@134 | w@142 | w@126 |"};

// ---- the species rhythms -------------------------------------------------------------------

// Over the cantus in the alto, analysed with the rhythmic words of the
// species preset alone: none gives a rhythm code.
struct RhythmExample {
    CounterpointPreset preset;
    const char* what;
    const char* counterpoint;
};

inline const char* const kRhythmCantus =
    "clef key 4/4 w@188 | w@203 | w@196 | w@188 | w@211 | w@203 | w@219 | w@211 | w@203 | w@196 | w@188 |";

inline const RhythmExample kRhythmExamples[] = {
    {CounterpointPreset::kFirstSpecies, "first: A A G A B C C B D C# D",
     "clef key 4/4 w@219 | w@219 | w@211 | w@219 | w@227 | w@234 | w@234 | w@227 | w@242 | w@235 | w@242 |"},
    {CounterpointPreset::kSecondSpecies, "second: a half rest, halves, a whole",
     "clef key 4/4 -h h@219 | h@219 h@227 | h@234 h@227 | h@219 h@227 | h@234 h@242 | h@234 h@227 | h@219 "
     "h@234 | h@242 h@227 | h@234 h@219 | h@227 h@235 | w@242 |"},
    {CounterpointPreset::kThirdSpecies, "third: quarters, a whole",
     "clef key 4/4 q@219 q@227 q@234 q@219 | q@227 q@234 q@242 q@234 | q@227 q@219 q@211 q@219 | q@227 q@234 "
     "q@227 q@219 | q@227 q@234 q@242 q@234 | q@227 q@219 q@227 q@234 | q@242 q@234 q@227 q@219 | q@227 q@234 "
     "q@242 q@250 | q@242 q@234 q@227 q@219 | q@227 q@234 q@235 q@234 | w@242 |"},
    {CounterpointPreset::kFourthSpecies, "fourth: halves tied over the bar lines",
     "clef key 4/4 -h h@219~ | h@219 h@211~ | h@211 h@203~ | h@203 h@227~ | h@227 h@219~ | h@219 h@234~ | h@234 "
     "h@227~ | h@227 h@219~ | h@219 h@242~ | h@242 h@235 | w@242 |"},
    {CounterpointPreset::kFifthSpecies, "fifth: halves, quarters, eighths and ties",
     "clef key 4/4 -h h@219 | q@227 q@234 h@242~ | h@242 q@234 e@227 e@219 | h@227 h@234 | q@242 q@234 q@227 "
     "q@219 | h@227~ q@227 q@234 | w@242 | h@234 q@227 q@219 | h@227 h@234~ | h@234 h@235 | w@242 |"},
};

} // namespace FuxRows
