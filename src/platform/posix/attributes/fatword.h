// The attribute byte of a FAT directory entry, as the kernel's msdos and
// vfat drivers show it: through two requests on a descriptor open on the
// entry, which read and write the Windows attribute bits themselves. Each
// call returns 0 or an errno value.
#pragma once

#include <cstdint>

namespace plat::posix {

int GetFatWord(int Fd, std::uint32_t& Word);
int SetFatWord(int Fd, std::uint32_t Word);

} // namespace plat::posix
