# The manual pages: docs/man/NAME.SECTION.in gets the project's version and
# is compressed into the build folder (man/NAME.SECTION.gz), then installed
# with the program or library it describes.
#   horalux(1) with horalux, horalux_demo(1) with horalux_demo,
#   wirelink(3) with the library's development files.
find_program(HORALUX_GZIP gzip REQUIRED)

set(_horalux_manuals)
foreach(entry horalux:1:horalux:cli horalux_demo:1:horalux_demo:demo wirelink:3:wirelink:development)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 section)
  list(GET entry 2 target)
  list(GET entry 3 component)
  if(NOT TARGET ${target})
    continue()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.${section})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${name}.${section}.in ${page} @ONLY)
  # -n: no name or time stamp in the archive, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${HORALUX_GZIP} -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}(${section})"
    VERBATIM)
  list(APPEND _horalux_manuals ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${_horalux_manuals})
