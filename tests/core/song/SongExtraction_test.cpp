// One staff extracted into a new song: every voice, or one voice with its
// gaps filled by rests; the part's name, texts, view and the source's count.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;

namespace {

// Keeps the songs the extraction shows, which the test then owns.
struct PartHub : TestSupport::RecordingHub {
    // The list owns the songs in the order they were shown, so back() is the newest part. A
    // pointer taken from an entry is good only until the list is cleared.
    std::vector<std::unique_ptr<Song>> shown;
    bool SetNotationSong(Song* song) override
    {
        RecordingHub::SetNotationSong(song);
        shown.emplace_back(song);
        return true;
    }
};

// Member order matters: the hub is installed before the song is built, and members are destroyed
// in reverse, so the song goes first, then the installation, and the hub last.
struct Extraction : ::testing::Test {
    PartHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = new Staff(&song);

    // The staff comes from a bare new and is handed to the song here; nothing else in the fixture
    // deletes it.
    Extraction() { song.AppendStaff(staff); }
    ~Extraction() override
    {
        // The parts go while the hub that knows them is still installed.
        bridge.shown.clear();
    }

    // Returns the top-level items in script order, so a chord takes one index and its other
    // members are reached through GetNextInChord. Reformat comes last because the tests go by the
    // items' times.
    std::vector<StaffItem*> Timed(const std::string& script)
    {
        staff->ClearItems();
        std::vector<StaffItem*> items = TestSupport::WriteScore(*staff, script);
        staff->Reformat();
        return items;
    }

    // Track 0 takes every voice, a higher number just that voice. The returned song stays owned by
    // the hub. If nothing new was shown, back() would be an earlier part, which is why the count
    // is checked first.
    Song* Extract(uint32_t track)
    {
        const size_t before = bridge.shown.size();
        staff->ExtractPart(track);
        EXPECT_EQ(bridge.shown.size(), before + 1);
        return bridge.shown.empty() ? nullptr : bridge.shown.back().get();
    }
};

// An unlinked chain as tokens: "clef", "key", "meter", "|", notes "n<ticks>"
// and rests "r<ticks>" (a placeholder "p<ticks>").
std::string DescribeChain(StaffItem* chain)
{
    std::string out;
    // Following only next means that further members of a chord would not show up in the text.
    // Lengths are exact ticks, with a quarter at 15120.
    for (StaffItem* item = chain; item; item = item->next) {
        std::string token;
        switch (item->kind) {
        case kStaffItemClef: token = "clef"; break;
        case kStaffItemKeySignature: token = "key"; break;
        case kStaffItemTimeSignature: token = "meter"; break;
        case kStaffItemBar: token = "|"; break;
        case kStaffItemNote: token = "n" + std::to_string(item->GetDurationTicks()); break;
        case kStaffItemRest:
            // The filler flag gets its own letter, so that a gap filled by a placeholder cannot
            // pass for an ordinary rest of the same length.
            token = ((item->flags & kItemMeasureFiller) ? "p" : "r") + std::to_string(item->GetDurationTicks());
            break;
        default: token = "kind" + std::to_string(item->kind); break;
        }
        out += (out.empty() ? "" : " ") + token;
    }
    return out;
}

// A chain from ExtractTrack is linked into no staff, so the test that asked for it has to free it.
void DeleteChain(StaffItem* chain) { StaffItem::DeleteChain(chain); }

} // namespace

TEST_F(Extraction, ATrackIsOneVoiceWithItsGapsFilled)
{
    // Voice 2 has a single quarter, on beat 3 of the first measure.
    Timed("clef key 4/4 h q@180+188 q |");
    // The chord starts at 30240, after the half, and its second member is voice 2. The result is a
    // rest of 30240, the quarter, and a rest of 15120 up to the bar line at 60480.
    StaffItem* chain = staff->ExtractTrack(2);
    EXPECT_EQ(DescribeChain(chain), "clef key meter r30240 n15120 r15120 |");
    // The copies are renumbered to voice 1 whatever track was asked for, and a chord member is
    // copied without its chord.
    for (StaffItem* item = chain; item; item = item->next) {
        EXPECT_EQ(item->GetVoice(), 1);
        EXPECT_EQ(item->GetNextInChord(), nullptr);
    }
    // Four steps on from the clef, past key, meter and the opening rest. Pitch 188 shows that the
    // second member was taken, not the chord's first note at 180.
    StaffItem* copied = chain->next->next->next->next;
    EXPECT_EQ(copied->GetPitch(), 188);
    DeleteChain(chain);
    // The source keeps its music.
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h q(2) q |");
    EXPECT_EQ(ChainFault(*staff), "");

    // Voice 1 of the same staff needs no rests.
    chain = staff->ExtractTrack(1);
    EXPECT_EQ(DescribeChain(chain), "clef key meter n30240 n15120 n15120 |");
    DeleteChain(chain);

    staff->ClearItems();
    // A staff without items gives null rather than an empty chain, so there is nothing to delete.
    EXPECT_EQ(staff->ExtractTrack(1), nullptr);
}

TEST_F(Extraction, GapsAreFilledByTheRestTable)
{
    struct Case {
        int32_t gap;
        const char* rests;
    };
    // The largest plain value that fits is taken first, and a dotted one only where it uses up the
    // whole remainder. So 52920 is 30240 and then 22680, a dotted quarter, not a dotted half of
    // 45360 with 7560 after it. Dots stop at the eighth: in 13230, the 5670 left after 7560
    // becomes 3780 and 1890.
    const Case cases[] = {
        {45360, "r45360"},
        {105840, "r60480 r45360"},
        {52920, "r30240 r22680"},
        {34020, "r30240 r3780"},
        {32130, "r30240 r1890"},
        {26460, "r15120 r11340"},
        {13230, "r7560 r3780 r1890"},
        {60480 + 30240 + 7560, "r60480 r30240 r7560"},
        {60480 + 30240 + 15120 + 7560, "r60480 r30240 r22680"},
        // What is left below a thirty-second keeps its exact length.
        {945, "r945"},
        {30240 + 630, "r30240 r630"},
        {1260, "r1260"},
        {1575, "r1575"},
        {1000, "p1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        staff->ClearItems();
        TestSupport::WriteScore(*staff, "clef");
        StaffItem* note = staff->CreateItem(kStaffItemNote, 35, 188);
        staff->AppendItem(note);
        note->SetVoice(3);
        // The staff is not reformatted afterwards, so the time set by hand stands, and everything
        // before it is a gap in voice 3.
        note->SetTime(c.gap);
        StaffItem* chain = staff->ExtractTrack(3);
        EXPECT_EQ(DescribeChain(chain), std::string("clef ") + c.rests + " n15120");
        DeleteChain(chain);
    }
}

TEST_F(Extraction, GapRestsAreDottedOrTuplets)
{
    staff->ClearItems();
    StaffItem* note = staff->CreateItem(kStaffItemNote, 35, 188);
    staff->AppendItem(note);
    note->SetVoice(2);
    note->SetTime(45360);
    StaffItem* chain = staff->ExtractTrack(2);
    ASSERT_EQ(DescribeChain(chain), "r45360 n15120");
    EXPECT_TRUE(chain->IsDotted());
    DeleteChain(chain);

    // Moving the same note is enough for a second gap, because the extraction leaves the source as
    // it was.
    note->SetTime(630);
    chain = staff->ExtractTrack(2);
    ASSERT_EQ(DescribeChain(chain), "r630 n15120");
    RhythmWord ratio{};
    chain->GetTupletRatio(&ratio);
    // Three in the time of two shortens a value to two thirds: 945 ticks, half a thirty-second,
    // become 630.
    EXPECT_EQ(ratio, (RhythmWord{3, 2}));
    DeleteChain(chain);
}

TEST_F(Extraction, FindPreviousInVoiceStopsAtBarLines)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q@180+188 q | q q@180+188");
    // The chords count as one item each, so the bar line is item 5, the quarter after it item 6
    // and the last chord item 7.
    StaffItem* lastChord = items[7];
    StaffItem* lastMember = lastChord->GetNextInChord();
    EXPECT_EQ(lastMember->FindPreviousInVoice(2), items[5]);            // the bar line comes first
    EXPECT_EQ(lastMember->FindPreviousInVoice(1), items[6]);
    // Asked from the bar line itself, the search goes back into the first measure. It passes the
    // quarter at item 4, which has no voice 2, and finds the chord's second member.
    EXPECT_EQ(items[5]->FindPreviousInVoice(2), items[3]->GetNextInChord());
    EXPECT_EQ(items[3]->FindPreviousInVoice(1), nullptr);
    EXPECT_EQ(items[0]->FindPreviousInVoice(1), nullptr);              // a clef answers nothing
    EXPECT_EQ(items[4]->FindPreviousInVoice(2), items[3]->GetNextInChord());
}

TEST_F(Extraction, APartIsANewSongOfTheStaff)
{
    Timed("clef key 4/4 h h | w |");
    song.SetFileName(L"Quartet.mv3");
    staff->instrument = 41;
    staff->yPosition = 250;
    staff->layoutWidth = 800;
    // The replies have to be scripted before the extraction, which sizes the new view from them.
    bridge.Script("NotationViewFrameWidth", 500.0);
    bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {600, 700}});
    // The selected item is the first half note, after clef, key and meter. It gives the checks
    // below a selection that could wrongly be copied or left behind.
    staff->firstItem->next->next->next->Select();

    Song* part = Extract(0);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->staves.size(), 1u);
    Staff* copy = part->staves[0];
    EXPECT_EQ(Describe(*copy), "clef key 4/4 h h | w |");
    EXPECT_EQ(copy->instrument, 41);
    // The vertical position is the part's own and is not taken over from the source's 250, unlike
    // the instrument.
    EXPECT_EQ(copy->yPosition, 133);
    EXPECT_EQ(copy->showMeasureNumbers, 1);
    EXPECT_EQ(copy->song, part);
    EXPECT_EQ(ChainFault(*copy), "");
    for (StaffItem* item = copy->firstItem; item; item = item->next)
        EXPECT_FALSE(item->IsAnySelected());
    EXPECT_EQ(part->GetTitle(), L"Quartet-part1");
    EXPECT_EQ(part->GetFileName(), L"Quartet-part1");
    EXPECT_EQ(part->unsaved, 1);
    EXPECT_EQ(part->layout.viewMode, 1);

    // The source keeps its music, loses its selection and counts the part.
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h h | w |");
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        EXPECT_FALSE(item->IsAnySelected());
    // The count starts at 1 and holds the number of the next part: this one was named with 1, and
    // then the count went up.
    EXPECT_EQ(song.document.extractedPartCount, 2);

    EXPECT_EQ(bridge.CallsTo("SetViewType").at(0).args, (std::vector<std::string>{"1"}));
    EXPECT_EQ(bridge.CountOf("AddTitleTab"), 1u);
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), 1u);
    // At least twice the frame; the bounds' height when the system is lower.
    const std::vector<TestSupport::BridgeCall> sizes = bridge.CallsTo("ChangeViewSize");
    ASSERT_EQ(sizes.size(), 1u);
    // Twice the frame of 500 and the staff's 800 plus 200 both come to 1000 here; the staff of
    // 1500 below tells the two rules apart.
    EXPECT_EQ(sizes[0].args[0], "1000");
    EXPECT_EQ(sizes[0].args[1], "700");

    // A staff laid out wider than that gives its own width and 200.
    staff->layoutWidth = 1500;
    Extract(0);
    EXPECT_EQ(bridge.CallsTo("ChangeViewSize").back().args[0], "1700");
}

TEST_F(Extraction, PartsAreNumberedFromTheSourcesCount)
{
    Timed("clef key 4/4 w |");
    song.SetFileName(L"Song");
    // Single voices and whole staves draw on the same count, so mixing them leaves no gap and
    // repeats no number.
    EXPECT_EQ(Extract(1)->GetTitle(), L"Song-part1");
    EXPECT_EQ(Extract(1)->GetTitle(), L"Song-part2");
    EXPECT_EQ(Extract(0)->GetTitle(), L"Song-part3");
    EXPECT_EQ(song.document.extractedPartCount, 4);

    Song unnamed;
    auto* alone = new Staff(&unnamed);
    unnamed.AppendStaff(alone);
    TestSupport::WriteScore(*alone, "clef key 4/4 w |");
    // ExtractPart is called directly because Extract works on the fixture's staff. Without a file
    // name the title is the suffix alone, and the numbering starts at 1 again because each song
    // has its own count.
    alone->ExtractPart(0);
    EXPECT_EQ(bridge.shown.back()->GetTitle(), L"-part1");

    // Only the last extension of the name goes.
    song.SetFileName(L"dir.v2/My.Song.mv3");
    EXPECT_EQ(Extract(0)->GetTitle(), L"dir.v2/My.Song-part4");
    song.SetFileName(L"dir.v2/Song");
    // The only dot left is in the folder's name, before the last slash, so it is no extension and
    // nothing is cut off.
    EXPECT_EQ(Extract(0)->GetTitle(), L"dir.v2/Song-part5");
}

TEST_F(Extraction, AnUnusedVoiceGivesMultiMeasureRests)
{
    Timed("clef key 4/4 w | w | w | w |");
    Song* part = Extract(5);
    ASSERT_NE(part, nullptr);
    // Voice 5 has no notes, so each of the four measures is empty, and the part shows them as one
    // rest of four measures.
    EXPECT_EQ(Describe(*part->staves[0]), "clef key 4/4 -m4 |");
    EXPECT_EQ(ChainFault(*part->staves[0]), "");

    // An empty staff gives an empty part.
    staff->ClearItems();
    part = Extract(0);
    EXPECT_EQ(part->staves[0]->firstItem, nullptr);
    part = Extract(2);
    EXPECT_EQ(part->staves[0]->firstItem, nullptr);
}

TEST_F(Extraction, TextsAndLyricsComeAlong)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q q h |");
    const auto addText = [&](int line, const wchar_t* words, int32_t time) {
        auto* text = new TextItem(staff);
        text->line = line;
        text->SetText(words);
        text->time = time;
        staff->AppendTextItem(text);
        return text;
    };
    // Items 4 and 5 are the second quarter and the half; the first quarter has no syllable. The
    // loop below therefore compares with items[4 + i].
    TextItem* la = addText(1, L"la", items[4]->GetTime());
    addText(1, L"lo", items[5]->GetTime());
    TextItem* marking = addText(0, L"dolce", 0);
    marking->flags |= kItemSelected;

    Song* part = Extract(0);
    ASSERT_NE(part, nullptr);
    Staff* copy = part->staves[0];
    std::vector<TextItem*> texts;
    for (TextItem* text = copy->firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        texts.push_back(text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->text, L"la");
    EXPECT_EQ(texts[1]->text, L"lo");
    EXPECT_EQ(texts[2]->text, L"dolce");
    // Each syllable stays with the copy of its own note.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(texts[i]->anchorNote, nullptr);
        EXPECT_EQ(texts[i]->anchorNote->staff, copy);
        EXPECT_EQ(texts[i]->anchorNote->GetTime(), items[4 + i]->GetTime());
        EXPECT_EQ(texts[i]->time, items[4 + i]->GetTime());
    }
    EXPECT_EQ(texts[2]->anchorNote, nullptr);
    for (TextItem* text : texts) {
        EXPECT_EQ(text->staff, copy);
        EXPECT_FALSE(text->flags & kItemSelected);
    }
    EXPECT_EQ(ChainFault(*copy), "");
    // The source keeps its own texts, deselected.
    EXPECT_EQ(staff->firstTextItem, la);
    EXPECT_FALSE(marking->flags & kItemSelected);
    EXPECT_EQ(la->staff, staff);
}

namespace {

// Each run has its own hub and song, so no work carries over between the two sizes. Writing the
// score and adding the syllables happen before the clock starts, and checking the result after it
// stops.
double ExtractionSeconds(int bars)
{
    PartHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = new Staff(&song);
    song.AppendStaff(staff);
    std::string score = "clef key 4/4";
    for (int bar = 0; bar < bars; ++bar)
        score += " e@180 e@188 e@196 e@203 e@211 e@219 e@227 e@234 |";
    TestSupport::WriteScore(*staff, score);
    staff->Reformat();
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote)
            continue;
        auto* syllable = new TextItem(staff);
        syllable->SetTextFromNSString("la");
        syllable->line = 1;
        syllable->anchorNote = item;
        syllable->time = item->GetTime();
        staff->AppendTextItem(syllable);
    }
    const auto began = std::chrono::steady_clock::now();
    staff->ExtractPart(0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Each syllable under the part's note of its own.
    Song* part = bridge.shown.empty() ? nullptr : bridge.shown.back().get();
    EXPECT_NE(part, nullptr);
    if (part) {
        const Staff* copy = part->staves.at(0);
        std::vector<StaffItem*> notes;
        for (StaffItem* item = copy->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                notes.push_back(item);
        size_t n = 0, misplaced = 0;
        // The size test comes first, so a surplus syllable counts as misplaced instead of reading
        // past the end of notes.
        for (TextItem* text = copy->firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()), ++n)
            misplaced += n >= notes.size() || text->anchorNote != notes[n];
        EXPECT_EQ(n, static_cast<size_t>(8 * bars));
        EXPECT_EQ(misplaced, 0u);
    }
    // Locals are destroyed in reverse order, so without this the parts would go with the hub,
    // after its installation had ended.
    bridge.shown.clear();
    return seconds;
}

} // namespace

TEST(ExtractionOfLongSongs, APartOfASongWithASyllableANoteIsMadeInLinearTime)
{
    // Each syllable's note was looked for from the staff's first item: 5 s
    // for 2,000 bars.
    constexpr int kBars = 2000;
    // Linear work takes about four times as long for four times the bars, quadratic work about
    // sixteen. The limit of eight leaves room for timing noise and still catches the latter.
    const auto [base, four] = TestSupport::SecondsAtNAndFourN(kBars, ExtractionSeconds);
    EXPECT_LE(four, 8 * base) << base << " s at " << kBars << " bars, " << four << " s at " << 4 * kBars;
}
