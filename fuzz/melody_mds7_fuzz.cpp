// The melody description's 'MDs7' record reader over arbitrary bytes (see MelodyRecordFuzz.h).

#include "fuzz/MelodyRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return MelodyFuzz::Run(&MelodyDescription::Read, data, size);
}
