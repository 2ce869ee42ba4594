# The manual pages: docs/man/NAME.SECTION.in gets the project's version and
# is compressed into the build folder (man/NAME.SECTION.gz), then installed
# with the program or library it describes.
find_program(HORALUX_GZIP gzip REQUIRED)
add_custom_target(manual_pages ALL)

# The page NAME(SECTION) of TARGET, installed with COMPONENT; none without TARGET.
function(horalux_manual_page name section target component)
  if(NOT TARGET ${target})
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.${section})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${name}.${section}.in ${page} @ONLY)
  # -n: no name or time stamp in the archive, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${HORALUX_GZIP} -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}(${section})"
    VERBATIM)
  add_custom_target(manual_page_${name} DEPENDS ${page}.gz)
  add_dependencies(manual_pages manual_page_${name})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

horalux_manual_page(horalux 1 horalux cli)
horalux_manual_page(horalux_demo 1 horalux_demo demo)
horalux_manual_page(wirelink 3 wirelink development)
