// The strings-file parser and the UTF-8 decoder over any bytes.
#include "platform/strings/StringsTable.h"
#include "platform/strings/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Platform::StringsTable table;
    table.Parse(text);
    std::wstring wide = Platform::WideFromUtf8(text);
    if (wide.size() > size)
        abort();
    // Whatever decoded re-encodes and decodes to itself.
    if (Platform::WideFromUtf8(Platform::Utf8FromWide(wide)) != wide)
        abort();
    return 0;
}
