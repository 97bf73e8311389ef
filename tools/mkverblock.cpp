// Writes the program's own version block at build time:
//   mkverblock VERSION OUTPUT
// VERSION is the file version text ("1.2"); its dotted numbers also fill the
// fixed part. OUTPUT receives the raw block, to be put into the executable.

#include "tools/verblock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Up to four dotted numbers, each below 65536; false for anything else.
bool ParseVersion(const std::string& Text, std::uint32_t& High, std::uint32_t& Low) {
  std::vector<std::uint32_t> Parts;
  std::uint32_t Part = 0;
  bool Digits = false;
  for (const char C : Text + ".") {
    if (C >= '0' && C <= '9') {
      Part = Part * 10 + static_cast<std::uint32_t>(C - '0');
      if (Part > 0xFFFF) {
        return false;
      }
      Digits = true;
    } else if (C == '.' && Digits) {
      Parts.push_back(Part);
      Part = 0;
      Digits = false;
    } else {
      return false;
    }
  }
  if (Parts.empty() || Parts.size() > 4) {
    return false;
  }
  Parts.resize(4, 0);
  High = (Parts[0] << 16) | Parts[1];
  Low = (Parts[2] << 16) | Parts[3];
  return true;
}

} // namespace

int main(int ArgCount, char** Args) {
  if (ArgCount != 3) {
    std::fprintf(stderr, "usage: mkverblock VERSION OUTPUT\n");
    return 1;
  }
  const std::string Version = Args[1];
  verblock::TVersionInfo Info;
  if (!ParseVersion(Version, Info.Fixed.FileVersionMS, Info.Fixed.FileVersionLS)) {
    std::fprintf(stderr, "mkverblock: not a version number: %s\n", Version.c_str());
    return 1;
  }
  Info.Fixed.ProductVersionMS = Info.Fixed.FileVersionMS;
  Info.Fixed.ProductVersionLS = Info.Fixed.FileVersionLS;
  Info.StringTables.push_back({verblock::TableName(0x0409, 0x04E4),
                               {{"FileDescription", "Directory Tree File Synchroniser"},
                                {"FileVersion", Version},
                                {"InternalName", "morvel"},
                                {"OriginalFilename", "morvel"},
                                {"ProductName", "MORVEL"},
                                {"ProductVersion", Version}}});
  Info.Translations.push_back({0x0409, 0x04E4});
  if (!verblock::WriteBytes(Args[2], verblock::BuildVersionBlock(Info))) {
    std::fprintf(stderr, "mkverblock: cannot write %s: %s\n", Args[2], std::strerror(errno));
    return 1;
  }
  return 0;
}
