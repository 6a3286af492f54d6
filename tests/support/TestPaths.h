#pragma once
// Where tests find the source tree, the outside test material and the built
// resource folder.

#include <string>

namespace TestSupport {

std::string SourceDir();          // the repository root
std::string TestDataDir();        // ../shared/testdata beside the repository
std::string BuiltResourceDir();   // the built MVRes/ folder, ending in "/"

} // namespace TestSupport
