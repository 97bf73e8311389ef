// The same short story of runs on every kind of file system a tree may live
// on: the first copy (a read-only, a hidden and an odd-second file among
// it), a changed file, orphans deleted, and a letter-case correction, each
// followed by a run either way that finds nothing to do. One tree lies on the test directory's own
// file system, the other on a file system mounted for the test, once as the slave and once as the
// master. What a file system cannot hold (a read-only bit, a hidden bit) is left out of what is
// expected there; it must neither fail a run nor make the next one repeat anything.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using fx::TTree;

using fx::T0;
using fx::T1;

struct TPlace {
  const char* Name;
  // None: the test directory's own file system, mounted by nobody.
  std::optional<fx::TFileSystem> Kind;
  // The tree shown read-only in its own place (a master only).
  bool ReadOnly = false;
};

void PrintTo(const TPlace& Place, std::ostream* Out) {
  *Out << Place.Name;
}

// What a file system keeps of the attributes.
struct TKept {
  bool ReadOnly = true;
  bool Stored = true; // hidden, system and archive
};

std::uint32_t BitsOf(const fx::TNode& Node, std::uint32_t Usual) {
  return Node.Attrib.empty() ? Usual
                             : static_cast<std::uint32_t>(std::stoul(Node.Attrib, nullptr, 16));
}

std::string BitsText(std::uint32_t Attr) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%x", Attr);
  return Text;
}

// Tree as a file system that keeps only Kept shows it: without stored bits
// every file reads with the archive bit and nothing else of them; without
// permissions nothing reads read-only.
TTree AsKept(TTree Tree, TKept Kept) {
  for (auto& Node : Tree) {
    const std::uint32_t Usual = Node.Path.back() == '/' ? 0 : fx::atArchive;
    std::uint32_t Attr = BitsOf(Node, Usual);
    if (!Kept.Stored) {
      Attr = (Attr & fx::atReadOnly) | Usual;
    }
    if (!Kept.ReadOnly) {
      Attr &= ~fx::atReadOnly;
    }
    Node.Attrib = Attr == Usual ? "" : BitsText(Attr);
  }
  return Tree;
}

// Tree without the bits a master that keeps only Kept cannot show, which
// its copies therefore do not get either.
TTree ShownBy(TTree Tree, TKept Kept) {
  for (auto& Node : Tree) {
    if (!Node.Attrib.empty()) {
      const std::uint32_t Attr = BitsOf(Node, 0);
      const std::uint32_t Shown = Kept.Stored ? fx::atAll : fx::atReadOnly;
      Node.Attrib = BitsText(Attr & Shown & (Kept.ReadOnly ? fx::atAll : ~fx::atReadOnly));
    }
  }
  return Tree;
}

// Tree as the story compares it: without the host's permission bits, which
// the file systems here show each in their own way, and without the
// attributes of directories, which no run writes (NTFS marks a new one for
// archiving), with times in the two-second steps the program compares (FAT
// keeps no finer ones), in the order ReadTree gives.
TTree Comparable(TTree Tree) {
  for (auto& Node : Tree) {
    Node.HostState.clear();
    Node.Mtime -= Node.Mtime % 2;
    if (Node.Path.back() == '/') {
      Node.Attrib.clear();
    }
  }
  std::sort(Tree.begin(), Tree.end(),
            [](const fx::TNode& A, const fx::TNode& B) { return A.Path < B.Path; });
  return Tree;
}

// The story told on one pair of trees, one of them on a mounted file
// system. The master is directory 1 throughout.
class TStory {
public:
  TStory(const TPlace& Where, bool MasterMounted)
      : Trees({}, {}), Place(Where), MountedIsMaster(MasterMounted) {}

  // Mounts the file system; false (the test skipping) where it cannot be.
  bool Mount() {
    const std::string Mounted = MountedIsMaster ? Trees.HostOne() : Trees.HostTwo();
    if (Place.Kind) {
      fx::MakeDirs(Trees.Root() + "/work");
      Scratch.emplace(*Place.Kind, Mounted, Trees.Root() + "/work");
      if (!Scratch->Made()) {
        Why = Scratch->Why();
        return false;
      }
    }
    LocalKeeps = {true,
                  fx::KeepsStoredAttributes(MountedIsMaster ? Trees.HostTwo() : Trees.HostOne())};
    // A read-only mount is made later, over a tree of the test directory.
    MountedKeeps = Place.ReadOnly
                       ? LocalKeeps
                       : TKept{fx::KeepsReadOnly(Mounted), fx::KeepsStoredAttributes(Mounted)};
    return true;
  }

  TKept MasterKeeps() const { return MountedIsMaster ? MountedKeeps : LocalKeeps; }
  TKept SlaveKeeps() const { return MountedIsMaster ? LocalKeeps : MountedKeeps; }

  // Runs master to slave and checks the exact output and both trees.
  void RunAndCheck(const std::string& What, const std::vector<fx::TTextLines>& Lines, int Total,
                   const TTree& Master, const TTree& Slave) {
    SCOPED_TRACE(What);
    const auto Run = Trees.Run({"/MS"});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.Out, Trees.Expected({"/MS"}, Lines, Total));
    EXPECT_EQ(Comparable(Trees.One()), Comparable(AsKept(Master, MasterKeeps())));
    EXPECT_EQ(Comparable(Trees.Two()),
              Comparable(AsKept(ShownBy(Slave, MasterKeeps()), SlaveKeeps())));
  }

  // A run either way over trees in step finds nothing to do.
  void CheckSettled(const std::string& What) {
    SCOPED_TRACE(What + ", run again");
    const auto Again = Trees.Run({"/MS"});
    EXPECT_EQ(Again.ExitCode, 0) << Again.Out;
    EXPECT_EQ(Again.Out, Trees.Expected({"/MS"}, {{}, {}}, 0));

    const auto Count1 = Trees.One().size();
    const auto Count2 = Trees.Two().size();
    const auto Back = fx::RunMorvel({Trees.HostTwo(), Trees.HostOne(), "/MS"});
    EXPECT_EQ(Back.ExitCode, 0) << Back.Out;
    EXPECT_EQ(Back.Out,
              fx::Output({fx::SettingsLines(
                              {.Mode = fx::rmMasterSlave, .Dir1 = Trees.D2(), .Dir2 = Trees.D1()}),
                          {fx::ScanLine(Trees.D2(), Count2), fx::ScanLine(Trees.D1(), Count1)},
                          fx::PassLines(Trees.D2(), {}),
                          fx::PassLines(Trees.D1(), {}),
                          fx::TotalLines(0, false)}));
  }

  std::string Master() const { return Trees.HostOne(); }
  std::string Slave() const { return Trees.HostTwo(); }
  const std::string& Driver() const {
    static const std::string None;
    return Scratch ? Scratch->Driver() : None;
  }

  fx::TSyncTrees Trees;
  std::string Why;

private:
  TPlace Place;
  bool MountedIsMaster;
  std::optional<fx::TScratchMount> Scratch;
  TKept MountedKeeps;
  TKept LocalKeeps;
};

// Gives the entry Dir/From the name To as a user on any file system can,
// by way of another name (a case-only rename is nothing to a file system
// that ignores letter case). A file keeps its time, which not every driver
// does on its own.
void Rename(const std::string& Dir, const std::string& From, const std::string& To) {
  const std::string Aside = Dir + "/aside.tmp";
  const bool IsFile = !fx::IsDirectory(Dir + "/" + From);
  const std::time_t Time = IsFile ? fx::Mtime(Dir + "/" + From) : 0;
  ASSERT_EQ(std::rename((Dir + "/" + From).c_str(), Aside.c_str()), 0) << From;
  ASSERT_EQ(std::rename(Aside.c_str(), (Dir + "/" + To).c_str()), 0) << To;
  if (IsFile) {
    fx::SetMtime(Dir + "/" + To, Time);
  }
}

// The master's tree at the start; the copies lose the archive bit.
const TTree Start = {{"Report.txt", "report", T0},    {"changed.txt", "older", T0},
                     {"hidden.txt", "h", T0, "0x22"}, {"locked.txt", "l", T0, "0x21"},
                     {"odd.txt", "o", T0 + 1},        {"sub/"},
                     {"sub/inner.txt", "in", T0}};
const TTree Copied = {{"Report.txt", "report", T0, "0x0"}, {"changed.txt", "older", T0, "0x0"},
                      {"hidden.txt", "h", T0, "0x2"},      {"locked.txt", "l", T0, "0x1"},
                      {"odd.txt", "o", T0 + 1, "0x0"},     {"sub/"},
                      {"sub/inner.txt", "in", T0, "0x0"}};

void TellStory(const TPlace& Place, bool MountedIsMaster) {
  TStory Story(Place, MountedIsMaster);
  if (!Story.Mount()) {
    GTEST_SKIP() << Story.Why;
  }
  fx::WriteTree(Story.Master(), AsKept(Start, Story.MasterKeeps()));
  std::optional<fx::TReadOnlyMount> ReadOnly;
  if (Place.ReadOnly) {
    ReadOnly.emplace(Story.Master());
    if (!ReadOnly->Made()) {
      GTEST_SKIP() << ReadOnly->Why();
    }
  }
  // A read-only master keeps its archive bits, but shows none to the
  // program: the copies are the same.
  const TTree MasterCopied = Place.ReadOnly ? Story.Trees.One() : Copied;
  const TTree SlaveCopied = Copied;

  Story.RunAndCheck("first copy",
                    {{"changed.txt: Copying new file to Slave directory... done.",
                      "hidden.txt: Copying new file to Slave directory... done.",
                      "locked.txt: Copying new file to Slave directory... done.",
                      "odd.txt: Copying new file to Slave directory... done.",
                      "Report.txt: Copying new file to Slave directory... done.",
                      "sub: Creating directory in Slave directory... done.",
                      "sub\\inner.txt: Copying new file to Slave directory... done."},
                     {}},
                    7, MasterCopied, SlaveCopied);
  Story.CheckSettled("first copy");

  TTree Master = MasterCopied;
  TTree Slave = SlaveCopied;
  if (!Place.ReadOnly) {
    fx::WriteFile(Story.Master() + "/changed.txt", "newer");
    fx::SetMtime(Story.Master() + "/changed.txt", T1);
    Master[1] = Slave[1] = {"changed.txt", "newer", T1, "0x0"};
    Story.RunAndCheck("changed file",
                      {{"changed.txt: Copying file to Slave directory... done."}, {}}, 1, Master,
                      Slave);
    Story.CheckSettled("changed file");
  }

  fx::WriteTree(
      Story.Slave(),
      AsKept({{"old/"}, {"old/gone.txt", "g", T0}, {"orphan.txt", "o", T0}}, Story.SlaveKeeps()));
  Story.RunAndCheck("orphans",
                    {{},
                     {"old\\gone.txt: Deleting file in Slave directory... done.",
                      "orphan.txt: Deleting file in Slave directory... done.",
                      "old: Removing directory in Slave directory... done."}},
                    3, Master, Slave);
  Story.CheckSettled("orphans");
  if (Place.ReadOnly) {
    return;
  }

  // The FUSE FAT driver loses what a directory holds when it renames
  // it, so only the file's letter case is corrected there.
  const bool RenamesDirectories = Story.Driver() != "fusefat";
  Rename(Story.Master(), "Report.txt", "REPORT.TXT");
  Master[0].Path = Slave[0].Path = "REPORT.TXT";
  fx::TTextLines Renames = {"REPORT.TXT: Renaming file in Slave directory... done."};
  if (RenamesDirectories) {
    Rename(Story.Master(), "sub", "Sub");
    Master[5].Path = Slave[5].Path = "Sub/";
    Master[6].Path = Slave[6].Path = "Sub/inner.txt";
    Renames.push_back("Sub: Renaming directory in Slave directory... done.");
  }
  if (MountedIsMaster && Story.Driver() == "ntfs-3g") {
    // NTFS marks a file it renames for archiving, as Windows does: the run
    // after the renaming copies the file's attributes, the next one
    // corrects the letter case of its name.
    TTree Between = Slave;
    Between[0].Path = "Report.txt";
    fx::TTextLines First = Renames;
    First[0] = "REPORT.TXT: Copying file attributes to Slave directory... done.";
    Story.RunAndCheck("letter case, archive bit set by the renaming", {First, {}},
                      static_cast<int>(First.size()), Master, Between);
    Renames = {Renames[0]};
  }
  Story.RunAndCheck("letter case", {Renames, {}}, static_cast<int>(Renames.size()), Master, Slave);
  Story.CheckSettled("letter case");
}

// The FUSE FAT driver loses what a directory holds when it renames it: the
// letter case of a directory there is left as it is, and the run says why.
TEST(FileSystems, ADirectoryOnTheFuseFatDriverIsNeverRenamed) {
  fx::TSyncTrees Trees({{"Data/"}, {"Data/kept.txt", "k", T0}}, {});
  fx::MakeDirs(Trees.Root() + "/work");
  const fx::TScratchMount Scratch(fx::TFileSystem::Fat32, Trees.HostTwo(), Trees.Root() + "/work");
  if (!Scratch.Made()) {
    GTEST_SKIP() << Scratch.Why();
  }
  if (Scratch.Driver() != "fusefat") {
    GTEST_SKIP() << "FAT32 is served by " << Scratch.Driver()
                 << ", which renames directories whole";
  }
  fx::MakeDirs(Trees.HostTwo() + "/DATA");
  fx::WriteFile(Trees.HostTwo() + "/DATA/kept.txt", "k");
  fx::SetMtime(Trees.HostTwo() + "/DATA/kept.txt", T0);

  const auto Run = Trees.Run({"/MS"});
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                    {{"Data: Renaming directory in Slave directory... ",
                                      "Error: Could not rename directory: {D2}\\DATA",
                                      fx::SystemMessageLine(ENOTSUP)}},
                                    std::nullopt));
  const TTree Two = Trees.Two();
  ASSERT_EQ(Two.size(), 2U);
  EXPECT_EQ(Two[0].Path, "DATA/");
  EXPECT_EQ(Two[1].Path, "DATA/kept.txt");
  EXPECT_EQ(Two[1].Contents, "k");
}

const std::vector<TPlace> Mounted = {
    {"tmpfs", fx::TFileSystem::Tmpfs}, {"ramfs", fx::TFileSystem::Ramfs},
    {"xfs", fx::TFileSystem::Xfs},     {"btrfs", fx::TFileSystem::Btrfs},
    {"FAT32", fx::TFileSystem::Fat32}, {"exFAT", fx::TFileSystem::Exfat},
    {"NTFS", fx::TFileSystem::Ntfs},   {"sshfs", fx::TFileSystem::Sshfs}};

std::vector<TPlace> With(std::vector<TPlace> Places, const TPlace& More) {
  Places.insert(Places.begin(), More);
  return Places;
}

std::string NameOf(const testing::TestParamInfo<TPlace>& Info) {
  return Info.param.Name;
}

class MountedSlave : public testing::TestWithParam<TPlace> {};
class MountedMaster : public testing::TestWithParam<TPlace> {};

TEST_P(MountedSlave, TheStoryEndsWithTheTreesInStep) {
  TellStory(GetParam(), false);
}

TEST_P(MountedMaster, TheStoryEndsWithTheTreesInStep) {
  TellStory(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MountedSlave,
                         testing::ValuesIn(With(Mounted, {"TestDirectory", std::nullopt})), NameOf);
INSTANTIATE_TEST_SUITE_P(FileSystems, MountedMaster,
                         testing::ValuesIn(With(Mounted, {"ReadOnly", std::nullopt, true})),
                         NameOf);

} // namespace
