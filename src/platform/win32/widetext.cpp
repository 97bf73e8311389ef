/*
 * Converts whole texts between UTF-8 and UTF-16 with two system calls each: the first measures the
 * result, the second fills a string resized to that measure. The flag the public functions pass
 * down decides whether malformed input fails or is replaced.
 */
#include "platform/win32/widetext.h"

#include "platform/win32/win32.h"

#include <windows.h>

namespace plat::win32 {

namespace {

bool Widen(std::string_view Text, std::wstring& Wide, DWORD Flags) {
  Wide.clear();
  // The system call reports a length of 0 as an error, so an empty text has to succeed here.
  if (Text.empty()) {
    return true;
  }
  const int Size = static_cast<int>(Text.size());
  const int Length = MultiByteToWideChar(CP_UTF8, Flags, Text.data(), Size, nullptr, 0);
  if (Length <= 0) {
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  }
  Wide.resize(static_cast<std::size_t>(Length));
  MultiByteToWideChar(CP_UTF8, Flags, Text.data(), Size, Wide.data(), Length);
  return true;
}

bool Narrow(std::wstring_view Wide, std::string& Text, DWORD Flags) {
  Text.clear();
  if (Wide.empty()) {
    return true;
  }
  const int Size = static_cast<int>(Wide.size());
  // The given length covers no terminating zero, so the count has none either: the single unit
  // U+20AC gives 3.
  const int Length =
      WideCharToMultiByte(CP_UTF8, Flags, Wide.data(), Size, nullptr, 0, nullptr, nullptr);
  if (Length <= 0) {
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  }
  Text.resize(static_cast<std::size_t>(Length));
  WideCharToMultiByte(CP_UTF8, Flags, Wide.data(), Size, Text.data(), Length, nullptr, nullptr);
  return true;
}

} // namespace

bool ToWide(std::string_view Text, std::wstring& Wide) {
  return Widen(Text, Wide, MB_ERR_INVALID_CHARS);
}

bool ToUtf8(std::wstring_view Wide, std::string& Text) {
  return Narrow(Wide, Text, WC_ERR_INVALID_CHARS);
}

std::string Utf8Of(std::wstring_view Wide) {
  std::string Text;
  Narrow(Wide, Text, 0);
  return Text;
}

} // namespace plat::win32
