// The three quick readers of activity definition images over any bytes.
#include "framework/files/DefinitionScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborts unless a 0 stands within the first units entries, which makes an unterminated result a
// fuzzing failure.
void CheckTerminated(const UniChar16* s, size_t units)
{
    for (size_t i = 0; i < units; ++i)
        if (s[i] == 0)
            return;
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UniChar16 title[kDefinitionTitleUnits] = {0};
    ReadDefinitionTitle(data, size, title);
    CheckTerminated(title, 32);

    UniChar16 text[32] = {0};
    ReadDefinitionJLTiText(data, size, text);
    CheckTerminated(text, 32);

    uint32_t ids[3];
    // Unlike title and text, which start zeroed and pass when left untouched, this buffer passes
    // only if the scan itself terminates it, whatever the input.
    UniChar16 scanned[kDefinitionTitleUnits];
    ScanActivityDefinitionIds(data, size, &ids[0], &ids[1], &ids[2], scanned);
    CheckTerminated(scanned, kDefinitionTitleUnits);
    return 0;
}
