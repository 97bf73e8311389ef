#include "platform/tempname.h"

namespace plat {

namespace {

constexpr std::string_view Prefix = ".~mv";
constexpr std::string_view Suffix = ".tmp";
constexpr std::string_view Digits = "0123456789abcdef";

std::string Hex(std::uint32_t Value) {
  std::string Text;
  do {
    Text.insert(Text.begin(), Digits[Value % 16]);
    Value /= 16;
  } while (Value != 0);
  return Text;
}

// 1 to 8 lower-case hexadecimal digits, without a needless leading zero.
bool ParseHex(std::string_view Text, std::uint32_t& Value) {
  if (Text.empty() || Text.size() > 8 || (Text.size() > 1 && Text.front() == '0')) {
    return false;
  }
  Value = 0;
  for (const char C : Text) {
    const std::size_t Digit = Digits.find(C);
    if (Digit == std::string_view::npos) {
      return false;
    }
    Value = Value * 16 + static_cast<std::uint32_t>(Digit);
  }
  return true;
}

} // namespace

std::string CopyTempName(std::uint32_t Pid, std::uint32_t Counter) {
  return std::string(Prefix) + Hex(Pid) + "-" + Hex(Counter) + std::string(Suffix);
}

bool IsCopyTempName(std::string_view Name, std::uint32_t& Pid) {
  if (!Name.starts_with(Prefix) || !Name.ends_with(Suffix) ||
      Name.size() < Prefix.size() + Suffix.size()) {
    return false;
  }
  const std::string_view Middle =
      Name.substr(Prefix.size(), Name.size() - Prefix.size() - Suffix.size());
  const std::size_t Dash = Middle.find('-');
  std::uint32_t Counter = 0;
  return Dash != std::string_view::npos && ParseHex(Middle.substr(0, Dash), Pid) &&
         ParseHex(Middle.substr(Dash + 1), Counter);
}

} // namespace plat
