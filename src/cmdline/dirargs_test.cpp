#include "cmdline/dirargs.h"

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DirArgs, DrivePartAndStripTrailingBackslash) {
  const struct {
    const char* Path;
    const char* Drive;
    const char* Stripped;
  } Cases[] = {
      {"C:\\", "C:", "C:\\"},
      {"C:\\dir\\\\", "C:", "C:\\dir"},
      {"C:\\dir\\\\\\", "C:", "C:\\dir"},
      {"C:", "C:", "C:"},
      {"C:dir\\", "C:", "C:dir"},
      {"1:\\x\\", "1:", "1:\\x"}, // whatever precedes the colon
      {"\\\\server\\share", "\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share", "\\\\server\\share\\"},
      {"\\\\server\\share\\\\", "\\\\server\\share", "\\\\server\\share\\"},
      {"\\\\server\\share\\dir\\", "\\\\server\\share", "\\\\server\\share\\dir"},
      {"\\\\srv\\sh\\a\\b\\\\", "\\\\srv\\sh", "\\\\srv\\sh\\a\\b"},
      {"\\\\server\\", "\\\\server", "\\\\server\\"},
      {"\\\\server", "\\\\server", "\\\\server"},
      {"\\\\", "\\\\", "\\\\"},
      {"\\\\\\", "\\\\", "\\\\\\"},
      {"\\home\\ann\\d1\\", "", "\\home\\ann\\d1"},
      {"\\home\\ann\\d1", "", "\\home\\ann\\d1"},
      {"\\", "", "\\"},
      {"\\\\x", "\\\\x", "\\\\x"},
      {"dir\\", "", "dir"},
      {"dir\\\\", "", "dir"},
      {"", "", ""},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(DrivePart(Case.Path), Case.Drive) << Case.Path;
    EXPECT_EQ(StripTrailingBackslash(Case.Path), Case.Stripped) << Case.Path;
  }
}

TEST(DirArgs, NormaliseDirEndsInOneSeparatorOrAColon) {
  EXPECT_EQ(NormaliseDir("\\a\\b"), "\\a\\b\\");
  EXPECT_EQ(NormaliseDir("\\a\\b\\"), "\\a\\b\\");
  EXPECT_EQ(NormaliseDir("\\a\\.\\b\\..\\c"), "\\a\\c\\");
  EXPECT_EQ(NormaliseDir("\\"), "\\");
  EXPECT_EQ(NormaliseDir("\\a\\x:"), "\\a\\x:");
}

TEST(DirArgs, CheckDirectoryLeavesTheCanonicalForm) {
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "d1");
  const std::string Root = fx::Internal(Temp.Path());
  const struct {
    std::string Arg;
    std::string Canonical;
  } Cases[] = {
      {Root + "\\d1", Root + "\\d1\\"},
      {Root + "\\d1\\\\\\", Root + "\\d1\\"},
      {Root + "\\.\\d1\\..\\d1\\.", Root + "\\d1\\"},
      {Root + "/d1/", Root + "\\d1\\"},
      {"\\", "\\"},
  };
  for (const auto& Case : Cases) {
    std::string Dir = Case.Arg;
    CheckDirectory(Dir);
    EXPECT_EQ(Dir, Case.Canonical) << Case.Arg;
  }
}

TEST(DirArgsDeathTest, CheckDistinctFoldsAsciiLettersOnly) {
  // Returns: only the ASCII letters a to z are folded.
  CheckDistinct("\\x\\\xE9\\", "\\x\\\xC9\\");
  CheckDistinct("\\x\\a\\", "\\x\\a\\b\\");
  EXPECT_EXIT(CheckDistinct("\\x\\Abc\\", "\\X\\aBC\\"), testing::ExitedWithCode(1), "");
}

} // namespace
