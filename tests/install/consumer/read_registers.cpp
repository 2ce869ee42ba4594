// Reads the clock chip's 70 registers through wirelink::wirelink and prints
// the BCD seconds register and the temperature word: "seconds S temperature T".
#include <cstdint>
#include <cstdio>

#include <wirelink.h>

int main() {
  BusHandle bus = nullptr;
  if (Initialize(0x378, &bus) != WIRELINK_SUCCESS) {
    std::fputs("Error: cannot open the port at 0x378\n", stderr);
    return 3;
  }
  std::uint8_t registers[70] = {};
  const std::int32_t result = ReadBuffer(bus, 0, 0, registers, sizeof registers, nullptr, 0);
  UnInitialize(&bus);
  if (result != WIRELINK_SUCCESS) {
    std::fprintf(stderr, "Error: no answer from the chip (result %d)\n", static_cast<int>(result));
    return 2;
  }
  const int seconds = (registers[0] >> 4 & 0x7) * 10 + (registers[0] & 0x0F);
  std::printf("seconds %d temperature 0x%02X%02X\n", seconds, registers[64], registers[65]);
  return 0;
}
