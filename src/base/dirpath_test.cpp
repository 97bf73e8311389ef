/*
 * Checks directory paths as text. One table runs every input through both the drive extraction and
 * the trimming of backslashes, so the point where trimming stops can be read against the drive
 * part beside it; the other test compares canonical forms under the host's current drive.
 */
#include "base/dirpath.h"

#include "support/host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DirPath, DrivePartAndStripTrailingBackslash) {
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
    // Trimming stops at the length of the drive part plus one: \\server\share has 14 characters,
    // so of two backslashes after it one goes and the 15th character stays.
    EXPECT_EQ(StripTrailingBackslash(Case.Path), Case.Stripped) << Case.Path;
  }
}

TEST(DirPath, NormaliseDirEndsInOneSeparatorOrAColon) {
  // A path from the root lies on the current drive where there are drives.
  const std::string D = fx::CurrentDrive();
  EXPECT_EQ(NormaliseDir("\\a\\b"), D + "\\a\\b\\");
  EXPECT_EQ(NormaliseDir("\\a\\b\\"), D + "\\a\\b\\");
  // The single dot drops out and the double dot takes b with it.
  EXPECT_EQ(NormaliseDir("\\a\\.\\b\\..\\c"), D + "\\a\\c\\");
  EXPECT_EQ(NormaliseDir("\\"), D + "\\");
  // A final colon already ends a directory, so no backslash is added.
  EXPECT_EQ(NormaliseDir("\\a\\x:"), D + "\\a\\x:");
}

} // namespace
