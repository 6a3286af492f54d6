/*
 * Keeps small pitch lists in order and compares them, working in the caller's own array, with 0 as
 * the empty entry or the end mark. Sorting a six-entry list packs the codes to the front first and
 * sorts only those, because 0 would otherwise come before every pitch. Equality is tested either
 * on exact codes or on slots alone, which ignores the octave.
 */
#include "core/music/PitchLists.h"
#include "core/music/Pitch.h"

#include <algorithm>
#include <utility>

void SortPitchSet(uint16_t pitches[6])
{
    CompactPitchList(pitches);
    int n = 0;
    while (n < 6 && pitches[n] != 0)
        ++n;
    std::sort(pitches, pitches + n);
}

// Both arguments come back compacted and sorted. Repeats count: a list holding a pitch twice
// differs from one holding it once.
bool SamePitchSet(uint16_t a[6], uint16_t b[6])
{
    SortPitchSet(a);
    SortPitchSet(b);
    return std::equal(a, a + 6, b);
}

// Sorts slots in local copies, so the inputs keep their order. Codes 180 and 234 both reduce to
// slot 18 and match; empty entries stay as slot 0, so a differing number of notes shows as well.
bool SamePitchClassSet(const uint16_t a[6], const uint16_t b[6])
{
    int sa[6];
    int sb[6];
    for (int i = 0; i < 6; ++i) {
        sa[i] = PitchSlot(a[i]);
        sb[i] = PitchSlot(b[i]);
    }
    std::sort(sa, sa + 6);
    std::sort(sb, sb + 6);
    return std::equal(sa, sa + 6, sb);
}

void CompactPitchList(uint16_t pitches[6])
{
    int to = 0;
    for (int from = 0; from < 6; ++from) {
        if (pitches[from] != 0)
            pitches[to++] = pitches[from];
    }
    while (to < 6)
        pitches[to++] = 0;
}

// True means the value was already there; false covers a value just added, a full list and a null
// one.
bool AddUniqueU16(uint16_t* list, uint16_t value, int capacity)
{
    if (!list || capacity <= 0)
        return false;
    int n = 0;
    while (n < capacity && list[n] != 0) {
        if (list[n] == value)
            return true;
        ++n;
    }
    if (n < capacity) {
        list[n] = value;
        // A list filled to its capacity has no closing zero, so readers need the capacity too.
        if (n + 1 < capacity)
            list[n + 1] = 0;
    }
    return false;
}

void SortZeroTerminatedPitches(int16_t* list)
{
    if (!list)
        return;
    int n = 0;
    while (list[n] != 0)
        ++n;
    for (int pass = 0; pass < n; ++pass) {
        for (int i = 0; i + 1 < n - pass; ++i) {
            if (list[i] > list[i + 1])
                std::swap(list[i], list[i + 1]);
        }
    }
}

void SortPitchPairs(uint16_t pairs[16])
{
    std::pair<uint16_t, uint16_t> p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = {pairs[2 * i], pairs[2 * i + 1]};
    // Pairs without a pitch go last, and the stable sort keeps pairs of equal pitch in their given
    // order.
    std::stable_sort(p, p + 8, [](const auto& x, const auto& y) {
        if (x.first == 0 || y.first == 0)
            return x.first != 0 && y.first == 0;
        return x.first < y.first;
    });
    for (int i = 0; i < 8; ++i) {
        pairs[2 * i] = p[i].first;
        pairs[2 * i + 1] = p[i].second;
    }
}

bool ListContainsCode(int value, const uint16_t* list)
{
    if (!list)
        return false;
    for (int i = 0; list[i] != 0; ++i) {
        if (list[i] == value)
            return true;
    }
    return false;
}

void ReversePitchList(uint16_t* list)
{
    if (!list)
        return;
    // The scan stops at twelve entries, so a longer list has only its first twelve reversed.
    int n = 0;
    while (n < 12 && list[n] != 0)
        ++n;
    std::reverse(list, list + n);
}

void TransposePitchList(uint16_t pitches[6], int delta)
{
    // Takes the shorter way round the octave: a delta of 31 becomes -23, and 54 becomes 0.
    if (delta >= 28)
        delta -= kPitchCodesPerOctave;
    else if (delta <= -28)
        delta += kPitchCodesPerOctave;
    for (int i = 0; i < 6; ++i) {
        if (pitches[i] == 0)
            continue;
        int moved = pitches[i] + delta;
        // The second modulo is for exact multiples: -10 becomes 44, but -54 becomes 0 and not 54.
        if (moved < 0)
            moved = (moved % kPitchCodesPerOctave + kPitchCodesPerOctave) % kPitchCodesPerOctave;
        pitches[i] = static_cast<uint16_t>(std::min(moved, 0xFFFF));
    }
}

void RemoveRepeatedPitches(uint16_t pitches[6])
{
    int n = 6;
    for (int i = 0; i < n; ++i) {
        if (pitches[i] == 0)
            continue;
        // After a removal j stays put, since the next entry has just moved into its place: {5, 7,
        // 5, 9, 0, 0} becomes {5, 7, 9, 0, 0, 0}.
        for (int j = i + 1; j < n;) {
            if (pitches[j] == pitches[i]) {
                std::copy(pitches + j + 1, pitches + n, pitches + j);
                pitches[--n] = 0;
            } else {
                ++j;
            }
        }
    }
}
