// The key signature, custom key, clef, time signature and bar line panels'
// controllers on small songs.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/StaffItemKind.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/KeyArithmetic.h"
#include "panels/items/SignControllers.h"

#include <random>

using namespace ItemPanels;
using CantavoCore::StaffItem;
using Choice = CustomKeys::Choice;

namespace {

// The result is in score order, so [0] is the first of its kind and, for bars, [n] closes measure
// n + 1.
std::vector<StaffItem*> OfKind(const std::vector<StaffItem*>& items, int kind)
{
    std::vector<StaffItem*> found;
    for (StaffItem* item : items)
        if (item->kind == kind)
            found.push_back(item);
    return found;
}

KeyDefinition KeyOf(StaffItem* item)
{
    KeyDefinition key;
    item->GetKey(&key);
    return key;
}

// Letter indexes as the editor takes them. They also place a letter in customKeySignature, which
// gives each letter two bits counted from A: 1 for sharp, 2 for flat.
constexpr int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6;

} // namespace

// ---- key signature and custom key ---------------------------------------------------------------

TEST_F(PanelFixture, EditingTwoFlatsAsNonstandardFillsTheCustomFieldsAndKeepsTheSignature)
{
    StaffItem* key = OfKind(Score("clef key:10 4/4 q q q q |"), CantavoCore::kStaffItemKeySignature)[0];
    KeySignatureController panel(key);
    ClearFlags();
    ASSERT_TRUE(panel.PrepareCustomKey());
    const KeyDefinition stored = KeyOf(key);
    // The button fills the custom fields beside the standard signature, which must stay as it was.
    EXPECT_EQ(stored.keySignature, 10);
    // B flat is 2 << 2 = 0x008 and E flat is 2 << 8 = 0x200; together they make 0x0208.
    EXPECT_EQ(stored.customKeySignature, 0x0208);
    EXPECT_EQ(stored.customKeyTonic, 10); // B flat
    EXPECT_EQ(song->unsaved, 1);

    // Built after PrepareCustomKey, because the editor starts from the custom fields that call has
    // just filled.
    CustomKeyController editor(key);
    EXPECT_EQ(editor.ChoiceOf(B), Choice::Flat);
    EXPECT_EQ(editor.ChoiceOf(E), Choice::Flat);
    EXPECT_EQ(editor.ChoiceOf(A), Choice::Natural);
    EXPECT_EQ(editor.TonicLetter(), B);

    // A custom key applied in the editor stays when the button is pressed again.
    editor.Choose(E, Choice::Natural);
    // This leaves B flat with C sharp, a pair no standard signature has, so Apply must mark the
    // key as custom.
    editor.Choose(C, Choice::Sharp);
    ASSERT_TRUE(editor.Apply());
    const KeyDefinition custom = KeyOf(key);
    ASSERT_EQ(custom.keySignature, kCustomKeySignature);
    ASSERT_TRUE(panel.PrepareCustomKey());
    // The whole definition is compared: a second press must not refill the fields from a standard
    // signature and lose the edit.
    EXPECT_EQ(KeyOf(key), custom);
}

TEST_F(PanelFixture, SharpsOnFAndCWithTonicEAreKeptAsEDorian)
{
    StaffItem* key = OfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemKeySignature)[0];
    // A short-lived controller is enough here, as its result is stored on the item.
    KeySignatureController(key).PrepareCustomKey();
    CustomKeyController editor(key);
    EXPECT_EQ(editor.TonicLetter(), C);
    editor.Choose(F, Choice::Sharp);
    editor.Choose(C, Choice::Sharp);
    editor.Choose(C, Choice::Sharp); // the toggle already on stays on
    EXPECT_EQ(editor.ChoiceOf(C), Choice::Sharp);
    // The tonic decides the scale: two sharps belong to D major, and the same notes counted from E
    // are dorian.
    editor.ChooseTonic(E);
    ClearFlags();
    ASSERT_TRUE(editor.Apply());
    const KeyDefinition stored = KeyOf(key);
    EXPECT_EQ(stored.scale, kScaleDorian);
    // F and C sharp form a standard signature, so the key is stored as 2 with a scale, not as a
    // custom one.
    EXPECT_EQ(stored.keySignature, 2);
    // F sharp is 1 << 10 = 0x0400 and C sharp is 1 << 4 = 0x0010.
    EXPECT_EQ(stored.customKeySignature, 0x0410);
    EXPECT_EQ(stored.customKeyTonic, 34);
    EXPECT_EQ(song->unsaved, 1);
    // Applying once more without an edit succeeds and must not alter what is stored.
    ASSERT_TRUE(editor.Apply());
    EXPECT_EQ(KeyOf(key), stored);
}

TEST_F(PanelFixture, AKeyWithoutATonicOpensOnCAndAppliesItWithTheSignaturesAccidental)
{
    StaffItem* key = OfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemKeySignature)[0];
    // The tonic is left at its default, so the editor has nothing to show and falls back to C.
    KeyDefinition blank;
    blank.keySignature = kCustomKeySignature;
    blank.customKeySignature = 0x0010; // C sharp alone
    key->SetKeyAndWidth(blank);
    CustomKeyController editor(key);
    EXPECT_EQ(editor.TonicLetter(), C);
    ASSERT_TRUE(editor.Apply());
    // The tonic is C sharp, not plain C, because the signature sharpens that letter.
    EXPECT_EQ(KeyOf(key).customKeyTonic, 19);
    // C sharp without F sharp is not a standard signature, so the key stays custom.
    EXPECT_EQ(KeyOf(key).keySignature, kCustomKeySignature);
}

TEST_F(PanelFixture, InvisibleKeyAndSmallClefTwiceRestoreTheFlags)
{
    std::vector<StaffItem*> items = Score("clef key 4/4 q q q q |");
    StaffItem* key = OfKind(items, CantavoCore::kStaffItemKeySignature)[0];
    StaffItem* clefItem = OfKind(items, CantavoCore::kStaffItemClef)[0];
    // Whole flag words are kept, so a toggle that touched some other bit would be noticed as well.
    const uint32_t keyFlags = key->flags, clefFlags = clefItem->flags;
    KeySignatureController keyPanel(key);
    ClefController clefPanel(clefItem);
    keyPanel.ToggleInvisible();
    EXPECT_TRUE(keyPanel.IsInvisible());
    clefPanel.ToggleSmall();
    EXPECT_TRUE(clefPanel.IsSmall());
    keyPanel.ToggleInvisible();
    clefPanel.ToggleSmall();
    EXPECT_EQ(key->flags, keyFlags);
    EXPECT_EQ(clefItem->flags, clefFlags);
}

TEST_F(PanelFixture, TheAltoClefIsStoredAsItsValue)
{
    StaffItem* clefItem = OfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemClef)[0];
    ClefController panel(clefItem);
    EXPECT_EQ(panel.ClefNumber(), 1);
    ClearFlags();
    ASSERT_TRUE(panel.ChooseClef(3));
    ClefDefinition clef;
    clefItem->GetClef(&clef);
    EXPECT_EQ(clef.Value(), 776);
    EXPECT_EQ(song->unsaved, 1);
    // A number outside the choices is refused with false, and the clef chosen before stays stored.
    EXPECT_FALSE(panel.ChooseClef(12));
    clefItem->GetClef(&clef);
    EXPECT_EQ(clef.Value(), 776);
}

// ---- time signature -----------------------------------------------------------------------------

TEST_F(PanelFixture, TheMeterStepsAndRadiosKeepTheBeatsFillingTheMeasure)
{
    // One action on the panel. The value is used for the two steppers and ignored for the radios;
    // a denominator step is a position, not the figure itself: 3 gives 4 and 4 gives 8.
    struct Step {
        enum { Numerator, Denominator, Simple, Compound } what;
        int value;
    };
    // A meter lists numerator, denominator, beats in the measure and the length of a beat, where a
    // quarter is 16. So {6, 8, 2, 24} is two dotted quarters: 2 * 24 = 48, the same as six eighths
    // of 8.
    struct Case {
        const char* what;
        MeterDefinition start;
        std::vector<Step> steps;
        MeterDefinition expected;
        bool compound;
    };
    // Simple 6/8 has six beats of 8. A compound numerator is at least 3, so 2 becomes 3 with one
    // beat. Seven eighths need a third beat, as 2 * 24 = 48 falls short of 7 * 8 = 56. Going from
    // eighths to quarters doubles the beat from 24 to 48.
    const Case cases[] = {
        {"6/8 opens compound", {6, 8, 2, 24}, {}, {6, 8, 2, 24}, true},
        {"6/8 made simple", {6, 8, 2, 24}, {{Step::Simple, 0}}, {6, 8, 6, 8}, false},
        {"compound numerator 2", {6, 8, 2, 24}, {{Step::Numerator, 2}}, {3, 8, 1, 24}, true},
        {"compound numerator 7", {6, 8, 2, 24}, {{Step::Numerator, 7}}, {7, 8, 3, 24}, true},
        {"compound 8 to 4", {6, 8, 2, 24}, {{Step::Denominator, 3}}, {6, 4, 2, 48}, true},
        {"2/4 made compound", {2, 4, 2, 16}, {{Step::Compound, 0}}, {3, 4, 1, 48}, true},
        {"simple 3/4 to eighths", {3, 4, 3, 16}, {{Step::Denominator, 4}}, {3, 8, 3, 8}, false},
    };
    for (const Case& c : cases) {
        // A new staff for each case, so a meter applied by the previous one cannot be mistaken for
        // this one's start.
        StaffItem* meterItem = OfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemTimeSignature)[0];
        meterItem->SetMeter(c.start);
        MeterController panel(meterItem);
        // The steps run in order on the panel's working copy.
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Step::Numerator: panel.StepNumerator(step.value); break;
            case Step::Denominator: panel.StepDenominator(step.value); break;
            case Step::Simple: panel.ChooseSimple(); break;
            case Step::Compound: panel.ChooseCompound(); break;
            }
        }
        EXPECT_EQ(panel.workingMeter(), c.expected) << c.what;
        EXPECT_EQ(panel.IsCompound(), c.compound) << c.what;
        // Nothing reaches the item before Apply.
        MeterDefinition stored;
        meterItem->GetMeter(&stored);
        EXPECT_EQ(stored, c.start) << c.what;
        // The first case has no steps, so its Apply stores an equal meter and still has to mark
        // the song unsaved.
        ClearFlags();
        ASSERT_TRUE(panel.Apply());
        meterItem->GetMeter(&stored);
        EXPECT_EQ(stored, c.expected) << c.what;
        EXPECT_EQ(song->unsaved, 1);
    }
}

TEST_F(PanelFixture, ApplyOnACommonTimeSignStoresItsNumerals)
{
    StaffItem* meterItem = OfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemTimeSignature)[0];
    // A common time sign is given as its glyph in the numerator's place, with the beats beside it.
    meterItem->SetMeter(MeterDefinition{kCommonTimeGlyph, 4, 4, 16});
    ASSERT_EQ(meterItem->itemCode, kCommonTimeGlyph);
    MeterController panel(meterItem);
    // The panel works with figures, so the sign is turned into 4/4 as soon as it opens.
    EXPECT_EQ(panel.workingMeter(), (MeterDefinition{4, 4, 4, 16}));
    ASSERT_TRUE(panel.Apply());
    // Applying without an edit is already enough to replace the sign with numerals.
    EXPECT_NE(meterItem->itemCode, kCommonTimeGlyph);
    MeterDefinition stored;
    meterItem->GetMeter(&stored);
    EXPECT_EQ(stored, (MeterDefinition{4, 4, 4, 16}));
}

// ---- bar line -----------------------------------------------------------------------------------

TEST_F(PanelFixture, EachBarCheckBoxTwiceLeavesEveryOtherFlagAsItWas)
{
    StaffItem* bar = OfKind(Score("clef key 4/4 q q q q | q q q q |"), CantavoCore::kStaffItemBar)[0];
    BarController panel(bar);
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 random(92);
    // Every toggle meets 20 random words, which also covers bits that a bar from a score would
    // rarely carry.
    for (auto toggle : {&BarController::ToggleInvisible, &BarController::ToggleNoNumber, &BarController::ToggleDaCapo,
                        &BarController::ToggleDalSegno, &BarController::ToggleFine, &BarController::ToggleConnect}) {
        for (int i = 0; i < 20; ++i) {
            // Any word but the selection mark, which the song's passes read.
            const uint32_t flags = random() & ~static_cast<uint32_t>(CantavoCore::kItemSelected);
            bar->flags = flags;
            ASSERT_TRUE((panel.*toggle)());
            // The XOR leaves the bits that differ, and exactly one may: a toggle that took a
            // neighbour along would count 2.
            EXPECT_EQ(__builtin_popcount(bar->flags ^ flags), 1);
            ASSERT_TRUE((panel.*toggle)());
            EXPECT_EQ(bar->flags, flags);
        }
    }
}

TEST_F(PanelFixture, LineAndPageBreaksGoTogether)
{
    constexpr uint32_t kLine = CantavoCore::kItemSystemBreak, kPage = CantavoCore::kItemPageBreak;
    struct Case {
        uint32_t before;
        bool (BarController::*toggle)();
        uint32_t after;
    };
    // A page break always brings a line break with it. Switching the page break on sets both,
    // switching it off leaves the line break, and switching the line break off clears both.
    const Case cases[] = {
        {0, &BarController::TogglePageBreak, kLine | kPage},
        {0, &BarController::ToggleLineBreak, kLine},
        {kLine | kPage, &BarController::ToggleLineBreak, 0},
        {kLine | kPage, &BarController::TogglePageBreak, kLine},
        {kLine, &BarController::TogglePageBreak, kLine | kPage},
    };
    StaffItem* bar = OfKind(Score("clef key 4/4 q q q q | q q q q |"), CantavoCore::kStaffItemBar)[0];
    BarController panel(bar);
    for (const Case& c : cases) {
        // The same bar serves all cases, so both break bits are set anew and the rest of the word
        // is kept.
        bar->flags = (bar->flags & ~(kLine | kPage)) | c.before;
        ASSERT_TRUE((panel.*c.toggle)());
        EXPECT_EQ(bar->flags & (kLine | kPage), c.after) << c.before;
    }
}

TEST_F(PanelFixture, ACustomMeasureNumberCountsTheFollowingBarsOn)
{
    std::vector<StaffItem*> bars = OfKind(Score("clef key 4/4 q q q q | q q q q | q q q q | q q q q | q q q q | "
                                                "q q q q |"),
                                          CantavoCore::kStaffItemBar);
    ASSERT_EQ(bars.size(), 6u);
    // The bars are numbered first, so that the list below holds the song's own count to compare
    // with later.
    song->RenumberMeasures();
    std::vector<int> before;
    for (StaffItem* bar : bars)
        before.push_back(bar->GetMeasureNumber());
    BarController panel(bars[1]);
    EXPECT_FALSE(panel.HasCustomNumber());
    // The second bar is used so that bars[0], which lies before it, can keep its number while the
    // later ones count on from 12.
    EXPECT_EQ(panel.TypeNumber(L"12"), 12);
    EXPECT_TRUE(panel.HasCustomNumber());
    EXPECT_EQ(bars[1]->GetMeasureNumber(), 12);
    EXPECT_EQ(bars[2]->GetMeasureNumber(), 13);
    EXPECT_EQ(bars[3]->GetMeasureNumber(), 14);
    // This call acts: it drops the custom number, and all six bars return to the numbers noted
    // before.
    EXPECT_EQ(panel.NumberFromStart(), 12);
    EXPECT_FALSE(panel.HasCustomNumber());
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i]->GetMeasureNumber(), before[i]) << i;
    // Both a number below 1 and an empty field end at 1.
    EXPECT_EQ(panel.TypeNumber(L"0"), 1);
    EXPECT_EQ(panel.TypeNumber(L""), 1);
}

// The bar record keeps the number in 16 bits: the field takes 1 to 32767,
// and what it took reads back from the saved song.
TEST_F(PanelFixture, ATypedMeasureNumberIsWhatTheSongKeeps)
{
    struct Case {
        const wchar_t* typed;
        int kept;
    };
    // Values above the limit must stop there and not wrap: 40000 forced into a signed 16-bit field
    // would read back as -25536. The eleven-digit entry does not even fit 32 bits.
    const Case cases[] = {{L"32767", 32767}, {L"32768", 32767}, {L"40000", 32767},
                          {L"2147483647", 32767}, {L"99999999999", 32767}, {L"-5", 1}, {L"250", 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        // The hub is detached first, because the next line destroys the song it points to.
        bridge.SetCurrentSong(nullptr);
        // A new song for each case is needed because SaveAndReopen continues with staves[0], which
        // must be the staff scored here.
        song = std::make_unique<CantavoCore::Song>();
        bridge.SetCurrentSong(song.get());
        std::vector<StaffItem*> bars = OfKind(Score("clef key 4/4 q q q q | q q q q | q q q q |"), CantavoCore::kStaffItemBar);
        ASSERT_EQ(bars.size(), 3u);
        BarController panel(bars[0]);
        EXPECT_EQ(panel.TypeNumber(c.typed), c.kept);
        EXPECT_EQ(bars[0]->GetMeasureNumber(), c.kept);
        SaveAndReopen();
        // The old bars went with the old song, so they are looked up again in the song just read.
        std::vector<StaffItem*> reread = OfKind(Items(), CantavoCore::kStaffItemBar);
        ASSERT_EQ(reread.size(), 3u);
        EXPECT_EQ(reread[0]->GetMeasureNumber(), c.kept);
    }
}

TEST_F(PanelFixture, TheMeasureSizeIsStoredAndARepeatCountOfItsOwnValueMarksNothing)
{
    StaffItem* bar = OfKind(Score("clef key 4/4 q q q q | q q q q |"), CantavoCore::kStaffItemBar)[0];
    BarController panel(bar);
    // The size is in thousandths: 1000 is the normal width and 1505 about one and a half times
    // that.
    EXPECT_EQ(panel.MeasureSize(), 1000);
    ASSERT_TRUE(panel.SetMeasureSize(1505));
    EXPECT_EQ(bar->perMille, 1505);

    ClearFlags();
    // Stepping to the value already shown returns false and leaves both marks at 0, so opening and
    // leaving the field does not make the song unsaved.
    EXPECT_FALSE(panel.StepRepeatCount(panel.RepeatCount()));
    EXPECT_EQ(song->changed, 0);
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_TRUE(panel.StepRepeatCount(3));
    EXPECT_EQ(bar->GetEndingNumber(), 3);
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(PanelFixture, StaffSegmentsHideAndShowTheItemsBeforeTheBar)
{
    std::vector<StaffItem*> items = Score("clef key 4/4 q q q q | q q q q |");
    StaffItem* bar = OfKind(items, CantavoCore::kStaffItemBar)[0];
    // The first four notes lie before the bar, so notes[0] stands for the part that is hidden and
    // notes[4] for the part that stays.
    std::vector<StaffItem*> notes = OfKind(items, CantavoCore::kStaffItemNote);
    BarController panel(bar);
    ASSERT_TRUE(panel.ChooseSegment(BarController::Segment::Begin));
    EXPECT_EQ(panel.SegmentState(), BarController::Segment::Begin);
    EXPECT_TRUE(notes[0]->flags & CantavoCore::kItemHidden);
    EXPECT_FALSE(notes[4]->flags & CantavoCore::kItemHidden);
    EXPECT_EQ(staff->startsInSegment, 0); // the staff starts without lines
    // Going straight from Begin to End has to undo Begin: the notes before the bar show again and
    // the staff starts with its lines.
    ASSERT_TRUE(panel.ChooseSegment(BarController::Segment::End));
    EXPECT_EQ(panel.SegmentState(), BarController::Segment::End);
    EXPECT_FALSE(notes[0]->flags & CantavoCore::kItemHidden);
    EXPECT_EQ(staff->startsInSegment, 1);
    // Neither is a state of its own, reached from End here, and not the result of pressing the
    // same choice twice.
    ASSERT_TRUE(panel.ChooseSegment(BarController::Segment::Neither));
    EXPECT_EQ(panel.SegmentState(), BarController::Segment::Neither);
}
