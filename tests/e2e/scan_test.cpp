// Reading both trees: the scan lines, and a tree that cannot be read
// completely, which must end the run before anything changes.

#include "support/fixture.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Scan, CountsEveryEntryOfBothTreesBeforeAnyAction) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "one/S");
  fx::WriteFile(Dir / "one/a", "a");
  fx::WriteFile(Dir / "one/S/x", "x");
  fx::WriteFile(Dir / "one/S/.h", "h");
  fx::MakeDirs(Dir / "two");
  const std::string D1 = fx::Internal(Dir / "one");
  const std::string D2 = fx::Internal(Dir / "two");

  const auto Run = fx::RunMorvel({Dir / "one", Dir / "two/", "/X"});
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Run.Out,
            fx::Output({fx::SettingsLines({.Dir1 = D1, .Dir2 = D2, .Simulate = true}),
                        {fx::ScanLine(D1, 4), fx::ScanLine(D2, 0)},
                        fx::PassLines(D1, {"a: Copying new file to Directory 2... done.",
                                           "S: Creating directory in Directory 2... done.",
                                           "S\\.h: Copying new file to Directory 2... done.",
                                           "S\\x: Copying new file to Directory 2... done."}),
                        fx::PassLines(D2, {}),
                        fx::TotalLines(0, true)}));
  EXPECT_FALSE(fx::Exists(Dir / "two/a"));
}

// A directory of either tree that cannot be listed, where the other tree
// holds its counterpart, ends the run with its name and the system's reason;
// the other tree's copies of what it holds are never taken for orphans.
// Whether a directory of the master matters is known once the slave has
// been listed: the error then ends the slave's scan line.
TEST(Scan, AnUnreadableDirectoryEndsTheRunBeforeAnyChange) {
  MORVEL_SKIP_ON_GAP(fx::TGap::AccessRights);
  for (const bool InSlave : {false, true}) {
    fx::TTempDir Dir;
    for (const char* Tree : {"m", "s"}) {
      fx::MakeDirs(Dir / Tree + "/keep/deep");
      fx::WriteFile(Dir / Tree + "/keep/deep/file", Tree);
      fx::WriteFile(Dir / Tree + "/top", Tree);
    }
    fx::WriteFile(Dir / "s/only-in-slave", "s");
    const std::string Closed = (InSlave ? Dir / "s" : Dir / "m") + "/keep";
    fx::GiveToUnprivileged(Dir.Path());
    fx::SetListable(Closed, false);

    const std::string D1 = fx::Internal(Dir / "m");
    const std::string D2 = fx::Internal(Dir / "s");
    fx::TRunOptions AsUser;
    AsUser.AsUnprivileged = true;
    const auto Run = fx::RunMorvel({Dir / "m/", Dir / "s/", "/MS"}, AsUser);
    fx::SetListable(Closed, true);

    // The master's count leaves out what its closed directory holds.
    const fx::TTextLines Scan = {fx::ScanLine(D1, InSlave ? 4 : 2), fx::ScanLine(D2, std::nullopt),
                                 "Error: Could not search directory path: " + fx::Internal(Closed),
                                 fx::SystemMessageLine(plat::ErrorAccessDenied)};
    const std::string Expected =
        fx::Output({fx::SettingsLines({.Mode = fx::rmMasterSlave, .Dir1 = D1, .Dir2 = D2}), Scan});
    EXPECT_EQ(Run.Out, Expected) << (InSlave ? "slave" : "master");
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(fx::ReadFile(Dir / "s/keep/deep/file"), "s");
    EXPECT_EQ(fx::ReadFile(Dir / "s/only-in-slave"), "s");
    EXPECT_EQ(fx::ReadFile(Dir / "s/top"), "s");
  }
}

// Where several directories cannot be listed, the one named is the first a
// scan of the master and then of the slave, one directory after another,
// meets, however soon the others are found: here deep below the first
// subdirectory, while the others lie near the top of the master, and in the
// slave, which is read from the start as well. A directory whose counterpart
// lies in a directory of the other tree that cannot be listed may have one.
TEST(Scan, TheFirstUnreadableDirectoryInScanOrderIsTheOneNamed) {
  MORVEL_SKIP_ON_GAP(fx::TGap::AccessRights);
  struct TCase {
    std::vector<std::string> Closed; // the first is the one named
    std::size_t Listed1;             // what the master's scan counts
  };
  const std::vector<TCase> Cases = {
      {{"m/a/b/c/d/e/closed", "m/z"}, 10},
      {{"m/a/b/c/d/e/closed", "m/b", "s/a"}, 10},
      {{"s/a/b/c/d/e/closed", "s/z"}, 13},
  };
  for (const TCase& Case : Cases) {
    fx::TTempDir Dir;
    for (const char* Tree : {"m", "s"}) {
      fx::MakeDirs(Dir / Tree + "/a/b/c/d/e/closed");
      fx::WriteFile(Dir / Tree + "/a/b/c/d/e/closed/f", Tree);
      for (const char* Top : {"b", "z"}) {
        fx::MakeDirs(Dir / Tree + "/" + Top + "/sub");
        fx::WriteFile(Dir / Tree + "/" + Top + "/f", Tree);
      }
    }
    fx::GiveToUnprivileged(Dir.Path());
    for (const auto& Closed : Case.Closed) {
      fx::SetListable(Dir / Closed, false);
    }
    const std::string D1 = fx::Internal(Dir / "m");
    const std::string D2 = fx::Internal(Dir / "s");
    fx::TRunOptions AsUser;
    AsUser.AsUnprivileged = true;
    const auto Run = fx::RunMorvel({Dir / "m/", Dir / "s/", "/MS"}, AsUser);
    for (const auto& Closed : Case.Closed) {
      fx::SetListable(Dir / Closed, true);
    }

    const fx::TTextLines Scan = {fx::ScanLine(D1, Case.Listed1), fx::ScanLine(D2, std::nullopt),
                                 "Error: Could not search directory path: " +
                                     fx::Internal(Dir / Case.Closed.front()),
                                 fx::SystemMessageLine(plat::ErrorAccessDenied)};
    EXPECT_EQ(
        Run.Out,
        fx::Output({fx::SettingsLines({.Mode = fx::rmMasterSlave, .Dir1 = D1, .Dir2 = D2}), Scan}))
        << Case.Closed.front();
    EXPECT_EQ(Run.ExitCode, 1);
  }
}

// A directory nobody may read, where the other tree holds nothing of its
// name (the lost+found of a volume, a private directory of the master), is
// no part of the run: it is neither created in the other tree nor removed,
// with /F or without, and what it holds stays as it is, run after run. A
// directory of the slave that holds one stays too.
TEST(Scan, AnUnreadableDirectoryTheOtherTreeLacksIsLeftAsItIs) {
  MORVEL_SKIP_ON_GAP(fx::TGap::AccessRights);
  struct TCase {
    std::vector<std::string> Switches;
    fx::TRunMode Mode;
    fx::TTextLines Pass2;
    int Total;
  };
  const std::vector<TCase> Cases = {
      {{"/MS"}, fx::rmMasterSlave, {"old: Removing directory in Slave directory... skipped."}, 0},
      {{"/MS", "/F"},
       fx::rmMasterSlave,
       {"old: Removing directory in Slave directory... skipped."},
       0},
      {{"/PP"}, fx::rmPeerPeer, {"old: Creating directory in Directory 1... done."}, 1},
  };
  const std::vector<std::string> Closed = {"m/mine", "s/lost+found", "s/old/locked"};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Switches.back());
    fx::TTempDir Dir;
    for (const char* Tree : {"m", "s"}) {
      fx::MakeDirs(Dir / Tree + "/shared");
      fx::WriteFile(Dir / Tree + "/shared/x", "x");
      fx::SetMtime(Dir / Tree + "/shared/x", 1600000000);
    }
    fx::MakeDirs(Dir / "m/mine");
    fx::WriteFile(Dir / "m/mine/secret", "m");
    fx::MakeDirs(Dir / "s/lost+found");
    fx::WriteFile(Dir / "s/lost+found/#123", "s");
    fx::MakeDirs(Dir / "s/old/locked");
    fx::WriteFile(Dir / "s/old/locked/f", "s");
    fx::GiveToUnprivileged(Dir.Path());
    for (const auto& Path : Closed) {
      fx::SetListable(Dir / Path, false);
    }
    const std::string D1 = fx::Internal(Dir / "m");
    const std::string D2 = fx::Internal(Dir / "s");
    std::vector<std::string> Args = {Dir / "m/", Dir / "s/"};
    Args.insert(Args.end(), Case.Switches.begin(), Case.Switches.end());
    fx::TRunOptions AsUser;
    AsUser.AsUnprivileged = true;
    const fx::TShownSettings Shown = {
        .Mode = Case.Mode, .Dir1 = D1, .Dir2 = D2, .Force = Case.Switches.size() > 1};

    const auto Run = fx::RunMorvel(Args, AsUser);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
    EXPECT_EQ(Run.Out, fx::Output({fx::SettingsLines(Shown),
                                   {fx::ScanLine(D1, 3), fx::ScanLine(D2, 5)},
                                   fx::PassLines(D1, {}),
                                   fx::PassLines(D2, Case.Pass2),
                                   fx::TotalLines(Case.Total, false)}));
    // The next run has nothing left to do but what it cannot do.
    const bool Created = Case.Mode == fx::rmPeerPeer;
    const auto Again = fx::RunMorvel(Args, AsUser);
    EXPECT_EQ(Again.ExitCode, 0) << Again.Out;
    EXPECT_EQ(Again.Out, fx::Output({fx::SettingsLines(Shown),
                                     {fx::ScanLine(D1, Created ? 4 : 3), fx::ScanLine(D2, 5)},
                                     fx::PassLines(D1, {}),
                                     fx::PassLines(D2, Created ? fx::TTextLines{} : Case.Pass2),
                                     fx::TotalLines(0, false)}));
    for (const auto& Path : Closed) {
      fx::SetListable(Dir / Path, true);
    }
    EXPECT_EQ(fx::ReadFile(Dir / "m/mine/secret"), "m");
    EXPECT_EQ(fx::ReadFile(Dir / "s/lost+found/#123"), "s");
    EXPECT_EQ(fx::ReadFile(Dir / "s/old/locked/f"), "s");
    EXPECT_FALSE(fx::Exists(Dir / "s/mine"));
    EXPECT_FALSE(fx::Exists(Dir / "m/lost+found"));
    const std::vector<std::string> InMaster =
        Created ? std::vector<std::string>{"mine", "old", "shared"}
                : std::vector<std::string>{"mine", "shared"};
    EXPECT_EQ(fx::EntryNames(Dir / "m"), InMaster);
    if (Created) {
      EXPECT_TRUE(fx::EntryNames(Dir / "m/old").empty());
    }
  }
}

// Paths far longer than the 259 characters of the old Windows limit.
TEST(Scan, PathsBeyondTheOldLimitAreSynchronised) {
  MORVEL_SKIP_ON_GAP(fx::TGap::LongPaths);
  fx::TTempDir Dir;
  std::string Deep = "one";
  for (int I = 0; I < 12; ++I) {
    Deep += "/" + std::string(60, static_cast<char>('a' + I));
  }
  fx::MakeDirs(Dir / Deep);
  fx::WriteFile(Dir / Deep + "/file.txt", "deep");
  fx::MakeDirs(Dir / "two");
  const auto Run = fx::RunMorvel({Dir / "one/", Dir / "two/", "/MS", "/Q1"});
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
  const std::string Copied = Dir / ("two" + Deep.substr(3)) + "/file.txt";
  EXPECT_GT(Copied.size(), 700u);
  EXPECT_EQ(fx::ReadFile(Copied), "deep");
  EXPECT_NE(Run.Out.find(fx::Lines(fx::TotalLines(13, false))), std::string::npos);
}

} // namespace
