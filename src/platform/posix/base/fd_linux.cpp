/*
 * Supplies the Linux value of the flag for path-only opens.
 */
#include "platform/posix/base/fd.h"

#include <fcntl.h>

namespace plat::posix {

const int OpenPathOnly = O_PATH;

} // namespace plat::posix
