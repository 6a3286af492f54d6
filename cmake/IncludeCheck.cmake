# Shared by the layer checks: appends to `bad_var` one entry "file: lines" for
# each of the files that has an #include line whose target matches `pattern`.
function(melvane_find_includes bad_var pattern)
  set(bad ${${bad_var}})
  foreach(f IN LISTS ARGN)
    file(RELATIVE_PATH r ${ROOT} ${f})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${pattern}")
    if(lines)
      list(APPEND bad "${r}: ${lines}")
    endif()
  endforeach()
  set(${bad_var} ${bad} PARENT_SCOPE)
endfunction()
