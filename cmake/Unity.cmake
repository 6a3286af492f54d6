# Unity batches: a target's sources compiled a few at a time from one
# generated file that includes them, so the headers they share are parsed
# once a batch instead of once a file.
#
# CMake's own UNITY_BUILD writes each source's absolute path into its batch
# file, which ties the object to this checkout and defeats the compiler cache
# in a fresh clone. These batch files name their sources from the project
# root in angle brackets, found through the project's include directory.
#
# A source that defines a helper of the same name as another source of its
# target (in an anonymous namespace, say) cannot share a batch with it: such
# sources are listed in cmake/UnityAlone.cmake and compiled on their own.

option(MELVANE_UNITY "Compile sources in unity batches" ON)
set(MELVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)

# melvane_unity_sources(<out> <name> <sources...>): the sources to give the
# target <name>, as batch files and the sources compiled alone.
function(melvane_unity_sources out name)
  if(NOT MELVANE_UNITY)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(batch)
  set(count 0)
  set(index 0)
  set(sources ${ARGN})
  list(SORT sources)
  list(LENGTH sources total)
  set(seen 0)
  foreach(f IN LISTS sources)
    math(EXPR seen "${seen} + 1")
    file(RELATIVE_PATH r ${PROJECT_SOURCE_DIR} ${f})
    if(r IN_LIST MELVANE_UNITY_ALONE OR r MATCHES "^\\.\\.")
      list(APPEND result ${f})
    else()
      string(APPEND batch "#include <${r}>\n")
      math(EXPR count "${count} + 1")
    endif()
    if(count GREATER_EQUAL MELVANE_UNITY_BATCH_SIZE OR (seen EQUAL total AND count GREATER 0))
      set(file ${CMAKE_BINARY_DIR}/unity/${name}_${index}.cpp)
      # Rewritten only when its list changes, so a new cmake run rebuilds nothing.
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated unity batch of ${name}.\n${batch}" @ONLY)
      list(APPEND result ${file})
      set(batch)
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
