# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux:   a .deb and a .tar.gz that hold usr/bin/morvel, the manual page
#            morvel.1 and, under usr/share/doc/morvel/, the manual MORVEL.TXT,
#            the licence and the Debian copyright file;
#   Windows: a .zip that unpacks into a folder of its own,
#            morvel-<version>-win64/, of morvel.exe, MORVEL.TXT and LICENSE,
#            both texts with CR LF line ends.
# The texts of the repository keep LF line ends; the build writes the forms
# the packages hold. Everything is in the install component "morvel", and the
# packages hold that component only, whatever a dependency built from source
# would install besides (`cmake --install BUILD --component morvel` installs
# the same).

set(manual "${PROJECT_SOURCE_DIR}/docs/MORVEL.TXT")
set(licence "${PROJECT_SOURCE_DIR}/LICENSE")

if(WIN32)
  set(crlf_texts)
  foreach(text IN ITEMS "${manual}" "${licence}")
    get_filename_component(name "${text}" NAME)
    set(out "${PROJECT_BINARY_DIR}/package/${name}")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" "-DIN=${text}" "-DOUT=${out}" -P
              "${PROJECT_SOURCE_DIR}/cmake/CrLf.cmake"
      DEPENDS "${text}" "${PROJECT_SOURCE_DIR}/cmake/CrLf.cmake"
      COMMENT "Writing ${name} with CR LF line ends"
      VERBATIM)
    list(APPEND crlf_texts "${out}")
  endforeach()
  add_custom_target(morvel_package_texts ALL DEPENDS ${crlf_texts})

  install(TARGETS morvel RUNTIME DESTINATION . COMPONENT morvel)
  install(FILES ${crlf_texts} DESTINATION . COMPONENT morvel)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "morvel-${PROJECT_VERSION}-win64")
  # The folder of the same name holds everything, so that unpacking it
  # beside other files makes one folder.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  include(GNUInstallDirs)

  # Manual pages are kept compressed (without a name or time in the gzip
  # header, so that a build repeated gives the same bytes), where gzip is at
  # hand.
  find_program(MORVEL_GZIP gzip)
  set(man_page "${PROJECT_BINARY_DIR}/package/morvel.1")
  set(make_page COMMAND mkmanpage "${manual}" "${PROJECT_VERSION}" "${man_page}")
  if(MORVEL_GZIP)
    list(APPEND make_page COMMAND "${MORVEL_GZIP}" -9nf "${man_page}")
    string(APPEND man_page ".gz")
  endif()
  add_custom_command(
    OUTPUT "${man_page}"
    ${make_page}
    DEPENDS mkmanpage "${manual}"
    COMMENT "Making the manual page from MORVEL.TXT"
    VERBATIM)
  add_custom_target(morvel_man_page ALL DEPENDS "${man_page}")

  # The Debian copyright file: the licence in the machine-readable form.
  file(READ "${licence}" licence_text)
  string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
  string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
  string(REPLACE "\n" "\n " licence_text "${licence_text}")
  file(WRITE "${PROJECT_BINARY_DIR}/package/copyright"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: morvel\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 The MORVEL developers\n"
       "License: Expat\n"
       " ${licence_text}\n")

  install(TARGETS morvel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT morvel)
  install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT morvel)
  install(FILES "${manual}" "${licence}" "${PROJECT_BINARY_DIR}/package/copyright"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT morvel)

  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME "morvel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PACKAGE_NAME morvel)
set(CPACK_PACKAGE_VENDOR "The MORVEL developers")
set(CPACK_PACKAGE_CONTACT "The MORVEL developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console directory tree file synchroniser")
set(CPACK_PACKAGE_DESCRIPTION
    "MORVEL keeps two directory trees synchronised with each other: it scans
both into memory, pairs their entries by path (ignoring ASCII letter case)
and copies, renames, deletes and creates files and directories until the
trees agree, in Master-slave, Absolute Master-slave or Peer-peer mode.")
set(CPACK_RESOURCE_FILE_LICENSE "${licence}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};morvel;/")
include(CPack)
