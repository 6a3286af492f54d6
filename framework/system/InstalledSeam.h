#pragma once
// One installed implementation of an interface whose every operation has an
// empty default: a lower folder declares the interface, a higher one
// implements and installs it. Without one installed the interface's own
// defaults answer. Read from any thread.

#include <atomic>

template <class Interface>
class InstalledSeam {
public:
    static const Interface& Get()
    {
        static const Interface kEmpty;
        const Interface* installed = s_installed.load();
        return installed ? *installed : kEmpty;
    }
    static void Install(const Interface* implementation) { s_installed.store(implementation); }

private:
    static inline std::atomic<const Interface*> s_installed{nullptr};
};
