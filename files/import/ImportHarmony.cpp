#include "files/import/ImportHarmony.h"

#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"
#include "core/music/Pitch.h"
#include "framework/strings/LocalizedLists.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int32_t kChordSuffixList = 675;

// Tones are pitch codes above the root: 54 to the octave, one step to a
// semitone of alteration, so that a third is 15 (minor) or 16 (major) and
// a fifth 30, 31 or 32 whatever the root.
constexpr int kOctave = kPitchCodesPerOctave;

// The degrees of a dominant chord, as MusicXML counts an added degree: major
// and perfect intervals, the seventh minor.
constexpr int kDominantDegree[7] = {0, 8, 16, 23, 31, 39, 46};

int DegreeCode(int value, int alter)
{
    if (value < 1)
        return -1;
    return kDominantDegree[(value - 1) % 7] + kOctave * ((value - 1) / 7) + alter;
}

// The degree (0 root ... 6 seventh) a tone spells: the nearest of the major
// and perfect degrees within its octave.
int DegreeOfCode(int code)
{
    static constexpr int kMajor[7] = {0, 8, 16, 23, 31, 39, 47};
    const int within = ((code % kOctave) + kOctave) % kOctave;
    int best = 0;
    for (int k = 1; k < 7; ++k)
        if (std::abs(within - kMajor[k]) < std::abs(within - kMajor[best]))
            best = k;
    return best;
}

struct KindTones {
    const char* kind;
    std::initializer_list<int> tones;
};

// The tones of each kind of MusicXML. A thirteenth chord leaves its
// eleventh out, as players do and as the song's thirteenth chords are.
const KindTones kKindTones[] = {
    {"major", {0, 16, 31}},
    {"minor", {0, 15, 31}},
    {"augmented", {0, 16, 32}},
    {"diminished", {0, 15, 30}},
    {"dominant", {0, 16, 31, 46}},
    {"major-seventh", {0, 16, 31, 47}},
    {"minor-seventh", {0, 15, 31, 46}},
    {"diminished-seventh", {0, 15, 30, 45}},
    {"augmented-seventh", {0, 16, 32, 46}},
    {"half-diminished", {0, 15, 30, 46}},
    {"major-minor", {0, 15, 31, 47}},
    {"major-sixth", {0, 16, 31, 39}},
    {"minor-sixth", {0, 15, 31, 39}},
    {"dominant-ninth", {0, 16, 31, 46, 62}},
    {"major-ninth", {0, 16, 31, 47, 62}},
    {"minor-ninth", {0, 15, 31, 46, 62}},
    {"dominant-11th", {0, 16, 31, 46, 62, 77}},
    {"major-11th", {0, 16, 31, 47, 62, 77}},
    {"minor-11th", {0, 15, 31, 46, 62, 77}},
    {"dominant-13th", {0, 16, 31, 46, 62, 93}},
    {"major-13th", {0, 16, 31, 47, 62, 93}},
    {"minor-13th", {0, 15, 31, 46, 62, 93}},
    {"suspended-second", {0, 8, 31}},
    {"suspended-fourth", {0, 23, 31}},
    {"Neapolitan", {0, 16, 31}},
    {"Italian", {0, 16, 40}},
    {"French", {0, 16, 24, 40}},
    {"German", {0, 16, 31, 40}},
    {"pedal", {0}},
    {"power", {0, 31}},
    {"Tristan", {0, 24, 40, 63}},
    {"other", {0}},
};

// Tones compared within one octave: a ninth is the second above, the
// octave the root.
std::set<int> WithinOctave(const std::vector<int>& tones)
{
    std::set<int> out;
    for (int tone : tones)
        out.insert(((tone % kOctave) + kOctave) % kOctave);
    return out;
}

std::vector<int> TypeTones(int type)
{
    std::vector<int> tones;
    const int16_t* offsets = ChordTypeOffsets(type);
    if (!offsets)
        return tones;
    for (int i = 0; i < 6; ++i)
        if (i < 3 || offsets[i] != 0)
            tones.push_back(offsets[i]);
    return tones;
}

// A type whose tones the song plays from a table (not the unknown type,
// nor the one on a raised root).
bool Comparable(int type) { return type != kUnknownChordType && TypeTones(type).size() >= 3 && TypeTones(type)[0] == 0; }

int ExactType(const std::set<int>& wanted)
{
    for (int type = 1; type <= kChordTypeCount; ++type)
        if (Comparable(type) && WithinOctave(TypeTones(type)) == wanted)
            return type;
    return 0;
}

// The type that prints the text as its suffix, bare or as a name prints it.
int TypeOfText(const std::string& text)
{
    if (text.empty())
        return 0;
    const std::wstring wide(text.begin(), text.end());
    for (int type = 1; type <= kChordTypeCount; ++type) {
        const std::wstring suffix = GetLocalizedListString(kChordSuffixList, type);
        if (!suffix.empty() && type != kUnknownChordType &&
            (wide == suffix || wide == ChordObject::SuffixAsPrinted(suffix)))
            return type;
    }
    return 0;
}

// The type nearest the tones: the one with most of them and no other;
// without such a type, the one sharing most while adding fewest.
int NearestType(const std::set<int>& wanted)
{
    int best = 1;
    int bestScore = -1000;
    for (int type = 1; type <= kChordTypeCount; ++type) {
        if (!Comparable(type))
            continue;
        const std::set<int> tones = WithinOctave(TypeTones(type));
        int shared = 0;
        for (int tone : tones)
            shared += wanted.count(tone) ? 1 : 0;
        const int added = static_cast<int>(tones.size()) - shared;
        const int missing = static_cast<int>(wanted.size()) - shared;
        // A tone the file does not have weighs more than one left out: an
        // added seventh changes what the chord is.
        const int score = (added == 0 ? 100 : 0) + 2 * shared - 3 * added - missing;
        if (score > bestScore) {
            bestScore = score;
            best = type;
        }
    }
    return best;
}

int SlotOf(int letter, int alter) { return NaturalSlotOfLetter(letter) + alter; }

} // namespace

std::unique_ptr<ChordObject> ChordOfHarmony(const HarmonySpelling& harmony, Song& song)
{
    if (harmony.kind == "none" || harmony.rootLetter < 0 || harmony.rootLetter > 6 || std::abs(harmony.rootAlter) > 2)
        return nullptr;
    const int root = SlotOf(harmony.rootLetter, harmony.rootAlter);
    if (!IsSpelledSlot(root))
        return nullptr;
    std::vector<int> tones{0};
    for (const KindTones& kind : kKindTones)
        if (harmony.kind == kind.kind)
            tones.assign(kind.tones.begin(), kind.tones.end());
    for (const HarmonySpelling::Degree& degree : harmony.degrees) {
        // Degrees reach the thirteenth, alterations a double sharp or flat.
        if (degree.value < 1 || degree.value > 13 || std::abs(degree.alter) > 2)
            continue;
        if (degree.type == "add") {
            const int code = DegreeCode(degree.value, degree.alter);
            if (code > 0)
                tones.push_back(code);
            continue;
        }
        // Altered and taken-out degrees are those of the chord's own tones.
        const int step = (degree.value - 1) % 7;
        for (auto tone = tones.begin(); tone != tones.end();) {
            if (DegreeOfCode(*tone) != step) {
                ++tone;
            } else if (degree.type == "subtract") {
                tone = tones.erase(tone);
            } else {
                *tone += degree.alter;
                ++tone;
            }
        }
    }
    const std::set<int> wanted = WithinOctave(tones);
    // Types of the same tones differ in their names (M9#11, M9+11): the
    // text tells which.
    const int exact = ExactType(wanted);
    const int named = TypeOfText(harmony.text);
    int type = named != 0 && (exact == 0 || WithinOctave(TypeTones(named)) == wanted) ? named : exact;
    if (type == 0)
        type = NearestType(wanted);

    auto chord = std::make_unique<ChordObject>();
    chord->SetSong(&song);
    chord->SetChord(root, type);
    uint16_t pitches[6] = {};
    chord->GetPitches(pitches);
    int lowest = harmony.inversion >= 1 && harmony.inversion <= 3 ? harmony.inversion : 0;
    if (harmony.bassLetter >= 0 && harmony.bassLetter <= 6 && std::abs(harmony.bassAlter) <= 2) {
        const int bass = PitchSlot(SlotOf(harmony.bassLetter, harmony.bassAlter));
        lowest = 0;
        for (int member = 1; member <= 3 && lowest == 0; ++member)
            if (pitches[member] != 0 && PitchSlot(pitches[member]) == bass)
                lowest = member;
    }
    if (lowest != 0 && pitches[lowest] != 0) {
        chord->inversion = static_cast<uint8_t>(lowest);
        chord->RealizePitches(root);
    }
    chord->UpdateName();
    return chord;
}

} // namespace CantavoCore
