// What a terminal gets for the control bytes of a text, on either backend
// (a Windows console gets no more than this).
#include "platform/controlbytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ForTerminal(const std::string& Text) {
  std::string Out;
  plat::AppendForTerminal(Out, Text);
  return Out;
}

TEST(ControlBytes, EachControlIsShownEscapedButTheLineEnd) {
  const struct {
    const char* What;
    std::string Text;
    std::string Shown;
  } Cases[] = {
      {"the program's line ends", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"a carriage return alone, and one that a name ends with", "a\rb\r", "a/x0Db/x0D"},
      {"a line feed alone", "a\nb", "a/x0Ab"},
      {"a carriage return doubled before the line end", "a\r\r\n", "a/x0D\r\n"},
      {"the escape character and the bell", "\x1B]0;x\x07", "/x1B]0;x/x07"},
      {"a tab, a backspace and a zero byte", std::string("\t\b\0", 3), "/x09/x08/x00"},
      {"the delete character", "\x7F", "/x7F"},
      {"printable ASCII and bytes from 0x80 up", "~ \x80\x9B\xC9", "~ \x80\x9B\xC9"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ForTerminal(Case.Text), Case.Shown) << Case.What;
  }
}

} // namespace
