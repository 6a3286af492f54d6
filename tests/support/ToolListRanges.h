#pragma once
// Tool lists written as runs of tool ids, as an activity's tool list chunk
// names them.

#include <cstdint>
#include <vector>

namespace TestSupport {

using ToolIdList = std::vector<int32_t>;

inline ToolIdList Range(int32_t first, int32_t last)
{
    ToolIdList out;
    for (int32_t t = first; t <= last; ++t)
        out.push_back(t);
    return out;
}

inline ToolIdList Join(ToolIdList a, const ToolIdList& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace TestSupport
