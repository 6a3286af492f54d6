// The keyboard view on the offscreen platform: typed letters play the piano
// (also when the score passes its keys on), held keys repeat without sounding
// again, a release after an octave change stops the note that was pressed,
// focus-out lets go of the letter keys, Return and backslash act before they
// could play, other keys continue a waiting activity, the space bar's order,
// the Ctrl shortcuts, the style change, and the fit to a 1440-wide window.

#include "instruments/ui/KeyboardView.h"

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "ui/hub/Cantavo.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "instruments/EnharmonicKeyboard.h"
#include "instruments/Fretboard.h"
#include "instruments/Key.h"
#include "instruments/Keyboard.h"
#include "instruments/KeyboardStyles.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "playback/PlayRecord.h"
#include "tests/instruments/KeyboardTestSupport.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::BridgeCall;

namespace {

// Also logs "all off" when every note is stopped at once.
class Sampler : public KeyboardTests::RecordingSampler {
public:
    void AllNotesOff() override
    {
        log.push_back("all off");
        sounding.clear();
    }
};

struct KeyboardViewTest : ::testing::Test {
    KeyboardTests::Bench bench;
    TestSupport::RecordingHub& bridge = bench.bridge;
    Sampler sampler;
    Activity activity;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    KeyboardView* view = nullptr;

    KeyboardViewTest()
    {
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        // Queued tasks stay in the queue for the test to read.
        bridge.Script("GetActivityTaskTimer", static_cast<AppEngine::Timer*>(nullptr));
        bridge.SetCurrentActivity(&activity);
        window->resize(1400, 300);
        view = new KeyboardView(QRect(0, 40, 1400, 150), window.get());
        window->show();
        bridge.ClearCalls();
    }
    ~KeyboardViewTest() override
    {
        window.reset();
        bridge.SetCurrentSong(nullptr);
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }

    // A key event as X11 delivers it: with the key's scan code.
    void Send(QEvent::Type type, int key, uint32_t scanCode, const QString& text, bool repeat = false)
    {
        QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, text, repeat);
        QApplication::sendEvent(view, &event);
    }
    // Only the calls named.
    std::vector<std::string> CallsAmong(const std::vector<std::string>& names) const
    {
        std::vector<std::string> seen;
        for (const BridgeCall& call : bridge.Calls())
            if (std::find(names.begin(), names.end(), call.name) != names.end())
                seen.push_back(call.name);
        return seen;
    }
    std::vector<std::string> Sounded() const
    {
        std::vector<std::string> on;
        for (const std::string& line : sampler.log)
            if (line.rfind("on ", 0) == 0)
                on.push_back(line.substr(3, line.find(' ', 3) - 3));
        return on;
    }
};

} // namespace

TEST_F(KeyboardViewTest, MakesThePianoAndIsTheHubsKeyboardView)
{
    ASSERT_NE(view->keyboard(), nullptr);
    EXPECT_EQ(view->keyboard()->kind, 0);
    EXPECT_EQ(::GetKeyboardObject(), view->keyboard());
    EXPECT_EQ(bridge.receiver<KeyboardViewReceiver>(), view);
    EXPECT_EQ(bridge.receiver<KeyboardReceiver>(), view->keyboard());
    EXPECT_EQ(Cantavo::cantavo()->keyboardView(), view);
    EXPECT_EQ(view->letterKeysOctave(), 3);
    EXPECT_EQ(view->getHeight(), 150.0f);
    // Its keys lie within its width: five octaves and a third.
    EXPECT_LE(view->keyboard()->whiteKeys.back()->rect.corner.x, 1400.0f);

    window.reset();
    EXPECT_EQ(Cantavo::cantavo()->keyboardView(), nullptr);
    EXPECT_EQ(::GetKeyboardObject(), nullptr);
}

TEST_F(KeyboardViewTest, TypedLettersPlayThePiano)
{
    // Without scan codes, as the offscreen platform types: by Qt key.
    QTest::keyPress(view, Qt::Key_A);
    EXPECT_EQ(sampler.SoundingNotes(), std::vector<int32_t>{60});
    EXPECT_EQ(view->keyboard()->KeyForNoteNumber(60, 0)->pressed, 1);
    QTest::keyPress(view, Qt::Key_W);
    QTest::keyPress(view, Qt::Key_Semicolon);
    EXPECT_EQ(sampler.SoundingNotes(), (std::vector<int32_t>{60, 61, 76}));
    QTest::keyRelease(view, Qt::Key_A);
    QTest::keyRelease(view, Qt::Key_W);
    QTest::keyRelease(view, Qt::Key_Semicolon);
    EXPECT_TRUE(sampler.sounding.empty());
    EXPECT_EQ(view->keyboard()->KeyForNoteNumber(60, 0)->pressed, 0);
}

TEST_F(KeyboardViewTest, TypedLettersHoldFretsOnEitherFretboard)
{
    for (int32_t style : {kStyleFretboard, kStyleLeftHandedFretboard}) {
        view->changeKeyboardStyle(style);
        auto* fretboard = dynamic_cast<Fretboard*>(view->keyboard());
        ASSERT_NE(fretboard, nullptr) << style;
        EXPECT_EQ(fretboard->kind, style);
        ASSERT_NE(view->getFretboardPane(), nullptr) << style;
        // The frets shown down, and the strings' notes.
        auto pressed = [fretboard] {
            std::vector<Key*> down;
            for (const auto& keys : fretboard->stringKeys)
                for (FretboardKey* key : keys)
                    if (key->pressed)
                        down.push_back(key);
            return down;
        };
        auto onStrings = [fretboard] {
            return std::count(fretboard->stringNotes.begin(), fretboard->stringNotes.end(), uint8_t{60});
        };
        QTest::keyPress(view, Qt::Key_A);
        EXPECT_EQ(sampler.SoundingNotes(), std::vector<int32_t>{60}) << style;
        EXPECT_EQ(pressed().size(), 1u) << style;
        EXPECT_EQ(onStrings(), 1) << style;
        QTest::keyRelease(view, Qt::Key_A);
        EXPECT_TRUE(sampler.sounding.empty()) << style;
        EXPECT_TRUE(pressed().empty()) << style;
        EXPECT_EQ(onStrings(), 0) << style;
    }
}

TEST_F(KeyboardViewTest, TheScoresKeysPlayThePianoToo)
{
    NotationView score(Platform::CGRect{{0, 0}, {400, 200}});
    score.setKeyEventTarget(view);
    QTest::keyPress(&score, Qt::Key_K);
    EXPECT_EQ(sampler.SoundingNotes(), std::vector<int32_t>{72});
    // The score losing the keyboard lets go of the note.
    QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&score, &lost);
    EXPECT_TRUE(sampler.sounding.empty());
}

TEST_F(KeyboardViewTest, AutoRepeatPairsWithAScanCodePlayOneNote)
{
    // X11 sends a held key as release-and-press pairs, each marked as a repeat.
    Send(QEvent::KeyPress, Qt::Key_A, 38, "a");
    for (int i = 0; i < 3; ++i) {
        Send(QEvent::KeyRelease, Qt::Key_A, 38, "a", true);
        Send(QEvent::KeyPress, Qt::Key_A, 38, "a", true);
    }
    EXPECT_EQ(sampler.SoundingNotes(), std::vector<int32_t>{60});
    Send(QEvent::KeyRelease, Qt::Key_A, 38, "a");
    EXPECT_EQ(Sounded(), std::vector<std::string>{"60"});
    EXPECT_TRUE(sampler.sounding.empty());

    // The scan code names the place: on AZERTY the key typing "q" plays C4.
    Send(QEvent::KeyPress, Qt::Key_Q, 38, "q");
    EXPECT_EQ(sampler.SoundingNotes(), std::vector<int32_t>{60});
    Send(QEvent::KeyRelease, Qt::Key_Q, 38, "q");
    EXPECT_TRUE(sampler.sounding.empty());
}

TEST_F(KeyboardViewTest, AReleaseAfterAnOctaveChangeStopsTheNotePressed)
{
    QTest::keyPress(view, Qt::Key_A);
    QTest::keyClick(view, Qt::Key_Period, Qt::NoModifier);
    EXPECT_EQ(view->letterKeysOctave(), 4);
    QTest::keyRelease(view, Qt::Key_A);
    EXPECT_TRUE(sampler.sounding.empty());
    EXPECT_EQ(view->keyboard()->KeyForNoteNumber(60, 0)->pressed, 0);
    // The next press plays the new octave.
    QTest::keyPress(view, Qt::Key_A);
    EXPECT_EQ(sampler.SoundingNotes(), std::vector<int32_t>{72});
    QTest::keyRelease(view, Qt::Key_A);
}

TEST_F(KeyboardViewTest, OctaveKeysStopAtZeroAndSevenAndTheHighOctavesGoQuiet)
{
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(view, Qt::Key_Comma);
    EXPECT_EQ(view->letterKeysOctave(), 0);
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(view, Qt::Key_Period);
    EXPECT_EQ(view->letterKeysOctave(), 7);
    QTest::keyClick(view, Qt::Key_A);
    QTest::keyClick(view, Qt::Key_Q);
    EXPECT_TRUE(Sounded().empty());
    QTest::keyClick(view, Qt::Key_Comma);
    // Octave 6: A to G and Q to Y play (above the keys shown, straight on the sampler), H onward not.
    QTest::keyClick(view, Qt::Key_A);
    QTest::keyClick(view, Qt::Key_Y);
    QTest::keyClick(view, Qt::Key_H);
    QTest::keyClick(view, Qt::Key_U);
    EXPECT_EQ(Sounded(), (std::vector<std::string>{"96", "104"}));
    EXPECT_TRUE(sampler.sounding.empty());
    // The octave stepper's values are taken as given.
    view->setLetterKeysOctave(1);
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(Sounded().back(), "36");
}

TEST_F(KeyboardViewTest, ReturnReplaysOrEndsNotesAndBackslashUnselectsTheTool)
{
    // Type 1 declines Return: the held keys sound again.
    activity.identity.activityType = 1;
    QTest::keyPress(view, Qt::Key_A);
    QTest::keyPress(view, Qt::Key_Return);
    EXPECT_EQ(Sounded(), (std::vector<std::string>{"60", "60"}));
    // Its release ends every note; the key stays shown down.
    QTest::keyRelease(view, Qt::Key_Return);
    EXPECT_TRUE(sampler.sounding.empty());
    EXPECT_EQ(view->keyboard()->KeyForNoteNumber(60, 0)->pressed, 1);
    QTest::keyRelease(view, Qt::Key_A);

    // Another type takes Return and queues its task; no note plays.
    activity.identity.activityType = 0;
    sampler.log.clear();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(Sounded().empty());
    EXPECT_FALSE(activity.timers.pendingTasks.empty());

    QTest::keyClick(view, Qt::Key_Backslash);
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 1u);
    EXPECT_TRUE(Sounded().empty());
}

TEST_F(KeyboardViewTest, NonNoteKeysContinueAWaitingActivity)
{
    // An example answered right: a click goes on to the next one.
    activity.exercise.exampleResultState = 1;
    for (int key : {Qt::Key_Z, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_F5}) {
        activity.exercise.messageC3 = kC3WaitingForClick;
        bridge.ClearCalls();
        QTest::keyClick(view, static_cast<Qt::Key>(key));
        EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 1u) << key;
    }
    EXPECT_TRUE(Sounded().empty());
    // A letter key continues it too, and plays nothing while it waits.
    activity.exercise.messageC3 = kC3WaitingForClick;
    bridge.ClearCalls();
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_GE(bridge.CountOf("ClearCurrentMessage"), 1u);
    EXPECT_TRUE(Sounded().empty());
    activity.exercise.messageC3 = 0;
}

TEST_F(KeyboardViewTest, WithoutAnActivityOrOnARepeatOnlyArrowsActAndTheyNudge)
{
    Song* song = new Song;
    activity.songs.song = song;
    bridge.SetCurrentSong(song);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(CallsAmong({"HandleArrowKey"}).size(), 1u);
    EXPECT_EQ(bridge.CallsTo("HandleArrowKey")[0].args, std::vector<std::string>{"28"});

    bridge.SetCurrentActivity(nullptr);
    bridge.ClearCalls();
    QTest::keyClick(view, Qt::Key_A);
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_1);
    EXPECT_TRUE(Sounded().empty());
    EXPECT_TRUE(CallsAmong({"HandleArrowKey", "HandleNumberKey"}).empty());
    bridge.SetCurrentActivity(&activity);

    QTest::keyClick(view, Qt::Key_1);
    QTest::keyClick(view, Qt::Key_0);
    QTest::keyClick(view, Qt::Key_8);
    const std::vector<BridgeCall> digits = bridge.CallsTo("HandleNumberKey");
    ASSERT_EQ(digits.size(), 2u);
    EXPECT_EQ(digits[0].args, (std::vector<std::string>{"18", "0"}));
    EXPECT_EQ(digits[1].args, (std::vector<std::string>{"29", "0"}));
}

TEST_F(KeyboardViewTest, TheSpaceBarLetsGoOfEverythingThenPausesOrStops)
{
    Notation notation;
    bridge.setNotation(&notation);
    Song* song = new Song;
    activity.songs.song = song;
    bridge.SetCurrentSong(song);
    song->selection.staffMergePending = 1;
    QTest::keyPress(view, Qt::Key_A);
    Key* c = view->keyboard()->KeyForNoteNumber(60, 0);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"on 60 0 ch15 p1", "off 60", "all off"}));
    EXPECT_EQ(c->pressed, 0);
    EXPECT_EQ(song->selection.staffMergePending, 0);
    // Not playing: the transport is asked and left alone.
    EXPECT_EQ(CallsAmong({"PlayBarPaused", "PlayBarPlaying", "PressPlay", "PressStop"}),
              (std::vector<std::string>{"PlayBarPaused", "PlayBarPlaying"}));
    // The letter key's release finds nothing held.
    QTest::keyRelease(view, Qt::Key_A);
    EXPECT_EQ(sampler.log.size(), 3u);

    bridge.ClearCalls();
    bridge.Script("PlayBarPlaying", true);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(CallsAmong({"PressPlay", "PressStop"}), std::vector<std::string>{"PressPlay"});
    bridge.ClearCalls();
    notation.playMode = kPlayModeLiveInput;
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(CallsAmong({"PressPlay", "PressStop"}), std::vector<std::string>{"PressStop"});
    bridge.ClearCalls();
    bridge.Script("PlayBarPlaying", false);
    bridge.Script("PlayBarPaused", true);
    notation.playMode = 1;
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(CallsAmong({"PressPlay", "PressStop"}), std::vector<std::string>{"PressPlay"});

    // A chord symbol's live accompaniment stops too.
    PlayRecord chordRecord;
    notation.liveChordRecord = &chordRecord;
    bridge.Script("PlayBarPaused", false);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(notation.liveChordRecord, nullptr);

    // During a sound export the space bar ends the export and does nothing else.
    bridge.ClearCalls();
    sampler.log.clear();
    notation.soundExport = true;
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(notation.IsSoundExporting());
    EXPECT_TRUE(sampler.log.empty());
    EXPECT_TRUE(CallsAmong({"PressPlay", "PressStop"}).empty());
    bridge.setNotation(nullptr);
}

TEST_F(KeyboardViewTest, EscAndCtrlPeriodEndASoundExport)
{
    Notation notation;
    bridge.setNotation(&notation);
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier},
                                         std::pair{Qt::Key_Period, Qt::ControlModifier}}) {
        SCOPED_TRACE(key);
        bridge.ClearCalls();
        notation.soundExport = true;
        QTest::keyClick(view, key, modifiers);
        EXPECT_FALSE(notation.IsSoundExporting());
        EXPECT_TRUE(CallsAmong({"PressPlay", "PressStop"}).empty()) << "the export's stop alone";
    }
    bridge.setNotation(nullptr);
}

TEST_F(KeyboardViewTest, CtrlShortcutsDriveTheTransportThePanelAndItemInformation)
{
    const std::vector<std::string> names = {"PressPlay", "PressStop", "BottomPanelCloseWithAnimation",
                                            "BottomPanelOpenWithAnimation", "ShowInfoForScore"};
    QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(CallsAmong(names), std::vector<std::string>{"PressPlay"});
    bridge.ClearCalls();
    bridge.Script("PlayBarPaused", true);
    QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(CallsAmong(names), (std::vector<std::string>{"PressStop", "PressPlay"}));
    bridge.ClearCalls();
    QTest::keyClick(view, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(CallsAmong(names), std::vector<std::string>{"PressStop"});
    EXPECT_EQ(view->letterKeysOctave(), 3);

    bridge.ClearCalls();
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    bridge.Script("BottomPanelPercentOpen", std::optional<float>(0.5f));
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(CallsAmong(names),
              (std::vector<std::string>{"BottomPanelOpenWithAnimation", "BottomPanelCloseWithAnimation"}));

    // Item information needs a song; with nothing selected it is the score's.
    bridge.ClearCalls();
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(CallsAmong(names).empty());
    Song* song = new Song;
    activity.songs.song = song;
    bridge.SetCurrentSong(song);
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(CallsAmong(names), std::vector<std::string>{"ShowInfoForScore"});

    // Ctrl with a letter plays nothing.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(Sounded().empty());
}

TEST_F(KeyboardViewTest, ALetterWithCtrlAltOrMetaPlaysAndHoldsNothing)
{
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        for (const Qt::Key key : {Qt::Key_A, Qt::Key_Y, Qt::Key_W}) {
            QTest::keyPress(view, key, modifier);
            EXPECT_TRUE(Sounded().empty()) << modifier << " " << key;
            QTest::keyRelease(view, key, modifier);
        }
    }
    for (int pitch = 0; pitch < 128; ++pitch) {
        if (const Key* key = view->keyboard()->KeyForNoteNumber(pitch, 0)) {
            EXPECT_EQ(key->pressed, 0) << pitch;
        }
    }
    // Alt with a digit still chooses a rest of that value (Option does on the help page).
    bridge.ClearCalls();
    QTest::keyClick(view, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(CallsAmong({"HandleNumberKey"}).size(), 1u);
    // Without a modifier the letter plays.
    QTest::keyPress(view, Qt::Key_A);
    EXPECT_EQ(Sounded(), std::vector<std::string>{"60"});
    QTest::keyRelease(view, Qt::Key_A);
}

TEST_F(KeyboardViewTest, DeleteRemovesTheSelectionWhereTheActivityAllowsIt)
{
    Song* song = new Song;
    activity.songs.song = song;
    Staff* staff = new Staff(song);
    song->AppendStaff(staff);
    TestSupport::WriteScore(*staff, "clef key 4/4 q q q q |");
    staff->Reformat();
    song->SetActiveStaff(staff);
    bridge.SetCurrentSong(song);
    auto notes = [&] {
        int n = 0;
        for (const StaffItem* item = staff->firstItem; item; item = item->next)
            n += item->kind == kStaffItemNote;
        return n;
    };
    ASSERT_EQ(notes(), 4);
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        if (item->kind == kStaffItemNote) {
            item->flags |= kItemSelected;
            break;
        }
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(notes(), 3);
    EXPECT_EQ(song->undo.undoCount, 1);
}

TEST_F(KeyboardViewTest, FocusOutReleasesTheLetterKeys)
{
    QTest::keyPress(view, Qt::Key_A);
    QTest::keyPress(view, Qt::Key_L);
    EXPECT_EQ(sampler.SoundingNotes(), (std::vector<int32_t>{60, 74}));
    QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &lost);
    EXPECT_TRUE(sampler.sounding.empty());
    EXPECT_FALSE(bridge.GetShiftState());
    // Their key-up, should it come after all, finds nothing to release.
    QTest::keyRelease(view, Qt::Key_A);
    EXPECT_TRUE(sampler.unknownStops.empty());
}

TEST_F(KeyboardViewTest, ShiftGoesToTheHub)
{
    QTest::keyPress(view, Qt::Key_Shift);
    EXPECT_TRUE(bridge.GetShiftState());
    QTest::keyRelease(view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(bridge.GetShiftState());
}

TEST_F(KeyboardViewTest, AStyleChangeKeepsLatchAndTemperamentAndSilencesTheOldInstrument)
{
    Keyboard* old = view->keyboard();
    QTest::keyPress(view, Qt::Key_A);
    // A note from outside the keys (MIDI input above the keys shown).
    old->PressPitch(100, 100, 0);
    EXPECT_EQ(sampler.SoundingNotes(), (std::vector<int32_t>{60, 100}));
    old->SetLatch(1);
    old->temperament = 3;
    old->instrument = 20;
    old->velocity = 50;
    old->SetLabelStyle(2);

    // The style already shown still builds a new instrument.
    view->changeKeyboardStyle(kStylePiano);
    Keyboard* made = view->keyboard();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(sampler.sounding.empty());
    EXPECT_EQ(::GetKeyboardObject(), made);
    EXPECT_EQ(bridge.receiver<KeyboardReceiver>(), made);
    EXPECT_EQ(made->latch, 1);
    EXPECT_EQ(made->temperament, 3);
    EXPECT_EQ(made->instrument, 1);
    EXPECT_EQ(made->velocity, 100);
    EXPECT_EQ(made->labelStyle, 0);
    EXPECT_FALSE(made->whiteKeys.empty());
    // The letter key's release does not reach the new instrument.
    QTest::keyRelease(view, Qt::Key_A);
    EXPECT_TRUE(sampler.unknownStops.empty());

    view->changeKeyboardStyle(kStyleEnharmonicPiano);
    EXPECT_NE(dynamic_cast<EnharmonicKeyboard*>(view->keyboard()), nullptr);
    EXPECT_EQ(view->keyboard()->kind, 1);
    EXPECT_EQ(view->keyboard()->latch, 1);

    // A style outside 0 to 3 keeps the instrument and registers it again.
    Keyboard* kept = view->keyboard();
    ::SetKeyboardObject(nullptr);
    view->changeKeyboardStyle(9);
    EXPECT_EQ(view->keyboard(), kept);
    EXPECT_EQ(::GetKeyboardObject(), kept);
}

namespace {

// A fretboard stand-in: records its scale and each key making.
class SpyFretboard : public Keyboard {
public:
    explicit SpyFretboard(int32_t style) { kind = style; }
    void SetScale(float scale) override { scales.push_back(scale); }
    void CreateKeys() override { ++keyMakings; }
    std::vector<float> scales;
    int keyMakings = 0;
};

class SpyKeyboardView : public KeyboardView {
public:
    using KeyboardView::KeyboardView;

protected:
    std::unique_ptr<Keyboard> makeInstrument(int32_t style) override
    {
        if (style == kStyleFretboard || style == kStyleLeftHandedFretboard)
            return std::make_unique<SpyFretboard>(style);
        return KeyboardView::makeInstrument(style);
    }
};

} // namespace

TEST_F(KeyboardViewTest, FretboardsFitTheirOwnWindowsWidth)
{
    window.reset();
    window = std::make_unique<QWidget>();
    window->resize(1000, 300);
    auto* fitted = new SpyKeyboardView(QRect(0, 40, 1000, 260), window.get());
    window->show();

    fitted->changeKeyboardStyle(kStyleFretboard);
    auto* fretboard = dynamic_cast<SpyFretboard*>(fitted->keyboard());
    ASSERT_NE(fretboard, nullptr);
    EXPECT_EQ(fretboard->scales, std::vector<float>{1000.0f / 1440.0f});
    EXPECT_EQ(fretboard->keyMakings, 1);
    QLabel* background = fitted->fretboardBackground();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->objectName(), "8907");
    EXPECT_EQ(background->geometry(), fitted->rect());

    window->resize(1440, 300);
    ASSERT_FALSE(fretboard->scales.empty());
    EXPECT_EQ(fretboard->scales.back(), 1.0f);
    EXPECT_EQ(fretboard->keyMakings, 2);
    EXPECT_EQ(fitted->width(), 1440);
    EXPECT_EQ(fitted->x(), 0);
    EXPECT_EQ(background->geometry(), fitted->rect());

    // Another window's resizing is not the view's business.
    const size_t seen = fretboard->scales.size();
    QWidget other;
    other.resize(500, 100);
    other.show();
    other.resize(700, 100);
    EXPECT_EQ(fretboard->scales.size(), seen);

    // The left-handed board fits at once and does not remake its keys on a resize.
    fitted->changeKeyboardStyle(kStyleLeftHandedFretboard);
    auto* left = dynamic_cast<SpyFretboard*>(fitted->keyboard());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->kind, 3);
    EXPECT_EQ(left->scales, (std::vector<float>{1.0f, 1.0f}));
    window->resize(720, 300);
    EXPECT_EQ(left->scales.back(), 0.5f);
    EXPECT_EQ(left->keyMakings, 1);

    // Back to the piano: the fretboard's parts go.
    fitted->changeKeyboardStyle(kStylePiano);
    EXPECT_EQ(fitted->fretboardBackground(), nullptr);
    EXPECT_EQ(fitted->getFretboardPane(), nullptr);
}

TEST_F(KeyboardViewTest, ThePianoSpansTheWindowWhenItWidensOrNarrows)
{
    for (const int width : {1800, 900, 1400}) {
        window->resize(width, 300);
        const QImage image = view->grab().toImage();
        ASSERT_EQ(image.width(), width) << "the view spans the window";
        // The last key ends short of the right edge by less than two keys'
        // steps (whole-pixel widths), not by a black strip.
        const Key* last = view->keyboard()->whiteKeys.back();
        const float step = last->rect.corner.x - last->rect.origin.x + 1;
        EXPECT_LE(last->rect.corner.x, static_cast<float>(width)) << width;
        EXPECT_GE(last->rect.corner.x, static_cast<float>(width) - 2 * step) << width;
        const int y = image.height() - 10;
        EXPECT_NE(image.pixel(static_cast<int>(last->rect.origin.x) + 5, y), qRgb(0, 0, 0)) << width;
    }
}

TEST_F(KeyboardViewTest, FollowsTheWindowItIsMovedTo)
{
    QWidget second;
    second.resize(800, 300);
    auto* host = new QWidget;
    auto* moved = new SpyKeyboardView(QRect(0, 0, 800, 260), host);
    moved->changeKeyboardStyle(kStyleFretboard);
    auto* fretboard = dynamic_cast<SpyFretboard*>(moved->keyboard());
    ASSERT_NE(fretboard, nullptr);
    // Its host goes into another window: the view listens to that one when shown.
    host->setParent(&second);
    second.show();
    second.resize(1440, 300);
    ASSERT_FALSE(fretboard->scales.empty());
    EXPECT_EQ(fretboard->scales.back(), 1.0f);
}

TEST_F(KeyboardViewTest, TheMousePlaysThePiano)
{
    // The keys take their places when the view first paints.
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.width(), 1400);
    Key* d = view->keyboard()->KeyForNoteNumber(62, 1);
    const QPoint onD(static_cast<int>(d->rect.origin.x) + 10, 140);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, onD);
    EXPECT_EQ(sampler.SoundingNotes(), std::vector<int32_t>{62});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, onD);
    EXPECT_TRUE(sampler.sounding.empty());
}
