// The temporary names of copies: exactly which names they are, and what a
// listing does with one that an interrupted process left.
#include "platform/platform.h"
#include "platform/posix/copy/leftovers.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(Leftovers, OnlyTheExactFormOfACopyTemporaryNameIsOne) {
  pid_t Pid = 0;
  ASSERT_TRUE(plat::posix::IsCopyTempName(plat::posix::CopyTempName(0x1f2e, 0xa), Pid));
  EXPECT_EQ(Pid, 0x1f2e);
  EXPECT_EQ(plat::posix::CopyTempName(0x1f2e, 0xa), ".~mv1f2e-a.tmp");
  for (const char* Other : {".~mv01f-0.tmp", ".~mv1F-0.tmp", ".~mv1f-.tmp", ".~mv-0.tmp",
                            ".~mv1f0.tmp", ".~mv1f-0.tmpx", ".~MV1f-0.tmp", "x.~mv1f-0.tmp",
                            ".~mv123456789-0.tmp", ".~mv1f-0-0.tmp", ".~mvffffffff-0.tmp"}) {
    EXPECT_FALSE(plat::posix::IsCopyTempName(Other, Pid)) << Other;
  }
}

// The number of a process that has ended (and been waited for).
pid_t EndedProcess() {
  const pid_t Child = fork();
  if (Child == 0) {
    _exit(0);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  return Child;
}

std::vector<std::string> Listed(const std::string& Dir) {
  std::vector<std::string> Names;
  plat::TSearchRec Rec;
  for (int Code = plat::FindFirst(Dir + "\\*.*", plat::faAnyFile, Rec); Code == 0;
       Code = plat::FindNext(Rec)) {
    Names.push_back(Rec.Name);
  }
  plat::FindClose(Rec);
  return Names;
}

TEST(Leftovers, AListingHidesThemAndRemovesOnlyStaleFilesWhenAllowed) {
  plat::ResetState();
  fx::TTempDir Dir;
  const std::string Stale = plat::posix::CopyTempName(EndedProcess(), 0);
  const std::string Live = plat::posix::CopyTempName(getpid(), 3);
  const std::string StaleDir = plat::posix::CopyTempName(EndedProcess(), 1);
  fx::WriteFile(Dir / "a.txt", "a");
  fx::WriteFile(Dir / Stale, "s");
  fx::WriteFile(Dir / Live, "l");
  fx::MakeDirs(Dir / StaleDir);
  const std::string D = fx::Internal(Dir.Path());
  const std::vector<std::string> Shown = {".", "..", "a.txt"};

  EXPECT_EQ(Listed(D), Shown);
  EXPECT_TRUE(fx::Exists(Dir / Stale)) << "removal is not allowed as a process starts";
  plat::TSearchRec Rec;
  EXPECT_EQ(plat::FindFirst(D + "\\" + Stale, plat::faAnyFile, Rec), plat::ErrorFileNotFound);
  plat::FindClose(Rec);

  plat::SetLeftoverRemoval(true);
  EXPECT_EQ(Listed(D), Shown);
  EXPECT_FALSE(fx::Exists(Dir / Stale));
  EXPECT_TRUE(fx::Exists(Dir / Live));
  EXPECT_TRUE(fx::Exists(Dir / StaleDir)) << "only files are a copy's leftovers";
  plat::ResetState();
}

} // namespace
