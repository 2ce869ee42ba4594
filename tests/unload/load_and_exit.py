"""Loads the library the way Python programs do (ctypes.CDLL never unloads it),
opens and closes a connection on the simulated bench, and exits."""
import ctypes
import sys

library = ctypes.CDLL(sys.argv[1])
library.Initialize.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p)]
library.Initialize.restype = ctypes.c_int32
library.UnInitialize.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
library.UnInitialize.restype = None

bus = ctypes.c_void_p()
if library.Initialize(0x378, ctypes.byref(bus)) != 0:
    sys.exit("Initialize failed")
library.UnInitialize(ctypes.byref(bus))
if bus.value is not None:
    sys.exit("UnInitialize left the handle set")
