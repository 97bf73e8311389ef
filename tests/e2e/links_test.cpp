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
                       const std::optional<TTextLines>& Pass2 = std::nullopt, int Total = 0,
                       bool Force = false) const {
    const std::string D1 = fx::Internal(M);
    const std::string D2 = fx::Internal(S);
    std::vector<TTextLines> Parts = {
        fx::SettingsLines({.Mode = fx::rmMasterSlave, .Dir1 = D1, .Dir2 = D2, .Force = Force}),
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
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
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

// A link to a directory holds nothing of its own, however full the directory
// it points to: it goes as a link, with /F or without, inside an orphan
// directory too, and what it points to stays as it was.
TEST(Links, OrphanLinksGoThemselvesAndWhatTheyPointToStays) {
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
  for (const bool Force : {false, true}) {
    SCOPED_TRACE(Force ? "with /F" : "without /F");
    TLinkTrees T;
    fx::MakeDirs(T.Dir / "emptyout");
    fx::MakeDirs(T.S + "/old");
    fx::MakeLink(T.Out, T.S + "/full");
    fx::MakeLink(T.Out, T.S + "/old/inner");
    fx::MakeLink(T.Dir / "emptyout", T.S + "/hollow");
    fx::MakeLink(T.Out + "/victim", T.S + "/file");
    std::vector<std::string> Args = {T.M + "/", T.S + "/", "/MS"};
    if (Force) {
      Args.emplace_back("/F");
    }
    const auto Run = fx::RunMorvel(Args);
    // The slave's entries are walked backwards.
    EXPECT_EQ(Run.Out,
              T.Expected(0, 5, {},
                         TTextLines{"old\\inner: Removing directory in Slave directory... done.",
                                    "old: Removing directory in Slave directory... done.",
                                    "hollow: Removing directory in Slave directory... done.",
                                    "full: Removing directory in Slave directory... done.",
                                    "file: Deleting file in Slave directory... done."},
                         5, Force));
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(fx::EntryNames(T.S), std::vector<std::string>{});
    EXPECT_EQ(fx::EntryNames(T.Out), std::vector<std::string>{"victim"});
    EXPECT_EQ(fx::ReadFile(T.Out + "/victim"), "outside");
    EXPECT_TRUE(fx::IsDirectory(T.Dir / "emptyout"));
  }
}

TEST(Links, FileLinksAreCopiedByContentsAndReplacedNotWrittenThrough) {
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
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
