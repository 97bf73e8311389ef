// The temporary names under which a copy is put in place, the state of a
// file as a search delivers it, and what becomes of a copy that an
// interrupted process left behind.
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>

namespace plat::win32 {

// The Counter-th temporary name of the process Pid: ".~mv", the process
// number and the counter in lower-case hexadecimal, "-" between them, ".tmp".
std::string CopyTempName(unsigned long Pid, unsigned Counter);
// Whether Name is exactly such a name; Pid is then its process number.
bool IsCopyTempName(std::string_view Name, unsigned long& Pid);
// Whether the leftover at Path of the process Pid is to be removed: removal
// is allowed (plat::SetLeftoverRemoval, ../leftovers.h) and no process of
// that number runs.
bool IsStaleLeftover(unsigned long Pid);

// The state of the file at Path, through a link; false with the system's
// error when it cannot be opened.
bool ReadFileState(const std::string& Path, TFileState& State);
// Removes the file at Path, read-only or not; failures are ignored.
void RemoveQuietly(const std::string& Path);

} // namespace plat::win32
