// The enharmonic keyboard: a key for every spelling, spelled note input,
// clicks on the split keys, and each spelling sounding its own cents.

#include "core/music/Pitch.h"
#include "core/music/Temperament.h"
#include "core/song/Song.h"
#include "instruments/EnharmonicKeyboard.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace CantavoCore;
using KeyboardTests::Bench;

namespace {

struct Fixture {
    Bench bench;
    std::unique_ptr<EnharmonicKeyboard> keys;
    Fixture() { bench.Make(keys); }
    Key* Spelled(int32_t pitch) { return keys->KeyForPitch(pitch, 0); }
};

} // namespace

TEST(EnharmonicKeyboard, AKeyForEverySpellingFrom35To310)
{
    Fixture f;
    ASSERT_EQ(f.keys->keysByNumber.size(), 155u);
    EXPECT_EQ(f.keys->whiteKeys.size(), 105u);
    EXPECT_EQ(f.keys->blackKeys.size(), 50u);
    EXPECT_EQ(f.keys->keysByNumber.front()->spelledPitch, 35);
    EXPECT_EQ(f.keys->keysByNumber.back()->spelledPitch, 310);
    std::set<int32_t> spellings;
    for (const Key* key : f.keys->keysByNumber)
        spellings.insert(key->spelledPitch);
    EXPECT_EQ(spellings.size(), 155u);
    // The first column: E sharp, F, F sharp, G double flat, G flat, in that order.
    const std::vector<int32_t> firstColumn = {35, 41, 42, 47, 48};
    for (size_t i = 0; i < firstColumn.size(); ++i)
        EXPECT_EQ(f.keys->keysByNumber[i]->spelledPitch, firstColumn[i]);
    // E sharp and F share a key number and sound note 29.
    EXPECT_EQ(f.Spelled(35)->keyNumber, f.Spelled(41)->keyNumber);
    EXPECT_EQ(f.Spelled(35)->NoteNumber(f.keys->octave), 29);
    EXPECT_EQ(f.keys->GetKeyboardLowestPitch(), 29);
    EXPECT_EQ(f.keys->GetKeyboardHighestPitch(), 88);
    // Spellings without a key, and pitches outside the keys.
    for (const int32_t none : {36, 13, 34, 311, 0})
        EXPECT_EQ(f.Spelled(none), nullptr) << none;
    EXPECT_NE(f.Spelled(310), nullptr);
    // Black keys by spelling: F sharp and G flat; B and C flat are white.
    EXPECT_EQ(f.Spelled(42)->isBlack, 1);
    EXPECT_EQ(f.Spelled(48)->isBlack, 1);
    EXPECT_EQ(f.Spelled(71)->isBlack, 0);
}

TEST(EnharmonicKeyboard, KeysStandAtTheirFixedPlaces)
{
    Fixture f;
    const struct {
        int32_t pitch;
        float left, top, right, bottom;
    } rows[] = {
        {35, 0, 175, 47, 217},      // E sharp, upper part of the first column
        {41, 0, 0, 47, 175},        // F
        {47, 0, 217, 47, 259},      // G double flat
        {42, 25, 0, 52, 65},        // F sharp
        {48, 25, 65, 52, 130},      // G flat
        {180, 846, 0, 893, 175},    // middle C: column C of octave group 2
        {310, 1598, 217, 1645, 259}, // the last F flat
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pitch);
        const Key* key = f.Spelled(row.pitch);
        ASSERT_NE(key, nullptr);
        EXPECT_FLOAT_EQ(key->rect.origin.x, row.left);
        EXPECT_FLOAT_EQ(key->rect.origin.y, row.top);
        EXPECT_FLOAT_EQ(key->rect.corner.x, row.right);
        EXPECT_FLOAT_EQ(key->rect.corner.y, row.bottom);
        EXPECT_FLOAT_EQ(key->pressedRect.corner.y, row.bottom);
    }
}

TEST(EnharmonicKeyboard, NoteNumbersTakeTheSpellingOfTheKeyWithoutASong)
{
    Fixture f;
    const struct {
        int32_t note;
        int32_t pitch;
    } rows[] = {{60, 180}, {61, 181}, {63, 195}, {70, 226}, {29, 41}, {88, 304}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(EnharmonicKeyboard::DefaultSpelling(row.note), row.pitch);
        f.keys->PressPitch(row.note, 100, 1);
        const Key* key = f.Spelled(row.pitch);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->pressed, 1);
        EXPECT_EQ(f.bench.sampler.SoundingNotes(), std::vector<int32_t>{row.note});
        f.keys->ReleasePitch(row.note, 0, 1);
        EXPECT_EQ(key->pressed, 0);
        EXPECT_TRUE(f.bench.sampler.sounding.empty());
    }
    // The keyboard keeps its octave: note 60 stays middle C.
    f.keys->SetOctave(3);
    EXPECT_EQ(f.keys->octave, 2);
    f.keys->PressPitch(60, 100, 1);
    EXPECT_EQ(f.bench.sampler.SoundingNotes(), std::vector<int32_t>{60});
    f.keys->ReleasePitch(60, 0, 1);
    f.keys->ShowPitchRange(KeyboardTests::PitchOfNote(20), KeyboardTests::PitchOfNote(95));
    EXPECT_EQ(f.keys->octave, 2);
}

TEST(EnharmonicKeyboard, ClicksEnterTheSpellingOfThePartHit)
{
    const struct {
        Point2D point;
        int32_t pitch; // entered into the song
        int32_t note;  // sounded
    } rows[] = {
        {{47 * 4 + 5, 240}, 78, 36},   // low in the C column: D double flat
        {{47 * 4 + 5, 190}, 66, 36},   // upper part: B sharp
        {{47 * 4 + 5, 100}, 72, 36},   // the natural C (below the black key's edge at 31)
        {{47 * 4 + 40, 100}, 79, 37},  // the black key's lower half: D flat
        {{47 * 4 + 40, 30}, 73, 37},   // its upper half: C sharp
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pitch);
        Fixture f;
        Song song;
        song.BeginRecording();
        song.input.recording = 1;
        f.bench.bridge.SetCurrentSong(&song);
        f.keys->MouseDown(row.point);
        ASSERT_EQ(song.input.tapCount, 1);
        EXPECT_EQ(song.input.recordedEvents[0]->pitch, row.pitch);
        EXPECT_EQ(f.bench.sampler.SoundingNotes(), std::vector<int32_t>{row.note});
        f.keys->MouseUp(row.point);
        EXPECT_TRUE(f.bench.sampler.sounding.empty());
        f.bench.bridge.SetCurrentSong(nullptr);
    }
}

TEST(EnharmonicKeyboard, PlaybackShowsANoteOnTheKeyOfItsSpelling)
{
    Fixture f;
    f.keys->ShowKeyDown(187); // D flat above middle C
    EXPECT_EQ(f.Spelled(187)->pressed, 1);
    EXPECT_EQ(f.Spelled(181)->pressed, 0);
    f.keys->ShowKeyDown(36 + 54); // E double sharp: no key, nothing shown
    f.keys->ShowKeyDown(310);
    EXPECT_EQ(f.Spelled(310)->pressed, 1);
    f.keys->ShowKeyUp(187);
    EXPECT_EQ(f.Spelled(187)->pressed, 0);
    EXPECT_TRUE(f.bench.sampler.log.empty());
}

TEST(EnharmonicKeyboard, EachSpellingSoundsItsOwnCents)
{
    // Cents of a key of each spelling; the piano sounds the semitone's cents.
    const struct {
        const char* name;
        int temperament;
        int32_t pitch;
        int32_t cents;
    } rows[] = {
        {"meantone B sharp sounds C's +10", kMeantone, 66 + 108, 10},
        {"meantone C", kMeantone, 180, 10},
        {"extended meantone G sharp", kExtendedMeantone, 50 + 108, -18},
        {"extended meantone A flat", kExtendedMeantone, 56 + 108, 24},
        {"just tuning E", kJustTuningInC, 88 + 108, -14},
        {"just tuning C", kJustTuningInC, 180, 0},
        {"extended meantone E sharp apart from F", kExtendedMeantone, 35 + 54, -28},
        {"extended meantone F", kExtendedMeantone, 41 + 54, 14},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.keys->temperament = static_cast<int16_t>(row.temperament);
        Key* key = f.Spelled(row.pitch);
        ASSERT_NE(key, nullptr);
        // Low in the key: a black key of the column before reaches over the top.
        const Point2D inside{key->rect.origin.x + 2, key->rect.corner.y - 2};
        ASSERT_EQ(f.keys->KeyAtPoint(inside), key);
        f.keys->MouseDown(inside);
        ASSERT_EQ(f.bench.sampler.sounding.size(), 1u);
        EXPECT_EQ(f.bench.sampler.sounding.begin()->second.cents, row.cents);
        // The score's notes use the same spelled table.
        EXPECT_EQ(TemperamentCentsForPitch(row.pitch, row.temperament), row.cents);
        f.keys->MouseUp(inside);
        EXPECT_TRUE(f.bench.sampler.sounding.empty());
    }
}

TEST(EnharmonicKeyboard, NoLettersAndNoSolfege)
{
    Fixture f;
    f.keys->labelStyle = 2;
    KeyDefinition c{};
    f.keys->SetKeyContext(c);
    for (const Key* key : f.keys->keysByNumber) {
        EXPECT_TRUE(key->letterName.empty());
        EXPECT_TRUE(key->solfegeLabel.empty());
    }
}
