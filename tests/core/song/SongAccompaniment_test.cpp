// The accompaniment made from the chord-symbol row: pattern notes re-pitched
// to the degrees of each chord, lead-in and pickup rests, spans cut and
// repeated, chords without pitches or patterns, beaming, repeated runs, and
// the bar line helpers it ends with.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

// The pattern songs the loader serves, by number: upper and lower staff
// scripts, written on C. Each request makes a fresh song, as reading the
// resource again does.
std::map<int32_t, std::pair<std::string, std::string>> g_patterns;
std::vector<std::unique_ptr<Song>> g_loaded;
int g_requests = 0;
// Pattern songs whose A notes carry A as their alternate pitch too.
std::set<int32_t> g_alternateA;

Song* LoadPattern(int32_t number)
{
    ++g_requests;
    const auto found = g_patterns.find(number);
    if (found == g_patterns.end())
        return nullptr;
    auto song = std::make_unique<Song>();
    for (const std::string& script : {found->second.first, found->second.second}) {
        if (script.empty())
            continue;
        Staff* staff = song->AddStaff(0);
        WriteScore(*staff, script);
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* note = item; note && note->kind == kStaffItemNote; note = note->GetNextInChord())
                if (g_alternateA.count(number) && note->GetPitch() % 54 == 3)
                    note->SetAlternatePitch(static_cast<int16_t>(note->GetPitch()));
    }
    song->RelayoutAll();
    g_loaded.push_back(std::move(song));
    return g_loaded.back().get();
}

// Every slot of the table: C D, D# E, F G, A B over a bass on C and G.
const std::pair<std::string, std::string> kAllSlots{"clef key 4/4 q@180+188 q@189+196 q@203+211 q@219+227",
                                                   "clef key 4/4 h@126 h@157"};

// A chord symbol of these pitches (each a slot plus 108) on the root's slot.
ChordObject* AddChordTo(Song& song, int beat, int root, const std::vector<int>& slots, uint16_t pattern = 12)
{
    auto* chord = new ChordObject(1);
    chord->root = static_cast<int16_t>(root);
    for (size_t i = 0; i < 6; ++i)
        chord->pitches[i] = i < slots.size() ? static_cast<uint16_t>(slots[i] + 108) : 0;
    chord->playPattern = pattern;
    chord->inversion = 2;
    song.chords.currentBeat = beat;
    song.AddChord(chord);
    return chord;
}

struct SongAccompaniment : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song::PatternSongLoader savedLoader = Song::patternSongLoader;
    Song song;
    Staff* top = song.AddStaff(0);

    SongAccompaniment()
    {
        Song::patternSongLoader = &LoadPattern;
        g_patterns.clear();
        g_requests = 0;
        // Pattern 12 in either inversion.
        g_patterns[112] = g_patterns[162] = kAllSlots;
    }
    ~SongAccompaniment() override
    {
        Song::patternSongLoader = savedLoader;
        g_patterns.clear();
        g_alternateA.clear();
        g_loaded.clear();
    }

    void WriteTop(const std::string& script)
    {
        WriteScore(*top, script);
        song.RelayoutAll();
    }

    ChordObject* AddChordAt(int beat, int root, std::vector<int> slots, uint16_t pattern = 12)
    {
        return AddChordTo(song, beat, root, slots, pattern);
    }

    std::vector<Staff*> Accompaniment() const
    {
        std::vector<Staff*> found;
        for (Staff* staff : song.staves)
            if (staff->flags & (1u << 25))
                found.push_back(staff);
        return found;
    }

    // Each note chord of the staff as its sorted pitch classes, with its beat.
    static std::vector<std::pair<int, std::vector<int>>> Classes(const Staff& staff)
    {
        std::vector<std::pair<int, std::vector<int>>> out;
        for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
            if (item->kind != kStaffItemNote)
                continue;
            std::vector<int> classes;
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                classes.push_back(member->GetPitch() % 54);
            std::sort(classes.begin(), classes.end());
            out.push_back({item->beatNumber, classes});
        }
        return out;
    }

    static int CountNotes(const Staff& staff)
    {
        int n = 0;
        for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
            n += item->kind == kStaffItemNote;
        return n;
    }
};

using ClassList = std::vector<std::pair<int, std::vector<int>>>;

} // namespace

TEST_F(SongAccompaniment, EachSlotPlaysItsDegreeOfTheChord)
{
    WriteTop("clef key 4/4 w@180 | w@180 |");
    // D E F# G A B: every degree but the seventh.
    AddChordAt(1, 26, {26, 34, 42, 49, 3, 11});
    // G A B C D F#: every degree but the sixth.
    AddChordAt(5, 49, {49, 3, 11, 18, 26, 42});
    song.GenerateAccompanimentFromChords();

    const std::vector<Staff*> staves = Accompaniment();
    ASSERT_EQ(staves.size(), 2u);
    // D# plays the third less 7 codes; a degree the chord lacks leaves its chord.
    EXPECT_EQ(Classes(*staves[0]), (ClassList{{1, {26, 34}}, {2, {35, 42}}, {3, {3, 49}}, {4, {11}},
                                            {5, {3, 49}}, {6, {4, 11}}, {7, {18, 26}}, {8, {42}}}));
    EXPECT_EQ(Classes(*staves[1]), (ClassList{{1, {26}}, {3, {3}}, {5, {49}}, {7, {26}}}));
    // Each note lies in the octave nearest the pattern note it came from.
    const int written[] = {126, 157, 126, 157};
    int n = 0;
    for (StaffItem* item = staves[1]->firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemNote && n < 4) {
            EXPECT_LE(std::abs(item->GetPitch() - written[n]), 27) << item->GetPitch();
            ++n;
        }
    }

    EXPECT_EQ(staves[0]->connections & 0x18, 0x8u) << "the upper staff opens the brace";
    EXPECT_EQ(staves[1]->connections & 0x18, 0x10u) << "the lower staff closes it";
    EXPECT_EQ(staves[0]->clef.number, 1);
    EXPECT_EQ(staves[1]->clef.number, 2);
    EXPECT_EQ(staves[0]->volume, 75);
    EXPECT_EQ(staves[1]->volume, 85);
    EXPECT_EQ(staves[0]->yPosition, top->yPosition + 160);
    EXPECT_EQ(staves[1]->yPosition, top->yPosition + 270);
    EXPECT_EQ(song.playback.playChordsFlag, 0);
    EXPECT_EQ(song.unsaved, 1);
    for (Staff* staff : song.staves)
        EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(SongAccompaniment, AnAWrittenAsAPlaysTheStepAboveTheFifth)
{
    // C E G has no sixth: a plain A leaves its chord, an A whose alternate
    // pitch is A too plays the key's step above the fifth.
    g_patterns[113] = g_patterns[163] = {"clef key 4/4 w@219+180", "clef key 4/4 w@126"};
    g_patterns[114] = g_patterns[164] = g_patterns[113];
    g_alternateA = {114, 164};
    WriteTop("clef key 4/4 w@180 | w@180 |");
    AddChordAt(1, 18, {18, 34, 49}, 13);
    AddChordAt(5, 18, {18, 34, 49}, 14);
    song.GenerateAccompanimentFromChords();
    EXPECT_EQ(Classes(*Accompaniment().at(0)), (ClassList{{1, {18}}, {5, {3, 18}}}));
}

TEST_F(SongAccompaniment, PickupRestsBeforeTheFirstFullMeasure)
{
    WriteTop("clef key 4/4 q@180 | w@180 |");
    ASSERT_EQ(song.GetBeatInMeasure(1), 4);
    AddChordAt(1, 18, {18, 34, 49});
    song.GenerateAccompanimentFromChords();
    for (Staff* staff : Accompaniment()) {
        const std::string written = Describe(*staff);
        EXPECT_EQ(written.rfind("clef key 4/4 -q |", 0), 0u) << written;
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(SongAccompaniment, LeadInRestsBeforeALateFirstChord)
{
    WriteTop("clef key 4/4 w@180 | w@180 |");
    AddChordAt(3, 18, {18, 34, 49});
    song.GenerateAccompanimentFromChords();
    for (Staff* staff : Accompaniment()) {
        const std::string written = Describe(*staff);
        // The two beat rests are joined into one half rest.
        EXPECT_EQ(written.rfind("clef key 4/4 -h |", 0), 0u) << written;
        EXPECT_EQ(ChainFault(*staff), "");
    }

    // A first chord on beat 1 gets no lead-in.
    Song plain;
    Staff* staff = plain.AddStaff(0);
    WriteScore(*staff, "clef key 4/4 w@180 |");
    plain.RelayoutAll();
    AddChordTo(plain, 1, 18, {18, 34});
    plain.GenerateAccompanimentFromChords();
    EXPECT_EQ(Classes(*plain.staves[1]).front().first, 1);
}

TEST_F(SongAccompaniment, SpansCutAndRepeatThePattern)
{
    // Twelve beats of C, then two of F and two of G: three whole copies of
    // the four-beat pattern, then copies cut to two beats.
    WriteTop("clef key 4/4 w@180 | w@180 | w@180 | w@180 |");
    AddChordAt(1, 18, {18, 26, 34, 41, 49, 3});
    AddChordAt(13, 41, {41, 49, 3, 11, 18, 26});
    AddChordAt(15, 49, {49, 3, 11, 18, 26, 34});
    song.GenerateAccompanimentFromChords();
    const std::vector<Staff*> staves = Accompaniment();
    ASSERT_EQ(staves.size(), 2u);
    EXPECT_EQ(CountNotes(*staves[0]), 3 * 4 + 2 + 2);
    EXPECT_EQ(CountNotes(*staves[1]), 3 * 2 + 1 + 1);
    EXPECT_EQ(Describe(*staves[1]), "clef key 4/4 h h | h h | h h | h h |");
    EXPECT_EQ(staves[0]->GetTotalDurationTicks(), top->GetTotalDurationTicks());
}

TEST_F(SongAccompaniment, ChordsWithoutPitchesOrPatternsGetRests)
{
    WriteTop("clef key 4/4 w@180 | w@180 | w@180 |");
    AddChordAt(1, 18, {18, 34, 49});
    AddChordAt(5, 18, {});                       // no pitches
    AddChordAt(9, 18, {18, 34, 49}, 77);         // pattern 177 does not exist
    song.GenerateAccompanimentFromChords();
    for (Staff* staff : Accompaniment()) {
        for (const auto& [beat, classes] : Classes(*staff))
            EXPECT_LT(beat, 5) << "only the first chord sounds";
        EXPECT_EQ(staff->GetTotalDurationTicks(), top->GetTotalDurationTicks());
        EXPECT_EQ(ChainFault(*staff), "");
    }
    // One message names the missing pattern.
    const std::vector<TestSupport::BridgeCall> messages = bridge.CallsTo("ShowMessage");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].args.at(0).find("177"), std::string::npos) << messages[0].args.at(0);
}

TEST_F(SongAccompaniment, PatternsWithoutLengthEndInRests)
{
    g_patterns[112] = g_patterns[162] = {"clef key 4/4", "clef key 4/4"};
    WriteTop("clef key 4/4 w@180 |");
    AddChordAt(1, 18, {18, 34, 49});
    song.GenerateAccompanimentFromChords();
    for (Staff* staff : Accompaniment()) {
        EXPECT_EQ(CountNotes(*staff), 0);
        EXPECT_EQ(staff->GetTotalDurationTicks(), top->GetTotalDurationTicks());
    }
}

TEST_F(SongAccompaniment, RunningAgainReplacesTheMusic)
{
    WriteTop("clef key 4/4 w@180 | w@180 |");
    AddChordAt(1, 18, {18, 26, 34, 41, 49, 3});
    song.GenerateAccompanimentFromChords();
    ASSERT_EQ(song.staves.size(), 3u);
    const std::string upper = Describe(*song.staves[1]);
    const std::string lower = Describe(*song.staves[2]);
    song.GenerateAccompanimentFromChords();
    ASSERT_EQ(song.staves.size(), 3u);
    EXPECT_EQ(Describe(*song.staves[1]), upper);
    EXPECT_EQ(Describe(*song.staves[2]), lower);
    EXPECT_EQ(g_requests, 2) << "the pattern song is read afresh for every chord";
}

TEST_F(SongAccompaniment, OneExistingAccompanimentStaffGetsOnePartner)
{
    WriteTop("clef key 4/4 w@180 |");
    Staff* existing = song.AddStaff(0);
    existing->flags |= 1u << 25;
    WriteScore(*existing, "clef key 4/4 w@200 |");
    song.RelayoutAll();
    AddChordAt(1, 18, {18, 34, 49});
    song.GenerateAccompanimentFromChords();
    ASSERT_EQ(song.staves.size(), 3u);
    Staff* added = song.staves[2];
    EXPECT_EQ(added->yPosition, existing->yPosition + 160);
    EXPECT_EQ(added->volume, 75);
    // The existing staff is the upper one, emptied and filled anew. C E G
    // lacks the second, fourth, sixth and seventh: of A and B the B stays,
    // unmapped, so that the beat keeps its note.
    EXPECT_EQ(Classes(*existing), (ClassList{{1, {18}}, {2, {27, 34}}, {3, {49}}, {4, {11}}}));
    EXPECT_EQ(existing->clef.number, 1);
    EXPECT_EQ(added->clef.number, 2);
}

TEST_F(SongAccompaniment, PatternTwoTwentyFourIsNotBeamed)
{
    const std::pair<std::string, std::string> eighths{"clef key 4/4 e@180 e@196 e@211 e@196 e@180 e@196 e@211 e@196",
                                                      "clef key 4/4 w@126"};
    g_patterns[324] = g_patterns[374] = eighths;
    g_patterns[325] = g_patterns[375] = eighths;
    for (const uint16_t pattern : {225, 224}) {
        Song one;
        Staff* staff = one.AddStaff(0);
        WriteScore(*staff, "clef key 4/4 w@180 |");
        one.RelayoutAll();
        AddChordTo(one, 1, 18, {18, 34, 49}, pattern);
        one.GenerateAccompanimentFromChords();
        int beamed = 0;
        for (StaffItem* item = one.staves[1]->firstItem; item; item = item->GetNext())
            beamed += item->kind == kStaffItemNote && item->IsBeamed();
        EXPECT_EQ(beamed > 0, pattern != 224) << pattern;
    }
}

TEST_F(SongAccompaniment, WithoutChordsOnlyTheLayoutChanges)
{
    WriteTop("clef key 4/4 w@180 |");
    song.GenerateAccompanimentFromChords();
    EXPECT_EQ(song.staves.size(), 1u);
    EXPECT_EQ(g_requests, 0);
}

TEST_F(SongAccompaniment, SelectingNotesAndRestsByTime)
{
    WriteTop("clef key 4/4 q@180 -q q@180 q@180");
    const int32_t quarter = 15120;
    struct Case {
        int32_t from, to;
        std::vector<bool> selected;
    } cases[] = {
        {quarter, 3 * quarter, {false, true, true, false}},
        {0, 1, {true, false, false, false}},
        {0, 0, {false, false, false, false}},
        {0, 100 * quarter, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        top->SelectNotesAndRestsBefore(c.from, c.to);
        std::vector<bool> selected;
        for (StaffItem* item = top->firstItem; item; item = item->GetNext())
            if (IsNoteOrRestKind(item->kind))
                selected.push_back(item->IsAnySelected());
        EXPECT_EQ(selected, c.selected) << c.from << ".." << c.to;
    }
}

TEST_F(SongAccompaniment, FirstBarLinesAlignAndBarTypesFollowTheModel)
{
    Staff* second = song.AddStaff(0);
    Staff* third = song.AddStaff(0);
    WriteScore(*top, "clef key 4/4 q q q q | q q q q |");
    WriteScore(*second, "clef key 4/4 q q q q q | q q q |");
    WriteScore(*third, "clef key 4/4 q q q q q q q q");
    song.RelayoutAll();
    song.AlignFirstBarLines();
    EXPECT_EQ(Describe(*second), "clef key 4/4 q q q q | q q q q |");
    EXPECT_EQ(Describe(*third), "clef key 4/4 q q q q | q q q q");
    song.RelayoutAll();
    for (Staff* staff : {top, second, third}) {
        EXPECT_EQ(staff->FirstBar()->beatNumber, top->FirstBar()->beatNumber);
        EXPECT_EQ(ChainFault(*staff), "");
    }

    top->LastBar()->SetItemType(163);
    song.RelayoutAll();
    song.CopyBarTypesFromStaff(top);
    EXPECT_EQ(second->LastBar()->itemCode, 163);
}
