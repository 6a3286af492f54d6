// Variants of example staves: fingerprints, rhythm changes with the tie
// rule, wrong notes and mode changes, and the loops that make new variants.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/RhythmMask.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "generation/description/MelodyDescription.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::DescribeVoices;
using TestSupport::NotePitches;

namespace {

// The rhythm of a script as Describe reads it back: values without pitches.
std::string Rhythm(std::string script)
{
    // Drops each "@" with the digits after it and leaves value letters, dots, ties and bars alone,
    // so "q.@180 e@188 |" becomes "q. e |". The extra pitch of a chord would stay, as in "q+196",
    // so expected scripts passed here should hold single notes. Being static, the pattern is built
    // once.
    static const std::regex pitch("@[0-9]+");
    return std::regex_replace(script, pitch, "");
}

// Bits of the mask in description.rhythm, worth 16 and 128. The tests combine them with | and give
// the same mask to IsDurationAllowedByMask, so both must keep the bit positions which that
// function reads.
constexpr uint16_t kSixteenthsBit = 1u << 4;
constexpr uint16_t kDottedQuarterBit = 1u << 7;
constexpr MeterDefinition kSixEight{6, 8, 2, 24};
constexpr MeterDefinition kTwelveEight{12, 8, 4, 24};

// Ties one Activity to the song of the staff fixture, so the variation calls work on staves the
// scripts have written. The description starts with no rhythm bits and no ties; a test that needs
// either sets it itself.
struct Variants : TestSupport::StaffFixture {
    Activity activity;
    MelodyDescription description;

    Variants()
    {
        activity.songs.song = &song;
        description.rhythm = 0;
        description.allowTies = 0;
    }
    // Runs before the members and the base are destroyed, so the activity no longer points at the
    // fixture's song when its own destructor runs.
    ~Variants() override { activity.songs.song = nullptr; }

    // Seeds from 1 up until one rhythm change was made; the staff as it then reads.
    // The script's items; a compound meter (the scripts write simple ones) in
    // place of its time signature when one is given.
    void WriteWithMeter(const std::string& script, const MeterDefinition* compound)
    {
        WriteTimed(script);
        // A null meter leaves the script's own time signature in force. Otherwise the meter is
        // swapped only after the whole script has been written, and the staff is then formatted
        // again under the new one.
        if (compound) {
            staff->ChangeMeter(*compound);
            staff->Reformat();
        }
    }

    // Returns the staff's rhythm after the first seed that made exactly one change, and leaves
    // that staff in place so the caller can inspect it further. If seeds 1 to 199 all fail, the
    // answer "no change" matches no expected script and shows up plainly in the failed comparison.
    std::string FirstChange(const std::string& script, const MeterDefinition* compound = nullptr)
    {
        for (int seed = 1; seed < 200; ++seed) {
            // Written afresh for each seed, so whatever an unsuccessful attempt did to the staff
            // cannot reach the next one.
            WriteWithMeter(script, compound);
            activity.music.randomGenerator->SetSeed(seed);
            uint32_t tries = 0;
            // Asks for a single change. The count read next is not cleared here, so the loop
            // relies on VaryRhythm starting it afresh in each call.
            activity.VaryRhythm(staff, &tries, 1, &description);
            if (activity.rhythmVariationCount == 1)
                return DescribeVoices(*staff);
        }
        return "no change";
    }
};

} // namespace

// ---- fingerprints ------------------------------------------------------------------------------

TEST_F(Variants, FingerprintsIgnoreTheFirstItemAndTellMusicApart)
{
    // Zero is the print of a staff with nothing to compare: no staff, no items, or only the item
    // that is skipped. The history arrays below use the same value for an empty entry.
    EXPECT_EQ(Activity::StaffFingerprint(nullptr), 0u);
    EXPECT_EQ(Activity::StaffFingerprint(staff), 0u); // no items

    WriteTimed("w@180");
    EXPECT_EQ(Activity::StaffFingerprint(staff), 0u); // a lone note is item 0

    WriteTimed("clef key 4/4 q@180 q@188 h@196 |");
    const uint32_t treble = Activity::StaffFingerprint(staff);
    WriteTimed("clef:bass key 4/4 q@180 q@188 h@196 |");
    EXPECT_EQ(Activity::StaffFingerprint(staff), treble) << "the leading clef is item 0";

    // Each script departs from the treble one in a single respect. The first holds the same three
    // pitches in another order; a print that merely summed them would get 564 both times, so this
    // row proves that order counts.
    const std::vector<std::string> different = {
        "clef key 4/4 q@188 q@180 h@196 |", // two pitches swapped
        "clef key 4/4 h@180 q@188 q@196 |", // two values swapped
        "clef key 3/4 q@180 q@188 h@196 |", // another meter
        "clef key:1 4/4 q@180 q@188 h@196 |", // another key
        "clef key 4/4 q@180+196 q@188 h@196 |", // a chord member
        "clef key 4/4 -q q@188 h@196 |", // a rest
    };
    // Starts with the original print and grows with each script, so a script is compared with all
    // earlier ones too. insert reports false in its second member when the print was already
    // there.
    std::set<uint32_t> seen = {treble};
    for (const std::string& script : different) {
        WriteTimed(script);
        EXPECT_TRUE(seen.insert(Activity::StaffFingerprint(staff)).second) << script;
    }
}

TEST(ActivityVariantHistory, AddUniqueFingerprintStoresNewOnesAndReportsRepeats)
{
    // Zero-filled, which means empty. New prints go in from the front, and the answer is true only
    // for a repeat: 7 and 9 take entries 0 and 1, and the second 7 is found in entry 0.
    uint32_t history[12] = {};
    EXPECT_FALSE(Activity::AddUniqueFingerprint(history, 7));
    EXPECT_FALSE(Activity::AddUniqueFingerprint(history, 9));
    EXPECT_TRUE(Activity::AddUniqueFingerprint(history, 7));
    EXPECT_EQ(history[0], 7u);
    EXPECT_EQ(history[1], 9u);
    EXPECT_EQ(history[2], 0u) << "a repeat stores nothing";

    // A full history stores nothing and answers whether it holds the print.
    uint32_t full[12];
    // Twelve distinct prints, 100 to 111, leave no empty entry. 105 is found at index 5. 999 is
    // answered with false although it was not stored, so false alone does not tell a caller that
    // the print is now in the history.
    for (uint32_t i = 0; i < 12; ++i)
        full[i] = 100 + i;
    EXPECT_TRUE(Activity::AddUniqueFingerprint(full, 105));
    EXPECT_FALSE(Activity::AddUniqueFingerprint(full, 999));
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(full[i], 100 + i);

    // A print of 0 empties the first entry.
    EXPECT_FALSE(Activity::AddUniqueFingerprint(history, 0));
    // This entry held 7 until the zero was added. The call answered false even though entries 2 to
    // 11 were zero already, so a zero is not reported as a repeat.
    EXPECT_EQ(history[0], 0u);
}

// ---- rhythm changes ----------------------------------------------------------------------------

TEST_F(Variants, RhythmRowsChangeTheirNotesAndKeepTheMeasure)
{
    // One rhythm rule per row. The pitches in "after" only help the reader, since Rhythm strips
    // them before the comparison. Both scripts fill the same measures: in the first row 1 + 2
    // quarters become 2 + 1. Rows that leave out the last field keep the script's own meter.
    struct Row {
        const char* what;
        uint16_t mask;
        const char* before;
        const char* after;
        const MeterDefinition* compound = nullptr;
    } rows[] = {
        {"quarter half", 0, "clef key 3/4 q@180 h@188 |", "clef key 3/4 h@180 q@188 |"},
        {"quarter dotted half", 0, "clef key 4/4 q@180 h.@188 |", "clef key 4/4 h.@180 q@188 |"},
        {"two quarters, dotted quarter allowed", kDottedQuarterBit, "clef key 2/4 q@180 q@188 |",
         "clef key 2/4 q.@180 e@188 |"},
        {"quarter eighth eighth", 0, "clef key 2/4 q@180 e@188 e@196 |", "clef key 2/4 e@180 e@188 q@196 |"},
        {"half quarter", 0, "clef key 3/4 h@180 q@188 |", "clef key 3/4 q@180 h@188 |"},
        {"dotted half quarter", 0, "clef key 4/4 h.@180 q@188 |", "clef key 4/4 q@180 h.@188 |"},
        {"sixteenth dotted eighth", 0, "clef key 2/4 s@180 e.@188 q@196 |", "clef key 2/4 e.@180 s@188 q@196 |"},
        {"sixteenth sixteenth eighth", 0, "clef key 2/4 s@180 s@188 e@196 q@203 |", "clef key 2/4 e@180 s@188 s@196 q@203 |"},
        {"dotted eighth sixteenth", 0, "clef key 2/4 e.@180 s@188 q@196 |", "clef key 2/4 s@180 e.@188 q@196 |"},
        {"eighth quarter", 0, "clef key 3/8 e@180 q@188 | q.@196 |", "clef key 3/8 q@180 e@188 | q.@196 |"},
        {"eighth sixteenth sixteenth", 0, "clef key 2/4 e@180 s@188 s@196 q@203 |", "clef key 2/4 s@180 s@188 e@196 q@203 |"},
        {"two eighths, sixteenths allowed", kSixteenthsBit, "clef key 2/4 e@180 e@188 q@196 |",
         "clef key 2/4 e.@180 s@188 q@196 |"},
        {"compound eighths, sixteenths allowed", kSixteenthsBit, "clef key 6/8 e@180 e@188 e@196 q.@203 |",
         "clef key 6/8 e@180 e.@188 s@196 q.@203 |", &kSixEight},
        {"compound quarter eighth", 0, "clef key 6/8 q@180 e@188 q.@196 |", "clef key 6/8 e@180 q@188 q.@196 |",
         &kSixEight},
    };
    for (const Row& row : rows) {
        description.rhythm = row.mask;
        EXPECT_EQ(FirstChange(row.before, row.compound), Rhythm(row.after)) << row.what;
        // Checks the staff that FirstChange left behind, so it has to follow that call within the
        // same row.
        EXPECT_EQ(ChainFault(*staff), "") << row.what;
    }
}

TEST_F(Variants, DottedQuarterAndEighthTakeOneOfTwoRhythms)
{
    // Collects the distinct results over 60 seeds, because one seed can show only one of the two
    // rhythms. Comparing whole sets demands that both turn up and that no third one does.
    std::set<std::string> seen;
    for (int seed = 1; seed <= 60; ++seed) {
        WriteTimed("clef key 2/4 q.@180 e@188 |");
        activity.music.randomGenerator->SetSeed(seed);
        uint32_t tries = 0;
        activity.VaryRhythm(staff, &tries, 1, &description);
        // Seeds that changed nothing are left out; otherwise the unvaried rhythm would enter the
        // set and spoil the comparison.
        if (activity.rhythmVariationCount == 1)
            seen.insert(Describe(*staff));
    }
    // The bar lines regroup the dotted quarter across the beat into two tied
    // notes, and the ties go when the description allows none.
    EXPECT_EQ(seen, (std::set<std::string>{"clef key 2/4 e e q |", "clef key 2/4 q q |"}));
}

TEST_F(Variants, RowsWithoutTheirConditionChangeNothing)
{
    // The first two rows lack the mask bit that lets the same pair change in the table above. The
    // third has the quarter and dotted half that swap in 4/4, here in a full 12/8 measure of 2 + 6
    // + 1 + 3 eighths, so the meter alone must hold the change back.
    struct Row {
        const char* what;
        uint16_t mask;
        const char* script;
        const MeterDefinition* compound = nullptr;
    } rows[] = {
        {"two quarters without dotted quarters", 0, "clef key 2/4 q@180 q@188 |"},
        {"two eighths without sixteenths", 0, "clef key 2/4 e@180 e@188 q@196 |"},
        {"quarter dotted half in a compound meter", 0, "clef key 12/8 q@180 h.@188 e@196 q.@203 |", &kTwelveEight},
    };
    for (const Row& row : rows) {
        description.rhythm = row.mask;
        // The staff as the bar lines and beams regroup it with no change.
        WriteWithMeter(row.script, row.compound);
        uint32_t none = 0;
        // Asking for zero changes still regroups the staff, which gives the right baseline:
        // comparing with the bare script would mistake that regrouping for a variation.
        activity.VaryRhythm(staff, &none, 0, &description);
        const std::string unchanged = Describe(*staff);
        for (int seed = 1; seed <= 20; ++seed) {
            WriteWithMeter(row.script, row.compound);
            activity.music.randomGenerator->SetSeed(seed);
            uint32_t tries = 0;
            activity.VaryRhythm(staff, &tries, 12, &description);
            EXPECT_EQ(activity.rhythmVariationCount, 0) << row.what;
            EXPECT_EQ(Describe(*staff), unchanged) << row.what;
            // With no change to be made, the request for 12 is never met and the search ends by
            // its limit of 1000 tries, not by success.
            EXPECT_EQ(tries, 1000u) << row.what;
        }
    }
}

TEST_F(Variants, TheTieRuleTiesAndUntiesNotesOfOnePitch)
{
    description.allowTies = 1;
    // The half and the first eighth share pitch 180, which is what the rule needs. With no mask
    // bits set, the two eighths have no rhythm change of their own to offer.
    EXPECT_EQ(FirstChange("clef key 4/4 h@180 e@180 e@188 q@196 |"), "clef key 4/4 h~ e e q |")
        << "half then an eighth";
    // A note that ties on already loses its tie.
    EXPECT_EQ(FirstChange("clef key 4/4 h@180~ e@180 e@188 q@196 |"), "clef key 4/4 h e e q |");
    // Another pitch, or ties not allowed: nothing.
    for (int seed = 1; seed <= 20; ++seed) {
        WriteTimed("clef key 4/4 h@180 e@188 e@196 q@203 |");
        activity.music.randomGenerator->SetSeed(seed);
        uint32_t tries = 0;
        activity.VaryRhythm(staff, &tries, 3, &description);
        EXPECT_EQ(activity.rhythmVariationCount, 0);
    }
    description.allowTies = 0;
    for (int seed = 1; seed <= 20; ++seed) {
        // The same notes that were tied above, so only allowTies can account for the different
        // outcome.
        WriteTimed("clef key 4/4 h@180 e@180 e@188 q@196 |");
        activity.music.randomGenerator->SetSeed(seed);
        uint32_t tries = 0;
        activity.VaryRhythm(staff, &tries, 3, &description);
        EXPECT_EQ(activity.rhythmVariationCount, 0);
        EXPECT_EQ(DescribeVoices(*staff), "clef key 4/4 h e e q |");
    }
}

TEST_F(Variants, VariedRhythmsKeepTheirMeasuresAndTheMask)
{
    const std::vector<std::string> scripts = {
        "clef key 4/4 q@180 q@188 e@196 e@203 q@211 | h@180 q@188 q@196 | e@180 s@188 s@196 q@203 h@211 |",
        "clef key 3/4 q@180 e@188 e@196 q@203 | h@211 q@180 | q.@188 e@196 q@203 |",
        "clef key 6/8 e@180 e@188 e@196 q.@203 | q@211 e@180 e@188 e@196 e@203 |",
        "clef key 2/4 s@180 e.@188 q@196 | e.@180 s@188 e@196 e@203 | h@211 |",
    };
    // The filter below lets each script through with two of the four masks: the first and last
    // need the sixteenths bit, the other two the dotted quarter bit. With 25 seeds each, that
    // makes 200 varied staves.
    const uint16_t masks[] = {0, kSixteenthsBit, kDottedQuarterBit, kSixteenthsBit | kDottedQuarterBit};
    for (const std::string& script : scripts) {
        for (uint16_t mask : masks) {
            // Only music the mask allows to begin with.
            if ((!(mask & kSixteenthsBit) && script.find("s@") != std::string::npos) ||
                (!(mask & kDottedQuarterBit) && script.find("q.") != std::string::npos))
                continue;
            description.rhythm = mask;
            for (int seed = 1; seed <= 25; ++seed) {
                WriteTimed(script);
                // Taken before the change, so a note lost or lengthened anywhere shows up, even
                // one after the last bar line, which the sum per measure would not check.
                const int32_t total = staff->GetTotalDurationTicks();
                activity.music.randomGenerator->SetSeed(seed);
                uint32_t tries = 0;
                activity.VaryRhythm(staff, &tries, 4, &description);
                const std::string context = script + " mask " + std::to_string(mask) + " seed " + std::to_string(seed);
                EXPECT_EQ(staff->GetTotalDurationTicks(), total) << context;
                EXPECT_EQ(ChainFault(*staff), "") << context;
                const int32_t measure = staff->meter.MeasureTicks();
                // Adds up notes and rests until a bar line, compares the sum with the meter, then
                // starts again from zero. Clefs, keys and time signatures are passed over.
                int32_t inMeasure = 0;
                for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
                    if (item->kind == kStaffItemBar) {
                        EXPECT_EQ(inMeasure, measure) << context;
                        inMeasure = 0;
                        continue;
                    }
                    if (!IsNoteOrRestKind(item->kind))
                        continue;
                    const int32_t ticks = item->GetDurationTicks();
                    inMeasure += ticks;
                    EXPECT_TRUE(IsDurationAllowedByMask(mask, ticks)) << context << " wrote " << ticks;
                    // The fixture's description allows no ties, so none may be left behind by the
                    // regrouping at the bar lines and beats.
                    EXPECT_FALSE(item->IsTiedForward() || item->IsTiedBackward()) << context;
                }
            }
        }
    }
}

// ---- pitch variation ---------------------------------------------------------------------------

TEST_F(Variants, AWrongNoteLeavesTheScale)
{
    activity.draws.requestedTonic = 18; // C
    activity.question.expectedScaleType = 1;
    const std::set<int> naturals = {3, 11, 18, 26, 34, 41, 49};
    for (int seed = 1; seed <= 100; ++seed) {
        WriteTimed("clef key 4/4 w@180 |");
        activity.music.randomGenerator->SetSeed(seed);
        uint32_t tries = 0;
        activity.VaryPitches(staff, &tries, nullptr);
        const std::vector<int> pitches = NotePitches(*staff);
        // Stops the test here if the count is wrong, since pitches[0] is read next.
        ASSERT_EQ(pitches.size(), 1u);
        EXPECT_EQ(naturals.count(PitchSlot(pitches[0])), 0u) << "seed " << seed << " gave " << pitches[0];
        // 27 is half of 54, the distance the C major scale in the next test climbs from 180 to
        // 234, so a wrong note further away would have had a closer octave.
        EXPECT_LE(std::abs(pitches[0] - 180), 27) << "the nearest octave";
    }
}

TEST_F(Variants, AModeChangeKeepsLettersAndTakesTheModesAccidentals)
{
    activity.question.exampleKey = KeyDefinition{}; // C major
    const std::string melody = "clef key 4/4 q@180 q@188 q@196 q@203 | q@211 q@219 q@227 q@234 |";
    // One bit per mode already taken, carried from round to round. Eight modes are accepted below,
    // 1 to 4 and 9 to 12, so eight rounds without a repeat use them all up.
    uint32_t used = 0;
    std::set<int> modes;
    for (int round = 0; round < 8; ++round) {
        WriteTimed(melody);
        const std::vector<int> before = NotePitches(*staff);
        const uint32_t usedBefore = used;
        activity.music.randomGenerator->SetSeed(round + 1);
        uint32_t tries = 0;
        activity.VaryPitches(staff, &tries, &used);
        // Leaves only the bit this round added: with 2 before and 18 after, 16 remains, which is
        // mode 4. The check for exactly one bit must come first, because __builtin_ctz is
        // undefined for zero.
        const uint32_t added = used & ~usedBefore;
        ASSERT_EQ(__builtin_popcount(added), 1) << "round " << round;
        const int mode = __builtin_ctz(added);
        EXPECT_TRUE(modes.insert(mode).second);
        EXPECT_TRUE((mode >= 1 && mode <= 4) || (mode >= 9 && mode <= 12)) << mode;
        // Only the tonic is given; the other entries start at zero, and those still zero after the
        // fill are skipped when the slots are collected.
        uint16_t scale[12] = {18};
        FillScaleFromTonic(mode, scale);
        std::set<int> slots;
        for (uint16_t p : scale)
            if (p)
                slots.insert(PitchSlot(p));
        const std::vector<int> after = NotePitches(*staff);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            // The letter must survive while the pitch lands in the mode's scale, so a note may
            // only change its accidental. The limit of 2 also rules out a jump to the same letter
            // in another octave.
            EXPECT_EQ(LetterOfSlot(PitchSlot(after[i])), LetterOfSlot(PitchSlot(before[i]))) << "mode " << mode;
            EXPECT_EQ(slots.count(PitchSlot(after[i])), 1u) << "mode " << mode << " note " << after[i];
            EXPECT_LE(std::abs(after[i] - before[i]), 2);
        }
    }
    // Every mode used: the staff stays as it is.
    WriteTimed(melody);
    const std::vector<int> kept = NotePitches(*staff);
    uint32_t tries = 0;
    // All eight bits are set by now, so no mode is left to pick; the pitches stay and the search
    // runs to its limit.
    activity.VaryPitches(staff, &tries, &used);
    EXPECT_EQ(NotePitches(*staff), kept);
    EXPECT_EQ(tries, 999u);
}

// ---- whole variants ----------------------------------------------------------------------------

TEST_F(Variants, AVariantThatNothingChangesFailsAfterOneTry)
{
    WriteTimed("clef key 4/4 q@180 q@188 q@196 q@203 |");
    // Identical to the example, so unless something is changed its print equals the one already in
    // the history.
    Staff* variant = AddStaffAt(200, "clef key 4/4 q@180 q@188 q@196 q@203 |");
    struct Case {
        uint16_t kind;
        uint16_t questionMode;
    } cases[] = {{1, 2}, {2, 13}, {3, 5}, {0, 9}, {6, 9}};
    for (const Case& c : cases) {
        activity.settings.variationKind = c.kind;
        activity.exercise.questionMode = c.questionMode;
        uint32_t history[12] = {Activity::StaffFingerprint(staff)};
        // Any value other than 1 would do: reading 1 afterwards shows that MakeVariantStaff resets
        // the counter instead of adding to it.
        uint32_t tries = 77;
        EXPECT_FALSE(activity.MakeVariantStaff(staff, variant, history, &tries, &description)) << c.kind;
        EXPECT_EQ(tries, 1u) << c.kind;
    }
}

TEST_F(Variants, AStaffWithoutNotesMakesNoVariant)
{
    WriteTimed("clef key 4/4 q@180 |");
    Staff* variant = AddStaffAt(200, "clef key 4/4 -w |");
    activity.settings.variationKind = 4;
    // Starts empty, so the refusal cannot come from a print stored beforehand.
    uint32_t history[12] = {};
    uint32_t tries = 0;
    EXPECT_FALSE(activity.MakeVariantStaff(staff, variant, history, &tries, &description));
}

TEST_F(Variants, ChoiceStavesDifferFromEachOtherAndFromTheCorrectOne)
{
    const std::string melody = "clef key 4/4 q@180 q@188 q@196 q@203 | q@211 q@203 q@196 q@188 | w@180 |";
    WriteTimed(melody);
    // All three staves begin with the same melody, hence with equal prints; three different prints
    // at the end can only come from the variation.
    Staff* second = AddStaffAt(250, melody);
    Staff* third = AddStaffAt(400, melody);
    struct Case {
        uint16_t kind;
        uint16_t mask;
    } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, kDottedQuarterBit | kSixteenthsBit}, {5, 0}};
    // Only kind 4 is given rhythm bits. The melody is nearly all quarters, and the table above
    // shows a pair of quarters staying as it is without the dotted quarter bit.
    for (const Case& c : cases) {
        for (int seed = 1; seed <= 5; ++seed) {
            for (Staff* s : {staff, second, third}) {
                s->ClearItems();
                TestSupport::WriteScore(*s, melody);
                s->Reformat();
                // Switched on so that finding it off later proves MakeVariantStaves did it.
                s->SetSoundOn(true);
            }
            activity.settings.variationKind = c.kind;
            activity.exercise.questionMode = 9;
            activity.question.exampleKey = KeyDefinition{};
            // The middle staff is the correct one, so the loop has to vary a staff before it and
            // one after it while leaving its pitches alone.
            activity.correctStaff = second;
            description.rhythm = c.mask;
            activity.music.randomGenerator->SetSeed(seed);
            EXPECT_TRUE(activity.MakeVariantStaves(&description)) << "kind " << c.kind;
            const std::set<uint32_t> prints = {Activity::StaffFingerprint(staff), Activity::StaffFingerprint(second),
                                               Activity::StaffFingerprint(third)};
            EXPECT_EQ(prints.size(), 3u) << "kind " << c.kind << " seed " << seed;
            EXPECT_EQ(NotePitches(*second), (std::vector<int>{180, 188, 196, 203, 211, 203, 196, 188, 180}));
            for (Staff* s : {staff, second, third}) {
                EXPECT_FALSE(s->soundOn);
                EXPECT_EQ(ChainFault(*s), "");
            }
        }
    }
    // The activity only borrows this staff, so the pointer is dropped before the fixture is torn
    // down, as the destructor does with the song.
    activity.correctStaff = nullptr;
}
