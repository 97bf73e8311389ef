// How many cores the process may run on: what sizes its helper threads.
#pragma once

namespace plat::posix {

// The number of cores this process may run on (at least 1).
unsigned UsableCores();

} // namespace plat::posix
