// The characters of code page 437, the code page of the console the
// program's own texts (the banner's frame, the rule lines) are written for.
#pragma once

namespace plat::posix {

// The Unicode character that code page 437 shows for a byte from 0x80 to
// 0xFF.
char32_t Cp437Char(unsigned char Byte);

} // namespace plat::posix
