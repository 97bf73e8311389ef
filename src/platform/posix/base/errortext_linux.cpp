// The message texts of the GNU C library, which Linux systems use: its
// strerror_r returns the text, which may or may not be in the buffer given,
// and says "Unknown error ..." for a code it has no text for.

#include "platform/posix/base/errortext.h"

#include <cstring>

namespace plat::posix {

std::string SystemErrorText(int Code) {
  char Buffer[256];
  const char* Text = strerror_r(Code, Buffer, sizeof Buffer);
  if (Text == nullptr || std::strncmp(Text, "Unknown error", 13) == 0) {
    return {};
  }
  return Text;
}

} // namespace plat::posix
