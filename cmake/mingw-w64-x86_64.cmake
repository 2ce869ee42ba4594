# Cross-build for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64): the same sources as the 32-bit build, for testing
# under a Wine that can run only 64-bit code.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
