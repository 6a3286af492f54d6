// Rhythm transcription of one beat: the pattern tables' properties, the
// template test, and the beats the staff writes for hand-worked onsets.

#include "instruments/RhythmTranscription.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/music/RhythmMask.h"
#include "core/song/RecordedEvent.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace CantavoCore;

namespace {

// The names stand in the order of the beat values from 0. The range test uses
// kTranscribedBeatCount, not the array's length, so a new beat value needs a name here as well. A
// value outside the range reads as "none".
const char* BeatName(TranscriptionBeat beat)
{
    static const char* names[] = {"eighth", "quarter", "dotted quarter", "half", "dotted half"};
    return beat >= 0 && beat < kTranscribedBeatCount ? names[beat] : "none";
}

// The type bits index the table and the dot flag adds a point, so type 3 with the flag reads "q.".
// Bits outside the mask and the flag do not show in the text.
std::string ValueName(uint16_t code)
{
    static const char* names[] = {"b", "w", "h", "q", "8", "16", "32", "64"};
    std::string name = names[code & kDurationTypeMask];
    if (code & kDurationDotted)
        name += ".";
    return name;
}

// A tied value is joined to the next one without a space, so the entries 8, 8 tied, h read "8
// 8~h". A triplet pattern starts with "3:2", which also puts a space before its first value.
std::string PatternText(const TranscriptionPattern& pattern)
{
    std::string text = pattern.triplet ? "3:2" : "";
    for (int i = 0; i < pattern.Count(); ++i) {
        // The test for i > 0 has to come first, because the entry before the first one does not
        // exist.
        if (!text.empty() && !(i > 0 && pattern.entries[i - 1].tiedForward))
            text += " ";
        text += ValueName(pattern.entries[i].durationCode);
        if (pattern.entries[i].tiedForward)
            text += "~";
    }
    return text;
}

// The onsets of a pattern played exactly, as the mask of the beat.
uint32_t ExactMask(const TranscriptionPattern& pattern, TranscriptionBeat beat)
{
    // The beat is cut into 32 slots, and slot 0 is the highest bit. An onset halfway through gives
    // slot 16, which is bit 15 or 0x8000.
    uint32_t mask = 0;
    // The division rounds down: onsets at one third and two thirds of the beat fall in slots 10
    // and 21. An onset has to lie before the beat's end, since at the end itself the slot would be
    // 32 and the shift count -1.
    for (int32_t ticks : pattern.OnsetTicks())
        mask |= 1u << (31 - ticks * 32 / TranscriptionBeatTicks(beat));
    return mask;
}

} // namespace

// ---- the tables ------------------------------------------------------------------------------

TEST(RhythmTranscriptionTables, EveryPatternFillsExactlyOneBeat)
{
    // The name in "where" is the only trace of the table row in a failure message, so the callers
    // build it from the row's onsets, grid and beat.
    auto check = [](const TranscriptionPattern& pattern, TranscriptionBeat beat, const std::string& where) {
        EXPECT_GT(pattern.Count(), 0) << where;
        for (int i = 0; i < pattern.Count(); ++i)
            EXPECT_NE(pattern.entries[i].durationCode, 0) << where;
        EXPECT_EQ(pattern.Ticks(), TranscriptionBeatTicks(beat)) << where << ": " << PatternText(pattern);
    };
    for (const TranscriptionFixedCell& cell : TranscriptionFixedCells())
        check(cell.pattern, cell.beat,
              std::to_string(cell.onsets) + " onsets, grid " + std::to_string(cell.grid) + ", " + BeatName(cell.beat));
    for (const TranscriptionTemplateGroup& group : TranscriptionTemplateGroups()) {
        const std::string where = std::to_string(group.onsets) + " onsets, grid " + std::to_string(group.grid) +
                                  ", " + BeatName(group.beat);
        // The fallback has no tolerance of its own, so it is checked apart from the templates, but
        // it has to fill the beat just as they do.
        check(group.fallback, group.beat, where + " fallback");
        for (const TranscriptionTemplate& candidate : group.templates)
            check(candidate.pattern, group.beat, where);
    }
    // The one-onset patterns are reached through the chooser here, with an onset in slot 0. The
    // null check has to stop the test before the pattern is dereferenced.
    for (int b = 0; b < kTranscribedBeatCount; ++b) {
        const auto beat = static_cast<TranscriptionBeat>(b);
        const TranscriptionPattern* single = ChooseTranscriptionPattern(1, 5, beat, 0x80000000u);
        ASSERT_NE(single, nullptr);
        check(*single, beat, "one onset");
    }
}

// Notes are counted by OnsetTicks() and not by Count(), because a value tied on from the one
// before adds an entry without a new onset: "8 8~h" has three entries but two onsets.
TEST(RhythmTranscriptionTables, PatternsHaveOneEntryPerOnsetAndATieForTheExtraValue)
{
    for (const TranscriptionFixedCell& cell : TranscriptionFixedCells()) {
        // Fixed cells may drop onsets but never hold more notes than onsets.
        EXPECT_LE(static_cast<int>(cell.pattern.OnsetTicks().size()), cell.onsets) << PatternText(cell.pattern);
    }
    // Templates are held to the exact number of onsets, where fixed cells may have fewer. The
    // group's fallback is not part of this check.
    for (const TranscriptionTemplateGroup& group : TranscriptionTemplateGroups()) {
        for (const TranscriptionTemplate& candidate : group.templates) {
            EXPECT_EQ(static_cast<int>(candidate.pattern.OnsetTicks().size()), group.onsets)
                << std::hex << candidate.tolerance;
        }
    }
}

// Slot 0 is bit 31 of the tolerance. The template test takes the beat start as its first check
// point whether or not a note sounds there, so a first window without slot 0 would leave that
// point outside.
TEST(RhythmTranscriptionTables, EveryTemplateHasSlotZeroInItsFirstWindow)
{
    for (const TranscriptionTemplateGroup& group : TranscriptionTemplateGroups())
        for (const TranscriptionTemplate& candidate : group.templates)
            EXPECT_TRUE(candidate.tolerance & 0x80000000u) << std::hex << candidate.tolerance;
}

// The chosen pattern is compared by address, not by content. A different row with the same values
// therefore counts as a difference, and the tables have to hand out the same objects on each call.
TEST(RhythmTranscriptionTables, ExactOnsetsOfATemplatesPatternChooseThatPattern)
{
    // Rows where an earlier template of the group also accepts the exact
    // onsets, or the onsets fall outside the template's own windows: the
    // tables are kept as they stand.
    const std::set<std::tuple<int, int, TranscriptionBeat, uint32_t>> known = {
        {4, 5, kHalfBeat, 0xf0fbdf80u},         {4, 6, kHalfBeat, 0xf0fbdf80u},
        {4, 6, kDottedQuarterBeat, 0x87b00000u}, {6, 5, kHalfBeat, 0xbe7bd73cu},
        {6, 6, kHalfBeat, 0xbe7bd73cu},         {6, 6, kQuarterBeat, 0xbe7bd73cu},
        {7, 6, kDottedQuarterBeat, 0xce6bce3cu},
    };
    // Differences are collected first and compared as a whole set, so the test fails both when a
    // new row differs and when a listed row starts to match. A change to the tables may therefore
    // need the list above changed too.
    std::set<std::tuple<int, int, TranscriptionBeat, uint32_t>> differing;
    for (const TranscriptionTemplateGroup& group : TranscriptionTemplateGroups())
        for (const TranscriptionTemplate& candidate : group.templates) {
            const uint32_t mask = ExactMask(candidate.pattern, group.beat);
            const int n = static_cast<int>(candidate.pattern.OnsetTicks().size());
            if (ChooseTranscriptionPattern(n, group.grid, group.beat, mask) != &candidate.pattern)
                differing.insert({group.onsets, group.grid, group.beat, candidate.tolerance});
        }
    EXPECT_EQ(differing, known);
}

// A null result covers onset counts and grids that have no cell for the beat, as well as a beat
// that is none of the transcribed ones. The mask stays the same throughout, so the count, grid and
// beat alone decide.
TEST(RhythmTranscriptionTables, CellsWithoutAPatternWriteNothing)
{
    const struct {
        int n;
        int grid;
        TranscriptionBeat beat;
    } cases[] = {
        {0, 5, kQuarterBeat},  {6, 3, kEighthBeat}, {9, 5, kEighthBeat},
        {2, 7, kQuarterBeat},  {2, 0, kHalfBeat},   {3, 2, kQuarterBeat},
        {2, 5, kNoTranscribedBeat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseTranscriptionPattern(c.n, c.grid, c.beat, 0x80008000u), nullptr)
            << c.n << " " << c.grid << " " << BeatName(c.beat);
    // One onset needs no grid.
    EXPECT_NE(ChooseTranscriptionPattern(1, 0, kQuarterBeat, 0x80000000u), nullptr);
}

// Played exactly, the second onset would fall in slot 21 for "q 8", slot 10 for "8 q" and slot 16
// for "8. 8.". The cases lie away from those points: slot 7 still reads as "8 q", while slot 6,
// one earlier, gives the even pair.
TEST(RhythmTranscriptionTables, TwoOnsetsOnTheEighthGridInADottedQuarter)
{
    const struct {
        uint32_t mask;
        const char* pattern;
    } cases[] = {
        {0x80002000u, "q 8"},   // second onset in slot 18
        {0x81000000u, "8 q"},   // slot 7
        {0x80040000u, "8. 8."}, // slot 13
        {0x82000000u, "8. 8."}, // slot 6
    };
    for (const auto& c : cases) {
        const TranscriptionPattern* pattern = ChooseTranscriptionPattern(2, 4, kDottedQuarterBeat, c.mask);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(PatternText(*pattern), c.pattern) << std::hex << c.mask;
    }
}

// ---- the template test ---------------------------------------------------------------------------

// ---- a file's beats as their onsets stand ------------------------------------------------------

namespace {

// Values as written: "~" joins a value tied on from the one before, and
// brackets hold a triplet group.
std::string PiecesText(const std::vector<ExactPiece>& pieces)
{
    // The separator goes in before the opening bracket, so a group after two eighths reads "8 8 [8
    // 8 8]". A continued first piece shows no "~", as there is no text before it.
    std::string text;
    for (const ExactPiece& piece : pieces) {
        if (!text.empty())
            text += piece.continued ? "~" : " ";
        text += piece.tupletStart ? "[" : "";
        text += ValueName(piece.durationCode);
        text += piece.tupletEnd ? "]" : "";
    }
    return text;
}

} // namespace

TEST(ExactBeatPieces, OnsetsOnTheGridOrItsTripletsAreWrittenWhereTheyStand)
{
    // 15120 divides evenly by both 8 and 3, so the onsets below are whole numbers: q / 8 is 1890
    // and q / 3 is 5040. The latter is no multiple of 1890, which is what sets a triplet onset
    // apart from the straight grid.
    constexpr int32_t q = 15120;
    constexpr int32_t step = 1890; // the thirty-second grid
    struct Case {
        const char* what;
        int32_t beat;
        std::vector<int32_t> onsets;
        const char* written;
    };
    // In the five-sixteenths case the second note starts at 3q/4 and lasts 5q/4: a sixteenth
    // reaches the quarter's edge and a tied quarter fills the rest. Empty text means that no
    // pieces came back. Onset 1000 is a multiple neither of 1890 nor of its third, 630, and an
    // onset at the beat's end belongs to the next beat; such beats are refused whole, not rounded.
    const Case cases[] = {
        {"straight sixteenths and eighths", 2 * q, {0, q / 2, 3 * q / 4, q, 5 * q / 4, 3 * q / 2}, "8 16 16 16 16 8"},
        {"a late start takes a value before the first onset", 2 * q, {q / 2}, "8 q."},
        {"a span of five sixteenths is cut at the quarter", 2 * q, {0, 3 * q / 4}, "8. 16~q"},
        {"a syncopation that is one value stays whole", 2 * q, {0, q / 2}, "8 q."},
        {"a compound beat cuts at its dotted quarters", 3 * q, {0, q / 4}, "16 16~q~q."},
        {"a span cut at its stretch's edge: short values first, long ones last", 2 * q, {0, q / 8, 2 * q - q / 8},
         "32 32~8.~8.~32 32"},
        {"triplet eighths after two eighths", 2 * q, {0, q / 2, q, 4 * q / 3, 5 * q / 3}, "8 8 [8 8 8]"},
        {"triplet quarters fill the half as one group", 2 * q, {0, 2 * q / 3, 4 * q / 3}, "[q q q]"},
        {"a triplet over a quarter's edge: one group of fewer values", 2 * q, {0, q / 3, 2 * q / 3, 4 * q / 3},
         "[8 8 q q]"},
        {"triplet sixteenths in an eighth", 2 * q, {0, q / 4, q / 2, 2 * q / 3, 5 * q / 6, q},
         "16 16 [16 16 16] q"},
        {"a triplet over a quarter of a dotted quarter beat", 3 * q / 2, {0, q / 3, 2 * q / 3, q}, "[8 8 8] 8"},
        {"a triplet filling a quarter beat", q, {0, q / 3, q / 2}, "[8 16 8.]"},
        {"an onset off both grids", 2 * q, {0, 1000}, ""},
        {"an onset at the beat end", q, {0, q}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PiecesText(ExactBeatPieces(c.onsets, c.beat, step)), c.written) << c.what;
}

// A window is a run of set bits in the tolerance. 0xfc0ff800 has slots 0 to 5 and 12 to 20,
// 0xfef80000 has 0 to 6 and 8 to 12, and 0xf8f81f00 has 0 to 4, 8 to 12 and 19 to 23. Onsets in
// neighbouring slots merge into one point, so slots 0 and 1 pass where slots 0 and 4 fail.
TEST(RhythmTranscriptionTemplates, WindowsAreToleranceRangesForOnePointEach)
{
    const struct {
        uint32_t tolerance;
        uint32_t mask;
        bool accepted;
    } cases[] = {
        {0xfc0ff800u, 0x80008000u, true},  // slots 0 and 16: one in each window
        {0xfc0ff800u, 0xc0000000u, true},  // slots 0 and 1 count as one point
        {0xfc0ff800u, 0x80080000u, true},  // slot 12, the second window's start
        {0xfc0ff800u, 0x80000800u, true},  // slot 20, its end
        {0xfc0ff800u, 0x80000400u, false}, // slot 21 lies outside
        {0xfc0ff800u, 0x88000000u, false}, // slot 4: a second point in the first window
        // Check point 1 is the beat start, onset or not: the first onset
        // after it is check point 2.
        {0xfc0ff800u, 0x00008000u, true},  // slot 16 alone: in window 2
        {0xfc0ff800u, 0x04000000u, false}, // slot 5 alone: not in window 2
        {0xfef80000u, 0x80800000u, true},  // slots 0 and 8
        {0xfef80000u, 0x80400000u, true},  // slots 0 and 9
        {0xf8f81f00u, 0x80100400u, true},  // slots 0, 11, 21
        {0xf8f81f00u, 0x80100000u, true},  // stops accepting early when onsets run out
        {0x80000000u, 0x00000000u, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnsetMaskWithinTemplate(c.tolerance, c.mask), c.accepted)
            << std::hex << c.tolerance << " " << c.mask;
    // The generators' test wants each window to begin with an onset, so it
    // refuses the second press in slot 16 that transcription takes.
    EXPECT_FALSE(IsOnsetPatternWithinMask(0xfc0ff800u, 0x80008000u));
}

// ---- writing beats on a staff ------------------------------------------------------------------

namespace {

// Times are in milliseconds. clickOffset is how long after the beat start a late press came and
// goes into the record's inexact field: time 250 with offset 250 means a beat starting at 0, with
// a quarter of a 1000 ms beat to fill before the note.
struct Onset {
    uint32_t time = 0;
    int32_t pitch = 180;
    uint32_t clickOffset = 0;
};

// Record() has to run before Transcribe(), which takes its range from the records, and Written()
// then reads the result back from the staff. The fixture owns the records, and the next Record()
// frees them.
struct Transcribing : TestSupport::StaffFixture {
    std::vector<std::unique_ptr<RecordedEvent>> records;

    // The period is the length of a quarter in milliseconds, so the beats of 16, 32 and 48
    // sixty-fourths used below last 1000, 2000 and 3000 ms.
    Transcribing() { song.playback.tempoPeriod = 1000; }

    void Record(const std::vector<Onset>& onsets, uint16_t pendingBeats = 0)
    {
        records.clear();
        for (const Onset& onset : onsets) {
            auto event = std::make_unique<RecordedEvent>();
            event->kind = kRecordedNoteOn;
            event->time = onset.time;
            event->note = static_cast<uint16_t>(onset.pitch);
            event->inexact = onset.clickOffset;
            records.push_back(std::move(event));
        }
        // This has to happen before the closing record is added: with no onsets the list is still
        // empty here, and front() would be undefined.
        if (!records.empty())
            records.front()->pendingBeats = pendingBeats;
        // A default record closes the list. Transcribe() passes its index as the last one, so the
        // list is not empty even when there are no onsets.
        records.push_back(std::make_unique<RecordedEvent>());
    }

    bool Transcribe(int beatIn64ths, int grid, StaffItem* held = nullptr, int32_t beatStart = 0)
    {
        // The beat value is the one field set, the rest stay zero: 16 is a quarter, 24 a dotted
        // quarter, 32 a half and 48 a dotted half.
        MeterDefinition meter{};
        meter.beatValueIn64ths = static_cast<uint8_t>(beatIn64ths);
        const int32_t last = static_cast<int32_t>(records.size()) - 1;
        return staff->TranscribeBeat(records, 0, last, meter, grid, held, beatStart);
    }

    // The staff in the tables' value names: "-" a rest, "3:" a triplet
    // value, "~" tied on, "(n)" a chord of n notes.
    std::string Written() const
    {
        // Unlike PatternText(), a space follows a tie here, so the same pattern reads "8 8~ h",
        // and the triplet mark stands at each value instead of once in front.
        std::string text;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (!text.empty())
                text += " ";
            if (item->kind == kStaffItemRest)
                text += "-";
            // The ratio starts at zero, so a 3:2 seen below can come only from the item.
            RhythmWord ratio{};
            item->GetTupletRatio(&ratio);
            if (ratio.numerator == 3 && ratio.denominator == 2)
                text += "3:";
            text += ValueName(item->GetDurationCode());
            if (item->kind == kStaffItemNote && item->CountNotesInChord() > 1)
                text += "(" + std::to_string(item->CountNotesInChord()) + ")";
            if (item->kind == kStaffItemNote && item->IsTiedForward())
                text += "~";
        }
        return text;
    }
};

// Milliseconds into a beat of span ms that land in the slot.
uint32_t AtSlot(int slot, uint32_t span) { return (static_cast<uint32_t>(slot) * span + 31) / 32; }

} // namespace

TEST_F(Transcribing, BeatsOfTheTablesEdgeCases)
{
    // AtSlot() rounds up so that the time does not slip into the slot before: slot 9 of 1000 ms is
    // 282 ms, and 282 * 32 / 1000 is 9, whereas 281 would give 8. An empty text means that the
    // beat leaves the staff without items.
    const struct {
        const char* what;
        int beat;
        int grid;
        std::vector<Onset> onsets;
        const char* written;
    } cases[] = {
        {"6/8: one press, dotted quarter", 24, 5, {{0}}, "q."},
        {"a dotted eighth beat is none of the five", 12, 5, {{0}}, ""},
        {"second press in slot 16", 16, 5, {{0}, {AtSlot(16, 1000)}}, "8 8"},
        {"second press in slot 9", 16, 5, {{0}, {AtSlot(9, 1000)}}, "16 8."},
        {"second press in slot 24", 16, 5, {{0}, {AtSlot(24, 1000)}}, "8. 16"},
        {"second press in slot 1", 16, 5, {{0}, {AtSlot(1, 1000)}}, "8 8"},
        {"grid 0x45 is grid 5", 16, 0x45, {{0}, {AtSlot(9, 1000)}}, "16 8."},
        {"three even presses in a half beat", 32, 5, {{0}, {AtSlot(11, 2000)}, {AtSlot(21, 2000)}},
         "3:q 3:q 3:q"},
        {"three even presses in a dotted half", 48, 5, {{0}, {AtSlot(11, 3000)}, {AtSlot(21, 3000)}}, "q q q"},
        {"the same with the quarter grid", 48, 3, {{0}, {AtSlot(11, 3000)}, {AtSlot(21, 3000)}}, "q q q"},
        {"a single press a sixteenth late", 16, 5, {{250, 180, 250}}, "-16 8."},
        {"a single press half a sixteenth late", 16, 5, {{125, 180, 125}}, "-8 8"},
        {"a late triplet start", 16, 4, {{333, 180, 333}, {667}}, "-3:8 3:8 3:8"},
        {"three note-ons at one time", 16, 5, {{0, 180}, {0, 184}, {0, 187}}, "q(3)"},
        {"four presses, quarter grid", 16, 3, {{0}, {250}, {500}, {750}}, "q"},
        {"two presses, unknown grid", 16, 7, {{0}, {500}}, ""},
        {"an offset past 32 bits of ticks", 48, 5, {{1500, 180, 50000}}, "-q. q."},
        {"the pattern's tie: 8 8~h", 48, 5, {{0}, {AtSlot(4, 3000) + 10}}, "8 8~ h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Transcription appends to the staff, so what the last case wrote has to go first.
        staff->ClearItems();
        Record(c.onsets);
        Transcribe(c.beat, c.grid);
        EXPECT_EQ(Written(), c.written);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    }
}

TEST_F(Transcribing, ATripletEndsWithItsLastItemAndStartsWithItsFirst)
{
    Record({{333, 180, 333}, {667}});
    Transcribe(16, 4);
    // The count has to hold before the items are read, since the middle one is reached through the
    // first. The first item is the rest for the late start, so the group opens on a rest.
    ASSERT_EQ(staff->itemCount, 3u);
    EXPECT_TRUE(staff->firstItem->flags & kItemTupletFirst);
    EXPECT_TRUE(staff->lastItem->flags & kItemTupletLast);
    EXPECT_FALSE(staff->firstItem->GetNext()->flags & (kItemTupletFirst | kItemTupletLast));
}

// The press comes 250 ms into a beat that starts at 1000, so a sixteenth has to be filled. With a
// note carried over, the gap becomes a copy of that note at its own pitch, tied back to it, where
// a beat without one gets a rest.
TEST_F(Transcribing, ALateStartTiesTheCarriedNote)
{
    StaffItem* carried = staff->CreateItem(kStaffItemNote, kQuarter + 0x20, 188);
    staff->AppendItem(carried);
    Record({{1250, 180, 250}});
    Transcribe(16, 5, carried, 1000);
    EXPECT_EQ(Written(), "q~ 16 8.");
    StaffItem* copy = carried->GetNext();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPitch(), 188);
    EXPECT_TRUE(copy->IsTiedBackward());
    EXPECT_FALSE(copy->IsTiedForward());
    EXPECT_EQ(staff->lastItem->GetPitch(), 180);
}

// The pending beat is a quarter long. A carried quarter grows to a half; a dotted quarter would
// reach two and a half quarters, which no single value holds, so it becomes a half tied to an
// eighth. With nothing carried, the beat is a rest. The last note stays tied forward, and the
// record's own press is not written.
TEST_F(Transcribing, APendingBeatLengthensTheCarriedNote)
{
    const struct {
        uint16_t carriedCode; // 0: no carried note
        const char* written;
    } cases[] = {
        {kQuarter, "h~"},
        {kQuarter | kDurationDotted, "h~ 8~"},
        {0, "-q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        staff->ClearItems();
        // This starts as null on each pass, so a note from the staff just cleared is not handed
        // on.
        StaffItem* carried = nullptr;
        if (c.carriedCode) {
            carried = staff->CreateItem(kStaffItemNote, c.carriedCode + 0x20, 188);
            staff->AppendItem(carried);
        }
        Record({{0}}, 1);
        // The call names the first record alone.
        MeterDefinition meter{};
        meter.beatValueIn64ths = 16;
        staff->TranscribeBeat(records, 0, 0, meter, 5, carried, 1000);
        EXPECT_EQ(Written(), c.written);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    }
}

// With a period of zero or less a beat has no usable length, so the call has to report false and
// leave the staff alone. The staff is not cleared between the two tempos, so the second count
// would also show items left by the first.
TEST_F(Transcribing, NoBeatWithoutATempo)
{
    for (int16_t tempo : {int16_t{0}, int16_t{-4}}) {
        song.playback.tempoPeriod = tempo;
        Record({{0}, {10}});
        EXPECT_FALSE(Transcribe(16, 5));
        EXPECT_EQ(staff->itemCount, 0u);
    }
}

TEST_F(Transcribing, TheOnsetMaskCountsOnlyOnsetsInsideTheBeat)
{
    // The fourth argument has to be the beat's length and the fifth its start: the last call
    // passes 0 and 1000 and expects no slots. Read the other way round, the record at 999 would
    // fill slot 31.
    Record({{999}, {1000}, {1500}, {1999}, {2000}});
    // Times 1000, 1500 and 1999 fall in slots 0, 16 and 31, which gives 0x80008001. The records at
    // 999 and 2000 lie just outside, as the beat includes its start but not its end.
    EXPECT_EQ(Staff::OnsetMask(records, 0, 5, 1000, 1000), 0x80008001u);
    // A late first record sets the beat start.
    records[2]->inexact = 40;
    // The range stops before index 3, so the press at 1500 is alone and fills slot 16. Its nonzero
    // offset adds slot 0, the beat start, though no record lies there.
    EXPECT_EQ(Staff::OnsetMask(records, 2, 3, 1000, 1000), 0x80008000u);
    EXPECT_EQ(Staff::OnsetMask(records, 0, 5, 0, 1000), 0u);
}
