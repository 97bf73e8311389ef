// Copying the contents of one open file to another, by the fastest means the
// kernel offers.
#pragma once

#include <sys/types.h>

namespace plat::posix {

// Copies all of From (from its start) to To (empty, at its start); Size is
// From's size when the copy began. Returns 0 or an errno value.
int CopyContents(int From, int To, off_t Size);

// The kernel's own means, which Linux has (copy_linux.cpp): a clone of the
// blocks or a copy that never passes through the process. Copies From to To
// as CopyContents does, stopping at Size; Copied false (and 0 returned) when
// the kernel offers no such means for these files, before anything was
// written. A port without any provides one that always says so.
int CopyInKernel(int From, int To, off_t Size, bool& Copied);

} // namespace plat::posix
