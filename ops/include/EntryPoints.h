// The bus library as a table of its eight entry points. The program fills one
// when it loads the library at run time; horalux fills one from its link.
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
};

}  // namespace chipops
