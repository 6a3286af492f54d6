/*
 * Looks up list texts as Qt strings, asking for the key without the chord fallback.
 */
#include "framework/strings/ui/LocalizedListsQt.h"

#include "framework/strings/LocalizedLists.h"
#include "platform/strings/StringsTable.h"

#include <string>

QString GetLocalizedListNSString(int32_t list, int32_t index)
{
    std::string key;
    // The cut wraps large values: index 65537 is looked up as row 1.
    if (!GetLocalizedListKey(list, static_cast<int16_t>(index), false, key))
        return QString();
    return QString::fromStdString(Platform::StringsTable::Main().Lookup(key));
}

QString GetLocalizedListNSStringShort(int32_t list, int32_t index)
{
    return GetLocalizedListNSString(static_cast<int16_t>(list), static_cast<int16_t>(index));
}
