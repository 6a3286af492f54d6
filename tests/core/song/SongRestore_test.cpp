// Beams, tuplets and slurs rebuilt from the flags a file stores, the text
// lookups of the MusicXML writer and importer, the selection tests of the
// beam, slur and tie commands, and the text font of the font panels.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "platform/strings/Utf8.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;

namespace {

// Each test writes a staff from a script, sets by hand the flags or beats that a loaded file would
// supply, runs one staff method and then looks at the items. Script items keep their order in the
// returned vector: the clef is 0, the key 1, the time signature 2, so the first note or rest is 3.
struct Restore : TestSupport::StaffFixture {
    // Clears the selection and the recorded bridge calls after writing, so that a later
    // AnySelected or CountOf reports only what the test itself caused.
    std::vector<StaffItem*> Timed(const std::string& script)
    {
        std::vector<StaffItem*> items = WriteTimed(script);
        staff->DeselectAll();
        bridge.ClearCalls();
        return items;
    }
    TextItem* AddText(int line, int16_t beat, const std::wstring& words)
    {
        auto* text = new TextItem(staff);
        text->line = line;
        text->beatNumber = beat;
        text->SetText(words);
        staff->AppendTextItem(text);
        return text;
    }
    // The inner loop starts at the item itself and then follows its chord, so a selected note
    // inside a chord counts as well.
    bool AnySelected() const
    {
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (member->flags & kItemSelected)
                    return true;
        return false;
    }
};

} // namespace

// The same three eighths are restored twice, with and without the end flag on the last one; only
// the first pass may produce a beam.
TEST_F(Restore, BeamGroupsNeedTheirEndFlag)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 e@180 e@184 e@188 q h");
    // The stored start flag sits on every note of the group, not just on its first, so it cannot
    // show by itself where the group closes.
    for (int i : {3, 4, 5})
        items[static_cast<size_t>(i)]->flags |= kItemBeamStart;
    items[5]->flags |= kItemBeamEnd;
    staff->RestoreBeams();
    EXPECT_TRUE(items[3]->IsBeamBegin(4));
    EXPECT_TRUE(items[5]->IsBeamEnd(4));
    EXPECT_FALSE(items[6]->IsBeamed());
    EXPECT_FALSE(AnySelected());
    // The restore has to bring this counter back to 0 before it returns.
    EXPECT_EQ(staff->quietMessages, 0);

    // Now note 5 lacks the end flag. The quarter after it does not close the group either, so no
    // beam is made, nothing stays selected and the item chain must still be sound.
    items = Timed("clef key 4/4 e@180 e@184 e@188 q h");
    for (int i : {3, 4, 5})
        items[static_cast<size_t>(i)]->flags |= kItemBeamStart;
    staff->RestoreBeams();
    EXPECT_FALSE(items[3]->IsBeamBegin(4));
    EXPECT_FALSE(items[5]->IsBeamEnd(4));
    EXPECT_FALSE(AnySelected());
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(Restore, TupletsGetObjectsAndEndFlags)
{
    // Two triplets in a row, then a quarter: only the quarter ends the run.
    std::vector<StaffItem*> items = Timed("clef key 4/4 e e e e e e q");
    // Items 3 to 8 are the six eighths; the quarter at 9 keeps its plain rhythm.
    for (size_t i = 3; i <= 8; ++i)
        items[i]->SetTupletRatio(RhythmWord{3, 2});
    items[3]->flags |= kItemTupletFirst;
    items[6]->flags |= kItemTupletFirst;
    items[5]->flags |= kItemTupletLast;   // read from the file: it stays
    staff->RestoreTuplets();
    EXPECT_NE(items[3]->GetTupletObject(), nullptr);
    EXPECT_NE(items[6]->GetTupletObject(), nullptr);
    // Only the note flagged as first carries the tuplet object; the other members have none.
    EXPECT_EQ(items[4]->GetTupletObject(), nullptr);
    std::vector<size_t> ends;
    for (size_t i = 3; i < items.size(); ++i)
        if (items[i]->flags & kItemTupletLast)
            ends.push_back(i);
    // The 5 was set above, while the 8 is added by the restore, because the quarter at 9 is the
    // first item outside the run.
    EXPECT_EQ(ends, (std::vector<size_t>{5, 8}));

    // A triplet that closes the staff gets no end flag.
    items = Timed("clef key 4/4 h e e e");
    // The half note is item 3, so the triplet is 4 to 6 and no item follows that could end the
    // run. The object is still made.
    for (size_t i = 4; i <= 6; ++i)
        items[i]->SetTupletRatio(RhythmWord{3, 2});
    items[4]->flags |= kItemTupletFirst;
    staff->RestoreTuplets();
    EXPECT_NE(items[4]->GetTupletObject(), nullptr);
    for (size_t i = 3; i < items.size(); ++i)
        EXPECT_FALSE(items[i]->flags & kItemTupletLast);
}

TEST_F(Restore, SlurRunsAreSlurredWithoutMessages)
{
    // All numbers are indexes into the script's items. In the second case, for instance, the rest
    // is item 5, so the slur covers 3 and 4 and the end flag stored on 6 is gone afterwards.
    struct Case {
        const char* script;
        std::vector<int> starts;     // notes with the stored slur start
        std::vector<int> ends;       // notes with the stored slur end
        std::vector<int> slurStarts; // afterwards
        std::vector<int> slurEnds;
    };
    const Case cases[] = {
        {"clef key 4/4 q@180 q@184 q@188 q", {3}, {5}, {3}, {5}},
        // A rest ends the run; the end note after it alone makes no slur.
        {"clef key 4/4 q@180 q@184 -q q@188", {3}, {6}, {3}, {4}},
        // A second start closes the first run at the note before it.
        {"clef key 4/4 q@180 q@184 q@188 q@192", {3, 5}, {6}, {3, 5}, {4, 6}},
        // A run still open at the end of the staff gets no slur; its stored
        // start stays as it was read.
        {"clef key 4/4 q@180 q@184 q@188 q@192", {5}, {}, {5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<StaffItem*> items = Timed(c.script);
        for (int i : c.starts)
            items[static_cast<size_t>(i)]->flags |= kItemSlurStart;
        for (int i : c.ends)
            items[static_cast<size_t>(i)]->flags |= kItemSlurEnd;
        staff->RestoreSlurs();
        std::vector<int> starts;
        std::vector<int> ends;
        // The scan covers the whole staff, so a stored flag left behind on the wrong note fails
        // the comparison too.
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->flags & kItemSlurStart)
                starts.push_back(static_cast<int>(i));
            if (items[i]->flags & kItemSlurEnd)
                ends.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(starts, c.slurStarts);
        EXPECT_EQ(ends, c.slurEnds);
        EXPECT_FALSE(AnySelected());
        EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 0u);
        EXPECT_EQ(staff->quietMessages, 0);
    }
    // Outside a restore the slur command still says why one note makes no slur.
    std::vector<StaffItem*> items = Timed("clef key 4/4 q@180 q@184");
    // A single selected note leaves the slur command nothing to join. The one message expected
    // also shows that the restores run above on this staff did not leave messages switched off.
    items[3]->Select();
    staff->ModifySelectedItems(Staff::kSlur, 1);
    EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 1u);
}

// Each lookup twice: walking the texts, and through the writer's index of
// the texts by beat, which must give the same answers.
TEST_F(Restore, TheWriterFindsEachTextOnce)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q q q q");
    // Beat 2 holds two free texts and one lyric, and only the free ones may be found, in the order
    // they were added.
    TextItem* first = AddText(0, 2, L"one");
    AddText(1, 2, L"la");
    TextItem* second = AddText(0, 2, L"two");
    AddText(0, 3, L"other");
    TextItem* third = AddText(0, -4, L"three");
    items[4]->beatNumber = 2;

    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "walked");
        staff->ClearTextItemWrittenMarks();
        // The index is built while both texts are still unmarked, so the lookup has to check
        // writtenMark at each call; otherwise the first text would come back again and again.
        const Staff::TextsByBeat index = staff->IndexTextsByBeat();
        const auto find = [&](StaffItem* item) {
            return indexed ? staff->FindTextAtBeat(item, index) : staff->FindTextAtBeat(item);
        };
        std::vector<TextItem*> found;
        while (TextItem* text = find(items[4])) {
            found.push_back(text);
            text->writtenMark = 1;
            // The loop ends only when marked texts are skipped. Five texts exist, so a longer
            // result means one was returned twice, and the assertion stops an endless loop.
            ASSERT_LE(found.size(), 5u);
        }
        EXPECT_EQ(found, (std::vector<TextItem*>{first, second}));

        // Negative beat numbers read, and are stored, as 0.
        items[3]->beatNumber = -1;
        // The note's -1 and the text's -4 both read as 0 and therefore match. The lookup writes
        // that 0 back into both objects, so in the second pass the text already starts at 0.
        EXPECT_EQ(find(items[3]), third);
        EXPECT_EQ(items[3]->beatNumber, 0);
        EXPECT_EQ(third->beatNumber, 0);
        items[5]->beatNumber = 9;
        EXPECT_EQ(find(items[5]), nullptr) << "no text at the beat";
        EXPECT_EQ(find(nullptr), nullptr);
    }

    staff->ClearTextItemWrittenMarks();
    for (TextItem* text = staff->firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        EXPECT_EQ(text->writtenMark, 0);
    EXPECT_EQ(staff->FindTextAtBeat(items[4]), first);
}

TEST_F(Restore, TheLastUnwrittenSyllableOfALine)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q q");
    items[3]->beatNumber = 1;
    TextItem* early = AddText(1, 1, L"a");
    TextItem* later = AddText(1, 1, L"b");
    TextItem* otherLine = AddText(2, 1, L"c");
    AddText(0, 1, L"free");
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "walked");
        // Undoes the mark set at the end of the first pass, so both ways of searching start from
        // the same state.
        later->writtenMark = 0;
        const Staff::TextsByBeat index = staff->IndexTextsByBeat();
        const auto find = [&](StaffItem* item, int line) {
            return indexed ? staff->FindLyricAtBeat(item, line, index) : staff->FindLyricAtBeat(item, line);
        };
        EXPECT_EQ(find(items[3], 1), later);
        EXPECT_EQ(find(items[3], 2), otherLine);
        EXPECT_EQ(find(items[3], 3), nullptr);
        items[4]->beatNumber = 9;
        EXPECT_EQ(find(items[4], 1), nullptr) << "no syllable at the beat";
        later->writtenMark = 1;
        EXPECT_EQ(find(items[3], 1), early);
    }
}

TEST_F(Restore, ImportedTextsAndPartNames)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q q q");
    staff->SetPartName(L"Flute");
    EXPECT_EQ(staff->partName, L"Flute");

    auto* text = new TextItem(staff);
    text->SetText(L"rit.");
    // The text gets only a time, taken from the second quarter; anchoring must find the note at
    // that time and copy its beat. The unusual beat 7 shows that the number came from the note.
    text->anchorTime = items[4]->GetTime();
    staff->SetFirstTextItem(text);
    EXPECT_EQ(staff->firstTextItem, text);
    items[4]->beatNumber = 7;
    staff->AnchorTextItemsToNotes();
    EXPECT_EQ(text->beatNumber, 7);
}

TEST_F(Restore, TheInstrumentNameFitsItsField)
{
    staff->instrument = 41;
    uint16_t name[64];
    // Filling the buffer with a nonzero value makes a missing terminator visible in the last
    // check.
    std::fill(std::begin(name), std::end(name), 0xAAAA);
    staff->GetInstrumentNameUniStr(name);
    const std::wstring expected = GetLocalizedListString(113, 41);
    ASSERT_FALSE(expected.empty());
    // The field holds 63 characters and a terminating 0. A name of 10 characters has its 0 at
    // index 10, and one of 80 is cut so that the 0 lands at index 63.
    EXPECT_EQ(UniStrToWString(name, 64), expected.substr(0, 63));
    EXPECT_EQ(name[std::min<size_t>(expected.size(), 63)], 0);
}

TEST_F(Restore, SelectedNoteTests)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q q q q q");
    EXPECT_FALSE(staff->HasSelectedTiedNote());   // nothing selected
    items[3]->flags |= kItemTiedForward;
    items[5]->flags |= kItemTiedForward;
    // Notes 3 and 5 are tied forward, but 4 and 6 are selected. Note 4 follows a tied note, yet it
    // does not count, since the test looks at the selected note's own forward flag.
    items[4]->Select();
    items[6]->Select();
    EXPECT_FALSE(staff->HasSelectedTiedNote());
    EXPECT_FALSE(staff->HasSelectedBeamedNote());
    EXPECT_FALSE(staff->HasSelectedSlurMiddleNote());
    items[5]->Select();
    EXPECT_TRUE(staff->HasSelectedTiedNote());

    items[7]->flags |= kItemBeamStart;
    EXPECT_FALSE(staff->HasSelectedBeamedNote());
    items[7]->Select();
    EXPECT_TRUE(staff->HasSelectedBeamedNote());

    // Note 6 is still selected from above. The continue flag alone makes it a middle note; adding
    // the start flag makes it the beginning of a slur, so it no longer counts.
    items[6]->flags |= kItemSlurContinue;
    EXPECT_TRUE(staff->HasSelectedSlurMiddleNote());
    items[6]->flags |= kItemSlurStart;
    EXPECT_FALSE(staff->HasSelectedSlurMiddleNote());
}

TEST_F(Restore, TextFontsOfTheSelectionOrOfAll)
{
    Timed("clef key 4/4 q q");
    std::vector<TextItem*> texts;
    for (int i = 0; i < 5; ++i)
        texts.push_back(AddText(0, 1, L"t" + std::to_wstring(i)));
    const FontRef before = ItemServices::SystemFont(10);
    staff->textFont = before;
    for (TextItem* text : texts)
        text->font = before;

    // No text selected: the staff's font, and the selection mark stays.
    staff->textSelection = 0;
    EXPECT_EQ(staff->GetSelectedTextFont(), before);
    EXPECT_EQ(staff->textSelection, 0);

    const FontRef marked = ItemServices::SystemFont(14);
    texts[1]->font = marked;
    texts[1]->flags |= kItemSelected;
    texts[3]->flags |= kItemSelected;
    // Texts 1 and 3 are selected with different fonts, and the first one's font is returned. The
    // call also sets textSelection to 1, which SetTextFont relies on below.
    EXPECT_EQ(staff->GetSelectedTextFont(), marked);
    EXPECT_EQ(staff->textSelection, 1);

    // The named font may not be installed, in which case the system font at the same size stands
    // in.
    const FontRef chosen = ItemServices::NamedFont("DejaVu Sans", 18) ? ItemServices::NamedFont("DejaVu Sans", 18)
                                                                       : ItemServices::SystemFont(18);
    bridge.ClearCalls();
    staff->SetTextFont(chosen);
    EXPECT_EQ(staff->textFont, chosen);
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i]->font == chosen, i == 1 || i == 3) << i;
    EXPECT_EQ(texts[1]->fontName, Platform::WideFromUtf8(ItemServices::FontName(chosen)));
    EXPECT_GE(bridge.CountOf("NotationViewRequestRedraw"), 1u);

    // Texts 1 and 3 still carry their selected flags, but with textSelection at 0 the new font
    // goes to every text. The mark decides, not the flags.
    staff->textSelection = 0;
    staff->SetTextFont(marked);
    for (TextItem* text : texts)
        EXPECT_EQ(text->font, marked);
    EXPECT_EQ(staff->textFont, marked);
}

TEST_F(Restore, TheHeaderReadsClefKeyAndFirstBeat)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q");
    staff->clefItem = items[0];
    staff->keyItem = items[1];
    // A beat unlike the note's real one shows that the stored field is returned; clef and key come
    // back through the two pointers.
    staff->firstDrawnBeat = 9;
    StaffItem* clef = nullptr;
    StaffItem* key = nullptr;
    EXPECT_EQ(staff->GetHeaderDrawInfo(&clef, &key), 9);
    EXPECT_EQ(clef, items[0]);
    EXPECT_EQ(key, items[1]);
}
