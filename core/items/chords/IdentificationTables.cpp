#include "core/items/chords/IdentificationTables.h"

#include "core/music/Pitch.h"
#include "core/items/chords/ChordTypes.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

struct FixedRow {
    std::initializer_list<int> intervals;
    int code;
    int inversion;
    int rootIndex;
};

// Readings fixed by hand, intervals in pitch codes.
const FixedRow kFixedPitchCodeRows[] = {
    {{15, 38}, 1, 1, 2}, {{16, 31}, 1, 0, 0}, {{23, 39}, 1, 2, 1},
    {{15, 31}, 2, 0, 0}, {{16, 39}, 2, 1, 2}, {{23, 38}, 2, 2, 1},
    {{15, 30}, 3, 0, 0}, {{15, 39}, 3, 1, 2}, {{24, 39}, 3, 2, 1},
    {{16, 32}, 4, 0, 0}, {{16, 38}, 4, 1, 2}, {{22, 38}, 4, 2, 1},
    {{8, 24}, 5, 3, 1}, {{8, 24, 39}, 5, 3, 1}, {{15, 23, 39}, 5, 2, 2}, {{15, 30, 38}, 5, 1, 3},
    {{16, 31, 46}, 5, 0, 0}, {{16, 46}, 5, 0, 0}, {{30, 38}, 5, 1, 2},
    {{8, 23}, 6, 3, 1}, {{8, 23, 39}, 6, 3, 1}, {{15, 23, 38}, 6, 2, 2}, {{15, 31, 46}, 6, 0, 0},
    {{15, 46}, 6, 0, 0}, {{16, 31, 39}, 6, 1, 3}, {{31, 39}, 6, 1, 2},
    {{9, 24, 39}, 7, 3, 1}, {{15, 24, 39}, 7, 2, 2}, {{15, 30, 39}, 7, 1, 3}, {{15, 30, 45}, 7, 0, 0},
    {{7, 23}, 9, 3, 1}, {{7, 23, 38}, 9, 3, 1}, {{15, 31, 38}, 9, 1, 3}, {{16, 23, 39}, 9, 2, 2},
    {{16, 31, 47}, 9, 0, 0}, {{16, 47}, 9, 0, 0}, {{31, 38}, 9, 1, 2},
    {{7, 22}, 10, 3, 1}, {{7, 22, 38}, 10, 3, 1}, {{15, 31, 47}, 10, 0, 0}, {{15, 47}, 10, 0, 0},
    {{16, 23, 38}, 10, 2, 2}, {{16, 32, 39}, 10, 1, 3}, {{32, 39}, 10, 1, 2},
    {{8, 23, 38}, 11, 3, 1}, {{15, 30, 46}, 11, 0, 0}, {{15, 31, 39}, 11, 1, 3}, {{16, 24, 39}, 11, 2, 2},
    {{23, 23}, 15, 2, 1}, {{23, 31}, 15, 0, 0},
    // The Tristan chord sounds as a half-diminished seventh on its root
    // (F B D# G# as F Ab Cb Eb): its other tones in the bass are that
    // chord's third, fifth and seventh.
    {{9, 24, 40}, 25, 0, 0}, {{15, 31, 45}, 25, 1, 3}, {{16, 30, 39}, 25, 2, 2}, {{14, 23, 38}, 25, 3, 1},
    {{9, 23, 39}, 26, 2, 2}, {{15, 24, 38}, 26, 1, 3}, {{16, 31, 40}, 26, 0, 0},
    {{16, 24, 40}, 27, 0, 0},
    {{16, 40}, 28, 0, 0}, {{24, 38}, 28, 1, 2},
    {{9, 24, 38}, 29, 1, 3}, {{16, 25, 40}, 29, 0, 0},
    {{8, 31}, 63, 0, 0}, {{8, 16, 46}, 13, 0, 0}, {{8, 16, 31, 46}, 13, 0, 0},
    {{7, 16, 31, 46}, 33, 0, 0}, {{8, 16, 31, 47}, 35, 0, 0}, {{8, 16, 31, 39}, 16, 0, 0},
    {{8, 16, 23, 31, 46}, 39, 0, 0}, {{8, 15, 23, 31, 46}, 18, 0, 0},
    // D E F# G B C holds an eleventh that no thirteenth chord has: it is the
    // major 9th sharp 11 on C over its ninth, which holds every tone.
    {{8, 16, 23, 39, 46}, 47, 4, 5},
};

// Readings fixed by hand, intervals in semitones.
const FixedRow kFixedSemitoneRows[] = {
    {{3, 8}, 1, 1, 2}, {{4, 7}, 1, 0, 0}, {{5, 9}, 1, 2, 1},
    {{3, 7}, 2, 0, 0}, {{4, 9}, 2, 1, 2}, {{5, 8}, 2, 2, 1},
    {{3, 6}, 3, 0, 0}, {{3, 9}, 3, 1, 2}, {{6, 9}, 3, 2, 1},
    {{4, 8}, 4, 0, 0},
    {{2, 6}, 5, 3, 1}, {{2, 6, 9}, 5, 3, 1}, {{3, 5, 9}, 5, 2, 2}, {{3, 6, 8}, 5, 1, 3},
    {{4, 7, 10}, 5, 0, 0}, {{4, 10}, 5, 0, 0},
    {{2, 5}, 6, 3, 1}, {{2, 5, 9}, 6, 3, 1}, {{3, 5, 8}, 6, 2, 2}, {{3, 7, 10}, 6, 0, 0},
    {{3, 10}, 6, 0, 0}, {{4, 7, 9}, 6, 1, 3}, {{7, 9}, 6, 1, 2},
    {{3, 6, 9}, 7, 0, 0},
    {{1, 5}, 9, 3, 1}, {{1, 5, 8}, 9, 3, 1}, {{3, 7, 8}, 9, 1, 3}, {{4, 5, 9}, 9, 2, 2},
    {{4, 7, 11}, 9, 0, 0}, {{4, 11}, 9, 0, 0}, {{7, 8}, 9, 1, 2},
    {{1, 4}, 10, 3, 1}, {{1, 4, 8}, 10, 3, 1}, {{3, 7, 11}, 10, 0, 0}, {{3, 11}, 10, 0, 0},
    {{4, 5, 8}, 10, 2, 2}, {{4, 8, 9}, 10, 1, 3}, {{8, 9}, 10, 1, 2},
    {{2, 5, 8}, 11, 3, 1}, {{3, 6, 10}, 11, 0, 0}, {{4, 6, 9}, 11, 2, 2},
    {{3, 7, 9}, 12, 0, 0},
    {{5, 5}, 15, 2, 1}, {{5, 7}, 15, 0, 0},
    {{6, 8}, 28, 1, 2},
};

// Types that identification never reports in each mode because their tones
// are read as another chord of the same sound: the added sixths as seventh
// chords in first inversion, the sharp diminished seventh as the diminished
// seventh on its lowest note, the chords without fifth as the complete
// chord's incomplete form, and in semitones the augmented sixths other than
// the Italian as seventh chords. A type whose tones equal an earlier type's
// (9th and 9th, major 9th sharp 11 and aug 11) reads as the earlier one.
bool NeverReported(int type, int mode)
{
    static constexpr int kCommon[] = {8, 24, 44, 45, 46, 54};
    for (int t : kCommon) {
        if (t == type)
            return true;
    }
    if (mode == kIntervalsInPitchCodes)
        return type == 12;
    return type >= 25 && type <= 29 && type != 28;
}

// Generated readings skip the types whose realisation is spelled from
// another note (the sharp diminished seventh, Tristan chord and augmented
// sixths): their readings are all fixed by hand.
bool IsGenerated(int type)
{
    return type != kUnknownChordType && !(type >= 24 && type <= 29);
}

IdentificationRow MakeRow(const std::vector<int>& intervals, int code, int inversion, int rootIndex)
{
    IdentificationRow row{};
    for (size_t i = 0; i < intervals.size() && i < 5; ++i)
        row.intervals[i] = static_cast<int16_t>(intervals[i]);
    row.chordCode = static_cast<int16_t>(code);
    row.inversion = static_cast<int16_t>(inversion);
    row.rootIndex = static_cast<int16_t>(rootIndex);
    return row;
}

bool SameIntervals(const IdentificationRow& a, const IdentificationRow& b)
{
    return std::equal(a.intervals, a.intervals + 5, b.intervals);
}

bool Contains(const std::vector<IdentificationRow>& table, const IdentificationRow& row)
{
    for (const IdentificationRow& r : table) {
        if (SameIntervals(r, row))
            return true;
    }
    return false;
}

constexpr int kCNatural = 18;
// The same sound on the next letter up is this many codes higher.
constexpr int kEnharmonicNextLetter = 6;

// A tone that would need a triple sharp is written on the next letter up,
// the same sound (F-triple-sharp as G-sharp).
int SpelledTone(int code)
{
    return IsUnusedPitchCode(code) ? code + kEnharmonicNextLetter : code;
}

// The distinct tones of a chord type on a root two octaves up, spelled as
// `SpelledTone` writes them; the first is the root. On C every offset of the
// table lands on a spelled slot.
std::vector<int> TypeTones(int type, int rootSlot = kCNatural)
{
    std::vector<int> tones;
    const int16_t* offsets = ChordTypeOffsets(type);
    if (!offsets)
        return tones;
    const int root = rootSlot + 2 * kPitchCodesPerOctave;
    for (int i = 0; i < 6; ++i) {
        if (i >= 3 && offsets[i] == 0)
            continue;
        const int code = SpelledTone(root + offsets[i]);
        bool doubled = false;
        for (int t : tones)
            doubled = doubled || (t - code) % kPitchCodesPerOctave == 0;
        if (!doubled)
            tones.push_back(code);
    }
    return tones;
}

// One voicing of chord tones read as `type`: the tone `bassMember` lowest,
// every other tone within the octave above it. The inversion is that of the
// bass's member as `roles` (the same tones as spelled on C) names it.
bool VoicingOfTones(const std::vector<int>& tones, const std::vector<int>& roles, int type, int bassMember, int mode,
                    IdentificationRow* out)
{
    if (bassMember >= static_cast<int>(tones.size()))
        return false;
    const int bass = tones[bassMember];
    std::vector<int> placed;
    for (int t : tones) {
        int p = t;
        while (p < bass)
            p += kPitchCodesPerOctave;
        while (p >= bass + kPitchCodesPerOctave)
            p -= kPitchCodesPerOctave;
        placed.push_back(p);
    }
    std::vector<int> sorted = placed;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> intervals;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const int interval = mode == kIntervalsInPitchCodes
                                 ? sorted[i] - sorted[0]
                                 : PitchKeyNumberEntry(sorted[i]) - PitchKeyNumberEntry(sorted[0]);
        intervals.push_back(interval);
    }
    if (intervals.empty() || intervals.size() > 5)
        return false;
    const int rootPlaced = placed[0]; // tones[0] is the root
    const int rootIndex = static_cast<int>(std::find(sorted.begin(), sorted.end(), rootPlaced) - sorted.begin());
    const int letters =
        ((PitchDiatonicStepEntry(roles[bassMember]) - PitchDiatonicStepEntry(roles[0])) % 7 + 7) % 7;
    *out = MakeRow(intervals, type, InversionForLetterDistance(letters), rootIndex);
    return true;
}

bool VoicingOfTones(const std::vector<int>& tones, int type, int bassMember, int mode, IdentificationRow* out)
{
    return VoicingOfTones(tones, tones, type, bassMember, mode, out);
}

bool Voicing(int type, int bassMember, int mode, IdentificationRow* out)
{
    return VoicingOfTones(TypeTones(type), type, bassMember, mode, out);
}

// ---- incomplete extended chords ------------------------------------------------------
//
// Ninth, eleventh and thirteenth chords are often played with tones left
// out: the perfect fifth, and in a thirteenth chord also the major ninth and
// the perfect eleventh. Such a voicing is read as the complete chord unless
// it is also a complete chord of another type, or another chord with fewer
// tones left out, or a more common one with as many (below). The rows come
// after every complete voicing, so no complete chord reads differently for
// them.

int LettersAboveRoot(int root, int tone)
{
    return ((PitchDiatonicStepEntry(tone) - PitchDiatonicStepEntry(root)) % 7 + 7) % 7;
}

// A ninth, eleventh or thirteenth: a second, fourth or sixth above an octave.
bool IsExtension(int root, int tone)
{
    const int letters = LettersAboveRoot(root, tone);
    return tone - root >= kPitchCodesPerOctave && (letters == 1 || letters == 3 || letters == 5);
}

// Indexes into the type's tones that may be left out; empty for a chord
// without a ninth, eleventh or thirteenth.
std::vector<size_t> OmissibleTones(const std::vector<int>& tones)
{
    std::vector<size_t> omissible;
    if (tones.empty())
        return omissible;
    const int root = tones[0];
    bool extended = false;
    bool thirteenth = false;
    for (int t : tones) {
        extended = extended || IsExtension(root, t);
        thirteenth = thirteenth || (IsExtension(root, t) && LettersAboveRoot(root, t) == 5);
    }
    if (!extended)
        return omissible;
    constexpr int kPerfectFifth = 31, kMajorNinth = 62, kPerfectEleventh = 77;
    for (size_t i = 1; i < tones.size(); ++i) {
        const int offset = tones[i] - root;
        if (offset == kPerfectFifth || (thirteenth && (offset == kMajorNinth || offset == kPerfectEleventh)))
            omissible.push_back(i);
    }
    return omissible;
}

// The seventh chords with an added eleventh or thirteenth.
bool HasAddedTone(int type)
{
    return (type >= 59 && type <= 62) || (type >= 68 && type <= 71);
}

// The tones without the omissible ones that the mask's bits choose.
std::vector<int> LeftOut(const std::vector<int>& tones, const std::vector<size_t>& omissible, unsigned mask)
{
    std::vector<int> kept;
    for (size_t i = 0; i < tones.size(); ++i) {
        bool left = false;
        for (size_t k = 0; k < omissible.size(); ++k)
            left = left || ((mask >> k & 1u) && omissible[k] == i);
        if (!left)
            kept.push_back(tones[i]);
    }
    return kept;
}

// A type with the same tones as an earlier one reads as that one, and so do
// its incomplete and respelled forms.
bool ReadsAsItself(const std::vector<IdentificationRow>& table, int type, int mode)
{
    IdentificationRow rootPosition{};
    if (!Voicing(type, 0, mode, &rootPosition))
        return false;
    const auto reading = std::find_if(table.begin(), table.end(), [&](const IdentificationRow& r) {
        return SameIntervals(r, rootPosition);
    });
    return reading != table.end() && reading->chordCode == type;
}

struct IncompleteReading {
    IdentificationRow row;
    int omitted; // tones left out
};

void AddIncompleteReadings(std::vector<IdentificationRow>& table, int mode)
{
    // Every complete voicing of a type that identification reports, whether
    // or not the table reads it as that type.
    std::vector<IdentificationRow> complete(table.begin(), table.end());
    for (int type = 1; type <= kChordTypeCount; ++type) {
        if (type == kUnknownChordType || NeverReported(type, mode))
            continue;
        for (int bassMember = 0; bassMember < 6; ++bassMember) {
            IdentificationRow row{};
            if (Voicing(type, bassMember, mode, &row))
                complete.push_back(row);
        }
    }
    std::vector<IncompleteReading> readings;
    for (int type = 1; type <= kChordTypeCount; ++type) {
        if (!IsGenerated(type) || NeverReported(type, mode))
            continue;
        const std::vector<int> tones = TypeTones(type);
        if (!ReadsAsItself(table, type, mode))
            continue;
        const std::vector<size_t> omissible = OmissibleTones(tones);
        for (unsigned mask = 1; mask < (1u << omissible.size()); ++mask) {
            const std::vector<int> kept = LeftOut(tones, omissible, mask);
            if (kept.size() < 3)
                continue;
            const int omitted = static_cast<int>(tones.size() - kept.size());
            for (int bassMember = 0; bassMember < static_cast<int>(kept.size()); ++bassMember) {
                IdentificationRow row{};
                if (VoicingOfTones(kept, type, bassMember, mode, &row) && !Contains(complete, row))
                    readings.push_back({row, omitted});
            }
        }
    }
    for (const IncompleteReading& candidate : readings) {
        if (Contains(table, candidate.row))
            continue;
        // The readings with the fewest tones left out compete; among them a
        // chord stacked in thirds wins over a chord with an added tone, and
        // then the more common chord, the one earlier in the chord-type
        // table (the 13th over the major 9th sharp 11).
        const IncompleteReading* chosen = nullptr;
        auto before = [](const IncompleteReading& a, const IncompleteReading& b) {
            if (a.omitted != b.omitted)
                return a.omitted < b.omitted;
            if (HasAddedTone(a.row.chordCode) != HasAddedTone(b.row.chordCode))
                return !HasAddedTone(a.row.chordCode);
            return a.row.chordCode < b.row.chordCode;
        };
        for (const IncompleteReading& other : readings) {
            if (SameIntervals(other.row, candidate.row) && (!chosen || before(other, *chosen)))
                chosen = &other;
        }
        if (chosen)
            table.push_back(chosen->row);
    }
}

// ---- chords on E-sharp and B-sharp ---------------------------------------------------
//
// On these roots a sharp ninth or an augmented fifth would need a triple
// sharp and is written on the next letter up (E# G## B# D# G#, the sharp
// ninth as G-sharp; B# D## G# A##), which gives intervals that no voicing on
// C has. Their voicings, complete and then with tones left out, come after
// every other row and read as the chord they spell, with the bass's member
// as on C; a voicing already in the table keeps its reading.

constexpr int kSharpRootsBelowHalfSteps[] = {35, 12}; // E-sharp, B-sharp

// Whether some tone lies at another distance from the root than on C.
bool IsRespelled(const std::vector<int>& tones, const std::vector<int>& onC)
{
    for (size_t i = 1; i < tones.size(); ++i) {
        if (tones[i] - tones[0] != onC[i] - onC[0])
            return true;
    }
    return false;
}

void AddRespelledReadings(std::vector<IdentificationRow>& table, int mode)
{
    std::vector<IdentificationRow> complete;
    std::vector<IdentificationRow> incomplete;
    auto addVoicings = [mode](std::vector<IdentificationRow>& to, const std::vector<int>& tones,
                              const std::vector<int>& onC, int type) {
        for (int bassMember = 0; bassMember < static_cast<int>(tones.size()); ++bassMember) {
            IdentificationRow row{};
            if (VoicingOfTones(tones, onC, type, bassMember, mode, &row))
                to.push_back(row);
        }
    };
    for (int type = 1; type <= kChordTypeCount; ++type) {
        if (!IsGenerated(type) || NeverReported(type, mode) || !ReadsAsItself(table, type, mode))
            continue;
        const std::vector<int> onC = TypeTones(type);
        const std::vector<size_t> omissible = OmissibleTones(onC);
        for (int rootSlot : kSharpRootsBelowHalfSteps) {
            const std::vector<int> tones = TypeTones(type, rootSlot);
            if (tones.size() != onC.size() || !IsRespelled(tones, onC))
                continue;
            addVoicings(complete, tones, onC, type);
            for (unsigned mask = 1; mask < (1u << omissible.size()); ++mask) {
                const std::vector<int> kept = LeftOut(tones, omissible, mask);
                if (kept.size() >= 3)
                    addVoicings(incomplete, kept, LeftOut(onC, omissible, mask), type);
            }
        }
    }
    for (const auto* rows : {&complete, &incomplete}) {
        for (const IdentificationRow& row : *rows) {
            if (!Contains(table, row))
                table.push_back(row);
        }
    }
}

std::vector<IdentificationRow> BuildTable(int mode)
{
    std::vector<IdentificationRow> table;
    auto addFixed = [&table](const auto& rows) {
        for (const FixedRow& f : rows)
            table.push_back(MakeRow(std::vector<int>(f.intervals), f.code, f.inversion, f.rootIndex));
    };
    if (mode == kIntervalsInPitchCodes)
        addFixed(kFixedPitchCodeRows);
    else
        addFixed(kFixedSemitoneRows);
    // Root positions of every type before any inversion, so that a chord
    // read in root position wins over another type's inversion; then the
    // inversions by the member in the bass, third, fifth and seventh before
    // ninth, eleventh and thirteenth, so that a bass heard as a chord tone
    // wins over one heard as an extension.
    std::vector<IdentificationRow> voicings;
    for (int bassMember = 0; bassMember < 6; ++bassMember) {
        for (int type = 1; type <= kChordTypeCount; ++type) {
            if (!IsGenerated(type) || NeverReported(type, mode))
                continue;
            IdentificationRow row{};
            if (Voicing(type, bassMember, mode, &row))
                voicings.push_back(row);
        }
    }
    std::stable_sort(voicings.begin(), voicings.end(), [](const IdentificationRow& a, const IdentificationRow& b) {
        return a.inversion < b.inversion;
    });
    for (const IdentificationRow& row : voicings) {
        if (!Contains(table, row))
            table.push_back(row);
    }
    AddIncompleteReadings(table, mode);
    AddRespelledReadings(table, mode);
    table.push_back(IdentificationRow{}); // the end of the table
    return table;
}

} // namespace

int InversionForLetterDistance(int letters)
{
    // Letters above the root: 0 root, 2 third, 4 fifth, 6 seventh, then the
    // ninth (1), eleventh (3) and thirteenth (5) an octave up.
    static constexpr int kInversion[7] = {0, 4, 1, 5, 2, 6, 3};
    return letters >= 0 && letters < 7 ? kInversion[letters] : 0;
}

bool IsReportedChordType(int chordType, int mode)
{
    if (!IsChordType(chordType) || NeverReported(chordType, mode))
        return false;
    for (const IdentificationRow& row : IdentificationTable(mode)) {
        if (row.chordCode == chordType)
            return true;
    }
    return false;
}

const std::vector<IdentificationRow>& IdentificationTable(int mode)
{
    static const std::vector<IdentificationRow> pitchCodes = BuildTable(kIntervalsInPitchCodes);
    static const std::vector<IdentificationRow> semitones = BuildTable(kIntervalsInSemitones);
    return mode == kIntervalsInPitchCodes ? pitchCodes : semitones;
}
