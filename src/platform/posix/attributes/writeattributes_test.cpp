// An attribute write found to be needless is one that would change nothing:
// where AttributesAlreadyAre says so, the write itself leaves the file as it
// was (its change time included), on a real file of a file system that
// keeps stored texts, and on one whose device is known to keep none.
#include "platform/posix/attributes/writeattributes.h"

#include "platform/platform.h"
#include "platform/posix/attributes/attrtarget.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/attributes/hostfile_test.h"
#include "platform/posix/base/fd.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

using plat::posix::StoredAbsent;
using plat::posix::StoredAre;
using plat::posix::StoredUnknown;
using plat::posix::TStored;

struct TCase {
  const char* What;
  unsigned Mode;
  const char* Text; // the stored text the file holds; null for none
  TStored Stored;   // what a copy would know of it
  std::uint32_t Attr;
  bool TextsKept; // the device keeps stored texts
  bool Already;   // the write is needless
};

bool SameChangeTime(const struct stat& A, const struct stat& B) {
  return A.st_ctim.tv_sec == B.st_ctim.tv_sec && A.st_ctim.tv_nsec == B.st_ctim.tv_nsec;
}

TEST(AttributesAlreadyAre, OnlyWhenTheWriteWouldChangeNothing) {
  const TCase Cases[] = {
      {"as asked", 0644, "0x0", StoredAre(0), 0, true, true},
      {"read-only as asked", 0444, "0x0", StoredAre(0), plat::faReadOnly, true, true},
      {"hidden as asked", 0644, "0x2", StoredAre(plat::faHidden), plat::faHidden, true, true},
      {"to be made read-only", 0644, "0x0", StoredAre(0), plat::faReadOnly, true, false},
      {"to be made writable", 0444, "0x0", StoredAre(0), 0, true, false},
      {"to be made hidden", 0644, "0x0", StoredAre(0), plat::faHidden, true, false},
      {"archive to go", 0644, "0x20", StoredAre(plat::faArchive), 0, true, false},
      {"stored bits unknown", 0644, "0x0", StoredUnknown, 0, true, false},
      {"no stored text yet", 0644, nullptr, StoredAbsent, 0, true, false},
      {"none kept, writable", 0644, nullptr, StoredAbsent, 0, false, true},
      {"none kept, read-only as asked", 0444, nullptr, StoredAbsent, plat::faReadOnly, false,
       false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    plat::ResetState();
    fx::TTempDir Dir;
    const std::string Path = Dir / "file";
    fx::WriteFile(Path, "contents");
    if (Case.Text != nullptr) {
      hostfile::SetStoredText(Path, Case.Text);
    }
    hostfile::Chmod(Path, Case.Mode);
    const plat::posix::TFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(Fd.IsOpen());
    struct stat Before {};
    ASSERT_EQ(fstat(Fd.Get(), &Before), 0);
    if (!plat::posix::FileSystemOf(Before.st_dev, Fd.Get()).TextsKept) {
      GTEST_SKIP() << "the temporary directory keeps no extended attributes";
    }
    if (!Case.TextsKept) {
      plat::posix::NoteNoStoredTexts(Before.st_dev);
    }
    EXPECT_EQ(plat::posix::AttributesAlreadyAre(Before, Case.Attr, Case.Stored), Case.Already);
    if (Case.Already) {
      ASSERT_EQ(plat::posix::WriteAttributes(plat::posix::TAttrTarget(Fd.Get()), Before, Case.Attr,
                                             Case.Stored),
                0);
      struct stat After {};
      ASSERT_EQ(fstat(Fd.Get(), &After), 0);
      EXPECT_TRUE(SameChangeTime(Before, After)) << "the write changed the file";
      EXPECT_EQ(After.st_mode & 07777, Case.Mode);
    }
  }
  plat::ResetState();
}

TEST(AttributesAlreadyAre, NotForADeviceNotYetLearnt) {
  plat::ResetState();
  fx::TTempDir Dir;
  const std::string Path = Dir / "file";
  fx::WriteFile(Path, "contents");
  struct stat St {};
  ASSERT_EQ(stat(Path.c_str(), &St), 0);
  EXPECT_FALSE(plat::posix::AttributesAlreadyAre(St, 0, StoredAre(0)));
}

} // namespace
