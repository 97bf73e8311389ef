// Control bytes in what a terminal is to show. A name may hold any byte but
// the separators, and a control byte of a name that reached a terminal as
// it is would act there: erase the line it stands on, move the cursor,
// retitle the window. On a terminal each is shown instead as a slash, an
// "x" and its value in two upper-case hexadecimal digits ("/x1B" for the
// escape character). No name holds a slash, and no path the program shows
// does (it writes them with backslashes), so the form cannot be taken for
// part of a real name. Output that is not a terminal gets every byte as it
// is.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Appends the shown form of Byte ("/x1B").
void AppendEscaped(std::string& Out, unsigned char Byte);

// Appends Text as a terminal is to get it: every byte below 0x20 and 0x7F
// in its shown form, but for a carriage return followed by a line feed,
// which is how the program ends its lines. A text never ends between the
// two: the program writes its line ends whole.
void AppendForTerminal(std::string& Out, std::string_view Text);

} // namespace plat
