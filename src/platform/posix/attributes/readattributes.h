// Reading a host entry as a listing shows it: its attribute bits, the bits it
// can hold, its packed last-write time, its size and its state. Entries are
// read on several threads at once (readahead.h).
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace plat::posix {

struct TEntryInfo {
  bool Listed = false; // false: not shown to the program (a special file, a dangling link)
  std::uint32_t Attr = 0;
  std::uint32_t Time = 0;
  std::uint32_t Size = 0;
  std::uint32_t Kept = faSettable; // the bits the entry can hold (TSearchRec::Kept)
  TFileState State{};              // of a file; of a directory, its Id alone
};

// Whether the open entry Fd lies on a file system mounted read-only.
bool OnReadOnlyMount(int Fd);

// Reads the entry Name of the open directory DirFd (whose host path is
// HostDir; ReadOnly: it lies on a file system mounted read-only, whose files
// read without the archive bit unless a stored text says otherwise, as files
// on a disc do; so do files this process may not write, unwritable.h).
// Returns 0, or an errno value when the entry cannot be read; an entry that
// has vanished meanwhile is reported as not listed.
int ReadEntry(int DirFd, const std::string& HostDir, const char* Name, TEntryInfo& Info,
              bool ReadOnly = false);

} // namespace plat::posix
