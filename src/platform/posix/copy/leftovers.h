// The program's own temporary files in a tree (../../tempname.h) on POSIX:
// held while their maker lives, and told apart, once it has ended, from
// those still in use.
//
// A temporary file is held by a lock on its open file (flock) from before
// it has its name, or from the moment it is made under it, until it goes or
// is put in place; the lock ends with its process, however that ends, and is
// seen by every process of this system, in any process namespace. A listing
// takes a temporary file whose lock it can take for left behind only where
// a held lock would have shown: on a file system that no other machine can
// have mounted at the same time, or when the file was made on this machine
// (by a process of this start or of an earlier one, which has ended). On a
// network share, another machine's temporary files stay, never listed, for
// a run of that machine to remove.
#pragma once

#include "platform/posix/base/fd.h"
#include "platform/tempname.h"

#include <string>
#include <sys/types.h>

namespace plat::posix {

// The temporary name of kind Kind with the counter Counter, for this process
// on this machine.
std::string OwnTempName(TTempKind Kind, unsigned Counter);
// The counter of the next temporary name this process tries, of any kind:
// one count for the whole process, so that names tried on several threads
// at once, in one directory, never meet.
unsigned NextTempCounter();

// Holds the file open on Fd: 0, or an errno value (EWOULDBLOCK: another
// process holds it, for it is taking the file for left behind). Where the
// file system takes no locks, nothing is held and 0 is returned: no listing
// can take such a file for left behind either.
int Hold(const TFd& Fd);

// The hold goes with the last descriptor of the file. A file put in place
// keeps it until then, which does no harm: only temporary names are ever
// looked at for holds, and letting go sooner would cost a call.

// Makes a new temporary file of kind Kind in the open directory Dir, empty,
// open for writing (Fd) with the permissions Mode and held, under a name
// (Name) that nothing had. Returns 0 or an errno value.
int MakeHeldTemp(int Dir, TTempKind Kind, std::string& Name, TFd& Fd, mode_t Mode = 0600);

// Whether the temporary file Name of the open directory Dir, whose name
// tells Parsed, was left by a maker that has ended: it is a regular file
// this process can open, its lock is free, and a lock held would have shown
// (see above). Then Held is open on it and holds it, so that nobody else
// takes it up meanwhile.
bool LeftBehind(int Dir, const std::string& Name, const TTempName& Parsed, TFd& Held);

// Removes the temporary copy Name of the open directory Dir when it was left
// behind; one that cannot be removed stays.
void RemoveLeftBehind(int Dir, const std::string& Name, const TTempName& Parsed);

} // namespace plat::posix
