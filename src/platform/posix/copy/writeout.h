// New files written out to the disk together.
//
// A copy that takes another file's place must have its contents on the disk
// before it takes the name. Written out one by one (fdatasync), each costs a
// commit of the file system's journal and a flush of the disk, which many
// helpers cannot share out: the disk makes them one after the other. On a
// journaling file system of this machine's kernel (filesystems.h), one
// writing out of the whole file system (WriteOutFileSystem) puts every file
// on the disk whose contents were complete before it began, for the cost of
// one.
//
// So a copy filled ahead of its turn takes a mark when its contents are
// complete (MarkFilled), and the helper that filled it has the device
// written out unless a writing out is under way, which then makes one more
// once it ends (WriteOutAhead): the writings out follow one another on the
// helpers while copies are filled. Its turn asks whether a writing out
// since covers the mark (WrittenOut), waits for the one under way, and
// makes one itself when none does. Where the writing out fails, the copy is
// written out on its own, which tells its own error.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace plat::posix {

// The mark of contents complete now: every write made before this call is
// covered by a writing out that begins after it. On any thread.
std::uint64_t MarkFilled();

// On a helper, once a file on Device is marked: writes the device out
// through Fd, a descriptor open on a file of it, and again for as long as
// more marks were taken meanwhile, unless a writing out of it is under way
// (one a helper makes then makes one more; a turn's leaves the marks taken
// meanwhile to their own turns). Failures are left to the turns.
void WriteOutAhead(int Fd, dev_t Device);

// Whether the contents of a file on Device marked Mark are on the disk: at
// once when a writing out of that device since covers them, or the one
// under way does, else after one made now through Fd, a descriptor open on
// a file of that device. Returns 0 once they are, or the errno value of a
// writing out that failed.
int WrittenOut(int Fd, dev_t Device, std::uint64_t Mark);

// Writes out every file of the file system that Fd is open on, as the
// kernel's sync of one file system does. Returns 0 or an errno value.
// Where the system has no such call, ENOSYS.
int WriteOutFileSystem(int Fd);

} // namespace plat::posix
