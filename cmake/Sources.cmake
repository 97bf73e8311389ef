# morvel_sources(VAR DIR [RECURSE]): the program sources of DIR (with RECURSE,
# of its folders too), without their unit tests.
function(morvel_sources var dir)
  if("RECURSE" IN_LIST ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  else()
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
  endif()
  list(FILTER found EXCLUDE REGEX "_test\\.cpp$")
  set(${var} ${found} PARENT_SCOPE)
endfunction()
