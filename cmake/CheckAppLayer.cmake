# Fails when a file outside app/ includes a header of app/: the main window,
# start-up and content view are the top floor, and every view, the program
# hub and the shared widgets stand below them.
include(${ROOT}/cmake/IncludeCheck.cmake)
set(bad)
file(GLOB_RECURSE files ${ROOT}/*.cpp ${ROOT}/*.h)
foreach(f IN LISTS files)
  file(RELATIVE_PATH r ${ROOT} ${f})
  if(r MATCHES "^(app|tests/app|build[^/]*)/" OR r MATCHES "^\\.")
    continue()
  endif()
  melvane_find_includes(bad "app/" ${f})
endforeach()
if(bad)
  string(REPLACE ";" "\n  " msg "${bad}")
  message(FATAL_ERROR "Files below the main window include its headers:\n  ${msg}")
endif()
