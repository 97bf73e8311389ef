# morvel_embed_version_block(TARGET): gives the executable its version block.
#
# The block is written from PROJECT_VERSION by the build tool mkverblock and
# added to the linked file as the section .versioninfo, which is not loaded
# into memory: the program reads it back from its own file at run time.
function(morvel_embed_version_block target)
  if(WIN32)
    # On Windows the block is a VERSIONINFO resource, compiled by the
    # resource compiler with the program's manifest, and read back through
    # the system's version services.
    enable_language(RC)
    string(REPLACE "." ";" parts "${PROJECT_VERSION}")
    list(LENGTH parts count)
    while(count LESS 4)
      list(APPEND parts 0)
      math(EXPR count "${count} + 1")
    endwhile()
    list(JOIN parts "," MORVEL_VERSION_COMMAS)
    set(MORVEL_MANIFEST "${PROJECT_SOURCE_DIR}/cmake/win32/morvel.manifest")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/win32/morvel.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${MORVEL_MANIFEST}")
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy is needed to embed the version block (set CMAKE_OBJCOPY)")
  endif()

  set(block "${CMAKE_CURRENT_BINARY_DIR}/${target}.versioninfo")
  add_custom_command(
    OUTPUT "${block}"
    COMMAND mkverblock "${PROJECT_VERSION}" "${block}"
    DEPENDS mkverblock
    COMMENT "Writing the version block of ${target} (${PROJECT_VERSION})"
    VERBATIM)
  add_custom_target(${target}_version_block DEPENDS "${block}")
  add_dependencies(${target} ${target}_version_block)
  # A new block relinks the target, so the step below always sees a fresh
  # file without the section.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${block}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --add-section ".versioninfo=${block}"
            --set-section-flags .versioninfo=contents,readonly
            "$<TARGET_FILE:${target}>"
    COMMENT "Embedding the version block in ${target}"
    VERBATIM)
endfunction()
