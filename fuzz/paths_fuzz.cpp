// Any text through the path routines: the canonical and display forms of a
// directory, the drive part, the splitting of a path, the expansion against
// the current directory, and the letter-case folding names are compared by.
// Besides not crashing, each result keeps the relation to its input that
// every caller relies on; a broken one stops the target.
#include "base/dirpath.h"
#include "platform/platform.h"
#include "platform/rtl.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool StartsWith(std::string_view Text, std::string_view Prefix) {
  return Text.substr(0, Prefix.size()) == Prefix;
}

bool EndsWith(std::string_view Text, std::string_view Suffix) {
  return Text.size() >= Suffix.size() && Text.substr(Text.size() - Suffix.size()) == Suffix;
}

void Require(bool Holds) {
  if (!Holds) {
    __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Path(reinterpret_cast<const char*>(Data), Size);

  const std::string Drive = DrivePart(Path);
  Require(StartsWith(Path, Drive));
  const std::string Stripped = StripTrailingBackslash(Path);
  Require(StartsWith(Path, Stripped));
  Require(Stripped.size() == Path.size() || Stripped.size() >= Drive.size() + 1);

  Require(rtl::ExtractFilePath(Path) + rtl::ExtractFileName(Path) == Path);
  Require(EndsWith(Path, rtl::ExtractFileExt(Path)));

  const std::string Upper = rtl::UpperCaseAscii(Path);
  Require(Upper.size() == Path.size());
  Require(rtl::SameTextAscii(Path, Upper));
  Require(rtl::CompareTextAscii(Path, Upper) == 0);
  Require(rtl::FoldedHash(Path) == rtl::FoldedHash(Upper));

  std::string Full;
  if (plat::ExpandPath(Path, Full)) {
    (void)DrivePart(Full);
    (void)StripTrailingBackslash(Full);
  }
  const std::string Dir = NormaliseDir(Path);
  if (!Dir.empty()) {
    Require(Dir.back() == '\\' || Dir.back() == ':');
    Require(StartsWith(Dir, DrivePart(Dir)));
    (void)StripTrailingBackslash(Dir);
  }
  return 0;
}
