// The melody description's 'MDes' record reader over arbitrary bytes (see MelodyRecordFuzz.h).

#include "fuzz/MelodyRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return MelodyFuzz::Run(&MelodyDescription::ReadMDesRecord, data, size);
}
