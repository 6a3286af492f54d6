/*
 * Turns a list number and an index into the key of a text, from constant tables and a few
 * composing rules. KeyFor is the centre: its switch sends a fixed list to FromRange, PitchKey or
 * IntervalKey, and a number the switch does not name goes on to the prefix table searched by
 * FindNumbered. The list numbers are written out in KindOfList, in KeyFor with kNumbered, and in
 * ListNumbers, and the three must agree, since FixedRows asks KindOfList before it probes KeyFor
 * index by index.
 */
#include "framework/strings/ListKeys.h"

#include <array>
#include <cstddef>

namespace ListKeys {
namespace {

// A key table together with the index of its first row. The keys are borrowed, so the array must
// outlive the Range; the namespace-level tables used here do.
struct Range {
    int32_t first;
    int32_t count;
    const char* const* keys;
};

// Shifts the index by the first row's number to reach the array. For list 113 (first 1, count 135)
// index 1 reads keys[0] and 135 reads keys[134], while 0 and 136 are refused.
bool FromRange(const Range& r, int32_t index, std::string& key)
{
    // The bounds are tested before the array is read. A null entry is a gap inside the range and
    // counts as no row; a std::string must not be assigned from null.
    if (index < r.first || index >= r.first + r.count || !r.keys[index - r.first])
        return false;
    key = r.keys[index - r.first];
    return true;
}

// N comes from the array's type, so the count follows the table when rows are added. Pass a
// lasting array, as only its data pointer is kept.
template <size_t N>
Range MakeRange(int32_t first, const std::array<const char*, N>& keys)
{
    return Range{first, static_cast<int32_t>(N), keys.data()};
}

// ---- list 113: General MIDI programs 1-128, then seven drum kits -----------
constexpr std::array<const char*, 135> kInstruments = {
    "AcousticGrandPiano", "BrightAcousticPiano", "ElectricGrandPiano", "Honky-tonkPiano",
    "ElectricPiano1", "ElectricPiano2", "Harpsichord", "Clavi", "Celesta", "Glockenspiel",
    "MusicBox", "Vibraphone", "Marimba", "Xylophone", "TubularBells", "Dulcimer",
    "DrawbarOrgan", "PercussiveOrgan", "RockOrgan", "ChurchOrgan", "ReedOrgan", "Accordion",
    "Harmonica", "TangoAccordion", "AcousticGuitarNylon", "AcousticGuitarSteel",
    "ElectricGuitarJazz", "ElectricGuitarClean", "ElectricGuitarMuted", "OverdrivenGuitar",
    "DistortionGuitar", "GuitarHarmonics", "AcousticBass", "ElectricBassFinger",
    "ElectricBassPick", "FretlessBass", "SlapBass1", "SlapBass2", "SynthBass1", "SynthBass2",
    "Violin", "Viola", "Cello", "Contrabass", "TremoloStrings", "PizzicatoStrings",
    "OrchestralHarp", "Timpani", "StringEnsemble1", "StringEnsemble2", "SynthStrings1",
    "SynthStrings2", "ChoirAahs", "VoiceOohs", "SynthVoice", "OrchestraHit", "Trumpet",
    "Trombone", "Tuba", "MutedTrumpet", "FrenchHorn", "BrassSection", "SynthBrass1",
    "SynthBrass2", "SopranoSax", "AltoSax", "TenorSax", "BaritoneSax", "Oboe", "EnglishHorn",
    "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder", "PanFlute", "BlownBottle",
    "Shakuhachi", "Whistle", "Ocarina", "Lead1", "Lead2", "Lead3", "Lead4", "Lead5", "Lead6",
    "Lead7", "Lead8", "Pad1", "Pad2", "Pad3", "Pad4", "Pad5", "Pad6", "Pad7", "Pad8", "FX1",
    "FX2", "FX3", "FX4", "FX5", "FX6", "FX7", "FX8", "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai", "TinkleBell", "Agogo", "SteelDrums",
    "Woodblock", "TaikoDrum", "MelodicTom", "SynthDrum", "ReverseCymbal", "GuitarFretNoise",
    "BreathNoise", "Seashore", "BirdTweet", "TelephoneRing", "Helicopter", "Applause",
    "Gunshot", "StandardKit", "RoomKit", "PowerKit", "ElectricKit", "AnalogueKit", "BrushKit",
    "OrchestraKit"};

// ---- lists 256 and 381: pitch slots of one octave --------------------------
// Each letter has five slots (double flat .. double sharp) starting here.
constexpr std::array<std::pair<char, int32_t>, 7> kLetterSlots = {
    {{'A', 1}, {'B', 9}, {'C', 16}, {'D', 24}, {'E', 32}, {'F', 39}, {'G', 47}}};
// Ordered by distance from the letter's first slot, 0 to 4.
constexpr std::array<const char*, 5> kAccidentals = {"bb", "b", "", "#", "x"};

// Folds the code into one octave of 54 slots, then finds the letter whose five slots hold it. Code
// 73 leaves slot 19; C starts at 16, so entry 3 of kAccidentals makes "C#", the same key as for
// code 19.
bool PitchKey(int32_t code, std::string& key)
{
    int32_t slot = code % 54; // a negative code leaves a negative slot: no row
    // The letters leave gaps between them, such as slots 6-8 between A and B. A slot in a gap
    // matches no letter, so the code has no row.
    for (const auto& [letter, first] : kLetterSlots) {
        if (slot >= first && slot < first + 5) {
            // The letter is made a string first: a char plus a const char* would be pointer
            // arithmetic.
            key = std::string(1, letter) + kAccidentals[static_cast<size_t>(slot - first)];
            return true;
        }
    }
    return false;
}

// Keys are UTF-8, which GetLocalizedListString decodes after the lookup, so the accented letter is
// written as its two bytes. A hex escape swallows every hex digit after it; here the "r" ends it.
constexpr std::array<const char*, 8> kTemperaments = {
    "Equal temperament", "Meantone", "Valloti 1/6 comma", "Kirnberger 1/2 comma",
    "Temp\xC3\xA8rament ordinaire", "Pythagorean", "Extended meantone", "Just tuning in C"};

constexpr std::array<const char*, 7> kInversions = {
    "root position", "first inversion", "second inversion", "third inversion",
    "fourth inversion", "fifth inversion", "sixth inversion"};

// ---- lists 675 and 800 by chord type 1-72 ----------------------------------
constexpr std::array<const char*, 72> kChordSuffixes = {
    "M", "m", "dim", "+", "7", "m7", "-7", "6", "M7", "m#7", "m7-5", "m6", "9", "m-9", "sus4",
    "6,9", "#11", "m11", "7sus4", "m6,9", "13", "m-13", "M7sus4", "#-7", "Tristan", "G 6+",
    "F 6+", "It 6+", "6++", "maj -5", "7aug5", "7-5", "7-9", "7#9", "maj9", "m9#7", "13-9",
    "9", "11", "M11", "#11", "m9", "mb9", "7 no 5", "M7 no 5", "9 no 5", "M9#11", "M9+11",
    "7-9+5", "9+5", "9-5", "m9(#7)", "13-9-5", "7+9", "m9 no 7", "-13", "m+11", "?",
    "7add11", "7add13", "M7add11", "M7add13", "sus2", "6sus4", "9sus4", "M9sus4", "m9#5",
    "m7add11", "mM7add11", "m7add13", "mM7add13", "M7+5"};

// Runs parallel to kChordSuffixes, so a chord type must keep the same position in both: type 5 is
// "7" there and "dominant 7th" here. Type 58, "unknown", is an ordinary row and not the fallback
// for types outside 1-72.
constexpr std::array<const char*, 72> kChordQualities = {
    "major", "minor", "diminished", "augmented", "dominant 7th", "minor 7th",
    "diminished 7th", "6th", "major 7th", "minor-major 7th", "half-dim. 7th", "minor 6th",
    "9th", "minor flat 9", "sus 4", "6th add 9", "sharp 11th", "minor 11th", "7th sus 4",
    "minor 6th add 9", "13th", "minor flat 13th", "major 7th sus 4", "# diminished 7th",
    "Tristan chord", "German aug. 6th", "French aug. 6th", "Italian aug. 6th",
    "doubly-aug. 6th", "major flat 5", "7th aug 5", "7th flat 5", "7th min 9", "7th aug 9",
    "major 9th", "minor 9th sharp 7", "13th min 9", "9th", "11th", "major 11th",
    "sharp 11th", "minor 9th", "minor flat 9 no 7", "7th no 5", "major 7th no 5",
    "9th no 5", "major 9th sharp 11", "major 9th aug 11", "7th minor 9 aug 5", "9th aug 5",
    "9th dim 5", "minor 9th major 7", "13th minor 9th dim 5", "7th aug 9", "minor 9th no 7",
    "major with minor 13th", "minor with aug 11", "unknown", "7th add 11", "7th add 13",
    "maj 7th add 11", "maj 7th add 13", "sus 2", "6th sus 4", "9th sus 4", "maj 9th sus 4",
    "min 9th sharp 5", "min 7th add 11", "minor major 7th add 11", "minor 7th add 13",
    "minor major 7th add 13", "major 7th aug 5"};

// ---- lists 3100 and 3700: interval codes in thirteen blocks -----------------
struct IntervalBlock {
    // Code of the block's lowest quality, "DDim"; the others follow one by one.
    int32_t first;
    bool perfect; // five qualities with "P"; otherwise six with "Min" and "Maj"
    const char* longWord;
    const char* shortWord;
};
// The blocks do not overlap and leave unused codes between them: the unison takes 3-7 and the 2nd
// 12-17, so 8-11 have no row.
constexpr std::array<IntervalBlock, 13> kIntervalBlocks = {{
    {3, true, "Unison", "U"},   {12, false, "2nd", "2"},  {22, false, "3rd", "3"},
    {32, true, "4th", "4"},     {41, true, "5th", "5"},   {50, false, "6th", "6"},
    {60, false, "7th", "7"},    {70, true, "8va", "8"},   {79, false, "9th", "9"},
    {89, false, "10th", "10"},  {99, true, "11th", "11"}, {108, true, "12th", "12"},
    {117, false, "13th", "13"},
}};
constexpr std::array<const char*, 5> kPerfectQualities = {"DDim", "Dim", "P", "Aug", "DAug"};
constexpr std::array<const char*, 6> kImperfectQualities = {"DDim", "Dim", "Min", "Maj", "Aug",
                                                            "DAug"};

// Finds the block holding the code and joins the quality to the interval word. Code 24 lies in the
// block that starts at 22, which is not perfect, so quality 2 is "Min": "Min3rd" in the long form,
// "Min3" in the short one.
bool IntervalKey(int32_t code, bool longForm, std::string& key)
{
    for (const IntervalBlock& b : kIntervalBlocks) {
        // Has to equal the length of the quality table chosen below, because q indexes that table
        // with no further check.
        int32_t size = b.perfect ? 5 : 6;
        if (code >= b.first && code < b.first + size) {
            size_t q = static_cast<size_t>(code - b.first);
            key = std::string(b.perfect ? kPerfectQualities[q] : kImperfectQualities[q])
                  + (longForm ? b.longWord : b.shortWord);
            return true;
        }
    }
    return false;
}

// ---- list 3280: key names by key signature number (+16 for minor) ----------
constexpr std::array<const char*, 32> kKeyNames = {
    "C major",  "G major",  "D major",  "A major",  "E major",  "B major",  "F# major",
    "C# major", nullptr,    "F major",  "Bb major", "Eb major", "Ab major", "Db major",
    "Gb major", "Cb major", "a minor",  "e minor",  "b minor",  "f# minor", "c# minor",
    "g# minor", "d# minor", "a# minor", "a minor",  "d minor",  "g minor",  "c minor",
    "f minor",  "bb minor", "eb minor", "ab minor"};

constexpr std::array<const char*, 15> kScales = {
    "major scale", "natural minor scale", "harmonic minor scale", "melodic minor scale",
    "major pentatonic scale", "minor pentatonic scale", "wholetone scale", "octatonic scale",
    "Dorian mode", "Phrygian mode", "Lydian mode", "Mixolydian mode", "Aeolian mode",
    "Locrian mode", "chromatic scale"};

// ---- degree lists by degree code 1-24 --------------------------------------
constexpr std::array<const char*, 24> kDegreeNames = {
    "doubly-lowered tonic", "lowered tonic", "tonic", "raised tonic", "lowered supertonic",
    "supertonic", "raised supertonic", "lowered mediant", "mediant", "raised mediant",
    "lowered subdominant", "subdominant", "raised subdominant", "lowered dominant",
    "dominant", "raised dominant", "lowered submediant", "submediant", "raised submediant",
    "lowered subtonic", "subtonic", "raised subtonic", "unclassifiable degree",
    "leading tone"};

// The four degree tables share one code, so their rows must stay aligned: code 3 is "tonic",
// "1st", "SolfegeDo" and "Degree1". Null marks a code that a list has no key for, here 1 and 24.
constexpr std::array<const char*, 24> kDegreeOrdinals = {
    nullptr, "lowered 1st", "1st", "raised 1st", "lowered 2nd", "2nd", "raised 2nd",
    "lowered 3rd", "3rd", "raised 3rd", "lowered 4th", "4th", "raised 4th", "lowered 5th",
    "5th", "raised 5th", "lowered 6th", "6th", "raised 6th", "lowered 7th", "7th",
    "raised 7th", "(unclassifiable degree)", nullptr};

constexpr std::array<const char*, 24> kSolfege = {
    nullptr,     "SolfegeDe", "SolfegeDo", "SolfegeDi", "SolfegeRa", "SolfegeRe",
    "SolfegeRi", "SolfegeMe", "SolfegeMi", "SolfegeMu", "SolfegeFe", "SolfegeFa",
    "SolfegeFi", "SolfegeSe", "SolfegeSo", "SolfegeSi", "SolfegeLe", "SolfegeLa",
    "SolfegeLi", "SolfegeTe", "SolfegeTi", "SolfegeTu", nullptr,     nullptr};

constexpr std::array<const char*, 24> kDegreeNumerals = {
    "Degreebb1", "Degreeb1", "Degree1", "Degree#1", "Degreeb2", "Degree2",
    "Degree#2",  "Degreeb3", "Degree3", "Degree#3", "Degreeb4", "Degree4",
    "Degree#4",  "Degreeb5", "Degree5", "Degree#5", "Degreeb6", "Degree6",
    "Degree#6",  "Degreeb7", "Degree7", "Degree#7", "DegreeUndefined", nullptr};

struct NumberedList {
    int32_t list;
    const char* prefix;
    int32_t bound; // 0: no bound
};
// The bound is exclusive: list 3300 gives "ButtonFunction78" for index 78 and has no row 79.
constexpr std::array<NumberedList, 3> kNumbered = {{
    {3300, "ButtonFunction", 79},
    {9000, "CPError", 0},
    {14000, "PlayPattern", 0},
}};

// The result points into the constant table, so it stays valid; null means the list is not a
// numbered one.
const NumberedList* FindNumbered(int32_t list)
{
    for (const NumberedList& n : kNumbered)
        if (n.list == list)
            return &n;
    return nullptr;
}

} // namespace

// Lists over the same rows can differ in kind: 256 yields "C#", readable as it is, while 381
// yields "FixedDoC#", which needs the strings table.
ListKind KindOfList(int32_t list)
{
    switch (list) {
    case 256: case 257: case 667: case 675: case 800: case 3280: case 3600: case 3950:
    case 3960:
        return ListKind::FixedText;
    case 113: case 381: case 3100: case 3700: case 3970: case 3980:
        return ListKind::FixedIdentifier;
    case 3300: case 9000: case 14000:
        return ListKind::Numbered;
    default:
        return ListKind::None;
    }
}

// Writes key only when it returns true; on false the caller's string is left as it was. Each case
// also fixes the number of the first row, which is 0 for some tables and 1 for others.
bool KeyFor(int32_t list, int32_t index, std::string& key)
{
    switch (list) {
    case 113: return FromRange(MakeRange(1, kInstruments), index, key);
    case 256: return PitchKey(index, key);
    case 257: return FromRange(MakeRange(0, kTemperaments), index, key);
    case 381:
        // The prefix goes on only after PitchKey has succeeded, so a failed lookup does not alter
        // key.
        if (!PitchKey(index, key))
            return false;
        key = "FixedDo" + key;
        return true;
    case 667: return FromRange(MakeRange(0, kInversions), index, key);
    case 675: return FromRange(MakeRange(1, kChordSuffixes), index, key);
    case 800: return FromRange(MakeRange(1, kChordQualities), index, key);
    case 3100: return IntervalKey(index, true, key);
    case 3700: return IntervalKey(index, false, key);
    // Majors start at 0 and minors at 16, each with sharps first and flats from 8 on: 9 is "F
    // major" and 25 "d minor". Row 8 is null, but its minor partner 24 repeats "a minor".
    case 3280: return FromRange(MakeRange(0, kKeyNames), index, key);
    case 3600: return FromRange(MakeRange(1, kScales), index, key);
    case 3950: return FromRange(MakeRange(1, kDegreeNames), index, key);
    case 3960: return FromRange(MakeRange(1, kDegreeOrdinals), index, key);
    case 3970: return FromRange(MakeRange(1, kSolfege), index, key);
    case 3980: return FromRange(MakeRange(1, kDegreeNumerals), index, key);
    default: break;
    }
    // Only numbers without a case above get here, so an unknown list ends with a null result from
    // FindNumbered.
    const NumberedList* numbered = FindNumbered(list);
    if (!numbered || (numbered->bound > 0 && index >= numbered->bound))
        return false;
    key = numbered->prefix + std::to_string(index);
    return true;
}

// Built once, on the first call, and shared by later callers. A list added to KeyFor must be
// entered here too, in ascending place.
const std::vector<int32_t>& ListNumbers()
{
    static const std::vector<int32_t> numbers = {113,  256,  257,  381,  667,  675,
                                                 800,  3100, 3280, 3300, 3600, 3700,
                                                 3950, 3960, 3970, 3980, 9000, 14000};
    return numbers;
}

// Collects the rows by trying each index in KeyFor, so that gaps and first-row numbers need no
// second description here.
std::vector<std::pair<int32_t, std::string>> FixedRows(int32_t list)
{
    std::vector<std::pair<int32_t, std::string>> rows;
    ListKind kind = KindOfList(list);
    // Numbered lists are left out because a prefix without a bound has no last row to stop at.
    if (kind != ListKind::FixedText && kind != ListKind::FixedIdentifier)
        return rows;
    // Every fixed list has its rows within 0-135.
    for (int32_t index = 0; index <= 135; ++index) {
        // PitchKey repeats every 54 codes, so going on would add the same keys again, starting
        // with index 55 as a second index 1.
        if ((list == 256 || list == 381) && index >= 54)
            break;
        std::string key;
        // Indexes without a row are skipped, so positions in the result can differ from the
        // indexes: list 3280 goes from 7 straight to 9.
        if (KeyFor(list, index, key))
            rows.emplace_back(index, key);
    }
    return rows;
}

} // namespace ListKeys
