// The ideas panel offscreen: its settings through the controls, the request
// each button runs, and whole requests on a seeded activity's song.

#include "generation/panels/IdeasPanel.h"

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "generation/composer/IdeaRequests.h"
#include "generation/description/MelodyDescription.h"
#include "generation/panels/ScalesView.h"
#include "hub/HeadlessSetUp.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// The tests that loop over the buttons take their requests from this table, so a request missing
// here is not pressed by them.
constexpr IdeaRequest kRequests[] = {
    IdeaRequest::kMelodyAlone,    IdeaRequest::kMelodyWithChords, IdeaRequest::kMelodyToChords,
    IdeaRequest::kAdaptMelodyToChords, IdeaRequest::kMelodyToRhythm, IdeaRequest::kSuggestChords,
    IdeaRequest::kChordProgression,
};

// Takes the place of the real steps of a request and writes down their names in call order, so
// that two runs can be compared as lists of strings. No song or activity is touched.
struct RecordingSteps : IdeaSteps {
    std::vector<std::string> steps;
    // Answers with a default key and leaves no entry, so asking for the key does not show in a
    // comparison.
    KeyDefinition ActiveKey() override { return KeyDefinition{}; }
    void SaveUndoState() override { steps.push_back("snapshot"); }
    // Of the description, the entry keeps just the scale mask. Differences in its other settings
    // go unnoticed here.
    void HandOver(const MelodyDescription& d) override
    {
        steps.push_back("hand over " + std::to_string(d.allowedScales));
    }
    void RunTask(uint32_t code) override { steps.push_back("task " + std::to_string(code)); }
    void ComposeChordsForSong() override { steps.push_back("chords"); }
    void FitChordPatternsToMeter() override { steps.push_back("patterns"); }
    void MarkUnsaved() override { steps.push_back("unsaved"); }
};

// Opens the panel on a recording hub. A test first puts settings into the hub with HubHolds, then
// calls Open, works the controls, and reads the outcome both from the view's own description and
// from Hub(). The members' order matters: headless is built on bridge, and the panel, declared
// last, would be the first to go.
struct IdeasPanelTest : TestSupport::CountedDraws {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    std::unique_ptr<IdeasPanel> panel;

    ~IdeasPanelTest() override
    {
        // The panel goes while the hub and its current activity are still set, and the activity is
        // cleared after it.
        panel.reset();
        bridge.SetCurrentActivity(nullptr);
    }
    // The hub's description before the panel opens.
    void HubHolds(uint16_t length, uint16_t harmonyLevel, uint16_t rhythm, uint32_t scales)
    {
        // Fields not named in the parameters keep their defaults, among them the flags under which
        // the length counts measures.
        MelodyDescription description;
        description.length = length;
        description.harmonyLevel = harmonyLevel;
        description.rhythm = rhythm;
        description.allowedScales = scales;
        bridge.SetMelodyDescription(&description);
    }
    IdeasView* Open()
    {
        // The new panel is built before the assignment destroys the previous one. A view returned
        // by an earlier Open must not be used after this.
        panel = std::make_unique<IdeasPanel>();
        return panel->view();
    }
    MelodyDescription Hub()
    {
        // This is a fetched copy: changing it does not change the hub.
        MelodyDescription hub;
        bridge.GetMelodyDescription(&hub);
        return hub;
    }
    // Returns the labels of the ticked boxes in the order of the list, so the expected vectors
    // depend on that order too.
    static std::vector<std::string> TickedScales(IdeasView* view)
    {
        std::vector<std::string> ticked;
        for (QCheckBox* box : view->scalesView()->list()->scaleButtons())
            if (box->isChecked())
                ticked.push_back(box->text().toStdString());
        return ticked;
    }
};

} // namespace

// ---- the settings ---------------------------------------------------------------------------------

TEST_F(IdeasPanelTest, OpensWithTheHubsSettingsInItsFrames)
{
    // 0x401 is 0x1 for major plus 0x400 for Dorian, the two boxes expected to be ticked.
    HubHolds(12, 3, 0x4001, 0x401);
    IdeasView* view = Open();
    EXPECT_EQ(panel->size(), QSize(620, 500));
    EXPECT_EQ(view->lengthText()->text(), "12");
    EXPECT_EQ(view->stepperValue(), 12);
    EXPECT_EQ(view->lengthText()->geometry(), QRect(83, 290, 50, 20));
    EXPECT_EQ(view->scalesView()->geometry(), QRect(392, 270, 216, 76));
    EXPECT_EQ(view->requestButton(IdeaRequest::kChordProgression)->geometry(), QRect(10, 390, 600, 25));
    EXPECT_EQ(TickedScales(view), (std::vector<std::string>{"Major", "Dorian"}));
    EXPECT_TRUE(view->melodyDescription()->flags & MelodyDescription::kLengthInMeasures);
}

TEST_F(IdeasPanelTest, TheLengthIsTheFieldsLeadingNumberWithinOneTo400AndTheTextStaysAsTyped)
{
    // The number is cut to the range, and text without a leading number counts as 1. The last row
    // is too large for a 32-bit int and must still end at 400 instead of wrapping round.
    struct Case {
        const char* typed;
        int length;
    } cases[] = {{"0", 1}, {"-3", 1}, {"abc", 1}, {"401", 400}, {"12abc", 12}, {"57", 57}, {" 8", 8}, {"", 1},
                 {"99999999999", 400}};
    IdeasView* view = Open();
    for (const Case& c : cases) {
        view->lengthText()->clear();
        // Each key typed is a change of its own, so the field passes through unfinished numbers:
        // "401" is first 4, then 40. For the empty string the clearing above is the whole edit.
        QTest::keyClicks(view->lengthText(), QString::fromUtf8(c.typed));
        view->controlTextDidChange(); // the editing's end reads it again
        EXPECT_EQ(view->melodyDescription()->length, c.length) << c.typed;
        EXPECT_EQ(view->stepperValue(), c.length) << c.typed;
        EXPECT_EQ(Hub().length, c.length) << c.typed << ": every change reaches the hub";
        // The field is not corrected while the settings are: after "401" it still shows 401, with
        // 400 in the description, the stepper and the hub.
        EXPECT_EQ(view->lengthText()->text().toStdString(), c.typed);
    }
}

TEST_F(IdeasPanelTest, TheStepperWritesItsValueIntoTheFieldAndStopsAtOneAnd400)
{
    // The arrow is a pointer to the view's getter, because each row opens a new view and a button
    // pointer would not outlive it. Three clicks up from 399 reach 400 on the first and stay
    // there; four clicks down from 2 stay at 1.
    struct Case {
        int from;
        QToolButton* (IdeasView::*arrow)() const;
        int clicks;
        int length;
    } cases[] = {
        {399, &IdeasView::stepperUp, 1, 400},  {399, &IdeasView::stepperUp, 3, 400},
        {2, &IdeasView::stepperDown, 1, 1},    {2, &IdeasView::stepperDown, 4, 1},
        {4, &IdeasView::stepperUp, 2, 6},
    };
    for (const Case& c : cases) {
        HubHolds(static_cast<uint16_t>(c.from), 2, 0x4002, 1);
        IdeasView* view = Open();
        for (int i = 0; i < c.clicks; ++i)
            (view->*c.arrow)()->click();
        EXPECT_EQ(view->melodyDescription()->length, c.length) << c.from;
        EXPECT_EQ(view->lengthText()->text(), QString::asprintf("%d", c.length));
        EXPECT_EQ(Hub().length, c.length);
    }
    // Holding the button down repeats the step. The clicks made above are single ones and do not
    // depend on it.
    EXPECT_TRUE(panel->view()->stepperUp()->autoRepeat());
}

TEST_F(IdeasPanelTest, ComplexityAlwaysOpensOnMoreComplexAndEachRadioKeepsItsGroupToOne)
{
    HubHolds(4, 2, 0x4001, 1); // "Simple" chosen in an earlier panel
    IdeasView* view = Open();
    EXPECT_TRUE(view->moreComplexButton()->isChecked());
    EXPECT_FALSE(view->simpleButton()->isChecked());
    // The radio shown and the stored value differ at this point: "more complex" is checked while
    // the rhythm stays 0x4001 until a radio is clicked.
    EXPECT_EQ(view->melodyDescription()->rhythm, 0x4001) << "the opening changes nothing";
    struct Case {
        QRadioButton* (IdeasView::*radio)() const;
        uint16_t rhythm;
    } cases[] = {{&IdeasView::complexButton, 0x4003},
                 {&IdeasView::complexButton, 0x4003}, // a click on the chosen one keeps it chosen
                 {&IdeasView::simpleButton, 0x4001},
                 {&IdeasView::moreComplexButton, 0x4002}};
    // The rows build on each other in one view, so each click starts from the radio that the row
    // before left chosen.
    for (const Case& c : cases) {
        QRadioButton* chosen = (view->*c.radio)();
        chosen->click();
        EXPECT_EQ(view->melodyDescription()->rhythm, c.rhythm);
        EXPECT_EQ(Hub().rhythm, c.rhythm);
        for (QRadioButton* radio : {view->simpleButton(), view->moreComplexButton(), view->complexButton()})
            EXPECT_EQ(radio->isChecked(), radio == chosen) << radio->text().toStdString();
    }
}

TEST_F(IdeasPanelTest, HarmonyShowsTheStoredLevelAndEachRadioStoresItsOwn)
{
    for (uint16_t level = 1; level <= 4; ++level) {
        HubHolds(4, level, 0x4002, 1);
        IdeasView* view = Open();
        for (int l = 1; l <= 4; ++l)
            EXPECT_EQ(view->harmonyButton(l)->isChecked(), l == level) << level << " " << l;
        // Picks a radio other than the one shown: levels 1, 2 and 3 go to the next, and 4 wraps
        // round to 1.
        const int other = level % 4 + 1;
        view->harmonyButton(other)->click();
        EXPECT_EQ(view->melodyDescription()->harmonyLevel, other);
        EXPECT_EQ(Hub().harmonyLevel, other);
        for (int l = 1; l <= 4; ++l)
            EXPECT_EQ(view->harmonyButton(l)->isChecked(), l == other);
    }
    // The trailing space belongs to the caption, and the comparison is exact.
    EXPECT_EQ(Open()->harmonyButton(4)->text(), "Add jazz chords (V9,I7,I6...) ");
}

TEST_F(IdeasPanelTest, EachButtonRunsItsRequest)
{
    HubHolds(4, 2, 0x4002, 0x401);
    IdeasView* view = Open();
    for (IdeaRequest request : kRequests) {
        RecordingSteps pressed;
        view->setIdeaSteps(&pressed);
        // Requests may draw random numbers, for example to pick a scale. The same seed before the
        // press and before the direct run gives both the same draws, so their lists can be
        // compared whole.
        Seed(7);
        view->requestButton(request)->click();
        // The same request run directly, from the same draws.
        RecordingSteps direct;
        Seed(7);
        RunIdeaRequest(request, *view->melodyDescription(), direct);
        EXPECT_EQ(pressed.steps, direct.steps) << static_cast<int>(request);
    }
    // The view still points to the recorder of the last round, which ended with the loop.
    view->setIdeaSteps(nullptr);
}

TEST_F(IdeasPanelTest, WithoutAnActivityOrASongAButtonDoesNothing)
{
    HubHolds(4, 2, 0x4002, 0x401);
    IdeasView* view = Open();
    // Written straight into the view's description, past the controls, so the hub keeps 4. Should
    // a button hand the settings over, the 9 would appear in the hub and fail the check below.
    view->melodyDescription()->length = 9; // not handed over yet
    Activity activity;
    // The first round has no activity at all, the second has one without a song.
    for (Activity* current : {static_cast<Activity*>(nullptr), &activity}) {
        bridge.SetCurrentActivity(current);
        for (IdeaRequest request : kRequests)
            view->requestButton(request)->click();
        EXPECT_EQ(Hub().length, 4);
    }
}

TEST_F(IdeasPanelTest, EscapeClosesThePanel)
{
    Open();
    // Without being shown first, the panel would count as not visible whatever Escape did.
    panel->show();
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

// A point of the panel's layout is a pixel, of its texts too: every text,
// wrapped where its frame wraps it, fits that frame.
TEST_F(IdeasPanelTest, EveryTextFitsItsFrame)
{
    IdeasView* view = Open();
    for (QLabel* label : view->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        // QFontInfo reports the font in actual use, not the one asked for, so a substituted size
        // would show.
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), label->text() == "Ideas" ? 16 : 12);
        // A wrapped label is measured by the height its text needs at the label's real width, a
        // one-line label by its natural height.
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        else
            EXPECT_LE(label->sizeHint().height(), label->height());
        // Wrapping breaks between words and not inside them, so the first word has to fit the
        // width by itself.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().split(' ').first()), label->width());
    }
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty())
            continue; // the stepper's arrows
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LE(button->sizeHint().width(), button->width());
    }
}

// ---- whole requests on a seeded activity ----------------------------------------------------------

namespace {

// Adds an activity with a real song, so that the requests run their real steps and change music. A
// test calls UseSong before it presses a button.
struct IdeasOnASong : IdeasPanelTest {
    Activity activity;
    Song* song = nullptr;

    IdeasOnASong()
    {
        bridge.SetCurrentActivity(&activity);
        activity.settings.questionVariant = 2;
    }
    ~IdeasOnASong() override
    {
        // This repeats the base destructor on purpose. The activity is a member of this class and
        // is destroyed before the base destructor runs, so the panel and the hub's pointer to the
        // activity have to go first.
        panel.reset();
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }
    // A new song: a melody with chord symbols on the active staff, a second staff below.
    void UseSong(const std::string& key = "key")
    {
        auto* fresh = new Song;
        // Both staves have four full bars of 4/4. The key token comes from the caller: "key:0:13"
        // puts the song in scale 13.
        Staff* melody = TestSupport::AppendScoredStaff(
            *fresh, "clef " + key + " 4/4 q@180 q@196 q@212 q@196 | h@188 h@204 | q@212 q@196 h@180 | w@180 |", 100);
        TestSupport::AppendScoredStaff(*fresh, "clef:bass " + key + " 4/4 w@126 | w@108 | w@99 | w@126 |", 250);
        fresh->activeStaff = melody;
        fresh->RelayoutAll(); // laid out, as a song on screen is
        // Beats 1, 5, 9 and 13 are the first beats of the four bars, so each bar gets one chord
        // symbol.
        TestSupport::AddChordSymbol(*fresh, 1, 18, 1);
        TestSupport::AddChordSymbol(*fresh, 5, 26, 2);
        TestSupport::AddChordSymbol(*fresh, 9, 49, 1);
        TestSupport::AddChordSymbol(*fresh, 13, 18, 1);
        // The activity is pointed to the new song before the old one is deleted, so it does not
        // hold a dead pointer in between. Pointers to the old song's staves end here as well.
        activity.songs.song = fresh;
        delete song;
        song = fresh;
    }
    // The music of the song: each staff's items, pitches and key, and the chord symbols.
    std::string Music() const
    {
        // The text serves as a fingerprint for comparing a song before and after a request. Chords
        // are written as beat/root/type, and of the key just the scale is added.
        std::string music = std::to_string(song->CountChords()) + " chords:";
        for (const ChordObject* chord = song->chords.firstChord; chord; chord = chord->next)
            music += " " + std::to_string(chord->GetBeat()) + "/" + std::to_string(chord->GetRoot()) + "/" +
                     std::to_string(chord->GetType());
        for (Staff* staff : song->staves) {
            music += "\n" + TestSupport::DescribeVoices(*staff) + " key " + std::to_string(staff->key.scale);
            for (int pitch : TestSupport::NotePitches(*staff))
                music += " " + std::to_string(pitch);
        }
        return music;
    }
    Staff* Melody() const { return song->staves[0]; }
    Staff* Second() const { return song->staves[1]; }
};

} // namespace

TEST_F(IdeasOnASong, OneUndoBringsTheSongBackAfterEachButton)
{
    HubHolds(4, 2, 0x4002, 0x1 | 0x400);
    IdeasView* view = Open();
    for (IdeaRequest request : kRequests) {
        // The same draws in any order of the tests.
        Seed(7);
        UseSong();
        const std::string before = Music();
        view->requestButton(request)->click();
        // Without this check, a request that did nothing would pass the undo check below.
        EXPECT_NE(Music(), before) << static_cast<int>(request);
        EXPECT_EQ(song->unsaved, 1) << static_cast<int>(request);
        // A request may change notes, key and chord symbols in several steps. One Undo has to take
        // them all back, so the snapshot must come before the first change.
        song->Undo();
        EXPECT_EQ(Music(), before) << static_cast<int>(request);
        EXPECT_EQ(activity.music.undoSnapshotTaken, 0);
    }
}

TEST_F(IdeasOnASong, AMelodyWithChordSymbolsFillsTheLengthOfTheActiveStaff)
{
    HubHolds(4, 2, 0x4002, 0x1);
    UseSong();
    Open()->generateMelodyWithChords();
    // The length 4 counts bars here, since HubHolds keeps the default flags.
    EXPECT_EQ(Melody()->CountBars(), 4);
    EXPECT_GT(song->CountChords(), 0);
    EXPECT_EQ(Melody()->CountMarkedItems(), 0);
}

TEST_F(IdeasOnASong, EachPressPicksAgainAmongTheTickedScalesAndTheyStayTicked)
{
    // Together the bits make 0x1401, which gives each press three candidates.
    const uint32_t ticked = 0x1 | 0x400 | 0x1000; // major, Dorian, Lydian
    HubHolds(4, 2, 0x4002, ticked);
    IdeasView* view = Open();
    bool differed = false;
    // Two presses may pick the same scale by chance, so further seeds are tried until a pair
    // differs. At even odds among three scales a pair agrees one time in three, and all twelve do
    // so about once in 531441 runs.
    for (int seed = 1; seed <= 12 && !differed; ++seed) {
        Seed(seed);
        UseSong();
        view->generateMelodyAlone();
        const uint16_t first = activity.GetMelodyDescription()->scale;
        EXPECT_EQ(Melody()->key.scale, first) << "the composer wrote in the picked scale";
        view->generateMelodyAlone();
        differed = activity.GetMelodyDescription()->scale != first;
        // The pick must not narrow the mask to the chosen scale, or the next press would have a
        // single candidate left.
        EXPECT_EQ(Hub().allowedScales, ticked);
        EXPECT_EQ(view->melodyDescription()->allowedScales, ticked);
    }
    EXPECT_TRUE(differed);
    // With the old panel gone, the ticks of the new one can come from nowhere but the hub.
    panel.reset();
    EXPECT_EQ(TickedScales(Open()), (std::vector<std::string>{"Major", "Dorian", "Lydian"}));
}

TEST_F(IdeasOnASong, APickedAeolianIsTheScaleOfHubActivityAndMelody)
{
    // Bit 3 is scale 13 and the single candidate here, so choosing again while copying between hub
    // and activity cannot bring another scale.
    HubHolds(4, 2, 0x4002, 0x8);
    UseSong();
    Open()->generateMelodyAlone();
    EXPECT_EQ(activity.GetMelodyDescription()->scale, 13);
    EXPECT_EQ(Melody()->key.scale, 13);
    EXPECT_EQ(Hub().scale, 13);
}

TEST_F(IdeasOnASong, AMelodyToTheChordSymbolsKeepsTheStaffsScale)
{
    struct Case {
        const char* key;
        uint16_t scale;
    } cases[] = {{"key", 1}, {"key:0:13", 13}};
    for (const Case& c : cases) {
        // The ticked scale differs from both staff scales, 1 and 13. Dorian in the results would
        // mean that the ticks had overruled the staff's key.
        HubHolds(4, 2, 0x4002, 0x400); // only Dorian ticked
        UseSong(c.key);
        Open()->generateMelodyToChords();
        EXPECT_EQ(activity.GetMelodyDescription()->scale, c.scale) << c.key;
        EXPECT_EQ(Melody()->key.scale, c.scale) << c.key;
    }
}

TEST_F(IdeasOnASong, AMutedStaffStaysMutedAndUntouchedWhileTheMelodyShows)
{
    HubHolds(4, 2, 0x4002, 0x1);
    UseSong();
    // Muted before the request, so the check below shows that composing on the active staff does
    // not turn this staff's sound back on.
    Second()->SetSoundOn(false);
    // Taken before the request runs, to be compared with the same staff afterwards.
    const std::vector<int> secondPitches = TestSupport::NotePitches(*Second());
    Open()->generateMelodyAlone();
    EXPECT_EQ(Second()->soundOn, 0);
    EXPECT_EQ(Melody()->soundOn, 1);
    EXPECT_EQ(TestSupport::NotePitches(*Second()), secondPitches);
    EXPECT_EQ(Melody()->options & Staff::kOptionMusicHidden, 0u);
    EXPECT_FALSE(TestSupport::NotePitches(*Melody()).empty());
}

TEST_F(IdeasOnASong, SuggestingChordsHandsNothingOver)
{
    HubHolds(4, 1, 0x4002, 0x400);
    UseSong();
    IdeasView* view = Open();
    // No control is used, so the change stays in the view until a request hands it over.
    view->melodyDescription()->length = 9; // not handed over yet
    // This has to run before the progression, which puts the 9 into the hub and would hide whether
    // suggesting chords had done so.
    view->suggestChords();
    EXPECT_EQ(Hub().length, 4);
    EXPECT_GT(song->CountChords(), 0);
    view->generateChordProgression();
    EXPECT_EQ(Hub().length, 9) << "the other requests hand the panel's settings over";
}
