// The temporary names under which a copy is put in place, and what becomes of
// one that an interrupted process left behind.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat::posix {

// The Counter-th temporary name of the process Pid: ".~mv", the process
// number and the counter in lower-case hexadecimal, "-" between them, ".tmp".
std::string CopyTempName(pid_t Pid, unsigned Counter);
// Whether Name is exactly such a name; Pid is then its process number.
bool IsCopyTempName(std::string_view Name, pid_t& Pid);

// Whether the leftover Name, found in the directory open on DirFd, is to be
// removed: removal is allowed (plat::SetLeftoverRemoval, ../../leftovers.h),
// it is a regular file, and no process of its number is running.
bool IsStaleLeftover(int DirFd, const std::string& Name, pid_t Pid);

} // namespace plat::posix
