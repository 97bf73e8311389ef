// Path splitting and full-path expansion, as the system does them.

#include "platform/platform.h"
#include "platform/win32/win32.h"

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
  // A result longer than the system takes would only fail later, as a
  // path that is not there.
  if (!win32::PathFits(Result)) {
    return false;
  }
  Full = std::move(Result);
  return true;
}

} // namespace plat
