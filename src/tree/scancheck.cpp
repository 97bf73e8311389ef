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

void CheckScannedNames(const TDirEntryList& List) {
  const int Count = List.Count();
  for (int I = 0; I < Count; ++I) {
    const TDirEntry Entry = List.GetEntry(I);
    if (IsNameCorrectionLeftover(rtl::ExtractFileName(Entry.Name))) {
      ScanRefused(rtl::Format(
          "An interrupted name correction left %s; rename it back and run again.", {Entry.Name}));
    }
    // The first entry of a name is the one every lookup finds; any later one
    // of the same name would be paired with the wrong data.
    const int First = List.IndexOfName(Entry.Name);
    if (First != I) {
      ScanRefused(rtl::Format("Names differ only in letter case: %s and %s",
                              {List.GetEntry(First).Name, Entry.Name}));
    }
  }
}
