// The manual page of the program, made from the plain-text manual: the
// title line ("MORVEL: Directory Tree File Synchroniser", underlined with
// "=") gives the NAME section; an indented line of its own before the first
// heading that starts with the program's name gives the SYNOPSIS; the rest
// of the text before the first heading is the DESCRIPTION, and each heading
// underlined with "-" is a section of its own (OPTIONS, EXIT STATUS,
// EXAMPLES, SEE ALSO, ...). Paragraphs are filled by the formatter, and so
// are the items of lists, told by their indentation: an item opened by "- ",
// by a number ("1. ") or by a tag (a word, then the text at the column where
// the item's next line goes on with it, or after two blanks), which goes on
// while the lines are indented to its text; lines indented further inside
// an item that open items are a list within it. Any other lines indented
// further than the text around them keep their lines and their indentation
// as written.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The page in the man(7) macros, section 1, for Version.
std::string ManPage(std::string_view Manual, std::string_view Version);

} // namespace tools
