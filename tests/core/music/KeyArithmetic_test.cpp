/*
 * Checks key arithmetic against step patterns and note names worked out independently. Pitches are
 * codes with 54 to the octave that keep the spelling, so C sharp (19) and D flat (25) differ
 * though they sound alike; a code modulo 54 is its slot. A key pairs a scale with a signature, 0
 * to 7 for sharps or 8 plus the number of flats, unless it is custom and stores its own tonic.
 * GetKeyTonic derives the tonic from the two, and SetKeyTonic goes the other way. Stepping, scale
 * filling and degree lookups are then tested on such keys.
 */
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets these two fields and leaves the rest at their defaults; tests with a custom key fill in its
// signature and tonic themselves.
KeyDefinition Key(int scale, int signature)
{
    KeyDefinition key;
    key.scale = static_cast<uint8_t>(scale);
    key.keySignature = static_cast<uint8_t>(signature);
    return key;
}

// Semitone sizes of the steps of each scale, from theory.
std::vector<int> KnownPattern(int scale)
{
    // Each pattern adds up to 12 semitones, one octave. A scale missing here gets an empty
    // pattern, and the octave check in the stepping test then fails instead of passing with no
    // step taken.
    switch (scale) {
    case kScaleMajor: return {2, 2, 1, 2, 2, 2, 1};
    case kScaleNaturalMinor:
    case kScaleAeolian: return {2, 1, 2, 2, 1, 2, 2};
    case kScaleHarmonicMinor: return {2, 1, 2, 2, 1, 3, 1};
    case kScaleMelodicMinor: return {2, 1, 2, 2, 2, 2, 1};
    case kScaleMajorPentatonic: return {2, 2, 3, 2, 3};
    case kScaleMinorPentatonic: return {3, 2, 2, 3, 2};
    case kScaleWholeTone: return {2, 2, 2, 2, 2, 2};
    case kScaleOctatonic: return {2, 1, 2, 1, 2, 1, 2, 1};
    case kScaleDorian: return {2, 1, 2, 2, 2, 1, 2};
    case kScalePhrygian: return {1, 2, 2, 2, 1, 2, 2};
    case kScaleLydian: return {2, 2, 2, 1, 2, 2, 1};
    case kScaleMixolydian: return {2, 2, 1, 2, 2, 1, 2};
    case kScaleLocrian: return {1, 2, 2, 1, 2, 2, 2};
    case kScaleChromatic: return {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    default: return {};
    }
}

int TonicOf(const KeyDefinition& key)
{
    // The reference parameter lets a test pass a temporary key, whose address could not be taken
    // directly.
    return GetKeyTonic(&key);
}

int KeyNumber(int code)
{
    return PitchKeyNumberEntry(code);
}

} // namespace

TEST(KeyArithmetic, SteppingUpEachScaleFromEachTonicGivesItsPattern)
{
    for (int scale = 1; scale <= 15; ++scale) {
        const std::vector<int> pattern = KnownPattern(scale);
        for (int sig = 0; sig < 16; ++sig) {
            const KeyDefinition key = Key(scale, sig);
            // Two octaves up keeps the walk clear of the lowest codes, where StepDownInKey can
            // return its input unchanged.
            const int tonic = GetKeyTonic(&key) + 2 * 54;
            int pitch = tonic;
            for (size_t i = 0; i < pattern.size(); ++i) {
                const int next = StepUpInKey(pitch, &key);
                EXPECT_EQ(KeyNumber(next) - KeyNumber(pitch), pattern[i])
                    << "scale " << scale << " sig " << sig << " step " << i;
                // The step down must return the very same code, so the spelling survives as well
                // as the sound. For the melodic minor this also means that the raised sixth and
                // seventh are kept on the way down.
                EXPECT_EQ(StepDownInKey(next, &key), pitch) << "scale " << scale << " sig " << sig;
                pitch = next;
            }
            EXPECT_EQ(pitch, tonic + 54) << "scale " << scale << " sig " << sig;
            EXPECT_EQ(StepsUpInKey(tonic, &key, static_cast<int>(pattern.size())), tonic + 54);
            EXPECT_EQ(StepsDownInKey(tonic + 54, &key, static_cast<int>(pattern.size())), tonic);
        }
    }
}

TEST(KeyArithmetic, SignaturesNameTheScaleAccidentals)
{
    // Scales whose notes the signature spells completely, and the degrees
    // (from 1) that the minor scales raise above their signature.
    struct Row {
        int scale;
        std::vector<int> raised;
    };
    const Row rows[] = {
        {kScaleMajor, {}},          {kScaleNaturalMinor, {}}, {kScaleAeolian, {}},
        {kScaleDorian, {}},         {kScalePhrygian, {}},     {kScaleLydian, {}},
        {kScaleMixolydian, {}},     {kScaleLocrian, {}},      {kScaleHarmonicMinor, {7}},
        {kScaleMelodicMinor, {6, 7}},
    };
    for (const Row& row : rows) {
        for (int sig = 0; sig < 16; ++sig) {
            const KeyDefinition key = Key(row.scale, sig);
            uint16_t notes[12] = {};
            // FillScaleForKey builds on the tonic it finds in notes[0], so that has to be set
            // before the call.
            notes[0] = static_cast<uint16_t>(GetKeyTonic(&key) + 108);
            ASSERT_EQ(FillScaleForKey(&key, notes), 7);
            int letters = 0;
            for (int d = 1; d <= 7; ++d) {
                const int note = notes[d - 1];
                letters |= 1 << LetterOfSlot(note % 54);
                bool raised = false;
                for (int r : row.raised)
                    raised = raised || r == d;
                // A raised degree belongs to the key but not to its signature: G sharp in A
                // harmonic minor is refused here and accepted by IsPitchInKey below.
                EXPECT_EQ(IsDiatonicInKeySignature(note, &key), !raised)
                    << "scale " << row.scale << " sig " << sig << " degree " << d;
                EXPECT_TRUE(IsPitchInKey(note, &key));
                EXPECT_EQ(ScaleDegreeOfKeyNote(KeyNumber(note) + 20, &key), d);
            }
            EXPECT_EQ(letters, 0x7F) << "every letter once";
            // The count of accidentals in the signature is the count in the
            // unaltered scale.
            int sharps = 0;
            int flats = 0;
            for (int d = 1; d <= 7; ++d) {
                const int offset = AccidentalOffsetOfSlot(notes[d - 1] % 54);
                bool raised = false;
                for (int r : row.raised)
                    raised = raised || r == d;
                // Undoes the raising before counting. In A harmonic minor G sharp goes from 1 to
                // 0, which matches a signature without sharps; in A flat harmonic minor G natural
                // goes from 0 to -1 and counts as the seventh flat.
                const int plain = raised ? offset - 1 : offset;
                sharps += plain > 0 ? plain : 0;
                flats += plain < 0 ? -plain : 0;
            }
            // The low three bits hold the count and 8 marks flats, so 10 means two flats.
            EXPECT_EQ(sig >= 8 ? flats : sharps, sig & 7) << row.scale << " " << sig;
            EXPECT_EQ(sig >= 8 ? sharps : flats, 0) << row.scale << " " << sig;
        }
    }
}

TEST(KeyArithmetic, TonicsAndSetKeyTonicAgree)
{
    EXPECT_EQ(TonicOf(Key(kScaleHarmonicMinor, 0)), 3);
    EXPECT_EQ(TonicOf(Key(kScaleMajor, 7)), 19);
    EXPECT_EQ(TonicOf(Key(kScaleMajor, 15)), 17);
    // Seven sharps again, but Locrian starts on the seventh degree of C sharp major, which is B
    // sharp.
    EXPECT_EQ(TonicOf(Key(kScaleLocrian, 7)), 12);
    EXPECT_EQ(TonicOf(Key(kScaleNone, 3)), 0);
    KeyDefinition custom = Key(1, kCustomKeySignature);
    custom.customKeyTonic = 26;
    EXPECT_EQ(GetKeyTonic(&custom), 26);

    for (int scale = 1; scale <= 15; ++scale) {
        for (int sig = 0; sig < 16; ++sig) {
            if (sig == 8)
                continue; // "no flats" is the same key as no sharps
            const KeyDefinition source = Key(scale, sig);
            KeyDefinition target = Key(scale, 0);
            // The extra octave must not matter, and false reports that the tonic was taken as
            // spelled. The target starts at signature 0 and the copy below at 3, so for each
            // signature at least one of them has to change.
            EXPECT_FALSE(SetKeyTonic(GetKeyTonic(&source) + 54, &target));
            EXPECT_EQ(target.keySignature, sig) << "scale " << scale;
            KeyDefinition copy = Key(scale, 3);
            CopyKeyTonic(&source, &copy);
            EXPECT_EQ(copy.keySignature, sig) << "scale " << scale;
        }
    }
    KeyDefinition noSignature = Key(kScaleMajor, 3);
    // C double sharp major has no signature: it is written as D major, and
    // the caller hears that the enharmonic key was taken.
    EXPECT_TRUE(SetKeyTonic(20, &noSignature));
    EXPECT_EQ(noSignature.keySignature, 2);
}

TEST(KeyArithmetic, TonicsBeyondSevenAccidentalsTakeTheEnharmonicKey)
{
    struct Case {
        const char* what;
        int scale;
        int tonic;
        int signature; // of the key taken
        int takenTonic;
    } cases[] = {
        {"G-sharp major is A-flat major", kScaleMajor, 50, 12, 2},
        {"F-flat major is E major", kScaleMajor, 40, 4, 34},
        {"D-sharp major is E-flat major", kScaleMajor, 27, 11, 33},
        {"E-sharp minor is F minor", kScaleNaturalMinor, 35, 12, 41},
        {"D-flat minor is C-sharp minor", kScaleHarmonicMinor, 25, 4, 19},
        {"G-flat Dorian is F-sharp Dorian", kScaleDorian, 48, 4, 42},
    };
    // G sharp major would need eight sharps, so A flat major is taken: four flats, signature 8 + 4
    // = 12. The return value true tells the caller about the switch.
    for (const Case& c : cases) {
        KeyDefinition key = Key(c.scale, 0);
        EXPECT_TRUE(SetKeyTonic(c.tonic, &key)) << c.what;
        EXPECT_EQ(key.keySignature, c.signature) << c.what;
        EXPECT_EQ(GetKeyTonic(&key), c.takenTonic) << c.what;
    }
    // Every tonic of every scale gives a key of the same sound.
    for (int scale = 1; scale <= 14; ++scale) {
        for (int tonic = 1; tonic < 54; ++tonic) {
            // Some slots between the letters spell no note and cannot be a tonic.
            if (LetterOfSlot(tonic) < 0)
                continue;
            KeyDefinition key = Key(scale, 0);
            const bool enharmonic = SetKeyTonic(tonic, &key);
            const int taken = GetKeyTonic(&key);
            // Compared modulo 12 because the new tonic can fall in another octave of codes: G
            // sharp is slot 50, while A flat is slot 2.
            EXPECT_EQ(PitchKeyNumberEntry(taken + 54) % 12, PitchKeyNumberEntry(tonic + 54) % 12)
                << "scale " << scale << " tonic " << tonic;
            EXPECT_EQ(enharmonic, taken != tonic) << "scale " << scale << " tonic " << tonic;
        }
    }
}

TEST(KeyArithmetic, CustomKeys)
{
    // C Lydian: F sharp. Moved to D it becomes D Lydian: C, F and G sharp.
    KeyDefinition key = Key(kScaleMajor, kCustomKeySignature);
    // Two bits per letter, counted from A as 0, with the value 1 for a sharp. F is letter 5, hence
    // the shift by 10.
    key.customKeySignature = 1u << (2 * 5);
    key.customKeyTonic = 18;
    uint16_t notes[12] = {18};
    ASSERT_EQ(FillScaleForKey(&key, notes), 7);
    // The scale keeps rising past the end of the octave instead of wrapping: 57 and 65 are A (3)
    // and B (11) plus 54.
    const uint16_t lydian[7] = {18, 26, 34, 42, 49, 57, 65};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(notes[i], lydian[i]) << i;
    EXPECT_TRUE(IsDiatonicInKeySignature(42, &key));
    EXPECT_FALSE(IsDiatonicInKeySignature(41, &key));
    EXPECT_EQ(ApplyKeySignatureToPitch(41 + 108, &key), 42 + 108);

    // The accidentals move along with the tonic, so the key stays Lydian. The tonic is stored as a
    // slot: 80 - 54 = 26.
    SetKeyTonic(26 + 54, &key);
    EXPECT_EQ(key.customKeyTonic, 26);
    EXPECT_EQ(key.customKeySignature, (1u << (2 * 2)) | (1u << (2 * 5)) | (1u << (2 * 6)));
    EXPECT_EQ(StepUpInKey(26 + 108, &key), 34 + 108);
    EXPECT_EQ(StepUpInKey(42 + 108, &key), 50 + 108);
    // 181 is C sharp, the seventh of D Lydian, so the next note is the tonic D at 188.
    EXPECT_EQ(StepUpInKey(19 + 162, &key), 26 + 162);
}

TEST(KeyArithmetic, PartExamples)
{
    const KeyDefinition cMajor = Key(kScaleMajor, 0);
    EXPECT_EQ(StepUpInKey(11, &cMajor), 18);
    EXPECT_EQ(StepUpInKey(65, &cMajor), 72);
    // F sharp is not in C major, so a step from it goes to the nearest scale note on that side, G
    // above or F below.
    EXPECT_EQ(StepUpInKey(42, &cMajor), 49);
    EXPECT_EQ(StepDownInKey(42, &cMajor), 41);
    // The A below would be 3, but at this low end the code comes back unchanged.
    EXPECT_EQ(StepDownInKey(11, &cMajor), 11);
    EXPECT_EQ(StepsUpInKey(0, &cMajor, 3), 0);
    EXPECT_EQ(StepsUpInKey(180, &cMajor, 0), 180);

    uint16_t notes[12] = {18};
    EXPECT_EQ(FillScaleFromTonic(kScaleOctatonic, notes), 8);
    const uint16_t octatonic[8] = {18, 26, 33, 41, 48, 56, 57, 65};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(notes[i], octatonic[i]);
    EXPECT_EQ(notes[8], 0);
    // The fill works in place and an unknown scale clears notes[0], so the tonic is set anew
    // before each call.
    notes[0] = 18;
    EXPECT_EQ(FillScaleFromTonic(kScaleMajorPentatonic, notes), 5);
    // The tonic an octave up, 18 + 54, follows the five notes. This entry held 56 from the
    // octatonic scale, so the call must have written it.
    EXPECT_EQ(notes[5], 72);
    notes[0] = 18;
    EXPECT_EQ(FillScaleFromTonic(kScaleMinorPentatonic, notes), 5);
    notes[0] = 18;
    EXPECT_EQ(FillScaleFromTonic(kScaleChromatic, notes), 12);
    notes[0] = 18;
    EXPECT_EQ(FillScaleFromTonic(16, notes), 0);
    EXPECT_EQ(notes[0], 0);

    // Each degree has three codes: three times its number, one less when lowered and one more when
    // raised. F sharp is 3 * 4 + 1 = 13. F double sharp gets 23, beyond the 22 of a raised
    // seventh.
    EXPECT_EQ(GetDegreeCodeInKey(&cMajor, 42), 13);
    EXPECT_EQ(GetDegreeCodeInKey(&cMajor, 43), 23);
    EXPECT_EQ(GetDegreeCodeInKey(&cMajor, 180), 3);
    EXPECT_EQ(GetDegreeCodeInKey(&cMajor, 65), 21);
    EXPECT_EQ(GetDegreeCodeInKey(&cMajor, 64), 20);
    EXPECT_EQ(GetDegreeCodeInKey(&cMajor, 17), 2); // C flat: the lowered tonic
    EXPECT_EQ(GetDegreeCodeInKey(&cMajor, 0), 0);
    const KeyDefinition aMinor = Key(kScaleHarmonicMinor, 0);
    EXPECT_EQ(GetDegreeCodeInKey(&aMinor, 49), 21);  // G: the natural minor's seventh
    EXPECT_EQ(GetDegreeCodeInKey(&aMinor, 50), 22);  // G sharp: raised
    // The minor tonic is the sixth of the relative major, a shift of 15: 3 becomes 18, while 9
    // becomes 24 and wraps by 21 to 3. Dorian shifts by 3 and Mixolydian by 12.
    EXPECT_EQ(DegreeCodeInRelativeMajor(kScaleHarmonicMinor, 3), 18);
    EXPECT_EQ(DegreeCodeInRelativeMajor(kScaleHarmonicMinor, 9), 3);
    EXPECT_EQ(DegreeCodeInRelativeMajor(kScaleDorian, 3), 6);
    EXPECT_EQ(DegreeCodeInRelativeMajor(kScaleDorian, 21), 3);
    EXPECT_EQ(DegreeCodeInRelativeMajor(kScaleMixolydian, 3), 15);
    EXPECT_EQ(DegreeCodeInRelativeMajor(kScaleMajor, 7), 7);

    const KeyDefinition gMajor = Key(kScaleMajor, 1);
    EXPECT_TRUE(IsDiatonicInKeySignature(42, &gMajor));
    EXPECT_FALSE(IsDiatonicInKeySignature(41, &gMajor));
    EXPECT_EQ(ApplyKeySignatureToPitch(41 + 54, &gMajor), 42 + 54);
    // The signature replaces an accidental rather than adding to it: F double sharp becomes F
    // sharp here, and E sharp becomes E flat in B flat major below.
    EXPECT_EQ(ApplyKeySignatureToPitch(43, &gMajor), 42);
    EXPECT_EQ(ApplyKeySignatureToPitch(18, &gMajor), 18);
    const KeyDefinition bFlat = Key(kScaleMajor, 10);
    EXPECT_EQ(ApplyKeySignatureToPitch(11, &bFlat), 10);
    EXPECT_EQ(ApplyKeySignatureToPitch(35, &bFlat), 33);

    EXPECT_EQ(PitchOfDegreeInKey(&cMajor, 5), 49);
    EXPECT_EQ(PitchOfDegreeInKey(&cMajor, 0), 18);
    EXPECT_EQ(PitchOfDegreeInKey(&cMajor, 8), 18);
    // The result is a slot, not a pitch above the tonic: F sharp over G (49) would be 96, and 96 -
    // 54 = 42 is returned.
    EXPECT_EQ(PitchOfDegreeInKey(&gMajor, 7), 42);
    EXPECT_EQ(PitchOfDegreeInKey(&cMajor, 40), 18); // held to the scale's row
}

TEST(KeyArithmetic, SpellingCodesRespellTheSameKey)
{
    struct Row {
        int slot;
        int respelled;
    };
    const Row rows[] = {{19, 25}, {12, 18}, {36, 42}, {25, 19}, {40, 34}, {47, 41},
                        {11, 17}, {18, 12}, {34, 40}, {41, 35}, {3, 0},   {26, 0},
                        {49, 0},  {0, 0},   {7, 0},   {50, 2}};
    for (const Row& r : rows)
        EXPECT_EQ(GetPitchSpellingCode(r.slot), r.respelled) << r.slot;
    for (int slot = 1; slot < 54; ++slot) {
        // The answer is a slot even for a pitch two octaves up, so the octaves are added back
        // below before comparing. 0 means that no other spelling is offered.
        const int other = GetPitchSpellingCode(slot + 108);
        if (other == 0)
            continue;
        EXPECT_NE(LetterOfSlot(other), LetterOfSlot(slot)) << slot;
        // Modulo 12, since G sharp (50) turns into A flat (2), an octave lower in codes.
        EXPECT_EQ(KeyNumber(other + 108) % 12, KeyNumber(slot + 108) % 12) << slot;
    }
    EXPECT_TRUE(HasMajorKeySignature(18 + 54));
    // C flat major uses all seven flats, the most a signature can hold; G sharp major would need
    // eight sharps.
    EXPECT_TRUE(HasMajorKeySignature(17));
    EXPECT_FALSE(HasMajorKeySignature(50)); // G sharp major
    EXPECT_FALSE(HasMajorKeySignature(0));
}
