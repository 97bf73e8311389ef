// The name by which the system lets a path reach the very file an open
// descriptor is on, whatever has become of the name it was opened by. Linux
// has one under /proc/self/fd (fdpath_linux.cpp); a port provides its own.
#pragma once

#include <string>

namespace plat::posix {

std::string FdPath(int Fd);

} // namespace plat::posix
