// The rules of the transposition panels: the start note and its spellings,
// the key test, the intervals of notes, keys and chord symbols, the texts,
// and what the staff transforms and the score transposition do with them.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/TranspositionRules.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/SpelledPitchModel.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using Target = TranspositionRules::Target;
namespace PM = TestSupport::PitchModel;

namespace {

// Slots of the spelled pitch classes (A double flat 1 ... G double sharp 51).
enum Slot : int {
    Abb = 1, Ab = 2, A = 3, As = 4, Ax = 5,
    Bbb = 9, Bb = 10, B = 11, Bs = 12, Bx = 13,
    Cbb = 16, Cb = 17, C = 18, Cs = 19, Cx = 20,
    Dbb = 24, Db = 25, D = 26, Ds = 27, Dx = 28,
    Ebb = 32, Eb = 33, E = 34, Es = 35, Ex = 36,
    Fbb = 39, Fb = 40, F = 41, Fs = 42, Fx = 43,
    Gbb = 47, Gb = 48, G = 49, Gs = 50, Gx = 51,
};

constexpr int kC4 = 180; // middle C, octave index 3
constexpr int kE4 = 196;
constexpr int kG4 = 211;

KeyDefinition Major(int signature)
{
    KeyDefinition key;
    key.scale = kScaleMajor;
    key.keySignature = static_cast<uint8_t>(signature);
    return key;
}

struct Rules : TestSupport::StaffFixture {
    // The staff holds the script, its key the given one.
    void Score(const std::string& script)
    {
        staff->ClearItems();
        staff->hasSelection = 0;
        staff->key = KeyDefinition{};
        TestSupport::WriteScore(*staff, script);
        staff->Reformat();
        song.changed = 0;
        song.unsaved = 0;
    }

    KeyDefinition KeyAtStart()
    {
        KeyDefinition key{0, 0, 0, 0};
        if (StaffItem* start = staff->GetTransformStartItem())
            start->GetKeyDefinition(&key);
        return key;
    }

    // The panel's computation: reference, staff spelling, key in force.
    void Calculate(TranspositionRules& rules) { rules.Calculate(staff->GetReferencePitch(), staff, KeyAtStart()); }

    KeyDefinition FirstKey()
    {
        KeyDefinition key{0, 0, 0, 0};
        if (StaffItem* item = staff->FindKeyItemAt(1))
            item->GetKey(&key);
        return key;
    }

    std::vector<int> Pitches() const { return TestSupport::NotePitches(*staff); }
};

// "key:N" for a major key; a signature of 100 x scale + N names the scale too.
std::string KeyScript(int signature)
{
    const std::string key = signature >= 100 ? std::to_string(signature % 100) + ":" + std::to_string(signature / 100)
                                             : std::to_string(signature);
    return "clef key:" + key + " 4/4";
}

std::string Melody(int signature, const std::vector<int>& pitches)
{
    std::string script = KeyScript(signature);
    for (int pitch : pitches)
        script += " q@" + std::to_string(pitch);
    return script;
}

} // namespace

// The spellings and the key test by themselves.
TEST(TranspositionRulesTable, OtherSpellingsAndKeyTest)
{
    // Every pitch class with two names, both ways, double accidentals included.
    const std::pair<int, int> pairs[] = {
        {Abb, G}, {Ab, Gs}, {As, Bb}, {Ax, B}, {Bbb, A}, {B, Cb}, {Bs, C}, {Bx, Cs}, {Cbb, Bb}, {Cs, Db},
        {Cx, D}, {Dbb, C}, {Ds, Eb}, {Dx, E}, {Ebb, D}, {E, Fb}, {Es, F}, {Ex, Fs}, {Fbb, Eb}, {Fs, Gb},
        {Fx, G}, {Gbb, F}, {Gx, A},
    };
    for (auto [from, to] : pairs)
        EXPECT_EQ(GetPitchSpellingCode(from), to) << from;
    for (int none : {int{A}, int{D}, int{G}, 0, 6, 52})
        EXPECT_EQ(GetPitchSpellingCode(none), 0) << none;
}

// The key test: a tonic passes when the key of the old key's own mode on it
// has a signature of at most seven sharps or flats, by the line of fifths.
TEST(TranspositionRulesTable, KeyTestByMode)
{
    struct Mode {
        uint8_t scale;
        int fifthsAboveMajor; // the mode's tonic lies so many fifths above its relative major's
    };
    const Mode modes[] = {{kScaleMajor, 0},    {kScaleNaturalMinor, 3}, {kScaleHarmonicMinor, 3},
                          {kScaleDorian, 2},   {kScalePhrygian, 4},     {kScaleLydian, -1},
                          {kScaleMixolydian, 1}, {kScaleLocrian, 5}};
    for (const Mode& mode : modes) {
        for (int slot = 0; slot < 54; ++slot) {
            const auto spelled = PM::FromCode(3 * 54 + slot);
            const bool expected =
                spelled && std::abs(PM::Fifths(*spelled) - mode.fifthsAboveMajor) <= 7;
            const KeyDefinition key{mode.scale, 0, 0, 0};
            EXPECT_EQ(KeyHasSignatureAtTonic(&key, slot), expected) << int(mode.scale) << " on " << slot;
            EXPECT_EQ(KeyHasSignatureAtTonic(&key, slot + 3 * 54), expected) << int(mode.scale) << " on " << slot;
        }
    }
    // The fifteen minor tonics, and the three that only the major keys have.
    const KeyDefinition minor{kScaleNaturalMinor, 0, 0, 0};
    for (int tonic : {int{A}, int{E}, int{B}, int{Fs}, int{Cs}, int{Gs}, int{Ds}, int{As}, int{D}, int{G}, int{C},
                      int{F}, int{Bb}, int{Eb}, int{Ab}})
        EXPECT_TRUE(KeyHasSignatureAtTonic(&minor, tonic)) << tonic;
    for (int tonic : {int{Db}, int{Gb}, int{Cb}})
        EXPECT_FALSE(KeyHasSignatureAtTonic(&minor, tonic)) << tonic;
    // A custom key moves letter by letter: C D E F# G A Bb moved to D is
    // D E F# G# A B C; to G sharp its F sharp would be C double sharp, to
    // C flat its B flat would be B double flat (both refused).
    const KeyDefinition custom{kScaleMajor, kCustomKeySignature, 0x0400 | 0x0008, C};
    EXPECT_TRUE(KeyHasSignatureAtTonic(&custom, D));
    EXPECT_FALSE(KeyHasSignatureAtTonic(&custom, Gs));
    EXPECT_FALSE(KeyHasSignatureAtTonic(&custom, Cb));
    // The enharmonic neighbour where the tonic itself has no signature.
    EXPECT_EQ(SpellableTonic(&minor, Db), Cs);
    EXPECT_EQ(SpellableTonic(&minor, Gs), Gs);
    const KeyDefinition major{kScaleMajor, 0, 0, 0};
    EXPECT_EQ(SpellableTonic(&major, Gs), Ab);
    EXPECT_EQ(SpellableTonic(&major, Fb), E);
    EXPECT_EQ(SpellableTonic(&major, Cbb), Bb);
    EXPECT_EQ(SpellableTonic(&major, 22), 0);
}

TEST(TranspositionRulesTable, Intervals)
{
    struct Case {
        int from, to;
        bool down;
        int key, note;
    };
    const Case cases[] = {
        {C, D, false, 8, 8},      {C, D, true, -46, -46},   {C, Cs, false, 1, 1},  {C, Db, false, 7, 7},
        {G, Ab, false, 7, 7},     {A, G, true, -8, -8},     {C, C, false, 54, 0},  {C, C, true, 0, -54},
        {Gx, Abb, false, 4, 4},   {Abb, Gx, true, -4, -4},  {B, C, false, 7, 7},   {C, B, true, -7, -7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranspositionRules::KeyInterval(c.from, c.to, c.down), c.key) << c.from << "->" << c.to;
        EXPECT_EQ(TranspositionRules::NoteInterval(c.from + 3 * 54, c.to, c.down), c.note) << c.from << "->" << c.to;
    }
    // Chord symbols: equal slots move an octave down always, up only with 12.
    EXPECT_EQ(TranspositionRules::ChordInterval(C, C, false, 0), 0);
    EXPECT_EQ(TranspositionRules::ChordInterval(C, C, false, 12), 54);
    EXPECT_EQ(TranspositionRules::ChordInterval(C, C, true, 0), -54);
    EXPECT_EQ(TranspositionRules::ChordInterval(C, C, true, 12), -54);
    EXPECT_EQ(TranspositionRules::ChordInterval(C, G, true, 5), -23);
    EXPECT_EQ(TranspositionRules::ChordInterval(C, D, false, 2), 8);
}

// The examples of the staff transforms panel, as one table.
TEST_F(Rules, StaffExamples)
{
    struct Case {
        const char* what;
        int signature;
        int reference;
        int semitones;
        bool down;
        bool chooseRight;
        int left, right;
        const wchar_t* destination;
        const wchar_t* key;
        int interval;
    };
    const Case cases[] = {
        {"C up 2", 0, kC4, 2, false, false, D, 0, L"semitones, to start on D", L"New key will be D Major", 8},
        {"C up 1", 0, kC4, 1, false, false, Cs, Db, L"semitones, to start on ", L"New key will be C# Major", 1},
        {"C up 1 as D flat", 0, kC4, 1, false, true, Cs, Db, L"semitones, to start on ", L"New key will be Db Major", 7},
        {"G up 1", 1, kG4, 1, false, false, 0, Ab, L"semitones, to start on Ab", L"New key will be Ab Major", 7},
        // B sharp would lead to the key of B sharp, which has no signature.
        {"C up 12", 0, kC4, 12, false, false, C, 0, L"semitones, to start on C", L"New key will be C Major", 54},
        {"C down 12", 0, kC4, 12, true, false, C, 0, L"semitones, to start on C", L"New key will be C Major", -54},
        {"E down 4", 0, kE4, 4, true, false, C, 0, L"semitones, to start on C", L"New key will be Ab Major", -16},
        // An octave to the other spelling moves by its own enharmonic interval.
        {"B up 12 as C flat", 5, 173, 12, false, true, B, Cb, L"semitones, to start on ", L"New key will be Cb Major", 60},
        {"B down 12 as C flat", 5, 173, 12, true, true, B, Cb, L"semitones, to start on ", L"New key will be Cb Major", -48},
        // A minor key is tested against the minor keys: D flat minor has no
        // signature, C sharp minor has.
        {"C minor up 1", 11 + 100 * 2, kC4, 1, false, false, 0, Cs, L"semitones, to start on C#", L"New key will be C# Minor", 1},
        {"D minor up 4", 9 + 100 * 2, 188, 4, false, false, 0, Fs, L"semitones, to start on F#", L"New key will be F# Minor", 16},
        {"G# minor up 12", 5 + 100 * 2, 212, 12, false, false, Gs, Ab, L"semitones, to start on ", L"New key will be G# Minor", 54},
        {"G# minor up 12 as A flat", 5 + 100 * 2, 212, 12, false, true, Gs, Ab, L"semitones, to start on ", L"New key will be Ab Minor", 60},
        {"lowest A down 2", 0, 3, 2, true, false, G, 0, L"semitones, to start on G", L"New key will be Bb Major", -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A signature above 100 carries its scale in the hundreds.
        Score(Melody(c.signature, {c.reference}));
        TranspositionRules rules(Target::Key);
        rules.semitones = c.semitones;
        rules.down = c.down;
        Calculate(rules);
        if (c.chooseRight) {
            rules.ChooseRight();
            Calculate(rules);
        }
        EXPECT_EQ(rules.Left(), c.left);
        EXPECT_EQ(rules.Right(), c.right);
        EXPECT_EQ(rules.DestinationText(false), c.destination);
        EXPECT_EQ(rules.NewKeyText(false), c.key);
        EXPECT_EQ(rules.Interval(), c.interval);
    }
}

TEST_F(Rules, StaffExamplesApplied)
{
    // C major from C up 2: D major, every note 8 codes up.
    Score(Melody(0, {kC4, kE4, kG4}));
    TranspositionRules rules(Target::Key);
    Calculate(rules);
    StaffTransformChoice choice;
    choice.realTransposition = true;
    ApplyStaffTransforms(*staff, rules, choice);
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4 + 8, kE4 + 8, kG4 + 8}));
    EXPECT_EQ(FirstKey().keySignature, 2);

    // G major from G up 1: A flat major, 7 codes.
    Score(Melody(1, {kG4}));
    rules = TranspositionRules(Target::Key);
    rules.semitones = 1;
    Calculate(rules);
    ApplyStaffTransforms(*staff, rules, choice);
    EXPECT_EQ(Pitches(), (std::vector<int>{kG4 + 7}));
    EXPECT_EQ(FirstKey().keySignature, 12);

    // With the key signature left out the notes move and the key stays.
    Score(Melody(0, {kC4, kE4}));
    rules = TranspositionRules(Target::Key);
    Calculate(rules);
    choice.includeKeySignature = false;
    ApplyStaffTransforms(*staff, rules, choice);
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4 + 8, kE4 + 8}));
    EXPECT_EQ(FirstKey().keySignature, 0);
}

TEST_F(Rules, NoNoteMovesNothing)
{
    Score(KeyScript(0) + " -q -q");
    TranspositionRules rules(Target::Key);
    rules.semitones = 3;
    Calculate(rules);
    EXPECT_EQ(rules.Left(), 0);
    EXPECT_EQ(rules.Right(), 0);
    EXPECT_EQ(rules.NewTonic(), 0);
    EXPECT_EQ(rules.NewKeyText(false).rfind(L"New key will be ? M", 0), 0u);
    EXPECT_EQ(rules.DestinationText(false), L"semitones, to start on ");
    EXPECT_EQ(rules.Interval(), 0);
    StaffTransformChoice choice;
    choice.realTransposition = true;
    const std::string before = TestSupport::Describe(*staff);
    ApplyStaffTransforms(*staff, rules, choice);
    EXPECT_EQ(TestSupport::Describe(*staff), before);
    EXPECT_EQ(FirstKey().keySignature, 0);
}

TEST_F(Rules, CustomKeyIsNamedAsSuch)
{
    Score(Melody(0, {kC4}));
    TranspositionRules rules(Target::Key);
    KeyDefinition custom{kScaleMajor, kCustomKeySignature, 0, C};
    rules.Calculate(kC4, staff, custom);
    EXPECT_EQ(rules.NewKeyText(true), L"New key will be D (Arbitrary scale from custom key signature)");
    EXPECT_EQ(rules.NewKeyText(false), L"New key will be D Major");
}

// Every major key, each semitone count up and down: the start note is the
// pitch class that many semitones away, the notes move by the interval to
// it, and its tonic passes the key test.
TEST_F(Rules, EveryKeyEveryCount)
{
    for (int signature : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) {
        const int tonic = TonicSlotForSignature(kScaleMajor, signature);
        const int reference = tonic + 3 * 54;
        Score(Melody(signature, {reference}));
        for (int semitones = 1; semitones <= 12; ++semitones) {
            for (bool down : {false, true}) {
                SCOPED_TRACE(std::to_string(signature) + (down ? " down " : " up ") + std::to_string(semitones));
                TranspositionRules rules(Target::Key);
                rules.semitones = semitones;
                rules.down = down;
                Calculate(rules);
                for (bool right : {false, true}) {
                    if (right && !rules.BothSpellings())
                        continue;
                    if (right)
                        rules.ChooseRight();
                    else
                        rules.ChooseLeft();
                    Calculate(rules);
                    ASSERT_NE(rules.Chosen(), 0);
                    const int moved = reference + rules.Interval();
                    EXPECT_EQ(PitchToKeyNumber(static_cast<uint16_t>(moved)) - PitchToKeyNumber(static_cast<uint16_t>(reference)),
                              down ? -semitones : semitones);
                    // An octave too lands on the chosen spelling (B up to C flat).
                    EXPECT_EQ(PitchSlot(moved), rules.Chosen());
                    EXPECT_TRUE(HasMajorKeySignature(rules.NewTonic()));
                    // From a major tonic the new tonic is the chosen start note.
                    EXPECT_EQ(rules.NewTonic(), rules.Chosen());
                }
            }
        }
    }
}

// Up n then down n with the original spelling gives every pitch back; 12
// semitones move every note by exactly 54.
TEST_F(Rules, RoundTripsOverRandomMelodies)
{
    std::mt19937 random(94);
    const int signatures[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    int tried = 0;
    for (int round = 0; round < 60; ++round) {
        const int signature = signatures[random() % 15];
        KeyDefinition key = Major(signature);
        const int tonic = GetKeyTonic(&key);
        std::vector<int> melody{tonic + 3 * 54};
        for (int i = 0; i < 7; ++i)
            melody.push_back(StepsUpInKey(tonic + 3 * 54, &key, static_cast<int>(random() % 8)));
        Score(Melody(signature, melody));
        const std::vector<int> original = Pitches();
        const int semitones = 1 + static_cast<int>(random() % 11);
        const bool down = random() % 2;
        SCOPED_TRACE(std::to_string(signature) + " by " + std::to_string(semitones));

        TranspositionRules there(Target::Key);
        there.semitones = semitones;
        there.down = down;
        Calculate(there);
        if (there.BothSpellings() && random() % 2) {
            there.ChooseRight();
            Calculate(there);
        }
        StaffTransformChoice choice;
        choice.realTransposition = true;
        ApplyStaffTransforms(*staff, there, choice);

        TranspositionRules back(Target::Key);
        back.semitones = semitones;
        back.down = !down;
        Calculate(back);
        // The way back takes the first note's own spelling when it is offered.
        if (back.Right() == PitchSlot(original.front()))
            back.ChooseRight();
        else if (back.Left() == PitchSlot(original.front()))
            back.ChooseLeft();
        else
            continue;
        Calculate(back);
        ApplyStaffTransforms(*staff, back, choice);
        EXPECT_EQ(Pitches(), original);
        EXPECT_EQ(FirstKey().keySignature, signature);
        ++tried;

        Score(Melody(signature, melody));
        TranspositionRules octave(Target::Key);
        octave.semitones = 12;
        octave.down = down;
        Calculate(octave);
        ApplyStaffTransforms(*staff, octave, choice);
        std::vector<int> expected = original;
        for (int& pitch : expected)
            pitch += down ? -54 : 54;
        EXPECT_EQ(Pitches(), expected);
    }
    EXPECT_GT(tried, 40);
}

// The transforms of one Apply in their order, and what a selection limits.
TEST_F(Rules, TransformsTogether)
{
    Score(Melody(0, {kC4, kE4, kG4}));
    TranspositionRules rules(Target::Key);
    Calculate(rules);
    StaffTransformChoice choice;
    choice.realTransposition = true;
    choice.realInversion = true;
    ApplyStaffTransforms(*staff, rules, choice);
    // Up to D, E, G sharp... then inverted around the first note.
    EXPECT_EQ(Pitches(), (std::vector<int>{188, 188 - 16, 188 - 31}));

    // Tonal transposition and reversal touch the selected notes alone.
    Score(Melody(0, {kC4, kE4, kG4}));
    StaffItem* second = staff->FirstNote()->GetNextNote();
    second->SelectChord();
    staff->hasSelection = 1;
    StaffTransformChoice tonal;
    tonal.tonalTransposition = true;
    tonal.tonalSteps = 1;
    ApplyStaffTransforms(*staff, rules, tonal);
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4, 203, kG4}));
}

TEST_F(Rules, ReverseRhythmKeepsRests)
{
    Score(KeyScript(0) + " h@180 -q q@188 | e@196 e@203 -h q@211");
    StaffTransformChoice choice;
    choice.reverseRhythms = true;
    TranspositionRules rules(Target::Key);
    Calculate(rules);
    ApplyStaffTransforms(*staff, rules, choice);
    const std::string after = TestSupport::Describe(*staff);
    // The rests stay where they were with their lengths.
    EXPECT_NE(after.find("-q"), std::string::npos) << after;
    EXPECT_NE(after.find("-h"), std::string::npos) << after;
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 188, 196, 203, 211}));
}

// The chord transpose table: the first chord's root leads.
TEST_F(Rules, ChordExamples)
{
    Score(Melody(0, {kC4}));
    song.activeStaff = staff;
    struct Case {
        const char* what;
        int semitones;
        bool down;
        bool chooseRight;
        int left, right;
        const wchar_t* root;
        int interval;
    };
    const Case cases[] = {
        {"up 2", 2, false, false, D, 0, L"New root of first chord will be D", 8},
        {"up 1", 1, false, false, Cs, Db, L"New root of first chord will be C#", 1},
        {"up 1 as D flat", 1, false, true, Cs, Db, L"New root of first chord will be Db", 7},
        {"down 12", 12, true, false, C, Bs, L"New root of first chord will be C", -54},
        {"down 0", 0, true, false, C, Bs, L"New root of first chord will be C", -54},
        {"down 5", 5, true, false, G, 0, L"New root of first chord will be G", -23},
        {"up 0", 0, false, false, C, Bs, L"New root of first chord will be C", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TranspositionRules rules(Target::ChordRoot);
        rules.semitones = c.semitones;
        rules.down = c.down;
        rules.Calculate(C, staff, KeyDefinition{});
        if (c.chooseRight) {
            rules.ChooseRight();
            rules.Calculate(C, staff, KeyDefinition{});
        }
        EXPECT_EQ(rules.Left(), c.left);
        EXPECT_EQ(rules.Right(), c.right);
        EXPECT_EQ(rules.NewRootText(), c.root);
        EXPECT_EQ(rules.Interval(), c.interval);
    }
    // Without a staff to spell it there is no root and nothing to move.
    TranspositionRules rules(Target::ChordRoot);
    rules.Calculate(C, nullptr, KeyDefinition{});
    EXPECT_EQ(rules.NewRootText(), L"New root of first chord will be ?");
    EXPECT_EQ(rules.Interval(), 0);
}

// The score: every staff, key signature and chord symbol by one interval.
TEST_F(Rules, ScoreUpAFifth)
{
    Score(Melody(0, {kC4, kE4}));
    Staff* bare = AddStaffAt(200, "clef 4/4 q@188");
    song.activeStaff = staff;
    ChordObject* chord = TestSupport::AddChordSymbol(song, 1, C + 3 * 54, 1);
    ChordObject* minor = TestSupport::AddChordSymbol(song, 2, A + 3 * 54, 2);
    const int rootC = chord->GetRoot();
    const int rootA = minor->GetRoot();
    TranspositionRules rules(Target::Key);
    rules.semitones = 7;
    StaffItem* first = song.GetActiveStaffFirstNote();
    KeyDefinition key;
    first->GetKeyDefinition(&key);
    rules.Calculate(first->GetPitch(), first->staff, key);
    EXPECT_EQ(rules.NewKeyText(true), L"New key will be G Major");
    ASSERT_TRUE(TransposeScore(song, rules));
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4 + 31, kE4 + 31}));
    EXPECT_EQ(TestSupport::NotePitches(*bare), (std::vector<int>{188 + 31}));
    EXPECT_EQ(FirstKey().keySignature, 1);
    // The staff without a key signature has one now.
    StaffItem* made = bare->FindKeyItemAt(1);
    ASSERT_NE(made, nullptr);
    KeyDefinition madeKey;
    made->GetKey(&madeKey);
    EXPECT_EQ(madeKey.keySignature, 1);
    EXPECT_EQ(chord->GetRoot(), PitchSlot(rootC + 31));
    EXPECT_EQ(minor->GetRoot(), PitchSlot(rootA + 31));
    EXPECT_EQ(PitchSlot(chord->GetRoot()), G);
    EXPECT_EQ(PitchSlot(minor->GetRoot()), E);
}

// ---- the notes and the key signature against the pitch model -------------------------------

namespace {

// A key of the model: its tonic in the octave of middle C and its mode.
struct ModelKey {
    PM::Spelled tonic;
    bool minor;

    int Signature() const { return PM::SignatureCode(PM::SignatureFifths(tonic, minor)); }
    // The staff script's key: "key:N" or "key:N:2" for the natural minor.
    std::string Token() const
    {
        return "key:" + std::to_string(Signature()) + (minor ? ":" + std::to_string(kScaleNaturalMinor) : "");
    }
};

// The fifteen major and the fifteen minor keys that have a signature.
std::vector<ModelKey> EveryKey()
{
    std::vector<ModelKey> keys;
    for (bool minor : {false, true})
        for (int fifths = -7; fifths <= 7; ++fifths)
            keys.push_back({PM::OnLineOfFifths(fifths + (minor ? 3 : 0), 3), minor});
    return keys;
}

// A melody of the key from its tonic, with a chromatic note (the raised
// fourth degree) that the key signature does not give.
std::vector<PM::Spelled> MelodyOf(const ModelKey& key)
{
    std::vector<PM::Spelled> melody;
    for (int degree : {0, 2, 1, 4, 3, 6, 7, 5})
        melody.push_back(PM::Degree(key.tonic, key.minor, degree));
    melody.push_back(PM::Move(PM::Degree(key.tonic, key.minor, 3), 0, 1));
    return melody;
}

std::string Notes(const std::vector<PM::Spelled>& melody)
{
    std::string script;
    for (const PM::Spelled& note : melody)
        script += " q@" + std::to_string(PM::ToCode(note));
    return script;
}

std::vector<int> Codes(const std::vector<PM::Spelled>& melody)
{
    std::vector<int> codes;
    for (const PM::Spelled& note : melody)
        codes.push_back(PM::ToCode(note));
    return codes;
}

// The model's transposition: every note by the interval from `from` to
// `to`, letters and semitones alike.
std::vector<PM::Spelled> Moved(const std::vector<PM::Spelled>& notes, const PM::Spelled& from, const PM::Spelled& to)
{
    std::vector<PM::Spelled> moved;
    for (const PM::Spelled& note : notes)
        moved.push_back(PM::Move(note, to.step - from.step, to.semitone - from.semitone));
    return moved;
}

// A key moved by the interval; where it has no signature, the model writes
// it (and its notes) one letter up or down with the same sound.
struct Section {
    ModelKey key;
    std::vector<PM::Spelled> notes;
};

Section MovedSection(const ModelKey& key, const std::vector<PM::Spelled>& notes, const PM::Spelled& from,
                     const PM::Spelled& to)
{
    Section section{{PM::Move(key.tonic, to.step - from.step, to.semitone - from.semitone), key.minor},
                    Moved(notes, from, to)};
    if (PM::HasSignature(section.key.tonic, key.minor))
        return section;
    for (int letters : {1, -1}) {
        if (!PM::HasSignature(PM::Enharmonic(section.key.tonic, letters), key.minor))
            continue;
        section.key.tonic = PM::Enharmonic(section.key.tonic, letters);
        for (PM::Spelled& note : section.notes)
            note = PM::Enharmonic(note, letters);
        return section;
    }
    ADD_FAILURE() << "no enharmonic key";
    return section;
}

std::vector<KeyDefinition> KeySignatures(const Staff& staff)
{
    std::vector<KeyDefinition> keys;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemKeySignature)
            continue;
        KeyDefinition key;
        item->GetKey(&key);
        keys.push_back(key);
    }
    return keys;
}

} // namespace

// Every major and minor key, up and down by 1 to 12 semitones, with each
// spelling offered: the spellings offered are exactly those whose key has
// a signature, and the notes and the signature are the model's.
TEST_F(Rules, EveryKeyEverySpellingMatchesTheModel)
{
    for (const ModelKey& key : EveryKey()) {
        const std::vector<PM::Spelled> melody = MelodyOf(key);
        const std::string script = "clef " + key.Token() + " 4/4" + Notes(melody);
        for (int semitones = 1; semitones <= 12; ++semitones) {
            for (bool down : {false, true}) {
                const int moveBy = down ? -semitones : semitones;
                SCOPED_TRACE(PM::LilyPond(key.tonic) + (key.minor ? " minor" : " major") + " by " +
                             std::to_string(moveBy));
                // The model's spellings of the new tonic that have a signature.
                std::set<int> wanted;
                for (int slot = 1; slot < 54; ++slot) {
                    const auto target = PM::SpelledAt(key.tonic, slot, moveBy);
                    if (target && PM::HasSignature(*target, key.minor))
                        wanted.insert(slot);
                }
                Score(script);
                TranspositionRules rules(Target::Key);
                rules.semitones = semitones;
                rules.down = down;
                Calculate(rules);
                std::set<int> offered;
                for (int slot : {rules.Left(), rules.Right()})
                    if (slot != 0)
                        offered.insert(slot);
                EXPECT_EQ(offered, wanted);
                for (int slot : offered) {
                    Score(script);
                    TranspositionRules chosen(Target::Key);
                    chosen.semitones = semitones;
                    chosen.down = down;
                    Calculate(chosen);
                    if (slot == chosen.Right())
                        chosen.ChooseRight();
                    else
                        chosen.ChooseLeft();
                    Calculate(chosen);
                    ASSERT_EQ(chosen.Chosen(), slot);
                    StaffTransformChoice choice;
                    choice.realTransposition = true;
                    ApplyStaffTransforms(*staff, chosen, choice);
                    const PM::Spelled to = *PM::SpelledAt(key.tonic, slot, moveBy);
                    EXPECT_EQ(Pitches(), Codes(Moved(melody, key.tonic, to))) << "to " << PM::LilyPond(to);
                    const KeyDefinition written = FirstKey();
                    EXPECT_EQ(written.keySignature, (ModelKey{to, key.minor}.Signature())) << "to " << PM::LilyPond(to);
                    EXPECT_EQ(written.scale, key.minor ? kScaleNaturalMinor : kScaleMajor);
                }
            }
        }
    }
}

// A staff with a key change: every section keeps its own key moved by the
// same interval, and a section whose moved key has no signature is written
// in the enharmonic key, its notes with it.
TEST_F(Rules, LaterSectionsKeepTheirOwnKeys)
{
    struct Case {
        int first, second; // places on the line of fifths of the two tonics
        bool minor;
        int semitones;
        bool down;
        int chosenSlot; // the spelling chosen (0: the one the panel chooses)
    };
    const Case cases[] = {
        {0, 4, false, 1, false, 0},   // C | E up to C sharp: E sharp major is F major
        {0, 4, false, 1, false, Db},  // C | E up to D flat: F major as it is
        {0, 5, false, 1, false, Cs},  // C | B up to C sharp: B sharp major is C major
        {0, -4, false, 1, true, Cb},  // C | A flat down to C flat: A double flat major is G major
        {0, -4, false, 1, true, B},   // C | A flat down to B: G major as it is
        {3, 7, true, 1, false, As},   // A minor | C sharp minor up to A sharp: C double sharp minor is D minor
        {3, 7, true, 1, false, Bb},   // A minor | C sharp minor up to B flat: D minor as it is
        {0, 4, false, 2, false, 0},   // C | E up a whole step: D | F sharp
        {2, -2, false, 12, false, 0}, // D | B flat an octave up
        {5, 2, false, 12, false, Cb}, // B | D an octave up as C flat: D major is E double flat, written D
    };
    for (const Case& c : cases) {
        const ModelKey first{PM::OnLineOfFifths(c.first, 3), c.minor};
        const ModelKey second{PM::OnLineOfFifths(c.second, 3), c.minor};
        const std::vector<PM::Spelled> one = MelodyOf(first);
        const std::vector<PM::Spelled> two = MelodyOf(second);
        SCOPED_TRACE(PM::LilyPond(first.tonic) + " | " + PM::LilyPond(second.tonic) + " by " +
                     std::to_string(c.down ? -c.semitones : c.semitones));
        Score("clef " + first.Token() + " 4/4" + Notes(one) + " | " + second.Token() + Notes(two));
        TranspositionRules rules(Target::Key);
        rules.semitones = c.semitones;
        rules.down = c.down;
        Calculate(rules);
        if (c.chosenSlot != 0) {
            ASSERT_TRUE(rules.Left() == c.chosenSlot || rules.Right() == c.chosenSlot) << "not offered";
            if (rules.Right() == c.chosenSlot)
                rules.ChooseRight();
            else
                rules.ChooseLeft();
            Calculate(rules);
        }
        StaffTransformChoice choice;
        choice.realTransposition = true;
        ApplyStaffTransforms(*staff, rules, choice);

        const PM::Spelled to = *PM::SpelledAt(first.tonic, rules.Chosen(), c.down ? -c.semitones : c.semitones);
        const Section a = MovedSection(first, one, first.tonic, to);
        const Section b = MovedSection(second, two, first.tonic, to);
        std::vector<int> expected = Codes(a.notes);
        for (int code : Codes(b.notes))
            expected.push_back(code);
        EXPECT_EQ(Pitches(), expected);
        const std::vector<KeyDefinition> keys = KeySignatures(*staff);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].keySignature, a.key.Signature());
        EXPECT_EQ(keys[1].keySignature, b.key.Signature());
    }
}

// With notes selected in the second section the start note and the old key
// come from there, and still every section moves by the same interval.
TEST_F(Rules, SelectionAfterAKeyChangeMovesEverySection)
{
    const ModelKey c{PM::OnLineOfFifths(0, 3), false};
    const ModelKey e{PM::OnLineOfFifths(4, 3), false};
    const std::vector<PM::Spelled> one = {PM::Degree(c.tonic, false, 0), PM::Degree(c.tonic, false, 2),
                                          PM::Degree(c.tonic, false, 4)};
    const std::vector<PM::Spelled> two = {PM::Degree(e.tonic, false, 0), PM::Degree(e.tonic, false, 2),
                                          PM::Degree(e.tonic, false, 4)};
    Score("clef " + c.Token() + " 4/4" + Notes(one) + " | " + e.Token() + Notes(two));
    StaffItem* note = staff->FirstNote();
    for (int i = 0; i < 3; ++i)
        note = note->GetNextNote();
    note->SelectChord();
    staff->hasSelection = 1;
    TranspositionRules rules(Target::Key);
    rules.semitones = 2;
    Calculate(rules);
    EXPECT_EQ(rules.NewKeyText(false), L"New key will be F# Major");
    StaffTransformChoice choice;
    choice.realTransposition = true;
    ApplyStaffTransforms(*staff, rules, choice);
    // C E G | E G# B up a whole step: D F# A under D major, F# A# C# under F# major.
    const PM::Spelled to = PM::Move(e.tonic, 1, 2);
    std::vector<int> expected = Codes(Moved(one, e.tonic, to));
    for (int code : Codes(Moved(two, e.tonic, to)))
        expected.push_back(code);
    EXPECT_EQ(Pitches(), expected);
    const std::vector<KeyDefinition> keys = KeySignatures(*staff);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].keySignature, 2);
    EXPECT_EQ(keys[1].keySignature, 6);
}

// The score: a staff in another key than the reference's (a B flat
// clarinet's part) is written in the enharmonic key where its moved key has
// no signature, notes and signature together.
TEST_F(Rules, OtherStavesOfTheScore)
{
    struct Case {
        int concert, other; // places on the line of fifths
        int semitones;
        bool down;
        int chosenSlot;
    };
    const Case cases[] = {
        {0, 2, 1, false, 0},   // C and D up to C sharp: D sharp major is E flat major
        {0, 2, 1, false, Db},  // up to D flat: E flat major as it is
        {-2, 0, 4, false, 0},  // B flat and C up a major third: D and E
        {0, 6, 1, true, 0},    // C and F sharp down to B: E sharp major is F major
        {0, -6, 12, false, 0}, // C and G flat an octave up
    };
    for (const Case& c : cases) {
        const ModelKey concert{PM::OnLineOfFifths(c.concert, 3), false};
        const ModelKey other{PM::OnLineOfFifths(c.other, 3), false};
        const std::vector<PM::Spelled> one = MelodyOf(concert);
        const std::vector<PM::Spelled> two = MelodyOf(other);
        SCOPED_TRACE(PM::LilyPond(concert.tonic) + " and " + PM::LilyPond(other.tonic) + " by " +
                     std::to_string(c.down ? -c.semitones : c.semitones));
        Song score;
        Staff* concertStaff = TestSupport::AppendScoredStaff(score, "clef " + concert.Token() + " 4/4" + Notes(one), 0);
        Staff* clarinet = TestSupport::AppendScoredStaff(score, "clef " + other.Token() + " 4/4" + Notes(two), 200);
        score.activeStaff = concertStaff;
        StaffItem* first = score.GetActiveStaffFirstNote();
        KeyDefinition key;
        first->GetKeyDefinition(&key);
        TranspositionRules rules(Target::Key);
        rules.semitones = c.semitones;
        rules.down = c.down;
        rules.Calculate(first->GetPitch(), first->staff, key);
        if (c.chosenSlot != 0) {
            if (rules.Right() == c.chosenSlot)
                rules.ChooseRight();
            else
                rules.ChooseLeft();
            rules.Calculate(first->GetPitch(), first->staff, key);
            ASSERT_EQ(rules.Chosen(), c.chosenSlot);
        }
        ASSERT_TRUE(TransposeScore(score, rules));
        const PM::Spelled to = *PM::SpelledAt(concert.tonic, rules.Chosen(), c.down ? -c.semitones : c.semitones);
        const Section a = MovedSection(concert, one, concert.tonic, to);
        const Section b = MovedSection(other, two, concert.tonic, to);
        EXPECT_EQ(TestSupport::NotePitches(*concertStaff), Codes(a.notes));
        EXPECT_EQ(TestSupport::NotePitches(*clarinet), Codes(b.notes));
        ASSERT_EQ(KeySignatures(*concertStaff).size(), 1u);
        ASSERT_EQ(KeySignatures(*clarinet).size(), 1u);
        EXPECT_EQ(KeySignatures(*concertStaff)[0].keySignature, a.key.Signature());
        EXPECT_EQ(KeySignatures(*clarinet)[0].keySignature, b.key.Signature());
    }
}
