// Copying the contents of one open file to another, by the fastest means the
// kernel offers.
#pragma once

namespace plat::posix {

// Copies all of From (from its start) to To (empty, at its start). Returns 0
// or an errno value.
int CopyContents(int From, int To);

} // namespace plat::posix
