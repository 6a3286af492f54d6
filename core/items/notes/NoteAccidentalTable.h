#pragma once
// The accidentals in force a note was last timed with: an AccidentalTable
// packed two steps to a byte, the lower step in the low half. Every entry
// is a sign code 0-5, so half a byte holds it; the timing pass writes the
// table into every note, and the layout's passes walk half the bytes.

#include "core/music/AccidentalTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CantavoCore {

class NoteAccidentalTable {
public:
    NoteAccidentalTable() = default;
    NoteAccidentalTable& operator=(const AccidentalTable& table)
    {
        Pack(table);
        return *this;
    }

    // The entry of a step; 0 past the table's end.
    uint8_t operator[](size_t step) const
    {
        return step < kAccidentalTableSize ? static_cast<uint8_t>((halves[step / 2] >> (step % 2 * 4)) & 0xF) : 0;
    }
    void Set(size_t step, uint8_t value)
    {
        if (step >= kAccidentalTableSize)
            return;
        const int shift = static_cast<int>(step % 2 * 4);
        halves[step / 2] = static_cast<uint8_t>((halves[step / 2] & ~(0xF << shift)) | ((value & 0xF) << shift));
    }
    AccidentalTable Unpacked() const
    {
        AccidentalTable table{};
        for (size_t step = 0; step < kAccidentalTableSize; ++step)
            table[step] = (*this)[step];
        return table;
    }
    bool operator==(const NoteAccidentalTable&) const = default;

private:
    static_assert(kAccidentalTableSize == 56, "Pack takes the table as 3 x 16 + 8 bytes");
    void Pack(const AccidentalTable& table)
    {
#if defined(__SSE2__)
        // In each 16-bit lane the even step is the low byte and the odd one
        // the high: or-ing in the lane shifted right by 4 puts the odd step
        // in the low byte's high half, and the pack keeps the low bytes.
        const __m128i low = _mm_set1_epi16(0x00FF);
        const auto pairs = [&low](__m128i v) { return _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 4)), low); };
        const uint8_t* in = table.data();
        const __m128i a = pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m128i b = pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)));
        const __m128i c = pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32)));
        const __m128i d = pairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 48)));
        const __m128i last = _mm_packus_epi16(c, d); // 12 bytes of steps 32-55
        _mm_storeu_si128(reinterpret_cast<__m128i*>(halves.data()), _mm_packus_epi16(a, b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(halves.data() + 16), last);
        const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
        std::memcpy(halves.data() + 24, &tail, sizeof tail);
#else
        for (size_t i = 0; i < halves.size(); ++i)
            halves[i] = static_cast<uint8_t>((table[2 * i] & 0xF) | (table[2 * i + 1] & 0xF) << 4);
#endif
    }

    std::array<uint8_t, kAccidentalTableSize / 2> halves{};
};

} // namespace CantavoCore
