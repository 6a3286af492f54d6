// The guitar fretboards: where the keys lie for either hand, which string a
// note goes to, the mouse along a string, sticky frets, drawing into the
// pane, and keys made again while a note still holds one.

#include "instruments/Fretboard.h"
#include "instruments/FretboardGeometry.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;
using KeyboardTests::Bench;
using KeyboardTests::PitchOfNote;

namespace {

// A fretboard made as the keyboard view makes it: scale = width / 1440, then the keys.
template <class F>
struct Neck {
    Bench bench;
    std::unique_ptr<F> board;
    explicit Neck(double width = 1440, double height = 260) : bench(width, height)
    {
        board = std::make_unique<F>();
        board->synth = &bench.sampler;
        board->SetScale(static_cast<float>(width / 1440));
        board->CreateKeys();
    }
    FretboardKey* At(int32_t string, int32_t position) { return board->stringKeys[string][position]; }
    // The middle of a key's rect.
    static Point2D Centre(const Key* key)
    {
        return {(key->rect.origin.x + key->rect.corner.x) / 2, (key->rect.origin.y + key->rect.corner.y) / 2};
    }
    std::vector<int32_t> Sounding() const { return bench.sampler.SoundingNotes(); }
    std::vector<int32_t> Strings() const { return {board->stringNotes.begin(), board->stringNotes.end()}; }
};

using RightNeck = Neck<Fretboard>;
using LeftNeck = Neck<LHFretboard>;

void ExpectRect(const Rect& rect, float left, float top, float right, float bottom)
{
    EXPECT_FLOAT_EQ(rect.origin.x, left);
    EXPECT_FLOAT_EQ(rect.origin.y, top);
    EXPECT_FLOAT_EQ(rect.corner.x, right);
    EXPECT_FLOAT_EQ(rect.corner.y, bottom);
}

} // namespace

TEST(Fretboard, SixStringsOfEighteenFretsAndAnOpenString)
{
    RightNeck n;
    Fretboard& board = *n.board;
    EXPECT_EQ(board.kind, 2);
    EXPECT_EQ(board.octave, 0);
    ASSERT_EQ(board.keysByNumber.size(), 114u);
    EXPECT_TRUE(board.whiteKeys.empty());
    EXPECT_TRUE(board.blackKeys.empty());
    EXPECT_EQ(board.GetKeyboardLowestPitch(), 40);
    EXPECT_EQ(board.GetKeyboardHighestPitch(), 82);
    for (int32_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(board.stringKeys[s].size(), 19u);
        // Creation order: string by string, frets 1 to 18, then the open string.
        EXPECT_EQ(board.keysByNumber[19 * s], n.At(s, 0));
        EXPECT_EQ(board.keysByNumber[19 * s + 18], n.At(s, 18));
        for (int32_t p = 0; p < 19; ++p) {
            EXPECT_EQ(n.At(s, p)->GetFretIndex(), 19 * s + p + 1);
            EXPECT_EQ(n.At(s, p)->GetString(), s);
        }
    }
    // Open notes and first frets: E B G D A E.
    const int32_t open[6] = {64, 59, 55, 50, 45, 40};
    for (int32_t s = 0; s < 6; ++s) {
        EXPECT_EQ(n.At(s, 18)->keyNumber, open[s]);
        EXPECT_EQ(n.At(s, 0)->keyNumber, open[s] + 1);
        EXPECT_EQ(n.At(s, 17)->keyNumber, open[s] + 18);
    }
    // The string of a fret index, at the edges of each string's 19.
    const struct {
        int32_t index, string;
    } strings[] = {{1, 0}, {19, 0}, {20, 1}, {38, 1}, {39, 2}, {57, 2}, {58, 3}, {76, 3}, {77, 4}, {95, 4},
                   {96, 5}, {114, 5}};
    for (const auto& row : strings)
        EXPECT_EQ(Fretboard::StringOfFretIndex(row.index), row.string) << row.index;
}

TEST(Fretboard, RightHandedKeysStandOnTheFretTableAndTheStringCentres)
{
    {
        SCOPED_TRACE("scale 1");
        RightNeck n(1440, 260);
        ExpectRect(n.At(0, 0)->rect, 8, 10, 120, 34);          // fret 1 of the high E
        ExpectRect(n.At(0, 1)->rect, 130, 10, 233.5f, 34);     // fret 2
        ExpectRect(n.At(0, 17)->rect, 1342.5f, 10, 1377, 34);  // fret 18
        ExpectRect(n.At(0, 18)->rect, 1387, 10, 1440, 34);     // the open string, to the view's edge
        ExpectRect(n.At(5, 0)->rect, 8, 220, 120, 244);        // the low E, centred at 232
        EXPECT_EQ(n.board->KeyAtPoint({60, 22}), n.At(0, 0));
        EXPECT_EQ(n.board->KeyAtPoint({1439, 232}), n.At(5, 18));
        EXPECT_EQ(n.board->KeyAtPoint({125, 22}), nullptr); // on the fret wire
        EXPECT_EQ(n.board->KeyAtPoint({60, 40}), nullptr);  // between strings
    }
    {
        SCOPED_TRACE("scale 0.5: x scales, the string centres do not");
        RightNeck n(720, 260);
        ExpectRect(n.At(0, 0)->rect, 4, 10, 60, 34);
        ExpectRect(n.At(2, 18)->rect, 693.5f, 94, 720, 118);
        // Laid out, the strings are centred in the view and 37.5 x k apart.
        n.board->Layout();
        ExpectRect(n.At(0, 0)->rect, 4, 75.5f, 60, 87.5f);
        ExpectRect(n.At(1, 0)->rect, 4, 94.25f, 60, 106.25f);
    }
}

TEST(Fretboard, LeftHandedKeysMirrorTheNeckBeforeAndAfterAResize)
{
    LeftNeck n(1440, 260);
    EXPECT_EQ(n.board->kind, 3);
    // The open-string area at the left end, fret 1 at the right end.
    ExpectRect(n.At(0, 18)->rect, 0, 21, 58, 45);
    ExpectRect(n.At(0, 0)->rect, 1320, 21, 1430, 45);
    ExpectRect(n.At(0, 17)->rect, 63, 21, 97.5f, 45);
    ExpectRect(n.At(5, 0)->rect, 1320, 208.5f, 1430, 232.5f);
    // Fret indexes count places from the left: fret 18 first, the open string last.
    EXPECT_EQ(n.At(0, 0)->GetFretIndex(), 18);
    EXPECT_EQ(n.At(0, 17)->GetFretIndex(), 1);
    EXPECT_EQ(n.At(0, 18)->GetFretIndex(), 19);
    EXPECT_EQ(n.At(2, 0)->GetFretIndex(), 38 + 18);
    EXPECT_EQ(n.At(2, 0)->GetString(), 2);
    EXPECT_EQ(n.board->KeyAtPoint({10, 33}), n.At(0, 18));
    EXPECT_EQ(n.board->KeyAtPoint({1425, 33}), n.At(0, 0));

    // The window narrows to 720: the same keys move, mirrored at scale 0.5.
    FretboardKey* openE = n.At(0, 18);
    n.bench.bridge.Script("KeyboardViewFrame", Platform::CGSize{720, 260});
    n.board->SetScale(0.5f);
    EXPECT_EQ(n.At(0, 18), openE);
    ExpectRect(n.At(0, 18)->rect, 0, 75.5f, 29, 87.5f);
    ExpectRect(n.At(0, 0)->rect, 660, 75.5f, 715, 87.5f);
    EXPECT_EQ(n.board->KeyAtPoint({5, 80}), n.At(0, 18));
    EXPECT_EQ(n.board->KeyAtPoint({700, 80}), n.At(0, 0));
    EXPECT_EQ(n.board->KeyAtPoint({1425, 33}), nullptr);
}

TEST(Fretboard, NotesGoToTheHighestFreeStringThatCanPlayThem)
{
    RightNeck n;
    Fretboard& board = *n.board;
    // Each row presses a note; the strings held before it are the rows above.
    const struct {
        int32_t note;
        int32_t string, position; // -1: no key takes it
    } presses[] = {
        {64, 0, 18},  // the open high E
        {64, 1, 4},   // again: fret 5 of the B string
        {77, -1, 0},  // past the G string's 18 frets (56 to 73): no string
        {83, -1, 0},  // above the neck
        {39, -1, 0},  // below it
        {40, 5, 18},  // the open low E, though strings 2 to 4 are free
        {57, 2, 1},   // the G string, fret 2
        {50, 3, 18},  // an open string first
        {50, 4, 4},   // then the A string's fret 5
        {60, -1, 0},  // every string busy
    };
    for (const auto& row : presses) {
        SCOPED_TRACE(row.note);
        Key* key = board.KeyForNoteNumber(row.note, 1);
        if (row.string < 0) {
            EXPECT_EQ(key, nullptr);
            continue;
        }
        EXPECT_EQ(key, n.At(row.string, row.position));
        EXPECT_EQ(board.stringNotes[row.string], row.note);
    }
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>{64, 64, 57, 50, 50, 40}));
    // A release takes the first string holding the note.
    EXPECT_EQ(board.KeyForNoteNumber(64, 2), n.At(0, 18));
    EXPECT_EQ(board.KeyForNoteNumber(64, 2), n.At(1, 4));
    EXPECT_EQ(board.KeyForNoteNumber(64, 2), nullptr);
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>{0, 0, 57, 50, 50, 40}));
    // With sticky keys a release finds the key and the string keeps its note.
    board.latch = 1;
    EXPECT_EQ(board.KeyForNoteNumber(57, 2), n.At(2, 1));
    EXPECT_EQ(board.stringNotes[2], 57);
    // Marking looks for no key.
    EXPECT_EQ(board.KeyForNoteNumber(62, 0), nullptr);
    EXPECT_EQ(board.KeyForPitch(PitchOfNote(62), 0), nullptr);
}

TEST(Fretboard, SeventySevenAndSeventyEightWithTheHighStringBusy)
{
    RightNeck n;
    n.board->PressPitch(64, 100, 1);
    n.board->PressPitch(77, 100, 1);
    EXPECT_EQ(n.At(1, 17)->holdCount, 1);
    // 78 finds no string: it takes the path of a note outside the keys,
    // sounding without a key.
    n.board->PressPitch(78, 100, 1);
    EXPECT_EQ(n.Sounding(), (std::vector<int32_t>{64, 77, 78}));
    EXPECT_NE(n.board->HeldNoteHandle(78), -1);
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>{64, 77, 0, 0, 0, 0}));
    n.board->PressPitch(90, 100, 1);
    EXPECT_NE(n.board->HeldNoteHandle(90), -1);
    for (const int32_t note : {78, 77, 64, 90})
        n.board->ReleasePitch(note, 0, 1);
    EXPECT_TRUE(n.Sounding().empty());
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>(6, 0)));
    EXPECT_TRUE(n.bench.sampler.unknownStops.empty());
}

TEST(Fretboard, MarksAndHighlightsLeaveTheNeckAsItWas)
{
    RightNeck n;
    n.bench.bridge.ClearCalls();
    n.board->HighlightPitch(PitchOfNote(64));
    n.board->MarkPitch(PitchOfNote(60));
    for (const Key* key : n.board->keysByNumber) {
        EXPECT_EQ(key->highlighted, 0);
        EXPECT_EQ(key->marked, 0);
    }
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>(6, 0)));
    EXPECT_EQ(n.bench.bridge.CountOf("KeyboardViewSetNeedsDisplayInRect"), 0u);
}

TEST(Fretboard, DraggingAlongAStringMovesItsNote)
{
    RightNeck n;
    Fretboard& board = *n.board;
    FretboardKey* fret3 = n.At(1, 2); // D on the B string
    FretboardKey* fret4 = n.At(1, 3); // D sharp
    board.MouseDown(RightNeck::Centre(fret3));
    EXPECT_EQ(n.Sounding(), std::vector<int32_t>{62});
    EXPECT_EQ(board.stringNotes[1], 62);

    // Within the fret: nothing happens.
    const Point2D inside = {RightNeck::Centre(fret3).x + 3, RightNeck::Centre(fret3).y};
    EXPECT_EQ(board.MouseDragged(inside, RightNeck::Centre(fret3)), (Point2D{0, 0}));
    // Onto the next fret: the note moves.
    EXPECT_EQ(board.MouseDragged(RightNeck::Centre(fret4), inside), fret4->rect.origin);
    EXPECT_EQ(n.Sounding(), std::vector<int32_t>{63});
    EXPECT_EQ(fret3->holdCount, 0);
    EXPECT_EQ(fret4->holdCount, 1);
    EXPECT_EQ(board.stringNotes[1], 63);
    // Off the neck: the fret stays held.
    EXPECT_EQ(board.MouseDragged({60, 40}, RightNeck::Centre(fret4)), (Point2D{0, 0}));
    EXPECT_EQ(n.Sounding(), std::vector<int32_t>{63});
    // Across to the high E string.
    board.MouseDragged(RightNeck::Centre(n.At(0, 0)), {60, 40});
    EXPECT_EQ(n.Sounding(), std::vector<int32_t>{65});
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>{65, 0, 0, 0, 0, 0}));
    board.MouseUp(RightNeck::Centre(n.At(0, 0)));
    EXPECT_TRUE(n.Sounding().empty());
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>(6, 0)));
    EXPECT_EQ(board.mouseKey, nullptr);
    EXPECT_TRUE(n.bench.sampler.unknownStops.empty());
}

TEST(Fretboard, DraggingOntoTheFretTheStringHoldsDoesNothing)
{
    RightNeck n;
    Fretboard& board = *n.board;
    board.PressPitch(62, 100, 1); // a MIDI note on the B string's fret 3
    ASSERT_EQ(n.At(1, 2)->holdCount, 1);
    board.MouseDown({60, 40}); // between strings
    n.bench.sampler.log.clear();
    EXPECT_EQ(board.MouseDragged(RightNeck::Centre(n.At(1, 2)), {60, 40}), (Point2D{0, 0}));
    EXPECT_TRUE(n.bench.sampler.log.empty());
    EXPECT_EQ(n.At(1, 2)->holdCount, 1);
    // The drag goes on to fret 4: the MIDI note's fret lets go, the string moves on.
    board.MouseDragged(RightNeck::Centre(n.At(1, 3)), RightNeck::Centre(n.At(1, 2)));
    EXPECT_EQ(n.Sounding(), std::vector<int32_t>{63});
}

TEST(Fretboard, StickyFretsStayDownUntilTheirStringMovesOrTheyAreClickedAgain)
{
    RightNeck n;
    Fretboard& board = *n.board;
    board.SetLatch(1);
    FretboardKey* fret3 = n.At(1, 2);
    FretboardKey* fret5 = n.At(1, 4);

    board.MouseDown(RightNeck::Centre(fret3));
    EXPECT_EQ(n.Sounding(), std::vector<int32_t>{62});
    board.MouseUp(RightNeck::Centre(fret3));
    // Silent but shown down, and the string keeps the note.
    EXPECT_TRUE(n.Sounding().empty());
    EXPECT_EQ(fret3->pressed, 1);
    EXPECT_EQ(board.stringNotes[1], 62);

    // Another fret of the string: the first lets go silently, the second sounds.
    n.bench.sampler.log.clear();
    board.MouseDown(RightNeck::Centre(fret5));
    EXPECT_EQ(n.bench.sampler.log, std::vector<std::string>{"on 64 0 ch15 p1"});
    EXPECT_EQ(fret3->pressed, 0);
    EXPECT_EQ(fret3->holdCount, 0);
    EXPECT_EQ(fret5->pressed, 1);
    EXPECT_EQ(board.stringNotes[1], 64);
    board.MouseUp(RightNeck::Centre(fret5));
    EXPECT_TRUE(n.Sounding().empty());

    // A fret on another string is kept as well.
    board.MouseDown(RightNeck::Centre(n.At(3, 0)));
    board.MouseUp(RightNeck::Centre(n.At(3, 0)));
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>{0, 64, 0, 51, 0, 0}));

    // The held fret clicked again lets go without a sound.
    n.bench.sampler.log.clear();
    board.MouseDown(RightNeck::Centre(fret5));
    board.MouseUp(RightNeck::Centre(fret5));
    EXPECT_TRUE(n.bench.sampler.log.empty());
    EXPECT_EQ(fret5->pressed, 0);
    EXPECT_EQ(fret5->holdCount, 0);
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>{0, 0, 0, 51, 0, 0}));

    // The same note from a letter key lets its fret go as well.
    board.PressLetterKey(PitchOfNote(51));
    EXPECT_EQ(n.At(3, 0)->pressed, 0);
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>(6, 0)));
    EXPECT_TRUE(n.Sounding().empty());
}

TEST(Fretboard, MakingTheKeysAgainWhileMidiHoldsAFretLeavesNothingSounding)
{
    RightNeck n;
    Fretboard& board = *n.board;
    board.PressPitch(62, 100, 1);
    board.PressPitch(64, 100, 1);
    board.MouseDown(RightNeck::Centre(n.At(2, 0)));
    ASSERT_EQ(n.Sounding(), (std::vector<int32_t>{62, 64, 56}));

    // The window is resized: the right-handed neck makes its keys again.
    n.bench.bridge.Script("KeyboardViewFrame", Platform::CGSize{1080, 260});
    board.SetScale(0.75f);
    board.CreateKeys();
    EXPECT_TRUE(n.Sounding().empty());
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>(6, 0)));
    EXPECT_EQ(board.mouseKey, nullptr);
    EXPECT_FLOAT_EQ(n.At(0, 18)->rect.corner.x, 1080);

    // The late note-offs and the mouse-up find no key and stop nothing.
    board.ReleasePitch(62, 0, 1);
    board.ReleasePitch(64, 0, 1);
    board.MouseUp({0, 0});
    EXPECT_TRUE(n.bench.sampler.unknownStops.empty());
    EXPECT_EQ(board.pressCount, 0);
    // The new keys play.
    board.PressPitch(64, 100, 1);
    EXPECT_EQ(n.At(0, 18)->holdCount, 1);
    EXPECT_EQ(n.Sounding(), std::vector<int32_t>{64});
}

TEST(Fretboard, WholeNeckOperations)
{
    RightNeck n;
    Fretboard& board = *n.board;
    board.PressPitch(64, 100, 1);
    board.PressPitch(50, 100, 1);
    board.StopAllSounds();
    EXPECT_TRUE(n.Sounding().empty());
    EXPECT_EQ(n.At(0, 18)->pressed, 1);
    board.ReplayHeldKeys();
    EXPECT_EQ(n.Sounding(), (std::vector<int32_t>{64, 50}));
    n.bench.bridge.ClearCalls();
    board.ReleaseAllKeys();
    EXPECT_TRUE(n.Sounding().empty());
    EXPECT_EQ(n.At(0, 18)->pressed, 0);
    EXPECT_EQ(n.At(3, 18)->holdCount, 0);
    EXPECT_EQ(n.Strings(), (std::vector<int32_t>(6, 0)));
    EXPECT_EQ(n.bench.bridge.CountOf("KeyboardViewSetNeedsDisplayInRect"), 114u);
    EXPECT_EQ(n.bench.bridge.CountOf("KeyboardViewRequestRedraw"), 1u);
    // The octave stays 0: the keys' numbers are the notes they sound.
    board.SetOctave(3);
    board.ShowPitchRange(PitchOfNote(30), PitchOfNote(90));
    EXPECT_EQ(board.octave, 0);
}

TEST(Fretboard, SolfegeLabelsOnEveryFret)
{
    RightNeck n;
    n.board->SetLabelStyle(3); // fixed do
    EXPECT_EQ(n.At(1, 0)->solfegeLabel, "Do");   // C4 on the B string
    EXPECT_EQ(n.At(0, 18)->solfegeLabel, "Mi");  // the open high E
    EXPECT_EQ(n.At(1, 18)->solfegeLabel, "Si");  // the open B
    EXPECT_EQ(n.At(1, 1)->solfegeLabel, "");     // C sharp
    EXPECT_EQ(n.At(2, 0)->labelStyle, 3);
    EXPECT_DOUBLE_EQ(n.At(2, 0)->solfegeFontSize, 13);
}

TEST(Fretboard, DrawingHeldFretsLabelsAndOpenStrings)
{
    Platform::RecordingContext context;
    Platform::ScopedCurrentContext current(&context);
    const Rect everything({0, 0}, {1440, 260});
    {
        SCOPED_TRACE("right-handed");
        RightNeck n;
        // Nothing held and no labels: nothing drawn.
        n.board->Draw(everything);
        EXPECT_TRUE(context.Calls().empty());
        n.board->PressPitch(62, 100, 1); // B string, fret 3: 243.5 to 341
        n.board->PressPitch(40, 100, 1); // the open low E
        n.board->Draw(everything);
        const auto fills = context.CallsNamed("FillRect");
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0].args, (std::vector<double>{243.5, 52, 97.5, 24}));
        EXPECT_EQ(fills[1].args, (std::vector<double>{8, 220, 1440, 24}));
        EXPECT_DOUBLE_EQ(fills[0].state.fill[3], 0.5);

        // With sticky keys a held fret is a black dot at its right end.
        context.Clear();
        n.board->latch = 1;
        n.board->Draw(everything);
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].args, (std::vector<double>{341 - 4 - 24, 52, 24, 24}));

        // Only keys inside the dirty rect and an area being painted draw.
        context.Clear();
        n.board->DrawInRects(everything, {Rect({1400, 200}, {1440, 260})});
        EXPECT_EQ(context.CallsNamed("FillRect").size(), 1u);
        EXPECT_TRUE(context.CallsNamed("FillEllipse").empty());

        // Labels: a bubble of 24 centred on every labelled key.
        context.Clear();
        n.board->latch = 0;
        n.board->ReleaseAllKeys();
        n.board->SetLabelStyle(2);
        n.board->DrawInRects(everything, {Rect({0, 40}, {130, 80})}); // fret 1 of the B string: C, Do
        const auto texts = context.CallsNamed("DrawTextInRect");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Do");
        EXPECT_EQ(texts[0].args, (std::vector<double>{52, 54, 24, 24, 13}));
        EXPECT_EQ(context.CallsNamed("StrokeEllipse")[0].args, (std::vector<double>{52, 52, 24, 24}));
    }
    {
        SCOPED_TRACE("left-handed");
        context.Clear();
        LeftNeck n;
        n.board->latch = 1;
        n.board->PressPitch(64, 100, 1); // the open high E: from the left edge
        n.board->PressPitch(62, 100, 1); // fret 3 of the B string: 1099 to 1196.5
        n.board->Draw(everything);
        const auto fills = context.CallsNamed("FillRect");
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].args, (std::vector<double>{0, 21, 1432, 24}));
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].args, (std::vector<double>{1099 + 4, 58.5, 24, 24}));
    }
}

TEST(Fretboard, KeysAskThePaneToRedrawTheirArea)
{
    RightNeck n;
    n.bench.bridge.ClearCalls();
    n.board->PressPitch(62, 100, 1);
    n.board->PressPitch(64, 100, 1);
    const auto redraws = n.bench.bridge.CallsTo("KeyboardViewSetNeedsDisplayInRect");
    ASSERT_EQ(redraws.size(), 2u);
    EXPECT_EQ(redraws[0].args, std::vector<std::string>{"(243.5,52,97.5,34)"});
    // An open string's area runs from the nut over the whole neck.
    EXPECT_EQ(redraws[1].args, std::vector<std::string>{"(8,10,1432,34)"});
    }
