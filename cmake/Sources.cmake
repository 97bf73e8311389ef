# morvel_sources(VAR DIR): the program sources of DIR, without its unit tests.
function(morvel_sources var dir)
  file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER found EXCLUDE REGEX "_test\\.cpp$")
  set(${var} ${found} PARENT_SCOPE)
endfunction()
