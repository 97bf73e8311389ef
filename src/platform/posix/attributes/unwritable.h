// Whether this process may not write a file at all, where its attribute bits
// are the owner's write permission and the stored text (attributes.h): its
// owner and the superuser may always change them (making the file writable
// first where they must), anyone else only where the file may be written.
// A file that may not be written is shown, and written, as one on a file
// system mounted read-only is: nothing there waits to be archived, and a
// write that finds it already as asked leaves it as it is and succeeds.
#pragma once

#include <sys/stat.h>

namespace plat::posix {

// The regular file Name of the open directory Dir, whose status is St.
bool MayNotWrite(int Dir, const char* Name, const struct stat& St);
// The regular file open on Fd (O_PATH will do), whose status is St.
bool MayNotWriteOpen(int Fd, const struct stat& St);

} // namespace plat::posix
