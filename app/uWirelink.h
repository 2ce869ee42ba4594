// uWirelink: run-time binding of the bus library.
//
// The program never links libwirelink. This module loads it by file name,
// looks its twelve exports up by name (the eight of the original interface
// and the explicit four: WirelinkOptionsInit, WirelinkOpen, WirelinkWrite,
// WirelinkRead) and keeps their addresses in the entry points below, through
// which every other module calls the library. The program opens, reads and
// writes through the explicit four only, so that the options it opens with
// are its own and every failure comes with its cause:
//
//     const WirelinkOptions view = options.View();  // a discovery::LinkOptions
//     WirelinkFailure failure = chipops::NoFailure();
//     BusHandle handle = nullptr;
//     if (uwirelink::EntryPoints().Open(&view, &handle, &failure) != uwirelink::BusSuccess) ...
//
// Where the library is looked for, in this order (never the working folder):
//   1. the program's own folder, by absolute path;
//   2. the system's standard search for the versioned name (libwirelink.so.1;
//      on Windows the System32 folder).
// The first file that loads is the one used. A library that lacks any of the
// twelve exports (one older than the explicit interface, say) is refused: it
// is released again and the binding stays not loaded, so the entry points
// are either all set or all null.
//
// A failed load shows nothing and may be repeated any number of times (the
// settings dialog retries before each connection and tells the user); the
// first successful load registers the release as an exit step. Everything
// here runs on the GUI thread.
#ifndef UWIRELINK_H
#define UWIRELINK_H

#include <cstdint>

#include <QString>

#include "EntryPoints.h"
#include "wirelink.h"

namespace uwirelink {

// The result with which a library call reports success. Callers compare for
// equality; every other value is a failure, whatever its number.
inline constexpr std::int32_t BusSuccess = WIRELINK_SUCCESS;

// The library's file name as the user has to supply it beside the program.
#if defined(_WIN32)
inline constexpr char LibraryFileName[] = "wirelink.dll";
#else
inline constexpr char LibraryFileName[] = "libwirelink.so";
#endif

// The platform's module handle of a loaded library (an HMODULE on Windows,
// a dlopen() handle elsewhere).
using ModuleHandle = void*;

// The eight original entry points, null until a load succeeds. Read-only
// views of the module's own variables; call through them directly.
extern InitializeFn const& Initialize;
extern UnInitializeFn const& UnInitialize;
extern SendByteFn const& SendByte;
extern ReadByteFn const& ReadByte;
extern SendWordFn const& SendWord;
extern ReadWordFn const& ReadWord;
extern SendBufferFn const& SendBuffer;
extern ReadBufferFn const& ReadBuffer;

// All twelve as one table, for the chip's operations (ChipLink.h) and for
// opening a connection (its Open). It follows every load and unload.
const chipops::EntryPoints& EntryPoints();

// True once a load has succeeded (false again only after UnloadLibraryBinding).
bool LibraryLoaded();

// The handle of the loaded library, null when none is loaded.
ModuleHandle LibraryHandle();

// Loads the library and binds the twelve exports unless that has already
// happened. The outcome is LibraryLoaded(). Shows no message.
void LoadLibraryBinding();

// Exit step: releases the library and returns the binding to its initial
// state (not loaded, every entry point null). Harmless when nothing is loaded.
// Runs by itself at process exit after a successful load; a program that
// ends its windows first and then calls it releases the library in that order.
void UnloadLibraryBinding();

// The folder searched first. By default the program's folder
// (QCoreApplication::applicationDirPath(), or the folder of the running
// executable while no application object exists). An empty text restores the
// default. A relative folder is never searched, so the working folder can
// not come in by this door either.
void SetProgramFolder(const QString& folder);
QString ProgramFolder();

// Whether the system's standard search follows the program folder (default
// true). Tests switch it off to depend on nothing installed on the machine.
void SetSystemSearch(bool enabled);

}  // namespace uwirelink

#endif  // UWIRELINK_H
