// What each backend provides to the platform's common code (not to the
// program, which uses platform.h only).
#pragma once

#include <string_view>

namespace plat::backend {

// Writes all of Data to standard output; false (with the last error set) when
// the system refuses.
bool WriteStdout(std::string_view Data);
// Whether standard output is a terminal (a console).
bool StdoutIsTerminal();
// Closes standard output; failures are ignored.
void CloseStdout();

} // namespace plat::backend
