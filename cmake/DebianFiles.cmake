# Files that only the Debian packages carry, in each package's
# /usr/share/doc/PACKAGE and /usr/share/lintian/overrides: the copyright,
# the changelog (compressed, as Debian policy asks) and, with each program,
# README.Debian on using the port without root. A plain `cmake --install`
# leaves them out (EXCLUDE_FROM_ALL); CPack installs them by component.
set(_horalux_debian ${CMAKE_CURRENT_LIST_DIR}/packaging/debian)
configure_file(${_horalux_debian}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${HORALUX_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

foreach(entry library:libwirelink1:wirelink development:libwirelink-dev:wirelink cli:horalux:horalux
              demo:horalux-demo:horalux_demo)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  list(GET entry 2 target)
  if(NOT TARGET ${target})
    continue()
  endif()
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES ${_horalux_debian}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${doc} COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(component STREQUAL cli OR component STREQUAL demo)
    install(FILES ${_horalux_debian}/README.Debian DESTINATION ${doc} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  if(EXISTS ${_horalux_debian}/${package}.lintian-overrides)
    install(FILES ${_horalux_debian}/${package}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

