// Copies, through the system's own call: made under a temporary name beside
// the target and given the target's name only when complete. Each first
// makes sure that no link stands on the way below the root of a tree
// (trees.h).

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/trees.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <atomic>

namespace plat {

namespace {

using win32::Fail;
using win32::IsDirectoryItself;
using win32::IsLink;
using win32::StillAsScanned;

// The directory part of Path, up to and including its last separator.
std::string DirectoryPart(const std::string& Path) {
  const std::size_t Split = Path.find_last_of("\\:/");
  return Split == std::string::npos ? std::string() : Path.substr(0, Split + 1);
}

// A temporary name in the directory of Target that no other copy uses.
std::string TempPathBeside(const std::string& Target) {
  static std::atomic<unsigned> Counter{0};
  return DirectoryPart(Target) + win32::OwnTempName(Counter++);
}

// How many times a copy whose temporary file went before it could be held is
// made anew.
constexpr int CopyTries = 3;

// Makes the copy of Source under a temporary name beside Target, and holds
// it open (Held) so that no listing takes it for left behind: the system's
// copy holds it while it writes it, and the handle from then on. False with
// the last error set, and nothing left.
bool MakeHeldCopy(const std::string& Source, const std::string& Target, std::string& Temp,
                  HANDLE& Held) {
  for (int Try = 1;; ++Try) {
    Temp = TempPathBeside(Target);
    if (!win32::PathFits(Temp)) {
      return false;
    }
    if (!CopyFileA(Source.c_str(), Temp.c_str(), TRUE)) {
      Fail();
      win32::RemoveQuietly(Temp);
      return false;
    }
    Held = CreateFileA(Temp.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (Held != INVALID_HANDLE_VALUE) {
      return true;
    }
    // Another run took it for left behind between the copy and the hold.
    const DWORD Code = GetLastError();
    if (Code != ERROR_FILE_NOT_FOUND || Try == CopyTries) {
      Fail(static_cast<int>(Code));
      win32::RemoveQuietly(Temp);
      return false;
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
  if (!win32::ChangeAllowed(Source) || !win32::ChangeAllowed(Target)) {
    return false;
  }
  const DWORD SourceAttr = win32::EntryAttributes(Source);
  if (SourceAttr == INVALID_FILE_ATTRIBUTES) {
    return Fail();
  }
  if (IsDirectoryItself(SourceAttr)) {
    return Fail(ErrorIsDirectory);
  }
  const DWORD TargetAttr = win32::EntryAttributes(Target);
  const bool TargetThere = TargetAttr != INVALID_FILE_ATTRIBUTES;
  if (!TargetThere && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return Fail();
  }
  if (TargetThere) {
    if (FailIfExists) {
      return Fail(ErrorExists);
    }
    if (IsDirectoryItself(TargetAttr)) {
      return Fail(ErrorIsDirectory);
    }
    if ((TargetAttr & FILE_ATTRIBUTE_READONLY) != 0 && !IsLink(TargetAttr)) {
      return Fail(ErrorAccessDenied);
    }
  }
  std::string Temp;
  HANDLE Held = INVALID_HANDLE_VALUE;
  if (!MakeHeldCopy(Source, Target, Temp, Held)) {
    return false;
  }
  if (TargetThere && Scanned != nullptr && !StillAsScanned(Target, *Scanned)) {
    CloseHandle(Held);
    win32::RemoveQuietly(Temp);
    return false;
  }
  const BOOL Moved = TargetThere
                         ? MoveFileExA(Temp.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING)
                         : MoveFileA(Temp.c_str(), Target.c_str());
  if (!Moved) {
    Fail();
  }
  CloseHandle(Held);
  if (!Moved) {
    win32::RemoveQuietly(Temp);
    return false;
  }
  return true;
}

TCopyPlan PlanCopies(const TNextCopy& /*Next*/) {
  // A hint only: each copy is made in its turn.
  return {};
}

void backend::EndCopyPlan(std::uint64_t /*Id*/) noexcept {}

} // namespace plat
