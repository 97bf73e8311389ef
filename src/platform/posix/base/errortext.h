// The system's own message texts.
#pragma once

#include <string>

namespace plat::posix {

// The system's text for the errno value Code, as the system gives it; empty
// when it has none for the code. The C library's strerror_r comes in two
// forms: the GNU one (errortext_linux.cpp) and the one POSIX describes.
std::string SystemErrorText(int Code);

} // namespace plat::posix
