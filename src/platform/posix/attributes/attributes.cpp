// The form of the stored text: "0x" and the stored bits in hexadecimal. A
// text written by another program may end in a zero byte or hold other
// bits, which are passed over.

#include "platform/posix/attributes/attributes.h"

#include <cstdio>
#include <cstdlib>

namespace plat::posix {

bool ParseStoredBits(const char* Text, ssize_t Length, std::uint32_t& Bits) {
  std::string Value(Text, static_cast<std::size_t>(Length));
  const std::size_t Nul = Value.find('\0');
  if (Nul != std::string::npos) {
    Value.resize(Nul);
  }
  if (Value.size() < 3 || Value[0] != '0' || (Value[1] != 'x' && Value[1] != 'X')) {
    return false;
  }
  char* End = nullptr;
  const unsigned long Parsed = std::strtoul(Value.c_str() + 2, &End, 16);
  if (End == Value.c_str() + 2) {
    return false;
  }
  Bits = static_cast<std::uint32_t>(Parsed) & StoredBits;
  return true;
}

std::string StoredText(std::uint32_t Bits) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%x", Bits & StoredBits);
  return Text;
}

} // namespace plat::posix
