#pragma once
// One headless hub and resource manager for the whole benchmark process: the
// benchmarks run one after another in one process, and a second manager would
// load every glyph again and leave the first one's caches behind.

#include "hub/HeadlessSetUp.h"

#include <string>

inline HeadlessSetUp& BenchHeadless()
{
    static HeadlessSetUp headless(std::string(MELVANE_BINARY_DIR) + "/MVRes/");
    return headless;
}
