// The directory search as both backends deliver it (listing.cpp): the
// listing order, the mask, the delivery of one entry after the other into a
// TSearchRec, and how a search that delivers nothing ends. A backend opens
// the listing and offers its entries by their place in it (backend.h); its
// TSearchState keeps a TListing, where the delivery stands.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace plat {

using TSearchStatePtr = std::unique_ptr<TSearchState, TSearchStateDeleter>;

// The listing order of the names after "." and "..": name order without
// regard to ASCII case, ties broken by the bytes, so that a listing comes
// out the same on every file system.
bool NameBefore(std::string_view A, std::string_view B);

// What a listing delivers of one entry.
struct TListedEntry {
  std::string_view Name; // held by the search, while it lasts
  bool Listed = true;    // false: passed over (gone since its name was read,
                         // or nothing a listing shows)
  std::uint32_t Attr = 0;
  std::uint32_t Time = 0;
  std::uint32_t Size = 0; // low 32 bits of the size
  std::uint32_t Kept = faSettable;
  TFileState State;
};

// Where the delivery of one search stands, and what its mask passes over.
class TListing {
public:
  // Starts the delivery at the first entry, with AttrMask: an entry with a
  // hidden, system, volume or directory bit that it does not hold is passed
  // over; read-only and archive never are.
  void Start(std::uint32_t AttrMask);
  // Whether the mask admits an entry of the attribute bits Attr.
  bool Admits(std::uint32_t Attr) const { return (Attr & Excluded) == 0; }
  // The place of the next entry to be looked at, which then counts as
  // looked at.
  std::size_t TakeNext() { return Next++; }
  std::size_t NextPlace() const { return Next; }

private:
  std::size_t Next = 0;
  std::uint32_t Excluded = 0;
};

} // namespace plat
