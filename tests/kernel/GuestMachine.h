// The chores of the first process of a bare virtual machine: kernel file
// systems, the console, loading modules, raw port reads and the power switch.
#pragma once

#include <cstdint>
#include <string>

namespace wirelink::vmtest {

// Mounts proc, sysfs and devtmpfs and makes the console stdin, stdout and
// stderr. False with a reason when a mount fails.
bool PrepareMachine(std::string& error);

// finit_module of the file at path with the given parameters.
bool LoadModule(const std::string& path, const std::string& parameters, std::string& error);

// Waits until path exists, at most timeoutMs.
bool WaitForPath(const std::string& path, int timeoutMs);

// The whole text of a file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The byte the processor reads at an I/O address, past every driver.
bool AllowPortReads(uint16_t first, uint16_t count);
uint8_t ReadIoPort(uint16_t address);

[[noreturn]] void PowerOff();

}  // namespace wirelink::vmtest
