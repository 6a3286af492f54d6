/*
 * Fetches texts by key or by list row and copies them into fixed 16-bit fields, cutting those that
 * are too long.
 */
#include "framework/text/LocalizedText.h"

#include "framework/strings/LocalizedLists.h"
#include "platform/strings/StringsTable.h"
#include "platform/strings/Utf8.h"

#include <algorithm>

std::wstring LocalizedWString(const char* key)
{
    if (!key)
        return {};
    return Platform::WideFromUtf8(Platform::StringsTable::Main().Lookup(key));
}

void CopyLocalizedText(const char* key, UniChar16* destination, uint32_t* length)
{
    if (!destination)
        return;
    std::wstring text = LocalizedWString(key);
    WStringToUniStr(destination, text, 256);
    // Uses the same limit as the copy; a full text puts the terminator at index 256, so the field
    // needs 257 units.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), 256));
    if (length)
        *length = n;
    destination[n] = 0;
}

void CopyLocalizedListString(int32_t list, int32_t index, UniChar16* destination)
{
    WStringToUniStr(destination, GetLocalizedListString(list, index), 128);
}
