// The forms of a directory path that every part of the program shares: the
// canonical form (absolute, ending in exactly one backslash) that every path
// of the run is built on, and the display form (no trailing backslash except
// at a drive or share root) that messages show.
#include "base/dirpath.h"

#include "platform/platform.h"

#include <cstddef>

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
