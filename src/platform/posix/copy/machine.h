// The number of this machine that the program's temporary names carry
// (../../tempname.h), so that a later run can tell one made here, by a
// process that has ended if it ran before the machine last started, from
// one of another machine on a share. Linux takes it from the machine's
// identity of its installation (machine_linux.cpp); a port provides one that
// answers 0 where it has none.
#pragma once

#include <cstdint>

namespace plat::posix {

// Not 0; 0 where this machine has no identity to read.
std::uint32_t ThisMachine();

} // namespace plat::posix
