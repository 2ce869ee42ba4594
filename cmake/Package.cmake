# The Debian packages, built by CPack from the install rules (scripts/package).
# Each install component becomes one package:
#
#   library      libwirelink1      the shared library (SONAME libwirelink.so.1)
#   development  libwirelink-dev   header, libwirelink.so, pkg-config file,
#                                  CMake package, wirelink(3), the C example
#   cli          horalux           the command-line tool, horalux(1), completion
#   demo         horalux-demo      the Qt program, horalux_demo(1), desktop entry
#   python       python3-horalux   the Python package horalux (when pybind11
#                                  was found)
#
# CPack rather than a debian/ folder: the packages come from the same install
# rules that `cmake --install` uses, out of a build folder the project already
# has, so the tests can package a build without building it again the way
# dpkg-buildpackage would.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
# Whatever else is installed (programs on their way out) goes in no package.
set(CPACK_COMPONENTS_ALL library development cli demo)
if(TARGET horalux_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_PACKAGE_NAME horalux)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Horalux bench tool team")
set(CPACK_PACKAGE_CONTACT "Horalux bench tool team <horalux-bench@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders the packages create are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE horalux)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on the system's libraries (libc, libstdc++, Qt 6) come from
# what each package's binaries link, as dpkg-shlibdeps reads them. It finds
# libwirelink.so.1 in the build's output folder; that file belongs to no
# installed package, so the dependency on it is written out below instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Packages of this build need exactly this build's library: they come and
# go together.
set(_horalux_same_library "libwirelink1 (= ${PROJECT_VERSION})")

# libwirelink1: a program built against any 1.x keeps working with a later
# one (the SONAME changes when the interface does), hence >= in its shlibs.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libwirelink1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# Only a package with a shared library gets a shlibs file.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library cache is refreshed by the ldconfig trigger, as Debian asks;
# postinst and postrm of our own keep CPack from writing the ones that call
# ldconfig. These and the symbols file go into the control archive.
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/debian/symbols.in
  ${PROJECT_BINARY_DIR}/packaging/libwirelink1/symbols @ONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/libwirelink1/symbols)
foreach(file triggers postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/debian/${file}
    ${PROJECT_BINARY_DIR}/packaging/libwirelink1/${file} COPYONLY)
  list(APPEND CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/libwirelink1/${file})
endforeach()
string(CONCAT CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "I2C master on a PC parallel port - shared library\n"
  "libwirelink drives an I2C bus bit by bit through a passive adapter on a\n"
  "PC parallel port: eight C functions open a connection on a port and write\n"
  "and read device registers as I2C transactions with calibrated\n"
  "standard-mode timing. It reaches the port through the kernel's ppdev\n"
  "driver, through /dev/port, or runs a built-in simulated bench with a\n"
  "real-time-clock chip (WIRELINK_BACKEND=sim).\n"
  "\n"
  "This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libwirelink-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${_horalux_same_library}")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "I2C master on a PC parallel port - development files\n"
  "libwirelink drives an I2C bus bit by bit through a passive adapter on a\n"
  "PC parallel port: eight C functions open a connection on a port and write\n"
  "and read device registers as I2C transactions.\n"
  "\n"
  "This package holds the C header, the pkg-config file, the CMake package\n"
  "(find_package(wirelink)), the manual page wirelink(3) and an example\n"
  "program that reads a clock chip.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME horalux)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "${_horalux_same_library}")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
  "command-line tools for Horalux clock chips on a parallel-port I2C bus\n"
  "horalux reads, writes and tests a Horalux real-time-clock chip on an I2C\n"
  "bus that a PC parallel port drives through a passive adapter: detect\n"
  "devices, dump and set registers, read, set and compare the clock, save,\n"
  "load and verify the battery-backed RAM, and a self-test for production.\n"
  "Results go to standard output and exit codes tell what failed, for\n"
  "scripts. Everything also runs on a built-in simulated bench.\n"
  "\n"
  "This package holds the program, its manual page, bash completion and a\n"
  "protocol decoder for sigrok (sigrok-cli, PulseView) that names the chip's\n"
  "registers on the bus.")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "pulseview | sigrok-cli")

# horalux_demo loads the library with dlopen() by its SONAME, which
# dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_DEMO_PACKAGE_NAME horalux-demo)
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "${_horalux_same_library}")
set(CPACK_DEBIAN_DEMO_PACKAGE_RECOMMENDS "hicolor-icon-theme")
string(CONCAT CPACK_DEBIAN_DEMO_DESCRIPTION
  "test program for Horalux clock chips on a parallel-port I2C bus\n"
  "horalux_demo (Horalux SMBus Test Application) reads, shows and writes a\n"
  "Horalux real-time-clock chip on an I2C bus that a PC parallel port drives\n"
  "through a passive adapter: time and date, the registers bit by bit, the\n"
  "battery-backed RAM in a hex grid, temperature and counter. It also runs\n"
  "on a built-in simulated bench (horalux_demo --backend sim).")

# The Python module links the library; dpkg-shlibdeps sees that but, as for
# horalux, finds no package for it.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-horalux)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${_horalux_same_library}, ${HORALUX_PYTHON_DEPENDS}")
string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
  "Python package for Horalux clock chips on a parallel-port I2C bus\n"
  "The horalux package gives Python scripts (production tests, test\n"
  "sequencers) the operations of the horalux tool on a Horalux\n"
  "real-time-clock chip: raw register reads and writes with retries, the\n"
  "clock with its checks and read-back, the battery-backed RAM, temperature,\n"
  "counter, the register dump and the clock's drift. Failures are\n"
  "exceptions. Everything also runs on the library's simulated bench.\n"
  "\n"
  "This package holds the Python 3 module with its type stubs.")

include(CPack)
