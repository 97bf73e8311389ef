/*
 * Points descriptor 1 at standard error's target with dup2, so output that bypasses stdio follows
 * too.
 */
#include "support/redirect.h"

#include <unistd.h>

namespace fx {

void StdoutToStderr() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

} // namespace fx
