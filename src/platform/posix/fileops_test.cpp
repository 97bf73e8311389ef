// How the POSIX backend keeps what a copy and an attribute write carry:
// permission bits, nanosecond times and user.DOSATTRIB.
#include "platform/platform.h"
#include "platform/posix/attributes/hostfile_test.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

// Makes a file in a temporary directory, has the plat calls copy it or write its attributes, and
// reads the outcome back from the host. Both tests skip where the directory keeps no stored
// attributes. This helper uses lstat, so a link would be examined itself; a failed call is
// recorded but the test goes on with a zeroed status.
struct stat StatOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(lstat(Path.c_str(), &St), 0) << Path;
  return St;
}

TEST(FileCopy, CarriesPermissionBitsNanosecondTimesAndTheStoredText) {
  fx::TTempDir Dir;
  if (!fx::KeepsStoredAttributes(Dir.Path())) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  fx::WriteFile(Dir / "f", "x");
  hostfile::Chmod(Dir / "f", 0751);
  hostfile::SetStoredText(Dir / "f", "0x22");
  // Access time first, last-write time second. Set after the contents, since writing them would
  // move the last-write time.
  const timespec Times[2] = {{1000000000, 5}, {1600000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Dir / "f").c_str(), Times, 0), 0);

  ASSERT_TRUE(plat::FileCopy(fx::Internal(Dir / "f"), fx::Internal(Dir / "g"), true));
  const auto St = StatOf(Dir / "g");
  EXPECT_EQ(St.st_mode & 07777, 0751u);
  EXPECT_EQ(St.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(St.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(hostfile::StoredText(Dir / "g"), "0x22");
}

TEST(Attributes, AreTheOwnerWriteBitAndTheStoredTextAndLeaveOtherPermissions) {
  fx::TTempDir Dir;
  if (!fx::KeepsStoredAttributes(Dir.Path())) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  fx::WriteFile(Dir / "f", "");
  hostfile::Chmod(Dir / "f", 0664);
  // Bit 0x01 goes to the mode, 0664 without 0200 being 0464; the remaining 0x22 becomes the text.
  ASSERT_TRUE(plat::SetAttributes(fx::Internal(Dir / "f"), 0x23));
  EXPECT_EQ(StatOf(Dir / "f").st_mode & 0777, 0464u);
  EXPECT_EQ(hostfile::StoredText(Dir / "f"), "0x22");
  // Clearing restores 0200 and leaves a text of zero.
  ASSERT_TRUE(plat::SetAttributes(fx::Internal(Dir / "f"), 0x00));
  EXPECT_EQ(StatOf(Dir / "f").st_mode & 0777, 0664u);
  EXPECT_EQ(hostfile::StoredText(Dir / "f"), "0x0");
}

} // namespace
