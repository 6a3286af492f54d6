#pragma once
// A chord symbol of an imported file, spelled as MusicXML spells one (a
// root, a kind, added, altered or taken-out degrees, a bass), as the song's
// chord symbol of the same tones.

#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {

class ChordObject;
class Song;

struct HarmonySpelling {
    int rootLetter = -1; // A 0 ... G 6; -1 without a root
    int rootAlter = 0;   // semitones, -2 ... +2
    std::string kind;    // "major", "minor-seventh", "other", "none" ...
    std::string text;    // the kind's text as the file prints it, may be empty
    struct Degree {
        int value = 0;    // 1 root, 3 third ... 13
        int alter = 0;    // semitones
        std::string type; // "add", "alter" or "subtract"
    };
    std::vector<Degree> degrees;
    int bassLetter = -1;
    int bassAlter = 0;
    int inversion = 0; // 1 the third in the bass, 2 the fifth, 3 the seventh
};

// The song's chord symbol whose tones are the harmony's: the chord type
// with exactly its tones (the one the kind's text names where several have
// them), else the one the text names, else the nearest (the most of its
// tones and no other where a type has only its tones; a major chord for a
// kind without tones). An inversion, or a
// bass that is the chord's third, fifth or seventh, puts that tone lowest. Null for no chord
// ("none", no root, a root that spells no note).
std::unique_ptr<ChordObject> ChordOfHarmony(const HarmonySpelling& harmony, Song& song);

} // namespace CantavoCore
