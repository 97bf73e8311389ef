// One open directory search: the names it delivers, read when it is opened,
// and their entries, read at once or at the first entry that needs them. The
// common delivery (../listing.h) hands them out.
#pragma once

#include "platform/listing.h"
#include "platform/platform.h"
#include "platform/posix/attributes/readattributes.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/change/mounts.h"
#include "platform/tempname.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

struct TSearchState {
  posix::TFd DirFd;
  std::string HostDir;
  std::vector<std::string> Names; // what is left to deliver, in order
  // Their entries, read ahead of delivery (all of them, or none), at the
  // first entry past "." and "..": a search that only proves a directory is
  // there reads none.
  bool ReadAheadDue = false;
  std::vector<posix::TEntryInfo> Infos;
  std::vector<int> Errors;
  TListing Listing; // where the delivery stands, and what the mask passes over
  int DotError = 0; // of the read of the listed directory's own time
  std::uint32_t DotTime = 0;
  bool ReadOnly = false;   // the directory lies on a file system mounted read-only
  bool MountKnown = false; // Mount was told with the directory's own time
  posix::TMount Mount;
  // The program's own temporary files the listing passed over, to be
  // settled (where that is allowed and their makers have ended) once the
  // search is handed out.
  std::vector<std::pair<std::string, TTempName>> Leftovers;
};

} // namespace plat

namespace plat::posix {

using plat::TSearchStatePtr;

// Opens the search of Path (a directory part and a pattern) as FindFirst
// does, without delivering anything, changing anything or noting the
// directory: the names it is to deliver, and the directory's own time; the
// entries are read later. Returns 0 or the error code FindFirst reports.
// Safe to call on any thread.
int PrepareSearch(const std::string& Path, std::uint32_t AttrMask, TSearchState& State);

// Readies a prepared search for its entries to be read ahead of delivery;
// how many there are to read (0 when that is not due). ReadEntryAt then
// reads each, on any thread, each index on one thread only.
std::size_t BeginReadingEntries(TSearchState& State);
void ReadEntryAt(TSearchState& State, std::size_t Index);

// Whether the entry at Index of a search read in full is delivered as a
// directory that a walk descends into (not a link), and the names before it
// were all read; stops being true past the first entry that failed.
bool DeliversDirectoryAt(const TSearchState& State, std::size_t Index, bool& Stop);

} // namespace plat::posix
