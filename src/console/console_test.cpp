// The system's message texts as the program shows them.
#include "console/console.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(TrimSystemMessage, DropsTrailingFullStopsAndBlanksOnly) {
  const struct {
    std::string_view Text;
    std::string_view Shown;
  } Cases[] = {
      {"", ""},
      {"No such file or directory", "No such file or directory"},
      {"Access is denied.", "Access is denied"},
      {"The operation completed.\r\n", "The operation completed"},
      {"Ends . . .\t \n", "Ends"},
      {std::string_view("Ends\0", 5), "Ends"},
      {"\x01\x1F \x20.", ""},
      {"...", ""},
      // Full stops and blanks inside the text stay, and so do other marks.
      {"Version 1.2 is. not here", "Version 1.2 is. not here"},
      {"  leading", "  leading"},
      {"Really?!", "Really?!"},
      {"a,;:", "a,;:"},
      // Characters above 32 are no blanks, the high ones included.
      {"x\x21", "x\x21"},
      {"x\x7F", "x\x7F"},
      {"x\xA0", "x\xA0"},
      {"x\xFF.", "x\xFF"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(TrimSystemMessage(Case.Text), Case.Shown) << Case.Text;
  }
}

TEST(TrimSystemMessage, ATextOfMoreThan255CharactersIsNotShown) {
  const std::string Fits(255, 'x');
  EXPECT_EQ(TrimSystemMessage(Fits), Fits);
  EXPECT_EQ(TrimSystemMessage(Fits.substr(1) + "."), Fits.substr(1));
  EXPECT_EQ(TrimSystemMessage(Fits + "y"), "");
  // The length is that of the text as the system gives it, before trimming.
  EXPECT_EQ(TrimSystemMessage(Fits.substr(2) + ".\r\n"), "");
  EXPECT_EQ(TrimSystemMessage(Fits.substr(3) + ".\r\n"), Fits.substr(3));
}

// SystemMessage is the system's own text, trimmed: a known code gives a
// text that is the start of the system's and leaves only full stops and
// blanks of it out.
TEST(SystemMessage, IsTheSystemsTextTrimmed) {
  for (const int Code : {plat::ErrorNotFound, plat::ErrorAccessDenied, plat::ErrorExists,
                         plat::ErrorNoMoreFiles, plat::ErrorFileNotFound}) {
    const std::string Full = plat::ErrorText(Code);
    const std::string Shown = SystemMessage(Code);
    ASSERT_FALSE(Shown.empty()) << Code;
    ASSERT_EQ(Full.compare(0, Shown.size(), Shown), 0) << Code << ": " << Full;
    for (const char C : Full.substr(Shown.size())) {
      EXPECT_TRUE(C == '.' || static_cast<unsigned char>(C) <= 32) << Code << ": " << Full;
    }
    EXPECT_NE(Shown.back(), '.') << Code;
    EXPECT_GT(static_cast<unsigned char>(Shown.back()), 32) << Code;
  }
}

} // namespace
