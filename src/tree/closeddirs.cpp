#include "tree/closeddirs.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"
#include "tree/direntry.h"

namespace {

// Whether Path lies below Dir, both relative names.
bool LiesBelow(const std::string& Path, const std::string& Dir) {
  return Path.size() > Dir.size() && Path[Dir.size()] == '\\' &&
         rtl::SameTextAscii(Path.substr(0, Dir.size()), Dir);
}

bool MayHaveCounterpart(const TClosedDir& Dir, const std::string& Root,
                        const TDirEntryList& OtherList, const TClosedDirs& OtherClosed,
                        const std::string& OtherRoot) {
  const std::string Relative = RelativeName(Dir.Name, Root.size());
  if (OtherList.IndexOfName(OtherRoot + Relative) >= 0) {
    return true;
  }
  // What a directory that could not be listed holds is unknown.
  for (const TClosedDir& Other : OtherClosed) {
    if (LiesBelow(Relative, RelativeName(Other.Name, OtherRoot.size()))) {
      return true;
    }
  }
  return false;
}

} // namespace

void EndIfNeeded(const TClosedDirs& Closed, const std::string& Root, const TDirEntryList& OtherList,
                 const TClosedDirs& OtherClosed, const std::string& OtherRoot) {
  for (const TClosedDir& Dir : Closed) {
    if (MayHaveCounterpart(Dir, Root, OtherList, OtherClosed, OtherRoot)) {
      WriteLn();
      plat::SetLastError(Dir.Error);
      FatalSysError(rtl::Format("Could not search directory path: %s", {Dir.Name}));
    }
  }
}

std::vector<std::string> LeaveOut(const TClosedDirs& Closed, TDirEntryList& List) {
  std::vector<std::string> Names;
  Names.reserve(Closed.size());
  for (const TClosedDir& Dir : Closed) {
    const int Index = List.IndexOfName(Dir.Name);
    if (Index >= 0) {
      List.DeleteEntry(Index);
    }
    Names.push_back(Dir.Name);
  }
  return Names;
}
