// wirelink.dll as a Windows program meets it, run under Wine.
//
// The program loads wirelink.dll by name from its own folder, where the test
// build of the PORTIO driver lies as portio.sys, and watches the library's
// calls to the service manager, CreateFileA and DeviceIoControl by patching
// the library's import table; every watched call still goes on to the system.
//
// On the NT family it runs the driver suite; when Wine reports the older
// family (the runner sets the program's Windows version to win98) it runs the
// direct suite, where the library executes IN and OUT itself and this program
// answers them from the in-memory bench of the driver's test build.
//
// Prints "N passed, M failed" and exits non-zero on any failure.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchPorts.h"
#include "HoraluxVersion.h"
#include "PortRequest.h"
#include "wirelink.h"

namespace {

// ---- checks

int g_passed = 0;
// Decides the exit code in main. A failed check does not end the run, so later checks still add to
// it.
int g_failed = 0;

// Counts and prints but does not stop, so the code after a failed check has to cope with whatever
// state the failure left.
void Check(bool ok, const std::string& what) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

// Both values share one type, so calls that mix types name it: CheckEq<unsigned>(word, 0x3412)
// would not compile without it, as uint16_t and int give two different answers for T. The type
// must also be one that std::to_string takes.
template <typename T>
void CheckEq(const T& actual, const T& expected, const std::string& what) {
  const bool ok = actual == expected;
  Check(ok, what);
  if (!ok) std::printf("  got %s, expected %s\n", std::to_string(actual).c_str(), std::to_string(expected).c_str());
}

// The quotes make an empty text visible, which matters for call lists, where empty means that no
// service call was made.
void CheckText(const std::string& actual, const std::string& expected, const std::string& what) {
  const bool ok = actual == expected;
  Check(ok, what);
  if (!ok) std::printf("  got \"%s\"\n  expected \"%s\"\n", actual.c_str(), expected.c_str());
}

// The longest result, 0x and eight digits with the terminator, takes 11 of the 16 characters.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// ---- what the library asked of the system

constexpr uint16_t kBase = 0x378;
const char kServiceName[] = "PORTIO";

// The hooks below fill this record and the suites read it. A suite calls Clear before a stage and
// then checks what that stage alone caused.
struct Watch {
  // The acting calls in order: stop, delete, create, start, open (a device
  // open that succeeded) or open-failed.
  std::vector<std::string> calls;
  // Arguments that differ from what the library must pass.
  std::vector<std::string> problems;
  // Counts attempts, including those the system refuses, so 0 means that the library did not even
  // ask.
  int managerOpens = 0;
  // Clear leaves this alone, because a handle opened in one stage may be closed in a later one.
  // The driver suite checks the balance at its very end.
  int serviceHandlesOpen = 0;  // opened and not yet closed
  // The handle from the last successful open of the PORTIO device. It survives Clear, so requests
  // in later stages can still be compared with it.
  HANDLE device = INVALID_HANDLE_VALUE;
  int requests = 0;  // DeviceIoControl calls
  int requestsOnOtherHandle = 0;
  int failedRequests = 0;
  std::string servicePath;  // the binary path given to CreateServiceA

  // Joins the calls with single spaces, so stop and delete become "stop delete", and no calls at
  // all become the empty text.
  std::string Calls() const {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : " ") + call;
    return text;
  }
  // Starts a new stage. The open-handle count, the device and the service path are kept, since
  // they describe what lasts beyond one stage.
  void Clear() {
    calls.clear();
    problems.clear();
    managerOpens = 0;
    requests = 0;
    requestsOnOtherHandle = 0;
    failedRequests = 0;
  }
};

Watch g_watch;

// What GetModuleFileNameA tells the library about the host program.
enum class HostName { kReal, kFails, kCut, kGiven };
// The host cases of the driver suite change this one by one and set it back to kReal before the
// real install. The given name is used for kGiven alone.
HostName g_hostName = HostName::kReal;
std::string g_givenHostName;

// PatchImport stores the replaced import entries in these pointers. They are null until
// WatchLibrary has run, so a hook must not be called before that.
decltype(&OpenSCManagerA) RealOpenSCManagerA;
decltype(&OpenServiceA) RealOpenServiceA;
decltype(&CreateServiceA) RealCreateServiceA;
decltype(&StartServiceA) RealStartServiceA;
decltype(&ControlService) RealControlService;
decltype(&DeleteService) RealDeleteService;
decltype(&CloseServiceHandle) RealCloseServiceHandle;
decltype(&CreateFileA) RealCreateFileA;
decltype(&DeviceIoControl) RealDeviceIoControl;
decltype(&GetModuleFileNameA) RealGetModuleFileNameA;

// Notes a deviation and lets the call go on to the system, so a wrong argument does not change the
// course of the run.
void Problem(bool wrong, const std::string& what) {
  if (wrong) g_watch.problems.push_back(what);
}

SC_HANDLE WINAPI WatchOpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) {
  Problem(machine != nullptr || database != nullptr, "OpenSCManagerA names a machine or database");
  Problem(access != SC_MANAGER_ALL_ACCESS, "OpenSCManagerA access " + Hex(access));
  ++g_watch.managerOpens;
  SC_HANDLE manager = RealOpenSCManagerA(machine, database, access);
  // A refused open gives null and leaves nothing to close, so it must not enter the balance.
  if (manager != nullptr) ++g_watch.serviceHandlesOpen;
  return manager;
}

// Opening a service changes nothing in the system, so it is not entered among the acting calls;
// its arguments and its handle are still followed.
SC_HANDLE WINAPI WatchOpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access) {
  Problem(std::strcmp(name, kServiceName) != 0, std::string("OpenServiceA name ") + name);
  Problem(access != SERVICE_ALL_ACCESS, "OpenServiceA access " + Hex(access));
  SC_HANDLE service = RealOpenServiceA(manager, name, access);
  if (service != nullptr) ++g_watch.serviceHandlesOpen;
  return service;
}

SC_HANDLE WINAPI WatchCreateServiceA(SC_HANDLE manager, LPCSTR name, LPCSTR display, DWORD access, DWORD type,
                                     DWORD start, DWORD errorControl, LPCSTR path, LPCSTR group, LPDWORD tag,
                                     LPCSTR dependencies, LPCSTR account, LPCSTR password) {
  // Entered before the real call, as with start, stop and delete: the list shows what the library
  // attempted, whether or not the system agreed.
  g_watch.calls.push_back("create");
  Problem(std::strcmp(name, kServiceName) != 0 || std::strcmp(display, kServiceName) != 0, "CreateServiceA names");
  Problem(access != SERVICE_ALL_ACCESS, "CreateServiceA access " + Hex(access));
  Problem(type != SERVICE_KERNEL_DRIVER || start != SERVICE_DEMAND_START || errorControl != SERVICE_ERROR_NORMAL,
          "CreateServiceA type, start or error control");
  Problem(group != nullptr || tag != nullptr || dependencies != nullptr || account != nullptr || password != nullptr,
          "CreateServiceA group, tag, dependencies, account or password");
  // Kept as a copy, since the text belongs to the caller and is compared only after Initialize has
  // returned.
  g_watch.servicePath = path;
  SC_HANDLE service = RealCreateServiceA(manager, name, display, access, type, start, errorControl, path, group, tag,
                                         dependencies, account, password);
  if (service != nullptr) ++g_watch.serviceHandlesOpen;
  return service;
}

BOOL WINAPI WatchStartServiceA(SC_HANDLE service, DWORD count, LPCSTR* arguments) {
  g_watch.calls.push_back("start");
  Problem(count != 0 || arguments != nullptr, "StartServiceA arguments");
  return RealStartServiceA(service, count, arguments);
}

// The library tries a stop even when no service exists, so "stop" in a call list does not mean
// that something was running.
BOOL WINAPI WatchControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  g_watch.calls.push_back(control == SERVICE_CONTROL_STOP ? "stop" : "control " + Hex(control));
  Problem(status == nullptr, "ControlService without a status record");
  return RealControlService(service, control, status);
}

BOOL WINAPI WatchDeleteService(SC_HANDLE service) {
  g_watch.calls.push_back("delete");
  return RealDeleteService(service);
}

// Serves manager and service handles alike. Only a successful close counts, so closing the same
// handle twice cannot hide another one that stayed open.
BOOL WINAPI WatchCloseServiceHandle(SC_HANDLE handle) {
  const BOOL closed = RealCloseServiceHandle(handle);
  if (closed) --g_watch.serviceHandlesOpen;
  return closed;
}

HANDLE WINAPI WatchCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templateFile) {
  // The system is asked first, because its answer decides between "open" and "open-failed" in the
  // call list.
  const HANDLE handle = RealCreateFileA(name, access, share, security, disposition, flags, templateFile);
  if (std::strcmp(name, "\\\\.\\PORTIO") != 0) return handle;  // not the driver: the runtime's own business
  Problem(access != (GENERIC_READ | GENERIC_WRITE) || share != 0 || security != nullptr ||
              disposition != OPEN_EXISTING || flags != FILE_ATTRIBUTE_NORMAL || templateFile != nullptr,
          "CreateFileA arguments for \\\\.\\PORTIO");
  g_watch.calls.push_back(handle == INVALID_HANDLE_VALUE ? "open-failed" : "open");
  if (handle != INVALID_HANDLE_VALUE) g_watch.device = handle;
  return handle;
}

// Each request must carry the 12-byte packet for one byte of a port register;
// a read gets its answer in the same packet.
BOOL WINAPI WatchDeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inBytes, LPVOID out, DWORD outBytes,
                                 LPDWORD returned, LPOVERLAPPED overlapped) {
  ++g_watch.requests;
  // Shows whether the library keeps to the device handle it opened. The last stage of the driver
  // suite relies on this to see the old handle used again.
  if (device != g_watch.device) ++g_watch.requestsOnOtherHandle;
  const auto* packet = static_cast<const PortioRequest*>(in);
  Problem(in == nullptr || inBytes != PORTIO_REQUEST_BYTES, "request packet size " + std::to_string(inBytes));
  Problem(returned == nullptr || overlapped != nullptr, "request without a length variable or with overlapped");
  if (code == PORTIO_IOCTL_WRITE_BYTE) {
    Problem(out != nullptr || outBytes != 0, "write request with an output buffer");
  } else if (code == PORTIO_IOCTL_READ_BYTE) {
    // Input and output have to be the very same buffer, not just equally long: the answer
    // overwrites the request.
    Problem(out != in || outBytes != PORTIO_REQUEST_BYTES, "read request not answered in its own packet");
  } else {
    Problem(true, "request code " + Hex(code));
  }
  // A null packet was already noted by the size check above; the test here keeps the hook from
  // reading through it.
  if (packet != nullptr) {
    Problem(packet->size != 1, "packet size field " + std::to_string(packet->size));
    // The three registers of the port lie at the base and the two addresses after it, here 0x378
    // to 0x37A.
    Problem(packet->port < kBase || packet->port > kBase + 2, "packet port " + Hex(packet->port));
  }
  const BOOL ok = RealDeviceIoControl(device, code, in, inBytes, out, outBytes, returned, overlapped);
  // The driver suite uses this count to tell whether a reused device handle still answers.
  if (!ok) ++g_watch.failedRequests;
  return ok;
}

// The made-up answers are given only when the caller passes the program's own module handle. A
// null module does not compare equal to it, so that question goes to the system, as do questions
// about other modules.
DWORD WINAPI WatchGetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module != GetModuleHandleA(nullptr) || g_hostName == HostName::kReal) {
    return RealGetModuleFileNameA(module, buffer, size);
  }
  switch (g_hostName) {
    case HostName::kFails:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    case HostName::kCut:  // a longer path cut to the buffer, as the system does it
      std::memset(buffer, 'a', size);
      buffer[0] = 'C';
      buffer[1] = ':';
      buffer[2] = '\\';
      buffer[size - 1] = '\0';
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      // A result equal to the buffer size is the sign of a cut name; a name that fits returns its
      // length without the terminator, which is smaller.
      return size;
    default:
      // Copies at most size - 1 characters and terminates them, while the result is the full
      // length of the name. The given names therefore have to be shorter than the library's
      // buffer.
      lstrcpynA(buffer, g_givenHostName.c_str(), static_cast<int>(size));
      return static_cast<DWORD>(g_givenHostName.size());
  }
}

// Replaces one entry of a module's import table; the old entry goes to real.
template <typename Function>
bool PatchImport(HMODULE module, const char* dll, const char* name, Function hook, Function& real) {
  // A loaded module begins with its DOS header, and the addresses inside its headers are offsets
  // from that start. The walk goes from there to the import descriptors, one for each DLL, and
  // ends at the descriptor whose Name is 0.
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    // Ignores case, because the spelling of a DLL's name in an import table depends on how the
    // library was linked.
    if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
    // Two parallel arrays: the first still holds the names, while the loader has filled the second
    // with the functions' addresses. The name found at one index therefore gives the slot at the
    // same index.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name to compare; its entry must not be taken for the address
      // of one.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      // The table may lie on a read-only page, so the page is made writable for the one store and
      // then gets its old protection back. VirtualProtect needs a place for the previous value
      // each time, hence the variable is passed in the second call too.
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      // The old address is saved before the slot changes; a call that arrives right after the
      // store then already finds where to go on.
      real = reinterpret_cast<Function>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  // The module does not import that function by name from that DLL. Nothing was changed, and real
  // keeps its value.
  return false;
}

// Run this once for a loaded library: a second run would save the hooks as the real functions, and
// each hook would then call itself without end. Only the library's own table changes, so this
// program's calls to the service manager do not show up in g_watch.
void WatchLibrary(HMODULE library) {
  struct Patch {
    const char* name;
    bool done;
  };
  const Patch patches[] = {
      {"OpenSCManagerA",
       PatchImport(library, "advapi32.dll", "OpenSCManagerA", &WatchOpenSCManagerA, RealOpenSCManagerA)},
      {"OpenServiceA", PatchImport(library, "advapi32.dll", "OpenServiceA", &WatchOpenServiceA, RealOpenServiceA)},
      {"CreateServiceA",
       PatchImport(library, "advapi32.dll", "CreateServiceA", &WatchCreateServiceA, RealCreateServiceA)},
      {"StartServiceA", PatchImport(library, "advapi32.dll", "StartServiceA", &WatchStartServiceA, RealStartServiceA)},
      {"ControlService",
       PatchImport(library, "advapi32.dll", "ControlService", &WatchControlService, RealControlService)},
      {"DeleteService", PatchImport(library, "advapi32.dll", "DeleteService", &WatchDeleteService, RealDeleteService)},
      {"CloseServiceHandle",
       PatchImport(library, "advapi32.dll", "CloseServiceHandle", &WatchCloseServiceHandle, RealCloseServiceHandle)},
      {"CreateFileA", PatchImport(library, "kernel32.dll", "CreateFileA", &WatchCreateFileA, RealCreateFileA)},
      {"DeviceIoControl",
       PatchImport(library, "kernel32.dll", "DeviceIoControl", &WatchDeviceIoControl, RealDeviceIoControl)},
      {"GetModuleFileNameA",
       PatchImport(library, "kernel32.dll", "GetModuleFileNameA", &WatchGetModuleFileNameA, RealGetModuleFileNameA)},
  };
  // The patches were made while the table above was built; this only reports them. A missing
  // import fails here, because its calls would otherwise go unwatched and the later counts would
  // mean little.
  for (const Patch& patch : patches) Check(patch.done, std::string("wirelink.dll imports ") + patch.name);
}

// ---- the service as the system sees it

struct ServiceView {
  bool exists = false;
  DWORD state = 0;
  DWORD type = 0;
  DWORD start = 0;
  DWORD errorControl = 0;
  std::string path;
};

// For a missing service the defaults stay. State 0 is none of the system's service states, so a
// comparison with SERVICE_STOPPED or SERVICE_RUNNING also fails when the service does not exist.
ServiceView LookAtService(const char* name) {
  ServiceView view;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
  if (service != nullptr) {
    view.exists = true;
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status)) view.state = status.dwCurrentState;
    // The system writes the strings behind the structure into the same buffer, so the structure
    // alone would be too small. The union provides the room and the right alignment.
    union {
      QUERY_SERVICE_CONFIGA config;
      BYTE bytes[8192];
    } answer;
    DWORD needed = 0;
    if (QueryServiceConfigA(service, &answer.config, sizeof answer, &needed)) {
      view.type = answer.config.dwServiceType;
      view.start = answer.config.dwStartType;
      view.errorControl = answer.config.dwErrorControl;
      // The text lies inside the answer buffer, so it is copied before that buffer goes out of
      // scope.
      view.path = answer.config.lpBinaryPathName != nullptr ? answer.config.lpBinaryPathName : "";
    }
    // A deleted service disappears only when its last handle is closed. A handle kept here would
    // make the service seem to survive the library's removal.
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return view;
}

// A demand-start kernel-driver service of that name for the file at path.
bool CreateDriverService(const char* name, const std::string& path) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service =
      CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                     SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  // Creation also fails when a service of that name is still there, so callers have to clear an
  // old one first. Closing the handle leaves the new service installed.
  const bool created = service != nullptr;
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return created;
}

// All results are ignored, so this can be called whether or not the service exists. The stop comes
// before the delete because a running service is only marked for deletion and stays until it has
// stopped.
void RemoveService(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
  SERVICE_STATUS status{};
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program(path, length);
  // Keeps the final backslash, so a file name can be added directly: C:\t\host.exe gives C:\t\.
  // Without a backslash, rfind gives npos, npos + 1 is 0, and the result is empty.
  return program.substr(0, program.rfind('\\') + 1);
}

// ---- the library

struct Library {
  // Null when the library did not load, and then all the function pointers below are null too.
  // Both suites test this field before they go on.
  HMODULE module = nullptr;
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
  WirelinkTransferOptionsInitFn TransferOptionsInit = nullptr;
  WirelinkTransferFn Transfer = nullptr;
};

template <typename Function>
void Bind(HMODULE module, const char* name, int ordinal, Function& function) {
  FARPROC byName = GetProcAddress(module, name);
  // Looks the export up a second time by number. Programs may link by either, so both have to lead
  // to the same address, which the second check requires.
  FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  Check(byName != nullptr, std::string("export ") + name + " by name");
  Check(byName == byOrdinal, std::string("export ") + name + " at ordinal " + std::to_string(ordinal));
  // The step through void* avoids compiler warnings about casting between unlike function types. A
  // missing export stays null.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(byName));
}

// Loads the library, binds its exports and tries one open that must be refused. The library is not
// freed again, so the pointers stay valid for the rest of the program.
Library LoadWirelink() {
  Library lib;
  lib.module = LoadLibraryA("wirelink.dll");
  Check(lib.module != nullptr, "wirelink.dll loads by name");
  if (lib.module == nullptr) return lib;
  Bind(lib.module, "Initialize", 1, lib.Initialize);
  Bind(lib.module, "UnInitialize", 2, lib.UnInitialize);
  Bind(lib.module, "SendByte", 3, lib.SendByte);
  Bind(lib.module, "ReadByte", 4, lib.ReadByte);
  Bind(lib.module, "SendWord", 5, lib.SendWord);
  Bind(lib.module, "ReadWord", 6, lib.ReadWord);
  Bind(lib.module, "SendBuffer", 7, lib.SendBuffer);
  Bind(lib.module, "ReadBuffer", 8, lib.ReadBuffer);
  Bind(lib.module, "WirelinkOptionsInit", 9, lib.OptionsInit);
  Bind(lib.module, "WirelinkOpen", 10, lib.Open);
  Bind(lib.module, "WirelinkWrite", 11, lib.Write);
  Bind(lib.module, "WirelinkRead", 12, lib.Read);
  Bind(lib.module, "WirelinkTransferOptionsInit", 13, lib.TransferOptionsInit);
  Bind(lib.module, "WirelinkTransfer", 14, lib.Transfer);
  // The exports end at ordinal 14, so an export added later without a Bind line of its own is
  // noticed here.
  Check(GetProcAddress(lib.module, MAKEINTRESOURCEA(15)) == nullptr, "no export at ordinal 15");
  if (lib.OptionsInit != nullptr && lib.Open != nullptr) {
    // Windows reaches the port through PORTIO only: a back-end of Linux's is
    // an option it cannot use, refused with its cause.
    WirelinkOptions options;
    // The library fills in the defaults and a single field is changed afterwards, so the refusal
    // can only be due to the back-end.
    lib.OptionsInit(&options);
    options.backend = "sim";
    WirelinkFailure failure{};
    // Set by the caller before the call, so that the library can tell how large the record is that
    // it may fill.
    failure.size = sizeof failure;
    BusHandle handle = nullptr;
    Check(lib.Open(&options, &handle, &failure) == WIRELINK_PORT_UNAVAILABLE && handle == nullptr,
          "WirelinkOpen refuses a back-end of Linux");
    Check(failure.cause == WIRELINK_CAUSE_BAD_OPTION, "WirelinkOpen says the option is the cause");
  }
  return lib;
}

void CheckVersionInformation(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  std::vector<BYTE> data(size);
  Check(size != 0 && GetFileVersionInfoA(path.c_str(), 0, size, data.data()), "wirelink.dll has version information");
  // A size of 0 means that there is no version resource. The data is then empty and must not be
  // queried.
  if (size == 0) return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query returns pointers into data and copies nothing, so data has to stay alive and
  // unchanged while they are used.
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
    // Each half packs two numbers of 16 bits, the first one in the upper half: major 1 and minor 2
    // would give 0x00010002.
    CheckEq<unsigned long>(fixed->dwFileVersionMS, (HORALUX_VERSION_MAJOR << 16) | HORALUX_VERSION_MINOR,
                           "file version, major and minor");
    CheckEq<unsigned long>(fixed->dwFileVersionLS, (HORALUX_VERSION_PATCH << 16) | HORALUX_VERSION_TWEAK,
                           "file version, patch and build");
  } else {
    Check(false, "fixed file version");
  }
  const char* keys[][2] = {{"FileDescription", "I2C communication library"}, {"FileVersion", HORALUX_VERSION_TEXT}};
  for (const auto& key : keys) {
    char* text = nullptr;
    // The strings are found by the language and code page they were stored under, so a resource
    // built under another key gives "(none)" below, even if its texts are right.
    const std::string query = std::string("\\StringFileInfo\\040904E4\\") + key[0];
    const bool found = VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &length);
    CheckText(found && text != nullptr ? text : "(none)", key[1], key[0]);
  }
}

// Transfers on an open connection; the same on every path to the port.
void CheckTransfers(const Library& lib, BusHandle handle) {
  // DirectSuite later looks for these same four bytes in bench registers 8 to 11, so the two lists
  // have to change together.
  const uint8_t written[4] = {0x12, 0x34, 0xA5, 0x5A};
  CheckEq(lib.SendBuffer(handle, 0, 8, written, 4, nullptr, 0), 0, "SendBuffer of 4 bytes at register 8");
  // Starts at 0, a value that is not among the written bytes, so a read that delivers nothing
  // fails the comparison.
  uint8_t read[4] = {0, 0, 0, 0};
  CheckEq(lib.ReadBuffer(handle, 0, 8, read, 4, nullptr, 0), 0, "ReadBuffer of 4 bytes at register 8");
  Check(std::memcmp(read, written, 4) == 0, "the bytes read back are the bytes written");

  // The two word calls use opposite byte orders. SendWord puts the low byte 0x34 at register 20
  // and the high byte 0x12 at 21; ReadWord takes register 20 as the high byte and so returns
  // 0x3412. The 70-byte read further down confirms the order in the registers.
  CheckEq(lib.SendWord(handle, 0, 20, 0x1234), 0, "SendWord 0x1234 at register 20");
  uint16_t word = 0;
  CheckEq(lib.ReadWord(handle, 0, 20, &word), 0, "ReadWord at register 20");
  CheckEq<unsigned>(word, 0x3412, "ReadWord: the byte at the register is the high byte");

  CheckEq(lib.SendByte(handle, 0, 63, 0xC3), 0, "SendByte at register 63");
  uint8_t byte = 0;
  CheckEq(lib.ReadByte(handle, 0, 63, &byte), 0, "ReadByte at register 63");
  CheckEq<unsigned>(byte, 0xC3, "ReadByte value");

  // Reads the whole chip in one transfer and finds the earlier bytes at their own positions, which
  // checks the single transfers against a long one.
  std::vector<uint8_t> all(70, 0xEE);
  CheckEq(lib.ReadBuffer(handle, 0, 0, all.data(), 70, nullptr, 0), 0, "ReadBuffer of all 70 registers");
  Check(all[8] == 0x12 && all[11] == 0x5A && all[20] == 0x34 && all[21] == 0x12 && all[63] == 0xC3,
        "the 70-byte read holds every byte written");

  // A value chosen beforehand, so that a failed read that still stores something is noticed.
  uint8_t untouched = 0x77;
  CheckEq(lib.ReadByte(handle, 1, 0, &untouched), -1, "no device at sub-address 1: no acknowledge");
  CheckEq<unsigned>(untouched, 0x77, "a failed ReadByte leaves the value alone");
}

// Needs WatchLibrary to have run, because the final check relies on the hooks' counts. Both suites
// call it before their first good Initialize.
void CheckBadArguments(const Library& lib) {
  g_watch.Clear();
  // Not null on purpose: only then does the check after the call show that Initialize itself
  // cleared the variable.
  BusHandle handle = reinterpret_cast<BusHandle>(0x1234);
  CheckEq(lib.Initialize(0, &handle), -4, "Initialize with base 0");
  Check(handle == nullptr, "base 0 leaves a null handle");
  handle = reinterpret_cast<BusHandle>(0x1234);
  // The low 16 bits of 0x10000 are 0, so this has to fail in the same way as base 0.
  CheckEq(lib.Initialize(0x10000, &handle), -4, "Initialize reads only the low 16 bits of the base");
  CheckEq(lib.Initialize(kBase, nullptr), -4, "Initialize with a null handle address");
  uint8_t byte = 0;
  uint16_t word = 0;
  uint8_t buffer[2] = {0, 0};
  struct Case {
    const char* call;
    int32_t result;
  };
  // The calls are made while the table is being built, in the order of its rows; the loop below
  // only compares the results.
  const Case cases[] = {
      {"SendByte", lib.SendByte(nullptr, 0, 0, 1)},
      {"ReadByte", lib.ReadByte(nullptr, 0, 0, &byte)},
      {"SendWord", lib.SendWord(nullptr, 0, 0, 1)},
      {"ReadWord", lib.ReadWord(nullptr, 0, 0, &word)},
      {"SendBuffer", lib.SendBuffer(nullptr, 0, 0, buffer, 2, nullptr, 0)},
      {"ReadBuffer", lib.ReadBuffer(nullptr, 0, 0, buffer, 2, nullptr, 0)},
  };
  for (const Case& c : cases) CheckEq(c.result, -4, std::string(c.call) + " with a null handle");
  // There is no result to check; the call just has to return.
  lib.UnInitialize(nullptr);
  // Adds manager opens and acting calls, so that a 0 rules out both.
  CheckEq<int>(g_watch.managerOpens + static_cast<int>(g_watch.calls.size()), 0, "bad arguments reach no service");
}

// ---- the driver's answers to requests, for both builds of the driver

struct RequestCase {
  const char* what;
  DWORD code;
  DWORD inBytes;
  DWORD outBytes;
  uint16_t port;
  uint8_t size;
  DWORD error;     // 0: the request succeeds
  bool movesPort;  // only the bench build may run it under Wine
};

// The refused rows leave the port alone, so they can run on either build. The last two rows belong
// together and keep their order: the read of the control register is expected to give back what
// the write before it stored.
const RequestCase kRequests[] = {
    {"another code", 0x80102050, 12, 12, 0x37A, 1, ERROR_INVALID_FUNCTION, false},
    {"a packet of 11 bytes", PORTIO_IOCTL_WRITE_BYTE, 11, 0, 0x378, 1, ERROR_INSUFFICIENT_BUFFER, false},
    {"a read with an 11-byte answer buffer", PORTIO_IOCTL_READ_BYTE, 12, 11, 0x37A, 1, ERROR_INSUFFICIENT_BUFFER,
     false},
    {"a read of port 0x80", PORTIO_IOCTL_READ_BYTE, 12, 12, 0x80, 1, ERROR_ACCESS_DENIED, false},
    {"a write of port 0x37B", PORTIO_IOCTL_WRITE_BYTE, 12, 0, 0x37B, 1, ERROR_ACCESS_DENIED, false},
    {"a read of 2 bytes", PORTIO_IOCTL_READ_BYTE, 12, 12, 0x378, 2, ERROR_INVALID_PARAMETER, false},
    {"a write of the control register", PORTIO_IOCTL_WRITE_BYTE, 12, 0, 0x37A, 1, 0, true},
    {"a read of the control register", PORTIO_IOCTL_READ_BYTE, 12, 12, 0x37A, 1, 0, true},
};

// A service that is not there gives a null handle; the start then fails and the result is false,
// so callers need no check of their own.
bool StartService(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
  const bool started = StartServiceA(service, 0, nullptr) != FALSE;
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return started;
}

bool StopService(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
  SERVICE_STATUS status{};
  // The system wants a place for the status even though nobody reads it. True means that the stop
  // was accepted; CheckDriverBuild looks at the state separately.
  const bool stopped = ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return stopped;
}

// Uses the same arguments that the hook demands of the library. A failure gives
// INVALID_HANDLE_VALUE and not null, so callers must compare with that.
HANDLE OpenPortio() {
  return CreateFileA("\\\\.\\PORTIO", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// A driver build under its own service name: it answers the requests as it
// must, stops, starts again (so its unload cleared its device and link) and
// stops for good.
void CheckDriverBuild(const std::string& file, bool bench) {
  // A name of its own keeps this service apart from the library's PORTIO service, which the
  // library removes when threads start and end. The device link is still \\.\PORTIO, so the driver
  // builds are tried one after the other, before the library installs its own.
  const char* name = "PORTIO_REQUESTS";
  const std::string label = file + ": ";
  RemoveService(name);
  Check(CreateDriverService(name, ProgramFolder() + file), label + "service created");
  Check(StartService(name), label + "starts");
  const HANDLE device = OpenPortio();
  Check(device != INVALID_HANDLE_VALUE, label + "\\\\.\\PORTIO opens");
  for (const RequestCase& c : kRequests) {
    if (c.movesPort && !bench) continue;  // real port instructions cannot run under Wine
    PortioRequest packet{};
    packet.port = c.port;
    packet.value = 0x24;
    packet.size = c.size;
    // A value other than 12, so a read that does not report its length fails.
    DWORD returned = 0xFFFF;
    // Requests other than writes get the packet as their answer buffer too, including the one with
    // the unknown code.
    const bool wantsAnswer = c.code != PORTIO_IOCTL_WRITE_BYTE;
    SetLastError(0);
    const BOOL ok = DeviceIoControl(device, c.code, &packet, c.inBytes, wantsAnswer ? &packet : nullptr, c.outBytes,
                                    &returned, nullptr);
    // The error has to be fetched before anything else calls the system, since a later call may
    // replace it. It is read only after a failure, as a success need not reset it.
    const DWORD error = ok ? 0 : GetLastError();
    CheckEq<unsigned long>(error, c.error, label + c.what);
    if (ok && c.code == PORTIO_IOCTL_READ_BYTE) {
      CheckEq<unsigned long>(returned, 12, label + "a read answers 12 bytes");
      CheckEq<unsigned>(packet.value, 0x24, label + "the read gives back the control byte written");
    }
  }
  // Closed before the stop, because an open device handle can keep a driver from unloading.
  CloseHandle(device);
  Check(StopService(name), label + "stops");
  CheckEq<unsigned long>(LookAtService(name).state, SERVICE_STOPPED, label + "stopped");
  Check(StartService(name), label + "starts again after its unload");
  const HANDLE again = OpenPortio();
  Check(again != INVALID_HANDLE_VALUE, label + "\\\\.\\PORTIO opens again");
  CloseHandle(again);
  Check(StopService(name), label + "stops again");
  RemoveService(name);
  // The link must not outlive the driver. If the open succeeds after all, the check fails and the
  // handle is closed, so that it does not disturb the next build.
  const HANDLE gone = OpenPortio();
  Check(gone == INVALID_HANDLE_VALUE, label + "\\\\.\\PORTIO is gone once the driver stopped");
  if (gone != INVALID_HANDLE_VALUE) CloseHandle(gone);
}

// ---- the NT family: through the PORTIO driver

DWORD WINAPI Idle(LPVOID) { return 0; }

// The stages build on each other: clean-up of old services, the two driver builds on their own,
// failing installs, then one real install that is shared, released and opened again. The import
// hooks come after the driver builds, and the later stages use the device handle recorded during
// the install.
void DriverSuite() {
  const std::string folder = ProgramFolder();

  // A service left from before is cleared away when the library loads, and
  // again on every thread start and end.
  Check(CreateDriverService(kServiceName, folder + "portio.sys"), "a PORTIO service left from before");
  const Library lib = LoadWirelink();
  if (lib.module == nullptr) return;
  Check(!LookAtService(kServiceName).exists, "loading the library removes the PORTIO service");
  Check(CreateDriverService(kServiceName, folder + "portio.sys"), "another PORTIO service left behind");
  // The thread does nothing itself; its start and end notify the loaded DLL, and that is what
  // triggers the removal. Waiting for its end makes sure that the removal is over before the
  // service is looked for.
  const HANDLE thread = CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  Check(!LookAtService(kServiceName).exists, "a thread's start and end remove the PORTIO service");

  CheckVersionInformation(folder + "wirelink.dll");
  // Without the bench this build gets only the requests it must refuse, since the others would run
  // real port instructions.
  CheckDriverBuild("portio_real.sys", false);
  CheckDriverBuild("portio.sys", true);

  WatchLibrary(lib.module);
  CheckBadArguments(lib);

  // The driver's path comes from the host program's name.
  struct HostCase {
    const char* what;
    HostName name;
    const char* given;
    int32_t result;
    const char* calls;
  };
  // The table below keeps a pointer into this string, so the string has to live as long as the
  // table.
  const std::string missing = folder + "nodriver\\host.exe";
  // The first three names give no usable driver path, so the library stops with -1 before it
  // touches a service. The last gives a proper path without a file: the install is tried in full,
  // the device does not open, the result is -3, and the closing "stop delete" takes the service
  // away again.
  const HostCase hosts[] = {
      {"no program name", HostName::kFails, "", -1, ""},
      {"a program name without a folder", HostName::kGiven, "host.exe", -1, ""},
      {"a program path longer than the buffer", HostName::kCut, "", -1, ""},
      {"no portio.sys beside the program", HostName::kGiven, missing.c_str(), -3,
       "stop delete stop delete create start open-failed stop delete"},
  };
  for (const HostCase& c : hosts) {
    g_watch.Clear();
    g_hostName = c.name;
    g_givenHostName = c.given;
    // A value that is not null, so the check below shows that a failed Initialize clears the
    // variable.
    BusHandle handle = reinterpret_cast<BusHandle>(0x1234);
    CheckEq(lib.Initialize(kBase, &handle), c.result, std::string("Initialize with ") + c.what);
    Check(handle == nullptr, std::string(c.what) + ": the handle is null");
    CheckText(g_watch.Calls(), c.calls, std::string(c.what) + ": service calls");
  }
  // From here on the library has to see the program's real name, or the install below would look
  // in the wrong folder.
  g_hostName = HostName::kReal;
  Check(!LookAtService(kServiceName).exists, "the failed install removed the service again");

  // The first open installs and starts the driver and opens its device.
  g_watch.Clear();
  BusHandle first = nullptr;
  CheckEq(lib.Initialize(kBase, &first), 0, "first Initialize");
  Check(first != nullptr, "first Initialize gives a handle");
  // The two leading "stop delete" pairs are expected although no service is left at this point;
  // the list holds attempts. The rest is the install itself, ending with the opened device.
  CheckText(g_watch.Calls(), "stop delete stop delete create start open", "first Initialize: service calls");
  CheckText(g_watch.servicePath, folder + "portio.sys", "the driver is taken from the program's folder");
  const ServiceView running = LookAtService(kServiceName);
  Check(running.exists && running.state == SERVICE_RUNNING, "the PORTIO service runs");
  Check(running.type == SERVICE_KERNEL_DRIVER && running.start == SERVICE_DEMAND_START &&
            running.errorControl == SERVICE_ERROR_NORMAL,
        "PORTIO is a demand-start kernel driver with normal error control");
  // Remembered for the last stage, where a later connection must use this same handle.
  const HANDLE device = g_watch.device;

  g_watch.Clear();
  CheckTransfers(lib, first);
  // Without this, the two checks for 0 that follow would also pass if no request had been sent at
  // all.
  Check(g_watch.requests > 0, "the transfers went through the driver");
  CheckEq(g_watch.requestsOnOtherHandle, 0, "every request went to the opened device");
  CheckEq(g_watch.failedRequests, 0, "no request failed");
  CheckText(g_watch.Calls(), "", "transfers make no service calls");

  // A second connection shares the driver: no service call, count 2.
  g_watch.Clear();
  BusHandle second = nullptr;
  CheckEq(lib.Initialize(kBase, &second), 0, "second Initialize");
  Check(second != nullptr && second != first, "a second, independent handle");
  CheckText(g_watch.Calls(), "", "second Initialize: no service calls");
  CheckEq(g_watch.managerOpens, 0, "second Initialize: the service manager is not opened");

  g_watch.Clear();
  // The first connection is released while the second is still open, so the driver has to stay;
  // the removal is due only with the second release.
  lib.UnInitialize(&first);
  Check(first == nullptr, "UnInitialize nulls the variable");
  CheckText(g_watch.Calls(), "", "the first release keeps the driver");
  g_watch.Clear();
  lib.UnInitialize(&second);
  CheckText(g_watch.Calls(), "stop delete", "the last release stops and deletes the service");
  Check(!LookAtService(kServiceName).exists, "the PORTIO service is gone");

  // A later open reuses the handle that stayed open: no service calls. Where
  // the system keeps the driver while a handle is open, the open succeeds;
  // Wine unloads the driver at the stop, so there the reused handle's first
  // request fails and so does the open.
  // (A failed open releases its half-built connection, which is then the
  // last release and asks for the removal once more.)
  g_watch.Clear();
  BusHandle later = nullptr;
  const int32_t reopened = lib.Initialize(kBase, &later);
  // Both outcomes are accepted, but each has its own call list: none after a success, and one
  // removal after a failure. A "create" or "open" in the list fails in either case.
  CheckText(g_watch.Calls(), reopened == 0 ? "" : "stop delete", "a later Initialize: no install, no new device open");
  Check(g_watch.device == device && g_watch.requests > 0 && g_watch.requestsOnOtherHandle == 0,
        "a later Initialize sends its requests on the handle opened first");
  // Ties the result to what the handle did: one failed request has to lead to -1, and none to 0.
  CheckEq(reopened, g_watch.failedRequests == 0 ? 0 : -1,
          "a later Initialize succeeds exactly when the reused handle answers");
  std::printf("note: after the last release the reused device handle %s (Initialize gave %d)\n",
              g_watch.failedRequests == 0 ? "still answers" : "no longer answers", static_cast<int>(reopened));
  lib.UnInitialize(&later);
  RemoveService(kServiceName);
  // Covers everything since the hooks were set, as Clear does not touch this count. Handles opened
  // while the library was loading came before the hooks and are not part of it.
  CheckEq(g_watch.serviceHandlesOpen, 0, "every service handle the library opened was closed");
  for (const std::string& problem : g_watch.problems) Check(false, "argument: " + problem);
}

// ---- the older family: IN and OUT, answered from the bench

int g_portInstructions = 0;
// Counted in the handler and checked at the end, because a check that prints from inside an
// exception handler would be out of place there.
int g_portsOutsideTheBase = 0;

// A user program may not run IN and OUT, so each one raises an exception. This handler does the
// work of the instruction on the bench, moves past it and lets the library go on as if the port
// had answered. Other exceptions are passed on.
LONG CALLBACK AnswerPortInstruction(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_PRIV_INSTRUCTION) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* context = exception->ContextRecord;
#ifdef _WIN64
  // References into the saved context, not copies: the processor continues with what is written
  // there.
  DWORD64& ip = context->Rip;
  DWORD64& ax = context->Rax;
  const uint16_t port = static_cast<uint16_t>(context->Rdx & 0xFFFF);
#else
  DWORD& ip = context->Eip;
  DWORD& ax = context->Eax;
  const uint16_t port = static_cast<uint16_t>(context->Edx & 0xFFFF);
#endif
  // For this exception the saved address still points at the instruction itself, so its first byte
  // tells which one it was.
  const uint8_t opcode = *reinterpret_cast<const uint8_t*>(ip);
  if (opcode != 0xEC && opcode != 0xEE) return EXCEPTION_CONTINUE_SEARCH;  // only IN AL,DX and OUT DX,AL
  ++g_portInstructions;
  if (port < kBase || port > kBase + 2) ++g_portsOutsideTheBase;
  if (opcode == 0xEC) {
    // With 0x1234 in the register and 0xA5 read from the bench, the subtraction leaves 0x1200 and
    // the next line makes it 0x12A5.
    ax -= ax & 0xFF;  // AL only; the rest of the register stays
    ax |= PortioBenchPorts.read(port);
  } else {
    PortioBenchPorts.write(port, static_cast<uint8_t>(ax & 0xFF));
  }
  // Both instructions are one byte long. Without this step the same instruction would run and
  // fault again without end.
  ip += 1;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The bench and the handler are ready before the library is loaded, so that any port instruction
// it executes finds an answer. The suite then repeats the transfers of the driver suite and checks
// that neither the service manager nor the driver was involved.
void DirectSuite() {
  PortioBenchReset();
  // The 1 puts this handler ahead of the others already registered, so it sees the port
  // instructions first.
  AddVectoredExceptionHandler(1, AnswerPortInstruction);
  const Library lib = LoadWirelink();
  if (lib.module == nullptr) return;
  WatchLibrary(lib.module);
  CheckBadArguments(lib);

  g_watch.Clear();
  BusHandle first = nullptr;
  BusHandle second = nullptr;
  CheckEq(lib.Initialize(kBase, &first), 0, "direct: first Initialize");
  CheckEq(lib.Initialize(kBase, &second), 0, "direct: second Initialize");
  // Shows that the direct path was really taken; the zeros checked next would otherwise prove
  // little.
  Check(g_portInstructions > 0, "direct: the port is reached by IN and OUT");
  CheckEq(g_watch.managerOpens, 0, "direct: no service manager");
  CheckEq(g_watch.requests, 0, "direct: no driver requests");
  CheckTransfers(lib, first);
  const uint8_t expected[4] = {0x12, 0x34, 0xA5, 0x5A};
  for (unsigned n = 0; n < 4; ++n) {
    // Reads the bench without the library, so the bytes that CheckTransfers wrote are confirmed at
    // their place in the model and not just by a read-back.
    CheckEq<unsigned>(PortioBenchRegister(kBase, 8 + n), expected[n],
                      "direct: bench register " + std::to_string(8 + n));
  }
  lib.UnInitialize(&first);
  lib.UnInitialize(&second);
  CheckText(g_watch.Calls(), "", "direct: no service calls, also at the last release");
  CheckEq(g_watch.managerOpens, 0, "direct: no service manager at the release");
  // The count runs from the start of the suite, so it includes the opens, the transfers and both
  // releases.
  CheckEq(g_portsOutsideTheBase, 0, "direct: only the port's three registers are reached");
}

}  // namespace

int main() {
  OSVERSIONINFOA version{};
  // GetVersionExA fails unless the size is set. The platform field would then stay 0, and the
  // direct suite would be chosen.
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    std::printf("wirelink under Wine, NT family: through the PORTIO driver\n");
    DriverSuite();
  } else {
    std::printf("wirelink under Wine, older family: direct port instructions\n");
    DirectSuite();
  }
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  std::fflush(stdout);
  return g_failed == 0 ? 0 : 1;
}
