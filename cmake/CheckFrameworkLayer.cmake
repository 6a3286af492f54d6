# Fails when a file of the framework includes a header of a layer above it:
# the framework holds the bridge's interfaces and forwards, and the hub, the
# music core and the interface stand on it, never the other way round.
include(${ROOT}/cmake/IncludeCheck.cmake)
set(bad)
file(GLOB_RECURSE files ${ROOT}/framework/*.cpp ${ROOT}/framework/*.h)
melvane_find_includes(bad "(core|activity|hub|app)/" ${files})
if(bad)
  string(REPLACE ";" "\n  " msg "${bad}")
  message(FATAL_ERROR "The framework includes headers of the layers above it:\n  ${msg}")
endif()
