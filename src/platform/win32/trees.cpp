#include "platform/win32/trees.h"

#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/roots.h"
#include "platform/win32/ntfile.h"
#include "platform/win32/syspath.h"
#include "platform/win32/widetext.h"
#include "platform/win32/win32.h"

#include <string_view>

namespace plat::win32 {

namespace {

// What others may do with a directory held for a change or as a root: read
// and write in it, but neither rename nor remove it.
constexpr DWORD ShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The roots by full path, each held open.
TRoots<THandle>& Roots() {
  static TRoots<THandle> Held(TPathForm{'\\', true});
  return Held;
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

// A directory in the root form as the system opens it: the root of a share
// ("\\server\share") needs its closing backslash.
std::string OpenableForm(const std::string& Dir) {
  if (Dir.size() > 2 && Dir[0] == '\\' && Dir[1] == '\\' &&
      Dir.find('\\', Dir.find('\\', 2) + 1) == std::string::npos) {
    return Dir + '\\';
  }
  return Dir;
}

// The error of a directory on the way that could not be opened: one that is
// not there is reported as a missing path, as the system's path calls
// report it.
DWORD WayError(DWORD Error) {
  return Error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : Error;
}

// Whether the open entry Handle is a directory itself (no link): true, or
// false with ErrorLinkInPath or ErrorNotADirectory.
bool RealDirectory(HANDLE Handle) {
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!GetFileInformationByHandle(Handle, &Info)) {
    return Fail();
  }
  if (IsLink(Info.dwFileAttributes)) {
    return Fail(ErrorLinkInPath);
  }
  return IsDirectoryItself(Info.dwFileAttributes) || Fail(ErrorNotADirectory);
}

// Whether the directory Opened, just opened as the entry Name of Parent, is
// the entry Parent lists under that name, and that entry no link: true, or
// false with ErrorLinkInPath. An open that reaches through a link where the
// system cannot open the link itself (Wine opens what a link of its host
// points to) is told apart so, as is an entry put in the name's place
// between the open and the look.
bool ListedAsOpened(HANDLE Parent, const std::wstring& Name, HANDLE Opened) {
  TListedAs Listed;
  if (const DWORD Error = ListedIn(Parent, Name, Listed); Error != 0) {
    return Fail(static_cast<int>(WayError(Error)));
  }
  if (IsLink(Listed.Attr)) {
    return Fail(ErrorLinkInPath);
  }
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!GetFileInformationByHandle(Opened, &Info)) {
    return Fail();
  }
  const std::uint64_t Index =
      (static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
  return Listed.Id == 0 || Index == 0 || Listed.Id == Index || Fail(ErrorLinkInPath);
}

// Opens the directory Dir (in the root form) by its path, through links.
bool OpenByPath(const std::string& Dir, DWORD Access, THandle& Opened) {
  std::wstring System;
  if (!SystemPath(OpenableForm(Dir), System)) {
    return false;
  }
  Opened = THandle(CreateFileW(System.c_str(), Access, ShareAllButDelete, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!Opened.Open()) {
    return Fail(static_cast<int>(WayError(GetLastError())));
  }
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!GetFileInformationByHandle(Opened.Get(), &Info)) {
    return Fail();
  }
  return IsDirectoryItself(Info.dwFileAttributes) || Fail(ErrorNotADirectory);
}

// Opens, from the held root Root, each directory of Below in turn, the last
// one into Place.
bool OpenBelow(HANDLE Root, std::string_view Below, TPlace& Place) {
  Place.Dir = Root;
  while (!Below.empty()) {
    const std::size_t End = Below.find('\\');
    const std::string_view Component = Below.substr(0, End);
    Below = End == std::string_view::npos ? std::string_view() : Below.substr(End + 1);
    std::wstring Name;
    if (!ToWide(Component, Name)) {
      return false;
    }
    TOpenAs As;
    As.Access = FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE;
    As.Options = FILE_OPEN_REPARSE_POINT;
    if (Below.empty()) {
      As.Share = ShareAllButDelete;
    }
    THandle Next;
    const DWORD Error = OpenIn(Place.Dir, Name, As, Next);
    if (Error != 0) {
      return Fail(static_cast<int>(WayError(Error)));
    }
    if (!RealDirectory(Next.Get()) || !ListedAsOpened(Place.Dir, Name, Next.Get())) {
      return false;
    }
    Place.Opened = std::move(Next);
    Place.Dir = Place.Opened.Get();
  }
  return true;
}

const TRemembered TreesRemembered(
    "the trees", []() noexcept { Roots().Clear(); }, []() noexcept { return !Roots().Empty(); });

} // namespace

bool OpenNewRoot(const std::string& Path, TNewRoot& Root) {
  if (!RootForm(Path, Root.Full)) {
    return false;
  }
  if (Roots().RootOf(Root.Full)) {
    return true;
  }
  return OpenByPath(Root.Full, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                    Root.Dir);
}

void HoldRoot(TNewRoot&& Root) {
  if (!Root.Dir.Open()) {
    return;
  }
  Roots().NoteListed(std::move(Root.Full), [&Root](THandle& Held) {
    Held = std::move(Root.Dir);
    return true;
  });
}

std::vector<std::string> LetGoRoots(const std::string& Path) {
  std::string Full;
  if (!RootForm(Path, Full)) {
    return {};
  }
  return Roots().NoteGone(Full);
}

void HoldAgain(const std::vector<std::string>& Paths) {
  for (const std::string& Path : Paths) {
    TNewRoot Root;
    if (OpenNewRoot(Path, Root)) {
      HoldRoot(std::move(Root));
    }
  }
}

bool OpenPlace(const std::string& Path, TPlace& Place) {
  std::string Full;
  if (!RootForm(Path, Full)) {
    return false;
  }
  const std::size_t Split = Full.find_last_of('\\');
  // The root of a drive is in no directory.
  if (Split == std::string::npos || Split + 1 == Full.size()) {
    return Fail(ERROR_INVALID_NAME);
  }
  if (!ToWide(std::string_view(Full).substr(Split + 1), Place.Name)) {
    return false;
  }
  // "C:\name" lies in "C:\", which keeps its backslash.
  const std::string Dir = Full.substr(0, Split == 2 && Full[1] == ':' ? 3 : Split);
  if (const auto Root = Roots().RootOf(Dir)) {
    return OpenBelow(Root->Held.Get(), Root->Below, Place);
  }
  if (!OpenByPath(Dir, FILE_READ_ATTRIBUTES, Place.Opened)) {
    return false;
  }
  Place.Dir = Place.Opened.Get();
  return true;
}

} // namespace plat::win32
