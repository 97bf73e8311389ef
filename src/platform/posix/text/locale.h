// The language the process's messages are in, as Windows numbers languages
// (0x0409 English, United States), told by the locale environment.
#pragma once

#include <cstdint>

namespace plat::posix {

// The language of the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty ("language[_territory][.codeset][@modifier]"); a territory not
// known gives the language's default, an unknown or unset locale 0x0409.
std::uint16_t LanguageOfMessages();

} // namespace plat::posix
