// Operations on a staff's selected items: every operation code with its
// answer and message, the hand-worked results of accidentals, values,
// beams, ties, slurs and tuplets, and bad values that change nothing.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;

namespace {

// Pitch codes around middle C (180).
constexpr int kE4 = 196;
// Within one letter name the code moves by one for each accidental step, so F flat is 202 and F
// double sharp 205.
constexpr int kF4 = 203;
// F sharp and G flat are one key on a piano but two codes, 204 and 210. Comparing codes therefore
// tells spellings apart, which the tie test relies on.
constexpr int kFSharp4 = 204;
constexpr int kGFlat4 = 210;

// Each test writes a short score, selects items by position, runs ModifySelectedItems with a code
// and a value, and then reads the staff, the song's unsaved mark and the calls recorded by the
// bridge.
struct StaffSelectedItems : TestSupport::StaffFixture {
    // Items of the last script in written order: in "clef key 4/4 q q" the signs are 0 to 2 and
    // the first note is 3. Items that an operation inserts later, such as the rest after a tuplet,
    // are not added here and must be reached through the chain.
    std::vector<StaffItem*> items;

    // Replaces the staff's contents, so a test can call it once per table row. It does not itself
    // set currentItemType, rangeMode, showTieWarnings or the entry tuplet ratio; a test that
    // changes one of these has to set it again before relying on another value.
    void Score(const std::string& script, const std::vector<int>& selected)
    {
        staff->ClearItems();
        // Cleared by hand so that a row with nothing selected does not inherit the selection of
        // the row before.
        staff->hasSelection = 0;
        items = Write(script);
        for (int position : selected)
            items.at(static_cast<size_t>(position))->SelectChord();
        // Reset last, after writing and selecting, so that an unsaved mark or a bridge call seen
        // later comes from the operation under test.
        song.unsaved = 0;
        bridge.ClearCalls();
    }

    // Takes the first argument of each recorded panel call, in call order. The record grows until
    // ClearCalls, so a test with several operations has to clear it between them.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& call : bridge.CallsTo("ShowMessagePanel"))
            texts.push_back(call.args.at(0));
        return texts;
    }

    // The relayout zeroes the timing maximum first.
    void ArmRelayoutProbe() { song.timing.timingMaximum = -1; }
    // Reads the sentinel -1 set by ArmRelayoutProbe: a relayout zeroes the maximum and then only
    // raises it, so another value means one has run. The probe has to be armed after Score and
    // again before each operation that is checked.
    bool Relaidout() const { return song.timing.timingMaximum != -1; }

    // Appends an item of a kind directly, without a script, and records it in items as well, so
    // that positions keep matching the chain.
    StaffItem* AddKind(int kind, int code)
    {
        StaffItem* item = staff->CreateItem(kind, code, 0);
        staff->AppendItem(item);
        items.push_back(item);
        return item;
    }
};

} // namespace

// Runs the codes through one table. The answer and the relayout must agree: a true answer comes
// with a relayout and a false one without.
TEST_F(StaffSelectedItems, EveryCodeAnswersAndSpeaksAsItShould)
{
    // Each row: a staff, what is selected, the code and value, the answer
    // and the one message shown (empty for none).
    struct Row {
        int16_t code;
        // The meaning depends on the code: a step, a pitch, a set of bits or packed bytes. For a
        // tuplet, 770 is 3 * 256 + 2, three in the time of two.
        int32_t value;
        const char* script;
        std::vector<int> selected;
        bool result;
        const char* message;
    };
    // Several false rows are not refusals: beams (9) and ties (10) answer false even when they do
    // their work. Code 11 shows both sides of a message: with equal pitches the slur is made and a
    // hint is shown, with one note it is refused and the message says why.
    const Row rows[] = {
        {0, 1, "clef key 4/4 q q", {3}, false, ""},
        {1, 2, "clef key 4/4 q q", {3}, true, ""},
        {2, 1, "clef key 4/4 q q", {3}, true, ""},
        {2, 1, "clef key 4/4 -q q", {3}, false, ""},  // rests move without counting
        {2, 0, "clef key 4/4 q q", {3}, false, ""},
        {2, 188, "clef key 4/4 q q", {3}, true, ""},
        {3, 3, "clef key 4/4 q q", {3}, true, ""},
        {3, 2, "clef key 4/4 q q", {3}, true, ""},
        {4, 1, "clef key 4/4 q q", {0}, true, ""},
        {5, 1, "clef key 4/4 q q", {1}, true, ""},
        {6, 1, "clef key 4/4 q q", {2}, true, ""},
        {7, 163, "clef key 4/4 q | q", {4}, true, ""},
        {8, 16, "clef key 4/4 q q", {3}, true, ""},
        {9, 1, "clef key 4/4 e e", {3, 4}, false, ""},
        {9, 0, "clef key 4/4 e e", {3, 4}, false, ""},
        {10, 1, "clef key 4/4 q@180 q@180", {3, 4}, false, ""},
        {10, 0, "clef key 4/4 q@180 q@180", {3, 4}, false, ""},
        {11, 1, "clef key 4/4 q@180 q@188", {3, 4}, true, ""},
        {11, 1, "clef key 4/4 q@180 q@180", {3, 4}, true, "Those are the same pitch - you might want a tie rather than a slur?"},
        {11, 1, "clef key 4/4 q q", {3}, false, "You need to select more than one note!"},
        {12, 1, "clef key 4/4 q q", {3}, false, ""},
        {13, 770, "clef key 4/4 e e e", {3, 4, 5}, true, ""},
        {13, 770, "clef key 4/4 e e", {3, 4}, false, "Those items don't add up to the needed value for this grouping."},
        {14, 256, "clef key 4/4 q q", {3}, true, ""},
        {15, 8, "clef key 4/4 q q", {3}, true, ""},
        {16, 1, "clef key 4/4 e q", {3}, true, ""},
        {17, 1, "clef key 4/4 e q", {3}, true, ""},
        {18, 1, "clef key 4/4 -q q", {3}, true, ""},
        {19, 1, "clef key 4/4 -q q", {3}, true, ""},
        {22, 1, "clef key 4/4 q q", {3}, false, ""},
        {-1, 1, "clef key 4/4 q q", {3}, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("code " + std::to_string(row.code) + " value " + std::to_string(row.value) + " on " + row.script);
        Score(row.script, row.selected);
        // Armed after Score, since building the staff could itself touch the timing maximum.
        ArmRelayoutProbe();
        const std::string before = Describe(*staff);
        EXPECT_EQ(staff->ModifySelectedItems(row.code, row.value), row.result);
        EXPECT_EQ(Relaidout(), row.result);
        const std::vector<std::string> messages = Messages();
        // Tests the first character: an empty string stands for no message at all, not for a panel
        // with empty text.
        if (*row.message) {
            EXPECT_EQ(messages, std::vector<std::string>{row.message});
        } else {
            // The streamed front() is evaluated only when the expectation fails, that is when
            // there is at least one message, so it is not called on an empty vector.
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
        EXPECT_EQ(ChainFault(*staff), "");
        // Checked in one direction only. A false answer can still leave an edit to save, as when a
        // rest moves or a beam is set.
        if (row.result) {
            EXPECT_EQ(song.unsaved, 1);
        }
    }
}

// Runs codes 0 to 21 with value 1 on an unselected staff. Both the generation counter and the
// unsaved mark must stay put, so a false answer here means that nothing was touched.
TEST_F(StaffSelectedItems, NothingHappensWithoutASelection)
{
    Score("clef key 4/4 q q", {});
    const uint64_t generation = staff->generation;
    for (int16_t code = 0; code <= 21; ++code)
        EXPECT_FALSE(staff->ModifySelectedItems(code, 1)) << code;
    EXPECT_EQ(staff->generation, generation);
    EXPECT_EQ(song.unsaved, 0);
}

// Tool numbers map to item codes by kind and in steps of two for each family: symbols take 723 to
// 128 and 724 to 129, directions take 722 to 139. Code 21 acts on symbols and code 20 on
// directions.
TEST_F(StaffSelectedItems, SymbolsAndDirectionsTakeTheTypeOfTheirTool)
{
    struct Row {
        int kind;
        int32_t tool;
        int16_t code;
        bool result;
        int16_t itemCode; // after; the starting code is 128 for symbols, 138 for directions
    };
    const Row rows[] = {
        {kStaffItemSymbol, 721, 21, false, 128},  // 721 is a direction's tool
        {kStaffItemSymbol, 723, 21, true, 128},
        {kStaffItemSymbol, 724, 21, true, 129},
        {kStaffItemSymbol, 743, 21, true, 255},
        {kStaffItemPerformanceDirection, 722, 20, true, 139},
        {kStaffItemPerformanceDirection, 732, 20, true, 207},
        {kStaffItemPerformanceDirection, 999, 20, true, 138}, // unknown tool: left alone, still a change
        {kStaffItemPerformanceDirection, 723, 21, false, 138}, // the symbol code passes directions by
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.code) + " with " + std::to_string(row.tool));
        Score("clef key 4/4 q", {});
        // The starting codes are valid ones for their kind, so a row that expects 128 or 138
        // afterwards shows an item left as it was, or, for tool 723, set to the same code again.
        StaffItem* item = AddKind(row.kind, row.kind == kStaffItemSymbol ? 128 : 138);
        item->SetItemType(static_cast<uint16_t>(row.kind == kStaffItemSymbol ? 128 : 138));
        item->Select();
        EXPECT_EQ(staff->ModifySelectedItems(row.code, row.tool), row.result);
        EXPECT_EQ(item->itemCode, row.itemCode);
    }
}

// Values 1 to 5 are natural, sharp, flat, double sharp and double flat, giving 203, 204, 202, 205
// and 201 from F. Value 0 takes what the key gives the letter, here the sharp, so it lands on 204
// like value 2.
TEST_F(StaffSelectedItems, AnAccidentalFromTheKeyMakesFSharpInG)
{
    struct Row {
        int32_t value;
        int pitchAfter;
    };
    // In G major the key's accidental of F is the sharp.
    const Row rows[] = {{0, kFSharp4}, {1, kF4}, {2, kFSharp4}, {3, kF4 - 1}, {4, kF4 + 2}, {5, kF4 - 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        Score("clef key 4/4 q@203", {});
        const KeyDefinition gMajor{1, 1, 0, 0};
        // The key is set on the key item and on the staff, so that the two agree whichever one the
        // operation reads.
        items[1]->SetKey(gMajor);
        staff->key = gMajor;
        // Set beforehand so that the later check sees the flag being removed, rather than one that
        // was never there.
        items[3]->flags |= kItemShowAccidental;
        items[3]->SelectChord();
        const uint64_t generation = staff->generation;
        EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetAccidental, row.value));
        EXPECT_EQ(items[3]->GetPitch(), row.pitchAfter);
        EXPECT_EQ(items[3]->flags & kItemShowAccidental, 0u) << "the forced accidental goes";
        EXPECT_GT(staff->generation, generation);
        EXPECT_EQ(song.unsaved, 1);
    }
}

// The spelling table has one entry per semitone and holds the pitch code less 162. F sharp is 204,
// so entry 10 becomes 42; F flat is 202 and sounds as E, so entry 8 becomes 40.
TEST_F(StaffSelectedItems, TheKeySpellingFollowsTheNewAccidental)
{
    // Without a song nothing lays the staff out afterwards, which would
    // build the spelling from the key again.
    struct Row {
        int32_t value;
        int pitchAfter;
        int semitone; // 1 A ... 12 G sharp
    };
    const Row rows[] = {{2, kFSharp4, 10}, {3, kF4 - 1, 8}, {4, kF4 + 2, 11}, {5, kF4 - 2, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // Built without a song, so the fixture's staff and its Score helper are not used here, and
        // the script is written straight onto this staff.
        Staff alone(nullptr);
        const std::vector<StaffItem*> written = TestSupport::WriteScore(alone, "clef key 4/4 q@203");
        written[3]->SelectChord();
        EXPECT_TRUE(alone.ModifySelectedItems(Staff::kSetAccidental, row.value));
        EXPECT_EQ(written[3]->GetPitch(), row.pitchAfter);
        EXPECT_EQ(alone.keySpelling[row.semitone], row.pitchAfter - 162);
    }
}

// Value 1 is a step upward, not pitch code 1: middle C at 180 goes to D at 188. A selection with a
// note in it leaves its rests where they are.
TEST_F(StaffSelectedItems, MovingAPitchMovesNotesBeforeRests)
{
    // Only rests selected: they move. Notes and rests: only the notes.
    Score("clef key 4/4 -q -q q@180", {3, 4});
    auto* rest = static_cast<StaffItemRest*>(items[3]);
    const int16_t restY = rest->yOffset;
    // False although both rests move: the answer counts notes, so a caller cannot read it as
    // "nothing changed". The unsaved mark is what tells of the edit.
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kMovePitch, 1));
    EXPECT_NE(rest->yOffset, restY);
    EXPECT_EQ(song.unsaved, 1) << "a rest moved is still an edit";

    Score("clef key 4/4 -q q@180", {3, 4});
    // The step works from the staff position, and nothing has been drawn in this test, so the
    // position is computed by hand first.
    items[4]->ComputeStaffPosition(); // drawing gives a note its staff position
    rest = static_cast<StaffItemRest*>(items[3]);
    const int16_t kept = rest->yOffset;
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kMovePitch, 1));
    EXPECT_EQ(rest->yOffset, kept);
    EXPECT_EQ(items[4]->GetPitch(), 188);

    // Any other value is the new pitch; the note is deselected.
    Score("clef key 4/4 q@180 q@180", {3});
    // 196 is taken as the pitch itself and replaces 180. The second note has the same starting
    // pitch but is not selected, so it shows that the change stays with the selection.
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kMovePitch, kE4));
    EXPECT_EQ(items[3]->GetPitch(), kE4);
    EXPECT_EQ(items[3]->flags & kItemSelected, 0u);
    EXPECT_EQ(items[4]->GetPitch(), 180);
}

// Value 3 makes the item one step shorter, 2 one step longer, and 1 gives it the staff's current
// type. Notes and rests follow the same rule and stay notes or rests.
TEST_F(StaffSelectedItems, NoteValuesStepAndFollowTheCurrentType)
{
    struct Row {
        const char* script;
        int32_t value;
        uint32_t currentType;
        const char* after;
    };
    // In the current type, 32 + 2 gives a half and 32 + 4 an eighth, and adding 0x2000 gives the
    // dot. Type 0 means that no tool is chosen, which leaves the quarter alone.
    const Row rows[] = {
        {"clef key 4/4 q q", 3, 0, "clef key 4/4 e q"},
        {"clef key 4/4 q q", 2, 0, "clef key 4/4 h q"},
        {"clef key 4/4 w q", 2, 0, "clef key 4/4 w q"},   // the whole note is as long as it goes
        {"clef key 4/4 -q q", 3, 0, "clef key 4/4 -e q"},
        {"clef key 4/4 q. q", 3, 0, "clef key 4/4 e. q"}, // the dot stays
        {"clef key 4/4 q q", 1, 32 + 2, "clef key 4/4 h q"},
        {"clef key 4/4 q q", 1, 32 + 4 + 0x2000, "clef key 4/4 e. q"},
        {"clef key 4/4 -q q", 1, 32 + 2, "clef key 4/4 -h q"},
        {"clef key 4/4 q q", 1, 0, "clef key 4/4 q q"},   // no current type: nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.script) + " value " + std::to_string(row.value));
        Score(row.script, {3});
        // Set for each row, also for the stepping rows that pass 0, because Score does not clear
        // the type left by the row before.
        staff->currentItemType = row.currentType;
        staff->ModifySelectedItems(Staff::kSetNoteValue, row.value);
        EXPECT_EQ(Describe(*staff), row.after);
    }
}

// A quarter has no flag to join to a beam, so lengthening the first eighth must also clear its
// beam marks; changing the value alone would leave a beamed quarter.
TEST_F(StaffSelectedItems, ALongerValueTakesABeamedEighthOutOfItsBeam)
{
    Score("clef key 4/4 e e", {3});
    // The beam is set mark by mark instead of through kBeam, so this test does not depend on the
    // beaming operation.
    items[3]->SetBeamStart(1, true);
    items[4]->SetBeamEnd(1, true);
    ASSERT_TRUE(items[3]->IsBeamed());
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetNoteValue, 2));
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q e");
    EXPECT_FALSE(items[3]->IsBeamed());
}

// Changes to and from a whole-measure rest take effect but answer false, so the test reads the
// item's code and measure count to see them.
TEST_F(StaffSelectedItems, WholeMeasureRestsNeitherCountNorStayShort)
{
    Score("clef key 4/4 -q q", {3});
    // With this type as the tool, value 1 turns the quarter rest into a whole-measure rest, and
    // its measure count reads 2 afterwards.
    staff->currentItemType = kRestCodeMultiMeasure;
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kSetNoteValue, 1));
    EXPECT_EQ(items[3]->GetRestMeasureCount(), 2);
    EXPECT_EQ(items[3]->itemCode, kRestCodeMultiMeasure);
    // Back from a whole-measure rest to the type of the tool.
    staff->currentItemType = 32 + 4;
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kSetNoteValue, 1));
    EXPECT_EQ(Describe(*staff), "clef key 4/4 -e q");
    // Stepping has no meaning for a whole-measure rest.
    items[3]->SetMeasureCount(3);
    // Both directions leave the item's code as it is. A rest that lasts whole measures has no
    // shorter or longer neighbour among the note values.
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kSetNoteValue, 3));
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kSetNoteValue, 2));
    EXPECT_EQ(items[3]->itemCode, kRestCodeMultiMeasure);
}

// Beaming changes marks on the notes but no widths that need a new layout, so it asks for a
// redraw, answers false and still marks the song unsaved.
TEST_F(StaffSelectedItems, BeamingMarksTheRunAndAnswersFalse)
{
    Score("clef key 4/4 e e e e q", {3, 4, 5, 6});
    ArmRelayoutProbe();
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kBeam, 1));
    EXPECT_FALSE(Relaidout());
    EXPECT_TRUE(Called("NotationViewRequestRedraw"));
    for (int i = 3; i <= 6; ++i)
        EXPECT_TRUE(items[static_cast<size_t>(i)]->IsBeamed()) << i;
    // The outer notes carry the start and end flags, while the notes between them only count as
    // beamed. The unselected quarter after the run stays out.
    EXPECT_TRUE(items[3]->flags & kItemBeamStart);
    EXPECT_TRUE(items[3]->IsBeamBegin(4));
    EXPECT_TRUE(items[6]->flags & kItemBeamEnd);
    EXPECT_TRUE(items[6]->IsBeamEnd(4));
    EXPECT_FALSE(items[7]->IsBeamed());
    EXPECT_EQ(song.unsaved, 1) << "the beam is an edit to save";

    // Unbeaming undoes it, again without a relayout or a redraw.
    bridge.ClearCalls();
    // Armed again so that this check stands by itself and does not rest on the state left by the
    // beaming step.
    ArmRelayoutProbe();
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kBeam, 0));
    EXPECT_FALSE(Relaidout());
    // Holds only because the calls were cleared after beaming; that step's redraw request would
    // otherwise still be on record.
    EXPECT_FALSE(Called("NotationViewRequestRedraw"));
    for (int i = 3; i <= 6; ++i)
        EXPECT_FALSE(items[static_cast<size_t>(i)]->IsBeamed()) << i;
}

// The beam covers the first unbroken run. In "e e q e e" the quarter ends it after items 3 and 4,
// and the two eighths behind it, though selected, do not start a second beam. An unselected eighth
// between selected ones ends the run in the same way.
TEST_F(StaffSelectedItems, ABeamStopsAtANoteWithoutAFlagOrAGapInTheSelection)
{
    struct Row {
        const char* script;
        std::vector<int> selected;
        std::vector<int> beamed;
    };
    const Row rows[] = {
        {"clef key 4/4 e e q e e", {3, 4, 5, 6, 7}, {3, 4}},
        {"clef key 4/4 e e e e", {3, 4, 6}, {3, 4}},
        {"clef key 4/4 e q", {3, 4}, {}}, // one note makes no beam
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        Score(row.script, row.selected);
        staff->ModifySelectedItems(Staff::kBeam, 1);
        // Starts at 3 to pass the clef, key and meter, and checks unselected and unflagged notes
        // as well, so a beam that runs too far is caught.
        for (size_t i = 3; i < items.size(); ++i) {
            const bool expected = std::find(row.beamed.begin(), row.beamed.end(), static_cast<int>(i)) != row.beamed.end();
            EXPECT_EQ(items[i]->IsBeamed(), expected) << i;
        }
    }
}

// The answer is false whether or not a tie is made, so the tie flags and the messages decide. With
// warnings off a mismatch is still refused, only silently.
TEST_F(StaffSelectedItems, TiesJoinEqualPitchesAndWarnOnlyWhenAsked)
{
    struct Row {
        const char* what;
        const char* script;
        bool warnings;
        bool tied;
        std::vector<std::string> messages;
    };
    // In the fourth row 204 and 210 sound alike but are different codes: they are not tied, and no
    // warning is shown even with warnings on.
    const Row rows[] = {
        {"equal pitches", "clef key 4/4 q@180 q@180", true, true, {}},
        {"different pitches, warnings on", "clef key 4/4 q@180 q@188", true, false, {"Tied notes must be the same pitch."}},
        {"different pitches, warnings off", "clef key 4/4 q@180 q@188", false, false, {}},
        {"two spellings of one key", "clef key 4/4 q@204 q@210", true, false, {}},
        {"a rest between, warnings on", "clef key 4/4 q@180 -q q@180", true, false, {"Tied notes cannot be separated by a rest"}},
        {"a rest between, warnings off", "clef key 4/4 q@180 -q q@180", false, false, {}},
    };
    // Scripts write pitches as digits and cannot use the constants, so this stops the build if the
    // constants move away from the 204 and 210 in the table.
    static_assert(kFSharp4 == 204 && kGFlat4 == 210);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Score(row.script, {});
        for (size_t i = 3; i < items.size(); ++i)
            items[i]->SelectChord();
        song.selection.showTieWarnings = row.warnings ? 1 : 0;
        EXPECT_FALSE(staff->ModifySelectedItems(Staff::kTie, 1));
        // The first note must be tied forward and the last backward. A tie with just one of its
        // ends would fail one of these two checks.
        EXPECT_EQ(items[3]->IsTiedForward(), row.tied);
        EXPECT_EQ(items.back()->IsTiedBackward(), row.tied);
        EXPECT_EQ(Messages(), row.messages);
    }
    song.selection.showTieWarnings = 1;
}

// The first mismatch does not end the pass. Item 4 differs from item 3, and from there each later
// note speaks too: items 4, 5 and 6 give three messages.
TEST_F(StaffSelectedItems, AMismatchIsToldAfterEveryLaterNote)
{
    Score("clef key 4/4 q@180 q@188 q@188 q@188", {3, 4, 5, 6});
    song.selection.showTieWarnings = 1;
    staff->ModifySelectedItems(Staff::kTie, 1);
    EXPECT_EQ(Messages().size(), 3u);
    // The notes of one pitch after the mismatch are still tied.
    EXPECT_TRUE(items[4]->IsTiedForward());
    EXPECT_TRUE(items[6]->IsTiedBackward());
}

// Value 0 removes a mark of the code's own sort. If the notes carry the other mark instead, the
// operation says so and leaves that mark in place.
TEST_F(StaffSelectedItems, UntyingAndUnslurringTellTheOtherMarkApart)
{
    // Untie on slurred notes.
    Score("clef key 4/4 q@180 q@188 q@196", {3, 4, 5});
    // A slur answers true when made, so the answer itself can guard the steps that follow.
    ASSERT_TRUE(staff->ModifySelectedItems(Staff::kSlur, 1));
    bridge.ClearCalls();
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kTie, 0));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Those notes are slurred, not tied."});

    // Unslur on tied notes.
    Score("clef key 4/4 q@180 q@180", {3, 4});
    staff->ModifySelectedItems(Staff::kTie, 1);
    // The tie answers false even when it succeeds, so the flag is asserted here before the unslur
    // is tried.
    ASSERT_TRUE(items[3]->IsTiedForward());
    bridge.ClearCalls();
    staff->ModifySelectedItems(Staff::kSlur, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Those notes are tied, not slurred - use the untie button instead."});
    // Untying then takes the tie away.
    staff->ModifySelectedItems(Staff::kTie, 0);
    // Both ends are checked, since a tie is stored on the two notes and clearing one alone would
    // leave half of it behind.
    EXPECT_FALSE(items[3]->IsTiedForward());
    EXPECT_FALSE(items[4]->IsTiedBackward());
}

// The three selected notes get start, middle and end in score order. The fourth is unselected and
// must carry none of the slur flags, so the slur may not run on to it.
TEST_F(StaffSelectedItems, ASlurRunsFromTheFirstToTheLastSelectedNote)
{
    Score("clef key 4/4 q@180 q@188 q@196 q@203", {3, 4, 5});
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSlur, 1));
    EXPECT_TRUE(items[3]->flags & kItemSlurStart);
    EXPECT_TRUE(items[4]->IsSlurMiddle());
    EXPECT_TRUE(items[5]->flags & kItemSlurEnd);
    EXPECT_EQ(items[6]->flags & (kItemSlurStart | kItemSlurContinue | kItemSlurEnd), 0u);
    // A single note keeps no half of a slur.
    Score("clef key 4/4 q q", {3});
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kSlur, 1));
    EXPECT_EQ(items[3]->flags & (kItemSlurStart | kItemSlurContinue | kItemSlurEnd), 0u);
}

// The value packs the count in the high byte and the time it fills in the low byte: 770 is (3 <<
// 8) | 2. An eighth of 7560 ticks then lasts 7560 * 2 / 3 = 5040, and three of them make the
// quarter's 15120.
TEST_F(StaffSelectedItems, ThreeEighthsInTheTimeOfTwoMakeATriplet)
{
    Score("clef key 4/4 e e e q", {3, 4, 5});
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetTuplet, 770));
    EXPECT_NE(items[3]->GetTupletObject(), nullptr);
    EXPECT_TRUE(items[3]->flags & kItemTupletFirst);
    EXPECT_TRUE(items[5]->flags & kItemTupletLast);
    // The ratio is read from each of the three notes, not just from the flagged first and last,
    // since each one's duration is scaled by it.
    for (int i = 3; i <= 5; ++i) {
        RhythmWord ratio;
        items[static_cast<size_t>(i)]->GetTupletRatio(&ratio);
        EXPECT_EQ(ratio, (RhythmWord{3, 2})) << i;
    }
    // Three triplet eighths last one quarter.
    EXPECT_EQ(items[3]->GetDurationTicks() * 3, kTicksPerQuarter);

    // Value 0 takes the triplet away again.
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetTuplet, 0));
    EXPECT_EQ(items[3]->GetTupletObject(), nullptr);
    EXPECT_EQ(items[3]->flags & (kItemTupletFirst | kItemTupletLast), 0u);
    EXPECT_EQ(items[5]->flags & kItemTupletLast, 0u);
    // Half a quarter again: removing the tuplet must restore the plain length as well as drop the
    // object and the flags.
    EXPECT_EQ(items[3]->GetDurationTicks(), kTicksPerQuarter / 2);
}

// Three eighths take 22680 ticks and as a triplet 15120, so 7560 are freed and an eighth rest
// follows. Five sixteenths of 3780 in the time of four free one sixteenth. Without that rest the
// later notes would move forward and the measure would fall short.
TEST_F(StaffSelectedItems, ATupletLeavesItsMeasureItsLengthAndTheMusicAfterItsBeats)
{
    // 60480 ticks to a 4/4 measure; the time a tuplet frees follows it as rests.
    struct Case {
        const char* what;
        const char* script;
        std::vector<int> selected;
        int32_t value;
        // The score text shows written values, so a triplet eighth is still "e" and only the added
        // rest is visible. The tick sums below show that the notes were really shortened.
        const char* expected;
        std::vector<int32_t> measures; // ticks between the bar lines
        const char* message;           // nullptr: none
    } cases[] = {
        {"three eighths in the time of two", "clef key 4/4 e e e e e e e e | q q q q |", {3, 4, 5}, 770,
         "clef key 4/4 e e e -e e e e e e | q q q q |", {60480, 60480}, nullptr},
        {"three eighths from the second", "clef key 4/4 e e e e e e e e | q q q q |", {4, 5, 6}, 770,
         "clef key 4/4 e e e e -e e e e e | q q q q |", {60480, 60480}, nullptr},
        {"three quarters in the time of two", "clef key 4/4 q q q q |", {3, 4, 5}, 770,
         "clef key 4/4 q q q -q q |", {60480}, nullptr},
        {"five sixteenths in the time of four", "clef key 4/4 s s s s s s s s s s s s s s s s |", {3, 4, 5, 6, 7},
         (5 << 8) | 4, "clef key 4/4 s s s s s -s s s s s s s s s s s s |", {60480}, nullptr},
        {"two eighths do not make a triplet", "clef key 4/4 e e e e e e e e |", {3, 4}, 770,
         "clef key 4/4 e e e e e e e e |", {60480}, "Those items don't add up to the needed value for this grouping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score(c.script, c.selected);
        // A row with a message is a refused one, so the expected answer follows from the message
        // and needs no field of its own.
        EXPECT_EQ(staff->ModifySelectedItems(Staff::kSetTuplet, c.value), c.message == nullptr);
        EXPECT_EQ(Describe(*staff), c.expected);
        std::vector<int32_t> measures;
        // Adds notes and rests and stores the sum at each bar line. Music after the last bar line
        // would not be recorded, which is why the scripts end with one.
        int32_t sum = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (IsNoteOrRestKind(item->kind))
                sum += item->GetDurationTicks();
            if (item->kind == kStaffItemBar) {
                measures.push_back(sum);
                sum = 0;
            }
        }
        EXPECT_EQ(measures, c.measures);
        EXPECT_EQ(Messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    }

    // While notes are entered as triplets, the freed time is still a plain eighth rest.
    Score("clef key 4/4 e e e e e e e e | q q q q |", {3, 4, 5});
    // This ratio belongs to note entry. Were the filling rest to take it, it would last 5040 ticks
    // instead of 7560 and the measure would be short.
    song.input.entryTupletRatio = RhythmWord{3, 2};
    ASSERT_TRUE(staff->ModifySelectedItems(Staff::kSetTuplet, 770));
    song.input.entryTupletRatio = RhythmWord{};
    // Asserted before the chain is followed: it proves that the item after the third triplet note
    // is the new rest.
    ASSERT_EQ(Describe(*staff), "clef key 4/4 e e e -e e e e e e | q q q q |");
    EXPECT_EQ(items[5]->next->GetDurationTicks(), 7560);

    // Taking the triplet away gives the rest's time back to its notes.
    Score("clef key 4/4 e e e e e e e e | q q q q |", {3, 4, 5});
    ASSERT_TRUE(staff->ModifySelectedItems(Staff::kSetTuplet, 770));
    // The three notes are still selected. They need their 7560 ticks back, so the rest has to go;
    // keeping it would make the measure an eighth too long.
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetTuplet, 0));
    EXPECT_EQ(Describe(*staff), "clef key 4/4 e e e e e e e e | q q q q |");
}

// Value 16 turns stems down and 0 turns them up. A quarter and an eighth are used so that notes
// with and without a flag are covered.
TEST_F(StaffSelectedItems, StemsTurnAsAskedAndStayTurned)
{
    Score("clef key 4/4 q@180 e@180", {3, 4});
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetStemDirection, 16));
    for (int i : {3, 4}) {
        EXPECT_TRUE(items[static_cast<size_t>(i)]->IsStemDown());
        // Besides the direction, each note records that it is to be kept, so the turn is stored as
        // a choice and not only as the current drawing.
        EXPECT_TRUE(items[static_cast<size_t>(i)]->flags & kItemKeepStemDirection);
        EXPECT_TRUE(items[static_cast<size_t>(i)]->flags & kItemOwnStem);
    }
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetStemDirection, 0));
    EXPECT_FALSE(items[3]->IsStemDown());
    EXPECT_FALSE(items[4]->IsStemDown());
}

// The signs and the bar line are selected together, and each code changes just the kind it is
// meant for. Clef, key and meter values are packed bytes that unpack into the fields of their
// definitions.
TEST_F(StaffSelectedItems, SignsBarLinesArticulationsGraceAndTranspose)
{
    Score("clef key 4/4 q@180 | q@180", {0, 1, 2, 4});
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetClef, (kClefBass << 8) | 2));
    ClefDefinition clef;
    items[0]->GetClef(&clef);
    EXPECT_EQ(clef.number, kClefBass);

    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetKey, (1 << 8) | 2));
    KeyDefinition key;
    items[1]->GetKey(&key);
    EXPECT_EQ(key, (KeyDefinition{1, 2, 0, 0}));

    // The bytes from high to low fill the meter's four fields in order: 3, 4, 3 and 16.
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetMeter, (3 << 24) | (4 << 16) | (3 << 8) | 16));
    MeterDefinition meter;
    items[2]->GetMeter(&meter);
    EXPECT_EQ(meter, (MeterDefinition{3, 4, 3, 16}));

    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetBarType, 163));
    EXPECT_EQ(items[4]->itemCode, 163);
    EXPECT_EQ(items[4]->GetEndingNumber(), 1);

    Score("clef key 4/4 q@180 q@180", {3});
    // The bits are taken as a whole set and replace the old one: two can be set in one call, and 0
    // clears them.
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetArticulation, 256 | 1024));
    EXPECT_EQ(items[3]->GetArticulationBits(), 256 | 1024);
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kSetArticulation, 0));
    EXPECT_EQ(items[3]->GetArticulationBits(), 0);

    // The value is added to the pitch code, so 180 + 8 gives 188. The second note is not selected
    // and stays at 180.
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kTranspose, 8));
    EXPECT_EQ(items[3]->GetPitch(), 188);
    EXPECT_EQ(items[4]->GetPitch(), 180);

    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kMakeGrace, 1));
    EXPECT_TRUE(items[3]->IsGrace());
    // Grace and cue each have a separate code for clearing, so the value is 1 in both directions
    // and does not switch the mark.
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kClearGrace, 1));
    EXPECT_FALSE(items[3]->IsGrace());
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kMakeCue, 1));
    EXPECT_TRUE(items[3]->flags & kItemCue);
    EXPECT_TRUE(staff->ModifySelectedItems(Staff::kClearCue, 1));
    EXPECT_FALSE(items[3]->flags & kItemCue);
}

// Each row must be refused as a whole: same answer, same score, same generation and no unsaved
// mark. A partly applied value would show in one of these.
TEST_F(StaffSelectedItems, BadValuesAreRefusedAndChangeNothing)
{
    struct Row {
        const char* what;
        int16_t code;
        int32_t value;
    };
    // The transpose rows start from 180: adding 200 gives 380, past the refused 376, and adding
    // -180 gives 0. Accidentals run from 0 to 5, so 6 and -1 lie just outside.
    const Row rows[] = {
        {"tuplet count 0", Staff::kSetTuplet, 0x0002},
        {"tuplet in the time of 0", Staff::kSetTuplet, 0x0300},
        {"negative tuplet", Staff::kSetTuplet, -770},
        {"meter of 0 beats", Staff::kSetMeter, (4 << 24) | (4 << 16) | (0 << 8) | 16},
        {"meter over 3", Staff::kSetMeter, (4 << 24) | (3 << 16) | (4 << 8) | 16},
        {"clef 13", Staff::kSetClef, (13 << 8) | 14},
        {"clef 0", Staff::kSetClef, 14},
        {"key code 16", Staff::kSetKey, (1 << 8) | 16},
        {"key code 33", Staff::kSetKey, (1 << 8) | 33},
        {"pitch 376", Staff::kMovePitch, 376},
        {"pitch -5", Staff::kMovePitch, -5},
        {"an unused pitch slot", Staff::kMovePitch, 162},
        {"accidental 6", Staff::kSetAccidental, 6},
        {"accidental -1", Staff::kSetAccidental, -1},
        {"transpose above the range", Staff::kTranspose, 200},
        {"transpose below the range", Staff::kTranspose, -180},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Everything is selected, so each code finds an item of its kind. A false answer then
        // comes from the value and not from a lack of something to change.
        Score("clef key 4/4 e e e |", {0, 1, 2, 3, 4, 5, 6});
        const uint64_t generation = staff->generation;
        ClefDefinition clef;
        items[0]->GetClef(&clef);
        MeterDefinition meter;
        items[2]->GetMeter(&meter);
        EXPECT_FALSE(staff->ModifySelectedItems(row.code, row.value));
        EXPECT_EQ(Describe(*staff), "clef key 4/4 e e e |");
        EXPECT_EQ(items[3]->GetPitch(), 180);
        EXPECT_EQ(items[3]->GetTupletObject(), nullptr);
        ClefDefinition clefAfter;
        items[0]->GetClef(&clefAfter);
        EXPECT_EQ(clefAfter, clef);
        MeterDefinition meterAfter;
        items[2]->GetMeter(&meterAfter);
        EXPECT_EQ(meterAfter, meter);
        EXPECT_EQ(staff->generation, generation);
        EXPECT_EQ(song.unsaved, 0);
    }
}

// Ties are worked out voice by voice. Two equal pitches would be joined in an ordinary voice, but
// in voice 9 they must be passed over without harm to the chain.
TEST_F(StaffSelectedItems, TiesLeaveVoicesOutsideOneToEightAlone)
{
    Score("clef key 4/4 q@180 q@180", {3, 4});
    // A voice number no setter gives, as a damaged file could hold it.
    AsNote(items[3])->voice = 9;
    AsNote(items[4])->voice = 9;
    // A tie answers false in any case, so the flag and the chain check below carry the weight of
    // this test.
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kTie, 1));
    EXPECT_FALSE(items[3]->IsTiedForward());
    EXPECT_EQ(ChainFault(*staff), "");
}

// Both calls would work in normal mode: an eighth can be made shorter, and three eighths fit a
// triplet. The refusals therefore come from rangeMode alone.
TEST_F(StaffSelectedItems, RangeModeLeavesValuesAndTupletsAlone)
{
    Score("clef key 4/4 e e e", {3, 4, 5});
    staff->rangeMode = 1;
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kSetNoteValue, 3));
    EXPECT_FALSE(staff->ModifySelectedItems(Staff::kSetTuplet, 770));
    EXPECT_EQ(Describe(*staff), "clef key 4/4 e e e");
    EXPECT_EQ(items[3]->GetTupletObject(), nullptr);
    staff->rangeMode = 0;
}

// Items 0 to 2 are passed over because they open the staff. The clef at position 5 comes after
// music and is selected like the notes and the bar line.
TEST_F(StaffSelectedItems, SelectAllPassesTheLeadingSignsOnly)
{
    Score("clef key 4/4 q | clef q", {});
    staff->SelectAll();
    EXPECT_EQ(staff->hasSelection, 1);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ((items[i]->flags & kItemSelected) != 0, i >= 3) << i;
    EXPECT_TRUE(Called("EnableSwipeLeftRecognizer"));

    // With nothing behind the leading signs there is nothing to select, so the flag stays 0 and
    // the swipe recognizer is not enabled.
    Score("clef key 4/4", {});
    staff->SelectAll();
    EXPECT_EQ(staff->hasSelection, 0);
    EXPECT_FALSE(Called("EnableSwipeLeftRecognizer"));
}
