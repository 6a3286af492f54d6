/*
 * Joins the key tables to the strings table: the key is found first, then looked up and widened
 * from UTF-8.
 */
#include "framework/strings/LocalizedLists.h"

#include "framework/strings/ListKeys.h"
#include "platform/strings/StringsTable.h"
#include "platform/strings/Utf8.h"

bool GetLocalizedListKey(int32_t list, int32_t index, bool undefinedFallback, std::string& key)
{
    if (ListKeys::KeyFor(list, index, key))
        return true;
    // Chord types have rows 1-72, so 0 or 73 ends up here.
    if (undefinedFallback && list == 800) {
        key = ListKeys::kUndefinedChordKey;
        return true;
    }
    return false;
}

std::wstring GetLocalizedListString(int32_t list, int32_t index)
{
    std::string key;
    if (!GetLocalizedListKey(list, index, true, key))
        return {};
    return Platform::WideFromUtf8(Platform::StringsTable::Main().Lookup(key));
}
