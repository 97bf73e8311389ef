// Directory search: a listing of the entries of one directory whose names
// match a pattern, in name order, with their Windows attributes.

#include "platform/platform.h"
#include "platform/posix/attributes/readattributes.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/base/hostpath.h"
#include "platform/posix/change/trees.h"
#include "platform/posix/copy/leftovers.h"
#include "platform/posix/listing/dirstatus.h"
#include "platform/posix/listing/dirstream.h"
#include "platform/posix/listing/opensearch.h"
#include "platform/posix/listing/readahead.h"
#include "platform/posix/lookup/names.h"
#include "platform/rtl.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

void TSearchStateDeleter::operator()(TSearchState* State) const {
  delete State;
}

namespace {

// Removes the leftovers of interrupted copies whose process has ended, where
// that is allowed. One that cannot be removed stays, unlisted.
void RemoveStaleLeftovers(TSearchState& State) {
  for (const auto& [Name, Pid] : State.Leftovers) {
    if (posix::IsStaleLeftover(State.DirFd.Get(), Name, Pid)) {
      unlinkat(State.DirFd.Get(), Name.c_str(), 0);
    }
  }
  State.Leftovers.clear();
}

// Reads the status of every entry of a listing at once.
void ReadEntries(TSearchState& State) {
  const std::size_t Count = posix::BeginReadingEntries(State);
  for (std::size_t I = 0; I < Count; ++I) {
    posix::ReadEntryAt(State, I);
  }
}

// Delivers the next entry that the mask admits; 0 or an error code.
int Deliver(TSearchState& State, TSearchRec& Rec) {
  while (State.Next < State.Names.size()) {
    const std::string& Name = State.Names[State.Next++];
    posix::TEntryInfo Info;
    if (Name == "." || Name == "..") {
      // Both stand for directories; the listed one's time serves for both.
      if (Name == ".") {
        if (State.DotError != 0) {
          return State.DotError;
        }
      }
      Info.Listed = true;
      Info.Attr = faDirectory;
      Info.Time = State.DotTime;
    } else if (State.ReadAheadDue || !State.Infos.empty()) {
      if (State.ReadAheadDue) {
        ReadEntries(State);
      }
      const std::size_t At = State.Next - 1;
      if (State.Errors[At] != 0) {
        return State.Errors[At];
      }
      Info = State.Infos[At];
    } else {
      const int Error =
          posix::ReadEntry(State.DirFd.Get(), State.HostDir, Name.c_str(), Info, State.ReadOnly);
      if (Error != 0) {
        return Error;
      }
    }
    if (!Info.Listed || (Info.Attr & State.Excluded) != 0) {
      continue;
    }
    Rec.Name = Name;
    Rec.Attr = Info.Attr;
    Rec.Time = Info.Time;
    Rec.Size = Info.Size;
    Rec.Kept = Info.Kept;
    Rec.FileState = Info.State;
    return 0;
  }
  return ErrorNoMoreFiles;
}

int Fail(int Code) {
  SetLastError(Code);
  return Code;
}

} // namespace

int FindFirst(const std::string& Path, std::uint32_t AttrMask, TSearchRec& Rec) {
  Rec.State.reset();
  // A listing read ahead of this search is handed over as it was read.
  posix::TSearchStatePtr State;
  int Error = 0;
  if (!posix::TakeReadAhead(Path, AttrMask, State, Error)) {
    State.reset(new TSearchState);
    Error = posix::PrepareSearch(Path, AttrMask, *State);
  }
  if (Error != 0) {
    return Fail(Error);
  }
  RemoveStaleLeftovers(*State);
  posix::NoteListed(State->HostDir, State->DirFd.Get());
  Error = Deliver(*State, Rec);
  if (Error != 0) {
    // Nothing to deliver: the search ends here.
    return Fail(Error == ErrorNoMoreFiles && State->Names.empty() ? ErrorFileNotFound : Error);
  }
  Rec.State = std::move(State);
  return 0;
}

int FindNext(TSearchRec& Rec) {
  if (!Rec.State) {
    return Fail(ErrorNoMoreFiles);
  }
  const int Error = Deliver(*Rec.State, Rec);
  if (Error != 0) {
    return Fail(Error);
  }
  return 0;
}

void FindClose(TSearchRec& Rec) {
  Rec.State.reset();
}

int ListTreeAhead(const std::string& SearchPath, std::uint32_t AttrMask, std::string_view Skipped) {
  return posix::StartWalk(SearchPath, AttrMask, Skipped);
}

void EndListingAhead(int Ticket) {
  posix::EndWalk(Ticket);
}

void SetLeftoverRemoval(bool Remove) {
  posix::AllowLeftoverRemoval(Remove);
}

} // namespace plat
