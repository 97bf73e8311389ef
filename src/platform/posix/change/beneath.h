// Opening a directory below another one without following any link on the
// way: the means by which every change stays inside the tree it is made in,
// whatever another program does to that tree meanwhile.
#pragma once

#include "platform/posix/base/fd.h"

#include <string>

namespace plat::posix {

// Opens (O_PATH) the directory Relative ("a/b"; empty for Base itself) below
// the open directory Base. Every component must be a real directory: a link
// fails with ELOOP, a file with ENOTDIR, a missing one with ENOENT, and ".."
// with EXDEV. Returns 0 or an errno value.
int OpenBeneath(int Base, const std::string& Relative, TFd& Dir);

// The same, component by component: the way OpenBeneath goes where the
// kernel offers no call that resolves a whole path under those rules.
int WalkBeneath(int Base, const std::string& Relative, TFd& Dir);

// The kernel's own means, which Linux has (beneath_linux.cpp): one call that
// resolves the whole of Relative under those rules. Returns as OpenBeneath;
// 0 with Offered false, and nothing opened, where the kernel offers no such
// call. A port without one provides one that always says so.
int OpenBeneathInKernel(int Base, const std::string& Relative, TFd& Dir, bool& Offered);

} // namespace plat::posix
