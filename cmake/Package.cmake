# The Debian package, built by CPack from the install rules (scripts/package).
# One package holds the library, its development files and the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME horalux)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Horalux bench tool team")
set(CPACK_PACKAGE_CONTACT "Horalux bench tool team <horalux-bench@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Test tools for Horalux clock chips on a parallel-port I2C bus")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "horalux_demo (Horalux SMBus Test Application) reads, shows and writes a\n"
  "Horalux real-time-clock chip on an I2C bus that a PC parallel port drives\n"
  "through a passive adapter. horalux does the same from the command line.\n"
  "libwirelink (I2C communication library) is the bus library\n"
  "they use, with its header, pkg-config file and CMake package. Everything\n"
  "also runs on a built-in simulated bench (WIRELINK_BACKEND=sim).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies (the Qt 6 libraries, libc, libstdc++) come from
# what its programs and library link, as dpkg-shlibdeps reads them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")

include(CPack)
