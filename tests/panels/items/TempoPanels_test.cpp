// The tempo settings view, the tempo change panel and the chord pitches
// panel, over a recording hub.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "panels/items/TempoPanels.h"
#include "platform/graphics/RecordingContext.h"
#include "ui/widgets/NSLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

using CantavoCore::ChordObject;
using CantavoCore::StaffItemPerformanceDirection;

namespace {

// Gives the arguments of the latest call to the operation. With no such call it gives an empty
// list, so a comparison fails plainly instead of calling back() on an empty vector.
std::vector<std::string> ArgsOf(const TestSupport::RecordingHub& bridge, const std::string& operation)
{
    const std::vector<TestSupport::BridgeCall> calls = bridge.CallsTo(operation);
    return calls.empty() ? std::vector<std::string>{} : calls.back().args;
}

} // namespace

// ---- tempo settings ----------------------------------------------------------------------------

namespace {

// The right panel's settings and the hub's default tempo, as the panel sees them.
struct FakeSettings {
    // The tests give their songs tempos other than 75, so the figure a view shows tells whether it
    // came from the song or from here.
    int tempo = 75;
    // Matches the tempo above: 60000 / 75 is 800 milliseconds per quarter note.
    int period = 800;
    int volume = 40;
    bool metronome = false;
    bool divided = true;
    bool markers = false;
    int defaultTempo = 0;

    // Each callback holds a pointer to this object, so it must outlive the view and stay in place.
    // The tests declare the settings before the view, which destroys the view first.
    ItemPanels::TempoSettingsHost Host()
    {
        ItemPanels::TempoSettingsHost host;
        host.tempoQNotesPerMinute = [this] { return tempo; };
        host.metronomeVolume = [this] { return volume; };
        host.metronomeState = [this] { return metronome; };
        host.dividedTicksState = [this] { return divided; };
        host.beatMarkersState = [this] { return markers; };
        host.setTempoQNotesPerMinute = [this](int q) {
            tempo = q;
            // Whole-number division cuts the period off, so 121 gives 495, not 496. A tempo of 0
            // would divide by zero here, so callers must pass at least 1.
            period = 60000 / q;
        };
        host.setMetronomeVolume = [this](int v) { volume = v; };
        host.setMetronomeState = [this](bool on) { metronome = on; };
        host.setDividedTicksState = [this](bool on) { divided = on; };
        host.setBeatMarkersState = [this](bool on) { markers = on; };
        host.setDefaultTempo = [this](int t) { defaultTempo = t; };
        return host;
    }
};

} // namespace

TEST_F(PanelFixture, TheTempoControlsReachTheSongTheRightPanelTheHubAndTheMetronome)
{
    // 60000 / 70 is 857.14, stored as 857. Reading the figure back as 70 shows that the tempo
    // survives the lost fraction.
    song->SetTempoBPM(70);
    ASSERT_EQ(song->playback.tempoPeriod, 857);
    FakeSettings settings;
    TempoInfoView view(QRect(0, 0, 400, 320), nullptr, settings.Host());
    EXPECT_EQ(view.tempoFigure()->text(), QStringLiteral("70"));
    EXPECT_TRUE(view.dividedTicksSwitch()->isChecked());

    struct Move {
        const char* control;
        int value;
        int period;
    };
    // The second round needs a new value: after the slider has moved both controls to 120, setting
    // the stepper to 120 would change nothing and send no signal. 121 does send one.
    for (const Move& move : {Move{"slider", 120, 500}, Move{"stepper", 121, 495}}) {
        // Flags and calls are cleared in each round, so the counts below belong to a single move.
        ClearFlags();
        bridge.ClearCalls();
        if (std::string(move.control) == "slider")
            view.tempoSlider()->setValue(move.value);
        else
            view.tempoStepper()->setValue(move.value);
        EXPECT_EQ(song->playback.tempoPeriod, move.period) << move.control;
        EXPECT_EQ(view.tempoFigure()->text(), QString::number(move.value)) << move.control;
        // Each control has to follow the other. That following must not run the change a second
        // time, which the single PressStop below would reveal.
        EXPECT_EQ(view.tempoSlider()->value(), move.value) << move.control;
        EXPECT_EQ(view.tempoStepper()->value(), move.value) << move.control;
        // One road for both: the right panel's tempo and period, and the default.
        EXPECT_EQ(settings.tempo, move.value) << move.control;
        EXPECT_EQ(settings.period, move.period) << move.control;
        EXPECT_EQ(settings.defaultTempo, move.value) << move.control;
        EXPECT_EQ(song->unsaved, 1) << move.control;
        EXPECT_EQ(bridge.CountOf("PressStop"), 1u) << move.control;
        // The metronome was silent: it starts at the new tempo with the stored divided ticks.
        EXPECT_EQ(ArgsOf(bridge, "NotationStartLiveMetronome"),
                  (std::vector<std::string>{std::to_string(move.value), "40", "true"}))
            << move.control;
    }
}

TEST_F(PanelFixture, TheVolumeStartsASilentMetronomeAtThePanelsTempo)
{
    // The song has 90 and the settings 75, so the 90 among the start arguments can only be the
    // tempo this view shows.
    song->SetTempoBPM(90);
    FakeSettings settings;
    TempoInfoView view(QRect(0, 0, 400, 320), nullptr, settings.Host());
    view.volumeSlider()->setValue(55);
    EXPECT_EQ(settings.volume, 55);
    EXPECT_EQ(ArgsOf(bridge, "NotationStartLiveMetronome"), (std::vector<std::string>{"90", "55", "true"}));
}

TEST_F(PanelFixture, WithoutASongTheTempoChangesOnlyTheRightPanelTheDefaultAndTheMetronome)
{
    // The song is taken away before the view is made, because the view picks its first figure
    // then. With no song it falls back to the right panel's 75.
    bridge.SetCurrentSong(nullptr);
    FakeSettings settings;
    TempoInfoView view(QRect(0, 0, 400, 320), nullptr, settings.Host());
    EXPECT_EQ(view.tempoFigure()->text(), QStringLiteral("75"));
    bridge.ClearCalls();
    view.tempoSlider()->setValue(100);
    EXPECT_EQ(settings.tempo, 100);
    EXPECT_EQ(settings.defaultTempo, 100);
    EXPECT_EQ(bridge.CountOf("NotationStartLiveMetronome"), 1u);
    // There is no song to stop, so the tempo change must leave playback alone.
    EXPECT_EQ(bridge.CountOf("PressStop"), 0u);
    // A stepper value below 1 is taken as 60.
    view.tempoStepped(0);
    // The replaced value goes on to the host as well, which keeps the 60000 / q there from
    // dividing by zero.
    EXPECT_EQ(view.tempoFigure()->text(), QStringLiteral("60"));
    EXPECT_EQ(settings.tempo, 60);
}

TEST_F(PanelFixture, TheTempoSwitchesGoToTheRightPanelAndTheMetronome)
{
    FakeSettings settings;
    // Starts off, against the default of true, so that the click below switches the divided ticks
    // on.
    settings.divided = false;
    TempoInfoView view(QRect(0, 0, 400, 320), nullptr, settings.Host());
    view.show();
    view.metronomeSwitch()->click();
    EXPECT_TRUE(settings.metronome);
    view.beatMarkersSwitch()->click();
    EXPECT_TRUE(settings.markers);
    bridge.ClearCalls();
    view.dividedTicksSwitch()->click();
    EXPECT_TRUE(settings.divided);
    EXPECT_EQ(ArgsOf(bridge, "NotationSetDividedTicks"), std::vector<std::string>{"true"});
}

// ---- tempo change ------------------------------------------------------------------------------

namespace {

// Adds a tempo change mark to a score of one measure. The cast below is unchecked and relies on
// the kind passed to Append.
struct TempoChangeFixture : PanelFixture {
    StaffItemPerformanceDirection* change = nullptr;
    TempoChangeFixture()
    {
        Score("clef key 4/4 q q q q |");
        change = static_cast<StaffItemPerformanceDirection*>(
            Append(CantavoCore::kStaffItemPerformanceDirection, StaffItemPerformanceDirection::kTempoChange));
    }
};

} // namespace

TEST_F(TempoChangeFixture, ThePercentShowsAsItsTempoOnThePanelAndOnTheMark)
{
    // The percent is taken of the song's tempo: 150 percent of 80 is 120 quarter notes per minute.
    song->SetTempoBPM(80);
    auto* panel = new TempoChangeInformationPanel(change);
    panel->show();
    EXPECT_EQ(panel->percentFigure()->text(), QStringLiteral("100 %"));
    ClearFlags();
    panel->percentSlider()->setValue(150);
    EXPECT_EQ(panel->percentFigure()->text(), QStringLiteral("150 %"));
    EXPECT_EQ(panel->qnotesFigure()->text(), QStringLiteral("120 quarter notes per minute"));
    EXPECT_EQ(change->GetTempoValue(), 150);
    EXPECT_EQ(song->unsaved, 1);
    EXPECT_EQ(song->changed, 1);

    // The two buttons choose how the mark is written, not its value: the same 150 percent reads as
    // "= 120" or "= 150%", and choosing one form clears the other.
    panel->qnotesButton()->click();
    EXPECT_EQ(change->tempoText, L"= 120");
    EXPECT_FALSE(panel->percentButton()->isChecked());
    panel->percentButton()->click();
    EXPECT_EQ(change->tempoText, L"= 150%");
    EXPECT_FALSE(panel->qnotesButton()->isChecked());
}

TEST_F(TempoChangeFixture, TheTempoOfAPercentIsTruncated)
{
    struct Case {
        int tempo, percent, shown;
    };
    // 70 at 5 percent is 3.5 and shows as 3. 100 at 29 percent guards the arithmetic: in doubles
    // 100 * 0.29 comes out just under 29 and would be cut to 28, so the fraction must not be
    // formed that way.
    for (const Case& c : {Case{100, 33, 33}, Case{70, 5, 3}, Case{80, 150, 120}, Case{100, 29, 29}}) {
        song->SetTempoBPM(c.tempo);
        // With the percent flag cleared the mark's text is the tempo itself, so it can be compared
        // with the same figure as the panel.
        change->flags &= ~StaffItemPerformanceDirection::kTempoAsPercent;
        change->SetTempoValue(c.percent);
        TempoChangeInformationPanel panel(change);
        EXPECT_EQ(panel.qnotesFigure()->text(), QStringLiteral("%1 quarter notes per minute").arg(c.shown))
            << c.tempo << " " << c.percent;
        EXPECT_EQ(change->tempoText, L"= " + std::to_wstring(c.shown)) << c.tempo << " " << c.percent;
    }
}

TEST_F(TempoChangeFixture, AMarkNotToBePrintedIsLeftOffThePrintedPageOnly)
{
    auto* panel = new TempoChangeInformationPanel(change);
    panel->show();
    // The box is the reverse of the flag: a mark that has kPrinted set shows it unchecked.
    ASSERT_TRUE(change->flags & StaffItemPerformanceDirection::kPrinted);
    EXPECT_FALSE(panel->notPrintedButton()->isChecked());
    panel->notPrintedButton()->click();
    EXPECT_FALSE(change->flags & StaffItemPerformanceDirection::kPrinted);
    EXPECT_TRUE(panel->notPrintedButton()->isChecked());

    Platform::RecordingContext context;
    // Hands the recorder to code that asks the hub for the view's context, so what the mark draws
    // ends up in Calls().
    bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
    // The printed page is tried first because the recorder is not cleared between the two draws;
    // calls from the screen would make the empty check fail.
    song->layout.printing = 1;
    change->Draw(&context, 0, staff);
    EXPECT_TRUE(context.Calls().empty());
    song->layout.printing = 0;
    change->Draw(&context, 0, staff);
    EXPECT_FALSE(context.Calls().empty());
}

TEST_F(TempoChangeFixture, TheLabelBoxRemovesTheLabel)
{
    // The label is attached before the panel is made, so that the box starts out checked.
    change->SetLabel(new CantavoCore::StaffItemLabel(change));
    ASSERT_NE(change->Marks().label, nullptr);
    auto* panel = new TempoChangeInformationPanel(change);
    panel->show();
    QCheckBox* labelBox = nullptr;
    // The box is found by its text. If that wording changes, the assertion below stops the test
    // before a null pointer is used.
    for (QCheckBox* b : panel->findChildren<QCheckBox*>())
        if (b->text() == QStringLiteral("Has a text label"))
            labelBox = b;
    ASSERT_NE(labelBox, nullptr);
    EXPECT_TRUE(labelBox->isChecked());
    labelBox->click();
    EXPECT_EQ(change->Marks().label, nullptr);
    EXPECT_FALSE(labelBox->isChecked());
}

// ---- chord pitches -----------------------------------------------------------------------------

namespace {

struct ChordPitchesFixture : PanelFixture {
    std::vector<ChordObject*> chords;
    std::vector<ChordObject*> palette;
    // Every chord the panel asks to have applied, in order, whether or not it is in the song.
    std::vector<ChordObject*> altered;

    ChordPitchesFixture()
    {
        // Builds the song's chain by hand: the first chord becomes its head, later ones hang on
        // the previous chord, and lastChord moves along so that it ends on the fourth.
        for (int i = 0; i < 4; ++i) {
            auto* chord = new ChordObject(1);
            chord->SetChord(180, 1);
            chord->SetSong(song.get());
            if (chords.empty())
                song->chords.firstChord = chord;
            else
                chords.back()->next = chord;
            song->chords.lastChord = chord;
            chords.push_back(chord);
        }
    }
    ~ChordPitchesFixture() override
    {
        // Palette chords are in no song's chain, so the fixture deletes them itself.
        for (ChordObject* chord : palette)
            delete chord;
    }
    ChordPitchesPanel* Open(ChordObject* chord)
    {
        auto* panel = new ChordPitchesPanel(
            chord,
            [this](const ChordObject* c) {
                // Compares addresses and does not read through c, so the panel may ask about a
                // chord that has been freed. A song chord comes back with its song, a palette
                // chord with a null song, and an unknown one as an empty place.
                for (ChordObject* in = song ? song->chords.firstChord : nullptr; in; in = in->next)
                    if (in == c)
                        return ItemPanels::ChordPlace{true, song.get()};
                for (ChordObject* p : palette)
                    if (p == c)
                        return ItemPanels::ChordPlace{true, nullptr};
                return ItemPanels::ChordPlace{};
            },
            [this](ChordObject& c) {
                altered.push_back(&c);
                for (ChordObject* in = song->chords.firstChord; in; in = in->next)
                    if (in == &c) {
                        // A song chord passes its change to the selected chords. A palette chord
                        // matches nothing in this loop and is just recorded.
                        song->AlterSelectedChordsToMatch(c);
                        return;
                    }
            });
        panel->show();
        return panel;
    }
};

} // namespace

TEST_F(ChordPitchesFixture, AMajorChordShowsItsThreePitches)
{
    // Pitch codes and names pair up as 180 C4, 196 E4 and 211 G4. A code of 0 is an unused place
    // and shows as an empty field.
    const uint16_t major[6] = {180, 196, 211, 0, 0, 0};
    chords[0]->ReplacePitches(major);
    ChordPitchesPanel* panel = Open(chords[0]);
    const QStringList expected{"C4", "E4", "G4", "", "", ""};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel->pitchField(i)->text(), expected[i]) << i;
}

TEST_F(ChordPitchesFixture, ATypedNameShowsAtOnceAndStaysAfterClosing)
{
    // A QPointer turns null when the widget is destroyed, so the test can see that closing really
    // deleted the panel.
    QPointer<ChordPitchesPanel> panel = Open(chords[0]);
    ClearFlags();
    panel->nameField()->clear();
    QTest::keyClicks(panel->nameField(), QStringLiteral("Cmaj"));
    // The name reaches the chord while it is being typed, without Apply.
    EXPECT_EQ(chords[0]->displayName, L"Cmaj");
    EXPECT_EQ(song->unsaved, 1);
    panel->close();
    Flush();
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(chords[0]->displayName, L"Cmaj");
}

TEST_F(ChordPitchesFixture, TheNameKeepsWhatTheChordRecordKeeps)
{
    ChordPitchesPanel* panel = Open(chords[0]);
    // SetName returns the part that was kept, so an overlong name can be compared both with the
    // limit and with what the chord now holds.
    const std::wstring kept = panel->chordPitches().SetName(std::wstring(40, L'x'));
    EXPECT_EQ(kept.size(), ItemPanels::ChordPitchesController::kMaxNameUnits);
    EXPECT_EQ(chords[0]->displayName, kept);
}

TEST_F(ChordPitchesFixture, ApplyGivesTheSelectedChordsTheNameThePitchesAndTheirType)
{
    // The fourth chord stays unselected, to show that Apply does not touch it.
    for (int i = 0; i < 3; ++i)
        chords[i]->Select();
    ChordPitchesPanel* panel = Open(chords[0]);
    panel->nameField()->setText(QStringLiteral("Dm"));
    const QStringList pitches{"D4", "F4", "A4", "", "", ""};
    for (int i = 0; i < 6; ++i)
        panel->pitchField(i)->setText(pitches[i]);
    // Cleared after the fields are filled, so that the unsaved flag below comes from Apply and not
    // from the name.
    ClearFlags();
    panel->applyButton()->click();
    const uint16_t codes[6] = {188, 203, 219, 0, 0, 0};
    // The type those pitches form over the chords' root.
    std::unique_ptr<ChordObject> formed(chords[3]->Clone());
    // The expected type is worked out by the chord code from the same pitches, on a clone, so
    // neither the song nor the test depends on a written type number.
    formed->ReplacePitches(codes);
    formed->AlterToMatch(*formed);
    ChordObject& expected = *formed;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chords[i]->displayName, L"Dm") << i;
        EXPECT_TRUE(std::equal(codes, codes + 6, chords[i]->pitches)) << i;
        EXPECT_EQ(chords[i]->GetType(), expected.GetType()) << i;
    }
    EXPECT_NE(chords[3]->pitches[0], codes[0]);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(ChordPitchesFixture, APaletteChordChangesAloneAndEmptyFieldsApply)
{
    // A selected chord in the song must stay as it is while the palette chord is applied; its
    // first pitch is compared before and after.
    chords[1]->Select();
    auto* own = new ChordObject(1);
    own->SetChord(180, 1);
    // Listing the chord here lets the panel's lookup find it, and leaves its deletion to the
    // fixture.
    palette.push_back(own);
    ChordPitchesPanel* panel = Open(own);
    for (int i = 0; i < 6; ++i)
        panel->pitchField(i)->clear();
    const uint16_t before = chords[1]->pitches[0];
    panel->applyButton()->click();
    EXPECT_EQ(altered, std::vector<ChordObject*>{own});
    // Six empty fields are valid input and store six zero codes.
    for (uint16_t code : own->pitches)
        EXPECT_EQ(code, 0);
    EXPECT_EQ(chords[1]->pitches[0], before);
}

TEST_F(ChordPitchesFixture, AChordGoneMeanwhileClosesThePanelInsteadOfActing)
{
    QPointer<ChordPitchesPanel> panel = Open(chords[3]);
    // As undo does: the chord row is replaced and the old chord freed.
    chords[2]->next = nullptr;
    // The chord is unlinked before it is deleted, so that the lookup does not walk into freed
    // memory. Using the last chord means just its predecessor and lastChord need mending.
    song->chords.lastChord = chords[2];
    delete chords[3];
    chords.pop_back();
    // Apply has to look the chord up first. The lookup now finds it in neither list, so the panel
    // closes and the altering callback is not called.
    panel->applyButton()->click();
    Flush();
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(altered.empty());
}
