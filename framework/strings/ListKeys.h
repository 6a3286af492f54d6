#pragma once
// The keys of the localised string lists: each (list number, index) pair that
// names a text maps to one key, which the strings table turns into the text.
// Plain data with no dependency, so that the strings-file generator shares it.

#include <cstdint>
#include <string>
#include <vector>

namespace ListKeys {

enum class ListKind {
    None,          // no list has this number
    FixedText,     // fixed keys that are their own English text
    FixedIdentifier, // fixed keys that need the strings table
    Numbered,      // prefix followed by the index in decimal
};

ListKind KindOfList(int32_t list);

// The key of the row (list, index); false when the list has no such row (or
// no list has the number). The fallback of list 800 is not applied here.
bool KeyFor(int32_t list, int32_t index, std::string& key);

// The key list 800 falls back to in the wide form.
inline constexpr const char* kUndefinedChordKey = "(undefined)";

// Every list number of the catalogue, ascending.
const std::vector<int32_t>& ListNumbers();

// Every (index, key) row of a fixed-key list in index order (lists 256 and
// 381 give the slots 0-53 of one octave); empty for other lists.
std::vector<std::pair<int32_t, std::string>> FixedRows(int32_t list);

} // namespace ListKeys
