#include "tree/scancheck.h"

#include "platform/rtl.h"

#include <string>

namespace {

bool IsUpperHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F');
}

} // namespace

bool IsNameCorrectionLeftover(std::string_view Name) {
  constexpr std::string_view Prefix = "MV";
  constexpr std::string_view Suffix = ".$$$";
  constexpr std::size_t Digits = 6;
  if (Name.size() != Prefix.size() + Digits + Suffix.size() || !Name.starts_with(Prefix) ||
      !Name.ends_with(Suffix)) {
    return false;
  }
  for (const char C : Name.substr(Prefix.size(), Digits)) {
    if (!IsUpperHexDigit(C)) {
      return false;
    }
  }
  return true;
}

void CheckNewEntry(const std::string& Name, bool NamedBefore, TNameCheck& Check) {
  // The first entry of a name is the one every lookup finds; any later one
  // of the same name would be paired with the wrong data.
  if (NamedBefore) {
    AddNameGroup(Check.Groups, RelativeName(Name, Check.RootLength));
  }
}
