// Keys pressed and released from several sources, with sticky keys, live
// input, a recording, Return and octave changes: a key sounds once however
// many sources hold it, and no note is ever left sounding without a handle
// that stops it. Also the labels a key draws.

#include "core/music/Pitch.h"
#include "core/music/Temperament.h"
#include "core/song/Song.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace CantavoCore;
using KeyboardTests::Bench;

namespace {

// Keeps what each test needs: a bench 1400 units wide, a five-octave piano laid out on it, and a
// song the keyboard sees only after UseSong. The bench is declared first and so destroyed last,
// which keeps the hub and the sampler alive while the piano is torn down.
struct Fixture {
    Bench bench;
    std::unique_ptr<Keyboard> piano;
    Song song;
    Fixture() { bench.Make(piano); }
    // Members are destroyed in reverse order, the song first. Without this the hub would still
    // point at a dead song while the piano goes away.
    ~Fixture() { bench.bridge.SetCurrentSong(nullptr); }
    // The answer depends on the keyboard's octave at the time of the call, so the same note can
    // give another key after SetOctave.
    Key* KeyOf(int32_t note) { return piano->KeyForNoteNumber(note, 1); }
    void UseSong() { bench.bridge.SetCurrentSong(&song); }
    // Only prepares the song. Presses reach it through the hub's current song, so UseSong has to
    // be called as well.
    void StartRecording()
    {
        song.BeginRecording();
        song.input.recording = 1;
    }
};

} // namespace

// MIDI and the mouse hold the same key. The first press starts the note, the second only raises
// the hold count, and the note stops when the count returns to zero.
TEST(Key, SourcesThatHoldOneKeySoundItOnceUntilTheLastRelease)
{
    Fixture f;
    Key* key = f.KeyOf(60);
    ASSERT_NE(key, nullptr);
    // Three units in from the left edge and ten up from the bottom, which is below the black keys,
    // so the point hits the white key itself.
    const Point2D inside{key->rect.origin.x + 3, key->rect.corner.y - 10};

    f.piano->PressPitch(60, 90, 1);
    f.piano->MouseDown(inside);
    EXPECT_EQ(f.bench.sampler.log, (std::vector<std::string>{"on 60 0 ch15 p1"}));
    EXPECT_EQ(key->holdCount, 2);

    // The count drops from 2 to 1. The mouse still holds the key, so it stays down and the note
    // goes on.
    f.piano->ReleasePitch(60, 0, 1);
    EXPECT_EQ(f.bench.sampler.SoundingNotes(), std::vector<int32_t>{60});
    EXPECT_EQ(key->pressed, 1);

    f.piano->MouseUp(inside);
    EXPECT_TRUE(f.bench.sampler.sounding.empty());
    EXPECT_EQ(key->pressed, 0);
    EXPECT_EQ(key->holdCount, 0);

    // The mouse-up that ends the last mouse press lets go of every key,
    // those held by MIDI too.
    f.piano->PressPitch(64, 90, 1);
    f.piano->MouseDown(inside);
    f.piano->MouseUp(inside);
    EXPECT_TRUE(f.bench.sampler.sounding.empty());
    // This note-off comes after the mouse-up has already stopped note 64. It must not send the old
    // handle again, which the sampler would list in unknownStops.
    f.piano->ReleasePitch(64, 0, 1);
    EXPECT_TRUE(f.bench.sampler.unknownStops.empty());
}

// Each row drives the keyboard through a sequence of note input and checks
// what sounds after each step; after the last step nothing may sound.
TEST(Key, NoteInputLeavesNoNoteSounding)
{
    // One action and the state expected right after it, so a failure names the step where the
    // sound and the key drift apart.
    struct Step {
        std::function<void(Fixture&)> act;
        // Compared in order with SoundingNotes, which walks the handles, so a note started later
        // stands later in the list.
        std::vector<int32_t> sounding; // after the step
        int pressed;                   // the key of note 60 shown down; -1 not checked
    };
    struct Row {
        const char* name;
        // Runs once before the first step; nullptr means the row starts from the plain fixture.
        std::function<void(Fixture&)> setUp;
        std::vector<Step> steps;
    };
    // Both helpers return a closure that holds the note by value, since it runs long after the
    // helper has returned.
    auto on = [](int32_t n) { return [n](Fixture& f) { f.piano->PressPitch(n, 100, 1); }; };
    auto off = [](int32_t n) { return [n](Fixture& f) { f.piano->ReleasePitch(n, 0, 1); }; };
    // With sticky keys the note-off ends the sound but leaves the key down, and the next note-on
    // lifts it silently. In the recording row and in the row that presses note 20 twice, two
    // note-ons are ended by a single note-off, so a repeat from the same source must not add a
    // hold or leave a second note behind. Note 200 never reaches the sampler, and a release
    // without a press must send no stop.
    const std::vector<Row> rows = {
        {"sticky keys: on, off, on",
         [](Fixture& f) { f.piano->SetLatch(1); },
         {{on(60), {60}, 1}, {off(60), {}, 1}, {on(60), {}, 0}}},
        {"live input starts and stops no sampler note",
         [](Fixture& f) {
             f.UseSong();
             f.song.playback.liveModePlayRecord = 1;
         },
         {{on(60), {}, 1}, {off(60), {}, 0}}},
        {"a recording starts while the key sounds",
         [](Fixture& f) { f.UseSong(); },
         {{on(60), {60}, 1}, {[](Fixture& f) { f.StartRecording(); }, {60}, 1}, {on(60), {60}, 1},
          {off(60), {}, 0}}},
        {"Return while a MIDI key is held",
         nullptr,
         {{on(60), {60}, 1}, {[](Fixture& f) { f.piano->ReplayHeldKeys(); }, {60}, 1}, {off(60), {}, 0}}},
        {"the octave changes between note-on and note-off",
         nullptr,
         {{on(60), {60}, 1}, {[](Fixture& f) { f.piano->SetOctave(3); }, {60}, -1}, {off(60), {}, -1}}},
        {"the same note outside the keys pressed twice",
         nullptr,
         {{on(20), {20}, -1}, {on(20), {20}, -1}, {off(20), {}, -1}}},
        {"a note above 127 outside the keys",
         nullptr,
         {{on(200), {}, -1}, {off(200), {}, -1}}},
        {"a release without a press",
         nullptr,
         {{off(20), {}, -1}, {off(60), {}, 0}}},
        {"space releases every key",
         nullptr,
         {{on(60), {60}, 1}, {on(64), {60, 64}, 1}, {[](Fixture& f) { f.piano->ReleaseAllKeys(); }, {}, 0},
          {off(60), {}, 0}, {off(64), {}, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.setUp)
            row.setUp(f);
        // Looked up before the steps run, so the pointer stays on the key first pressed even when
        // a step changes the octave.
        Key* middleC = f.KeyOf(60);
        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            row.steps[i].act(f);
            EXPECT_EQ(f.bench.sampler.SoundingNotes(), row.steps[i].sounding);
            if (row.steps[i].pressed >= 0) {
                EXPECT_EQ(middleC->pressed, row.steps[i].pressed);
            }
        }
        // Checks that hold after each row whatever its steps were: nothing sounds, and no stop was
        // sent for a handle the sampler did not know.
        EXPECT_TRUE(f.bench.sampler.sounding.empty());
        EXPECT_TRUE(f.bench.sampler.unknownStops.empty());
        // A hold left over would make the next press look like a second source and start no note.
        for (Key* key : f.piano->keysByNumber)
            EXPECT_EQ(key->holdCount, 0) << key->keyNumber;
        // -1 means that no handle is stored for the note. A stored one here would belong to a note
        // that has already ended.
        for (int32_t n = 0; n < 128; ++n)
            EXPECT_EQ(f.piano->HeldNoteHandle(n), -1) << n;
    }
}

// At octave 3 note 60 belongs to the key twelve places lower. The release has to find the key that
// was pressed, not look the note up again, or the first key would stay down.
TEST(Key, TheOctaveChangeReleasesTheKeyThatWasPressed)
{
    Fixture f;
    Key* pressed = f.KeyOf(60);
    f.piano->PressPitch(60, 100, 1);
    f.piano->SetOctave(3);
    Key* atNewOctave = f.KeyOf(60);
    ASSERT_NE(pressed, atNewOctave);
    f.piano->ReleasePitch(60, 0, 1);
    EXPECT_EQ(pressed->pressed, 0);
    EXPECT_EQ(atNewOctave->holdCount, 0);
}

// Note 20 has no key on this keyboard, so soundOn alone decides whether it sounds and is recorded.
// Note 60 has a key and is recorded in both cases.
TEST(Key, OutOfRangeNotesSoundAndReachTheSongOnlyWithSoundOn)
{
    for (const bool soundOn : {true, false}) {
        SCOPED_TRACE(soundOn);
        Fixture f;
        f.UseSong();
        f.StartRecording();
        f.piano->soundOn = soundOn;
        f.piano->PressPitch(20, 100, 1); // below note 29, the first key
        EXPECT_EQ(f.bench.sampler.SoundingNotes(), soundOn ? std::vector<int32_t>{20} : std::vector<int32_t>{});
        EXPECT_EQ(f.song.input.tapCount, soundOn ? 1 : 0);
        // With sound off no event was recorded, so the first one may be read only in this case. It
        // carries the note number with pitch 0.
        if (soundOn) {
            EXPECT_EQ(f.song.input.recordedEvents[0]->note, 20);
            EXPECT_EQ(f.song.input.recordedEvents[0]->pitch, 0);
        }
        f.piano->ReleasePitch(20, 0, 1);
        EXPECT_TRUE(f.bench.sampler.sounding.empty());

        // An in-range key reaches the song either way.
        const int32_t before = f.song.input.tapCount;
        // The count already stands at 1 or 0 depending on soundOn, so the check compares with the
        // count before the press.
        f.piano->PressPitch(60, 100, 1);
        EXPECT_GT(f.song.input.tapCount, before);
        f.piano->ReleasePitch(60, 0, 1);
        EXPECT_TRUE(f.bench.sampler.sounding.empty());
    }
}

// The first click leaves the key down and its note stopped. The second mouse-down lifts the key,
// and neither it nor the mouse-up after it may sound.
TEST(Key, StickyClickOnAKeyShownDownLetsItGoWithoutSound)
{
    Fixture f;
    f.piano->SetLatch(1);
    Key* key = f.KeyOf(62);
    const Point2D inside{key->rect.origin.x + 3, key->rect.corner.y - 10};
    f.piano->MouseDown(inside);
    f.piano->MouseUp(inside);
    EXPECT_EQ(key->pressed, 1);
    EXPECT_TRUE(f.bench.sampler.sounding.empty());
    // The log holds starts and stops alike, so an unchanged size proves that the second mouse-down
    // sent the sampler neither.
    const size_t starts = f.bench.sampler.log.size();
    f.piano->MouseDown(inside);
    EXPECT_EQ(key->pressed, 0);
    EXPECT_EQ(f.bench.sampler.log.size(), starts);
    f.piano->MouseUp(inside);
    EXPECT_TRUE(f.bench.sampler.sounding.empty());
}

// A press turns the key's fret index into a string number, 19 indexes to a string counted from 1:
// (19 - 1) / 19 gives string 0 and (20 - 1) / 19 gives string 1. Index 114 is the last on string
// 5, and 115 reports no string at all.
TEST(Key, ThePressTellsTheStringOfItsFretIndex)
{
    // A fret key and a keyboard that notes which string holds which note.
    class FretKey : public Key {
    public:
        // The fixed key number 40 is the note that each row expects the string to be told.
        FretKey(Keyboard* keyboard, int32_t fret) : Key(keyboard), m_fret(fret) { keyNumber = 40; }
        int32_t GetFretIndex() const override { return m_fret; }

    private:
        int32_t m_fret;
    };
    class Strings : public Keyboard {
    public:
        std::vector<std::pair<int32_t, int32_t>> notes;
        void SetStringNote(int32_t string, int32_t note) override { notes.emplace_back(string, note); }
    };
    const struct {
        int32_t fret;
        int32_t string; // -1 none
    } rows[] = {{1, 0}, {19, 0}, {20, 1}, {38, 1}, {39, 2}, {57, 2}, {76, 3}, {95, 4}, {96, 5}, {114, 5}, {115, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fret);
        Bench bench;
        Strings strings;
        // This keyboard does not go through Bench::Make, so it has no keys of its own and needs
        // its sampler set by hand.
        strings.synth = &bench.sampler;
        FretKey key(&strings, row.fret);
        key.Press(&bench.sampler, 100, 0, 1, true, 2);
        if (row.string < 0)
            EXPECT_TRUE(strings.notes.empty());
        else
            EXPECT_EQ(strings.notes, (std::vector<std::pair<int32_t, int32_t>>{{row.string, 40}}));
        EXPECT_TRUE(key.Release(&bench.sampler, 2));
        EXPECT_TRUE(bench.sampler.sounding.empty());
    }
}

// The cents handed to the sampler depend on the note's place in the octave, for example 56 % 12 =
// 8 for G sharp. A temperament number outside the list must fall back to 0 cents.
TEST(Key, PianoKeysSoundTheTemperamentOfTheirSemitone)
{
    const struct {
        int temperament;
        int32_t note;
        int32_t cents;
    } rows[] = {
        {kMeantone, 60, 10},         // C
        {kExtendedMeantone, 56, -17}, // G sharp / A flat
        {kJustTuningInC, 64, 2},     // E
        {kEqualTemperament, 64, 0},
        {kPythagorean, 66, -18},     // F sharp
        {9, 60, 0},                  // beyond the list: equal
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        Fixture f;
        f.piano->temperament = static_cast<int16_t>(row.temperament);
        f.piano->PressPitch(row.note, 100, 1);
        // Has to stop the test on failure, because the next line reads the first entry of the map.
        ASSERT_EQ(f.bench.sampler.sounding.size(), 1u);
        EXPECT_EQ(f.bench.sampler.sounding.begin()->second.cents, row.cents);
        f.piano->ReleasePitch(row.note, 0, 1);
    }
}

// In G major, 67 is Do, 66 lies a semitone below it and is Ti, and 60 is five semitones above a G
// and is Fa. Note 65 lies outside the scale and gets an empty label, as does F sharp with fixed
// do.
TEST(Key, SolfegeFollowsTheKeyForMovableDoAndCForFixedDo)
{
    Fixture f;
    KeyDefinition gMajor{};
    gMajor.scale = 1;
    gMajor.keySignature = 1; // one sharp
    const struct {
        int style;
        int32_t note;
        const char* label;
    } rows[] = {
        {2, 67, "Do"}, {2, 66, "Ti"}, {2, 60, "Fa"}, {2, 65, ""}, // movable do in G
        {3, 60, "Do"}, {3, 71, "Si"}, {3, 67, "Sol"}, {3, 66, ""}, // fixed do ignores the key
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.style) + " " + std::to_string(row.note));
        // Set before SetKeyContext, because the label is read right after that call without any
        // drawing in between.
        f.piano->labelStyle = row.style;
        f.piano->SetKeyContext(gMajor);
        EXPECT_EQ(f.KeyOf(row.note)->solfegeLabel, row.label);
    }
}

// Name and octave are drawn as two separate texts. The octave is note / 12 - 1, so 60 gives 4 and
// 48 gives 3; the black key 61 draws no text.
TEST(Key, NoteNamesWithTheOctaveOnCKeysOnly)
{
    Fixture f;
    f.piano->labelStyle = 1;
    Platform::RecordingContext context;
    // Draw paints into the current context, so this one has to stay installed for the whole test.
    Platform::ScopedCurrentContext current(&context);
    const struct {
        int32_t note;
        std::vector<std::string> texts;
    } rows[] = {{60, {"C", "4"}}, {62, {"D"}}, {48, {"C", "3"}}, {61, {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        context.Clear();
        f.KeyOf(row.note)->Draw();
        std::vector<std::string> texts;
        for (const auto& call : context.CallsNamed("DrawTextInRect"))
            texts.push_back(call.text);
        EXPECT_EQ(texts, row.texts);
    }
    // Middle C carries the grey dot; its neighbour does not.
    context.Clear();
    f.KeyOf(60)->Draw();
    EXPECT_EQ(context.CallsNamed("FillEllipse").size(), 1u);
    context.Clear();
    f.KeyOf(62)->Draw();
    EXPECT_TRUE(context.CallsNamed("FillEllipse").empty());
}
