/*
 * Exercises both directory checks, the first against a real temporary directory because
 * CheckDirectory ends the run when its search finds no entry, the second on text alone.
 */
#include "cmdline/dirargs.h"

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
      {"\\", fx::CurrentDrive() + "\\"},
  };
  for (const auto& Case : Cases) {
    // CheckDirectory rewrites its argument in place, so each case hands over a copy.
    std::string Dir = Case.Arg;
    CheckDirectory(Dir);
    EXPECT_EQ(Dir, Case.Canonical) << Case.Arg;
  }
}

TEST(DirArgsDeathTest, CheckDistinctFoldsAsciiLettersOnly) {
  // Returns: only the ASCII letters a to z are folded.
  CheckDistinct("\\x\\\xE9\\", "\\x\\\xC9\\");
  CheckDistinct("\\x\\a\\", "\\x\\a\\b\\");
  // Runs in a child process, as equal names end in Halt.
  EXPECT_EXIT(CheckDistinct("\\x\\Abc\\", "\\X\\aBC\\"), testing::ExitedWithCode(1), "");
}

} // namespace
