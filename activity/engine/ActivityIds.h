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

} // namespace CantavoCore
