// Where the running program's own file is.
#pragma once

#include <string>

namespace plat::posix {

// The host path of the running program file. Returns 0 or an errno value.
// Each system tells it its own way; Linux through /proc (exepath_linux.cpp).
int ExecutablePath(std::string& HostPath);

} // namespace plat::posix
