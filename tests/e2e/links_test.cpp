// Links inside the trees: a link to a file is synchronised by its contents, a
// link to a directory is never followed into, and no run changes anything
// outside the two trees, whatever links they hold.

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string Rule(72, '\xC4');

bool IsLink(const std::string& Path) {
  struct stat St {};
  return lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

struct TLinkTrees {
  fx::TTempDir Dir;
  std::string M = Dir / "m";
  std::string S = Dir / "s";
  std::string Out = Dir / "outside";
  TLinkTrees() {
    fx::MakeDirs(M);
    fx::MakeDirs(S);
    fx::MakeDirs(Out);
    fx::WriteFile(Out + "/victim", "outside");
    fx::SetMtime(Out + "/victim", 1500000000);
  }
  std::string Head(int Count1, int Count2) const {
    return fx::Banner() +
           fx::Lines({"Synchronising directories in Master-slave mode.",
                      "    Master directory:  " + fx::Internal(M),
                      "    Slave directory:   " + fx::Internal(S), "",
                      "Searching for files in " + fx::Internal(M) + "... " + std::to_string(Count1) + " entries.",
                      "Searching for files in " + fx::Internal(S) + "... " + std::to_string(Count2) + " entries.",
                      "", Rule, "Processing entries in " + fx::Internal(M) + "... ", ""});
  }
  std::string Pass2(const std::vector<std::string>& Lines, int Total) const {
    std::vector<std::string> All = {"", Rule, "Processing entries in " + fx::Internal(S) + "... ", ""};
    All.insert(All.end(), Lines.begin(), Lines.end());
    All.insert(All.end(), {"", Rule, "Processed a total of " + std::to_string(Total) + " entries."});
    return fx::Lines(All);
  }
};

TEST(Links, AWriteThroughALinkedSlaveDirectoryIsRefused) {
  TLinkTrees T;
  fx::MakeDirs(T.M + "/L");
  fx::WriteFile(T.M + "/L/a.txt", "master");
  ASSERT_EQ(symlink(T.Out.c_str(), (T.S + "/L").c_str()), 0);
  const auto Run = fx::RunMorvel({T.M + "/", T.S + "/", "/MS"});
  EXPECT_EQ(Run.Out, T.Head(2, 1) + "L\\a.txt: Copying new file to Slave directory... \r\n" +
                         fx::Lines({"Error: Could not copy file: " + fx::Internal(T.M) + "\\L\\a.txt",
                                    "       System message: Too many levels of symbolic links"}));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_FALSE(fx::Exists(T.Out + "/a.txt"));
  EXPECT_TRUE(IsLink(T.S + "/L"));
}

TEST(Links, OrphanLinksGoThemselvesAndWhatTheyPointToStays) {
  TLinkTrees T;
  fx::MakeDirs(T.Dir / "emptyout");
  ASSERT_EQ(symlink(T.Out.c_str(), (T.S + "/full").c_str()), 0);
  ASSERT_EQ(symlink((T.Dir / "emptyout").c_str(), (T.S + "/hollow").c_str()), 0);
  ASSERT_EQ(symlink((T.Out + "/victim").c_str(), (T.S + "/file").c_str()), 0);
  const auto Run = fx::RunMorvel({T.M + "/", T.S + "/", "/MS"});
  // The slave's links are walked backwards: "hollow", "full", "file".
  EXPECT_EQ(Run.Out, T.Head(0, 3) + T.Pass2({"hollow: Removing directory in Slave directory... done.",
                                             "full: Removing directory in Slave directory... skipped.",
                                             "file: Deleting file in Slave directory... done."},
                                            2));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_FALSE(fx::Exists(T.S + "/hollow"));
  EXPECT_FALSE(fx::Exists(T.S + "/file"));
  EXPECT_TRUE(IsLink(T.S + "/full"));
  EXPECT_EQ(fx::ReadFile(T.Out + "/victim"), "outside");
  EXPECT_TRUE(fx::Exists(T.Dir / "emptyout"));
}

TEST(Links, FileLinksAreCopiedByContentsAndReplacedNotWrittenThrough) {
  TLinkTrees T;
  // The master's link stands for the outside file's contents.
  ASSERT_EQ(symlink((T.Out + "/victim").c_str(), (T.M + "/copied").c_str()), 0);
  // The slave's link is older than the master's file: it is replaced.
  fx::WriteFile(T.M + "/replaced", "new");
  fx::SetMtime(T.M + "/replaced", 1600000000);
  ASSERT_EQ(symlink((T.Out + "/victim").c_str(), (T.S + "/replaced").c_str()), 0);
  const auto Run = fx::RunMorvel({T.M + "/", T.S + "/", "/MS"});
  EXPECT_EQ(Run.Out, T.Head(2, 1) + fx::Lines({"copied: Copying new file to Slave directory... done.",
                                               "replaced: Copying file to Slave directory... done."}) +
                         T.Pass2({}, 2));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(fx::ReadFile(T.S + "/copied"), "outside");
  EXPECT_FALSE(IsLink(T.S + "/copied"));
  EXPECT_EQ(fx::ReadFile(T.S + "/replaced"), "new");
  EXPECT_FALSE(IsLink(T.S + "/replaced"));
  EXPECT_EQ(fx::ReadFile(T.Out + "/victim"), "outside");
  EXPECT_TRUE(IsLink(T.M + "/copied"));
}

} // namespace
