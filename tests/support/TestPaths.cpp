#include "tests/support/TestPaths.h"

namespace TestSupport {

std::string SourceDir() { return MELVANE_SOURCE_DIR; }
std::string TestDataDir() { return MELVANE_TESTDATA_DIR; }
std::string BuiltResourceDir() { return std::string(MELVANE_BINARY_DIR) + "/MVRes/"; }

} // namespace TestSupport
