#include "tree/scancheck.h"

#include "console/console.h"
#include "platform/rtl.h"

#include <string>

namespace {

bool IsUpperHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F');
}

[[noreturn]] void ScanRefused(const std::string& Message) {
  WriteLn();
  FatalError(Message, false);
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

void CheckNewEntry(const TDirEntryList& List, const std::string& Name, std::string_view /*Leaf*/,
                   TNameCheck& Check) {
  if (!Check.Refusal.empty()) {
    return;
  }
  // The first entry of a name is the one every lookup finds; any later one
  // of the same name would be paired with the wrong data.
  const int First = List.IndexOfName(Name);
  if (First >= 0) {
    Check.Refusal = rtl::Format("Names differ only in letter case: %s and %s",
                                {List.GetEntry(First).Name, Name});
  }
}

void EndIfRefused(const TNameCheck& Check) {
  if (!Check.Refusal.empty()) {
    ScanRefused(Check.Refusal);
  }
}
