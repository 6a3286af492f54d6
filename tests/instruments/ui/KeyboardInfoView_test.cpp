// The keyboard options: opening them only reads the instrument; the lists
// stand where they should with and without an activity's features; each
// choice acts on the instrument the hub has then, and the style, animation
// and labelling are stored as the user's defaults as the edition allows.

#include "instruments/ui/KeyboardInfoView.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "instruments/Fretboard.h"
#include "instruments/ui/InstrumentChooser.h"
#include "instruments/ui/OSXTemperamentsView.h"
#include "playback/ui/MIDIOptionsPanel.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;

namespace {

// Reads the buttons in list order, so the result can be compared whole with Only(): a second
// checked row fails the test just as a missing one does.
std::vector<bool> Checked(const KeyboardOptionList* list)
{
    std::vector<bool> checked;
    for (const QRadioButton* button : list->buttons())
        checked.push_back(button->isChecked());
    return checked;
}

// Builds the expected state of an exclusive list: Only(4, 1) gives false, true, false, false. An
// index below 0 or past the end leaves every entry false instead of writing outside the vector.
std::vector<bool> Only(size_t count, int index)
{
    std::vector<bool> checked(count, false);
    if (index >= 0 && static_cast<size_t>(index) < count)
        checked[static_cast<size_t>(index)] = true;
    return checked;
}

struct Options {
    KeyboardTests::Bench bench;
    // Declared after the bench, so it is destroyed before the bench it was made with.
    std::unique_ptr<Keyboard> piano;
    Options()
    {
        bench.Make(piano);
        bench.bridge.Script("GetEditionCode", int32_t{235});
    }
    // Collects the first argument of each recorded call, in call order. A call without arguments
    // gives an empty string, so the size still equals the number of calls: two clicks on row 2 of
    // the styles give "2", "2".
    std::vector<std::string> Args(const std::string& operation) const
    {
        std::vector<std::string> args;
        for (const auto& call : bench.bridge.CallsTo(operation))
            args.push_back(call.args.empty() ? "" : call.args[0]);
        return args;
    }
};

} // namespace

// Gives the piano its values before the view exists, then checks them twice: on the piano, which
// must keep them, and on the controls, which must show them.
TEST(KeyboardInfoView, OpeningLeavesTheInstrumentAndTheSongAsTheyWere)
{
    Options o;
    Keyboard& piano = *o.piano;
    piano.instrument = 43;
    piano.velocity = 70;
    piano.soundOn = 0;
    piano.latch = 1;
    piano.temperament = 3;
    piano.labelStyle = 2;
    piano.animation = 2;
    piano.kind = 1;
    Song song;
    // Differs from the piano's 3, so the check on currentTemperament() below tells which of the
    // two the view has read.
    song.playback.temperament = 5;
    o.bench.bridge.SetCurrentSong(&song);
    // Drops what the setup recorded, so the count of ChangeKeyboardStyle covers the building of
    // the view alone.
    o.bench.bridge.ClearCalls();

    KeyboardInfoView view(QRect(0, 0, 350, 630));
    EXPECT_EQ(piano.instrument, 43);
    EXPECT_EQ(piano.velocity, 70);
    EXPECT_EQ(piano.soundOn, 0);
    EXPECT_EQ(piano.latch, 1);
    EXPECT_EQ(piano.temperament, 3);
    EXPECT_EQ(piano.labelStyle, 2);
    EXPECT_EQ(piano.animation, 2);
    EXPECT_EQ(song.playback.temperament, 5);
    EXPECT_EQ(o.bench.bridge.CountOf("ChangeKeyboardStyle"), 0u);

    EXPECT_EQ(view.volumeSlider()->value(), 70);
    EXPECT_FALSE(view.soundSwitch()->isChecked());
    EXPECT_EQ(Checked(view.stylesView()), Only(4, 1));
    EXPECT_EQ(Checked(view.labelingView()), Only(4, 2));
    EXPECT_EQ(Checked(view.modeView()), Only(2, 1));
    EXPECT_EQ(Checked(view.animationView()), Only(3, 2));
    EXPECT_EQ(view.temperamentsView()->currentTemperament(), 3);
    // Instrument 43 belongs to category 4, whose list begins at 41.
    EXPECT_EQ(view.instrumentsController()->choicesView()->getCurrentCategory(), 4);
    // The song is a local that goes before the bench does, so the hub must let go of its pointer
    // first.
    o.bench.bridge.SetCurrentSong(nullptr);
}

// The button opens the MIDI options, their none buttons first (the only ones
// where the machine has no MIDI sequencer).
TEST(KeyboardInfoView, TheMidiButtonOpensTheMidiOptions)
{
    Options o;
    KeyboardInfoView view(QRect(0, 0, 350, 630));
    ASSERT_TRUE(view.midiButton()->isEnabled());
    view.midiButton()->click();
    MIDIOptionsPanel* panel = view.midiOptionsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_FALSE(panel->view()->inputButtons().empty());
    EXPECT_EQ(panel->view()->inputButtons()[0]->text(), "No MIDI input");
    ASSERT_FALSE(panel->view()->outputButtons().empty());
    EXPECT_EQ(panel->view()->outputButtons()[0]->text(), "No MIDI output");
    panel->close();
}

TEST(KeyboardInfoView, ListsMoveUpWhenTheActivityWithholdsTheirFeatures)
{
    Options o;
    {
        SCOPED_TRACE("no activity: every list");
        KeyboardInfoView view(QRect(0, 0, 350, 630));
        // Each list starts one pixel below the end of the one above: 293 + 60 + 1 = 354, then 415,
        // 476 and, after the 50 high mode list, 527.
        EXPECT_EQ(view.stylesView()->geometry(), QRect(0, 293, 350, 60));
        EXPECT_EQ(view.labelingView()->geometry(), QRect(0, 354, 350, 60));
        EXPECT_EQ(view.temperamentsView()->geometry(), QRect(0, 415, 350, 60));
        EXPECT_EQ(view.modeView()->geometry(), QRect(0, 476, 350, 50));
        EXPECT_EQ(view.animationView()->geometry(), QRect(0, 527, 350, 40));
        EXPECT_EQ(view.leftOutNote(), nullptr);
        EXPECT_EQ(view.returnReminder()->geometry(), QRect(0, 580, 350, 15));
        EXPECT_EQ(view.spaceReminder()->geometry(), QRect(0, 595, 350, 15));
        // The option lists' buttons, 20 apart in their scrolling lists.
        EXPECT_EQ(view.stylesView()->buttons()[3]->text(), "Lefthanded fretboard");
        // The first button stands at 10, so the fourth is at 10 + 3 * 20 = 70, below the visible
        // 60 pixels until the list is scrolled.
        EXPECT_EQ(view.stylesView()->buttons()[3]->y(), 70);
        EXPECT_EQ(view.modeView()->buttons()[1]->text(), "'Sticky' keys/frets");
    }
    {
        SCOPED_TRACE("an activity without features 1, 2, 4 and 5");
        Activity activity;
        activity.identity.activityId = 0x42CA380B;
        activity.identity.activityType = 6;
        // Has to come before the view is built, as the lists are checked straight after
        // construction with no further call to lay them out.
        o.bench.bridge.SetCurrentActivity(&activity);
        KeyboardInfoView view(QRect(0, 0, 350, 630));
        EXPECT_EQ(view.stylesView(), nullptr);
        EXPECT_EQ(view.labelingView(), nullptr);
        EXPECT_EQ(view.modeView(), nullptr);
        EXPECT_EQ(view.animationView(), nullptr);
        // The temperaments take the place the styles had at 293. They end at 353 and the note
        // follows 11 below, at 364, while the reminders keep their fixed place at 580.
        EXPECT_EQ(view.temperamentsView()->geometry(), QRect(0, 293, 350, 60));
        ASSERT_NE(view.leftOutNote(), nullptr);
        EXPECT_EQ(view.leftOutNote()->geometry(), QRect(0, 364, 350, 15));
        EXPECT_EQ(view.leftOutNote()->text(), "(Some options may be left out depending on activity)");
        EXPECT_EQ(view.returnReminder()->y(), 580);
        o.bench.bridge.SetCurrentActivity(nullptr);
    }
}

TEST(KeyboardInfoView, StylesAndAnimationAreStoredExceptInTheMainProductLabelsAlways)
{
    const struct {
        int32_t edition;
        std::vector<std::string> types, animations;
    } editions[] = {
        {235, {"2", "2"}, {"0", "1"}}, // the animation also when the panel shows its value
        {60, {}, {}},
    };
    // Options is built anew for each edition, so the recorded calls start empty and the expected
    // lists hold only this round's.
    for (const auto& edition : editions) {
        SCOPED_TRACE(edition.edition);
        Options o;
        o.piano->animation = 0;
        // Replaces the 235 scripted by the constructor. It must precede the view, because opening
        // the view may already store the animation: edition 235 expects the "0" set above before
        // the "1" of the click.
        o.bench.bridge.Script("GetEditionCode", edition.edition);
        KeyboardInfoView view(QRect(0, 0, 350, 630));
        // "Fretboard" twice builds two instruments.
        view.stylesView()->buttons()[2]->click();
        // Clicking a checked radio button still emits clicked but not toggled, so this second call
        // arrives only if the list acts on clicks.
        view.stylesView()->buttons()[2]->click();
        EXPECT_EQ(o.Args("ChangeKeyboardStyle"), (std::vector<std::string>{"2", "2"}));
        EXPECT_EQ(Checked(view.stylesView()), Only(4, 2));
        EXPECT_EQ(o.Args("SetDefaultKeyboardType"), edition.types);
        view.animationView()->buttons()[1]->click();
        EXPECT_EQ(o.piano->animation, 1);
        EXPECT_EQ(o.Args("SetDefaultKeyboardAnimation"), edition.animations);
        view.labelingView()->buttons()[3]->click();
        EXPECT_EQ(o.Args("SetDefaultKeyboardLabeling"), std::vector<std::string>{"3"});
        EXPECT_EQ(o.piano->labelStyle, 3);
    }
}

TEST(KeyboardInfoView, ChoicesActOnTheInstrumentThatPlaysNow)
{
    Options o;
    Song song;
    o.bench.bridge.SetCurrentSong(&song);
    KeyboardInfoView view(QRect(0, 0, 350, 630));
    // The style changes: the hub now has a fretboard, the panel's piano is gone.
    o.piano.reset();
    // The view is never handed this fretboard; it has to ask the hub at each choice. A piano
    // pointer kept since its construction would now dangle.
    std::unique_ptr<Fretboard> fretboard = std::make_unique<Fretboard>();
    // The bench did not make this instrument, so it gets its sampler and keys by hand. The label
    // check below reads one of those keys.
    fretboard->synth = &o.bench.sampler;
    fretboard->CreateKeys();

    view.soundSwitch()->click(); // was on
    EXPECT_EQ(fretboard->soundOn, 0);
    // A slider signals only a changed value, so 42 must differ from the velocity it opened with,
    // or nothing would reach the fretboard.
    view.volumeSlider()->setValue(42);
    EXPECT_EQ(fretboard->velocity, 42);
    view.labelingView()->buttons()[3]->click();
    EXPECT_EQ(fretboard->labelStyle, 3);
    // Looks at a key as well as the style number, to show that the choice relabels the existing
    // keys.
    EXPECT_EQ(fretboard->stringKeys[1][0]->solfegeLabel, "Do");
    // Clears what the earlier choices may have counted, so the 1 below belongs to the animation
    // alone.
    song.changed = 0;
    view.animationView()->buttons()[0]->click();
    EXPECT_EQ(fretboard->animation, 0);
    EXPECT_EQ(song.changed, 1);
    view.modeView()->buttons()[1]->click();
    EXPECT_EQ(fretboard->latch, 1);
    o.bench.bridge.SetCurrentSong(nullptr);
}

TEST(KeyboardInfoView, LeavingStickyModeLetsGoTheKeptKeys)
{
    Options o;
    Keyboard& piano = *o.piano;
    piano.SetLatch(1);
    Key* c = piano.KeyForNoteNumber(60, 1);
    // Y grows downwards, so this is 5 above the key's lower edge, where no black key covers the C.
    const Point2D onC{c->rect.origin.x + 5, c->rect.corner.y - 5};
    piano.MouseDown(onC);
    piano.MouseUp(onC);
    // The second way to keep a key: the C came from the mouse, this E comes by pitch. Both stay
    // pressed after release although their sound has ended.
    piano.PressPitch(64, 100, 1);
    piano.ReleasePitch(64, 0, 1);
    ASSERT_EQ(c->pressed, 1);
    ASSERT_EQ(piano.KeyForNoteNumber(64, 1)->pressed, 1);
    EXPECT_TRUE(o.bench.sampler.SoundingNotes().empty());

    KeyboardInfoView view(QRect(0, 0, 350, 630));
    EXPECT_EQ(Checked(view.modeView()), Only(2, 1));
    view.modeView()->buttons()[0]->click();
    EXPECT_EQ(piano.latch, 0);
    EXPECT_EQ(c->pressed, 0);
    EXPECT_EQ(piano.KeyForNoteNumber(64, 1)->pressed, 0);
    // The holds must be gone as well as the pressed state, so that the replay below starts from an
    // untouched key.
    EXPECT_EQ(c->holdCount, 0);
    // Played again, the keys go down and up as melodic keys do.
    piano.MouseDown(onC);
    piano.MouseUp(onC);
    EXPECT_EQ(c->pressed, 0);
    EXPECT_TRUE(o.bench.sampler.SoundingNotes().empty());
}
