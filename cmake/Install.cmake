# Install rules: `cmake --install` puts the library, its header, pkg-config
# file and CMake package, the programs, their manual pages, the bash
# completion and the program's desktop entry and icon into the GNU standard
# folders under the prefix.
#
# Each rule names the component, and so the Debian package, it belongs to
# (cmake/Package.cmake): library, development, cli or demo. The files only
# a Debian package carries (copyright, changelog, README.Debian, lintian
# overrides) are EXCLUDE_FROM_ALL: CPack installs them by component, a plain
# `cmake --install` leaves them out.
#
# The programs carry the run path $ORIGIN/../<libdir>:$ORIGIN: installed,
# they find libwirelink.so.1 in the library folder of their own prefix,
# wherever the prefix lies; in the build tree, where ../<libdir> does not
# exist, beside themselves. Never through the working folder. horalux links
# the library; horalux_demo loads it by its SONAME, and dlopen() follows the
# program's run path for that as well. Under /usr the same path is also the
# system's own library folder.
#
# One run path for both trees, so that CMake never edits it at install time:
# its editor leaves room for the new path with empty entries in the build
# tree's one ("::::"), which the loader reads as the working folder.
include(CMakePackageConfigHelpers)

set(HORALUX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/wirelink)
file(RELATIVE_PATH _horalux_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(HORALUX_PROGRAM_RPATH "$ORIGIN/${_horalux_bin_to_lib}:$ORIGIN")

if(TARGET wirelink)
  install(TARGETS wirelink EXPORT wirelinkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/wirelink/include/wirelink.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

  install(EXPORT wirelinkTargets NAMESPACE wirelink::
    DESTINATION ${HORALUX_INSTALL_CMAKEDIR} COMPONENT development)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wirelinkConfig.cmake.in
    ${PROJECT_BINARY_DIR}/wirelinkConfig.cmake
    INSTALL_DESTINATION ${HORALUX_INSTALL_CMAKEDIR})
  # The interface is SONAME 1: any 1.x satisfies find_package(wirelink 1.0).
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/wirelinkConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/wirelinkConfig.cmake ${PROJECT_BINARY_DIR}/wirelinkConfigVersion.cmake
    DESTINATION ${HORALUX_INSTALL_CMAKEDIR} COMPONENT development)

  # The .pc file finds its prefix from its own folder, so the tree can be
  # installed under any prefix (and packaged under /usr) as it is.
  file(RELATIVE_PATH HORALUX_PC_PREFIX_FROM_PCDIR
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" HORALUX_PC_PREFIX_FROM_PCDIR "${HORALUX_PC_PREFIX_FROM_PCDIR}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wirelink.pc.in ${PROJECT_BINARY_DIR}/wirelink.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/wirelink.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/read_clock.c
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libwirelink-dev/examples COMPONENT development)
endif()

# The package of each program.
set(_horalux_component_horalux_demo COMPONENT demo)
set(_horalux_component_horalux COMPONENT cli)
foreach(program horalux_demo horalux)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "${HORALUX_PROGRAM_RPATH}" BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ${_horalux_component_${program}})
  endif()
endforeach()

if(TARGET horalux)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/horalux
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/_horalux
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
endif()

# The sigrok protocol decoders (the chip's, and the watch on the bus lines)
# go with horalux, where libsigrokdecode looks for decoders:
# share/libsigrokdecode/decoders of the prefix (Debian's own folder under
# /usr; /usr/local/share and ~/.local/share are searched too).
if(TARGET horalux)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/decoders/horalux ${PROJECT_SOURCE_DIR}/decoders/horalux_lines
    DESTINATION ${CMAKE_INSTALL_DATADIR}/libsigrokdecode/decoders COMPONENT cli
    FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
endif()

if(TARGET horalux_demo)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/horalux_demo.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT demo)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/horalux_demo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT demo)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Manuals.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianFiles.cmake)
