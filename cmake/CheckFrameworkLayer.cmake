# Fails when a file of the framework includes a header of a layer above it:
# the framework holds the bridge's interfaces and forwards, and the hub, the
# music core and the interface stand on it, never the other way round.
set(bad)
file(GLOB_RECURSE files ${ROOT}/framework/*.cpp ${ROOT}/framework/*.h)
foreach(f IN LISTS files)
  file(RELATIVE_PATH r ${ROOT} ${f})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](core|activity|hub|app)/")
  if(lines)
    list(APPEND bad "${r}: ${lines}")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n  " msg "${bad}")
  message(FATAL_ERROR "The framework includes headers of the layers above it:\n  ${msg}")
endif()
