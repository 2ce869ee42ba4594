// The bus library as a table of its entry points: the eight of the original
// interface and the explicit one beside them, which opens from options and
// says why a call failed. The program fills one when it loads the library at
// run time; horalux and the Python package fill one from their link.
// Everything in this folder reaches the bus through such a table only.
#pragma once

#include "wirelink.h"

namespace chipops {

struct EntryPoints {
  InitializeFn Initialize = nullptr;
  UnInitializeFn UnInitialize = nullptr;
  SendByteFn SendByte = nullptr;
  ReadByteFn ReadByte = nullptr;
  SendWordFn SendWord = nullptr;
  ReadWordFn ReadWord = nullptr;
  SendBufferFn SendBuffer = nullptr;
  ReadBufferFn ReadBuffer = nullptr;
  WirelinkOptionsInitFn OptionsInit = nullptr;
  WirelinkOpenFn Open = nullptr;
  WirelinkWriteFn Write = nullptr;
  WirelinkReadFn Read = nullptr;
};

// The table of a program that links the library.
#define CHIPOPS_LINKED_ENTRY_POINTS                                                                           \
  {                                                                                                           \
    ::Initialize, ::UnInitialize, ::SendByte, ::ReadByte, ::SendWord, ::ReadWord, ::SendBuffer, ::ReadBuffer, \
        ::WirelinkOptionsInit, ::WirelinkOpen, ::WirelinkWrite, ::WirelinkRead                                \
  }

}  // namespace chipops
