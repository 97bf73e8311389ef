# morvel_embed_version_block(TARGET): gives the executable its version block.
#
# The block is written from PROJECT_VERSION by the build tool mkverblock and
# added to the linked file as the section .versioninfo, which is not loaded
# into memory: the program reads it back from its own file at run time.
function(morvel_embed_version_block target)
  if(WIN32)
    message(WARNING "morvel_embed_version_block: no version resource for Windows builds yet")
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
