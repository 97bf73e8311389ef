// Copies, through the system's own call: made under a temporary name in the
// directory that holds the target, opened in its place (trees.h), and given
// the target's name there only when complete.

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/entry.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/ntfile.h"
#include "platform/win32/syspath.h"
#include "platform/win32/trees.h"
#include "platform/win32/widetext.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <atomic>

namespace plat {

namespace {

using win32::Fail;
using win32::IsDirectoryItself;
using win32::IsLink;

// A temporary name that no other copy uses.
std::string TempName() {
  static std::atomic<unsigned> Counter{0};
  return win32::OwnTempName(Counter++);
}

// How many times a copy whose temporary file went before it could be held is
// made anew.
constexpr int CopyTries = 3;

// Whether a target in Place, open as Target with the attribute bits Attr,
// may be replaced by a copy.
bool MayReplace(const win32::TPlace& Place, HANDLE Target, std::uint32_t Attr, bool FailIfExists) {
  if (FailIfExists) {
    return Fail(ErrorExists);
  }
  if (IsDirectoryItself(Attr)) {
    return Fail(ErrorIsDirectory);
  }
  if ((Attr & FILE_ATTRIBUTE_READONLY) != 0 && !IsLink(Attr)) {
    return Fail(ErrorAccessDenied);
  }
  // An entry of another name that the file system takes for this one is
  // not the target.
  return win32::NamedAs(Target, Place.Name) || Fail(ErrorExists);
}

// The path of the entry Name in the directory of Place for the system's
// copy, which takes paths only: in the open directory as the system finds it
// now, through no link; else (a system that cannot tell that) Fallback, the
// entry's path as the program gave it.
bool PathIn(const win32::TPlace& Place, const std::string& Name, const std::string& Fallback,
            std::wstring& System) {
  std::wstring Wide;
  if (!win32::ToWide(Name, Wide)) {
    return false;
  }
  if (win32::FinalPath(Place.Dir, System)) {
    if (System.back() != L'\\') {
      System += L'\\';
    }
    System += Wide;
    return true;
  }
  return win32::SystemSearchPath(Fallback, System);
}

// The directory part of Path, up to and including its last separator.
std::string DirectoryPart(const std::string& Path) {
  const std::size_t Split = Path.find_last_of("\\:/");
  return Split == std::string::npos ? std::string() : Path.substr(0, Split + 1);
}

// Whether anything is at the path Made.
bool AnythingAt(const std::wstring& Made) {
  return GetFileAttributesW(Made.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes the file the system's copy made at Made, outside the directory of
// its place.
void RemoveStray(const std::wstring& Made) {
  const win32::THandle Stray(CreateFileW(Made.c_str(), DELETE | FILE_WRITE_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr));
  if (Stray.Open()) {
    win32::DeleteQuietly(Stray.Get());
  }
}

// Makes the copy of the source at From in the directory of Place under a
// temporary name, and holds it open (Copy, open for its rename) so that no
// listing takes it for left behind: the system's copy holds it while it
// writes it, and the handle from then on. It counts only when it is found in
// that directory, opened in its place: one that the path led elsewhere (a
// directory on the way replaced meanwhile) is removed again, and the copy
// fails as one through a link. One that another run took for left behind
// before it was held is made anew. False with the error, and nothing left.
bool CopyBeside(const std::wstring& From, const std::string& Target, const win32::TPlace& Place,
                win32::THandle& Copy) {
  for (int Try = 1;; ++Try) {
    const std::string Temp = TempName();
    std::wstring Made;
    win32::TPlace TempPlace;
    TempPlace.Dir = Place.Dir;
    if (!PathIn(Place, Temp, DirectoryPart(Target) + Temp, Made) ||
        !win32::ToWide(Temp, TempPlace.Name)) {
      return false;
    }
    const BOOL Copied = CopyFileW(From.c_str(), Made.c_str(), TRUE);
    const DWORD CopyError = GetLastError();
    const DWORD Error =
        win32::OpenEntry(TempPlace, DELETE | FILE_WRITE_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, Copy);
    if (!Copied) {
      // A copy that failed half way goes.
      if (Error == 0) {
        win32::DeleteQuietly(Copy.Get());
      }
      return Fail(static_cast<int>(CopyError));
    }
    if (Error == 0) {
      return true;
    }
    if (Error != ERROR_FILE_NOT_FOUND) {
      return Fail(static_cast<int>(Error));
    }
    if (AnythingAt(Made)) {
      RemoveStray(Made);
      return Fail(ErrorLinkInPath);
    }
    if (Try == CopyTries) {
      return Fail(static_cast<int>(Error));
    }
  }
}

} // namespace

// The copy is made under a temporary name beside the target and renamed to
// the target's name only when it is complete, so that the target is never
// seen half written. A rename to a new name never replaces an entry that
// appeared meanwhile; one over the target replaces the directory entry, so
// a target that is a link is replaced, never written through.
bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists,
              const TFileState* Scanned) {
  // The source is reached as a change reaches its entry: never through a
  // link below the root of its tree.
  win32::TPlace From;
  win32::THandle SourceEntry;
  std::uint32_t SourceAttr = 0;
  if (!win32::OpenPlace(Source, From)) {
    return false;
  }
  const DWORD SourceError = win32::OpenEntry(From, FILE_READ_ATTRIBUTES, 0, SourceEntry);
  if (SourceError != 0) {
    return Fail(static_cast<int>(SourceError));
  }
  if (!win32::AttributesOf(SourceEntry.Get(), SourceAttr)) {
    return false;
  }
  if (IsDirectoryItself(SourceAttr)) {
    return Fail(ErrorIsDirectory);
  }
  std::wstring SourcePath;
  if (!PathIn(From, win32::Utf8Of(From.Name), Source, SourcePath)) {
    return false;
  }
  win32::TPlace Place;
  if (!win32::OpenPlace(Target, Place)) {
    return false;
  }
  win32::THandle Existing;
  const DWORD Error = win32::OpenEntry(Place, FILE_READ_ATTRIBUTES, 0, Existing);
  const bool TargetThere = Error == 0;
  if (!TargetThere && Error != ERROR_FILE_NOT_FOUND) {
    return Fail(static_cast<int>(Error));
  }
  std::uint32_t TargetAttr = 0;
  if (TargetThere && (!win32::AttributesOf(Existing.Get(), TargetAttr) ||
                      !MayReplace(Place, Existing.Get(), TargetAttr, FailIfExists))) {
    return false;
  }
  win32::THandle Copy;
  if (!CopyBeside(SourcePath, Target, Place, Copy)) {
    return false;
  }
  if (TargetThere && Scanned != nullptr &&
      !win32::StillAsScanned(Place, Existing.Get(), TargetAttr, *Scanned)) {
    win32::DeleteQuietly(Copy.Get());
    return false;
  }
  // A file that is open cannot be replaced.
  Existing.Close();
  const DWORD Moved = win32::RenameInto(Copy.Get(), Place.Dir, Place.Name, TargetThere);
  if (Moved != 0) {
    win32::DeleteQuietly(Copy.Get());
    return Fail(static_cast<int>(Moved));
  }
  return true;
}

TCopyPlan PlanCopies(const TNextCopy& /*Next*/) {
  // A hint only: each copy is made in its turn.
  return {};
}

void backend::EndCopyPlan(std::uint64_t /*Id*/) noexcept {}

} // namespace plat
