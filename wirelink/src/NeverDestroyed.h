// An object that is built on first use and never destroyed.
//
// A host may leave the library loaded until the process ends (Python's ctypes
// never unloads it), and then the C++ runtime destroys the library's static
// objects before the loader runs the library's unload hook. Process-wide
// state that the hook, or a host's own exit handler, may still reach is kept
// in one of these: its storage is static and its destructor never runs, so it
// is valid in any order of teardown.
#pragma once

#include <new>
#include <utility>

namespace wirelink {

template <typename T>
class NeverDestroyed {
 public:
  template <typename... Args>
  explicit NeverDestroyed(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace wirelink
