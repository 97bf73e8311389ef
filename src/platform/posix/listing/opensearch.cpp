// Opening a directory search: the directory found as written or in another
// letter case, the names its pattern admits in the listing order, and the
// reading of their entries.

#include "platform/posix/listing/opensearch.h"

#include "platform/listing.h"
#include "platform/posix/base/hostpath.h"
#include "platform/posix/copy/renamenotes.h"
#include "platform/posix/listing/dirstatus.h"
#include "platform/posix/listing/dirstream.h"
#include "platform/posix/lookup/names.h"
#include "platform/posix/text/localtime.h"
#include "platform/rtl.h"
#include "platform/tempname.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace plat {

namespace {

bool HasWildcards(std::string_view Pattern) {
  return Pattern.find_first_of("*?") != std::string_view::npos;
}

// Wildcard match without regard to ASCII case. As on Windows, a pattern
// ending in ".*" also matches names without a dot ("abc.*" matches "abc"),
// and "*.*" matches every name.
bool MatchesAt(std::string_view Pattern, std::string_view Name) {
  std::size_t P = 0;
  std::size_t N = 0;
  std::size_t StarP = std::string_view::npos;
  std::size_t StarN = 0;
  while (N < Name.size()) {
    if (P < Pattern.size() && Pattern[P] == '*') {
      StarP = P++;
      StarN = N;
    } else if (P < Pattern.size() &&
               (Pattern[P] == '?' || rtl::UpCaseAscii(Pattern[P]) == rtl::UpCaseAscii(Name[N]))) {
      ++P;
      ++N;
    } else if (StarP != std::string_view::npos) {
      P = StarP + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == '*') {
    ++P;
  }
  return P == Pattern.size();
}

bool Matches(std::string_view Pattern, std::string_view Name) {
  if (Pattern == "*" || Pattern == "*.*") {
    return true;
  }
  if (MatchesAt(Pattern, Name)) {
    return true;
  }
  if (Pattern.size() >= 2 && Pattern.substr(Pattern.size() - 2) == ".*" &&
      Name.find('.') == std::string_view::npos) {
    return MatchesAt(Pattern.substr(0, Pattern.size() - 2), Name);
  }
  return false;
}

// Reads every name of the directory that the pattern admits.
int ReadNames(TSearchState& State, std::string_view Pattern) {
  std::vector<std::string> Names;
  std::vector<std::pair<std::string, TTempName>> Leftovers;
  const int Error =
      posix::ListNamesAt(State.DirFd.Get(), [&Names, &Leftovers, Pattern](std::string_view Name) {
        if (Name == "." || Name == "..") {
          return;
        }
        // A name that the program's path form cannot hold is never shown.
        if (Name.find('\\') != std::string_view::npos) {
          return;
        }
        // Nor is a temporary file of the program's own.
        TTempName Parsed;
        if (ParseTempName(Name, Parsed)) {
          Leftovers.emplace_back(Name, Parsed);
          return;
        }
        if (Matches(Pattern, Name)) {
          Names.emplace_back(Name);
        }
      });
  if (Error != 0) {
    return Error;
  }
  // Nor is the empty file that holds the new name of a rename under way,
  // or of one that an ended process left undone.
  for (const auto& [Name, Parsed] : Leftovers) {
    if (Parsed.Kind == TTempKind::tkRenameNote) {
      const std::string Held = posix::NameHeldBy(State.DirFd.Get(), Name);
      if (!Held.empty()) {
        std::erase(Names, Held);
      }
    }
  }
  State.Leftovers = std::move(Leftovers);
  std::sort(Names.begin(), Names.end(), NameBefore);
  State.Names.clear();
  if (Matches(Pattern, ".")) {
    State.Names.emplace_back(".");
    State.Names.emplace_back("..");
  }
  State.Names.insert(State.Names.end(), std::make_move_iterator(Names.begin()),
                     std::make_move_iterator(Names.end()));
  return 0;
}

// Opens a directory for listing, through a link when its name is one.
int OpenDirectory(const std::string& Host, posix::TFd& Fd) {
  Fd.Reset(open(Host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return Fd.IsOpen() ? 0 : errno;
}

// The listed directory's own time, and whether it lies on a file system
// mounted read-only.
void ReadDirectoryState(TSearchState& State) {
  const posix::TDirState Dir = posix::ReadDirState(State.DirFd.Get());
  State.DotError = Dir.TimeError;
  State.DotTime = Dir.TimeError == 0 ? posix::PackDosTime(Dir.WriteTime) : 0;
  State.ReadOnly = Dir.ReadOnly;
  State.MountKnown = Dir.MountKnown;
  State.Mount = Dir.Mount;
}

} // namespace

namespace posix {

int PrepareSearch(const std::string& Path, std::uint32_t AttrMask, TSearchState& State) {
  const std::size_t Split = Path.rfind('\\');
  const std::string DirPart =
      Split == std::string::npos ? std::string(".") : Path.substr(0, Split + 1);
  const std::string Pattern = Split == std::string::npos ? Path : Path.substr(Split + 1);

  // The directory as written, else by its other spelling.
  std::string Host;
  int Error = 0;
  if (!ToHost(DirPart, Host, Error)) {
    return Error;
  }
  Error = OpenDirectory(Host, State.DirFd);
  if (Error == ENOENT) {
    THostPath Dir;
    Error = ResolvePath(DirPart, Dir);
    if (Error == 0 && !Dir.Exists) {
      Error = ENOENT;
    }
    if (Error == 0) {
      Host = Dir.Path;
      Error = OpenDirectory(Host, State.DirFd);
    }
  }
  if (Error != 0) {
    return Error;
  }
  State.HostDir = Host;
  ReadDirectoryState(State);
  State.Listing.Start(AttrMask);
  if (!HasWildcards(Pattern)) {
    // One name: the entry of that name, matched without regard to case.
    std::string Actual = Pattern;
    struct stat St {};
    if (fstatat(State.DirFd.Get(), Pattern.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        return errno;
      }
      const TLookup Found = FindFolded(State.HostDir, Pattern, Actual, Error);
      if (Found == TLookup::lkAbsent) {
        return ErrorFileNotFound;
      }
      if (Found == TLookup::lkNoDir) {
        return ENOTDIR; // gone since it was opened, or no directory now
      }
      if (Found == TLookup::lkFailed) {
        return Error;
      }
    }
    TTempName Parsed;
    if (ParseTempName(Actual, Parsed)) {
      return ErrorFileNotFound;
    }
    State.Names.push_back(Actual);
    return 0;
  }
  Error = ReadNames(State, Pattern);
  if (Error != 0) {
    return Error;
  }
  State.ReadAheadDue = true;
  return 0;
}

std::size_t BeginReadingEntries(TSearchState& State) {
  if (!State.ReadAheadDue) {
    return 0;
  }
  State.ReadAheadDue = false;
  const std::size_t Count = State.Names.size();
  State.Infos.assign(Count, TEntryInfo{});
  State.Errors.assign(Count, 0);
  return Count;
}

void ReadEntryAt(TSearchState& State, std::size_t Index) {
  const std::string& Name = State.Names[Index];
  if (Name != "." && Name != "..") {
    State.Errors[Index] = ReadEntry(State.DirFd.Get(), State.HostDir, Name.c_str(),
                                    State.Infos[Index], State.ReadOnly);
  }
}

bool DeliversDirectoryAt(const TSearchState& State, std::size_t Index, bool& Stop) {
  const std::string& Name = State.Names[Index];
  if (Name == "." || Name == "..") {
    Stop = State.DotError != 0;
    return false;
  }
  if (Index >= State.Errors.size() || State.Errors[Index] != 0) {
    Stop = true;
    return false;
  }
  const TEntryInfo& Info = State.Infos[Index];
  return Info.Listed && State.Listing.Admits(Info.Attr) && (Info.Attr & faDirectory) != 0 &&
         (Info.Attr & faReparsePoint) == 0;
}

} // namespace posix

} // namespace plat
