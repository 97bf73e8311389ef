// Copying the contents of one open file to another, by the fastest means the
// kernel offers.
#pragma once

#include <sys/types.h>

namespace plat::posix {

// Copies all of From (from its start) to To (empty, at its start); Size is
// From's size when the copy began. Returns 0 or an errno value.
int CopyContents(int From, int To, off_t Size);

} // namespace plat::posix
