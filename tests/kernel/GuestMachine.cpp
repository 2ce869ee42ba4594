/*
 * Brings a just booted kernel to the point where tests can run, and switches the machine off at
 * the end. PrepareMachine has to come first, because the device nodes and the /proc and /sys
 * entries that callers wait for or read exist only once it has mounted their file systems. Steps
 * that can fail return false, and those with an error parameter put the reason in it.
 */
#include "GuestMachine.h"

#include <fcntl.h>
#include <sys/io.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace wirelink::vmtest {

namespace {

// mkdir may fail because the directory is already there, so its result is not looked at; a target
// that is really missing shows up as the mount's own error.
bool Mount(const char* type, const char* target, std::string& error) {
  mkdir(target, 0755);
  if (mount(type, target, type, 0, nullptr) != 0) {
    error = std::string("mount ") + type + " on " + target + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool PrepareMachine(std::string& error) {
  if (!Mount("proc", "/proc", error) || !Mount("sysfs", "/sys", error) || !Mount("devtmpfs", "/dev", error)) {
    return false;
  }
  // The kernel hands the first process the console only if the initramfs
  // has a /dev/console; devtmpfs always has one.
  const int console = open("/dev/console", O_RDWR | O_NOCTTY);
  if (console >= 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(console, fd);
    // open gives 0, 1 or 2 when such a number was free; closing it then would take away a standard
    // stream.
    if (console > 2) close(console);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return true;
}

bool LoadModule(const std::string& path, const std::string& parameters, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const long loaded = syscall(SYS_finit_module, fd, parameters.c_str(), 0);
  // close may overwrite errno, so the load's own error is kept first.
  const int loadError = errno;
  close(fd);
  if (loaded != 0) {
    error = "finit_module " + path + ": " + std::strerror(loadError);
    return false;
  }
  return true;
}

bool WaitForPath(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The path is tested before the clock, so even a timeout of 0 checks once.
  while (access(path.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Has to succeed before ReadIoPort is used, since inb faults in a thread without the permission.
bool AllowPortReads(uint16_t first, uint16_t count) { return ioperm(first, count, 1) == 0; }

uint8_t ReadIoPort(uint16_t address) { return inb(address); }

void PowerOff() {
  std::fflush(stdout);
  sync();
  reboot(RB_POWER_OFF);
  // Only reached if the power-off was refused: the first process ending
  // panics the kernel, and panic=-1 with -no-reboot ends the machine too.
  _exit(1);
}

}  // namespace wirelink::vmtest
