// The manual page of the program, made from the plain-text manual: the
// title line ("MORVEL: Directory Tree File Synchroniser", underlined with
// "=") gives the NAME section, the text before the first heading the
// DESCRIPTION, and each heading underlined with "-" a section of its own.
// A paragraph of lines that all start in the first column, and a simple
// list of items opened by "- " and continued two spaces in, are filled by
// the formatter; any other paragraph (nested lists, indented examples)
// keeps its lines and their indentation as written.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The page in the man(7) macros, section 1, for Version.
std::string ManPage(std::string_view Manual, std::string_view Version);

} // namespace tools
