// The counterpoint style editor and its melodic panel, driven through their
// buttons offscreen: presets, family commits, the lifetimes of the editor's
// copy, and every melodic box.

#include "counterpoint/ui/CounterpointStyleEditor.h"
#include "counterpoint/ui/StyleFamilyView.h"
#include "tests/counterpoint/ui/StylePanelSupport.h"

#include "activity/engine/Activity.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"
#include "ui/widgets/FloatingPanels.h"

#include <QAbstractButton>
#include <QLabel>
#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

using namespace CantavoCore;
using namespace StylePanelTests;

namespace {

using Radio = CounterpointStyleEditor::Radio;

// A deferred deletion waits for an event loop, and these tests do not run one themselves. A null
// receiver with this event type delivers the waiting deletions of all objects at once, so a
// QPointer to a closed panel can be checked right after.
void DeleteClosedPanels() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Collects the radios that are on, in enum order. Comparing the result with a one-element list
// therefore checks two things: that radio is on, and no other is.
std::vector<Radio> RadiosOn(CounterpointStyleEditor* editor)
{
    std::vector<Radio> on;
    for (int i = 0; i < CounterpointStyleEditor::kRadioCount; ++i)
        if (editor->radio(static_cast<Radio>(i))->isChecked())
            on.push_back(static_cast<Radio>(i));
    return on;
}

// The families in the order of the editor's buttons.
const StyleFamily* const kFamilies[] = {&MelodicStyleFamily(), &RhythmicStyleFamily(), &IndependenceStyleFamily(),
                                        &DissonanceStyleFamily(), &HarmonicStyleFamily()};

// Each test gets a fresh activity and opens the editor on it. Panels are found through the
// FloatingPanels registry by their kind, so whatever a test leaves open has to be removed before
// the next one starts.
class StyleEditor : public ::testing::Test {
protected:
    // The activity is made here and not in its initialiser, after the bridge and the headless
    // set-up have been constructed.
    void SetUp() override { activity = std::make_unique<Activity>(); }
    void TearDown() override
    {
        // The order matters: the editor and the family panels go first, then the deletions still
        // waiting, and the activity they were opened on last.
        delete FloatingPanels::OpenPanel(CounterpointStyleEditor::kPanelKind);
        for (const StyleFamily* family : kFamilies)
            delete FloatingPanels::OpenPanel(family->panelKind);
        DeleteClosedPanels();
        activity.reset();
        // The listener table is reached through static calls and outlives the fixture, so entries
        // left under these ids would still be there for the next test.
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }

    CounterpointStyleEditor* Open() { return OpenCounterpointStyleEditor(activity.get(), nullptr); }
    // Button 0 belongs to the melodic family, as in kFamilies. If the panel is already open, the
    // click reloads it and the same panel is returned.
    StyleFamilyPanel* OpenMelodic(CounterpointStyleEditor* editor)
    {
        editor->familyButtons()[0]->click();
        return editor->familyPanel(MelodicStyleFamily());
    }

    // Members are destroyed in reverse order, so the headless set-up, which is given the bridge,
    // is gone before the bridge is.
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    std::unique_ptr<Activity> activity;
};

// The radios act on the editor's working copy at once, but the activity's style stays as it was
// until the editor is finished.
TEST_F(StyleEditor, APresetShowsAloneAndCancelKeepsTheActivitysStyle)
{
    activity->GetCounterpointStyle()->SetFifthSpecies();
    CounterpointStyleEditor* editor = Open();
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kFifth});

    editor->radio(CounterpointStyleEditor::kBachVocal)->click();
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kBachVocal});
    EXPECT_TRUE(editor->workingStyle()->IsBachVocalStyle());

    editor->cancel();
    EXPECT_TRUE(activity->GetCounterpointStyle()->IsFifthSpecies());
}

TEST_F(StyleEditor, CustomStartsFromPalestrinaAndReopensAsPalestrina)
{
    activity->GetCounterpointStyle()->SetFirstSpecies();
    CounterpointStyleEditor* editor = Open();
    editor->radio(CounterpointStyleEditor::kCustom)->click();
    // The copy now holds exactly the Palestrina words, yet the radio stays on Custom: while the
    // editor is open, the user's choice counts and not just the words.
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kCustom});
    EXPECT_TRUE(editor->workingStyle()->IsPalestrinaStyle());
    editor->finished();
    EXPECT_TRUE(activity->GetCounterpointStyle()->IsPalestrinaStyle());

    // A new editor has only the stored words to go by. They equal the Palestrina preset, so the
    // earlier choice of Custom is not remembered.
    editor = Open();
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kPalestrina});
}

TEST_F(StyleEditor, ExactlyOneRadioStaysOnAndASecondCustomKeepsTheRules)
{
    CounterpointStyleEditor* editor = Open();
    // Second and Fifth each appear twice in a row, because a click on a radio that is already on
    // must not switch it off.
    const Radio sequence[] = {CounterpointStyleEditor::kSecond, CounterpointStyleEditor::kSecond,
                              CounterpointStyleEditor::kPalestrina, CounterpointStyleEditor::kCustom,
                              CounterpointStyleEditor::kFifth, CounterpointStyleEditor::kFifth,
                              CounterpointStyleEditor::kBachInstrumental};
    for (Radio radio : sequence) {
        editor->radio(radio)->click();
        EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{radio}) << "after radio " << radio;
    }

    // A rule built on top of the custom start survives a second "Custom style".
    editor->radio(CounterpointStyleEditor::kCustom)->click();
    StyleFamilyPanel* panel = OpenMelodic(editor);
    ASSERT_NE(panel, nullptr);
    // Box 11 stands for word 0, bit 2. Palestrina has it clear, so the click takes word 0 from
    // 0x00010F6B to 0x00010F6F and the style is no longer a preset.
    const bool wasOn = Boxes(panel->view())[11]->isChecked();
    Boxes(panel->view())[11]->click();
    EXPECT_NE(Boxes(panel->view())[11]->isChecked(), wasOn);
    panel->finished();
    const auto built = Words(*editor->workingStyle());
    // From a preset, Custom loads the Palestrina words. Doing so again here would throw away the
    // rule just built, so a click while Custom is already on has to leave the copy alone.
    editor->radio(CounterpointStyleEditor::kCustom)->click();
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kCustom});
    EXPECT_EQ(Words(*editor->workingStyle()), built);
}

// A panel's finish writes to the editor's copy, not to the activity, and it writes just the words
// of its own family.
TEST_F(StyleEditor, AFamilyOkChangesTheEditorsCopyOnlyInItsOwnWords)
{
    activity->GetCounterpointStyle()->SetBachVocalStyle();
    CounterpointStyleEditor* editor = Open();
    StyleFamilyPanel* panel = OpenMelodic(editor);
    // Box 39 is word 0, bit 11, which is clear in the Bach vocal preset: 0x630B becomes 0x6B0B.
    Boxes(panel->view())[39]->click();
    panel->finished();
    // The exclusive-or leaves the bits in which the two styles differ, so this checks that bit 11
    // changed and its neighbours did not.
    EXPECT_EQ(editor->workingStyle()->ruleWords[0] ^ activity->GetCounterpointStyle()->ruleWords[0], Bit(11));
    EXPECT_TRUE(activity->GetCounterpointStyle()->IsBachVocalStyle());
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kCustom});

    // A copy made before another family's commit writes back only its two words.
    CounterpointStyle stale;
    // All ten words of this style are replaced, but it is committed as the melodic family, so
    // words 2 to 9 of the editor's copy must come through unchanged.
    stale.SetFirstSpecies();
    auto expected = Words(*editor->workingStyle());
    expected[0] = stale.ruleWords[0];
    expected[1] = stale.ruleWords[1];
    editor->commitFamily(MelodicStyleFamily(), stale);
    EXPECT_EQ(Words(*editor->workingStyle()), expected);
}

// Choosing a preset in the editor pushes it into a family panel that is already open. Otherwise
// the panel's later finish would write the old words back over the preset.
TEST_F(StyleEditor, APresetChosenWhileThePanelIsOpenShowsThere)
{
    CounterpointStyleEditor* editor = Open();
    StyleFamilyPanel* panel = OpenMelodic(editor);
    editor->radio(CounterpointStyleEditor::kFirst)->click();
    CounterpointStyle first;
    first.SetFirstSpecies();
    EXPECT_EQ(Words(panel->view()->getStyle()), Words(first));
    // Box 1 shows word 0, bit 0. The first species has 0x0005670D there, so the box must be on.
    EXPECT_EQ(Boxes(panel->view())[1]->isChecked(), (first.ruleWords[0] & Bit(0)) != 0);
    // Its OK then keeps the preset.
    panel->finished();
    // Committing words equal to those already in the copy must not push the radio over to Custom.
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kFirst});
}

TEST_F(StyleEditor, ASecondClickOnAFamilyButtonRefreshesItsPanel)
{
    CounterpointStyleEditor* editor = Open();
    StyleFamilyPanel* panel = OpenMelodic(editor);
    const auto before = Words(panel->view()->getStyle());
    // This click changes the panel's own words and nothing else; it has not been committed to the
    // editor.
    Boxes(panel->view())[11]->click();
    EXPECT_NE(Words(panel->view()->getStyle()), before);
    // The second click on the family button returns the same panel and loads the editor's copy
    // into it again, so the uncommitted box is lost.
    EXPECT_EQ(OpenMelodic(editor), panel);
    EXPECT_EQ(Words(panel->view()->getStyle()), before);
}

TEST_F(StyleEditor, ClosingTheEditorClosesItsPanelsAndNothingIsWrittenAfterwards)
{
    activity->GetCounterpointStyle()->SetThirdSpecies();
    const auto start = Words(*activity->GetCounterpointStyle());
    // A QPointer turns null when its object is deleted, which makes it possible to ask about the
    // editor and the panel after they are gone.
    QPointer<CounterpointStyleEditor> editor = Open();
    QPointer<StyleFamilyPanel> panel = OpenMelodic(editor);
    Boxes(panel->view())[39]->click();
    // The panel holds an uncommitted change at this point. Cancelling the editor takes the panel
    // down with it and must not commit that change.
    editor->cancel();
    DeleteClosedPanels();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(panel.isNull());
    // Neither the closing nor the deferred deletion may write to the activity, so the comparison
    // comes after both.
    EXPECT_EQ(Words(*activity->GetCounterpointStyle()), start);

    // Escape on the editor counts as Cancel too.
    editor = Open();
    editor->radio(CounterpointStyleEditor::kFirst)->click();
    QTest::keyClick(editor.data(), Qt::Key_Escape);
    DeleteClosedPanels();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(Words(*activity->GetCounterpointStyle()), start);
}

TEST_F(StyleEditor, EscapeOnAFamilyPanelIsCancel)
{
    CounterpointStyleEditor* editor = Open();
    const auto start = Words(*editor->workingStyle());
    QPointer<StyleFamilyPanel> panel = OpenMelodic(editor);
    Boxes(panel->view())[39]->click();
    // The two boxes reach both melodic words: box 39 changes word 0, and box 2 is an exception
    // kept in word 1. Escape has to discard both.
    Boxes(panel->view())[2]->click();
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    DeleteClosedPanels();
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(Words(*editor->workingStyle()), start);
}

TEST_F(StyleEditor, AnEndedActivityGetsNothingFromTheEditorOrItsPanel)
{
    QPointer<CounterpointStyleEditor> editor = Open();
    QPointer<StyleFamilyPanel> panel = OpenMelodic(editor);
    // The activity ends while both windows are open. From here on, clicks and both finishes run
    // with no activity behind them, and the windows must still close in the normal way.
    activity.reset();
    Boxes(panel->view())[39]->click();
    panel->finished();
    editor->radio(CounterpointStyleEditor::kSecond)->click();
    editor->finished();
    DeleteClosedPanels();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(panel.isNull());
    activity = std::make_unique<Activity>();
}

// Follows one rule the whole way: the task asks the hub for the editor, a box changes the panel's
// words, the panel's finish commits them to the editor's copy, and the editor's finish commits
// that to the activity.
TEST_F(StyleEditor, ARuleSwitchedInTheMelodicPanelReachesTheActivityOnFinished)
{
    // The scripted answer is in place for the DoTask call and replaced straight after it, so the
    // editor below runs with the second answer.
    bridge.Script("GetEditionCode", int32_t{567});
    EXPECT_EQ(activity->DoTask(Activity::kTaskShowCounterpointStyle).result, TaskResult::kDone);
    bridge.Script("GetEditionCode", int32_t{235});
    // The task itself just sends this call through the hub; the editor is then opened by hand.
    ASSERT_EQ(bridge.CountOf("ShowCounterpointStyleEditor"), 1u);
    // What the main view does with the call.
    CounterpointStyleEditor* editor = Open();
    editor->radio(CounterpointStyleEditor::kBachVocal)->click();
    StyleFamilyPanel* panel = OpenMelodic(editor);
    CounterpointStyle expected;
    expected.SetBachVocalStyle();
    // The exclusive-or flips bit 11 as the click on box 39 will: word 0 is expected to go from
    // 0x630B to 0x6B0B.
    expected.ruleWords[0] ^= Bit(11);
    Boxes(panel->view())[39]->click();
    panel->finished();
    editor->finished();
    EXPECT_EQ(Words(*activity->GetCounterpointStyle()), Words(expected));
}

TEST_F(StyleEditor, OpenAndCancelKeepTheGradedWordsOfAnActivityWithoutAStyle)
{
    CounterpointStyleRecord graded;
    // The record is read before the task runs, so that any change made by the task, the opening or
    // the cancel shows up in the comparison at the end.
    activity->CopyCounterpointStyleRecord(&graded);
    bridge.Script("GetEditionCode", int32_t{567});
    activity->DoTask(Activity::kTaskShowCounterpointStyle);
    bridge.Script("GetEditionCode", int32_t{235});
    CounterpointStyleEditor* editor = Open();
    // The words of an activity without a chosen style equal the Bach vocal preset, so the editor
    // opens on that radio and not on Custom.
    EXPECT_EQ(RadiosOn(editor), std::vector<Radio>{CounterpointStyleEditor::kBachVocal});
    editor->cancel();
    for (int i = 0; i < CounterpointStyle::kRuleWordCount; ++i)
        EXPECT_EQ(activity->GetCounterpointStyle()->ruleWords[i], graded.ruleWords[i]) << "word " << i;
}

// Every word random, bits without a box included, with a name and an id.
CounterpointStyle RandomStyle(std::mt19937& random)
{
    // The style is filled through a record, so its word10 stays 0: CopyFrom does not carry that
    // word.
    CounterpointStyleRecord record;
    for (uint32_t& word : record.ruleWords)
        word = static_cast<uint32_t>(random());
    record.activityId = static_cast<uint32_t>(random());
    const char16_t name[] = u"Random style";
    // The array includes its closing zero, so 13 units are copied for the 12 characters.
    std::copy(std::begin(name), std::end(name), record.name);
    CounterpointStyle style;
    style.CopyFrom(record);
    return style;
}

TEST_F(StyleEditor, EachFamilyButtonOpensItsPanelWithItsHeading)
{
    CounterpointStyleEditor* editor = Open();
    // The sizes are asserted first, because the loop uses one index for both the buttons and the
    // families.
    ASSERT_EQ(editor->familyButtons().size(), std::size(kFamilies));
    for (size_t i = 0; i < std::size(kFamilies); ++i) {
        SCOPED_TRACE(kFamilies[i]->buttonTitle);
        EXPECT_EQ(editor->familyButtons()[i]->text().toStdString(), kFamilies[i]->buttonTitle);
        editor->familyButtons()[i]->click();
        StyleFamilyPanel* panel = editor->familyPanel(*kFamilies[i]);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->heading()->text().toStdString(), kFamilies[i]->heading);
        // The addresses are compared: the view must refer to the shared family object itself, not
        // to an equal copy.
        EXPECT_EQ(&panel->view()->family(), kFamilies[i]);
    }
}

// The editor's texts are sized in pixels, as the family frame's are (a
// point of the layout is a pixel): each fits its frame, wrapped where its
// frame wraps it, and each radio's label its radio.
TEST_F(StyleEditor, EveryTextFitsItsFrame)
{
    CounterpointStyleEditor* editor = Open();
    const QList<QLabel*> labels = editor->findChildren<QLabel*>();
    // The exact count keeps the loop from passing on too few labels; a label added to the editor
    // has to be counted here as well.
    ASSERT_EQ(labels.size(), 6);
    for (QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        const bool heading = label->text() == "Counterpoint Style Choices";
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), heading ? 16 : 12);
        // A wrapped label is as wide as its frame, so its height at that width is what can
        // overflow. For a label on one line it is the width.
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        else
            EXPECT_LE(label->sizeHint().width(), label->width());
    }
    for (int i = 0; i < CounterpointStyleEditor::kRadioCount; ++i) {
        QRadioButton* radio = editor->radio(static_cast<Radio>(i));
        SCOPED_TRACE(radio->text().toStdString());
        EXPECT_EQ(QFontInfo(radio->font()).pixelSize(), 12);
        EXPECT_LE(radio->sizeHint().width(), radio->width());
        // The last radio has no successor. For the others, only neighbours at the same height can
        // run into each other, so a radio that starts a new row is not compared with the one
        // before it.
        if (i + 1 < CounterpointStyleEditor::kRadioCount) {
            QRadioButton* next = editor->radio(static_cast<Radio>(i + 1));
            if (next->y() == radio->y()) {
                EXPECT_LE(radio->x() + radio->width(), next->x());
            }
        }
    }
    // The family buttons end above Cancel and Finished.
    const QPushButton* last = editor->familyButtons().back();
    // The search returns other push buttons too, so the two closing buttons are picked out by
    // their text.
    for (const QPushButton* button : editor->findChildren<QPushButton*>())
        if (button->text() == "Cancel" || button->text() == "Finished") {
            EXPECT_LT(last->y() + last->height(), button->y());
        }
}

// Random words hold bits that no box stands for and exceptions whose rule is off. A panel that
// rebuilt its words from what its boxes show would lose them, so it has to carry the loaded words
// along.
TEST_F(StyleEditor, EveryFamilyOkWithoutAClickKeepsARandomStyleWordForWord)
{
    // The seed is fixed, so each run sees the same styles and a failure can be repeated.
    std::mt19937 random(77);
    for (size_t i = 0; i < std::size(kFamilies); ++i) {
        SCOPED_TRACE(kFamilies[i]->buttonTitle);
        *activity->GetCounterpointStyle() = RandomStyle(random);
        // The activity's own id replaces the random one.
        const CounterpointStyle start = *activity->GetCounterpointStyle();
        CounterpointStyleEditor* editor = Open();
        editor->familyButtons()[i]->click();
        StyleFamilyPanel* panel = editor->familyPanel(*kFamilies[i]);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Words(panel->view()->getStyle()), Words(start));
        panel->finished();
        editor->finished();
        // The closed editor and panel are really deleted here, before the next round opens a new
        // pair.
        DeleteClosedPanels();
        EXPECT_EQ(Words(*activity->GetCounterpointStyle()), Words(start));
        // Words compares the rule words; this line brings in the style's own equality as well.
        EXPECT_TRUE(*activity->GetCounterpointStyle() == start);
    }
}

TEST_F(StyleEditor, CancelOnAnyFamilyPanelAfterClicksLeavesTheEditorsCopy)
{
    std::mt19937 random(7);
    *activity->GetCounterpointStyle() = RandomStyle(random);
    CounterpointStyleEditor* editor = Open();
    const auto start = Words(*editor->workingStyle());
    // One editor serves the whole loop, so a change that leaked from one family's cancel would
    // still be there in the rounds that follow.
    for (const StyleFamily* family : kFamilies) {
        SCOPED_TRACE(family->buttonTitle);
        StyleFamilyPanel* panel = editor->openFamily(*family);
        // The list can hold empty slots, so each pointer is tested before the click.
        for (QAbstractButton* box : Boxes(panel->view()))
            if (box)
                box->click();
        // Without this check the one after the cancel would prove nothing, as the clicks might
        // have cancelled each other out.
        EXPECT_NE(Words(panel->view()->getStyle()), start);
        panel->cancel();
        DeleteClosedPanels();
        EXPECT_EQ(Words(*editor->workingStyle()), start);
    }
}

// w6 bit 18 and w7 bit 17 have no box; clicks and OK keep them.
TEST_F(StyleEditor, TheHarmonicBitsWithoutABoxPassThroughOk)
{
    activity->GetCounterpointStyle()->ruleWords[6] = Bit(18) | Bit(5);
    activity->GetCounterpointStyle()->ruleWords[7] = Bit(17);
    CounterpointStyleEditor* editor = Open();
    StyleFamilyPanel* panel = editor->openFamily(HarmonicStyleFamily());
    const auto boxes = Boxes(panel->view());
    boxes[10]->click(); // "Avoid doubling" off
    boxes[11]->click(); // its exception on, which switches it on again
    panel->finished();
    // Word 6 starts as 0x40020. Box 10 clears bit 5, leaving 0x40000, and box 11 sets it again.
    // Box 11 also adds bit 4 to word 7, which goes from 0x20000 to 0x20010.
    EXPECT_EQ(editor->workingStyle()->ruleWords[6], Bit(18) | Bit(5));
    EXPECT_EQ(editor->workingStyle()->ruleWords[7], Bit(17) | Bit(4));
}

// A view whose rows end at 500 is 600 high and scrolls by 30 in its panel.
TEST(StyleFamilyFrame, TheViewIsItsRowsAndAHundredHigh)
{
    // A small family made by hand: it works on words 0 and 1 and has one box and an end entry.
    // This fixes the layout sums without depending on the rows of a real family.
    StyleFamily family{"TestFamilyPanel", "Test", "Heading", {0, 1}, {}};
    StyleFamilyEntry box;
    box.label = "Box";
    box.bit = StyleBit{0, 0};
    box.widthFactor = 0.5;
    family.entries.push_back(box);
    StyleFamilyEntry end;
    end.kind = StyleFamilyEntry::Kind::kEnd;
    end.advance = 490;
    family.entries.push_back(end);
    StyleFamilyPanel panel(family, nullptr);
    EXPECT_EQ(panel.view()->currentTop(), 500);
    EXPECT_EQ(panel.view()->height(), 600);
    EXPECT_EQ(panel.scrollArea()->geometry(), QRect(0, 40, 700, 570));
    EXPECT_EQ(panel.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    panel.show();
    // The view is 600 high and the scroll area shows 570 of it, which leaves 30 to scroll. The
    // panel is shown first so that the area has been laid out when the range is read.
    EXPECT_EQ(panel.scrollArea()->verticalScrollBar()->maximum(), 30);
}

// ---- the melodic panel ---------------------------------------------------------

struct MelodicPanel : ::testing::Test {
    // The view is declared before the box list, so it is fully built when Boxes walks through it.
    // Swapping the two members would break this.
    MelodicPanel() : view(MelodicStyleFamily(), 700, nullptr), boxes(Boxes(&view)) {}
    // Loads the two melodic words with the other eight at zero. The style is a local that ends
    // with this method, so the view must take its contents and W reads them back through getStyle.
    void Start(uint32_t w0, uint32_t w1)
    {
        CounterpointStyle style;
        std::fill(std::begin(style.ruleWords), std::end(style.ruleWords), 0u);
        style.ruleWords[0] = w0;
        style.ruleWords[1] = w1;
        view.setTargetStyle(&style);
    }
    uint32_t W(int word) const { return view.getStyle().ruleWords[word]; }

    StyleFamilyView view;
    std::vector<QAbstractButton*> boxes;
};

// The tests below address boxes by their number, 1 to 51. A row added in the middle of the family
// shifts the numbers after it, and the tables have to follow.
TEST_F(MelodicPanel, HasItsBoxes) { EXPECT_EQ(boxes.size(), 52u); }

TEST_F(MelodicPanel, EdgeCases)
{
    // These six bits are the exceptions under the rule in word 0, bit 0; they belong to boxes 2 to
    // 7.
    const uint32_t leapExceptions = Bit(0) | Bit(1) | Bit(2) | Bit(3) | Bit(4) | Bit(30);
    // A row gives the two words at the start, the boxes to click in order, the two words
    // afterwards, and the boxes that must then be shown on or off.
    struct Case {
        const char* name;
        uint32_t w0, w1;
        std::vector<int> clicks;
        uint32_t expectW0, expectW1;
        // What a box shows can differ from its stored bit. An exception whose rule is off is shown
        // off while its bit stays in the word, and with tessitura bits 15 and 16 both set only box
        // 48 shows on.
        std::vector<int> on, off;
    } cases[] = {
        {"an exception switches its rule on", 0, 0, {9}, Bit(1), Bit(5), {8, 9}, {10}},
        {"a rule off keeps its exceptions", Bit(0), leapExceptions, {1}, 0, leapExceptions, {2, 3, 4, 5, 6, 7}, {1}},
        {"an exception of a rule that is off shows off", 0, Bit(0), {}, 0, Bit(0), {}, {1, 4}},
        {"the leap limits exclude each other", Bit(4), 0, {18}, Bit(18), 0, {18}, {17}},
        {"allow more sets no limit", 0, 0, {19}, 0, Bit(11), {19}, {17, 18}},
        {"successive leaps of a beat or more", 0, 0, {15}, Bit(3), Bit(9), {12, 15}, {19}},
        {"compensation by step only shows under its rule", Bit(8) | Bit(19), 0, {}, Bit(8) | Bit(19), 0, {28, 29},
         {30, 31}},
        {"unlimited tessitura clears the three", Bit(15) | Bit(16) | Bit(17), 0, {51}, 0, 0, {51}, {48, 49, 50}},
        {"two tessitura bits show the octave", Bit(15) | Bit(16), 0, {}, Bit(15) | Bit(16), 0, {48}, {49, 50, 51}},
        {"a second click keeps a radio on", 0, 0, {49, 49}, Bit(16), 0, {49}, {48, 50, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.w0, c.w1);
        // The clicks build on each other. Box 9 from zero sets word 1, bit 5 and also its rule,
        // word 0, bit 1; box 18 sets bit 18 and clears the other leap limit, bit 4.
        for (int box : c.clicks)
            boxes[box]->click();
        EXPECT_EQ(W(0), c.expectW0);
        EXPECT_EQ(W(1), c.expectW1);
        for (int box : c.on)
            EXPECT_TRUE(boxes[box]->isChecked()) << "box " << box;
        for (int box : c.off)
            EXPECT_FALSE(boxes[box]->isChecked()) << "box " << box;
    }
}

// Every box from an empty style: its own bit and the rule it switches on.
TEST_F(MelodicPanel, EveryBoxSetsItsBitAndItsRule)
{
    // The table lists each box from 1 to 51 with its own bit and, for a dependent box, the rule
    // that must come on with it. Box 51, the unlimited tessitura, has no bit.
    struct Box {
        int box, word, bit, rule; // rule: a w0 bit, -1 for none; word -1: no bit
    };
    std::vector<Box> table = {
        {1, 0, 0, -1},   {2, 1, 2, 0},    {3, 1, 30, 0},   {4, 1, 0, 0},    {5, 1, 1, 0},    {6, 1, 3, 0},
        {7, 1, 4, 0},    {8, 0, 1, -1},   {9, 1, 5, 1},    {10, 1, 6, 1},   {11, 0, 2, -1},  {12, 0, 3, -1},
        {13, 1, 7, 3},   {14, 1, 8, 3},   {15, 1, 9, 3},   {16, 1, 10, 3},  {17, 0, 4, -1},  {18, 0, 18, -1},
        {19, 1, 11, -1}, {20, 0, 5, -1},  {21, 1, 12, 5},  {22, 1, 13, 5},  {23, 0, 6, -1},  {24, 1, 14, 6},
        {25, 0, 7, -1},  {26, 1, 15, 7},  {27, 1, 16, 7},  {28, 0, 8, -1},  {29, 0, 19, 8},  {30, 1, 17, 8},
        {31, 0, 9, -1},  {32, 1, 18, 9},  {33, 0, 10, -1}, {34, 1, 19, 10}, {35, 1, 20, 10}, {36, 1, 21, 10},
        {37, 1, 22, 10}, {38, 1, 23, 10}, {39, 0, 11, -1}, {40, 0, 13, -1}, {41, 1, 24, 13}, {42, 1, 28, 13},
        {43, 1, 26, 13}, {44, 1, 31, 13}, {45, 1, 27, 13}, {46, 0, 14, -1}, {47, 1, 29, 14}, {48, 0, 15, -1},
        {49, 0, 16, -1}, {50, 0, 17, -1}, {51, -1, 0, -1},
    };
    // The rule box of each w0 bit, to see it shown on.
    auto ruleBox = [&table](int bit) {
        // Looks for the row that owns the given bit of word 0: bit 8 gives box 28. The 0 after the
        // loop stands for no match, as no row has that number.
        for (const Box& b : table)
            if (b.word == 0 && b.bit == bit)
                return b.box;
        return 0;
    };
    for (const Box& b : table) {
        SCOPED_TRACE(b.box);
        // Each box starts from empty words, so bits set by the box before it cannot hide a fault
        // in this one.
        Start(0, 0);
        boxes[b.box]->click();
        uint32_t expected[2] = {0, 0};
        // Box 29, for example, has its bit and its rule both in word 0: bits 19 and 8 together
        // make 0x80100.
        if (b.word >= 0)
            expected[b.word] |= Bit(b.bit);
        if (b.rule >= 0)
            expected[0] |= Bit(b.rule);
        EXPECT_EQ(W(0), expected[0]);
        EXPECT_EQ(W(1), expected[1]);
        EXPECT_TRUE(boxes[b.box]->isChecked());
        if (b.rule >= 0) {
            EXPECT_TRUE(boxes[ruleBox(b.rule)]->isChecked());
        }
        // Boxes 48 to 51 are radios, and a second click leaves a radio on, so the switching-off
        // half does not apply to them.
        if (b.box >= 48)
            continue; // radios stay on
        boxes[b.box]->click();
        EXPECT_FALSE(boxes[b.box]->isChecked());
        // The second click takes away the box's own bit and leaves the rule it had switched on:
        // box 29 goes from 0x80100 to 0x100.
        EXPECT_EQ(W(0), b.word == 0 ? expected[0] & ~Bit(b.bit) : expected[0]);
        EXPECT_EQ(W(1), b.word == 1 ? expected[1] & ~Bit(b.bit) : expected[1]);
    }
}

// The first species holds w1 bit 14 with its rule w0 bit 6 clear.
TEST_F(MelodicPanel, AnExceptionShownOffUnderTheFirstSpecies)
{
    CounterpointStyle first;
    first.SetFirstSpecies();
    // The two assertions guard the starting point. If the preset's words changed, the checks below
    // would no longer be about an exception stored under a rule that is off.
    ASSERT_TRUE(first.ruleWords[1] & Bit(14));
    ASSERT_FALSE(first.ruleWords[0] & Bit(6));

    view.setTargetStyle(&first);
    EXPECT_FALSE(boxes[24]->isChecked());
    // Switching on the rule brings the stored exception into view without a click on box 24
    // itself.
    boxes[23]->click();
    EXPECT_TRUE(boxes[24]->isChecked());

    view.setTargetStyle(&first);
    // Box 24 is shown off, so this click means on. It has to keep bit 14, which is already set,
    // and add the rule; flipping the stored bit would switch the exception off instead.
    boxes[24]->click();
    EXPECT_TRUE(W(1) & Bit(14));
    EXPECT_TRUE(W(0) & Bit(6));
    EXPECT_TRUE(boxes[23]->isChecked());
    EXPECT_TRUE(boxes[24]->isChecked());
}

TEST_F(MelodicPanel, NoBoxReachesPastThePanel)
{
    // The loop starts at 1, the first slot the tests treat as a box, because each entry is
    // dereferenced. A right edge up to 10 beyond the view's width of 700 is accepted.
    for (size_t i = 1; i < boxes.size(); ++i)
        EXPECT_LE(boxes[i]->geometry().right(), 700 + 10) << boxes[i]->text().toStdString();
    // The leap-limit group ends 42 below its rows, the others 30.
    EXPECT_EQ(boxes[20]->y() - boxes[18]->y(), 42 + 10);
    // From box 4 to box 8, the first of the next group, it is 40: the 30 that closes the group and
    // 10 more. The leap-limit group has 52 in the same way.
    EXPECT_EQ(boxes[8]->y() - boxes[4]->y(), 30 + 10);
}

} // namespace
