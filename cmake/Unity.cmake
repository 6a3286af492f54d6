# Unity batches: a target's sources compiled a few at a time from one
# generated file that includes them, so the headers they share are parsed
# once a batch instead of once a file.
#
# CMake's own UNITY_BUILD writes each source's absolute path into its batch
# file, which ties the object to this checkout and defeats the compiler cache
# in a fresh clone. These batch files name their sources from the project
# root in angle brackets, found through the project's include directory.
#
# Sources that define names another source of their target defines too are
# batched in separate groups or compiled alone: cmake/UnityGroups.cmake.

option(MELVANE_UNITY "Compile sources in unity batches" ON)
# 32 rather than 16: each batch of test sources also emits again the test
# framework's and the standard library's code its tests instantiate, a fifth
# of the tests' compilation saved with batches of 32.
set(MELVANE_UNITY_BATCH_SIZE 32 CACHE STRING "Sources in one unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)

# melvane_unity_sources(<out> <name> <sources...>): the sources to compile
# for <name>, as batch files and the sources compiled alone.
function(melvane_unity_sources out name)
  if(NOT MELVANE_UNITY)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(groups 0 1 2 3 4)
  foreach(group IN LISTS groups)
    set(group_${group})
  endforeach()
  set(sources ${ARGN})
  list(SORT sources)
  foreach(f IN LISTS sources)
    file(RELATIVE_PATH r ${PROJECT_SOURCE_DIR} ${f})
    set(group 0)
    foreach(g 1 2 3 4)
      if(r IN_LIST MELVANE_UNITY_GROUP_${g})
        set(group ${g})
      endif()
    endforeach()
    if(r IN_LIST MELVANE_UNITY_ALONE OR r MATCHES "^\\.\\.")
      list(APPEND result ${f})
    else()
      list(APPEND group_${group} ${r})
    endif()
  endforeach()
  # The batched sources stay in the target, not compiled themselves, where
  # the automatic moc finds the headers beside them.
  set(batched ${sources})
  if(result)
    list(REMOVE_ITEM batched ${result})
  endif()
  if(batched)
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND result ${batched})
  endif()
  foreach(group IN LISTS groups)
    set(batch)
    set(count 0)
    set(index 0)
    list(LENGTH group_${group} total)
    set(seen 0)
    foreach(r IN LISTS group_${group})
      string(APPEND batch "#include <${r}>\n")
      math(EXPR count "${count} + 1")
      math(EXPR seen "${seen} + 1")
      if(count EQUAL MELVANE_UNITY_BATCH_SIZE OR seen EQUAL total)
        set(file ${CMAKE_BINARY_DIR}/unity/${name}_${group}_${index}.cpp)
        # Rewritten only when its list changes, so a new cmake run rebuilds nothing.
        file(CONFIGURE OUTPUT ${file} CONTENT "// Unity batch of ${name}.\n${batch}" @ONLY)
        list(APPEND result ${file})
        set(batch)
        set(count 0)
        math(EXPR index "${index} + 1")
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# GCC takes a class of an anonymous namespace in a batched source for one in
# a header and warns that its users have internal linkage: in a batch they
# are local to the batch's object as they were to the source's own.
if(MELVANE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
