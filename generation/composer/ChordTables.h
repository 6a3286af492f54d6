#pragma once
// The chord tables of the chord generators: the transition tables that a
// progression walks, the suggestion tables that weight ties between
// suggested chords, and the candidate chords a suggestion scores. A chord is
// a scale degree (or, in the candidate lists, a degree code: 9 to 16 raised,
// 17 and above lowered by one code) with a chord type.

#include <cstdint>
#include <span>

namespace CantavoCore {

class ChordObject;

struct ChordName {
    int16_t degree = 0;
    int16_t type = 0;
    bool operator==(const ChordName&) const = default;
};

struct Transition {
    ChordName from;
    ChordName to;
};

// Progression tables T1 to T7 (1 to 4 major by level, 5 to 7 minor), whole.
std::span<const Transition> ProgressionTable(int number);
// The suggestion tables, whole.
std::span<const Transition> SuggestionTable(bool minor);
// The candidate chords of a key, in order.
std::span<const ChordName> CandidateList(bool minor);

// The root class of a chord on a scale degree (1 to 8) of a key, moved by
// `adjustment` codes: degrees count from the key's tonic, from C where the
// key names none (a tonic of 0), by the scale's own row; scales without a
// row, and the chromatic scale, whose entries are half steps, take the
// major row.
int DegreeRoot(int tonic, int scale, int degree, int adjustment = 0);

// The evidence for one candidate at one beat.
struct SuggestionRecord {
    ChordObject* chord = nullptr; // not owned; null = unused
    int16_t degree = 0;
    uint16_t type = 0;
    int16_t root = 0;
    int16_t score = 0;
    uint16_t nonChordCount = 0;
    int16_t lowestPitch = 500;
    uint16_t classes[8] = {};
};

constexpr int kRecordsPerBeat = 8;
constexpr int kMaxCandidates = 25;

} // namespace CantavoCore
