// The program's own temporary files on POSIX: held while their maker lives,
// left alone while they are held, and removed by a listing once nobody holds
// them where a hold would show; on a share, only this machine's.
#include "platform/platform.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/copy/leftovers.h"
#include "platform/posix/copy/machine.h"
#include "platform/tempname.h"
#include "support/fixture.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Strings Listed(const std::string& Dir) {
  Strings Names;
  plat::TSearchRec Rec;
  for (int Code = plat::FindFirst(Dir + "\\*.*", plat::faAnyFile, Rec); Code == 0;
       Code = plat::FindNext(Rec)) {
    Names.push_back(Rec.Name);
  }
  plat::FindClose(Rec);
  return Names;
}

std::string CopyName(std::uint32_t Machine, std::uint32_t Counter) {
  return plat::TempNameText({.Kind = plat::TTempKind::tkCopy,
                             .Pid = static_cast<std::uint32_t>(getpid()),
                             .Counter = Counter,
                             .Machine = Machine});
}

// A temporary file made as the program makes one stays while it is held,
// by this process or any other, and goes once it is not.
TEST(Leftovers, AHeldTemporaryFileStaysAndOneLetGoOfGoes) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "a.txt", "a");
  const std::string D = fx::Internal(Dir.Path());
  plat::posix::TFd DirFd(open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(DirFd.IsOpen());
  std::string Name;
  plat::posix::TFd Made;
  ASSERT_EQ(plat::posix::MakeHeldTemp(DirFd.Get(), plat::TTempKind::tkCopy, Name, Made), 0);
  plat::TTempName Parsed;
  ASSERT_TRUE(plat::ParseTempName(Name, Parsed));
  EXPECT_EQ(Parsed.Pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(Parsed.Machine, plat::posix::ThisMachine());

  plat::SetLeftoverRemoval(true);
  EXPECT_EQ(Listed(D), (Strings{".", "..", "a.txt"}));
  EXPECT_TRUE(fx::Exists(Dir / Name)) << "held by its maker";
  // A hold made through another open file, as another process would.
  Made.Reset();
  plat::posix::TFd Other(open((Dir / Name).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(flock(Other.Get(), LOCK_EX), 0);
  EXPECT_EQ(Listed(D), (Strings{".", "..", "a.txt"}));
  EXPECT_TRUE(fx::Exists(Dir / Name)) << "held by another";
  Other.Reset();
  EXPECT_EQ(Listed(D), (Strings{".", "..", "a.txt"}));
  EXPECT_FALSE(fx::Exists(Dir / Name)) << "held by nobody";
  plat::ResetState();
}

// On a share that other machines may have mounted, whose locks they may
// not see, only what this machine made can be known to be left behind.
TEST(Leftovers, OnAShareOnlyThisMachinesTemporaryFilesGo) {
  if (plat::posix::ThisMachine() == 0) {
    GTEST_SKIP() << "this machine has no identity to tell its files by";
  }
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "share");
  fx::MakeDirs(Dir / "work");
  const fx::TScratchMount Share(fx::TFileSystem::Sshfs, Dir / "share", Dir / "work");
  if (!Share.Made()) {
    GTEST_SKIP() << Share.Why();
  }
  plat::ResetState();
  const std::string Mine = CopyName(plat::posix::ThisMachine(), 1);
  const std::string Unknown = CopyName(0, 2);
  const std::string Another = CopyName(plat::posix::ThisMachine() ^ 0x5a5a5a5a, 3);
  for (const auto& Name : {Mine, Unknown, Another}) {
    fx::WriteFile(Dir / "share/" + Name, "left");
  }
  plat::SetLeftoverRemoval(true);
  EXPECT_EQ(Listed(fx::Internal(Dir / "share")), (Strings{".", ".."}));
  Strings Left = {Unknown, Another};
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(fx::EntryNames(Dir / "share"), Left);
  plat::ResetState();
}

} // namespace
