# wirelink.dll: a PE DLL for 32-bit Windows (64-bit builds serve as a test
# vehicle where 32-bit code cannot run). The eight exports come from
# wirelink.def alone, undecorated, at ordinals 1 to 8; nothing is marked
# dllexport. The C and C++ runtimes are linked in statically, so the DLL needs
# only system DLLs.
enable_language(RC)

add_library(wirelink SHARED src/Exports.cpp wirelink.def wirelink.rc)
target_link_libraries(wirelink PRIVATE wirelink_core horalux_hardware)
target_link_libraries(wirelink PUBLIC $<BUILD_INTERFACE:wirelink_headers>)
set_target_properties(wirelink PROPERTIES PREFIX "" OUTPUT_NAME wirelink)
target_link_options(wirelink PRIVATE
  -static-libgcc -static-libstdc++
  # stdcall symbols carry @n; the .def names them without it
  -Wl,--enable-stdcall-fixup
  -Wl,--no-insert-timestamp)
