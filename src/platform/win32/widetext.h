// The program's texts are UTF-8; the system's calls take and give UTF-16.
// Every text crosses between the two here, exactly or not at all: UTF-8
// never holds an ASCII byte inside a character, so the program splits paths
// at the backslash and folds ASCII letters without regard to the system's
// code page.
#pragma once

#include <string>
#include <string_view>

namespace plat::win32 {

// Text as the system's calls take it; false, with ERROR_NO_UNICODE_TRANSLATION
// as the last error, for bytes that are no UTF-8.
bool ToWide(std::string_view Text, std::wstring& Wide);
// Text as the program holds it; false, with ERROR_NO_UNICODE_TRANSLATION as
// the last error, for a half of a surrogate pair without its other half,
// which UTF-8 cannot hold.
bool ToUtf8(std::wstring_view Wide, std::string& Text);
// The same for a text that must come across whatever it holds (a message,
// the command line): what UTF-8 cannot hold becomes U+FFFD.
std::string Utf8Of(std::wstring_view Wide);

} // namespace plat::win32
