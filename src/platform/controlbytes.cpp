// Control bytes shown in a form that does not act on a terminal.

#include "platform/controlbytes.h"

namespace plat {

namespace {

bool IsControl(unsigned char Byte) {
  return Byte < 0x20 || Byte == 0x7F;
}

} // namespace

void AppendEscaped(std::string& Out, unsigned char Byte) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  Out += "/x";
  Out += Digits[Byte >> 4];
  Out += Digits[Byte & 0x0F];
}

void AppendForTerminal(std::string& Out, std::string_view Text) {
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(Text[I]);
    if (Byte == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
      Out += "\r\n";
      ++I;
    } else if (IsControl(Byte)) {
      AppendEscaped(Out, Byte);
    } else {
      Out += Text[I];
    }
  }
}

} // namespace plat
