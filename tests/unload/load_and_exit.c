/* A host that loads the library at run time and returns from main without
 * dlclose, leaving one connection on the simulated bench open: the library's
 * static objects and its unload hook then run in whatever order the C runtime
 * picks at exit. Exit code 0 when everything up to the return ran. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef int32_t (*InitializeFn)(uint32_t, void**);
typedef void (*UnInitializeFn)(void**);

/* Global, so that the leak checker still sees the open connection at exit. */
static void* kept = NULL;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  InitializeFn initialize = (InitializeFn)dlsym(library, "Initialize");
  UnInitializeFn uninitialize = (UnInitializeFn)dlsym(library, "UnInitialize");
  if (initialize == NULL || uninitialize == NULL) {
    fprintf(stderr, "dlsym: %s\n", dlerror());
    return 1;
  }
  void* closed = NULL;
  if (initialize(0x378, &closed) != 0 || initialize(0x378, &kept) != 0) {
    fprintf(stderr, "Initialize failed\n");
    return 1;
  }
  uninitialize(&closed);
  return 0; /* neither UnInitialize(&kept) nor dlclose */
}
