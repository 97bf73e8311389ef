// One scanned file or directory.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>

struct TDirEntry {
  std::string Name;       // full path; a directory's has no trailing backslash
  std::uint32_t Attr = 0; // attribute bits; 0x10 marks a directory
  std::uint32_t Time = 0; // last write, local time, packed DOS date-time
  std::uint32_t Size = 0; // low 32 bits of the size
  // The bits among read-only, hidden, system and archive that the entry can
  // hold (plat::TSearchRec::Kept).
  std::uint32_t Kept = plat::faSettable;
  // For a file, its state as the scan found it: the whole size, and what a
  // change made to it after the scan would show in.
  plat::TFileState FileState{};
};

// Kept sits in what would be padding before FileState: an entry costs no more
// than its name, four words and its state.
static_assert(sizeof(TDirEntry) == sizeof(std::string) + 16 + sizeof(plat::TFileState));

// The characters of Path after its first RootLength characters.
std::string RelativeName(const std::string& Path, std::size_t RootLength);
