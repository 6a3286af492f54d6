// The rules every staff item chain keeps, checked after any operation that
// links, unlinks or deletes items.

#pragma once

#include <string>

namespace CantavoCore {
class Staff;
}

namespace TestSupport {

// Returns the first broken rule, empty when all hold.
std::string ChainFault(const CantavoCore::Staff& staff);

} // namespace TestSupport
