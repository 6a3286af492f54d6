#pragma once
// Where the program finds its files.

#include <string>

namespace Platform {

// The resource folder MVRes/ beside the running executable, ending in "/".
// Empty when the executable's own path cannot be found.
std::string ResourceFolder();

} // namespace Platform
