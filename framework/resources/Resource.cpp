/*
 * Replaces the held text with a file's; a null path leaves it empty.
 */
#include "framework/resources/Resource.h"

#include "framework/files/FileHelpers.h"

namespace AppEngine {

void TextResource::Load(const char* path)
{
    text.clear();
    if (path)
        ReadTextFile(path, text);
}

} // namespace AppEngine
