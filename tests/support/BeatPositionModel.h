#pragma once
// The beat table's positions as setting width factors one beat at a time
// moves them, written from the table's description for the tests to check
// the table against.

#include "core/song/BeatTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport {

// Width factors set beat by beat as the table is described: a beat whose
// next record is missing grows the table to two records past that one (each
// new record one default width after the last, at most 32767 records; a
// beat whose next record cannot be made is left alone); a changed factor is stored and every later record
// moves by the change of the beat's width, held at the 32-bit ends.
struct BeatPositionModel {
    std::vector<int64_t> x;
    std::vector<int> factor;
    int64_t defaultWidth = 0;

    explicit BeatPositionModel(const CantavoCore::BeatTable& table) : defaultWidth(table.defaultBeatWidth)
    {
        for (const CantavoCore::BeatRecord& record : table.records) {
            x.push_back(record.x);
            factor.push_back(record.widthPerMille);
        }
    }
    static int64_t Held(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }
    void Shift(size_t from, int64_t dx)
    {
        for (size_t k = from; k < x.size(); ++k)
            x[k] = Held(x[k] + dx);
    }
    void SetFactor(int beat, int perMille)
    {
        if (beat < 0)
            return;
        const auto wanted = static_cast<size_t>(std::min(beat + 3, 32767));
        if (static_cast<size_t>(beat) + 1 >= x.size())
            while (x.size() < wanted) {
                x.push_back(Held(x.back() + defaultWidth));
                factor.push_back(1000);
            }
        const auto b = static_cast<size_t>(beat);
        if (b + 1 >= x.size() || factor[b] == perMille)
            return;
        factor[b] = perMille;
        const double w = static_cast<double>(x[b + 1] - x[b]);
        Shift(b + 1, static_cast<int64_t>(std::clamp(perMille / 1000.0 * w - w, -2147483647.0, 2147483647.0)));
    }
};

} // namespace TestSupport
