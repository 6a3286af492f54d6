// The pattern tables of rhythm transcription, typed once as text and read
// into patterns on first use. Value names: h. h q. q 8. 8 16. 16 32; "3:2"
// in front makes a triplet pattern; "a~b" is one note of a tied to b.

#include "core/music/Duration.h"
#include "instruments/RhythmTranscription.h"

#include <sstream>
#include <string>

namespace CantavoCore {

namespace {

// Cells by beat: eighth, quarter, dotted quarter, half, dotted half.
// "-" writes nothing, "C" looks in the template groups, "S" is the special
// rule of two onsets on the eighth grid in a dotted-quarter beat.
struct FixedRow {
    // Runs from 2 to 8. One onset never reaches this table, and the row for 8 also serves larger
    // counts.
    int onsets;
    int grid;
    const char* cells[kTranscribedBeatCount];
};

// Every pair of onset count and grid code has one row, 28 in all, and each C cell has its group in
// kGroupRows; a C without one would write nothing. The order of the rows is free, since Tables
// places them by count and grid.
constexpr FixedRow kFixedRows[] = {
    {2, 3, {"8", "q", "q.", "q q", "C"}},
    {2, 4, {"8", "8 8", "S", "C", "C"}},
    {2, 5, {"16 16", "C", "C", "C", "C"}},
    {2, 6, {"16 16", "C", "C", "C", "C"}},
    {3, 3, {"8", "q", "q.", "3:2 q q q", "q q q"}},
    {3, 4, {"8", "3:2 8 8 8", "8 8 8", "C", "C"}},
    {3, 5, {"3:2 16 16 16", "C", "C", "C", "C"}},
    {3, 6, {"C", "C", "C", "C", "C"}},
    {4, 3, {"8", "q", "q.", "q q", "q q q"}},
    {4, 4, {"8", "3:2 8 8 8", "8 8 8", "C", "C"}},
    {4, 5, {"16 16", "16 16 16 16", "C", "C", "q 8 8 q"}},
    {4, 6, {"16 16", "16 16 16 16", "C", "C", "q 8 8 q"}},
    {5, 3, {"8", "q", "q.", "q q", "q q q"}},
    {5, 4, {"8", "3:2 8 8 8", "8 8 8", "C", "C"}},
    {5, 5, {"16 16", "16 16 16 16", "C", "C", "q 8 8 q"}},
    {5, 6, {"32 32 32 32", "16 32 32 16 16", "C", "C", "q 8 8 8 8"}},
    {6, 3, {"-", "q", "q.", "q q", "q q q"}},
    {6, 4, {"-", "3:2 8 8 8", "8 8 8", "8 8 8 8", "8 8 8 8 8 8"}},
    {6, 5, {"16 16", "16 16 16 16", "16 16 16 16 16 16", "C", "8 8 8 8 8 8"}},
    {6, 6, {"32 32 32 32", "C", "16 16 16 16 16 16", "C", "8 8 8 8 8 8"}},
    {7, 3, {"-", "q", "q.", "q q", "q q q"}},
    {7, 4, {"-", "3:2 8 8 8", "8 8 8", "8 8 8 8", "8 8 8 8 8 8"}},
    {7, 5, {"16 16", "16 16 16 16", "16 16 16 16 16 16", "C", "8 16 16 8 8 8 8"}},
    {7, 6, {"32 32 32 32", "C", "C", "C", "8 16 16 8 8 8 8"}},
    {8, 3, {"-", "q", "q.", "q q", "q q q"}},
    {8, 4, {"-", "3:2 8 8 8", "8 8 8", "8 8 8 8", "8 8 8 8 8 8"}},
    {8, 5, {"-", "16 16 16 16", "16 16 16 16 16 16", "16 16 16 16 16 16 16 16", "8 16 16 16 16 8 8 8"}},
    {8, 6, {"-", "32 32 32 32 32 32 32 32", "C", "16 16 16 16 16 16 16 16", "8 16 16 16 16 8 8 8"}},
};

// Templates in the order tried, "mask: pattern" separated by ";", then the
// pattern used when none accepts. grids lists the grid codes served.
struct GroupRow {
    int onsets;
    // Each character is one grid code: "56" makes two equal groups, one for 5 and one for 6.
    const char* grids;
    TranscriptionBeat beat;
    const char* templates;
    const char* fallback;
};

// Six onsets in a half beat, for grids 5 and 6. The runs of set bits in bbdde7e0 are slots 0, 2-4,
// 6-9, 11-13, 15-18 and 21-26. Onsets at slots 0, 4, 8, 12, 16 and 24 hit one run each and give
// four sixteenths and two eighths: with 32 slots to the beat, a sixteenth is four slots and an
// eighth is eight.
constexpr const char* kSixHalf =
    "bbdde7e0: 16 16 16 16 8 8; bbc1e3df: 16 16 8 8 16 16; c3c3dddf: 8 8 16 16 16 16; "
    "bddbc03c: 16 16 16 16 8. 16; bdc03dbc: 16 16 8. 16 16 16; c03dddbc: 8. 16 16 16 16 16; "
    "be7bd73c: 3:2 8 8 8 8 8 8";
// Four onsets in a half beat, for grids 5 and 6. The straight patterns must stay ahead of the
// triplet ones because the masks overlap: onsets at slots 0, 8, 16 and 24 (mask 80808080) fit both
// 83c3c3c0 and f0fbdf80, and only the order makes them 8 8 8 8 instead of a triplet q 8 8 q.
constexpr const char* kFourHalfFine =
    "83c3c3c0: 8 8 8 8; 83c3c03c: 8 8 8. 16; 803bc3c0: 8. 16 8 8; bc03c3c0: 16 8. 8 8; "
    "83c3dc00: 8 8 16 8.; 803bc03c: 8. 16 8. 16; 9c03dc00: 16 8. 16 8.; 803bbc00: 8. 16 16 8.; "
    "9c03c03c: 16 8. 8. 16; 81ddc000: 8 16 16 q; 9dc1c000: 16 16 8 q; f0fc1f7f: 3:2 q q 8 8; "
    "f0fbdf80: 3:2 q 8 8 q; befc1f80: 3:2 8 8 q q";
// Five onsets in a half beat, for grids 5 and 6, in straight values only. The syncopated 16 8 8 8
// 16 has no mask here because it is the fallback of both groups.
constexpr const char* kFiveHalf =
    "c03bc3dc: 8. 16 8 16 16; c03bdbc0: 8. 16 16 16 8; bc03c3dc: 16 8. 8 16 16; "
    "bc03dbc0: 16 8. 16 16 8; c3dbc03c: 8 16 16 8. 16; bdc3c03c: 16 16 8 8. 16; "
    "c3dbdc00: 8 16 16 16 8.; bbc3dc00: 16 16 8 16 8.; c3c3c7dc: 8 8 8 16 16; "
    "c3c3dbc0: 8 8 16 16 8; c3dbc3c0: 8 16 16 8 8; bbc3c3c0: 16 16 8 8 8; "
    "c003bbbc: q 16 16 16 16; bbbbc000: 16 16 16 16 q; bbc007be: 16 16 q 16 16";
// Seven onsets in a half beat are written as six sixteenths and one eighth. The three masks put
// the eighth in the fourth, third and second quarter of the beat's length, and the fallback puts
// it in the first.
constexpr const char* kSevenHalf =
    "bbdddde0: 16 16 16 16 16 16 8; bbddc3df: 16 16 16 16 8 16 16; bbc3dddf: 16 16 8 16 16 16 16";

// Slots divide the beat, not time, so one mask serves several beats with scaled values: fc0ff800
// is q. q. in a dotted half, q q in a half and 8 8 in a quarter. The quarter rows of six and seven
// onsets likewise repeat the masks of kSixHalf and kSevenHalf with values half as long. A row
// takes effect only where kFixedRows has a C, since a fixed pattern or the special rule is taken
// first.
constexpr GroupRow kGroupRows[] = {
    {2, "56", kDottedHalfBeat, "fc003fff: h q; fdf80000: q h; fc0ff800: q. q.; ef000000: 8 8~h", "q. q."},
    {2, "56", kHalfBeat, "fc0ff800: q q; ff001fff: q. 8; fef80000: 8 q.; be000000: 16 8.~q", "q q"},
    {2, "56", kDottedQuarterBeat, "fc003fff: q 8; fdf80000: 8 q", "8. 8."},
    {2, "56", kQuarterBeat, "fc0ff800: 8 8; ff001fff: 8. 16; fef80000: 16 8.", "8 8"},
    {2, "4", kDottedHalfBeat, "fc003fff: h q; fdf80000: q h; fc0ff800: q. q.; ef000000: 8 8~h", "q. q."},
    {2, "4", kHalfBeat, "fc0ff800: q q; ff001fff: q. 8; fef80000: 8 q.", "q q"},
    {2, "3", kDottedHalfBeat, "fc003fff: h q; fdf80000: q h", "q. q."},
    {3, "4", kDottedHalfBeat, "f8f81f00: q q q; e0fc007f: q q. 8; e007dfc0: q. 8 q", "8 q. q"},
    {3, "4", kHalfBeat, "fc07efff: q 8 8; f8f81f00: 3:2 q q q", "8 8 q"},
    {3, "5", kDottedHalfBeat, "f8f81f00: q q q; e0fc007f: q q. 8; e007dfc0: q. 8 q", "8 q. q"},
    {3, "5", kHalfBeat, "fc07efff: q 8 8; c00003de: q. 16 16; bdc00000: 16 16 q.; f8f81f00: 3:2 q q q", "8 8 q"},
    {3, "5", kDottedQuarterBeat, "f8f81f00: 8 8 8; e007dfc0: 8. 16 8; def80000: 16 16 q; c0001f7c: q 16 16",
     "8 8. 16"},
    {3, "5", kQuarterBeat, "fc07efff: 8 16 16; f8f81f00: 3:2 8 8 8; f7f7e000: 16 16 8", "16 8 16"},
    {3, "6", kDottedHalfBeat,
     "f8f81f00: q q q; e0fc007f: q q. 8; e007dfc0: q. 8 q; def80000: 8 8 h; c0001f7c: h 8 8", "8 q. q"},
    {3, "6", kHalfBeat,
     "fc07efff: q 8 8; f7f7f000: 8 8 q; c00003de: q. 16 16; bdc00000: 16 16 q.; f8f81f00: 3:2 q q q", "8 q 8"},
    {3, "6", kDottedQuarterBeat, "f8f81f00: 8 8 8; e007dfc0: 8. 16 8; def80000: 16 16 q; c0001f7c: q 16 16",
     "8 8. 16"},
    {3, "6", kQuarterBeat,
     "fc07efff: 8 16 16; f7f7f000: 16 16 8; c00003de: 8. 32 32; bdc00000: 32 32 8.; f8f81f00: 3:2 8 8 8",
     "16 8 16"},
    {3, "6", kEighthBeat, "fc07efff: 16 32 32; f7f7f000: 32 32 16", "3:2 16 16 16"},
    {4, "4", kDottedHalfBeat, "f0fc1f7f: q q 8 8; f0fbdf80: q 8 8 q; befc1f80: 8 8 q q", "8 q q 8"},
    {4, "4", kHalfBeat,
     "83c3c3c0: 8 8 8 8; f0fc1f7f: 3:2 q q 8 8; f0fbdf80: 3:2 q 8 8 q; befc1f80: 3:2 8 8 q q", "3:2 8 q q 8"},
    {4, "5", kHalfBeat, kFourHalfFine, "3:2 8 q q 8"},
    {4, "5", kDottedQuarterBeat,
     "befc1f80: 16 16 8 8; f0fbdf80: 8 16 16 8; f0fc1f7f: 8 8 16 16; c003de3c: 8. 16 16 16", "16 8 8 16"},
    {4, "6", kHalfBeat, kFourHalfFine, "3:2 8 q q 8"},
    {4, "6", kDottedQuarterBeat,
     "befc1f80: 16 16 8 8; f0fbdf80: 8 16 16 8; f0fc1f7f: 8 8 16 16; c003de3c: 8. 16 16 16; "
     "cf03e07f: 16 8 8 16; 80000e7e: q 16 32 32; 87b00000: 16 32 32 q",
     "8 16 16 8"},
    {5, "4", kDottedHalfBeat, "f0fbdf7f: q 8 8 8 8; def81f7f: 8 8 q 8 8", "8 8 8 8 q"},
    {5, "4", kHalfBeat, "f0fbdf7f: 3:2 q 8 8 8 8; def81f7f: 3:2 8 8 q 8 8", "3:2 8 8 8 8 q"},
    {5, "5", kHalfBeat, kFiveHalf, "16 8 8 8 16"},
    {5, "5", kDottedQuarterBeat, "f0fbdf7f: 8 16 16 16 16; defbdf80: 16 16 16 16 8; ce03ce70: 16 8 16 16 16",
     "16 16 8 16 16"},
    {5, "6", kHalfBeat, kFiveHalf, "16 8 8 8 16"},
    {5, "6", kDottedQuarterBeat, "f0fbdf7f: 8 16 16 16 16; defbdf80: 16 16 16 16 8", "16 16 8 16 16"},
    {6, "5", kHalfBeat, kSixHalf, "16 16 16 16 8 8"},
    {6, "6", kHalfBeat, kSixHalf, "16 16 16 16 8 8"},
    {6, "6", kQuarterBeat,
     "bbdde7e0: 32 32 32 32 16 16; bbc1e3df: 32 32 16 16 32 32; c3c3dddf: 16 16 32 32 32 32; "
     "bddbc03c: 32 32 32 32 16. 32; bdc03dbc: 32 32 16. 32 32 32; c03dddbc: 16. 32 32 32 32 32; "
     "be7bd73c: 3:2 16 16 16 16 16 16",
     "32 32 32 32 16 16"},
    {7, "5", kHalfBeat, kSevenHalf, "8 16 16 16 16 16 16"},
    {7, "6", kHalfBeat, kSevenHalf, "8 16 16 16 16 16 16"},
    {7, "6", kDottedQuarterBeat,
     "ce73ce77: 16 16 16 16 16 32 32; ce738ebc: 16 16 16 16 32 32 16; ce73b638: 16 16 16 32 32 16 16; "
     "ce6bce3c: 16 16 32 32 16 16 16; ddbbdf3c: 16 32 32 16 16 16 16",
     "32 32 16 16 16 16 16"},
    {7, "6", kQuarterBeat,
     "bbdddde0: 32 32 32 32 32 32 16; bbddc3df: 32 32 32 32 16 32 32; bbc3dddf: 32 32 16 32 32 32 32",
     "16 32 32 32 32 32 32"},
    {8, "6", kDottedQuarterBeat, "cc73cdb6: 16 16 16 16 32 32 32 32; cc6db630: 16 16 32 32 32 32 16 16",
     "32 32 32 32 16 16 16 16"},
};

// The whole name must match, so the order of the list is free although some names begin with
// others. An unknown name gives 0, which ends the pattern at that entry.
uint16_t ValueCode(const std::string& name)
{
    static constexpr struct {
        const char* name;
        uint16_t code;
    } kValues[] = {{"h.", kHalf | kDurationDotted},      {"h", kHalf},
                   {"q.", kQuarter | kDurationDotted},   {"q", kQuarter},
                   {"8.", kEighth | kDurationDotted},    {"8", kEighth},
                   {"16.", kSixteenth | kDurationDotted}, {"16", kSixteenth},
                   {"32", kThirtySecond}};
    for (const auto& value : kValues)
        if (name == value.name)
            return value.code;
    return 0; // a typing fault in the tables; the property checks find it
}

// Words are split at blanks, so the blank after a colon in the tables does no harm. The word 3:2
// sets the flag and takes no entry. The text "8 8~h" becomes 8, 8 tied forward, and h: three
// entries but two onsets.
TranscriptionPattern ParsePattern(const std::string& text)
{
    TranscriptionPattern pattern;
    std::istringstream words(text);
    std::string word;
    int count = 0;
    while (words >> word) {
        if (word == "3:2") {
            pattern.triplet = true;
            continue;
        }
        size_t start = 0;
        // One word can hold several tied values, each with its own entry. Counting stops at nine,
        // so the tenth entry keeps code 0 and ends the pattern; values past the ninth are dropped.
        while (start <= word.size() && count < TranscriptionPattern::kMaxEntries) {
            const size_t tilde = word.find('~', start);
            const std::string value = word.substr(start, tilde == std::string::npos ? std::string::npos : tilde - start);
            pattern.entries[count].durationCode = ValueCode(value);
            pattern.entries[count].tiedForward = tilde != std::string::npos;
            ++count;
            if (tilde == std::string::npos)
                break;
            start = tilde + 1;
        }
    }
    return pattern;
}

// The cells point into the vectors fixed and groups of the same object. Both must be complete
// before the cells are filled, because a later push_back could move the elements, and a copy of
// the object would still point into the original.
struct Tables {
    std::vector<TranscriptionFixedCell> fixed;
    std::vector<TranscriptionTemplateGroup> groups;
    TranscriptionPattern special[3]; // q 8, 8 q, 8. 8.
    TranscriptionPattern single[kTranscribedBeatCount];
    // Per onset count 2-8, grid 3-6 and beat: the fixed pattern, a group, or neither.
    struct Cell {
        const TranscriptionPattern* fixed = nullptr;
        const TranscriptionTemplateGroup* group = nullptr;
        bool special = false;
    } cells[7][4][kTranscribedBeatCount];

    Tables()
    {
        for (const FixedRow& row : kFixedRows)
            for (int b = 0; b < kTranscribedBeatCount; ++b) {
                const std::string cell = row.cells[b];
                if (cell != "-" && cell != "C" && cell != "S")
                    fixed.push_back({row.onsets, row.grid, static_cast<TranscriptionBeat>(b), ParsePattern(cell)});
            }
        for (const GroupRow& row : kGroupRows)
            for (const char* grid = row.grids; *grid; ++grid) {
                TranscriptionTemplateGroup group;
                group.onsets = row.onsets;
                group.grid = *grid - '0';
                group.beat = row.beat;
                std::istringstream entries(row.templates);
                std::string entry;
                while (std::getline(entries, entry, ';')) {
                    const size_t colon = entry.find(':');
                    // stoul skips the blank after a semicolon and reads the mask as hexadecimal.
                    // It throws if no digit is there, and then the tables are not built. Templates
                    // keep the order of the text, which is the order of trial.
                    group.templates.push_back({static_cast<uint32_t>(std::stoul(entry.substr(0, colon), nullptr, 16)),
                                               ParsePattern(entry.substr(colon + 1))});
                }
                group.fallback = ParsePattern(row.fallback);
                groups.push_back(std::move(group));
            }
        special[0] = ParsePattern("q 8");
        special[1] = ParsePattern("8 q");
        special[2] = ParsePattern("8. 8.");
        const char* beats[kTranscribedBeatCount] = {"8", "q", "q.", "h", "h."};
        for (int b = 0; b < kTranscribedBeatCount; ++b)
            single[b] = ParsePattern(beats[b]);

        // Counts 2 to 8 and grids 3 to 6 are shifted to start at 0: four onsets on grid 5 in a
        // half beat are cells[2][2][3].
        for (const TranscriptionFixedCell& cell : fixed)
            cells[cell.onsets - 2][cell.grid - 3][cell.beat].fixed = &cell.pattern;
        for (const TranscriptionTemplateGroup& group : groups)
            cells[group.onsets - 2][group.grid - 3][group.beat].group = &group;
        cells[0][1][kDottedQuarterBeat].special = true;
    }
};

const Tables& TheTables()
{
    // Built on the first call, once even if several threads arrive together, and kept until the
    // program ends. The pointers handed out therefore stay valid, and callers must not free them.
    static const Tables tables;
    return tables;
}

} // namespace

const std::vector<TranscriptionFixedCell>& TranscriptionFixedCells() { return TheTables().fixed; }
const std::vector<TranscriptionTemplateGroup>& TranscriptionTemplateGroups() { return TheTables().groups; }

const TranscriptionPattern* ChooseTranscriptionPattern(int n, int32_t gridCode, TranscriptionBeat beat,
                                                       uint32_t mask)
{
    if (n <= 0 || beat < 0 || beat >= kTranscribedBeatCount)
        return nullptr;
    const Tables& tables = TheTables();
    // One onset gets the beat's own value before the grid is checked, so a grid code outside 3 to
    // 6 still gives a pattern here.
    if (n == 1)
        return &tables.single[beat];
    const int grid = gridCode & ~0x40;
    if (grid < 3 || grid > 6)
        return nullptr;
    // Eleven onsets on grid 5 in a quarter beat count as 8 and read cells[6][2][1], four
    // sixteenths.
    const Tables::Cell& cell = tables.cells[(n > 8 ? 8 : n) - 2][grid - 3][beat];
    // A fixed pattern is returned without a look at the mask: where the onsets stand does not
    // matter for these cells.
    if (cell.fixed)
        return cell.fixed;
    // The first mask covers slots 6 to 17, the second slot 6 and slots 13 to 31. With the first
    // onset at slot 0, a second at slot 21 misses the first mask and gives q 8, one at slot 10
    // misses only the second and gives 8 q, and one at slot 16 hits both and gives 8. 8.
    if (cell.special) {
        if ((mask & 0x03FFC000u) == 0)
            return &tables.special[0];
        if ((mask & 0x0207FFFFu) == 0)
            return &tables.special[1];
        return &tables.special[2];
    }
    if (cell.group) {
        // The first template that accepts wins, even if a later one would accept too.
        for (const TranscriptionTemplate& candidate : cell.group->templates)
            if (IsOnsetMaskWithinTemplate(candidate.tolerance, mask))
                return &candidate.pattern;
        return &cell.group->fallback;
    }
    // Reached for a dash, such as six onsets on grid 3 in an eighth beat.
    return nullptr;
}

} // namespace CantavoCore
