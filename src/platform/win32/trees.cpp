#include "platform/win32/trees.h"

#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/roots.h"
#include "platform/win32/win32.h"

#include <windows.h>

namespace plat::win32 {

namespace {

// The roots by full path; nothing else is held for them.
TRoots<>& Roots() {
  static TRoots<> Kept(TPathForm{'\\', true});
  return Kept;
}

// The full path of Path in the form the roots are kept in, without a
// trailing backslash; false when the system cannot tell it.
bool RootForm(const std::string& Path, std::string& Full) {
  if (!FullPath(Path, Full)) {
    return false;
  }
  // "C:\" keeps its backslash: without it, it would name the current
  // directory of drive C.
  while (Full.size() > 3 && Full.back() == '\\') {
    Full.pop_back();
  }
  return true;
}

} // namespace

void NoteListed(const std::string& Dir) {
  std::string Full;
  if (RootForm(Dir, Full)) {
    Roots().NoteListed(std::move(Full));
  }
}

void NoteGoneDirectory(const std::string& Path) {
  std::string Full;
  if (RootForm(Path, Full)) {
    Roots().NoteGone(Full);
  }
}

bool ChangeAllowed(const std::string& Path) {
  std::string Full;
  if (!PathFits(Path) || !RootForm(Path, Full)) {
    return false;
  }
  const auto Root = Roots().RootOf(Full);
  if (!Root) {
    return true;
  }
  // Each directory below the root on the way to the entry; the entry itself
  // is not looked at (a link is an entry of its directory).
  const std::size_t Start = Full.size() - Root->Below.size();
  for (std::size_t Next = Full.find('\\', Start); Next != std::string::npos;
       Next = Full.find('\\', Next + 1)) {
    const DWORD Attr = GetFileAttributesA(Full.substr(0, Next).c_str());
    if (Attr == INVALID_FILE_ATTRIBUTES) {
      // Not there: the change itself fails and tells why.
      return true;
    }
    if ((Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return Fail(ErrorLinkInPath);
    }
  }
  return true;
}

namespace {

const TRemembered TreesRemembered(
    "the trees", []() noexcept { Roots().Clear(); }, []() noexcept { return !Roots().Empty(); });

} // namespace

} // namespace plat::win32
