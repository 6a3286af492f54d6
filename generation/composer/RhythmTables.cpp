/*
 * Turns rhythm patterns written as text into arrays of entries and finds the table that suits a
 * rhythm setting, a triplet choice and a beat. On the first request ReadTable splits each text
 * into words and ReadToken turns a word into a code, flags and a tuplet ratio; the result is one
 * shared list that is not changed afterwards. A caller first gets a key from RhythmTableKey and
 * then passes it with the same beat to RhythmTableFor, which falls back to table 0x4001. The
 * entries work out their own lengths from code and ratio.
 */
#include "generation/composer/RhythmTables.h"

#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"

#include <algorithm>
#include <string_view>

namespace CantavoCore {

namespace {

// The order is the reverse of what ComposeRhythm hands to AttachTuplet, where 3:2 is 0x0203 with
// the 3 in the low byte.
constexpr uint16_t kTriplet = 0x0302; // two thirds: multiplier 2, divisor 3
constexpr uint16_t kNoteBits = 0x20;
constexpr uint16_t kRestBits = 0xB0;

// Sixty-fourths of the duration types 1 (whole) to 5 (sixteenth).
constexpr int kTypeSixtyFourths[] = {0, 64, 32, 16, 8, 4};

// One table as written. Key and beat together identify it, and the lookup takes the first match,
// so a second table with the same pair would not be reached.
struct WrittenTable {
    int key;
    // 0 unless the key has separate tables for beats of 12 and 48; RhythmTableFor asks for 0 in
    // all other cases, so another value here would hide the table.
    int beat;
    // Words and bars must be set apart by spaces, since the reader splits at spaces alone. A
    // pattern holds at most four items, and a triplet group stands as a whole pattern, because
    // ComposeRhythm tests the beat at the first entry only.
    const char* patterns;
};

// Patterns 0 to 14 separated by "|": w h q 8 16 the values, "." dotted, "r"
// a rest, "~" tied to the next item, "t[ ... ]" a triplet group.
constexpr WrittenTable kWrittenTables[] = {
    {1, 0, "w | w | w | w | w | w | w | w | w | w | w | w | w | w | w"},
    {2, 0, "h | h | h | h | h | h | h | h | h | h | h | h | h | h | h"},
    {3, 0, "w | h | w | h h | w | h w h | w | h | w | h h | w | h h | w | h | w"},
    {4, 0, "q | q | q | q | q | q | q | q | q | q | q | q | q | q | q"},
    {6, 0, "h | q | h | q | h | q h q | h | q | h | q | h | q | h | q | h"},
    {7, 0, "w | h h | h q q | q q h | q h q | w | h h | h q q | q q h | q h q | w | h h | h q q | q q h | q h q"},
    {8, 0, "8 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 8"},
    {12, 0, "8 8 | q | 8 q 8 | q | 8 8 | q | 8 8 | q | 8 q 8 | q | 8 8 | q | 8 8 | q | 8 8"},
    {14, 0, "h | q | 8 8~ | q | h | q h q | h | 8 8~ | h | q | h | q | 8 8~ | q | h"},
    {15, 0, "w | h q 8 8 | h q q | q q h | q h q | 8 8 | h h | h q q | q q h | q h q | w | h h | h q q | q q h | q h q"},
    {20, 0,
     "16 16 16 16 | q | 16 16 16 16 | q | 16 16 16 16 | q | 16 16 16 16 | q | 16 16 16 16 | q | 16 16 16 16 | q | "
     "16 16 16 16 | q | 16 16 16 16"},
    {24, 0,
     "8 16 16 | 16 16 8 | 16 8 16 | 8 16 16 | 16 16 8 | 16 8 16 | 8 16 16 | 16 16 8 | 16 8 16 | 8 16 16 | 16 16 8 | "
     "16 8 16 | 8 16 16 | 16 16 8 | 16 8 16"},
    {28, 0,
     "8 8 | q | 8 q 8 | q | 8 8 | q | 8 16 16 | q | 8 q 8 | 16 16 16 16 | 8 8 | q | 16 16 8 | q | 8 8"},
    {30, 0,
     "8 16 16 | h q 8 8 | h q q | q q h | q h q | 8 8 | 16 16 16 16 | h q q | q q h | q h q | 8 16 16 q | h h | "
     "h q q | q q h | q h q"},
    {31, 0,
     "w | h q 8 8 | h q q | q q h | q h q | 8 8 | 16 16 16 16 | h q q | q q h | q h q | 8 16 16 q | h h | h q q | "
     "q q h | q h q"},
    {32, 0, "w. | w. | w. | w. | w. | w. | w. | w. | w. | w. | w. | w. | w. | w. | w."},
    {34, 0, "w. | w. | h h h | h h h | w. | h h h | w. | h h h | w. | h h h | w. | h h h | w. | w. | h h h"},
    {64, 0, "h. | h. | h. | h. | h. | h. | h. | h. | h. | h. | h. | h. | h. | h. | h."},
    {68, 0, "q h. | h. q | q h. | h. q | q h. | h. q | q h. | h. q | q h. | h. q | q h. | h. q | q h. | h. q | q h."},
    {70, 0, "q h. | h. q | q h q | h. q | q h. | h q q | q h. | h. q | q q h | h. q | q h. | h q | q h. | h. q | h q q"},
    {128, 0, "q. | q. | q. | q. | q. | q. | q. | q. | q. | q. | q. | q. | q. | q. | q."},
    {136, 0, "8 q. | q. 8 | 8 q. | q. 8 | 8 q. | q. 8 | 8 q. | q. 8 | 8 q. | q. 8 | 8 q. | q. 8 | 8 q. | q. 8 | 8 q."},
    {140, 0, "8 8 | q. 8 | 8 8 | q~ | 8 8 | q. 8 | 8 q. | q~ | 8 8 | q. 8 | 8 8 | q~ | 8 q | q. 8 | 8 8"},
    {152, 0,
     "q. 8 | q. 16 16 | 8 16 16 | 16 16 8 | 8 q. | q. 8 | 16 16 16 16 | q. 8 | q. 16 16 | 8 16 16 | 16 16 8 | 8 q. | "
     "8 q. | q. 8 | q. 8"},
    {156, 0,
     "q. 8 | q. 16 16 | 8 16 16 | 16 16 8 | 8 q. | q 8 8 | 16 16 16 16 | q. 8 | q. 16 16 | 8 16 16 | 16 16 8 | 8 q. | "
     "8 q 8 | 8 8 | q 8 8"},
    {256, 0, "8. | 8. | 8. | 8. | 8. | 8. | 8. | 8. | 8. | 8. | 8. | 8. | 8. | 8. | 8."},
    {272, 0,
     "8. 16 | 8. 16 | 16 8. | 8. 16 | 8. 16 | 8. 16 | 16 8. | 8. 16 | 8. 16 | 8. 16 | 16 8. | 8. 16 | 8. 16 | 8. 16 | "
     "16 8."},
    {280, 0,
     "16 8 16 | 8. 16 | 8 16 16 | 8. 16 | 16 16 8 | 8. 16 | 16 16 16 16 | 8. 16 | 16 8 16 | 8. 16 | 8 16 16 | 8. 16 | "
     "16 16 8 | 8. 16 | 8 8"},
    {476, 0, "q. 8 | h. q | q h. | 8. 16 | q. 8 | h. q | q h. | 8 q. | 8. 16 | 8 8 | q h. | q. 8 | 8 16 16 | q. 8 | q h."},
    {501, 0, "h. q | w. h | h h | q q h | h q q | w w | w h h | h. q | q q q q | h h | w. h | w h h | h h | w w | h. q"},
    {0x404, 0,
     "q q | t[q q q] | q q | t[q q q] | q q | t[q q q] | q q | t[q q q] | q q | t[q q q] | q q | q | q q | q | q q"},
    {0x406, 0, "h | q q | h | q q | h | t[q q q] | h | q q | h | t[q q q] | h | q q | h | t[q q q] | h"},
    {0x408, 0,
     "8 8 | t[8 8 8] | 8 8 | t[8 8 8] | 8 8 | t[8 8 8] | 8 8 | t[8 8 8] | 8 8 | t[8 8 8] | 8 8 | t[8 8 8] | 8 8 | "
     "t[8 8 8] | 8 8"},
    {0x40c, 0,
     "t[8 8 8] | q | 8 8 | q | t[8 8 8] | q | 8 q 8 | q | t[8 8 8] | q | 8 q 8 | q | 8 8 | q | t[8 8 8]"},
    {0x40e, 0, "h | q | 8 8 | q | t[8 8 8] | q h q | h | 8 8 | t[8 8 8] | q | h | q | 8 8 | t[8 8 8] | h"},
    {0x41c, 0,
     "t[8 8 8] | q | 8 q 8 | q | 8 8 | q | 8 16 16 | q | 8 q 8 | 16 16 16 16 | 8 8 | t[8 8 8] | 16 16 8 | q | 8 8"},
    {0x2018, 0,
     "16 16 8 8 | 8 16 16 8 | 8 8 16 16 | 16 8 16 | 8 16 16 16 | 16 16 16 16 | 8 8 8 | 8 8 8 | 8 8 | 8 8 | "
     "16 16 8 8 | 8 16 16 8 | 8 8 16 16 | 16 8 16 | 8 8"},
    {0x2088, 0, "8 8 8 | q. | 8 8 8 | q. | 8 8 8 | q. | 8 8 8 | q. | 8 8 8 | q. | 8 8 8 | q. | 8 8 8 | q. | 8 8 8"},
    {0x208c, 0, "8 8 8 | q 8 | 8 8 8 | q. | 8 8 8 | q 8 | 8 q | q. | 8 8 8 | q 8 | 8 8 8 | q. | 8 8 8 | q 8 | 8 8 8"},
    {0x2110, 0,
     "16 16 16 | 8. | 16 16 16 | 8. | 16 16 16 | 8. | 16 16 16 | 8. | 16 16 16 | 8. | 16 16 16 | 8. | 16 16 16 | 8. | "
     "16 16 16"},
    {0x4001, 0, "h | 8 8 | h | rq | q | h | w | q | 8 r8 | h | h | rq | 8 8 | q | q rq"},
    {0x4002, 0, "q. 8 | q | 8 q. | h. | q | rq | 8 8 | q. 8 | 8 r8 | h | r8 q. | 8 8 | q | rq | r8 8"},
    {0x4003, 0, "h | q. | 8 16 16 | 16 16 8 | q 16 16 | q | 8 8 | q. | r8 8 | r8 | 16 16 | 8 8 | q | 16 16 | r8"},
    {0x4004, 0, "q. | q | r8 16 16 | 8. 16 | 16 8. | q 16 16 | q | r8 8 | q. | 8 8 | 16 16 | 8 r8 | q | 16 16 | r8"},
    {0x4401, 0, "h. | t[8 8 8] | h | q | rq | h | w | q | t[q 8] | h | t[8 8 8] | rq | 8 8 | q | q rq"},
    {0x4402, 0,
     "q. 8 | rq | 8 q. | t[8 8 8] | q | t[8 8 8] | t[q 8] | q. 8 | 8 r8 | t[q 8] | t[q 8] | 8 8 | q | rq | r8 8"},
    {0x4403, 0,
     "t[q 8] | q. 16 16 | t[q 8] | 16 16 8 | q 16 16 | t[8 q] | t[rq 8] | r8 q. | 8 8 | r8 8 | t[q 16 16] | 8 8 | q | "
     "t[8 8 8] | t[r8 8 8]"},
    {0x4404, 0,
     "q. 8 | rq | t[8 8 8] | 8. 16 | 16 8. | t[r8 16 16 8] | t[r8 8 8] | 8 8 | t[8 8 16 16] | 8 8 | t[16 16 8 8] | "
     "8 8 | q | t[q 16 16] | t[r8 8 8]"},
    {0x6001, 0, "q. rq. | q 8 | q. | 8 8 8 | rq 8 | q. | h. | r8 8 8 | q 8 | q. | 8 q | r8 8 8 | 8 8 | 8 r8 | rq."},
    {0x6001, 12, "8. | 8 16 | 8 16 | 8. | 8. | q. | 8. | 8. | 8. | 8 16 | 8 16 | 8. | 8. | 8. | 8 16"},
    {0x6001, 48, "h. | q | q q q | h q | rh q | h q | q h | h. | rq q q | h q | h q | h q | rh. | rh q | q h"},
    {0x6002, 0, "q. | q | 8 8 8 | q 8 | rq 8 | 8 8 | 8 q | q. | r8 8 8 | q 8 | q 8 | 8 8 | rq | r8 8 | 8 r8"},
    {0x6002, 12, "8. | 8 16 | 8 16 | 8. | 8. | q. | 8. | 8. | 16 16 16 | 8 16 | 8 16 | 8. | 16 16 16 | 8. | 8 16"},
    {0x6002, 48, "h. | q | q q q | h q | rh q | h 8 8 | q h | h. | rq q q | h q | 8 8 q q | h q | q q 8 8 | rh q | q h"},
    {0x6003, 0,
     "q. | q 8 | r8 16 16 8 | 8 8 8 | q 16 16 | q. | r8 q | q 8 | 8 8 16 16 | 8 16 16 8 | 16 16 8 8 | rq 8 | q 8 | "
     "r8 8 8 | 8 r8"},
    {0x6003, 12, "8. | 8 16 | 8 16 | 8. | 8 16 | q. | 8 16 | 8 16 | 16 16 16 | 8 16 | 8 16 | 8. | 16 16 16 | 8 16 | 8 16"},
    {0x6003, 48,
     "h. | q | q q q | h 8 8 | rh q | h 8 8 | 8 8 h | h. | rq q 8 8 | h q | 8 8 q q | h q | q q 8 8 | rh q | 8 8 h"},
    {0x6004, 0,
     "q. | rq | r8 16 16 | 8. 16 | q 16 16 | q | r8 8 | q 16 16 | 8 8 | 8 8 16 16 | 8 16 16 8 | 16 16 8 8 | 8. 16 8 | "
     "16 16 q | r8 q"},
    {0x6004, 12,
     "8. | r8. | 16 16 16 | 8 16 | 8 16 | q. | 8 16 | 16 16 16 | 8 16 | 8. | 8 16 | 16 16 16 | 16 16 16 | 16 8 | 8 16"},
    {0x6004, 48,
     "h. | q | q. 8 q | h 8 8 | q q. 8 | h 8 8 | 8 8 h | h. | q. 8 8 8 | h q | 8 8 q q | h q | q q 8 8 | q q. 8 | "
     "8 8 h"},
};

// Expects the bare value, with the triplet, tie, dot and rest marks already taken off. An unknown
// word gives 0, a type whose length counts as 0.
int TypeOfValue(std::string_view value)
{
    if (value == "w")
        return 1;
    if (value == "h")
        return 2;
    if (value == "q")
        return 3;
    if (value == "8")
        return 4;
    if (value == "16")
        return 5;
    return 0;
}

// One written token ("t[r8.~", "q]", ...) into an entry; the triplet state
// carries from "t[" to "]".
RhythmEntry ReadToken(std::string_view token, bool& inTriplet)
{
    // The marks come off from the outside in, so their written order matters: "t[" before "r" at
    // the front, "]" then "~" then "." at the back. For "t[r8" this leaves "8", giving code 0xB4,
    // the start flag and the triplet ratio.
    RhythmEntry entry;
    if (token.starts_with("t[")) {
        inTriplet = true;
        entry.flags |= kItemTupletFirst;
        token.remove_prefix(2);
    }
    bool endsTriplet = false;
    if (token.ends_with("]")) {
        endsTriplet = true;
        token.remove_suffix(1);
    }
    if (token.ends_with("~")) {
        entry.flags |= kItemTiedForward;
        token.remove_suffix(1);
    }
    bool dotted = false;
    if (token.ends_with(".")) {
        dotted = true;
        token.remove_suffix(1);
    }
    bool rest = false;
    if (token.starts_with("r")) {
        rest = true;
        token.remove_prefix(1);
    }
    const int type = TypeOfValue(token);
    // A dotted quarter note comes out as 0x20 | 3 | 0x2000 = 0x2023.
    entry.code = static_cast<uint16_t>((rest ? kRestBits : kNoteBits) | type | (dotted ? kDurationDotted : 0));
    // The ratio is set before the closing bracket ends the group, so that the last item of a
    // triplet is shortened like the others.
    if (inTriplet)
        entry.tupletWord = kTriplet;
    if (endsTriplet) {
        entry.flags |= kItemTupletLast;
        inTriplet = false;
    }
    return entry;
}

// Walks the text word by word: a bar moves on to the next pattern and any other word fills the
// next entry. Entries not written keep code 0, which ComposeRhythm skips; with 15 patterns
// written, the sixteenth stays empty.
RhythmTable ReadTable(const WrittenTable& written)
{
    RhythmTable table;
    table.key = written.key;
    table.beat = written.beat;
    std::string_view text = written.patterns;
    int pattern = 0;
    int entry = 0;
    bool inTriplet = false;
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(' ');
        // Nothing but spaces is left, so trailing blanks do not become an entry.
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        // After the last word find returns npos, the largest size_t, and the minimum turns that
        // into the rest of the text.
        const size_t end = std::min(text.find(' '), text.size());
        const std::string_view token = text.substr(0, end);
        text.remove_prefix(end);
        if (token == "|") {
            ++pattern;
            entry = 0;
            continue;
        }
        // Items past the fourth in a pattern, and patterns past the sixteenth, are dropped rather
        // than written outside the array.
        if (pattern < RhythmTable::kPatterns && entry < RhythmTable::kEntries)
            table.patterns[pattern][entry++] = ReadToken(token, inTriplet);
    }
    return table;
}

// The keys for which RhythmTableKey switches to a compound table when the beat divides by three.
// Each needs a table at key + 0x2000: 140 is 0x8c and leads to 0x208c, 0x4001 leads to 0x6001.
bool IsCompoundBase(int key)
{
    return (key >= 0x4001 && key <= 0x4004) || key == 140;
}

} // namespace

// The dot is applied before the tuplet ratio, and the division drops the fraction: a dotted
// quarter is 16 + 8 = 24, a triplet quarter 16 * 2 / 3 = 10.
int RhythmEntry::SixtyFourths() const
{
    const int type = code & 7;
    // Types outside 1 to 5 have no length; the test also keeps the index inside the array.
    if (type < 1 || type > 5)
        return 0;
    int length = kTypeSixtyFourths[type];
    if (code & kDurationDotted)
        length += length / 2;
    // A ratio without a divisor is ignored, which avoids dividing by zero.
    if (tupletWord != 0 && (tupletWord >> 8) != 0)
        length = length * (tupletWord & 0xFF) / (tupletWord >> 8);
    return length;
}

// Like SixtyFourths, but scales to ticks before applying the ratio, so the division loses less: a
// triplet quarter is two thirds of 16 sixty-fourths' worth of ticks, not 10 sixty-fourths.
int RhythmEntry::Ticks() const
{
    const int type = code & 7;
    if (type < 1 || type > 5)
        return 0;
    int length = kTypeSixtyFourths[type];
    if (code & kDurationDotted)
        length += length / 2;
    int ticks = length * kTicksPerSixtyFourth;
    if (tupletWord != 0 && (tupletWord >> 8) != 0)
        ticks = ticks * (tupletWord & 0xFF) / (tupletWord >> 8);
    return ticks;
}

const std::vector<RhythmTable>& AllRhythmTables()
{
    // Built once, on the first call. RhythmTableFor returns references into this vector, so it
    // must not grow or change after that.
    static const std::vector<RhythmTable> tables = [] {
        std::vector<RhythmTable> read;
        for (const WrittenTable& written : kWrittenTables)
            read.push_back(ReadTable(written));
        return read;
    }();
    return tables;
}

// Setting 0x4002 gives 0x6002 under a beat of 24, and 0x4402 with triplets under a beat of 16.
// Setting 4 with triplets gives 0x404.
int RhythmTableKey(uint16_t rhythm, bool allowTriplets, int beatIn64ths)
{
    int key = rhythm & ~0x0800;
    // Table 501 has neither a compound nor a triplet version, so its key is returned before either
    // bit is added.
    if (key == 501)
        return key;
    // A beat that divides by three is a dotted value: 12 a dotted eighth, 24 a dotted quarter, 48
    // a dotted half.
    if (IsCompoundBase(key) && beatIn64ths % 3 == 0)
        key += 0x2000;
    if (allowTriplets)
        key += 0x0400;
    return key;
}

// Looks for an exact match of key and beat. The reference points into the shared list and stays
// valid for the rest of the program's normal run.
const RhythmTable& RhythmTableFor(int key, int beatIn64ths)
{
    const std::vector<RhythmTable>& tables = AllRhythmTables();
    const bool byBeat = key >= 0x6001 && key <= 0x6004;
    // Key 0x6002 has its own tables for beats of 12 and 48; a beat of 24 uses the one stored under
    // 0. For keys outside the range the beat is dropped, since their tables are all stored under
    // 0.
    const int beat = byBeat && (beatIn64ths == 12 || beatIn64ths == 48) ? beatIn64ths : 0;
    // The first table stands in until the loop passes 0x4001, so there is something to return in
    // any case. This needs at least one written table.
    const RhythmTable* fallback = &tables.front();
    for (const RhythmTable& table : tables) {
        if (table.key == key && table.beat == beat)
            return table;
        if (table.key == 0x4001)
            fallback = &table;
    }
    return *fallback;
}

} // namespace CantavoCore
