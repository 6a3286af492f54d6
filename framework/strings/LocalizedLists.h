#pragma once
// The music and interface vocabulary, addressed by a list number and an index.
// Each pair that names a text maps to a key; the strings table turns the key
// into the text, and a key without an entry is its own text.

#include <cstdint>
#include <string>

// The text of row `index` of list `list`; empty when no list has the number or
// the list has no such row. List 800 (chord qualities) gives the text of the
// key "(undefined)" for a chord type without a row.
std::wstring GetLocalizedListString(int32_t list, int32_t index);

// The key of that row as GetLocalizedListString would look it up; false where
// the result is empty without a lookup. undefinedFallback applies the
// "(undefined)" key of list 800.
bool GetLocalizedListKey(int32_t list, int32_t index, bool undefinedFallback, std::string& key);
