// The item panels' controllers on small songs: labels, ties and slurs,
// fermatas, symbols, tuplet markings and the tuplet maker, each with the
// write-back steps its change needs.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/StaffItemKind.h"
#include "core/items/Tuplet.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemLabel.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/ItemControllers.h"

using namespace ItemPanels;
using CantavoCore::StaffItem;
using CantavoCore::StaffItemNote;

namespace {

// Keeps the notes in song order and leaves out clefs, keys, barlines and other items, so an index
// in a test counts notes alone. The pointers belong to the song and must be collected again after
// it is reopened.
std::vector<StaffItem*> Notes(const std::vector<StaffItem*>& items)
{
    std::vector<StaffItem*> notes;
    for (StaffItem* item : items)
        if (item->kind == CantavoCore::kStaffItemNote)
            notes.push_back(item);
    return notes;
}

} // namespace

// ---- label editor -------------------------------------------------------------------------------

TEST_F(PanelFixture, TheLabelBoxKeepsEveryOtherFlagBitAndApplyMarksTheSongUnsaved)
{
    StaffItem* note = Notes(Score("clef key 4/4 q q q q |"))[0];
    auto* label = new CantavoCore::StaffItemLabel(note);
    label->SetText(L"old");
    // The placeholder bit is set directly on the label, as something the editor does not offer
    // here but must carry through to the result.
    label->flags = CantavoCore::StaffItemLabel::kLabelPlaceholder;
    note->SetLabel(label);
    LabelEditController editor(note);
    editor.Configure();
    editor.ToggleBox();
    // Cleared after the box is toggled, so the unsaved mark checked at the end can come from Apply
    // alone.
    ClearFlags();
    ASSERT_TRUE(editor.Apply({L"new", L"", L"", L""}));
    // The label is read from the note again, not through the earlier pointer, so the test holds
    // whether Apply changes the label or replaces it.
    ASSERT_NE(note->Marks().label, nullptr);
    EXPECT_EQ(note->Marks().label->flags, CantavoCore::StaffItemLabel::kLabelPlaceholder | CantavoCore::StaffItemLabel::kLabelBox);
    EXPECT_EQ(note->Marks().label->text, L"new");
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(PanelFixture, AnEmptyFirstTextRemovesTheLabelAndStoresNoAlternates)
{
    StaffItem* note = Notes(Score("clef key 4/4 q q q q |"))[0];
    LabelEditController editor(note);
    editor.Configure();
    ASSERT_TRUE(editor.Apply({L"A", L"B", L"", L""}));
    ASSERT_NE(note->Marks().label, nullptr);
    EXPECT_EQ(note->Marks().label->text2, L"B");
    // The first text decides: when it is empty the whole label goes, and the three alternates
    // passed with it are not kept.
    ASSERT_TRUE(editor.Apply({L"", L"x", L"y", L"z"}));
    EXPECT_EQ(note->Marks().label, nullptr);
}

TEST_F(PanelFixture, ALongLabelTextKeepsThirtyOneUnitsAlsoAfterSaving)
{
    Notes(Score("clef key 4/4 q q q q |"));
    StaffItem* note = Notes(Items())[0];
    LabelEditController editor(note);
    editor.Configure();
    // Nine units longer than the limit, given as both the first text and the first alternate,
    // since each is cut by itself.
    const std::wstring forty(40, L'a');
    ASSERT_TRUE(editor.Apply({forty, forty, L"", L""}));
    EXPECT_EQ(note->Marks().label->text, std::wstring(31, L'a'));
    EXPECT_EQ(note->Marks().label->text2, std::wstring(31, L'a'));
    SaveAndReopen();
    // Reopening replaces the items, so the note is looked up afresh. Its label must read back as
    // the same 31 units.
    StaffItem* reread = Notes(Items())[0];
    ASSERT_NE(reread->Marks().label, nullptr);
    EXPECT_EQ(reread->Marks().label->text, std::wstring(31, L'a'));
    // A character outside the basic plane counts two units and is never split.
    EXPECT_EQ(CutToUtf16Units(std::wstring(30, L'a') + L"\U0001D11E", 31), std::wstring(30, L'a'));
}

TEST_F(PanelFixture, AChosenFontBecomesTheSongsLabelFontForAnotherItem)
{
    std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 q q q q |"));
    LabelEditController first(notes[0]);
    first.Configure();
    const FontRef big = CantavoCore::ItemServices::SystemFont(30);
    ASSERT_TRUE(first.ChangeFont(big));
    // The second editor is made for another note after the change, so the font it shows has to
    // come from the song and not from the first note or editor.
    LabelEditController second(notes[1]);
    second.Configure();
    EXPECT_EQ(second.font(), big);
}

// ---- tie and slur -------------------------------------------------------------------------------

TEST_F(PanelFixture, ADashedTieAndADashedSlurSurviveSavingAndReopening)
{
    // The ~ in the score text ties the first note to the second. The slur has no sign in this
    // text, so its two ends are set as flags by hand.
    std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 q~ q q q |"));
    notes[2]->flags |= CantavoCore::kItemSlurStart;
    notes[3]->flags |= CantavoCore::kItemSlurEnd;
    // The tie is addressed through the note it arrives at, while the slur is addressed through the
    // note it starts from.
    TieSlurController tie(notes[1], TieSlurController::Curve::Tie);
    TieSlurController slur(notes[2], TieSlurController::Curve::Slur);
    ClearFlags();
    ASSERT_TRUE(tie.ChooseDashed(true));
    ASSERT_TRUE(slur.ChooseDashed(true));
    EXPECT_EQ(song->unsaved, 1);
    SaveAndReopen();
    // The old pointers belong to the song before it was reopened, so the notes are collected again
    // before new controllers are made.
    notes = Notes(Items());
    EXPECT_TRUE(TieSlurController(notes[1], TieSlurController::Curve::Tie).IsDashed());
    EXPECT_TRUE(TieSlurController(notes[2], TieSlurController::Curve::Slur).IsDashed());
    // The dashed choice is found at the slur's start; its end note does not report it.
    EXPECT_FALSE(TieSlurController(notes[3], TieSlurController::Curve::Slur).IsDashed());
}

TEST_F(PanelFixture, RemovingATieClearsBothNotes)
{
    std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 q~ q q q |"));
    ASSERT_TRUE(notes[0]->IsTiedForward());
    ASSERT_TRUE(notes[1]->IsTiedBackward());
    ClearFlags();
    // The controller holds the second note, so it has to reach back to the first to clear the
    // forward half. A tie cleared on one side would leave the two notes disagreeing.
    ASSERT_TRUE(TieSlurController(notes[1], TieSlurController::Curve::Tie).Remove());
    EXPECT_FALSE(notes[0]->IsTiedForward());
    EXPECT_FALSE(notes[1]->IsTiedBackward());
    EXPECT_EQ(song->changed, 1);
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(PanelFixture, RemovingASlurClearsItsMarksAndStopsAtAnotherSlur)
{
    using namespace CantavoCore;
    // Eight notes across two bars: one slur covers the first four, with two continue marks inside
    // it, and another joins the fifth and sixth.
    std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 q q q q | q q q q |"));
    notes[0]->flags |= kItemSlurStart;
    notes[1]->flags |= kItemSlurContinue;
    notes[2]->flags |= kItemSlurContinue;
    notes[3]->flags |= kItemSlurEnd;
    notes[4]->flags |= kItemSlurStart;
    notes[5]->flags |= kItemSlurEnd;
    ASSERT_TRUE(TieSlurController(notes[0], TieSlurController::Curve::Slur).Remove());
    // The mask limits the comparison to the slur bits, so other flags on the notes do not matter.
    const uint32_t marks = kItemSlurStart | kItemSlurContinue | kItemSlurEnd;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(notes[i]->flags & marks, 0u) << i;
    // The search has to stop at the first slur's end. Going on would also wipe the fifth and sixth
    // notes, which must keep exactly their own marks.
    EXPECT_EQ(notes[4]->flags & marks, static_cast<uint32_t>(kItemSlurStart));
    EXPECT_EQ(notes[5]->flags & marks, static_cast<uint32_t>(kItemSlurEnd));
}

TEST_F(PanelFixture, ASlurWhoseEndLiesPastAnotherSlursStartLosesOnlyItsStart)
{
    using namespace CantavoCore;
    std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 q q q q |"));
    // The marks run start, continue, start, end. The end lies after the second start, so it cannot
    // be taken as the first slur's, and neither it nor the continue mark before it may be cleared.
    notes[0]->flags |= kItemSlurStart;
    notes[1]->flags |= kItemSlurContinue;
    notes[2]->flags |= kItemSlurStart;
    notes[3]->flags |= kItemSlurEnd;
    ASSERT_TRUE(TieSlurController(notes[0], TieSlurController::Curve::Slur).Remove());
    EXPECT_EQ(notes[0]->flags & kItemSlurStart, 0u);
    EXPECT_EQ(notes[1]->flags & kItemSlurContinue, static_cast<uint32_t>(kItemSlurContinue));
    EXPECT_EQ(notes[2]->flags & kItemSlurStart, static_cast<uint32_t>(kItemSlurStart));
    EXPECT_EQ(notes[3]->flags & kItemSlurEnd, static_cast<uint32_t>(kItemSlurEnd));
}

// ---- fermata and symbol -------------------------------------------------------------------------

TEST_F(PanelFixture, AFermataPercentageIsKeptInItsRangeAndMarksTheSongChanged)
{
    Score("clef key 4/4 q q q q |");
    StaffItem* fermata = Append(CantavoCore::kStaffItemPerformanceDirection, 138);
    FermataController panel(fermata);
    // Each pair is the value given and the value kept. The range is 5 to 100: 2 is raised to 5,
    // 150 is lowered to 100, and 5 itself is kept.
    const std::pair<int, int> cases[] = {{50, 50}, {2, 5}, {150, 100}, {5, 5}};
    for (const auto& [given, kept] : cases) {
        // Cleared for each value, so a change that failed to mark the song could not pass on the
        // marks of the one before.
        ClearFlags();
        ASSERT_TRUE(panel.SetPercent(given));
        EXPECT_EQ(panel.Percent(), kept) << given;
        EXPECT_EQ(song->changed, 1) << given;
        EXPECT_EQ(song->unsaved, 1) << given;
    }
    ClearFlags();
    ASSERT_TRUE(panel.ToggleVisualOnly());
    EXPECT_TRUE(fermata->flags & CantavoCore::kItemVisualOnly);
    EXPECT_EQ(song->changed, 1);
    // Reading the beat is not passive: a negative number is returned as 0 and also written back to
    // the item as 0.
    fermata->beatNumber = -3;
    EXPECT_EQ(panel.Beat(), 0);
    EXPECT_EQ(fermata->beatNumber, 0);
}

TEST_F(PanelFixture, TheSymbolPanelShowsWhatEachKindOffers)
{
    Score("clef key 4/4 q q q q |");
    struct Case {
        int kind, code;
        bool ending;
        const wchar_t* hint;
    };
    const wchar_t* moving = L"(This symbol can be moved by dragging it with the arrow tool.)";
    const wchar_t* sizing = L"(To change size: select, hold down shift key, and drag sizing rectangle)";
    // The kind alone does not settle the hint. Three cases are performance directions, yet 157 and
    // 158 are sized while 140 is moved like the symbol, and 157 alone is an ending.
    const Case cases[] = {
        {CantavoCore::kStaffItemSymbol, 128, false, moving},
        {CantavoCore::kStaffItemPerformanceDirection, 158, false, sizing},
        {CantavoCore::kStaffItemPerformanceDirection, 157, true, sizing},
        {CantavoCore::kStaffItemPerformanceDirection, 140, false, moving},
    };
    for (const Case& c : cases) {
        SymbolController panel(Append(c.kind, c.code));
        EXPECT_EQ(panel.IsEnding(), c.ending) << c.code;
        EXPECT_EQ(panel.Hint(), c.hint) << c.code;
    }
}

TEST_F(PanelFixture, AnEndingTextKeepsWhatItsRecordKeeps)
{
    Score("clef key 4/4 q q q q |");
    StaffItem* ending = Append(CantavoCore::kStaffItemPerformanceDirection, 157);
    ending->SetDirectionText(L"1.");
    SymbolController panel(ending);
    EXPECT_EQ(panel.EndingText(), L"1.");
    ClearFlags();
    // SetEndingText returns the text as kept, so a caller can show it: nine characters are cut to
    // seven.
    EXPECT_EQ(panel.SetEndingText(L"123456789"), L"1234567");
    EXPECT_EQ(panel.EndingText(), L"1234567");
    EXPECT_EQ(song->unsaved, 1);
    // A character the record cannot hold is left out and the text after it stays, so the euro sign
    // goes but the full stop remains.
    EXPECT_EQ(panel.SetEndingText(L"2\u20AC."), L"2.");
    EXPECT_EQ(panel.SetEndingText(L""), L"");
    panel.SetEndingText(L"1234567");
    SaveAndReopen();
    // The ending was appended last, so it is the last item after reopening too. The code is
    // checked first, so the text is not read from some other item.
    StaffItem* reread = Items().back();
    ASSERT_EQ(reread->itemCode, 157);
    EXPECT_EQ(SymbolController(reread).EndingText(), L"1234567");
}

// ---- tuplet marking -----------------------------------------------------------------------------

TEST_F(PanelFixture, MakingAMarkingTheDefaultGivesItToTheNextTuplet)
{
    std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 e e e e e e q |"));
    for (int i = 0; i < 3; ++i)
        notes[i]->Select();
    // The second value packs the ratio 3 to 2: 3 goes in the upper byte and 2 in the lower, giving
    // 770.
    song->ModifySelectedItems(13, 3 * 256 + 2);
    CantavoCore::Tuplet* first = notes[0]->GetTupletObject();
    ASSERT_NE(first, nullptr);
    // A beamed tuplet on "default" shows the number only.
    first->marking = 2;
    TupletOptionsController panel(first);
    EXPECT_EQ(panel.Selected(), 0);
    // The default takes the marking shown, 2, and not the choice of 0, which would only point back
    // to the default.
    ASSERT_TRUE(panel.MakeDefault());
    EXPECT_EQ(::GetDefaultTupletMarking(), 2);
    // The first three notes are deselected so that the next grouping takes the fourth to sixth
    // alone.
    song->DeselectStaffItems();
    notes = Notes(Items());
    for (int i = 3; i < 6; ++i)
        notes[i]->Select();
    song->ModifySelectedItems(13, 3 * 256 + 2);
    ASSERT_NE(notes[3]->GetTupletObject(), nullptr);
    EXPECT_EQ(notes[3]->GetTupletObject()->markingChoice, 2);
}

TEST_F(PanelFixture, ChoosingATupletMarking)
{
    std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 e e e q q h |"));
    for (int i = 0; i < 3; ++i)
        notes[i]->Select();
    song->ModifySelectedItems(13, 3 * 256 + 2);
    CantavoCore::Tuplet* tuplet = notes[0]->GetTupletObject();
    ASSERT_NE(tuplet, nullptr);
    TupletOptionsController panel(tuplet);
    // With this bit set the panel reports 3, whatever choice the tuplet has stored.
    tuplet->flags |= 0x800;
    EXPECT_EQ(panel.Selected(), 3);
    ClearFlags();
    // Choosing 2 has to clear the bit as well as store the choice, or the panel would go on
    // reporting 3.
    ASSERT_TRUE(panel.Choose(2));
    EXPECT_EQ(tuplet->markingChoice, 2);
    EXPECT_EQ(tuplet->flags & 0x800, 0u);
    EXPECT_EQ(panel.Selected(), 2);
    EXPECT_EQ(song->unsaved, 1);
    // The bit is set again first, so this checks that choosing 3 keeps it, where choosing 2
    // removed it.
    tuplet->flags |= 0x800;
    ASSERT_TRUE(panel.Choose(3));
    EXPECT_EQ(tuplet->flags & 0x800, 0x800u);
}

// ---- tuplet maker -------------------------------------------------------------------------------

TEST_F(PanelFixture, TheTupletMakerGroupsOnlyRatiosItCanKeep)
{
    // The result and the grouping are separate expectations. 5 to 4 is a ratio the maker accepts,
    // so it counts as Applied, but three eighths do not fill it and no tuplet is made.
    struct Case {
        const wchar_t *numerator, *denominator;
        bool noMark;
        TupletMakerController::Result result;
        bool grouped;
        const wchar_t* message;
    };
    const wchar_t* range = TupletMakerController::kRangeMessage;
    const wchar_t* mismatch = L"Those items don't add up to the needed value for this grouping.";
    using R = TupletMakerController::Result;
    const Case cases[] = {
        {L"3", L"2", false, R::Applied, true, nullptr},
        {L"3", L"2", true, R::Applied, true, nullptr},
        {L"5", L"4", false, R::Applied, false, mismatch},
        {L"0", L"2", false, R::Refused, false, range},
        {L"128", L"2", false, R::Refused, false, range},
        {L"300", L"2", false, R::Refused, false, range},
        {L"-1", L"2", false, R::Refused, false, range},
        {L"x", L"2", false, R::Refused, false, range},
        {L"3", L"0", false, R::Refused, false, range},
    };
    for (const Case& c : cases) {
        // Each case gets its own song, so a tuplet or an undo snapshot from the case before cannot
        // be mistaken for this one's. The bridge must be given the new song because Apply is
        // passed none.
        song = std::make_unique<CantavoCore::Song>();
        bridge.SetCurrentSong(song.get());
        std::vector<StaffItem*> notes = Notes(Score("clef key 4/4 e e e q q h |"));
        for (int i = 0; i < 3; ++i)
            notes[i]->Select();
        // Emptied after the score is built, so the messages gathered below come from Apply.
        bridge.ClearCalls();
        EXPECT_EQ(TupletMakerController::Apply(c.numerator, c.denominator, c.noMark), c.result) << c.numerator;
        CantavoCore::Tuplet* tuplet = notes[0]->GetTupletObject();
        EXPECT_EQ(tuplet != nullptr, c.grouped) << c.numerator;
        if (tuplet) {
            // Asking for no mark stores choice 3 on the new tuplet; otherwise the choice stays 0.
            EXPECT_EQ(tuplet->markingChoice, c.noMark ? 3 : 0) << c.numerator;
        }
        // A refused ratio takes no undo snapshot.
        EXPECT_EQ(song->undo.undoCount > 0, c.result == R::Applied) << c.numerator;
        // A message may go out through either of two calls, so both are gathered, and exactly one
        // is expected in all. Showing the same text through both would fail.
        std::vector<std::string> messages;
        for (const TestSupport::BridgeCall& call : bridge.Calls())
            if (call.name == "ShowMessagePanel" || call.name == "ShowMessage")
                messages.push_back(call.args.at(0));
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.numerator;
            // The bridge records text as narrow strings, so the expected wide text is converted
            // before the comparison.
            EXPECT_EQ(messages[0], QString::fromWCharArray(c.message).toStdString()) << c.numerator;
        } else {
            EXPECT_TRUE(messages.empty()) << c.numerator;
        }
        // Even the case without a mark changes its own tuplet alone: the default for later tuplets
        // stays 0.
        EXPECT_EQ(::GetDefaultTupletMarking(), 0);
    }
}
