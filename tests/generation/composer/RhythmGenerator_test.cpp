// The rhythm generator: its pattern tables as read from their written form,
// the choice of table, and the rhythms it writes under the length, rest,
// tie and triplet settings.

#include "generation/composer/Composer.h"
#include "generation/composer/RhythmTables.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "tests/generation/composer/ComposerFixture.h"
#include "tests/support/ChainChecker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ComposerFixture;

namespace {

// Checks the rhythm generator at two levels: the pattern tables with the lookup that chooses among
// them, and the rhythms a composer writes with them. The composing tests put a script on the
// fixture's staff, pass settings through SetParameters, run ComposeRhythm and read the notes and
// rests back from the staff. Where a test needs its own meter or motion range, it sets them on the
// composer after SetParameters. Lengths are compared in ticks, 945 to a sixty-fourth, so a quarter
// is 16 * 945 = 15120.
constexpr int kQuarterTicks = 16 * 945;

// Collects pointers to the items on the staff, in order, leaving out bars and the like. The list
// describes the staff as it is now and has to be read again after the staff is rewritten or
// composed on.
std::vector<StaffItem*> NotesAndRests(const Staff& staff)
{
    std::vector<StaffItem*> out;
    for (StaffItem* item = staff.FirstNoteOrRest(); item; item = item->GetNext())
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            out.push_back(item);
    return out;
}

int CountNotes(const std::vector<StaffItem*>& items)
{
    int notes = 0;
    for (StaffItem* item : items)
        notes += item->kind == kStaffItemNote ? 1 : 0;
    return notes;
}

MelodyDescription Settings(uint16_t rhythm, uint16_t length, uint16_t lengthFlag)
{
    MelodyDescription settings;
    settings.rhythm = rhythm;
    settings.length = length;
    // Clears both length units before setting the one asked for, and keeps the other default
    // flags. With 0 neither is set and the length counts beats: Settings(4, 4, 0) gives four
    // quarters in 4/4.
    settings.flags = static_cast<uint16_t>((settings.flags & ~(MelodyDescription::kLengthInMeasures |
                                                               MelodyDescription::kLengthInNotes)) |
                                           lengthFlag);
    settings.allowTriplets = 0;
    settings.allowRests = 0;
    settings.allowTies = 1;
    return settings;
}

} // namespace

TEST(RhythmTables, EveryTableHoldsFifteenPatternsOfOneToFourEntries)
{
    const std::vector<RhythmTable>& tables = AllRhythmTables();
    EXPECT_EQ(tables.size(), 60u);
    std::set<std::pair<int, int>> keys;
    for (const RhythmTable& table : tables) {
        // A key may occur several times with different beats, so the pair has to be unique. insert
        // reports false in second for a pair already there.
        EXPECT_TRUE(keys.insert({table.key, table.beat}).second) << table.key;
        for (int p = 0; p < RhythmTable::kPatterns; ++p) {
            int entries = 0;
            // Follows the triplet through the pattern. A first flag is added before the tuplet
            // word is checked and a last flag is taken off after it, so each member, both ends
            // included, sees exactly 1.
            int tripletOpen = 0;
            for (const RhythmEntry& entry : table.patterns[p]) {
                // Code 0 marks an unused place in the pattern, not a note.
                if (entry.code == 0)
                    continue;
                ++entries;
                EXPECT_GT(entry.Ticks(), 0) << table.key << " pattern " << p;
                if (entry.flags & kItemTupletFirst)
                    ++tripletOpen;
                if (entry.tupletWord != 0) {
                    EXPECT_EQ(tripletOpen, 1) << table.key << " pattern " << p;
                }
                if (entry.flags & kItemTupletLast)
                    --tripletOpen;
            }
            // A triplet has to close within its pattern, since the next pattern chosen may be any
            // other.
            EXPECT_EQ(tripletOpen, 0) << table.key << " pattern " << p;
            if (p < RhythmTable::kChosenPatterns) {
                EXPECT_GE(entries, 1) << table.key << " pattern " << p;
                EXPECT_LE(entries, 4) << table.key << " pattern " << p;
            } else {
                // Places from kChosenPatterns on exist in the array but must be empty.
                EXPECT_EQ(entries, 0) << table.key << " pattern " << p;
            }
        }
    }
}

TEST(RhythmTables, EntriesCarryTheirCodesTicksAndFlags)
{
    struct Case {
        int key, beat, pattern, entry;
        uint16_t code, tupletWord;
        uint32_t flags;
        // sixtyFourths is ticks / 945 rounded down: an eighth is 7560 / 945 = 8, but a triplet
        // quarter of 10080 gives 10 and a triplet sixteenth of 2520 gives 2.
        int ticks, sixtyFourths;
    } cases[] = {
        {0x4001, 0, 1, 0, 0x24, 0, 0, 7560, 8},               // eighth
        {0x4001, 0, 3, 0, 0xB3, 0, 0, 15120, 16},             // quarter rest
        {32, 0, 0, 0, 0x2021, 0, 0, 90720, 96},               // dotted whole
        {0x2110, 0, 1, 0, 0x2024, 0, 0, 11340, 12},           // dotted eighth
        {140, 0, 3, 0, 0x23, 0, kItemTiedForward, 15120, 16}, // tied quarter
        {14, 0, 2, 1, 0x24, 0, kItemTiedForward, 7560, 8},
        {0x404, 0, 1, 0, 0x23, 0x0302, kItemTupletFirst, 10080, 10}, // triplet quarters
        {0x404, 0, 1, 1, 0x23, 0x0302, 0, 10080, 10},
        {0x404, 0, 1, 2, 0x23, 0x0302, kItemTupletLast, 10080, 10},
        {0x4403, 0, 10, 1, 0x25, 0x0302, 0, 2520, 2},         // triplet sixteenth
        {0x4403, 0, 6, 0, 0xB3, 0x0302, kItemTupletFirst, 10080, 10},
        {0x4404, 0, 5, 3, 0x24, 0x0302, kItemTupletLast, 5040, 5},
        {0x6001, 48, 4, 0, 0xB2, 0, 0, 30240, 32},            // half rest
        {0x6004, 12, 1, 0, 0x20B4, 0, 0, 11340, 12},          // dotted eighth rest
        {0x6001, 0, 0, 1, 0x20B3, 0, 0, 22680, 24},           // dotted quarter rest
    };
    for (const Case& c : cases) {
        // A table with beat 0 serves beats that have no table of their own, so those rows are
        // looked up with an ordinary beat of 24.
        const RhythmTable& table = RhythmTableFor(c.key, c.beat == 0 ? 24 : c.beat);
        // An unknown key gets the 0x4001 table instead of a failure, so the key is checked before
        // the entries are compared.
        ASSERT_EQ(table.key, c.key);
        const RhythmEntry& entry = table.patterns[c.pattern][c.entry];
        const std::string where = std::to_string(c.key) + " " + std::to_string(c.pattern) + "/" + std::to_string(c.entry);
        EXPECT_EQ(entry.code, c.code) << where;
        EXPECT_EQ(entry.tupletWord, c.tupletWord) << where;
        EXPECT_EQ(entry.flags, c.flags) << where;
        EXPECT_EQ(entry.Ticks(), c.ticks) << where;
        EXPECT_EQ(entry.SixtyFourths(), c.sixtyFourths) << where;
    }
}

TEST(RhythmTables, TheKeyFollowsTheBeatAndTheTripletChoice)
{
    struct Case {
        uint16_t rhythm;
        bool triplets;
        int beat;
        // A beat other than 16 adds 0x2000 and triplets add 0x400: 0x4002 with both becomes
        // 0x6402. Bit 0x0800 is dropped, so 0x0808 becomes 8. 501 stays as it is, even with
        // triplets at beat 24.
        int key;     // the key computed
        int table;   // the table it finds
        // A table made for the exact beat wins: 0x6002 has its own for 12 and 48, and beat 24
        // falls to the general one marked 0.
        int tableBeat;
    } cases[] = {
        {4, false, 16, 4, 4, 0},
        {0x4002, false, 24, 0x6002, 0x6002, 0},     // 6/8 and 12/8: other beats
        {0x4002, false, 12, 0x6002, 0x6002, 12},
        {0x4002, false, 48, 0x6002, 0x6002, 48},
        {0x4002, true, 24, 0x6402, 0x4001, 0},      // no table: the 0x4001 one
        {0x4002, true, 16, 0x4402, 0x4402, 0},
        {140, false, 24, 0x208c, 0x208c, 0},
        {0x0808, false, 16, 8, 8, 0},               // the random-rest bit is dropped
        {501, true, 24, 501, 501, 0},
        {5, false, 16, 5, 0x4001, 0},
    };
    for (const Case& c : cases) {
        const int key = RhythmTableKey(c.rhythm, c.triplets, c.beat);
        EXPECT_EQ(key, c.key) << c.rhythm;
        const RhythmTable& table = RhythmTableFor(key, c.beat);
        EXPECT_EQ(table.key, c.table) << c.rhythm;
        EXPECT_EQ(table.beat, c.tableBeat) << c.rhythm;
    }
}

TEST_F(ComposerFixture, RhythmsKeepToTheirLengthAndValues)
{
    struct Case {
        const char* name;
        MelodyDescription settings;
        // The last number is the beat in sixty-fourths: 16 for a quarter, and 24 for the dotted
        // quarter of 6/8 used further down.
        MeterDefinition meter;
        uint16_t motion;
        std::vector<int> ticks; // of every note and rest, in order
    } cases[] = {
        {"quarters for two measures", Settings(4, 2, MelodyDescription::kLengthInMeasures), {4, 4, 4, 16}, 3,
         std::vector<int>(8, kQuarterTicks)},
        // 144 sixty-fourths: the third whole note is 48 too long, and a
        // quarter is not among the table's lengths.
        {"wholes over three measures of 3/4", Settings(1, 3, MelodyDescription::kLengthInMeasures), {3, 4, 3, 16}, 3,
         std::vector<int>(3, 4 * kQuarterTicks)},
        // Two beats of pattern 0 ("w"): cut to the half the table knows.
        {"a whole cut to a half", Settings(7, 2, 0), {4, 4, 4, 16}, 0, {2 * kQuarterTicks}},
        {"five notes of table 12", Settings(12, 5, MelodyDescription::kLengthInNotes), {4, 4, 4, 16}, 3, {}},
    };
    for (Case& c : cases) {
        for (int seed : {1, 2, 3}) {
            Seed(seed);
            Rewrite("clef key 4/4");
            TireloComposer composer;
            composer.SetParameters(&c.settings);
            // Set on the composer after SetParameters, so the row's meter and motion are in force
            // when the rhythm is composed.
            composer.meter = c.meter;
            composer.motionRange = c.motion;
            composer.ComposeRhythm(&song);
            const std::vector<StaffItem*> items = NotesAndRests(*staff);
            // An empty list means the values depend on the draws, so only the number is checked.
            // Five items in all and five notes among them also rule out rests.
            if (c.ticks.empty()) {
                EXPECT_EQ(CountNotes(items), 5) << c.name;
                EXPECT_EQ(items.size(), 5u) << c.name;
            } else {
                std::vector<int> ticks;
                for (StaffItem* item : items)
                    ticks.push_back(item->GetDurationTicks());
                EXPECT_EQ(ticks, c.ticks) << c.name << " seed " << seed;
            }
            EXPECT_EQ(TestSupport::ChainFault(*staff), "") << c.name;
        }
    }
}

TEST_F(ComposerFixture, RestsComeOnlyWhereAllowedAndNeverFirstOrTwice)
{
    for (int seed = 1; seed <= 40; ++seed) {
        // The rest-bearing table without rests allowed: its rests become notes.
        Seed(seed);
        Rewrite("clef key 4/4");
        TireloComposer plain;
        MelodyDescription settings = Settings(0x4001, 8, MelodyDescription::kLengthInMeasures);
        plain.SetParameters(&settings);
        plain.ComposeRhythm(&song);
        for (StaffItem* item : NotesAndRests(*staff))
            EXPECT_EQ(item->kind, kStaffItemNote) << "seed " << seed;

        // Random rests on eighths.
        Seed(seed);
        Rewrite("clef key 4/4");
        TireloComposer random;
        // Rests are still not allowed in these settings, so the ones that appear come from bit
        // 0x0800, added to table 8.
        settings = Settings(0x0808, 8, MelodyDescription::kLengthInMeasures);
        random.SetParameters(&settings);
        random.ComposeRhythm(&song);
        const std::vector<StaffItem*> items = NotesAndRests(*staff);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front()->kind, kStaffItemNote) << "seed " << seed;
        int rests = 0;
        for (size_t i = 1; i < items.size(); ++i) {
            if (items[i]->kind == kStaffItemRest) {
                ++rests;
                // The loop starts at 1, the first item having been checked above, so there is
                // always an item before this one.
                EXPECT_NE(items[i - 1]->kind, kStaffItemRest) << "seed " << seed << " item " << i;
            }
        }
        // Asked of each seed separately; otherwise a run without rests would pass the two rules
        // above without testing them.
        EXPECT_GT(rests, 0) << "seed " << seed;
        int ticks = 0;
        for (StaffItem* item : items)
            ticks += item->GetDurationTicks();
        // A rest takes the place of a note of the same value, so the eight measures still add up:
        // 8 * 4 * 15120 = 483840 ticks.
        EXPECT_EQ(ticks, 8 * 4 * kQuarterTicks) << "seed " << seed;
    }
}

TEST_F(ComposerFixture, TripletsStartOnlyOnABeat)
{
    int triplets = 0;
    for (int seed = 1; seed <= 40; ++seed) {
        for (uint16_t rhythm : {uint16_t{0x4004}, uint16_t{0x4003}, uint16_t{12}}) {
            Seed(seed);
            Rewrite("clef key 4/4");
            TireloComposer composer;
            MelodyDescription settings = Settings(rhythm, 4, MelodyDescription::kLengthInMeasures);
            settings.allowTriplets = 1;
            settings.allowRests = 1;
            composer.SetParameters(&settings);
            composer.ComposeRhythm(&song);
            int elapsed = 0;
            for (StaffItem* item : NotesAndRests(*staff)) {
                if (item->flags & kItemTupletFirst) {
                    ++triplets;
                    // elapsed is the time before this item. Triplets of eighths take 3 * 5040 =
                    // 15120 ticks and of quarters 30240, whole beats both, so a complete group
                    // leaves the next item on a beat again.
                    EXPECT_EQ(elapsed % kQuarterTicks, 0) << "seed " << seed << " rhythm " << rhythm;
                    EXPECT_TRUE(item->IsTuplet());
                }
                elapsed += item->GetDurationTicks();
            }
            EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        }
    }
    // Summed over 40 seeds and three rhythms, so that the beat rule has been tried on a fair
    // number of groups.
    EXPECT_GT(triplets, 40);
}

TEST_F(ComposerFixture, ARhythmThatCannotGoOnEnds)
{
    // Motion 0 chooses pattern 0 for ever: in 6/8 a triplet group of
    // eighths, which after the first never starts on a whole beat.
    Rewrite("clef key 4/4");
    TireloComposer composer;
    MelodyDescription settings = Settings(12, 2, MelodyDescription::kLengthInMeasures);
    settings.allowTriplets = 1;
    composer.SetParameters(&settings);
    // A beat here is 24 sixty-fourths, or 22680 ticks, while the group takes 15120. The second
    // group would start between beats.
    composer.meter = MeterDefinition{6, 8, 2, 24};
    composer.motionRange = 0;
    composer.ComposeRhythm(&song);
    // Only the first group is written. The composer must notice that pattern 0 can never fit again
    // and stop, though two measures are not yet full.
    EXPECT_EQ(NotesAndRests(*staff).size(), 3u);

    // A beat of 0 composes nothing.
    Rewrite("clef key 4/4");
    // The same composer is used again with a cleared staff, so anything found afterwards would
    // come from this call.
    composer.meter = MeterDefinition{4, 4, 4, 0};
    composer.ComposeRhythm(&song);
    EXPECT_TRUE(NotesAndRests(*staff).empty());
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

TEST_F(ComposerFixture, TiesAreKeptOnlyWhenAllowed)
{
    // Table 14's pattern 2 ties its second eighth to the next note.
    int tied = 0;
    for (uint8_t allowTies : {0, 1}) {
        for (int seed = 1; seed <= 20; ++seed) {
            Seed(seed);
            Rewrite("clef key 4/4");
            TireloComposer composer;
            MelodyDescription settings = Settings(14, 8, MelodyDescription::kLengthInMeasures);
            settings.allowTies = allowTies;
            composer.SetParameters(&settings);
            composer.ComposeRhythm(&song);
            const std::vector<StaffItem*> items = NotesAndRests(*staff);
            for (size_t i = 0; i < items.size(); ++i) {
                if (!allowTies) {
                    EXPECT_FALSE(items[i]->IsTiedForward());
                    EXPECT_FALSE(items[i]->IsTiedBackward());
                } else if (items[i]->IsTiedForward() && i + 1 < items.size()) {
                    // A tie on the last item waits for the end's repair.
                    ++tied;
                    EXPECT_TRUE(items[i + 1]->IsTiedBackward());
                }
            }
        }
    }
    // Shows that ties did occur in the allowed runs; with none, the check inside the loop would
    // never have been reached.
    EXPECT_GT(tied, 0);
}

TEST_F(ComposerFixture, ASelectionIsReplacedByASelectedRhythmAtTheEnd)
{
    Rewrite("clef key 4/4 h@200 h@210 | w@220 |");
    std::vector<StaffItem*> items = NotesAndRests(*staff);
    items[1]->Select();
    // The staff's own mark is set along with the item's, so that the composer finds a selection to
    // replace.
    staff->hasSelection = 1;
    TireloComposer composer;
    MelodyDescription settings = Settings(4, 4, 0);
    composer.SetParameters(&settings);
    composer.ComposeRhythm(&song);
    EXPECT_TRUE(composer.selectGenerated);
    // The old list still points to the half note that was replaced, so the items are read again.
    items = NotesAndRests(*staff);
    // The two notes outside the selection remain and four beats of quarters are added: 2 + 4 = 6.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0]->GetPitch(), 200);
    // The whole note has moved up to index 1: the new notes go after it, not into the gap left by
    // the half note.
    EXPECT_EQ(items[1]->GetPitch(), 220);
    for (size_t i = 2; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->GetDurationTicks(), kQuarterTicks);
        // The generated notes are selected in turn, so a further run would have them as its
        // selection.
        EXPECT_TRUE(items[i]->flags & kItemSelected);
    }
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}
