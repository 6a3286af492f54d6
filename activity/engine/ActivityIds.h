#pragma once
// Small tests on effective activity ids, shared by the policy and menu code.

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace CantavoCore {

inline bool OneOf(uint32_t id, std::initializer_list<uint32_t> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The score-editing activities, whose songs are documents.
inline bool IsDocumentId(uint32_t id)
{
    return id == 0x3849206C || id == 0x3849206D;
}

// The exercise files the edition ships (resources/activities) are numbered
// 0x4D56nnnn. They ask their own question modes: the edition's rule that
// every definition asks mode 9 would leave their choice questions unasked.
inline bool IsShippedExerciseId(uint32_t id)
{
    return (id >> 16) == 0x4D56;
}

} // namespace CantavoCore
