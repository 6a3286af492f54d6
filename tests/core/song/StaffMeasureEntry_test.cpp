// Notes and rests clicked into a barred staff: the measure's rests make room
// for them (a measure rest gives way, the rest of the measure becomes
// rests on the beat), a measure that notes already fill sends the click on
// into the next measure, and staves without bar lines or with several
// voices in the measure are left as they are.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::Describe;

namespace {

constexpr int kQuarterNoteCode = 35;
constexpr int kHalfNoteCode = 34;
constexpr int kEighthNoteCode = 36;
constexpr int kDottedQuarterNoteCode = 0x2000 | 35;
constexpr int kQuarterRestCode = 179;

struct MeasureEntry : TestSupport::StaffFixture {
    // The script's staff; a new item of the code clicked in after the item
    // at `after` (a chain position); the staff read back.
    std::string Enter(const std::string& script, int after, int kind, int code)
    {
        const std::vector<StaffItem*> items = WriteTimed(script);
        StaffItem* place = after < 0 ? nullptr : items.at(static_cast<size_t>(after));
        place = staff->EntryPointAfter(place);
        StaffItem* item = staff->CreateItem(kind, static_cast<uint32_t>(code), 180);
        EXPECT_TRUE(staff->InsertUserItemAfter(place, item));
        staff->MakeRoomInMeasure(item);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "") << script;
        return Describe(*staff);
    }
};

} // namespace

TEST_F(MeasureEntry, TheMeasuresRestsMakeRoomForAClickedNote)
{
    struct Case {
        const char* what;
        const char* script;
        int after; // chain position of the item the click follows
        int kind;
        int code;
        const char* expected;
    } cases[] = {
        {"right of a measure rest", "clef key 4/4 -w | -w |", 3, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 q -q -h | -w |"},
        {"left of a measure rest", "clef key 4/4 -w | -w |", 2, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 q -q -h | -w |"},
        {"the second quarter", "clef key 4/4 q -q -h | -w |", 3, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 q q -h | -w |"},
        {"the third quarter", "clef key 4/4 q q -h | -w |", 4, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 q q q -q | -w |"},
        {"the fourth quarter", "clef key 4/4 q q q -q | -w |", 5, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 q q q q | -w |"},
        {"a fifth quarter opens the next measure", "clef key 4/4 q q q q | -w |", 6, kStaffItemNote,
         kQuarterNoteCode, "clef key 4/4 q q q q | q -q -h |"},
        {"after the measure's last rest", "clef key 4/4 q -q -h | -w |", 5, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 q -q -q q | -w |"},
        {"a half note", "clef key 4/4 -w | -w |", 3, kStaffItemNote, kHalfNoteCode,
         "clef key 4/4 h -h | -w |"},
        {"an eighth: rests on the beat", "clef key 4/4 -w |", 3, kStaffItemNote, kEighthNoteCode,
         "clef key 4/4 e -e -q -h |"},
        {"a dotted quarter", "clef key 4/4 -w |", 3, kStaffItemNote, kDottedQuarterNoteCode,
         "clef key 4/4 q. -e -h |"},
        {"three-four", "clef key 3/4 -w | -w |", 3, kStaffItemNote, kQuarterNoteCode,
         "clef key 3/4 q -q -q | -w |"},
        {"a rest", "clef key 4/4 -w | -w |", 3, kStaffItemRest, kQuarterRestCode, "clef key 4/4 -q -q -h | -w |"},
        {"the last measure", "clef key 4/4 -w | -w |", 5, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 -w | q -q -h |"},
        {"past the last bar line", "clef key 4/4 q q q q |", 7, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 q q q q | q"},
        {"an overfull measure of notes keeps its notes", "clef key 4/4 q q q q q | -w |", 3, kStaffItemNote,
         kQuarterNoteCode, "clef key 4/4 q q q q q q | -w |"},
        {"no bar lines", "clef key 4/4 -w", 3, kStaffItemNote, kQuarterNoteCode, "clef key 4/4 -w q"},
        {"two voices", "clef key 4/4 -w v2:-w | -w |", 3, kStaffItemNote, kQuarterNoteCode,
         "clef key 4/4 -w q -w | -w |"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Enter(c.script, c.after, c.kind, c.code), c.expected) << c.what;
}

TEST_F(MeasureEntry, OnlyTheEndOfAMeasureOfNotesLeadsIntoTheNextMeasure)
{
    const std::vector<StaffItem*> items = WriteTimed("clef key 4/4 q q q q | q -q -h | q q");
    // The last note of the full first measure: the bar line after it.
    EXPECT_EQ(staff->EntryPointAfter(items[6]), items[7]);
    // Within that measure, in a measure with rests, past the last bar line,
    // and for items that are no notes or rests: the item itself.
    for (const size_t at : {3u, 5u, 8u, 10u, 12u, 13u, 7u, 2u})
        EXPECT_EQ(staff->EntryPointAfter(items[at]), items[at]) << at;
    EXPECT_EQ(staff->EntryPointAfter(nullptr), nullptr);
}
