/*
 * Checks path expansion, the raw command line and error texts through the platform interface. The
 * command-line tests share process-wide state: each Startup call replaces the stored line and the
 * record of the first argument holding a quotation mark, so results must be read before the next
 * call.
 */
#include "platform/platform.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

TEST(ExpandPath, MakesAbsoluteAndResolvesDotsInTheText) {
  // Relative cases need a known directory: "..\*.*" becomes "\tmp\..\*.*", and ".." then removes
  // "tmp", leaving "\*.*".
  const fx::TWorkDirScope WorkDir("/tmp");
  const struct {
    const char* Path;
    const char* Full;
  } Cases[] = {
      {"\\a\\b", "\\a\\b"},
      {"/a/b/", "\\a\\b\\"},
      {"\\a\\\\b\\\\\\", "\\a\\b\\"},
      {"\\a\\.\\b\\..\\c", "\\a\\c"},
      {"\\a\\b\\.", "\\a\\b"},
      {"\\a\\b\\..\\", "\\a\\"},
      {"\\..\\..", "\\"},
      {"rel\\x", "\\tmp\\rel\\x"},
      {".", "\\tmp"},
      {"", "\\tmp"},
      {"..\\*.*", "\\*.*"},
      {"C:\\dir", "\\tmp\\C:\\dir"},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto& Case : Cases) {
    std::string Full;
    ASSERT_TRUE(plat::ExpandPath(Case.Path, Full)) << Case.Path;
    EXPECT_EQ(Full, Case.Full) << Case.Path;
  }
  // Expansion only edits text, so a name too long for the file system still comes back whole: one
  // separator plus 5000 characters.
  std::string Long(5000, 'x');
  std::string Full;
  ASSERT_TRUE(plat::ExpandPath("\\" + Long, Full));
  EXPECT_EQ(Full.size(), 5001u);
}

TEST(CommandLine, SwitchesStandAndEverythingElseIsQuotedInProgramForm) {
  // "/tmp/" has a second slash, so it is quoted as a path, unlike "/MS"; the empty argument still
  // yields a quoted pair.
  std::vector<std::string> Args = {"/usr/bin/morvel", "/home/ann/d1", "../d2", "/MS", "/x",
                                   "/tmp/",           "a b",          ""};
  std::vector<char*> Argv;
  Argv.reserve(Args.size());
  for (auto& A : Args) {
    Argv.push_back(A.data());
  }
  plat::Startup(static_cast<int>(Argv.size()), Argv.data());
  EXPECT_EQ(
      plat::RawCommandLine(),
      "\"\\usr\\bin\\morvel\" \"\\home\\ann\\d1\" \"..\\d2\" /MS /x \"\\tmp\\\" \"a b\" \"\"");
}

// A quotation mark cannot be written in the raw line: each argument that
// holds one still makes exactly one parameter, and the first is named.
TEST(CommandLine, AQuotationMarkNeverJoinsArgumentsAndIsNamed) {
  // In the last case arguments 2 and 3 both hold a mark, but only 2 is reported, in program form
  // with the mark kept.
  const struct {
    std::vector<std::string> Args;
    std::string Line;
    int Unwritten;
    std::string Named;
  } Cases[] = {
      {{"/b\"in/morvel", "d1", "/X"}, "\"\\bin\\morvel\" \"d1\" /X", 0, ""},
      {{"morvel", "/q\"d", "d\"1", "/X\""}, "\"morvel\" \"/qd\" \"d1\" \"/X\"", 1, "/q\"d"},
      {{"morvel", "d1", "/tmp/q\"d", "/M\"S"},
       "\"morvel\" \"d1\" \"\\tmp\\qd\" \"/MS\"",
       2,
       "\\tmp\\q\"d"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Args = Case.Args;
    std::vector<char*> Argv;
    Argv.reserve(Args.size());
    for (auto& A : Args) {
      Argv.push_back(A.data());
    }
    plat::Startup(static_cast<int>(Argv.size()), Argv.data());
    EXPECT_EQ(plat::RawCommandLine(), Case.Line);
    // Fresh for each case, because UnwrittenArgument leaves the string untouched when it returns
    // 0.
    std::string Named;
    EXPECT_EQ(plat::UnwrittenArgument(Named), Case.Unwritten) << Case.Line;
    EXPECT_EQ(Named, Case.Named);
  }
}

TEST(ErrorText, KnowsTheSystemsTextsAndTheSearchOutcomes) {
  EXPECT_EQ(plat::ErrorText(ENOENT), "No such file or directory");
  EXPECT_FALSE(plat::ErrorText(plat::ErrorNoMoreFiles).empty());
  EXPECT_EQ(plat::ErrorText(0), "");
  EXPECT_EQ(plat::ErrorText(99999), "");
}

} // namespace
