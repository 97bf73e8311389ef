#include "platform/win32/trees.h"

#include "platform/platform.h"
#include "platform/rtl.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace plat::win32 {

namespace {

struct TTrees {
  std::mutex Lock;
  std::vector<std::string> Roots; // full paths, without a trailing backslash
};

TTrees& Trees() {
  static TTrees Instance;
  return Instance;
}

std::string WithoutTrailingBackslash(std::string Path) {
  // "C:\" keeps its backslash: without it, it would name the current
  // directory of drive C.
  while (Path.size() > 3 && Path.back() == '\\') {
    Path.pop_back();
  }
  return Path;
}

// Whether Path is Root or lies below it (without regard to ASCII case).
bool AtOrBelow(const std::string& Path, const std::string& Root) {
  if (Path.size() < Root.size() ||
      !rtl::SameTextAscii(std::string_view(Path).substr(0, Root.size()), Root)) {
    return false;
  }
  return Path.size() == Root.size() || Root.back() == '\\' || Path[Root.size()] == '\\';
}

// The root whose tree holds Path, if any: the longest that holds it.
const std::string* RootOf(const std::vector<std::string>& Roots, const std::string& Path) {
  const std::string* Found = nullptr;
  for (const std::string& Root : Roots) {
    if (AtOrBelow(Path, Root) && (Found == nullptr || Root.size() > Found->size())) {
      Found = &Root;
    }
  }
  return Found;
}

} // namespace

void NoteListed(const std::string& Dir) {
  std::string Full;
  if (!FullPath(Dir, Full)) {
    return;
  }
  Full = WithoutTrailingBackslash(Full);
  TTrees& T = Trees();
  const std::lock_guard<std::mutex> Guard(T.Lock);
  if (RootOf(T.Roots, Full) == nullptr) {
    T.Roots.push_back(Full);
  }
}

void NoteGoneDirectory(const std::string& Path) {
  std::string Full;
  if (!FullPath(Path, Full)) {
    return;
  }
  Full = WithoutTrailingBackslash(Full);
  TTrees& T = Trees();
  const std::lock_guard<std::mutex> Guard(T.Lock);
  std::erase_if(T.Roots, [&Full](const std::string& Root) { return AtOrBelow(Root, Full); });
}

bool ChangeAllowed(const std::string& Path) {
  if (!PathFits(Path)) {
    return false;
  }
  std::string Full;
  if (!FullPath(Path, Full)) {
    return false;
  }
  Full = WithoutTrailingBackslash(Full);
  std::string Root;
  {
    TTrees& T = Trees();
    const std::lock_guard<std::mutex> Guard(T.Lock);
    const std::string* Found = RootOf(T.Roots, Full);
    if (Found == nullptr) {
      return true;
    }
    Root = *Found;
  }
  // Each directory below the root on the way to the entry; the entry itself
  // is not looked at (a link is an entry of its directory).
  std::size_t At = Root.size();
  for (;;) {
    const std::size_t Next = Full.find('\\', At + 1);
    if (Next == std::string::npos) {
      return true;
    }
    const DWORD Attr = GetFileAttributesA(Full.substr(0, Next).c_str());
    if (Attr == INVALID_FILE_ATTRIBUTES) {
      // Not there: the change itself fails and tells why.
      return true;
    }
    if ((Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return FailWith(ErrorLinkInPath);
    }
    At = Next;
  }
}

void ForgetTrees() {
  TTrees& T = Trees();
  const std::lock_guard<std::mutex> Guard(T.Lock);
  T.Roots.clear();
}

} // namespace plat::win32
