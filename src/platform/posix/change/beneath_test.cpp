// Opening a directory below another without following a link: the kernel's
// one call and the walk component by component answer alike.
#include "platform/posix/change/beneath.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

// Runs every row through both functions against one tree, and expects the same error from each and
// an open descriptor only on success.
TEST(Beneath, ALinkAnywhereOnTheWayIsRefusedWhicheverWayTheDirectoryIsOpened) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "base/a/b");
  // Has a "b" of its own, so "L/b" would open if the link were followed; a plain ENOENT cannot
  // pass for the refusal.
  fx::MakeDirs(Dir / "outside/b");
  fx::WriteFile(Dir / "base/a/f", "f");
  fx::MakeLink(Dir / "outside", Dir / "base/L");
  fx::MakeLink(Dir / "outside", Dir / "base/a/L");
  const plat::posix::TFd Base(
      open((Dir / "base").c_str(), plat::posix::OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(Base.IsOpen());
  struct stat Want {};
  ASSERT_EQ(stat((Dir / "base/a/b").c_str(), &Want), 0);

  // "a/b/" must open like "a/b". "a/f/x" fails at the file f, before x is looked for, and
  // "../base/a/b" is refused although it leads back to a directory inside the base.
  const struct {
    const char* Relative;
    int Error;
  } Rows[] = {
      {"a/b", 0},       {"a/b/", 0},        {"L/b", ELOOP},     {"a/L", ELOOP},
      {"a/f", ENOTDIR}, {"a/f/x", ENOTDIR}, {"a/none", ENOENT}, {"../base/a/b", EXDEV},
  };
  const struct {
    const char* Way;
    std::function<int(int, const std::string&, plat::posix::TFd&)> Open;
  } Ways[] = {{"OpenBeneath", plat::posix::OpenBeneath}, {"WalkBeneath", plat::posix::WalkBeneath}};
  for (const auto& Way : Ways) {
    for (const auto& Row : Rows) {
      SCOPED_TRACE(std::string(Way.Way) + " " + Row.Relative);
      plat::posix::TFd Opened;
      EXPECT_EQ(Way.Open(Base.Get(), Row.Relative, Opened), Row.Error);
      EXPECT_EQ(Opened.IsOpen(), Row.Error == 0);
      struct stat Got {};
      if (Row.Error == 0 && fstat(Opened.Get(), &Got) == 0) {
        // Both successful rows name base/a/b. The inode number is unique only within one file
        // system, so the device is compared too.
        EXPECT_EQ(Got.st_ino, Want.st_ino);
        EXPECT_EQ(Got.st_dev, Want.st_dev);
      }
    }
    // The empty path is the base itself.
    plat::posix::TFd Self;
    ASSERT_EQ(Way.Open(Base.Get(), "", Self), 0) << Way.Way;
    EXPECT_TRUE(Self.IsOpen());
  }
}

} // namespace
