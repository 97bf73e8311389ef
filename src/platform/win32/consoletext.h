// The program's console bytes as a Windows user reads them. The program
// writes names as it holds them (UTF-8) and its own frame and rule lines as
// bytes of code page 437, the console's usual code page.
//
// The bytes are judged by runs: a run of bytes from 0x80 up (between two
// ASCII bytes) that is UTF-8 as a whole is text of a name; any other run is
// bytes of code page 437. A whole run, not each sequence in it, decides,
// because the frame's bytes hold pairs that are UTF-8 on their own (0xCD
// 0xBB before the top right corner).
//
// - A console gets UTF-16 for its wide call: a name's characters as they
//   are, every other byte as the character code page 437 shows for it.
// - Output redirected to a file or a pipe gets bytes in the system's ANSI
//   code page: a name's characters in that code page (one it cannot hold as
//   its substitute character), every other byte as written, so that what
//   the program wrote when it held its texts in that code page is written
//   byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace plat::win32 {

struct TConsoleText {
  // A run that the last write ended with: the next write may go on with it.
  std::string Held;
};

// The text for a console for Data, written after everything State has seen
// so far; a run at the end of Data stays in State for the next call, unless
// Last (nothing follows).
std::wstring ConsoleChars(TConsoleText& State, std::string_view Data, bool Last = false);
// The same as bytes of the ANSI code page CodePage (0: the system's), for
// redirected output.
std::string RedirectedBytes(TConsoleText& State, std::string_view Data, bool Last = false,
                            unsigned CodePage = 0);

} // namespace plat::win32
