// A staff's selection, copy and paste: what the selection queries answer,
// the selection summary bytes, and clipboard chains pasted back as clones.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

using StaffClipboard = TestSupport::StaffFixture;

// A clipboard chain as its holder keeps it: the first item owns the rest.
void DeleteChain(StaffItem* chain) { StaffItem::DeleteChain(chain); }

// Follows the chain links only, so a chord counts as one item, its head.
std::vector<StaffItem*> ChainItems(StaffItem* chain)
{
    std::vector<StaffItem*> items;
    for (StaffItem* item = chain; item; item = item->next)
        items.push_back(item);
    return items;
}

} // namespace

// The staff's flag has to be set by whichever route selects something, including a chord member
// selected on its own. In the script, items 3 and 5 are chords and item 4 is a single note.
TEST_F(StaffClipboard, EverySelectionMarksTheStaff)
{
    const std::vector<std::pair<const char*, std::function<void(std::vector<StaffItem*>&)>>> ways = {
        {"Select", [](std::vector<StaffItem*>& items) { items[4]->Select(); }},
        {"SelectChord", [](std::vector<StaffItem*>& items) { items[5]->SelectChord(); }},
        {"member", [](std::vector<StaffItem*>& items) { items[5]->GetNextInChord()->Select(); }},
        {"SelectEveryItem", [this](std::vector<StaffItem*>&) { staff->SelectEveryItem(); }},
        {"SelectVoiceOfFirstSelected",
         [this](std::vector<StaffItem*>& items) {
             items[5]->GetNextInChord()->Select();
             // Selecting the member has already set the flag. It is cleared so that
             // SelectVoiceOfFirstSelected has to set it again by itself.
             staff->hasSelection = 0;
             staff->SelectVoiceOfFirstSelected();
         }},
    };
    for (const auto& [name, select] : ways) {
        SCOPED_TRACE(name);
        staff->ClearItems();
        std::vector<StaffItem*> items = Write("clef key 4/4 q@180+188 q q@180+188");
        // Cleared after the writing, so that the way under test is what sets it.
        staff->hasSelection = 0;
        select(items);
        EXPECT_EQ(staff->hasSelection, 1);
        staff->DeselectAll();
        EXPECT_EQ(staff->hasSelection, 0);
        EXPECT_EQ(staff->GetFirstSelectedItem(), nullptr);
    }
}

// The selected member is the second of its chord, so the second member of the later chord is
// taken. That chord's head and the single note are in the first voice and stay unselected.
TEST_F(StaffClipboard, SelectVoiceOfFirstSelectedTakesThatVoiceInEveryChord)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q@180+188 q q@180+188+196 |");
    StaffItem* upper = items[3]->GetNextInChord();
    upper->Select();
    staff->SelectVoiceOfFirstSelected();
    EXPECT_TRUE(items[5]->GetNextInChord()->flags & kItemSelected);
    EXPECT_FALSE(items[5]->flags & kItemSelected);
    EXPECT_FALSE(items[4]->flags & kItemSelected);
    EXPECT_EQ(bridge.CallNames().back(), "EnableSwipeLeftRecognizer");
}

TEST_F(StaffClipboard, SelectionQueries)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 -q q@188 | q@196+204");
    StaffItem* rest = items[3];
    // A note hung on the rest, so that queries about notes and rests must tell the head from its
    // member.
    StaffItem* member = staff->CreateItem(kStaffItemNote, 35, 212);
    member->SetVoice(2);
    rest->AddToChord(member);
    member->Select();
    EXPECT_TRUE(staff->HasSelectedNotes()) << "a rest chord with a selected note member";
    EXPECT_FALSE(staff->HasSelectedRests());
    EXPECT_FALSE(staff->HasSelectedBarLine());
    EXPECT_EQ(staff->GetFirstSelectedItem(), member) << "a member counts though its head is not selected";
    // This query sees chain items only, unlike GetFirstSelectedItem, which goes into the chords.
    EXPECT_EQ(staff->FindFirstSelectedItemSetFlag(), nullptr) << "members are not looked at";

    staff->DeselectAll();
    // The rest at item 3 comes earlier and carries a note member, but that member is passed over;
    // the answer is the note at item 4.
    EXPECT_EQ(staff->GetReferencePitch(), 188) << "the first note without a selection";
    EXPECT_EQ(staff->GetTransformStartItem(), items[4]) << "after a first item that is no note or rest, a note";
    // A member at 204 and the bar before it are selected, the chord's head is not. The first
    // selected chain item is thus the bar.
    items[6]->GetNextInChord()->Select();
    items[5]->Select();
    EXPECT_TRUE(staff->HasSelectedBarLine());
    EXPECT_EQ(staff->FindFirstSelectedItemSetFlag(), items[5]);
    // The first selected note from the first selection on: the head at 196
    // is not selected, so the walk goes on without a result past it.
    EXPECT_EQ(staff->GetReferencePitch(), 188);
    items[6]->Select();
    EXPECT_EQ(staff->GetReferencePitch(), 196);
    // The selection begins at the bar, but the start item is the first selected note after it.
    EXPECT_EQ(staff->GetTransformStartItem(), items[6]);

    staff->ClearItems();
    // An empty staff gives 0 and null, so callers have to check before using either.
    EXPECT_EQ(staff->GetReferencePitch(), 0);
    EXPECT_EQ(staff->GetTransformStartItem(), nullptr);
    EXPECT_EQ(staff->GetFirstSelectedItem(), nullptr);
}

TEST_F(StaffClipboard, SelectionSpansWholeUnits)
{
    struct Case {
        const char* script;
        bool whole;
    };
    const Case cases[] = {
        {"clef key 4/4 e e e q. |", true},
        {"clef key 4/4 e e s s. h |", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->ClearItems();
        std::vector<StaffItem*> items = Write(c.script);
        // Items 3 to 5 follow the clef, key and meter. They are three eighths in the first script,
        // and two eighths and a sixteenth in the second, which leaves half an eighth over.
        for (size_t i = 3; i <= 5; ++i)
            items[i]->Select();
        EXPECT_EQ(staff->SelectionSpansWholeUnits(8), c.whole);
    }
    staff->DeselectAll();
    // An empty selection counts as not whole, rather than as zero whole units.
    EXPECT_FALSE(staff->SelectionSpansWholeUnits(8));
}

TEST_F(StaffClipboard, TextItemSelection)
{
    auto* free = new TextItem(staff);
    auto* lyric = new TextItem(staff);
    lyric->line = 1;
    staff->InsertTextItemAfter(nullptr, lyric);
    // Both texts are inserted at the front, so the order is the free text, then the lyric. That is
    // why the lyric comes first only when the free text is not selected.
    staff->InsertTextItemAfter(nullptr, free);
    staff->SelectLyricTextItems();
    EXPECT_EQ(staff->FirstSelectedTextItem(), lyric);
    EXPECT_EQ(staff->textSelection, 1);
    staff->DeselectTextItems();
    EXPECT_EQ(staff->textSelection, 0);
    EXPECT_EQ(staff->FirstSelectedTextItem(), nullptr);
    staff->SelectAllTextItems();
    EXPECT_EQ(staff->FirstSelectedTextItem(), free);

    // The copies form a chain of their own in staff order, named to no staff. The test owns them.
    TextItem* copies = staff->CopySelectedTextItems();
    ASSERT_NE(copies, nullptr);
    ASSERT_NE(copies->next, nullptr);
    EXPECT_EQ(copies->next->next, nullptr);
    EXPECT_EQ(copies->staff, nullptr);
    EXPECT_EQ(static_cast<TextItem*>(copies->next)->line, 1);
    // The second goes first, because it is reached through the first.
    delete copies->next;
    delete copies;

    // Copying left the originals selected, so both take the new size.
    staff->SetFontOfSelectedTextItems(nullptr, 20);
    EXPECT_EQ(free->fontSize, 20);
    EXPECT_EQ(lyric->fontSize, 20);
}

TEST_F(StaffClipboard, CopiesAreUnlinkedAndNameNoStaff)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q@180+188 h | q");
    // With nothing selected there is no chain at all, so callers must expect null.
    EXPECT_EQ(staff->CopySelectedItems(), nullptr);
    // One member of a chord, the bar and the last note, with the half note between them left out:
    // the copies have to be linked to each other and not as their originals were.
    items[3]->GetNextInChord()->Select();
    items[5]->Select();
    items[6]->Select();
    StaffItem* chain = staff->CopySelectedItems();
    const std::vector<StaffItem*> copies = ChainItems(chain);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0]->previous, nullptr);
    EXPECT_EQ(copies[1]->previous, copies[0]);
    EXPECT_EQ(copies[0]->GetPitch(), 188) << "only the selected member of the chord";
    EXPECT_EQ(copies[0]->GetNextInChord(), nullptr);
    EXPECT_EQ(copies[1]->kind, kStaffItemBar);
    for (StaffItem* copy : copies)
        EXPECT_EQ(copy->staff, nullptr);
    // The original chord still has both its notes, so copying took nothing off the staff.
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q(2) h | q");
    DeleteChain(chain);
}

TEST_F(StaffClipboard, PastedBeatsMoveByTheAnchors)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q q q q | q q q");
    // Gives the items their beat numbers, which the paste then counts from; the assertion below
    // makes sure of the starting point.
    staff->Reformat();
    ASSERT_EQ(items[8]->beatNumber, 5);
    for (size_t i = 3; i <= 5; ++i)
        items[i]->Select();
    StaffItem* chain = staff->CopySelectedItems();
    EXPECT_EQ(chain->beatNumber, 1);
    // Paste goes in after the insertion item, so this decides the anchor. The copies have beats 1
    // to 3 and the anchor has beat 5, so the clones get 1 + 5 = 6, then 7 and 8.
    staff->insertionItem = items[8];
    staff->InsertClipboardItems(chain);
    std::vector<int> beats;
    // The clones are exactly the items between the anchor and the note that used to follow it.
    for (StaffItem* clone = items[8]->next; clone != items[9]; clone = clone->next)
        beats.push_back(clone->beatNumber);
    EXPECT_EQ(beats, (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(staff->insertionItem, items[9]->previous);
    EXPECT_EQ(staff->previousInsertionItem, nullptr) << "the paste's re-index forgets it";
    EXPECT_EQ(ChainFault(*staff), "");
    // The chain stays its owner's, unchanged.
    EXPECT_EQ(ChainItems(chain).size(), 3u);
    DeleteChain(chain);
}

TEST_F(StaffClipboard, PasteWithoutAnInsertionItem)
{
    std::vector<StaffItem*> items = Write("q q");
    StaffItem* chain = WriteScore(*staff, "h e")[0];
    // Take the two new items out as a clipboard chain.
    StaffItem* second = chain->next;
    // The second item was read from the chain beforehand, since unlinking clears the links. They
    // are then joined by hand and taken off the staff's name, to match what a copy looks like.
    staff->UnlinkItem(second);
    staff->UnlinkItem(chain);
    chain->next = second;
    second->previous = chain;
    chain->staff = second->staff = nullptr;

    // With no insertion item the paste goes to the front, and the first clone starts at time 0 and
    // beat 1.
    staff->insertionItem = nullptr;
    staff->InsertClipboardItems(chain);
    EXPECT_EQ(Describe(*staff), "h e q q");
    EXPECT_EQ(staff->firstItem->GetTime(), 0);
    EXPECT_EQ(staff->firstItem->beatNumber, 1);
    EXPECT_EQ(staff->firstItem->next->next, items[0]);

    // A staff with its clef, key and meter keeps them in front.
    staff->ClearItems();
    Write("clef key 4/4 q q");
    staff->insertionItem = nullptr;
    // The same chain is pasted a second time, after the clones of the first paste were cleared
    // away with the staff. This works because the staff takes clones and not the chain itself.
    staff->InsertClipboardItems(chain);
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h e q q");
    EXPECT_EQ(ChainFault(*staff), "");
    DeleteChain(chain);
}

TEST_F(StaffClipboard, ABarLinePastedAfterABarLineIsDropped)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q q q q | q");
    items[7]->Select();
    items[8]->Select();
    StaffItem* chain = staff->CopySelectedItems();
    staff->DeselectAll();
    // The anchor is the bar and the chain also begins with one. That copy is left out, and just
    // the note behind it is pasted.
    staff->insertionItem = items[7];
    staff->InsertClipboardItems(chain);
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q q q q | q q");
    DeleteChain(chain);

    // A null chain is accepted and changes nothing.
    staff->AppendItemChain(nullptr);
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q q q q | q q");
}

TEST_F(StaffClipboard, CutThenPasteGivesBackTheMusic)
{
    const char* script = "clef key 4/4 q@188 h@180+196 -q | e e q@204+212 h | w |";
    // Item ranges, both ends included: a measure without its bar, a stretch across a bar, a
    // measure with its bar, the last measure, and all the music after the meter.
    const struct {
        size_t from, to;
    } ranges[] = {{3, 5}, {4, 8}, {7, 11}, {12, 13}, {3, 13}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.from);
        staff->ClearItems();
        std::vector<StaffItem*> items = Write(script);
        const std::string before = Describe(*staff);
        // Whole chords are selected, because Select on the head alone would not take its members
        // along.
        for (size_t i = range.from; i <= range.to; ++i)
            items[i]->SelectChord();
        StaffItem* chain = staff->CopySelectedItems();
        staff->DeleteSelectedItems();
        ASSERT_EQ(ChainFault(*staff), "");
        // No insertion item is set here: the paste relies on the deletion having left it at the
        // item before the gap. Otherwise the music would return in another place.
        staff->InsertClipboardItems(chain);
        EXPECT_EQ(Describe(*staff), before);
        EXPECT_EQ(ChainFault(*staff), "");
        DeleteChain(chain);
    }
}

TEST_F(StaffClipboard, AChainFromAnUpperVoiceStartsAtVoiceOne)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q@180+188 q@180+188 q");
    items[3]->GetNextInChord()->Select();
    items[4]->GetNextInChord()->Select();
    items[5]->Select();
    StaffItem* chain = staff->CopySelectedItems();
    // The first two copies come from the second voice and the third from the first, so the chain
    // starts at voice 2.
    ASSERT_EQ(chain->GetVoice(), 2);
    staff->insertionItem = items[5];
    staff->InsertClipboardItems(chain);
    // The voices are lowered in the chain itself, not just in the clones, so its owner sees the
    // change. The third item already was in voice 1 and must stay there, not drop below it.
    EXPECT_EQ(chain->GetVoice(), 1);
    EXPECT_EQ(chain->next->GetVoice(), 1);
    EXPECT_EQ(staff->lastItem->GetVoice(), 1);
    DeleteChain(chain);
}

namespace {

// A staff of `own` eighth notes with a syllable under each, and a chain of
// `count` copied syllables pasted `rounds` times, each paste taken away
// again after it: the seconds the pastes took, and the staff's texts after
// the last one.
double PasteSeconds(int own, int count, int rounds, std::vector<std::wstring>* pasted)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    auto* staff = new Staff(&song);
    song.AppendStaff(staff);
    std::string score = "clef key 4/4";
    // A bar follows every eighth note of the measure's eight, so 200 notes make 25 measures.
    for (int k = 0; k < own; ++k)
        score += k % 8 == 7 ? " e@180 |" : " e@180";
    TestSupport::WriteScore(*staff, score);
    const auto syllable = [&](int k) {
        auto* text = new TextItem(staff);
        text->SetText(L"s" + std::to_wstring(k));
        text->line = 1;
        return text;
    };
    for (int k = 0; k < own; ++k)
        staff->AppendTextItem(syllable(k));
    TextItem* first = nullptr;
    TextItem* last = nullptr;
    for (int k = 0; k < count; ++k) {
        TextItem* copy = syllable(own + k);
        // Cleared before linking, so that the chain looks like one made by copying.
        copy->staff = nullptr;
        StaffItem::AppendToChain(first, last, copy);
    }
    std::chrono::duration<double> taken{0};
    for (int round = 0; round < rounds; ++round) {
        // The earlier paste is removed before the clock starts, so every round meets a staff with
        // only its own texts. Without this the list would grow by each round's paste and the times
        // would not compare. The last paste is left in place for the check.
        if (round > 0) {
            // Steps own - 1 times to the last of the staff's own texts, so at least one is needed;
            // what follows it is the earlier paste.
            StaffItem* ownLast = staff->firstTextItem;
            for (int k = 1; k < own; ++k)
                ownLast = ownLast->next;
            // Taken off the staff first: a text deleted on its staff clears
            // the staff's names of it, a walk of all its texts.
            StaffItem* going = std::exchange(ownLast->next, nullptr);
            for (StaffItem* text = going; text; text = text->next)
                text->staff = nullptr;
            StaffItem::DeleteChain(going);
        }
        const auto began = std::chrono::steady_clock::now();
        // Only the paste itself is timed; building the score and taking texts away are left out.
        staff->InsertClipboardTextItems(first);
        taken += std::chrono::steady_clock::now() - began;
    }
    StaffItem::DeleteChain(first);
    // The timed runs pass null and skip this. Otherwise each text must link back to the one before
    // it and name the staff, which the copies did not.
    if (pasted) {
        pasted->clear();
        const TextItem* previous = nullptr;
        for (TextItem* text = staff->firstTextItem; text; text = static_cast<TextItem*>(text->next)) {
            EXPECT_EQ(text->previous, previous);
            EXPECT_EQ(text->staff, staff);
            pasted->push_back(text->text);
            previous = text;
        }
    }
    return taken.count();
}

} // namespace

TEST(StaffClipboardTexts, PastedTextsFollowTheStaffsOwnInOrder)
{
    std::vector<std::wstring> texts;
    // Two rounds, so the second paste goes onto a staff from which one was already taken away. Six
    // texts, not nine, show that the removal worked.
    PasteSeconds(3, 3, 2, &texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"s0", L"s1", L"s2", L"s3", L"s4", L"s5"}));
}

TEST(StaffClipboardTexts, APasteOfManySyllablesTakesLinearTime)
{
    // Each pasted text walked the staff's texts to its place and relinked
    // them all. Each size is pasted a few times over, so that the smaller
    // takes well over 100 ms.
    constexpr int kTexts = 500;
    constexpr int kRounds = 600;
    // The staff keeps 200 texts of its own at both sizes; only the pasted count grows, from 500 to
    // 2000.
    const auto [small, large] = TestSupport::SecondsAtNAndFourN(
        kTexts, [](int count) { return PasteSeconds(200, count, kRounds, nullptr); });
    // Four times the texts should take about 4 times as long when linear and about 16 times when
    // quadratic. The limit of 8 lies between, with a factor of two on either side for timing
    // noise.
    EXPECT_LE(large, 8 * small) << small << " s for " << kTexts << " texts, " << large << " s for " << 4 * kTexts;
}
