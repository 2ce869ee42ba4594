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

# The Debian files of PACKAGE, installed with COMPONENT; none without TARGET.
# More files (README.Debian) may follow the target.
function(horalux_debian_files component package target)
  if(NOT TARGET ${target})
    return()
  endif()
  install(FILES ${_horalux_debian}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${ARGN}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(EXISTS ${_horalux_debian}/${package}.lintian-overrides)
    install(FILES ${_horalux_debian}/${package}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endfunction()

horalux_debian_files(library libwirelink1 wirelink)
horalux_debian_files(development libwirelink-dev wirelink)
horalux_debian_files(cli horalux horalux ${_horalux_debian}/README.Debian)
horalux_debian_files(demo horalux-demo horalux_demo ${_horalux_debian}/README.Debian)
horalux_debian_files(python python3-horalux horalux_python ${_horalux_debian}/README.Debian)
