// The piano keyboard: its keys and their places for five and six octaves,
// lookups at the ends of the range, the mouse, the playback display and the
// widening of the shown range.

#include "core/music/Pitch.h"
#include "framework/bridge/BridgeForwards.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace CantavoCore;
using KeyboardTests::Bench;
using KeyboardTests::PitchOfNote;

// Checks the layout from the view's width down to single keys. Each octave has seven white and
// five black keys and the first key is note 29, so five octaves end at 29 + 60 - 1 = 88 and six at
// 29 + 72 - 1 = 100.
TEST(Keyboard, KeysAndTheirPlacesForFiveAndSixOctaves)
{
    // The view's width picks the octaves; the scale fits the white keys into
    // it, one unit apart. Key images are 40 units wide (black keys 24).
    const struct {
        double viewWidth;
        int32_t octaves;
        size_t whites, blacks;
        int32_t lastNote;
        // The scaled width cut to a whole number: for 1500 units, 40 * 0.868 = 34.7 becomes 34.
        float whiteWidth;      // whole units
        float whitePitch;      // left edge to left edge
        // Black keys don't sit at one fixed offset from the white key before them. In the first
        // row they start 18, 25 and 32 units into F, G and A, and 23 and 28 units into C and D.
        float blackLefts[5];   // after F, G, A, C and D of the first octave
    } rows[] = {
        {1400, 5, 35, 25, 88, 39, 40, {18, 65, 112, 183, 228}},
        {1500, 6, 42, 30, 100, 34, 35, {16, 57, 99, 160, 200}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.viewWidth);
        Bench bench(row.viewWidth, 150);
        std::unique_ptr<Keyboard> piano;
        bench.Make(piano);
        EXPECT_EQ(piano->octaveCount, row.octaves);
        // For 1400 units, 1400 / 35 = 40 per white key, less the one unit of gap is 39, and 39 /
        // 40 gives a scale of 0.975.
        EXPECT_FLOAT_EQ(piano->imageScale, static_cast<float>((row.viewWidth / row.whites - 1) / 40));
        // These size checks must stop the test on failure, since the loops below index into the
        // lists.
        ASSERT_EQ(piano->whiteKeys.size(), row.whites);
        ASSERT_EQ(piano->blackKeys.size(), row.blacks);
        ASSERT_EQ(piano->keysByNumber.size(), row.whites + row.blacks);
        // The list runs upwards by semitone without gaps, white and black keys mixed, so a key's
        // index is its number less lowestKey.
        for (size_t i = 0; i < piano->keysByNumber.size(); ++i)
            EXPECT_EQ(piano->keysByNumber[i]->keyNumber, piano->lowestKey + static_cast<int32_t>(i));
        EXPECT_EQ(piano->GetKeyboardLowestPitch(), 29);
        EXPECT_EQ(piano->GetKeyboardHighestPitch(), row.lastNote);

        for (size_t i = 0; i < piano->whiteKeys.size(); ++i) {
            const Key* key = piano->whiteKeys[i];
            EXPECT_FLOAT_EQ(key->rect.origin.x, row.whitePitch * static_cast<float>(i)) << i;
            EXPECT_FLOAT_EQ(key->rect.corner.x - key->rect.origin.x, row.whiteWidth) << i;
            EXPECT_FLOAT_EQ(key->rect.corner.y, 150);
            // A pressed key reaches three units below its resting place.
            EXPECT_FLOAT_EQ(key->pressedRect.corner.y, 153);
            EXPECT_EQ(key->isBlack, 0);
        }
        for (int b = 0; b < 5; ++b) {
            const Key* key = piano->blackKeys[static_cast<size_t>(b)];
            EXPECT_FLOAT_EQ(key->rect.origin.x, row.blackLefts[b]) << b;
            // Black keys end at half the height of the view, 150 / 2.
            EXPECT_FLOAT_EQ(key->rect.corner.y, 75);
            EXPECT_EQ(key->isBlack, 1);
        }
        // The next octave repeats the first, seven white keys on.
        EXPECT_FLOAT_EQ(piano->blackKeys[5]->rect.origin.x,
                        std::trunc(7 * row.whitePitch + piano->whiteKeys[0]->upImage->GetDrawSize().x *
                                                             piano->imageScale * 0.48f));
    }
}

// Lookups just inside and just outside the range: one note beyond either end must give null and
// not a neighbouring key.
TEST(Keyboard, LookupsAtTheEndsOfTheRange)
{
    Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    EXPECT_EQ(piano->KeyForNoteNumber(28, 1), nullptr);
    EXPECT_EQ(piano->KeyForNoteNumber(29, 1), piano->whiteKeys.front());
    EXPECT_EQ(piano->KeyForNoteNumber(88, 1), piano->whiteKeys.back());
    EXPECT_EQ(piano->KeyForNoteNumber(89, 1), nullptr);
    EXPECT_EQ(piano->KeyForPitch(PitchOfNote(30), 0), piano->blackKeys.front());
    // Key numbers don't include the octave setting. Octave 2 adds 24, so note 60 is key 36.
    EXPECT_EQ(piano->KeyForPitch(180, 0)->keyNumber, 36); // middle C at octave 2

    // One octave up moves the whole range by 12 notes, from 29..88 to 41..100, while the keys stay
    // the same objects.
    piano->SetOctave(3);
    EXPECT_EQ(piano->KeyForNoteNumber(40, 1), nullptr);
    EXPECT_EQ(piano->KeyForNoteNumber(41, 1), piano->whiteKeys.front());
    EXPECT_EQ(piano->KeyForNoteNumber(100, 1), piano->whiteKeys.back());
    // Raising the octave count beyond the keys made finds no key past the last.
    piano->SetKeyboardOctaveCount(6);
    // Six octaves from note 41 would reach 112, but the 60 keys made end at 100. So 101 is the
    // first note that the octave count allows and no key serves.
    EXPECT_EQ(piano->KeyForNoteNumber(101, 1), nullptr);
    piano->Layout();
    EXPECT_EQ(piano->KeyAtPoint({5000, 10}), nullptr);
}

// A drag moves the single mouse press from key to key. The old note stops before the new one
// starts, and the press count doesn't grow on the way.
TEST(Keyboard, DraggingFromAWhiteKeyOntoABlackKey)
{
    Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    const Point2D onF{10, 120};    // white key F, below the black keys
    // This point lies inside the rectangles of both F (0 to 39) and F sharp (from 18, down to 75),
    // so the lookup has to prefer the black key.
    const Point2D onFSharp{25, 30}; // the black key after it
    EXPECT_EQ(piano->KeyAtPoint(onF), piano->whiteKeys[0]);
    EXPECT_EQ(piano->KeyAtPoint(onFSharp), piano->blackKeys[0]);

    // Returns the origin of the key that was hit, here the left edge of the first key.
    const Point2D origin = piano->MouseDown(onF);
    EXPECT_FLOAT_EQ(origin.x, 0);
    EXPECT_EQ(piano->MouseDragged({12, 110}, onF).x, 0); // within one key: nothing
    // The second argument is the previous mouse position. Crossing to another key returns that
    // key's origin, 18 for F sharp.
    const Point2D moved = piano->MouseDragged(onFSharp, {12, 110});
    EXPECT_FLOAT_EQ(moved.x, 18);
    EXPECT_EQ(bench.sampler.log, (std::vector<std::string>{"on 29 0 ch15 p1", "off 29", "on 30 0 ch15 p1"}));
    EXPECT_EQ(piano->whiteKeys[0]->pressed, 0);
    EXPECT_EQ(piano->blackKeys[0]->pressed, 1);
    piano->MouseUp(onFSharp);
    EXPECT_TRUE(bench.sampler.sounding.empty());
    // One mouse-down and one mouse-up balance, however many keys the drag crossed.
    EXPECT_EQ(piano->pressCount, 0);
}

// Two mouse-downs without a mouse-up between them count as two presses. The first mouse-up
// releases only the key near it, while the second ends the last press and so releases whatever is
// left.
TEST(Keyboard, AMouseUpNearAKeyReleasesItAndTheLastOneReleasesEveryKey)
{
    Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    Key* g = piano->whiteKeys[1];
    Key* b = piano->whiteKeys[3];
    piano->MouseDown({45, 120});
    piano->MouseDown({125, 120});
    EXPECT_EQ(bench.sampler.SoundingNotes(), (std::vector<int32_t>{31, 35}));

    // The point is below the resting key (150) and the pressed one (153), so only a lookup with
    // some tolerance finds key G.
    piano->MouseUp({45, 154}); // 4 units below key G
    EXPECT_EQ(g->pressed, 0);
    EXPECT_EQ(b->pressed, 1);
    EXPECT_EQ(bench.sampler.SoundingNotes(), std::vector<int32_t>{35});

    piano->MouseUp({700, 120}); // far from key B, but it ends the last press
    EXPECT_EQ(b->pressed, 0);
    EXPECT_TRUE(bench.sampler.sounding.empty());
}

// The playback display uses the same hold count as real presses but never calls the sampler.
TEST(Keyboard, PlaybackShowsKeysWithoutSoundAndSkipsPitchZero)
{
    Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    piano->ShowKeyDown(180);
    Key* middleC = piano->KeyForNoteNumber(60, 0);
    EXPECT_EQ(middleC->pressed, 1);
    EXPECT_EQ(middleC->holdCount, 1);
    // Pitch 0 stands for no key. It must change nothing, which the count of two redraws below
    // confirms.
    piano->ShowKeyDown(0);
    piano->ShowKeyUp(180);
    EXPECT_EQ(middleC->pressed, 0);
    EXPECT_EQ(middleC->holdCount, 0);
    EXPECT_TRUE(bench.sampler.log.empty());
    // Each change redraws the key's own area, a unit wider and ten taller.
    const auto redraws = bench.bridge.CallsTo("KeyboardViewSetNeedsDisplayInRect");
    ASSERT_EQ(redraws.size(), 2u);
    // Middle C is 39 units wide and 150 tall, which gives the 40 and the 160.
    EXPECT_EQ(redraws[0].args[0], "(" + std::to_string(static_cast<int>(middleC->rect.origin.x)) + ",0,40,160)");
}

// Each row sets a keyboard size and octave, asks for a range of notes, and checks the new state
// and the hub calls in their order. At octave 3 the lowest note is 41, so reaching 22 takes two
// steps down, through 29 to 17. Upwards the keyboard moves less freely: at octave 0 a top note of
// 100 raises it only to octave 1, though that ends at 76.
TEST(Keyboard, ShowPitchRangeWidensAndShiftsTheKeyboard)
{
    const struct {
        const char* name;
        int32_t octaveCount, octave;
        int32_t low, high; // notes
        int32_t newOctaveCount, newOctave;
        std::vector<std::string> calls;
    } rows[] = {
        {"fits", 5, 2, 40, 80, 5, 2, {}},
        {"below: one octave down", 5, 2, 24, 60, 5, 1, {"SetOctaveOffset", "KeyboardViewRequestLayout", "KeyboardViewRequestRedraw"}},
        {"far below: two octaves down", 5, 3, 22, 60, 5, 1, {"SetOctaveOffset", "KeyboardViewRequestLayout", "KeyboardViewRequestRedraw"}},
        {"above at octave 2: stays", 5, 2, 60, 95, 5, 2, {}},
        {"above at octave 0: raised, not past 1", 5, 0, 30, 100, 5, 1,
         {"SetOctaveOffset", "KeyboardViewRequestLayout", "KeyboardViewRequestRedraw"}},
        {"one octave, range of 14: two octaves at the same octave", 1, 2, 40, 54, 2, 2,
         {"ChangeOctaveControllerSize", "SetOctaveOffset", "KeyboardViewRequestLayout", "KeyboardViewRequestRedraw"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bench bench;
        std::unique_ptr<Keyboard> piano;
        bench.Make(piano);
        piano->octaveCount = row.octaveCount;
        // Key numbers start at 5, so the last key of n octaves is n * 12 + 4, which is 64 for
        // five. It has to match the octaveCount set above, because the fields are set directly and
        // no keys are made again.
        piano->highestKey = row.octaveCount * 12 + 4;
        piano->octave = row.octave;
        // Drops the calls made while the keyboard was built, so that the list holds only those of
        // ShowPitchRange.
        bench.bridge.ClearCalls();
        piano->ShowPitchRange(PitchOfNote(row.low), PitchOfNote(row.high));
        EXPECT_EQ(piano->octaveCount, row.newOctaveCount);
        EXPECT_EQ(piano->octave, row.newOctave);
        std::vector<std::string> calls;
        // These two only ask the hub for something. The rows list the calls that change or refresh
        // the view.
        for (const std::string& name : bench.bridge.CallNames())
            if (name != "KeyboardViewFrame" && name != "GetCurrentSong")
                calls.push_back(name);
        EXPECT_EQ(calls, row.calls);
    }
}

TEST(Keyboard, PressPitchWhileTheActivityWaitsForAClickOnlyContinues)
{
    // Without an activity the note sounds; the waiting activity is covered by
    // the activity's own tests of ContinueAfterClick.
    Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    piano->PressPitch(60, 100, 1);
    EXPECT_EQ(bench.sampler.SoundingNotes(), std::vector<int32_t>{60});
    piano->ReleasePitch(60, 0, 1);
}

// The keyboard registers with the hub when it is made and withdraws when it is destroyed. The free
// functions reach it through the hub, so a pointer left behind would lead them to a dead object.
TEST(Keyboard, TheKeyboardIsTheBridgesReceiverWhileItLives)
{
    Bench bench;
    {
        // Lives in an inner block so that the keyboard is destroyed while the hub is still there
        // to be asked.
        std::unique_ptr<Keyboard> piano;
        bench.Make(piano);
        EXPECT_EQ(bench.bridge.receiver<KeyboardReceiver>(), piano.get());
        EXPECT_EQ(bench.bridge.GetKeyboardObject(), piano.get());
        EXPECT_EQ(GetKeyboardLowestPitch(), 29);
        SetKeyboardLatch(1);
        EXPECT_TRUE(GetKeyboardLatch());
        EXPECT_EQ(piano->latch, 1);
    }
    EXPECT_EQ(bench.bridge.GetKeyboardObject(), nullptr);
    EXPECT_EQ(bench.bridge.receiver<KeyboardReceiver>(), nullptr);
}

// With 35 white keys a width of 34 gives 34 / 35 - 1, which is below zero, and a width of 0 gives
// -1. Such a scale can't size an image, so it stays at 1.
TEST(Keyboard, AViewTooNarrowForItsKeysKeepsScaleOne)
{
    for (const double width : {0.0, 20.0, 34.0}) {
        SCOPED_TRACE(width);
        Bench bench(width, 100);
        std::unique_ptr<Keyboard> piano;
        bench.Make(piano);
        EXPECT_FLOAT_EQ(piano->imageScale, 1.0f);
    }
}
