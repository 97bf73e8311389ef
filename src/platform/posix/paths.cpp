// Path splitting and full-path expansion.

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/base/hostpath.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace plat {

std::string_view PathDelimiters() {
  return "\\";
}

namespace {

bool CurrentDirectory(std::string& Dir) {
  std::vector<char> Buffer(4096);
  while (getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      return Fail(errno);
    }
    Buffer.resize(Buffer.size() * 2);
  }
  Dir = posix::FromHost(Buffer.data());
  return true;
}

bool IsSeparator(char C) {
  return C == '\\' || C == '/';
}

} // namespace

bool ExpandPath(const std::string& Path, std::string& Full) {
  // Two leading separators: a network name, which names nothing here. It is
  // kept as it is and fails where it is used.
  if (Path.size() >= 2 && IsSeparator(Path[0]) && IsSeparator(Path[1])) {
    Full = posix::FromHost(Path);
    return true;
  }
  std::string Absolute;
  if (Path.empty() || !IsSeparator(Path[0])) {
    if (!CurrentDirectory(Absolute)) {
      return false;
    }
    if (!Path.empty()) {
      Absolute += '\\';
    }
  }
  Absolute += Path;

  // Resolve "." and ".." in the text; empty components (repeated
  // separators) fall away. A trailing separator is kept.
  std::vector<std::string> Parts;
  std::string Component;
  const bool TrailingSeparator = IsSeparator(Absolute.back());
  bool EndsInDots = false;
  for (std::size_t I = 0; I <= Absolute.size(); ++I) {
    if (I == Absolute.size() || IsSeparator(Absolute[I])) {
      EndsInDots = false;
      if (Component == "..") {
        if (!Parts.empty()) {
          Parts.pop_back();
        }
        EndsInDots = true;
      } else if (Component == ".") {
        EndsInDots = true;
      } else if (!Component.empty()) {
        Parts.push_back(Component);
      }
      Component.clear();
    } else {
      Component += Absolute[I];
    }
  }
  Full.clear();
  for (const auto& Part : Parts) {
    Full += '\\';
    Full += Part;
  }
  if (Full.empty() || (TrailingSeparator && !EndsInDots)) {
    Full += '\\';
  }
  return true;
}

} // namespace plat
