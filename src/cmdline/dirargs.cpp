// The directory arguments. Three forms of a directory occur: the argument as
// typed, the canonical form (absolute, ending in exactly one backslash) that
// every path of the run is built on, and the display form (no trailing
// backslash except at a drive or share root) that messages show.
#include "cmdline/dirargs.h"

#include "app/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every kind of entry counts when a directory is tested for existence.
constexpr std::uint32_t AnyEntry = 63;

} // namespace

std::string NormaliseDir(const std::string& Dir) {
  std::string Full;
  if (!plat::ExpandPath(Dir, Full)) {
    return {};
  }
  if (!Full.empty() && Full.back() != ':' && Full.back() != '\\') {
    Full += '\\';
  }
  return Full;
}

std::string DrivePart(const std::string& Path) {
  const std::size_t Length = Path.size();
  if (Length >= 2 && Path[1] == ':') {
    return Path.substr(0, 2);
  }
  if (Length >= 2 && Path[0] == '\\' && Path[1] == '\\') {
    // \\server\share: stop at the backslash that ends the share name, or at
    // the end of the text. Positions here count from 1.
    std::size_t I = 3;
    int Backslashes = 0;
    while (I < Length && Backslashes < 2) {
      if (Path[I - 1] == '\\') {
        ++Backslashes;
      }
      if (Backslashes < 2) {
        ++I;
      }
    }
    if (I <= Length && Path[I - 1] == '\\') {
      --I;
    }
    return Path.substr(0, I);
  }
  return {};
}

std::string StripTrailingBackslash(const std::string& Path) {
  const std::size_t Keep = DrivePart(Path).size() + 1;
  std::string Result = Path;
  while (!Result.empty() && Result.size() > Keep && Result.back() == '\\') {
    Result.pop_back();
  }
  return Result;
}

void CheckDirectory(std::string& Dir) {
  const std::string Full = NormaliseDir(Dir);
  if (Full.empty()) {
    FatalSysError(rtl::Format("Invalid directory path specified: %s", {Dir}));
  }
  Dir = StripTrailingBackslash(Full);
  if (!Dir.empty() && Dir.back() != '\\') {
    Dir += '\\';
  }
  // Any entry at all, "." included, proves the directory is there.
  plat::TSearchRec Rec;
  const int Result = plat::FindFirst(Dir + "*.*", AnyEntry, Rec);
  plat::FindClose(Rec);
  if (Result != 0) {
    FatalSysError(
        rtl::Format("Invalid directory path specified: %s", {StripTrailingBackslash(Dir)}));
  }
}

void CheckDistinct(const std::string& Dir1, const std::string& Dir2) {
  if (rtl::SameTextAscii(Dir1, Dir2)) {
    FatalError("Identical directory names specified.", false);
  }
}
