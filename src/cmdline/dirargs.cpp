// The directory arguments: each is made canonical and must name a directory
// that exists, and the two must differ.
#include "cmdline/dirargs.h"

#include "base/dirpath.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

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
  const int Result = plat::FindFirst(Dir + "*.*", plat::faAnyFile, Rec);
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
