/*
 * Writes the names of temporary files and reads them back. TempNameText joins process number,
 * counter and machine, computes the check over that text and the suffix, and puts the check
 * between the two. ParseTempName goes the other way: it splits a name into four fields, reads each
 * in one spelling only, and computes the check again before it accepts. The two must change
 * together, or a name that one writes is refused by the other.
 */
#include "platform/tempname.h"

#include "platform/rtl.h"

namespace plat {

namespace {

constexpr std::string_view Prefix = ".~mv";
constexpr std::string_view CopySuffix = ".tmp";
constexpr std::string_view NoteSuffix = ".ren";
constexpr std::string_view Digits = "0123456789abcdef";
constexpr std::size_t MachineDigits = 8;
constexpr std::size_t CheckDigits = 16;

// The key of the check: a number of the program's own, in no other program.
constexpr std::uint64_t CheckKey = 0x6D6F7276656C2E31ULL;

// Zero gives "0", not an empty text. Width only pads: 0xc0ffee at width 8 becomes "00c0ffee", and
// a longer value is not cut.
std::string Hex(std::uint64_t Value, std::size_t Width) {
  std::string Text;
  do {
    Text.insert(Text.begin(), Digits[Value % 16]);
    Value /= 16;
  } while (Value != 0);
  if (Text.size() < Width) {
    Text.insert(0, Width - Text.size(), '0');
  }
  return Text;
}

// Neither an empty text nor a long one is refused: the first gives 0, and past 16 digits the high
// ones are lost. The callers check the length first.
bool ParseDigits(std::string_view Text, std::uint64_t& Value) {
  Value = 0;
  for (const char C : Text) {
    const std::size_t Digit = Digits.find(C);
    if (Digit == std::string_view::npos) {
      return false;
    }
    Value = Value * 16 + Digit;
  }
  return true;
}

// 1 to 8 lower-case hexadecimal digits, without a needless leading zero.
bool ParseNumber(std::string_view Text, std::uint32_t& Value) {
  std::uint64_t Wide = 0;
  if (Text.empty() || Text.size() > 8 || (Text.size() > 1 && Text.front() == '0') ||
      !ParseDigits(Text, Wide)) {
    return false;
  }
  Value = static_cast<std::uint32_t>(Wide);
  return true;
}

// Exactly Width lower-case hexadecimal digits.
bool ParseFixed(std::string_view Text, std::size_t Width, std::uint64_t& Value) {
  return Text.size() == Width && ParseDigits(Text, Value);
}

// The check of the rest of a name: everything but the check itself.
std::uint64_t Check(std::string_view Rest) {
  std::uint64_t Hash = CheckKey;
  for (const char C : Rest) {
    Hash = rtl::MixBits(Hash ^ static_cast<unsigned char>(C));
  }
  return rtl::MixBits(Hash ^ CheckKey);
}

} // namespace

std::string TempNameText(const TTempName& Name) {
  std::string Text(Prefix);
  Text += Hex(Name.Pid, 0);
  Text += '-';
  Text += Hex(Name.Counter, 0);
  Text += '-';
  Text += Hex(Name.Machine, MachineDigits);
  const std::string_view Suffix = Name.Kind == TTempKind::tkCopy ? CopySuffix : NoteSuffix;
  const std::uint64_t Sum = Check(Text + std::string(Suffix));
  Text += '-';
  Text += Hex(Sum, CheckDigits);
  Text += Suffix;
  return Text;
}

bool ParseTempName(std::string_view Text, TTempName& Name) {
  TTempName Found;
  if (Text.ends_with(CopySuffix)) {
    Found.Kind = TTempKind::tkCopy;
  } else if (Text.ends_with(NoteSuffix)) {
    Found.Kind = TTempKind::tkRenameNote;
  } else {
    return false;
  }
  // Both suffixes have to be equally long, as this one size serves for both.
  constexpr std::size_t SuffixSize = CopySuffix.size();
  if (!Text.starts_with(Prefix) || Text.size() < Prefix.size() + SuffixSize) {
    return false;
  }
  std::string_view Middle = Text.substr(Prefix.size(), Text.size() - Prefix.size() - SuffixSize);
  std::string_view Fields[4];
  for (std::size_t I = 0; I < 4; ++I) {
    const std::size_t Dash = Middle.find('-');
    // The first three fields must end at a dash and the last must not, so exactly three dashes
    // pass. Empty fields get through here and fail on their length below.
    if ((Dash == std::string_view::npos) != (I == 3)) {
      return false;
    }
    Fields[I] = Middle.substr(0, Dash);
    Middle = Dash == std::string_view::npos ? std::string_view() : Middle.substr(Dash + 1);
  }
  std::uint64_t Machine = 0;
  std::uint64_t Sum = 0;
  if (!ParseNumber(Fields[0], Found.Pid) || !ParseNumber(Fields[1], Found.Counter) ||
      !ParseFixed(Fields[2], MachineDigits, Machine) || !ParseFixed(Fields[3], CheckDigits, Sum)) {
    return false;
  }
  Found.Machine = static_cast<std::uint32_t>(Machine);
  // The check covers the name without itself and its dash.
  const std::size_t CheckAt = Text.size() - SuffixSize - CheckDigits - 1;
  std::string Rest(Text.substr(0, CheckAt));
  Rest += Text.substr(Text.size() - SuffixSize);
  if (Sum != Check(Rest)) {
    return false;
  }
  // Name is written only here, so a failed call leaves it as it was.
  Name = Found;
  return true;
}

} // namespace plat
