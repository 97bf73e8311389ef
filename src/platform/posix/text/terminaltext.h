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
//
// A name's controls never act on the terminal: those below 0x20 the common
// console shows escaped already (controlbytes.h), and those of the second
// set, U+0080 to U+009F in UTF-8 (0xC2 and a byte below 0xA0), are shown so
// here. A terminal that does not read UTF-8 gets the bytes as written, but
// for those from 0x80 to 0x9F: the controls of the second set in the ISO 8859
// character sets, and where the terminal reads UTF-8 all the same, what
// would complete such a control.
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

// The text for a terminal that does not read UTF-8 for Data: the bytes as
// written, those from 0x80 to 0x9F shown escaped.
std::string EightBitTerminalText(std::string_view Data);

// Whether Run (bytes from 0x80 up) is a series of complete, well-formed
// UTF-8 sequences: no overlong form, no surrogate, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view Run);

} // namespace plat::posix
