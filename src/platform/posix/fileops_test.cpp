#include "platform/platform.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> HostNames(const std::string& Dir) {
  std::vector<std::string> Names;
  DIR* D = opendir(Dir.c_str());
  while (const dirent* E = readdir(D)) {
    const std::string Name = E->d_name;
    if (Name != "." && Name != "..") {
      Names.push_back(Name);
    }
  }
  closedir(D);
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::string StoredBits(const std::string& Path) {
  char Buffer[64];
  const ssize_t N = lgetxattr(Path.c_str(), "user.DOSATTRIB", Buffer, sizeof Buffer);
  return N < 0 ? std::string("none") : std::string(Buffer, static_cast<std::size_t>(N));
}

// Lists Dir through the platform, which makes it part of a tree.
void ListTree(const std::string& Dir) {
  plat::TSearchRec Rec;
  plat::FindFirst(fx::Internal(Dir) + "\\*.*", 0x3F, Rec);
  plat::FindClose(Rec);
}

struct stat StatOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(lstat(Path.c_str(), &St), 0) << Path;
  return St;
}

TEST(FileCopy, CarriesContentsModeTimeAndAttributesAndLeavesNoTemporaryFile) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "a");
  fx::MakeDirs(Dir / "b");
  fx::WriteFile(Dir / "a/f", std::string(300000, 'x'));
  chmod((Dir / "a/f").c_str(), 0751);
  ASSERT_EQ(lsetxattr((Dir / "a/f").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  timespec Times[2] = {{1000000000, 5}, {1600000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Dir / "a/f").c_str(), Times, 0), 0);

  ASSERT_TRUE(plat::FileCopy(fx::Internal(Dir / "a/f"), fx::Internal(Dir / "b/f"), true));
  EXPECT_EQ(fx::ReadFile(Dir / "b/f"), std::string(300000, 'x'));
  const auto St = StatOf(Dir / "b/f");
  EXPECT_EQ(St.st_mode & 07777, 0751u);
  EXPECT_EQ(St.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(St.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(StoredBits(Dir / "b/f"), "0x22");
  EXPECT_EQ(HostNames(Dir / "b"), (std::vector<std::string>{"f"}));

  // Over an existing file: replaced as a whole.
  fx::WriteFile(Dir / "a/g", "new");
  ASSERT_TRUE(plat::FileCopy(fx::Internal(Dir / "a/g"), fx::Internal(Dir / "b/f"), false));
  EXPECT_EQ(fx::ReadFile(Dir / "b/f"), "new");
  EXPECT_EQ(HostNames(Dir / "b"), (std::vector<std::string>{"f"}));
}

TEST(FileCopy, NewCopyNeverReplacesAnEntryOfAnyLetterCase) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "src", "mine");
  fx::MakeDirs(Dir / "t");
  fx::WriteFile(Dir / "t/Name.TXT", "theirs");
  ListTree(Dir / "t");
  EXPECT_FALSE(plat::FileCopy(fx::Internal(Dir / "src"), fx::Internal(Dir / "t/name.txt"), true));
  EXPECT_EQ(plat::LastError(), EEXIST);
  EXPECT_EQ(fx::ReadFile(Dir / "t/Name.TXT"), "theirs");
  EXPECT_EQ(HostNames(Dir / "t"), (std::vector<std::string>{"Name.TXT"}));
  // Overwriting copies reach the existing entry through its other spelling.
  ASSERT_TRUE(plat::FileCopy(fx::Internal(Dir / "src"), fx::Internal(Dir / "t/name.txt"), false));
  EXPECT_EQ(fx::ReadFile(Dir / "t/Name.TXT"), "mine");
}

TEST(FileCopy, RefusesReadOnlyTargetsAndFailsCleanly) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "src", "new");
  fx::WriteFile(Dir / "ro", "old");
  chmod((Dir / "ro").c_str(), 0444);
  EXPECT_FALSE(plat::FileCopy(fx::Internal(Dir / "src"), fx::Internal(Dir / "ro"), false));
  EXPECT_EQ(plat::LastError(), EACCES);
  EXPECT_EQ(fx::ReadFile(Dir / "ro"), "old");
  EXPECT_FALSE(plat::FileCopy(fx::Internal(Dir / "gone"), fx::Internal(Dir / "x"), true));
  EXPECT_EQ(plat::LastError(), ENOENT);
  EXPECT_EQ(HostNames(Dir.Path()), (std::vector<std::string>{"ro", "src"}));
}

TEST(FileCopy, ReplacesALinkInsteadOfWritingThroughIt) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "outside", "keep");
  fx::MakeDirs(Dir / "tree");
  fx::WriteFile(Dir / "src", "new");
  ASSERT_EQ(symlink((Dir / "outside").c_str(), (Dir / "tree/link").c_str()), 0);
  ListTree(Dir / "tree");
  ASSERT_TRUE(plat::FileCopy(fx::Internal(Dir / "src"), fx::Internal(Dir / "tree/link"), false));
  EXPECT_EQ(fx::ReadFile(Dir / "outside"), "keep");
  EXPECT_TRUE(S_ISREG(StatOf(Dir / "tree/link").st_mode));
  EXPECT_EQ(fx::ReadFile(Dir / "tree/link"), "new");
}

TEST(TreeGuard, NothingBelowALinkedDirectoryOfAListedTreeIsChanged) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "outside");
  fx::WriteFile(Dir / "outside/victim", "keep");
  fx::MakeDirs(Dir / "tree");
  fx::WriteFile(Dir / "src", "x");
  ASSERT_EQ(symlink((Dir / "outside").c_str(), (Dir / "tree/L").c_str()), 0);
  ListTree(Dir / "tree");
  const std::string Through = fx::Internal(Dir / "tree/L");
  EXPECT_FALSE(plat::FileCopy(fx::Internal(Dir / "src"), Through + "\\new", true));
  EXPECT_EQ(plat::LastError(), ELOOP);
  EXPECT_FALSE(plat::FileDelete(Through + "\\victim"));
  EXPECT_FALSE(plat::SetAttributes(Through + "\\victim", 0x01));
  EXPECT_FALSE(plat::FileMove(Through + "\\victim", Through + "\\moved"));
  EXPECT_FALSE(plat::DirCreate(Through + "\\d"));
  EXPECT_EQ(HostNames(Dir / "outside"), (std::vector<std::string>{"victim"}));
  EXPECT_EQ(StatOf(Dir / "outside/victim").st_mode & 0200, 0200u);
  // The link itself is an entry of the tree and goes like a directory would.
  ASSERT_TRUE(plat::DirRemove(Through));
  EXPECT_FALSE(fx::Exists(Dir / "tree/L"));
  EXPECT_EQ(fx::ReadFile(Dir / "outside/victim"), "keep");
}

TEST(TreeGuard, ATreeWhoseRootIsALinkIsChangedThroughIt) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "real/sub");
  fx::WriteFile(Dir / "src", "x");
  ASSERT_EQ(symlink((Dir / "real").c_str(), (Dir / "root").c_str()), 0);
  ListTree(Dir / "root");
  ListTree(Dir / "root/sub");
  EXPECT_TRUE(plat::FileCopy(fx::Internal(Dir / "src"), fx::Internal(Dir / "root/sub/copy"), true));
  EXPECT_EQ(fx::ReadFile(Dir / "real/sub/copy"), "x");
}

TEST(FileMove, NeverReplacesAndFollowsCase) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "a", "a");
  fx::WriteFile(Dir / "B", "b");
  EXPECT_FALSE(plat::FileMove(fx::Internal(Dir / "a"), fx::Internal(Dir / "b")));
  EXPECT_EQ(plat::LastError(), EEXIST);
  ASSERT_TRUE(plat::FileMove(fx::Internal(Dir / "A"), fx::Internal(Dir / "c")));
  EXPECT_EQ(HostNames(Dir.Path()), (std::vector<std::string>{"B", "c"}));
}

TEST(Attributes, WriteTheOwnerWriteBitAndTheStoredBitsAndReadBack) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "f", "");
  chmod((Dir / "f").c_str(), 0664);
  ASSERT_TRUE(plat::SetAttributes(fx::Internal(Dir / "f"), 0x23));
  EXPECT_EQ(StatOf(Dir / "f").st_mode & 0777, 0464u);
  EXPECT_EQ(StoredBits(Dir / "f"), "0x22");
  plat::TSearchRec Rec;
  ASSERT_EQ(plat::FindFirst(fx::Internal(Dir / "f"), 0x3F, Rec), 0);
  EXPECT_EQ(Rec.Attr, 0x23u);
  ASSERT_TRUE(plat::SetAttributes(fx::Internal(Dir / "f"), 0x00));
  EXPECT_EQ(StatOf(Dir / "f").st_mode & 0777, 0664u);
  ASSERT_EQ(plat::FindFirst(fx::Internal(Dir / "f"), 0x3F, Rec), 0);
  EXPECT_EQ(Rec.Attr, 0x00u);
  plat::FindClose(Rec);
  EXPECT_FALSE(plat::SetAttributes(fx::Internal(Dir / "missing"), 0));
  EXPECT_EQ(plat::LastError(), ENOENT);
}

TEST(Deletion, ReadOnlyFilesStayAndDirectoriesGoOnlyEmpty) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "ro", "");
  chmod((Dir / "ro").c_str(), 0444);
  EXPECT_FALSE(plat::FileDelete(fx::Internal(Dir / "ro")));
  EXPECT_EQ(plat::LastError(), EACCES);
  fx::MakeDirs(Dir / "d/e");
  EXPECT_FALSE(plat::DirRemove(fx::Internal(Dir / "D")));
  EXPECT_EQ(plat::LastError(), ENOTEMPTY);
  EXPECT_TRUE(plat::DirRemove(fx::Internal(Dir / "D/E")));
  EXPECT_TRUE(plat::DirCreate(fx::Internal(Dir / "d/new")));
  EXPECT_FALSE(plat::DirCreate(fx::Internal(Dir / "d/NEW")));
  EXPECT_EQ(plat::LastError(), EEXIST);
  EXPECT_FALSE(plat::DirCreate(fx::Internal(Dir / "nowhere/new")));
  EXPECT_EQ(plat::LastError(), ENOENT);
}

} // namespace
