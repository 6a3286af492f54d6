#pragma once
// The last results of a pure function, a few per thread (constinit
// thread_local, so that no guard is asked at each call), for the helpers that
// the counterpoint analysis asks the same questions of thousands of times a
// pass (the steps of a key, a chord's pitches, the interval between two
// pitches). A slot holds the result of the last key that fell into it: a
// miss computes again, so the answers are always the function's own.

#include <array>
#include <cstddef>
#include <cstdint>

template <typename Key, typename Value, size_t Slots>
class ResultCache {
    static_assert((Slots & (Slots - 1)) == 0, "a power of two");

public:
    constexpr ResultCache() = default;

    // The value for the key, from its slot when the slot holds the key,
    // else computed by compute() and kept there.
    template <typename Compute>
    const Value& Get(const Key& key, uint32_t hash, Compute&& compute)
    {
        Slot& slot = m_slots[hash & (Slots - 1)];
        if (!slot.used || !(slot.key == key)) {
            slot.value = compute();
            slot.key = key;
            slot.used = true;
        }
        return slot.value;
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };
    std::array<Slot, Slots> m_slots{};
};

// Mixes small integers into a slot hash.
constexpr uint32_t ResultHash(uint32_t a, uint32_t b = 0, uint32_t c = 0)
{
    uint32_t h = a * 0x9E3779B1u;
    h ^= b + 0x7F4A7C15u + (h << 6) + (h >> 2);
    h ^= c + 0x165667B1u + (h << 6) + (h >> 2);
    return h ^ (h >> 15);
}
