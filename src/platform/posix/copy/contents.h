// Copying the contents of one open file to another, by the fastest means the
// kernel offers, keeping the holes of a sparse file.
#pragma once

#include <sys/types.h>

namespace plat::posix {

// Copies all of From to To (empty); Size is From's size when the copy
// began, and the copy stops there. Only the parts of From that hold data are
// written; its holes stay holes in To, which ends Size bytes long. Allocated
// is what From's blocks hold when the copy began (st_blocks * 512): a file
// whose blocks cover its size has no holes, and is copied in one piece
// without asking where its data lies. Returns 0 or an errno value.
int CopyContents(int From, int To, off_t Size, off_t Allocated);

// The kernel's own means, which Linux has (contents_linux.cpp); a port without
// them provides versions that always say they are not offered.
//
// A clone of all of From's blocks into To (copy on write), holes included.
// Cloned false (and 0 returned) when the file systems cannot clone these
// files, with nothing written.
int CloneInKernel(int From, int To, bool& Cloned);
// Copies Length bytes at Offset of From to the same offset of To without
// passing them through the process. Copied false (and 0 returned) when the
// kernel offers no such copy for these files, before anything was written.
int CopyRangeInKernel(int From, int To, off_t Offset, off_t Length, bool& Copied);
// Sets aside the room for Size bytes of data in To (empty), ahead of a copy
// that writes them all, where the file system does that cheaply and the
// writes then go faster; the file's size stays as it is. Nothing is written.
// Where that is not so, or the file system refuses, nothing is done: the
// copy finds its room as it writes, and meets any lack of it then.
void ReserveInKernel(int To, off_t Size);

} // namespace plat::posix
