// Names that differ only in letter case where real trees have them: copies of
// this system's own folders that hold such names, synchronised into an empty
// slave and over again; a master that holds them synchronised onto the FUSE
// and kernel drivers of USB sticks, which cannot hold two such names at all;
// a second such name that another program makes or removes while a run is
// held; and runs killed at every change they make beside such names. Either
// way those names are left alone, everything else is synchronised, and the
// next run changes nothing.
#include "platform/rtl.h"
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

using fx::T0;
using fx::T1;
using fx::TNode;
using fx::TTextLines;
using fx::TTree;

// The lines of Out that end in "skipped.", sorted.
TTextLines SkippedLines(const std::string& Out) {
  TTextLines Found;
  std::size_t Start = 0;
  for (std::size_t End = Out.find("\r\n"); End != std::string::npos;
       Start = End + 2, End = Out.find("\r\n", Start)) {
    const std::string Line = Out.substr(Start, End - Start);
    if (Line.ends_with("... skipped.")) {
      Found.push_back(Line);
    }
  }
  std::sort(Found.begin(), Found.end());
  return Found;
}

std::string WithoutSlash(const std::string& Path) {
  return Path.ends_with("/") ? Path.substr(0, Path.size() - 1) : Path;
}

// Of the tree, what a run leaves alone and the lines it shows for it: the
// entries whose name their directory holds in more than one letter case,
// with everything below them (each of those entries has a line of its own,
// what lies below has none).
struct TLeftAlone {
  // Paths without a final "/", ASCII letters upper-cased: they take in the
  // entries of the other tree of those names too.
  std::set<std::string> Names;
  TTextLines Lines; // sorted

  // Whether one of Names lies on the way to Node, or (with Self) is Node's.
  bool Takes(const TNode& Node, bool Self = true) const {
    const std::string Path = rtl::UpperCaseAscii(WithoutSlash(Node.Path));
    for (std::size_t At = Path.find('/'); At != std::string::npos; At = Path.find('/', At + 1)) {
      if (Names.contains(Path.substr(0, At))) {
        return true;
      }
    }
    return Self && Names.contains(Path);
  }
};

TLeftAlone LeftAloneOf(const TTree& Tree, const std::string& Label) {
  std::map<std::string, int> Count; // by the directory and the folded name
  const auto Key = [](const std::string& Path) {
    const std::size_t Slash = Path.rfind('/');
    const std::size_t Leaf = Slash == std::string::npos ? 0 : Slash + 1;
    return Path.substr(0, Leaf) + rtl::UpperCaseAscii(Path.substr(Leaf));
  };
  for (const auto& Node : Tree) {
    ++Count[Key(WithoutSlash(Node.Path))];
  }
  TLeftAlone Result;
  for (const auto& Node : Tree) {
    const std::string Path = WithoutSlash(Node.Path);
    if (Count[Key(Path)] > 1 && !Result.Takes(Node, false)) {
      Result.Names.insert(rtl::UpperCaseAscii(Path));
      std::string Relative = Path;
      std::replace(Relative.begin(), Relative.end(), '/', '\\');
      Result.Lines.push_back(fx::CaseTwinLine(Relative, Label));
    }
  }
  std::sort(Result.Lines.begin(), Result.Lines.end());
  return Result;
}

// Copies of the folders of this system that hold such names (on Debian: the
// kernel's headers xt_CONNMARK.h and xt_connmark.h, the manual pages
// _Exit.2.gz and _exit.2.gz, libffi8's Index.html and index.html, Perl's Sys
// and sys), each under a directory of its own below Master. False when the
// system has none of them.
bool CopySystemFolders(const std::string& Master) {
  std::vector<std::pair<fs::path, std::string>> Folders = {
      {"/usr/include/linux/netfilter", "netfilter"},
      {"/usr/share/man/man2", "man2"},
      {"/usr/share/doc/libffi8", "libffi8"}};
  std::error_code Ec;
  for (const auto& Arch : fs::directory_iterator("/usr/lib", Ec)) {
    for (const auto& Perl : fs::directory_iterator(Arch.path() / "perl", Ec)) {
      if (fs::is_directory(Perl.path() / "Sys", Ec) && fs::is_directory(Perl.path() / "sys", Ec)) {
        Folders.emplace_back(Perl.path() / "Sys", "perl/Sys");
        Folders.emplace_back(Perl.path() / "sys", "perl/sys");
      }
    }
    Ec.clear();
  }
  bool Copied = false;
  for (const auto& [From, As] : Folders) {
    const fs::path To = fs::path(Master) / As;
    if (!fs::is_directory(From, Ec) || fs::exists(To, Ec)) {
      continue;
    }
    fx::MakeDirs(To.string());
    // A link among them is copied as the file it points to.
    fs::copy(From, To, fs::copy_options::recursive, Ec);
    EXPECT_FALSE(Ec) << From << ": " << Ec.message();
    Copied = true;
  }
  return Copied;
}

// In a Debian system's own folders, names that differ only in letter case
// stopped every run: none of them could be synchronised at all.
TEST(CaseNames, TheSystemsOwnFoldersAreSynchronisedAroundSuchNames) {
  if (!fx::HoldsCaseTwins()) {
    GTEST_SKIP() << fx::NoCaseTwins;
  }
  fx::TSyncTrees Trees({}, {});
  if (!CopySystemFolders(Trees.HostOne())) {
    GTEST_SKIP() << "this system has none of the folders that hold such names";
  }
  const TTree Master = Trees.One();
  const TLeftAlone LeftAlone = LeftAloneOf(Master, "Master directory");
  const TLeftAlone InPeerPeer = LeftAloneOf(Master, "Directory 1");
  ASSERT_FALSE(LeftAlone.Names.empty()) << "the system's folders hold no such names";
  TTree Copied;
  for (const auto& Node : Master) {
    if (!LeftAlone.Takes(Node)) {
      Copied.push_back(Node);
    }
  }

  const auto First = Trees.Run({"/MS", "/Q1"});
  EXPECT_EQ(First.ExitCode, 0) << First.Out;
  EXPECT_EQ(First.Err, "");
  EXPECT_EQ(SkippedLines(First.Out), LeftAlone.Lines);
  EXPECT_TRUE(First.Out.ends_with("Processed a total of " + std::to_string(Copied.size()) +
                                  " entries.\r\n"))
      << First.Out;
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), fx::ContentsAndTimes(Copied));

  // Every later run, in every mode, leaves both trees as they are.
  const TTree One = Trees.One();
  const TTree Two = Trees.Two();
  for (const fx::TSwitches& Switches :
       std::vector<fx::TSwitches>{{"/MS"}, {"/ABS", "/F"}, {"/PP"}, {"/MS", "/X"}}) {
    const auto Again = Trees.Run(Switches);
    EXPECT_EQ(Again.ExitCode, 0) << Again.Out;
    EXPECT_EQ(SkippedLines(Again.Out), (Switches[0] == "/PP" ? InPeerPeer : LeftAlone).Lines)
        << Switches[0];
    EXPECT_TRUE(Again.Out.ends_with(
        fx::Lines(fx::TotalLines(0, Switches.size() > 1 && Switches[1] == "/X"))))
        << Again.Out;
    EXPECT_EQ(Trees.One(), One) << Switches[0];
    EXPECT_EQ(Trees.Two(), Two) << Switches[0];
  }
}

// Another program makes the second of two such names, or removes it, while
// a run is under way: the run goes by what its scan found, replaces only the
// file it paired, and the next runs leave the names alone once there are two
// and synchronise the one once there is one.
TEST(CaseNames, ASecondNameThatComesOrGoesDuringARun) {
  if (!fx::HoldsCaseTwins()) {
    GTEST_SKIP() << fx::NoCaseTwins;
  }
  struct TRace {
    std::string Name{};
    TTree Two{};
    bool Makes = false; // the other program makes "makefile", else removes it
    TTextLines Pass1{};
    TTextLines Pass2{};
    int Total = 0;
    TTree TwoAfter{};
    TTextLines Again1{}; // the next run
    TTextLines Again2{};
    int AgainTotal = 0;
  };
  const TTextLines Skipped = {fx::CaseTwinLine("makefile", "Slave directory"),
                              fx::CaseTwinLine("Makefile", "Slave directory")};
  const std::vector<TRace> Races = {
      {.Name = "made",
       .Two = {{"Makefile", "old", T0}},
       .Makes = true,
       .Pass1 = {"a: Creating directory in Slave directory... done.",
                 "Makefile: Copying file to Slave directory... done."},
       .Total = 2,
       .TwoAfter = {{"Makefile", "new", T1, "0x0"}, {"a/"}, {"makefile", "theirs", T0}},
       .Again1 = {fx::CaseTwinLine("Makefile", "Slave directory")},
       .Again2 = Skipped},
      {.Name = "removed",
       .Two = {{"Makefile", "old", T0}, {"makefile", "other", T0}},
       .Makes = false,
       .Pass1 = {"a: Creating directory in Slave directory... done.",
                 fx::CaseTwinLine("Makefile", "Slave directory")},
       .Pass2 = Skipped,
       .Total = 1,
       .TwoAfter = {{"Makefile", "old", T0}, {"a/"}},
       .Again1 = {"Makefile: Copying file to Slave directory... done."},
       .AgainTotal = 1},
  };
  for (const auto& Race : Races) {
    SCOPED_TRACE(Race.Name);
    fx::TSyncTrees Trees({{"Makefile", "new", T1}, {"a/"}}, Race.Two);
    const std::string PauseFile = Trees.Root() + "/pause";
    fx::TRunOptions Options;
    // Held as it makes the directory a, before the pair Makefile comes up.
    Options.Env = Trees.FaultRunEnv(
        {"FAULT_CALL=mkdir,mkdirat", "FAULT_PATH={two}/a", "FAULT_PAUSE=" + PauseFile}, {"/MS"});
    auto Run = Trees.Start({"/MS"}, Options);
    ASSERT_TRUE(fx::Held(PauseFile, Run));
    const std::string Second = Trees.HostTwo() + "/makefile";
    if (Race.Makes) {
      fx::WriteFile(Second, "theirs");
      fx::SetMtime(Second, T0);
    } else {
      fx::RemoveTree(Second);
    }
    fx::RemoveTree(PauseFile);
    const auto First = Run.get();
    EXPECT_TRUE(Trees.Recorded({"paused *"}));
    EXPECT_EQ(First.Out, Trees.Expected({"/MS"}, {Race.Pass1, Race.Pass2}, Race.Total));
    EXPECT_EQ(First.ExitCode, 0);
    EXPECT_EQ(Trees.Two(), Race.TwoAfter);

    const auto Again = Trees.Run({"/MS"});
    EXPECT_EQ(Again.Out, Trees.Expected({"/MS"}, {Race.Again1, Race.Again2}, Race.AgainTotal));
    EXPECT_EQ(Again.ExitCode, 0);
    const TTree One = Trees.One();
    const TTree Two = Trees.Two();
    const auto Last = Trees.Run({"/MS"});
    EXPECT_EQ(Last.ExitCode, 0);
    EXPECT_TRUE(Last.Out.ends_with(fx::Lines(fx::TotalLines(0, false)))) << Last.Out;
    EXPECT_EQ(Trees.One(), One);
    EXPECT_EQ(Trees.Two(), Two);
  }
}

// ---- Kills at every change a run makes beside such names ----

// The exit code of a run that SIGKILL ended.
constexpr int KilledExit = 128 + 9;

// The calls through which a run changes the trees.
constexpr const char* ChangeCalls =
    "write,copy_file_range,ioctl,fchmod,chmod,fsetxattr,lsetxattr,fdatasync,link,linkat,rename,"
    "renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir";

// Such names in directory 2, and one of them in directory 1, around copies
// both ways, new files (one into the directory that holds two such names)
// and an orphan.
const TTree KillOne = {{"Makefile", "m1", T1},
                       {"a.txt", "a-one", T1},
                       {"b.txt", "b-one", T0},
                       {"new.txt", "n", T0},
                       {"sub/"},
                       {"sub/new.h", "h", T0}};
const TTree KillTwo = {{"Makefile", "m2", T0}, {"a.txt", "a-two", T0},  {"b.txt", "b-two", T1},
                       {"makefile", "m3", T0}, {"orphan.txt", "o", T0}, {"sub/"},
                       {"sub/A.h", "A", T0},   {"sub/a.h", "a", T0}};

// The entries of Tree that the names of LeftAlone take in.
TTree TakenBy(const TLeftAlone& LeftAlone, const TTree& Tree) {
  TTree Taken;
  for (const auto& Node : Tree) {
    if (LeftAlone.Takes(Node)) {
      Taken.push_back(Node);
    }
  }
  return fx::ContentsAndTimes(Taken);
}

// Every file not left alone holds a version that a file of its name had in
// either tree; nothing else is there but what an interrupted copy leaves
// under its hidden temporary name.
void ExpectOwnVersions(const TTree& Tree, const TLeftAlone& LeftAlone,
                       const std::map<std::string, std::set<std::string>>& Versions,
                       const std::string& Which) {
  for (const auto& Node : Tree) {
    const std::string Name = Node.Path.substr(Node.Path.rfind('/', Node.Path.size() - 2) + 1);
    if (Node.Path.ends_with("/") || LeftAlone.Takes(Node) || Name.starts_with(".~mv")) {
      continue;
    }
    const auto Known = Versions.find(rtl::UpperCaseAscii(Node.Path));
    EXPECT_TRUE(Known != Versions.end() && Known->second.contains(Node.Contents))
        << Which << ": " << Node.Path << " holds " << Node.Contents;
  }
}

// A run killed at each change it makes in turn, in each mode: what such
// names take in is never touched, every other file holds one of its own
// versions, and the next run settles.
TEST(CaseNames, ARunKilledAtEveryChangeLeavesThemAlone) {
  if (!fx::HoldsCaseTwins()) {
    GTEST_SKIP() << fx::NoCaseTwins;
  }
  TLeftAlone LeftAlone = LeftAloneOf(KillOne, "");
  LeftAlone.Names.merge(LeftAloneOf(KillTwo, "").Names);
  std::map<std::string, std::set<std::string>> Versions;
  for (const TTree* Tree : {&KillOne, &KillTwo}) {
    for (const auto& Node : *Tree) {
      Versions[rtl::UpperCaseAscii(Node.Path)].insert(Node.Contents);
    }
  }
  int Tried = 0;
  for (const fx::TSwitches& Switches :
       std::vector<fx::TSwitches>{{"/MS"}, {"/ABS", "/F"}, {"/PP"}}) {
    for (int Skip = 0;; ++Skip) {
      SCOPED_TRACE(Switches[0] + " killed at change #" + std::to_string(Skip));
      fx::TSyncTrees Trees(KillOne, KillTwo);
      fx::TRunOptions Options;
      Options.Env =
          Trees.FaultRunEnv({"FAULT_CALL=" + std::string(ChangeCalls), "FAULT_PATH={root}",
                             "FAULT_SKIP=" + std::to_string(Skip), "FAULT_KILL=1"},
                            Switches);
      const auto Killed = Trees.Run(Switches, Options);
      if (Killed.ExitCode == 0) {
        break; // the run makes fewer changes than that
      }
      ASSERT_EQ(Killed.ExitCode, KilledExit) << Killed.Out;
      ASSERT_TRUE(Trees.Recorded({"*(killed)"}));
      ++Tried;
      for (const auto& [Before, After] :
           {std::pair{&KillOne, Trees.One()}, std::pair{&KillTwo, Trees.Two()}}) {
        EXPECT_EQ(TakenBy(LeftAlone, After), TakenBy(LeftAlone, *Before));
        ExpectOwnVersions(After, LeftAlone, Versions, "after the kill");
      }

      const auto Next = Trees.Run(Switches);
      ASSERT_EQ(Next.ExitCode, 0) << Next.Out;
      const TTree OneSettled = Trees.One();
      const TTree TwoSettled = Trees.Two();
      for (const auto& [Before, After] :
           {std::pair{&KillOne, OneSettled}, std::pair{&KillTwo, TwoSettled}}) {
        EXPECT_EQ(TakenBy(LeftAlone, After), TakenBy(LeftAlone, *Before));
        ExpectOwnVersions(After, LeftAlone, Versions, "after the next run");
      }
      const auto Last = Trees.Run(Switches);
      EXPECT_EQ(Last.ExitCode, 0);
      EXPECT_TRUE(Last.Out.ends_with(fx::Lines(fx::TotalLines(0, false)))) << Last.Out;
      EXPECT_EQ(Trees.One(), OneSettled);
      EXPECT_EQ(Trees.Two(), TwoSettled);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
  std::printf("kills tried %d\n", Tried);
  EXPECT_GT(Tried, 0);
}

struct TStick {
  const char* Name;
  fx::TFileSystem Kind;
};

void PrintTo(const TStick& Stick, std::ostream* Out) {
  *Out << Stick.Name;
}

class CaseNamesOnto : public testing::TestWithParam<TStick> {};

// The slave cannot hold both names; copying them both there would have put
// one file's contents under the other's name.
TEST_P(CaseNamesOnto, AFileSystemThatCannotHoldSuchNames) {
  if (!fx::HoldsCaseTwins()) {
    GTEST_SKIP() << fx::NoCaseTwins;
  }
  fx::TSyncTrees Trees({{"Makefile", "all", T0},
                        {"Sys/"},
                        {"Sys/Hostname.pm", "h", T0},
                        {"makefile", "other", T1},
                        {"src/"},
                        {"src/main.c", "main", T0},
                        {"sys/"},
                        {"sys/cdefs.ph", "c", T0}},
                       {});
  fx::MakeDirs(Trees.Root() + "/work");
  const fx::TScratchMount Stick(GetParam().Kind, Trees.HostTwo(), Trees.Root() + "/work");
  if (!Stick.Made()) {
    GTEST_SKIP() << Stick.Why();
  }
  const TTextLines Skipped = {fx::CaseTwinLine("Makefile", "{1}"),
                              fx::CaseTwinLine("makefile", "{1}"), fx::CaseTwinLine("Sys", "{1}"),
                              fx::CaseTwinLine("sys", "{1}")};
  const auto First = Trees.Run({"/MS"});
  EXPECT_EQ(First.ExitCode, 0) << First.Out;
  EXPECT_EQ(
      First.Out,
      Trees.Expected(
          {"/MS"},
          {{Skipped[0], Skipped[1], "src: Creating directory in Slave directory... done.",
            Skipped[2], Skipped[3], "src\\main.c: Copying new file to Slave directory... done."},
           {}},
          2));
  const TTree Slave = {{"src/"}, {"src/main.c", "main", T0}};
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), Slave);

  const TTree One = Trees.One();
  for (const fx::TSwitches& Switches : std::vector<fx::TSwitches>{{"/MS"}, {"/PP"}}) {
    const auto Again = Trees.Run(Switches);
    EXPECT_EQ(Again.Out, Trees.Expected(Switches, {Skipped, {}}, 0));
    EXPECT_EQ(Again.ExitCode, 0);
    EXPECT_EQ(Trees.One(), One);
    EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), Slave);
  }
}

INSTANTIATE_TEST_SUITE_P(Sticks, CaseNamesOnto,
                         testing::Values(TStick{"exfatfuse", fx::TFileSystem::Exfat},
                                         TStick{"fusefat", fx::TFileSystem::FatFuse},
                                         TStick{"exfat", fx::TFileSystem::ExfatKernel},
                                         TStick{"vfat", fx::TFileSystem::FatKernel}),
                         [](const testing::TestParamInfo<TStick>& Info) {
                           return std::string(Info.param.Name);
                         });

} // namespace
