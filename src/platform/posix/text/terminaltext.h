// Console bytes as a terminal that reads UTF-8 shows them as a console in
// code page 437 would. The program writes names as the file system keeps
// them (UTF-8 on a usual Linux system) and its own frame and rule lines as
// bytes of code page 437; the terminal gets the names as they are and the
// code page's characters in UTF-8.
//
// The bytes are judged by runs: a run of bytes from 0x80 up (between two
// ASCII bytes) that is valid UTF-8 as a whole goes out unchanged, and every
// byte of any other run is read as code page 437. A whole run, not each
// sequence in it, decides, because the frame's bytes hold pairs that are
// valid UTF-8 on their own (0xCD 0xBB before the top right corner).
#pragma once

#include <string>
#include <string_view>

namespace plat::posix {

struct TTerminalText {
  // A run that the last write ended with: the next write may go on with it.
  std::string Held;
};

// The text for the terminal for Data, written after everything State has
// seen so far; a run at the end of Data stays in State for the next call.
std::string TerminalText(TTerminalText& State, std::string_view Data);
// The text for the run that State still holds, at the end of the output.
std::string FinishTerminalText(TTerminalText& State);

// Whether Run (bytes from 0x80 up) is a series of complete, well-formed
// UTF-8 sequences: no overlong form, no surrogate, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view Run);

} // namespace plat::posix
