#include "activity/engine/Activity.h"
#include "core/music/Pitch.h"
#include "core/items/StaffItem.h"
#include "core/song/Staff.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordTypes.h"
#include "core/items/chords/IdentificationTables.h"
#include "core/items/chords/IntervalCodes.h"
#include "framework/strings/LocalizedLists.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using CantavoCore::ChordIdentifier;

namespace {

struct Result {
    int code;
    int root;
    int inversion;
};

Result IdentifyIn(int mode, std::vector<uint16_t> input, int style = 1)
{
    ChordIdentifier id;
    id.intervalMode = static_cast<uint16_t>(mode);
    id.SetDescriptionStyle(static_cast<uint16_t>(style));
    uint16_t p[6] = {};
    for (size_t i = 0; i < input.size() && i < 6; ++i)
        p[i] = input[i];
    const int code = id.Identify(p);
    return {code, id.GetRoot(), id.GetInversion()};
}

std::wstring Describe(int mode, std::vector<uint16_t> input, int style)
{
    ChordIdentifier id;
    id.intervalMode = static_cast<uint16_t>(mode);
    id.SetDescriptionStyle(static_cast<uint16_t>(style));
    uint16_t p[6] = {};
    for (size_t i = 0; i < input.size(); ++i)
        p[i] = input[i];
    id.Identify(p);
    return id.description;
}

int Slot(int code)
{
    return ((code % 54) + 54) % 54;
}

// Pitch classes of a chord type on a root, by spelling or by sound, from the
// chord-type table or from the row that respelling reads.
std::set<int> Classes(int type, int root, bool bySound, bool respelling = false)
{
    std::set<int> out;
    const int16_t* offsets = respelling ? ChordIdentifier::RespellingOffsets(type) : ChordTypeOffsets(type);
    for (int i = 0; i < 6; ++i) {
        if (i >= 3 && offsets[i] == 0)
            continue;
        if (bySound) {
            // Sizes by sound, counted from C, so a root on any spelling works.
            const int semis = PitchKeyNumberEntry(126 + offsets[i]) - PitchKeyNumberEntry(126);
            out.insert((PitchKeyNumberEntry(Slot(root)) + semis + 120) % 12);
        } else {
            out.insert(Slot(root + offsets[i]));
        }
    }
    return out;
}

std::set<int> ClassesOf(const std::vector<uint16_t>& pitches, bool bySound)
{
    std::set<int> out;
    for (uint16_t p : pitches)
        out.insert(bySound ? PitchKeyNumberEntry(Slot(p)) % 12 : Slot(p));
    return out;
}

// Voicings whose reading the identification table fixes by hand as an
// extended chord that the chord-type table spells otherwise.
bool IsHandReading(const std::vector<uint16_t>& voicing, int mode)
{
    if (mode != 1)
        return false;
    std::vector<int> near;
    const int lowest = *std::min_element(voicing.begin(), voicing.end());
    for (uint16_t p : voicing) {
        int c = p;
        while (c >= lowest + 54)
            c -= 54;
        if (c != lowest && std::find(near.begin(), near.end(), c - lowest) == near.end())
            near.push_back(c - lowest);
    }
    std::sort(near.begin(), near.end());
    const std::vector<std::vector<int>> hand = {
        {8, 31}, {8, 16, 46}, {8, 16, 31, 46}, {7, 16, 31, 46}, {8, 16, 31, 47},
        {8, 16, 31, 39}, {8, 16, 23, 31, 46}, {8, 15, 23, 31, 46},
    };
    return std::find(hand.begin(), hand.end(), near) != hand.end();
}

} // namespace

TEST(ChordIdentifier, PartExamples)
{
    Result r = IdentifyIn(2, {180, 196, 211});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.inversion, 0);
    EXPECT_EQ(r.root, 18);
    EXPECT_EQ(Describe(2, {180, 196, 211}, 1), L"C major");

    r = IdentifyIn(2, {196, 211, 234});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.inversion, 1);
    EXPECT_EQ(r.root, 18);
    EXPECT_EQ(Describe(2, {196, 211, 234}, 2), L"C major in first inversion");

    r = IdentifyIn(1, {180, 196, 211, 226});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.root, 18);
    r = IdentifyIn(2, {180, 196, 211, 220});
    EXPECT_EQ(r.code, 5);
    r = IdentifyIn(1, {180, 196, 211, 220});
    EXPECT_EQ(r.code, 26);
    EXPECT_EQ(Describe(1, {180, 196, 211, 220}, 2),
              L"German aug. 6th\nThis would resolve to V in the key of E");

    ChordIdentifier id;
    uint16_t second[6] = {180, 188};
    EXPECT_EQ(id.Identify(second), 515);
    EXPECT_EQ(id.stepWord, kStepWordWhole);
    EXPECT_EQ(id.description, GetLocalizedListString(3100, 15));
    uint16_t octave[6] = {180, 234};
    EXPECT_EQ(id.Identify(octave), 572);

    r = IdentifyIn(2, {126, 196, 211, 234});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.root, 18);
    EXPECT_EQ(r.inversion, 0);

    EXPECT_EQ(Describe(2, {180, 181, 182}, 1), L"");
    EXPECT_EQ(Describe(2, {180, 181, 182}, 2), L" (undefined)");
    EXPECT_EQ(IdentifyIn(2, {180}).code, 0);
    EXPECT_EQ(IdentifyIn(2, {}).code, 0);
}

TEST(ChordIdentifier, OrderOfThePitchesNeverMatters)
{
    const std::vector<std::vector<uint16_t>> chords = {
        {180, 211, 234}, {234, 211, 196, 126}, {126, 196, 211, 234}, {180, 196, 211, 226, 234},
        {157, 180, 234, 196}, {180, 188, 196, 211, 226}, {103, 157, 180, 211}, {180, 181, 234, 235},
    };
    std::mt19937 shuffle(5);
    for (int mode : {1, 2}) {
        for (const auto& chord : chords) {
            const Result first = IdentifyIn(mode, chord);
            for (int round = 0; round < 20; ++round) {
                std::vector<uint16_t> c = chord;
                std::shuffle(c.begin(), c.end(), shuffle);
                const Result again = IdentifyIn(mode, c);
                EXPECT_EQ(again.code, first.code) << "mode " << mode;
                EXPECT_EQ(again.root, first.root) << "mode " << mode;
                EXPECT_EQ(again.inversion, first.inversion) << "mode " << mode;
            }
        }
    }
    // A doubled bass is kept; the doubling above it goes.
    EXPECT_EQ(IdentifyIn(2, {180, 211, 234}).code, 543);
    EXPECT_EQ(IdentifyIn(2, {234, 211, 180}).code, 543);
    EXPECT_EQ(IdentifyIn(2, {234, 211, 196, 126}).inversion, 0);
}

TEST(ChordIdentifier, EveryChordTypeComesBackFromItsVoicings)
{
    std::mt19937 random(17);
    for (int mode : {1, 2}) {
        const bool bySound = mode == 2;
        for (int type = 1; type <= kChordTypeCount; ++type) {
            if (!IsReportedChordType(type, mode) || (type >= 24 && type <= 29))
                continue;
            for (int rootSlot : {3, 10, 18, 19, 26, 33, 41, 42, 49}) {
                const int16_t* offsets = ChordTypeOffsets(type);
                std::vector<int> tones;
                bool spelled = true;
                for (int i = 0; i < 6; ++i) {
                    if (i >= 3 && offsets[i] == 0)
                        continue;
                    const int code = 108 + rootSlot + offsets[i];
                    spelled = spelled && !IsUnusedPitchCode(code);
                    tones.push_back(code);
                }
                if (!spelled)
                    continue;
                for (size_t bassMember = 0; bassMember < 4 && bassMember < tones.size(); ++bassMember) {
                    // The bass an octave down, the other tones above it, one doubled an octave up.
                    std::vector<uint16_t> voicing;
                    int bass = tones[bassMember];
                    for (size_t i = 0; i < tones.size(); ++i) {
                        while (i != bassMember && bass >= tones[i])
                            bass -= 54;
                    }
                    voicing.push_back(static_cast<uint16_t>(bass));
                    for (size_t i = 0; i < tones.size(); ++i) {
                        if (i != bassMember && Slot(tones[i]) != Slot(bass))
                            voicing.push_back(static_cast<uint16_t>(tones[i]));
                    }
                    if (voicing.size() < 6)
                        voicing.push_back(static_cast<uint16_t>(tones[bassMember] + 54));
                    std::shuffle(voicing.begin(), voicing.end(), random);
                    const Result r = IdentifyIn(mode, voicing);
                    ASSERT_TRUE(IsChordType(r.code)) << "mode " << mode << " type " << type;
                    if (r.code == kUnknownChordType)
                        continue; // an inversion that no row covers
                    // Whatever name is found, it must hold exactly the tones played
                    // (unless a reading fixed by hand names an extended chord)...
                    const std::set<int> played = ClassesOf(voicing, bySound);
                    if (Classes(r.code, r.root, bySound) != played && !IsHandReading(voicing, mode)) {
                        EXPECT_EQ(Classes(r.code, r.root, bySound, true), played)
                            << "mode " << mode << " type " << type << " root " << rootSlot << " bass " << bassMember
                            << " read as " << r.code << " on " << r.root;
                    }
                    // ...and the same type comes back with its own root and inversion.
                    // By sound a symmetric chord names its bass as root, so the root
                    // is checked there only in root position.
                    if (r.code == type && (!bySound || Slot(bass) == rootSlot)) {
                        EXPECT_EQ(r.root, rootSlot) << "mode " << mode << " type " << type;
                        const int letters =
                            ((PitchDiatonicStepEntry(bass) - PitchDiatonicStepEntry(108 + rootSlot)) % 7 + 7) % 7;
                        if (!bySound || Slot(bass) == rootSlot) {
                            EXPECT_EQ(r.inversion, InversionForLetterDistance(letters)) << type << " root " << rootSlot << " bass " << bassMember << " mode " << mode;
                        }
                    }
                    if (bassMember == 0 && mode == 1) {
                        // Root position is always read, as this type or one of the same tones.
                        EXPECT_NE(r.code, kUnknownChordType) << type;
                    }
                }
            }
        }
    }
}

TEST(ChordIdentifier, TypesThatAreNeverReported)
{
    // Read as chords of the same sound: added sixths as seventh chords, the
    // sharp diminished seventh as a diminished seventh, chords without fifth
    // as the complete chord, and types with the tones of an earlier type
    // (38 as 13, 48 as 47, 52 as 36) as that type.
    const std::set<int> pitchCodeNever = {8, 12, 24, 38, 44, 45, 46, 48, 52, 54, 58};
    const std::set<int> semitoneNever = {8, 24, 25, 26, 27, 29, 38, 44, 45, 46, 48, 52, 54, 58};
    for (const IdentificationRow& row : IdentificationTable(1))
        EXPECT_EQ(pitchCodeNever.count(row.chordCode), 0u) << row.chordCode;
    for (const IdentificationRow& row : IdentificationTable(2))
        EXPECT_EQ(semitoneNever.count(row.chordCode), 0u) << row.chordCode;
    EXPECT_EQ(IdentificationTable(1).back().intervals[0], 0);
    EXPECT_EQ(IdentificationTable(2).back().intervals[0], 0);
}

TEST(ChordIdentifier, IntervalsAndSizes)
{
    ChordIdentifier id;
    uint16_t augSecond[6] = {180, 189};
    EXPECT_TRUE(id.HasSameIntervalSize(augSecond, 524));
    uint16_t majSecond[6] = {180, 188};
    EXPECT_FALSE(id.HasSameIntervalSize(majSecond, 524));
    uint16_t ninth[6] = {180, 242};
    EXPECT_EQ(id.GetIntervalNumber(ninth), 9);
    EXPECT_EQ(ChordIdentifier::IntervalSemitones(-543), 7);
    EXPECT_EQ(ChordIdentifier::IntervalSemitones(8), 0);
    // A doubly diminished second goes down a semitone (B sharp up to C
    // flat), so it is not the size of a unison; a diminished second is one.
    uint16_t bSharpCFlat[6] = {174, 179};
    EXPECT_EQ(id.IntervalCode(bSharpCFlat), 512);
    EXPECT_EQ(ChordIdentifier::IntervalSemitones(512), -1);
    EXPECT_EQ(ChordIdentifier::IntervalSemitones(13), 0);
    EXPECT_FALSE(id.HasSameIntervalSize(bSharpCFlat, 505));
    uint16_t bSharpC[6] = {174, 180};
    EXPECT_TRUE(id.HasSameIntervalSize(bSharpC, 505));
    // Interval codes agree with the semitones of the pitch codes for every
    // pair within two octaves that has a name.
    for (int a = 108; a < 162; ++a) {
        if (IsUnusedPitchCode(a))
            continue;
        for (int b = a; b < a + 95; ++b) {
            if (IsUnusedPitchCode(b))
                continue;
            uint16_t pair[6] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b)};
            const int code = id.IntervalCode(pair) - 500;
            const int semis = PitchKeyNumberEntry(b) - PitchKeyNumberEntry(a);
            if (IntervalCodeNumber(code) == 0 || semis < 0 || (IntervalCodeNumber(code) == 1 && semis != 0 && b - a < 3))
                continue; // no name, or spelled below the lower note (a doubly diminished second)
            if (IntervalCodeNumber(code) == 1)
                continue; // unisons count their alteration either way
            EXPECT_EQ(ChordIdentifier::IntervalSemitones(code), semis) << a << " " << b << " code " << code;
        }
    }
}

TEST(ChordIdentifier, TemplatesAndRespelling)
{
    const uint16_t cMajor[6] = {180, 196, 211};
    EXPECT_EQ(ChordIdentifier::MatchChordTemplate(cMajor, 1, 18), 1);
    const uint16_t doubled[6] = {180, 196, 211, 234};
    EXPECT_EQ(ChordIdentifier::MatchChordTemplate(doubled, 1, 18), 0);
    EXPECT_EQ(ChordIdentifier::MatchChordTemplate(cMajor, 60, 18), 60);
    EXPECT_EQ(ChordIdentifier::MatchChordTemplate(cMajor, 2, 18), 0);

    // C, E, G, D sharp respelled to C minor with the flat third.
    ChordIdentifier id;
    id.intervalMode = 1;
    uint16_t played[6] = {180, 189, 211};
    id.SpellPitchesForChord(played, 2, 18);
    EXPECT_EQ(played[1], 195);
    EXPECT_EQ(id.chordCode, 2);

    uint16_t scale[12] = {180, 188, 196, 203, 211, 219, 227, 234};
    uint16_t out[3];
    ChordIdentifier::IdentifyScale(scale, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 180);
    EXPECT_EQ(out[2], 1);
    uint16_t three[12] = {180, 188, 196};
    ChordIdentifier::IdentifyScale(three, out);
    EXPECT_EQ(out[0], 1);
    uint16_t down[12] = {234, 227, 219, 211, 203, 196, 188, 180};
    ChordIdentifier::IdentifyScale(down, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 180);
    EXPECT_EQ(out[2], 2);
    uint16_t twoNotes[12] = {180, 188};
    ChordIdentifier::IdentifyScale(twoNotes, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 1);
}

TEST(ChordIdentifier, KeyRespelling)
{
    // Without a running activity the respelling switch is off: D sharp, G,
    // A sharp in E flat major is named as played and keeps its notes.
    KeyDefinition eFlat{1, 11, 0, 0};
    ChordIdentifier id;
    id.intervalMode = 2;
    uint16_t chord[6] = {220, 189, 211};
    id.IdentifyAndSpellInKey(chord, &eFlat);
    EXPECT_EQ(id.chordCode, 1);
    EXPECT_EQ(id.root, 27);
    EXPECT_EQ(chord[0], 189);
    EXPECT_EQ(chord[1], 211);
    EXPECT_EQ(chord[2], 220);
    // An augmented second from C (in C major) to D sharp becomes a minor third.
    KeyDefinition cMajor;
    uint16_t pair[6] = {180, 189};
    id.IdentifyAndSpellInKey(pair, &cMajor);
    EXPECT_EQ(pair[1], 195);
    EXPECT_EQ(id.chordCode, 524);
    EXPECT_EQ(ChordIdentifier::KeySpelling(1, 0, 12), 56);
    EXPECT_EQ(ChordIdentifier::KeySpelling(2, 7, 1), 51);
}

namespace {

class NoteLike : public CantavoCore::StaffItem {
public:
    NoteLike(int16_t itemKind, int32_t code) : m_code(code) { kind = itemKind; }
    int32_t GetPitch() override { return m_code; }

private:
    int32_t m_code;
};

} // namespace

TEST(ChordIdentifier, ScaleOfAStaff)
{
    CantavoCore::Staff staff;
    const int pitches[] = {165, 173, 180, 188, 196, 203, 211, 219};
    for (int i = 0; i < 8; ++i) {
        staff.AppendItem(new NoteLike(CantavoCore::kStaffItemNote, pitches[i]));
        if (i == 3)
            staff.AppendItem(new NoteLike(CantavoCore::kStaffItemBar, 0)); // other items do not count
    }
    uint16_t out[3];
    ChordIdentifier::IdentifyScaleOfStaff(&staff, out);
    EXPECT_EQ(out[0], 2); // A natural minor
    EXPECT_EQ(out[1], 165);
    ChordIdentifier::IdentifyScaleOfStaff(nullptr, out);
    EXPECT_EQ(out[0], 0);
}

TEST(ChordIdentifier, KeyRespellingFollowsTheActivitysSwitch)
{
    // C E G A-sharp in C major reads as a dominant 7th; with the switch on
    // the A-sharp is written as the chord's B-flat.
    struct Case {
        const char* what;
        int owner;   // -1 none, else its switch
        int current; // -1 no running activity, else its switch
        uint16_t seventh;
    } cases[] = {
        {"no activity", -1, -1, 220},
        {"owner's switch off", 0, 1, 220},
        {"owner's switch on", 1, 0, 226},
        {"running activity's switch on", -1, 1, 226},
        {"running activity's switch off", -1, 0, 220},
    };
    for (const Case& c : cases) {
        TestSupport::RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        CantavoCore::Activity owner, current;
        owner.exercise.compareByKey = static_cast<uint8_t>(c.owner > 0);
        current.exercise.compareByKey = static_cast<uint8_t>(c.current > 0);
        bridge.Script("GetCurrentActivity", c.current < 0 ? nullptr : &current);
        ChordIdentifier id(c.owner < 0 ? nullptr : &owner);
        KeyDefinition cMajor;
        uint16_t chord[6] = {220, 180, 211, 196};
        id.IdentifyAndSpellInKey(chord, &cMajor);
        EXPECT_EQ(id.chordCode, 5) << c.what;
        EXPECT_EQ(id.root, 18) << c.what;
        EXPECT_EQ(chord[0], 180) << c.what;
        EXPECT_EQ(chord[3], c.seventh) << c.what;
    }
}

TEST(ChordIdentifier, ACustomKeyKeepsTheIdentifiedRootAndSpelling)
{
    // A custom key has no row in the key spelling table: C E G B-flat stays
    // as played and is named C dominant 7th, with the switch on or off.
    for (int on : {0, 1}) {
        CantavoCore::Activity owner;
        owner.exercise.compareByKey = static_cast<uint8_t>(on);
        ChordIdentifier id(&owner);
        id.intervalMode = 1;
        KeyDefinition custom{1, kCustomKeySignature, static_cast<uint16_t>(2u << (2 * 1)), 41}; // F with B-flat
        uint16_t chord[6] = {180, 196, 211, 226};
        id.IdentifyAndSpellInKey(chord, &custom);
        EXPECT_EQ(id.chordCode, 5) << on;
        EXPECT_EQ(id.root, 18) << on;
        EXPECT_EQ(chord[3], 226) << on;
        EXPECT_EQ(id.description, L"C dominant 7th") << on;
    }
}

TEST(ChordIdentifier, ExtendedChordsReadAsTheirNamesInEveryInversion)
{
    // Each chord on C with each of its tones in the bass, the others above
    // within two octaves. A reading is code / root slot / inversion; where
    // the tones from a bass are a chord of another type in root position,
    // that chord is named (C Eb G Bb D from E-flat is E-flat major 7th add
    // 13, the same tones).
    struct Reading {
        int code, root, inversion;
    };
    struct Case {
        const char* what;
        std::vector<int> offsets; // above C
        std::vector<Reading> byBass;
        std::vector<Reading> byBassInSemitones; // empty: as in pitch codes
    };
    const Case cases[] = {
        {"major 9th", {0, 16, 31, 47, 62}, {{35, 18, 0}, {35, 18, 1}, {35, 18, 2}, {35, 18, 3}, {35, 18, 4}}, {}},
        {"minor 9th", {0, 15, 31, 46, 62}, {{42, 18, 0}, {62, 33, 0}, {62, 33, 1}, {62, 33, 2}, {62, 33, 3}}, {}},
        {"9th sharp 11", {0, 16, 31, 46, 62, 78},
         {{17, 18, 0}, {17, 18, 1}, {17, 18, 2}, {17, 18, 3}, {17, 18, 4}, {17, 18, 5}}, {}},
        {"major 9th sharp 11", {0, 16, 31, 47, 62, 78},
         {{47, 18, 0}, {22, 34, 0}, {22, 34, 1}, {22, 34, 2}, {47, 18, 4}, {22, 34, 4}},
         {{47, 18, 0}, {22, 34, 0}, {22, 34, 1}, {22, 34, 2}, {22, 34, 3}, {22, 34, 4}}},
        {"13th minor 9th dim 5", {0, 16, 30, 46, 61, 93},
         {{53, 18, 0}, {53, 18, 1}, {53, 18, 2}, {53, 18, 3}, {53, 18, 4}, {53, 18, 6}}, {}},
        {"13th min 9", {0, 16, 31, 46, 61, 93},
         {{37, 18, 0}, {37, 18, 1}, {37, 18, 2}, {37, 18, 3}, {37, 18, 4}, {37, 18, 6}}, {}},
        {"minor 9th no 7", {0, 15, 31, 62}, {{55, 18, 0}, {55, 18, 1}, {55, 18, 2}, {55, 18, 4}}, {}},
        {"minor flat 9 no 7", {0, 15, 31, 61}, {{43, 18, 0}, {43, 18, 1}, {43, 18, 2}, {43, 18, 4}}, {}},
        {"11th", {0, 16, 31, 46, 62, 77}, {{39, 18, 0}, {39, 18, 1}, {39, 18, 2}, {39, 18, 3}, {39, 18, 4}, {39, 18, 5}}, {}},
        {"major 11th", {0, 16, 31, 47, 62, 77},
         {{40, 18, 0}, {40, 18, 1}, {40, 18, 2}, {40, 18, 3}, {40, 18, 4}, {40, 18, 5}}, {}},
        {"minor 11th", {0, 15, 31, 46, 62, 77},
         {{18, 18, 0}, {18, 18, 1}, {18, 18, 2}, {18, 18, 3}, {18, 18, 4}, {18, 18, 5}}, {}},
        {"min 9th sharp 5", {0, 15, 32, 46, 62}, {{67, 18, 0}, {67, 18, 1}, {67, 18, 2}, {67, 18, 3}, {67, 18, 4}}, {}},
        {"minor 7th add 13", {0, 15, 31, 46, 93}, {{70, 18, 0}, {70, 18, 1}, {70, 18, 2}, {70, 18, 3}, {70, 18, 6}}, {}},
        // "C#-7" is the diminished seventh on C sharp; by sound the bass names it.
        {"sharp diminished 7th", {1, 16, 31, 46}, {{7, 19, 0}, {7, 19, 1}, {7, 19, 2}, {7, 19, 3}},
         {{7, 19, 0}, {7, 34, 0}, {7, 49, 0}, {7, 10, 0}}},
    };
    for (const Case& c : cases) {
        for (int mode : {1, 2}) {
            const std::vector<Reading>& wanted = mode == 2 && !c.byBassInSemitones.empty() ? c.byBassInSemitones : c.byBass;
            ASSERT_EQ(wanted.size(), c.offsets.size()) << c.what;
            for (size_t bass = 0; bass < c.offsets.size(); ++bass) {
                std::vector<uint16_t> voicing = {static_cast<uint16_t>(180 + c.offsets[bass] - 54 * ((c.offsets[bass] + 54) / 54))};
                for (size_t i = 0; i < c.offsets.size(); ++i) {
                    if (i != bass)
                        voicing.push_back(static_cast<uint16_t>(180 + c.offsets[i]));
                }
                const Result r = IdentifyIn(mode, voicing);
                EXPECT_EQ(r.code, wanted[bass].code) << c.what << ", mode " << mode << ", bass " << bass;
                EXPECT_EQ(r.root, wanted[bass].root) << c.what << ", mode " << mode << ", bass " << bass;
                EXPECT_EQ(r.inversion, wanted[bass].inversion) << c.what << ", mode " << mode << ", bass " << bass;
            }
        }
    }
}

TEST(ChordIdentifier, EveryReadingHoldsEveryPlayedTone)
{
    // Each row's intervals played above a lowest pitch: every tone belongs to
    // the chord the row names. By sound (semitones) any lowest pitch will do;
    // by spelling (pitch codes) the row must spell the chord above some
    // lowest pitch, every tone on a slot, where a chord tone no slot spells
    // is written on the next letter up (6 codes).
    auto spelled = [](int code) { return IsUnusedPitchCode(code) ? code + 6 : code; };
    auto holds = [&](const IdentificationRow& row, int lowest, bool bySound) {
        std::vector<int> played = {lowest};
        for (int16_t interval : row.intervals) {
            if (interval == 0)
                break;
            int code = lowest + interval;
            if (bySound) {
                // Any spelling of that many semitones above the lowest.
                code = lowest;
                while (IsUnusedPitchCode(code) ||
                       PitchKeyNumberEntry(code) - PitchKeyNumberEntry(lowest) != interval)
                    ++code;
            }
            if (IsUnusedPitchCode(code))
                return false;
            played.push_back(code);
        }
        const int root = played[static_cast<size_t>(row.rootIndex)];
        std::set<int> named;
        const int16_t* offsets = ChordTypeOffsets(row.chordCode);
        for (int i = 0; offsets && i < 6; ++i) {
            if (i >= 3 && offsets[i] == 0)
                continue;
            if (bySound) {
                const int semis = PitchKeyNumberEntry(126 + offsets[i]) - PitchKeyNumberEntry(126);
                named.insert((PitchKeyNumberEntry(root) + semis) % 12);
            } else {
                named.insert(Slot(spelled(108 + Slot(root) + offsets[i])));
            }
        }
        for (int p : played) {
            if (named.count(bySound ? PitchKeyNumberEntry(p) % 12 : Slot(p)) == 0)
                return false;
        }
        return true;
    };
    for (int mode : {1, 2}) {
        for (const IdentificationRow& row : IdentificationTable(mode)) {
            if (row.intervals[0] == 0)
                break;
            bool held = false;
            if (mode == 2) {
                held = holds(row, 126, true);
            } else {
                for (int lowest = 109; lowest < 109 + 54 && !held; ++lowest)
                    held = !IsUnusedPitchCode(lowest) && holds(row, lowest, false);
            }
            EXPECT_TRUE(held) << "mode " << mode << ", intervals " << row.intervals[0] << " " << row.intervals[1]
                              << " " << row.intervals[2] << " " << row.intervals[3] << " " << row.intervals[4]
                              << " read as " << row.chordCode << " leaves a played tone out";
        }
    }
}

TEST(ChordIdentifier, ChordsSpelledAroundTripleSharpsAndTheTristanChordOverEveryBass)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> pitches;
        Result reading;
    };
    const Case cases[] = {
        // A half-diminished seventh's sound spelled as the Tristan chord on C.
        {"Tristan chord on C over F#: F# A# C D#", {204, 220, 234, 243}, {25, 18, 2}},
        {"Tristan chord on F: F B D# G#", {203, 227, 243, 266}, {25, 41, 0}},
        {"Tristan chord on F over G#: G# B D# F", {212, 227, 243, 257}, {25, 41, 1}},
        {"Tristan chord on F over B: B D# F G#", {173, 189, 203, 212}, {25, 41, 2}},
        {"Tristan chord on F over D#: D# F G# B", {189, 203, 212, 227}, {25, 41, 3}},
        // The sharp ninth of E# and B# would be a triple sharp: written a
        // minor third (G#) or a letter up (D#).
        {"E# 7#9: E# G## B# D# G#", {197, 213, 228, 243, 266}, {34, 35, 0}},
        {"E# 7#9 without 5th: E# G## D# G#", {197, 213, 243, 266}, {34, 35, 0}},
        {"B# 7#9: B# D## F## A# D#", {174, 190, 205, 220, 243}, {34, 12, 0}},
        {"B# major 7th sharp 5: B# D## G# A##", {174, 190, 212, 221}, {72, 12, 0}},
        {"E# major 7th sharp 5: E# G## B## D##", {197, 213, 229, 244}, {72, 35, 0}},
        // The thirteenth has no eleventh: these are the major 9th sharp 11
        // over its ninth, which holds every tone.
        {"Bb C D Eb G Ab", {172, 180, 188, 195, 211, 218}, {47, 2, 4}},
        {"D E F# G B C", {188, 196, 204, 211, 227, 234}, {47, 18, 4}},
    };
    std::mt19937 shuffle(23);
    for (const Case& c : cases) {
        const Result r = IdentifyIn(1, c.pitches);
        EXPECT_EQ(r.code, c.reading.code) << c.what;
        EXPECT_EQ(r.root, c.reading.root) << c.what;
        EXPECT_EQ(r.inversion, c.reading.inversion) << c.what;
        // Neither the order nor a doubling above the bass changes the reading.
        for (size_t doubled = 0; doubled < c.pitches.size(); ++doubled) {
            std::vector<uint16_t> again = c.pitches;
            if (again.size() < 6)
                again.push_back(static_cast<uint16_t>(c.pitches[doubled] + 54));
            std::shuffle(again.begin(), again.end(), shuffle);
            const Result same = IdentifyIn(1, again);
            EXPECT_EQ(same.code, c.reading.code) << c.what << ", doubling " << doubled;
            EXPECT_EQ(same.root, c.reading.root) << c.what << ", doubling " << doubled;
            EXPECT_EQ(same.inversion, c.reading.inversion) << c.what << ", doubling " << doubled;
        }
    }
}
