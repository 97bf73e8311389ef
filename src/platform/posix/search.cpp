// Directory search: the POSIX listing of one directory, whose entries the
// common delivery (../listing.cpp) hands out one after the other. The names
// are read when the search is opened, their entries at the first entry past
// "." and ".." (or ahead of the search, on the helper threads).

#include "platform/backend.h"
#include "platform/leftovers.h"
#include "platform/listing.h"
#include "platform/platform.h"
#include "platform/posix/attributes/readattributes.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/change/trees.h"
#include "platform/posix/copy/leftovers.h"
#include "platform/posix/copy/renamenotes.h"
#include "platform/posix/listing/opensearch.h"
#include "platform/posix/listing/readahead.h"

#include <algorithm>
#include <string_view>
#include <unistd.h>

namespace plat {

void TSearchStateDeleter::operator()(TSearchState* State) const {
  delete State;
}

namespace {

// Reads the entry Name of a listing whose entries were read ahead once more,
// after a change made to it before its delivery.
void ReadAgain(TSearchState& State, const std::string& Name) {
  if (Name.empty() || State.Infos.empty()) {
    return;
  }
  const auto At = std::find(State.Names.begin(), State.Names.end(), Name);
  if (At != State.Names.end()) {
    posix::ReadEntryAt(State, static_cast<std::size_t>(At - State.Names.begin()));
  }
}

// Settles what ended processes left of the program's temporary files, where
// that is allowed: notes first (renamenotes.h), since the file a note tells
// of having been renamed may be a copy, which goes next. One whose maker
// cannot be shown to have ended stays, unlisted.
void SettleLeftovers(TSearchState& State) {
  if (LeftoverRemovalAllowed()) {
    for (const TTempKind Kind : {TTempKind::tkRenameNote, TTempKind::tkCopy}) {
      for (const auto& [Name, Parsed] : State.Leftovers) {
        if (Parsed.Kind != Kind) {
          continue;
        }
        if (Kind == TTempKind::tkRenameNote) {
          const std::string Changed = posix::SettleNote(State.DirFd.Get(), Name, Parsed);
          ReadAgain(State, Changed);
        } else {
          posix::RemoveLeftBehind(State.DirFd.Get(), Name, Parsed);
        }
      }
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

TListedEntry Delivered(std::string_view Name, const posix::TEntryInfo& Info) {
  return {.Name = Name,
          .Listed = Info.Listed,
          .Attr = Info.Attr,
          .Time = Info.Time,
          .Size = Info.Size,
          .Kept = Info.Kept,
          .State = Info.State};
}

} // namespace

namespace backend {

int OpenSearch(const std::string& Path, std::uint32_t AttrMask, TSearchStatePtr& State) {
  // A listing read ahead of this search is handed over as it was read.
  int Error = 0;
  if (!posix::TakeReadAhead(Path, AttrMask, State, Error)) {
    State.reset(new TSearchState);
    Error = posix::PrepareSearch(Path, AttrMask, *State);
  }
  if (Error != 0) {
    return Error;
  }
  SettleLeftovers(*State);
  const std::string_view Pattern = std::string_view(Path).substr(Path.rfind('\\') + 1);
  posix::NoteListed(State->HostDir, State->DirFd.Get(),
                    Pattern.find_first_of("*?") != std::string_view::npos,
                    State->MountKnown ? &State->Mount : nullptr);
  return 0;
}

TListing& ListingOf(TSearchState& State) {
  return State.Listing;
}

std::size_t EntryCount(const TSearchState& State) {
  return State.Names.size();
}

int EntryAt(TSearchState& State, std::size_t At, TListedEntry& Entry) {
  const std::string& Name = State.Names[At];
  if (Name == "." || Name == "..") {
    // Both stand for directories; the listed one's time serves for both.
    if (Name == "." && State.DotError != 0) {
      return State.DotError;
    }
    Entry.Name = Name;
    Entry.Attr = faDirectory;
    Entry.Time = State.DotTime;
    return 0;
  }
  if (State.ReadAheadDue) {
    ReadEntries(State);
  }
  if (!State.Infos.empty()) {
    Entry = Delivered(Name, State.Infos[At]);
    return State.Errors[At];
  }
  // The one entry of a name without wildcards.
  posix::TEntryInfo Info;
  const int Error =
      posix::ReadEntry(State.DirFd.Get(), State.HostDir, Name.c_str(), Info, State.ReadOnly);
  Entry = Delivered(Name, Info);
  return Error;
}

} // namespace backend

TListingAhead ListTreeAhead(const std::string& SearchPath, std::uint32_t AttrMask,
                            std::string_view Skipped) {
  return TListingAhead(posix::StartWalk(SearchPath, AttrMask, Skipped));
}

void backend::EndListingAhead(int Ticket) noexcept {
  posix::EndWalk(Ticket);
}

} // namespace plat
