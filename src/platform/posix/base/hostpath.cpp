/*
 * Turns the program's paths into host paths and back, and splits and joins host paths, by text
 * alone: nothing here asks the file system.
 */
#include "platform/posix/base/hostpath.h"

#include <cerrno>

namespace plat::posix {

bool ToHost(std::string_view Path, std::string& Host, int& Error) {
  // On this refusal Host keeps what it held; on success Error does.
  if (Path.empty() || (Path.size() >= 2 && Path[0] == '\\' && Path[1] == '\\')) {
    Error = ENOENT;
    return false;
  }
  Host.assign(Path);
  for (char& C : Host) {
    if (C == '\\') {
      C = '/';
    }
  }
  // Trailing separators name the directory itself.
  while (Host.size() > 1 && Host.back() == '/') {
    Host.pop_back();
  }
  return true;
}

std::string FromHost(std::string_view Host) {
  std::string Path(Host);
  for (char& C : Path) {
    if (C == '/') {
      C = '\\';
    }
  }
  return Path;
}

std::string HostParent(std::string_view Host) {
  const std::size_t Slash = Host.rfind('/');
  if (Slash == std::string_view::npos) {
    return ".";
  }
  if (Slash == 0) {
    // For "/a" the part before the slash is empty, which would not name the root.
    return "/";
  }
  return std::string(Host.substr(0, Slash));
}

std::string_view HostName(std::string_view Host) {
  const std::size_t Slash = Host.rfind('/');
  // The result is a view into the caller's text and lives no longer than it; "a/" gives an empty
  // name.
  return Slash == std::string_view::npos ? Host : Host.substr(Slash + 1);
}

std::string HostJoin(std::string_view Dir, std::string_view Name) {
  std::string Result(Dir);
  if (Result.empty() || Result.back() != '/') {
    Result += '/';
  }
  Result.append(Name);
  return Result;
}

} // namespace plat::posix
