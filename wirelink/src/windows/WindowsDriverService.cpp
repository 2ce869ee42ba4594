/*
 * Sets up a kernel port driver as a Windows service and hands back a port driver built on its
 * opened device; separate methods execute the x86 port instructions in the calling process
 * instead. UsesDriver tells whether the system is of the NT family. DriverPath yields a path for
 * the driver file beside the host program, in the form Install takes, and Remove takes the service
 * away again by name. The service steps share one helper that stops and deletes.
 */
#include "WindowsDriverService.h"

#include <windows.h>

#include "../DebugLog.h"
#include "../NeverDestroyed.h"
#include "WindowsPortDriver.h"

namespace wirelink {

namespace {

// The size is passed to Windows in the structure itself, so a mismatch has to stop the build.
static_assert(sizeof(OSVERSIONINFOA) == WindowsDriverService::kVersionInfoBytes, "OSVERSIONINFOA is 148 bytes");
static_assert(MAX_PATH == WindowsDriverService::kHostPathChars, "the host path buffer is MAX_PATH");

const char kDriverFile[] = "portio.sys";

// A service-manager handle, closed when it goes out of scope. A handle that
// could not be opened is null; the calls made with it then simply fail.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle(handle) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (handle != nullptr) CloseServiceHandle(handle);
  }
  SC_HANDLE get() const { return handle; }

 private:
  SC_HANDLE handle;
};

SC_HANDLE OpenManager() { return OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }

// Stop, then delete; both may fail, for instance when there is no such service.
void StopAndDelete(SC_HANDLE manager, const std::string& name) {
  {
    // Each step opens its own handle, and the first is closed before the deletion. Windows removes
    // a service marked for deletion only once it is stopped and its open handles are closed.
    ServiceHandle service(OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS));
    SERVICE_STATUS status{};
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  }
  {
    ServiceHandle service(OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS));
    DeleteService(service.get());
  }
}

}  // namespace

bool WindowsDriverService::UsesDriver() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = kVersionInfoBytes;
  GetVersionExA(&version);  // its own result is not looked at
  // The structure starts zeroed, so if the call fails the platform is 0 and the answer is false.
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool WindowsDriverService::DriverPath(std::string& path) {
  char host[kHostPathChars];
  const DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), host, kHostPathChars);
  if (length == 0) {
    DebugLog("the host program's file name cannot be had");
    return false;
  }
  // A path that does not fit is cut and the buffer size is returned, so 260 means truncated and
  // 259 is the longest path accepted.
  if (length >= kHostPathChars) {
    DebugLog("the host program's path is longer than %u characters", kHostPathChars - 1);
    return false;
  }
  const std::string program(host, length);
  const std::string::size_type slash = program.rfind('\\');
  if (slash == std::string::npos) {
    DebugLog("the host program's file name has no folder");
    return false;
  }
  // The backslash is kept: C:\App\host.exe gives C:\App\portio.sys.
  path = program.substr(0, slash + 1) + kDriverFile;
  return true;
}

std::unique_ptr<PortDriver> WindowsDriverService::Install(const std::string& name, const std::string& path) {
  ServiceHandle manager(OpenManager());
  // Any earlier service of this name goes first, since creating a second one under the same name
  // would fail and the old registration could point to another path.
  StopAndDelete(manager.get(), name);
  {
    ServiceHandle created(CreateServiceA(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                         SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                         path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  {
    ServiceHandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
    // A service that is already running counts as started. Other errors are only logged, because
    // opening the device below decides the result.
    if (!StartServiceA(service.get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
      DebugLog("the %s service does not start (error %lu)", name.c_str(), GetLastError());
    }
  }
  const std::string device = "\\\\.\\" + name;
  // The share mode of 0 makes the open exclusive: while this handle is open, a second open of the
  // device fails.
  const HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DebugLog("%s does not open (error %lu)", device.c_str(), GetLastError());
    return nullptr;
  }
  return std::make_unique<WindowsPortDriver>(handle);
}

void WindowsDriverService::Remove(const std::string& name) {
  ServiceHandle manager(OpenManager());
  StopAndDelete(manager.get(), name);
}

bool WindowsDriverService::DirectRead(uint16_t port, uint8_t& value) {
  uint8_t read;
  // The port number goes in DX, or as an immediate when it is a constant below 256, and the byte
  // comes back in AL.
  __asm__ __volatile__("inb %w1, %b0" : "=a"(read) : "Nd"(port));
  value = read;
  return true;
}

bool WindowsDriverService::DirectWrite(uint16_t port, uint8_t value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port));
  return true;
}

DriverService& NativeDriverService() {
  // Built on the first call and shared by all later ones.
  static NeverDestroyed<WindowsDriverService> service;
  return service.get();
}

}  // namespace wirelink
