// Lets a death test see what the code under test writes to standard output.
#pragma once

namespace fx {

// From now on, standard output of this process goes where standard error
// goes, so that a death test can match the program's messages.
void StdoutToStderr();

// A line end that the code under test writes (CR LF), as a death test's
// pattern sees it: the test framework reads what the child wrote as text,
// which on Windows turns CR LF into LF.
#ifdef _WIN32
inline constexpr const char* CapturedLineEnd = "\n";
#else
inline constexpr const char* CapturedLineEnd = "\r\n";
#endif

} // namespace fx
