#pragma once
// Growth tests: work of size n and of size 4n timed, and measured again
// while 4n costs more than 8 times n, each size keeping its fastest run: the
// comparison then reads the work done, not a moment when the machine was
// busy with other test programs.

#include <algorithm>
#include <utility>

namespace TestSupport {

// The fastest of `seconds(n)` and of `seconds(4 * n)` over at most five
// runs: on a machine shared with other work a busy spell can outlast three.
template <typename Seconds>
std::pair<double, double> SecondsAtNAndFourN(int n, Seconds seconds)
{
    double small = 1e9, large = 1e9;
    for (int run = 0; run < 5 && (run == 0 || large > 8 * small); ++run) {
        small = std::min(small, seconds(n));
        large = std::min(large, seconds(4 * n));
    }
    return {small, large};
}

} // namespace TestSupport
