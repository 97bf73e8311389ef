// Names that differ only in letter case where real trees have them: copies of
// this system's own folders that hold such names, synchronised into an empty
// slave and over again, and a master that holds them synchronised onto the
// FUSE and kernel drivers of USB sticks, which cannot hold two such names at
// all. Either way those names are left alone, everything else is
// synchronised, and the next run changes nothing.
#include "platform/rtl.h"
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  std::set<std::string> Names; // paths as in the tree, without a final "/"
  TTextLines Lines;            // sorted

  bool Takes(const TNode& Node) const {
    const std::string Path = WithoutSlash(Node.Path);
    for (std::size_t At = Path.find('/'); At != std::string::npos; At = Path.find('/', At + 1)) {
      if (Names.contains(Path.substr(0, At))) {
        return true;
      }
    }
    return Names.contains(Path);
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
    if (Count[Key(Path)] > 1 && !Result.Takes(Node)) {
      Result.Names.insert(Path);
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
