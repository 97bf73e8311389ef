// Attributes on file systems that hold fewer of them than the trees' own, or
// hold them in a word of their own: a run gives each file what its file
// system can hold, and every run after it, in either direction, finds
// nothing to do. A link to a file holds none of its own.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using fx::TTree;

using fx::T0;
using fx::T1;

// One kind of file system to mount for a test.
struct TMountKind {
  const char* Name; // for the test's name
  fx::TFileSystem Kind;
  bool Native; // keeps an attribute word of its own
};

void PrintTo(const TMountKind& Kind, std::ostream* Out) {
  *Out << fx::FileSystemName(Kind.Kind);
}

const TMountKind Ntfs3g = {"NTFSntfs3g", fx::TFileSystem::Ntfs, true};
const TMountKind Ntfs3 = {"NTFSntfs3", fx::TFileSystem::Ntfs3, true};
const TMountKind Vfat = {"FAT32vfat", fx::TFileSystem::FatKernel, true};
const TMountKind FuseFat = {"FAT32fusefat", fx::TFileSystem::FatFuse, false};
const TMountKind Exfat = {"exFATexfat", fx::TFileSystem::ExfatKernel, false};
// Mounted from a loop device, as from a stick, so that the mount table
// names a device and no file system.
const TMountKind ExfatFuse = {"exFATexfatfuse", fx::TFileSystem::Exfat, false};
const TMountKind Ramfs = {"ramfs", fx::TFileSystem::Ramfs, false};

// The file system of Kind mounted on the directory 2 of Trees.
fx::TScratchMount MountOn(const fx::TSyncTrees& Trees, const TMountKind& Kind) {
  fx::MakeDirs(Trees.Root() + "/work");
  return fx::TScratchMount(Kind.Kind, Trees.HostTwo(), Trees.Root() + "/work");
}

// A run over Args that changes nothing.
void ExpectSettled(const std::vector<std::string>& Args) {
  const auto Run = fx::RunMorvel(Args);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
  EXPECT_EQ(Run.Out.find(" done.\r\n"), std::string::npos) << Run.Out;
  const std::string Total = "Processed a total of 0 entries.\r\n";
  EXPECT_TRUE(Run.Out.size() >= Total.size() &&
              Run.Out.compare(Run.Out.size() - Total.size(), Total.size(), Total) == 0)
      << Run.Out;
}

class KeptAttributesOn : public testing::TestWithParam<TMountKind> {};

TEST_P(KeptAttributesOn, EveryRunAfterACopyOntoItSettles) {
  const TTree One = {{"hidden.txt", "h", T0, "0x22"},  {"plain.txt", "p", T0},
                     {"ro.txt", "r", T0, "0x1"},       {"sub/"},
                     {"sub/both.txt", "b", T1, "0x3"}, {"system.txt", "system", T0, "0x24"}};
  // The copies' sources lose the archive bit.
  const TTree OneAfter = {{"hidden.txt", "h", T0, "0x2"},   {"plain.txt", "p", T0, "0x0"},
                          {"ro.txt", "r", T0, "0x1"},       {"sub/"},
                          {"sub/both.txt", "b", T1, "0x3"}, {"system.txt", "system", T0, "0x4"}};
  if (!fx::TreesCanBeMade("attributes onto other file systems", {One, OneAfter})) {
    return;
  }
  const TMountKind& Kind = GetParam();
  fx::TSyncTrees Trees(One, {});
  const fx::TScratchMount Mount = MountOn(Trees, Kind);
  if (!Mount.Made()) {
    GTEST_SKIP() << Mount.Why();
  }
  const auto First = Trees.Run({"/MS"});
  EXPECT_EQ(First.ExitCode, 0) << First.Out;
  EXPECT_EQ(First.Out,
            Trees.Expected({"/MS"},
                           {{"hidden.txt: Copying new file to Slave directory... done.",
                             "plain.txt: Copying new file to Slave directory... done.",
                             "ro.txt: Copying new file to Slave directory... done.",
                             "sub: Creating directory in Slave directory... done.",
                             "system.txt: Copying new file to Slave directory... done.",
                             "sub\\both.txt: Copying new file to Slave directory... done."},
                            {}},
                           6));
  EXPECT_EQ(Trees.One(), OneAfter);
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), fx::ContentsAndTimes(One));
  if (Kind.Native) {
    // The file system's own word holds all four bits.
    for (const auto& Node : OneAfter) {
      if (Node.Path.back() != '/') {
        const auto Word = fx::NativeAttributes(Trees.HostTwo() + "/" + Node.Path);
        ASSERT_TRUE(Word.has_value()) << Node.Path;
        EXPECT_EQ(*Word & fx::atAll, std::stoul(Node.Attrib, nullptr, 16)) << Node.Path;
      }
    }
  }
  const std::string Dir1 = Trees.HostOne() + "/";
  const std::string Dir2 = Trees.HostTwo() + "/";
  ExpectSettled({Dir1, Dir2, "/MS"});
  ExpectSettled({Dir2, Dir1, "/MS"});
  ExpectSettled({Dir2, Dir1});
  EXPECT_EQ(Trees.One(), OneAfter);
}

INSTANTIATE_TEST_SUITE_P(Mounts, KeptAttributesOn,
                         testing::Values(Ntfs3g, Ntfs3, Vfat, FuseFat, Exfat, ExfatFuse, Ramfs),
                         [](const testing::TestParamInfo<TMountKind>& Info) {
                           return std::string(Info.param.Name);
                         });

// On NTFS the word's read-only bit is what keeps a file from being deleted
// or overwritten without /F, though the driver itself would allow both.
TEST(KeptAttributes, AReadOnlyWordOnNtfsIsRespected) {
  fx::TSyncTrees Trees({{"kept.txt", "new", T1}}, {});
  const fx::TScratchMount Mount = MountOn(Trees, Ntfs3g);
  if (!Mount.Made()) {
    GTEST_SKIP() << Mount.Why();
  }
  fx::WriteTree(Trees.HostTwo(), {{"gone.txt", "g", T0, "0x1"}, {"kept.txt", "old", T0, "0x1"}});
  const auto Skipped = Trees.Run({"/MS"});
  EXPECT_EQ(Skipped.Out,
            Trees.Expected({"/MS"},
                           {{"kept.txt: Copying file to Slave directory... skipping read-only."},
                            {"gone.txt: Deleting file in Slave directory... skipping read-only."}},
                           0));
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()),
            fx::ContentsAndTimes({{"gone.txt", "g", T0}, {"kept.txt", "old", T0}}));

  const auto Forced = Trees.Run({"/MS", "/F"});
  EXPECT_EQ(Forced.Out, Trees.Expected({"/MS", "/F"},
                                       {{"kept.txt: Copying file to Slave directory... done."},
                                        {"gone.txt: Deleting file in Slave directory... done."}},
                                       2));
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), fx::ContentsAndTimes({{"kept.txt", "new", T1}}));
  EXPECT_EQ(fx::Attributes(Trees.HostTwo() + "/kept.txt"), 0U);
}

// ntfs-3g shows a file of no more than one byte with the system bit as a pipe
// or a socket. Such a file keeps its other bits but not that one there, so
// that it stays a file the next run finds, in either direction.
TEST(KeptAttributes, ASmallFileOnNtfs3gIsNotGivenTheSystemBit) {
  const TTree One = {{"empty.sys", "", T0, "0x26"}, {"one.sys", "1", T0, "0x5"}};
  if (!fx::TreesCanBeMade("small system files", {One})) {
    return;
  }
  fx::TSyncTrees Trees(One, {});
  const fx::TScratchMount Mount = MountOn(Trees, Ntfs3g);
  if (!Mount.Made()) {
    GTEST_SKIP() << Mount.Why();
  }
  const auto First = Trees.Run({"/MS"});
  EXPECT_EQ(First.Out, Trees.Expected({"/MS"},
                                      {{"empty.sys: Copying new file to Slave directory... done.",
                                        "one.sys: Copying new file to Slave directory... done."},
                                       {}},
                                      2));
  // ntfs-3g shows every file with all permissions.
  TTree Two = Trees.Two();
  for (auto& Node : Two) {
    Node.HostState.clear();
  }
  EXPECT_EQ(Two, (TTree{{"empty.sys", "", T0, "0x2"}, {"one.sys", "1", T0, "0x1"}}));
  const std::string Dir1 = Trees.HostOne() + "/";
  const std::string Dir2 = Trees.HostTwo() + "/";
  ExpectSettled({Dir1, Dir2, "/MS"});
  ExpectSettled({Dir2, Dir1, "/MS"});
  EXPECT_EQ(Trees.One(), (TTree{{"empty.sys", "", T0, "0x6"}, {"one.sys", "1", T0, "0x5"}}));
}

// A link to a file stands for the file's contents: its read-only bit is its
// file's, and no bit of it is ever written, so a pair with one is never
// given attributes.
TEST(KeptAttributes, ALinkToAFileIsNeverGivenAttributes) {
  if (!fx::KeepsStoredAttributes(fx::TTempDir().Path())) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  const struct {
    const char* What;
    std::uint32_t Master; // the master's file
    std::uint32_t Linked; // the file the slave's link points to, outside the trees
  } Cases[] = {
      {"hidden master", fx::atHidden, fx::atArchive},
      {"read-only master", fx::atReadOnly, 0},
      {"read-only file behind the link", 0, fx::atReadOnly},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees({{"a.txt", "same", T0}}, {});
    const std::string Outside = Trees.Root() + "/outside.txt";
    fx::WriteFile(Outside, "same");
    fx::SetMtime(Outside, T0);
    fx::SetAttributes(Outside, Case.Linked);
    fx::SetAttributes(Trees.HostOne() + "/a.txt", Case.Master);
    fx::MakeLink(Outside, Trees.HostTwo() + "/a.txt");
    for (int Run = 1; Run <= 2; ++Run) {
      SCOPED_TRACE("run " + std::to_string(Run));
      const auto Result = Trees.Run({"/MS"});
      EXPECT_EQ(Result.Out, Trees.Expected({"/MS"}, {{}, {}}, 0));
    }
    EXPECT_EQ(fx::Attributes(Outside), Case.Linked);
    EXPECT_EQ(fx::Attributes(Trees.HostOne() + "/a.txt"), Case.Master);
    // The read-only bit still keeps a copy off it without /F.
    fx::SetMtime(Trees.HostOne() + "/a.txt", T1);
    const auto Newer = Trees.Run({"/MS"});
    const bool Locked = (Case.Linked & fx::atReadOnly) != 0;
    EXPECT_EQ(Newer.Out, Trees.Expected({"/MS"},
                                        {{Locked ? "a.txt: Copying file to Slave directory... "
                                                   "skipping read-only."
                                                 : "a.txt: Copying file to Slave directory... "
                                                   "done."},
                                         {}},
                                        Locked ? 0 : 1));
    EXPECT_EQ(fx::ReadFile(Outside), "same");
  }
}

} // namespace
