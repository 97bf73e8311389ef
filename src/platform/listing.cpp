// FindFirst, FindNext and FindClose for both backends: each entry that a
// backend's listing offers, in its order, is delivered when the search's mask
// admits it and passed over when not; an entry the backend cannot read ends
// the listing with its error, and a listing that held no names at all found
// nothing.

#include "platform/listing.h"

#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/rtl.h"

#include <utility>

namespace plat {

bool NameBefore(std::string_view A, std::string_view B) {
  const int Folded = rtl::CompareTextAscii(A, B);
  return Folded != 0 ? Folded < 0 : A < B;
}

void TListing::Start(std::uint32_t AttrMask) {
  Next = 0;
  Excluded = ~AttrMask & (faHidden | faSysFile | faVolumeID | faDirectory);
}

namespace {

// Delivers the next entry that the mask admits; 0 or an error code.
int Deliver(TSearchState& State, TSearchRec& Rec) {
  TListing& Listing = backend::ListingOf(State);
  const std::size_t Count = backend::EntryCount(State);
  while (Listing.NextPlace() < Count) {
    const std::size_t At = Listing.TakeNext();
    TListedEntry Entry;
    const int Error = backend::EntryAt(State, At, Entry);
    if (Error != 0) {
      return Error;
    }
    if (!Entry.Listed || !Listing.Admits(Entry.Attr)) {
      continue;
    }
    Rec.Name = Entry.Name;
    Rec.Attr = Entry.Attr;
    Rec.Time = Entry.Time;
    Rec.Size = Entry.Size;
    Rec.Kept = Entry.Kept;
    Rec.FileState = Entry.State;
    return 0;
  }
  return ErrorNoMoreFiles;
}

} // namespace

int FindFirst(const std::string& Path, std::uint32_t AttrMask, TSearchRec& Rec) {
  Rec.State.reset();
  TSearchStatePtr State;
  const int Error = backend::OpenSearch(Path, AttrMask, State);
  if (Error != 0) {
    return FailCode(Error);
  }
  const int Code = Deliver(*State, Rec);
  if (Code != 0) {
    // Nothing to deliver: the search ends here.
    const bool NoNames = backend::EntryCount(*State) == 0;
    return FailCode(Code == ErrorNoMoreFiles && NoNames ? ErrorFileNotFound : Code);
  }
  Rec.State = std::move(State);
  return 0;
}

int FindNext(TSearchRec& Rec) {
  if (!Rec.State) {
    return FailCode(ErrorNoMoreFiles);
  }
  const int Code = Deliver(*Rec.State, Rec);
  return Code == 0 ? 0 : FailCode(Code);
}

void FindClose(TSearchRec& Rec) {
  Rec.State.reset();
}

} // namespace plat
