// The Windows port driver's request check: any control code, any buffer size
// and any content. The input is the control code (4 bytes; most values stand
// for one of the two real codes), the buffer's input and output sizes (one
// byte each), then the buffer's content. The buffer is exactly as large as
// the larger size, so that a read or write past it is caught.
//
// Checked: only the three registers of the parallel ports are ever touched,
// one access at most, of the kind the code asks for; only a read hands bytes
// back, and never more than the output size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PortRequest.h"

namespace {

int g_reads = 0;
int g_writes = 0;

void CheckPort(uint16_t port) {
  const bool parallel =
      (port >= 0x378 && port <= 0x37A) || (port >= 0x278 && port <= 0x27A) || (port >= 0x3BC && port <= 0x3BE);
  if (!parallel) std::abort();
}

uint8_t ReadPort(uint16_t port) {
  CheckPort(port);
  ++g_reads;
  return 0xA5;
}

void WritePort(uint16_t port, uint8_t) {
  CheckPort(port);
  ++g_writes;
}

const PortioPorts kPorts = {ReadPort, WritePort};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint32_t code = 0;
  std::memcpy(&code, data, 4);
  // Mostly the two real codes, so that the checks behind the code are reached.
  if (code == 0) {
    code = PORTIO_IOCTL_WRITE_BYTE;
  } else if (code == 1) {
    code = PORTIO_IOCTL_READ_BYTE;
  } else if ((code & 0x3) != 0x3) {
    code = (code & 0x4) != 0 ? PORTIO_IOCTL_READ_BYTE : PORTIO_IOCTL_WRITE_BYTE;
  }
  const uint32_t inputBytes = data[4] % 32;
  const uint32_t outputBytes = data[5] % 32;
  std::vector<uint8_t> buffer(inputBytes > outputBytes ? inputBytes : outputBytes);
  const size_t content = size - 6 < buffer.size() ? size - 6 : buffer.size();
  if (content > 0) std::memcpy(buffer.data(), data + 6, content);

  g_reads = 0;
  g_writes = 0;
  uint32_t returned = 0xDEADBEEF;
  const PortioOutcome outcome =
      PortioServe(&kPorts, code, buffer.empty() ? nullptr : buffer.data(), inputBytes, outputBytes, &returned);
  if (g_reads + g_writes > 1) std::abort();
  if (outcome == PORTIO_DONE) {
    const bool read = code == PORTIO_IOCTL_READ_BYTE;
    if (g_reads != (read ? 1 : 0) || g_writes != (read ? 0 : 1)) std::abort();
    if (returned != (read ? PORTIO_REQUEST_BYTES : 0) || returned > outputBytes) std::abort();
  } else if (g_reads + g_writes != 0 || returned != 0) {
    std::abort();
  }
  return 0;
}
