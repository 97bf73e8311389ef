// Path splitting and full-path expansion, as the system does them.

#include "platform/platform.h"
#include "platform/win32/syspath.h"

namespace plat {

std::string_view PathDelimiters() {
  // "C:name" names an entry of the current directory of drive C.
  return "\\:";
}

bool ExpandPath(const std::string& Path, std::string& Full) {
  std::string Result;
  if (!win32::FullPath(Path, Result)) {
    return false;
  }
  Full = std::move(Result);
  return true;
}

} // namespace plat
