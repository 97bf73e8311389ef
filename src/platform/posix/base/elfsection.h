// Finds a named section in an ELF file: where the POSIX backend keeps a
// program file's version block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat::posix {

// Reads up to MaxBytes of the section called Name out of the ELF file at
// HostPath into Data. Returns 0 on success, with Found telling whether the
// file has such a section; otherwise an errno value (ENOEXEC for a file that
// is not a well-formed ELF file).
int ReadElfSection(const std::string& HostPath, std::string_view Name, std::size_t MaxBytes,
                   std::vector<unsigned char>& Data, bool& Found);

} // namespace plat::posix
