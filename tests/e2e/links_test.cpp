// Links inside the trees: a link to a file is synchronised by its contents, a
// link to a directory is never followed into, and no run changes anything
// outside the two trees, whatever links they hold.

#include "support/fixture.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

using fx::TTextLines;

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
  // A master-slave run from the settings through the first pass; when
  // Pass2 is given, the second pass and the total follow.
  std::string Expected(std::size_t Count1, std::size_t Count2, const TTextLines& Pass1,
                       const std::optional<TTextLines>& Pass2 = std::nullopt, int Total = 0) const {
    const std::string D1 = fx::Internal(M);
    const std::string D2 = fx::Internal(S);
    std::vector<TTextLines> Parts = {
        fx::SettingsLines({.Mode = fx::rmMasterSlave, .Dir1 = D1, .Dir2 = D2}),
        {fx::ScanLine(D1, Count1), fx::ScanLine(D2, Count2)},
        fx::PassLines(D1, Pass1)};
    if (Pass2) {
      Parts.push_back(fx::PassLines(D2, *Pass2));
      Parts.push_back(fx::TotalLines(Total, false));
    }
    return fx::Output(Parts);
  }
};

TEST(Links, AWriteThroughALinkedSlaveDirectoryIsRefused) {
  TLinkTrees T;
  fx::MakeDirs(T.M + "/L");
  fx::WriteFile(T.M + "/L/a.txt", "master");
  fx::MakeLink(T.Out, T.S + "/L");
  const auto Run = fx::RunMorvel({T.M + "/", T.S + "/", "/MS"});
  EXPECT_EQ(Run.Out, T.Expected(2, 1,
                                {"L\\a.txt: Copying new file to Slave directory... ",
                                 "Error: Could not copy file: " + fx::Internal(T.M) + "\\L\\a.txt",
                                 fx::SystemMessageLine(plat::ErrorLinkInPath)}));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_FALSE(fx::Exists(T.Out + "/a.txt"));
  EXPECT_TRUE(fx::IsLink(T.S + "/L"));
}

TEST(Links, OrphanLinksGoThemselvesAndWhatTheyPointToStays) {
  TLinkTrees T;
  fx::MakeDirs(T.Dir / "emptyout");
  fx::MakeLink(T.Out, T.S + "/full");
  fx::MakeLink(T.Dir / "emptyout", T.S + "/hollow");
  fx::MakeLink(T.Out + "/victim", T.S + "/file");
  const auto Run = fx::RunMorvel({T.M + "/", T.S + "/", "/MS"});
  // The slave's links are walked backwards: "hollow", "full", "file".
  EXPECT_EQ(Run.Out,
            T.Expected(0, 3, {},
                       TTextLines{"hollow: Removing directory in Slave directory... done.",
                                  "full: Removing directory in Slave directory... skipped.",
                                  "file: Deleting file in Slave directory... done."},
                       2));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_FALSE(fx::Exists(T.S + "/hollow"));
  EXPECT_FALSE(fx::Exists(T.S + "/file"));
  EXPECT_TRUE(fx::IsLink(T.S + "/full"));
  EXPECT_EQ(fx::ReadFile(T.Out + "/victim"), "outside");
  EXPECT_TRUE(fx::Exists(T.Dir / "emptyout"));
}

TEST(Links, FileLinksAreCopiedByContentsAndReplacedNotWrittenThrough) {
  TLinkTrees T;
  // The master's link stands for the outside file's contents.
  fx::MakeLink(T.Out + "/victim", T.M + "/copied");
  // The slave's link is older than the master's file: it is replaced.
  fx::WriteFile(T.M + "/replaced", "new");
  fx::SetMtime(T.M + "/replaced", 1600000000);
  fx::MakeLink(T.Out + "/victim", T.S + "/replaced");
  const auto Run = fx::RunMorvel({T.M + "/", T.S + "/", "/MS"});
  EXPECT_EQ(Run.Out, T.Expected(2, 1,
                                {"copied: Copying new file to Slave directory... done.",
                                 "replaced: Copying file to Slave directory... done."},
                                TTextLines{}, 2));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(fx::ReadFile(T.S + "/copied"), "outside");
  EXPECT_FALSE(fx::IsLink(T.S + "/copied"));
  EXPECT_EQ(fx::ReadFile(T.S + "/replaced"), "new");
  EXPECT_FALSE(fx::IsLink(T.S + "/replaced"));
  EXPECT_EQ(fx::ReadFile(T.Out + "/victim"), "outside");
  EXPECT_TRUE(fx::IsLink(T.M + "/copied"));
}

} // namespace
