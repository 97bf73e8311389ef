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
  // For a file, its state as the scan found it: the whole size, and what a
  // change made to it after the scan would show in.
  plat::TFileState FileState{};
};

// The characters of Path after its first RootLength characters.
std::string RelativeName(const std::string& Path, std::size_t RootLength);
