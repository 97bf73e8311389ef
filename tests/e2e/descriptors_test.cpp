// A run within the descriptors a process may hold. The directories that
// changes are made in stay open from one change to the next; a tree deeper
// than a process could hold all of at once is synchronised all the same.
// What is kept open ahead of the program (the listings read ahead, the
// directories held, the copies prepared) is sized from the limit, so that
// even a low one synchronises any tree as an unlimited run does.
#include "support/fixture.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using fx::T0;
using fx::T1;
using fx::TTree;

// Lowers this process's limit of open descriptors, which the runs it starts
// inherit, for the life of the object.
class TDescriptorLimit {
public:
  explicit TDescriptorLimit(rlim_t Most) {
    getrlimit(RLIMIT_NOFILE, &Before);
    rlimit Lower = Before;
    Lower.rlim_cur = Most;
    Lowered = setrlimit(RLIMIT_NOFILE, &Lower) == 0;
  }
  ~TDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &Before); }
  TDescriptorLimit(const TDescriptorLimit&) = delete;
  TDescriptorLimit& operator=(const TDescriptorLimit&) = delete;
  bool Lowered = false;

private:
  rlimit Before{};
};

// Holds this process, and the runs it starts, to one core for the life of
// the object: a run there starts no helper.
class TOneCore {
public:
  TOneCore() {
    sched_getaffinity(0, sizeof Before, &Before);
    cpu_set_t One;
    CPU_ZERO(&One);
    for (std::size_t Core = 0; Core < CPU_SETSIZE; ++Core) {
      if (CPU_ISSET(Core, &Before)) {
        CPU_SET(Core, &One);
        break;
      }
    }
    Held = sched_setaffinity(0, sizeof One, &One) == 0;
  }
  ~TOneCore() { sched_setaffinity(0, sizeof Before, &Before); }
  TOneCore(const TOneCore&) = delete;
  TOneCore& operator=(const TOneCore&) = delete;
  bool Held = false;

private:
  cpu_set_t Before{};
};

// 1,200 directories: wide ones, a chain 298 deep with a file at each level
// and one of 1,100 files, which a run reads on several threads. The slave
// holds an older file to copy over and orphans to delete deep down.
TTree WideAndDeep() {
  TTree Tree;
  for (int W = 0; W < 25; ++W) {
    char Group[8];
    std::snprintf(Group, sizeof Group, "w%02d/", W);
    Tree.push_back({Group});
    for (int S = 0; S < 35; ++S) {
      Tree.push_back({std::string(Group) + "s" + std::to_string(S) + "/"});
    }
    for (int F = 0; F < 3; ++F) {
      Tree.push_back({std::string(Group) + "f" + std::to_string(F) + ".txt", Group, T1});
    }
  }
  std::string Dir = "deep/";
  Tree.push_back({Dir});
  for (int Level = 0; Level < 298; ++Level) {
    Dir += 'l';
    Dir += std::to_string(Level);
    Dir += '/';
    Tree.push_back({Dir});
    Tree.push_back({Dir + "x.txt", std::to_string(Level), T1});
  }
  Tree.push_back({"big/"});
  for (int F = 0; F < 1100; ++F) {
    Tree.push_back({"big/e" + std::to_string(F), "e", T1});
  }
  return Tree;
}

TTree Slave() {
  TTree Tree = {
      {"w00/"}, {"w00/f0.txt", "old", T0}, {"gone/"}, {"gone/a/"}, {"gone/a/o.txt", "o", T0}};
  std::string Dir = "deep/";
  Tree.push_back({Dir});
  for (int Level = 0; Level < 40; ++Level) {
    Dir += 'l';
    Dir += std::to_string(Level);
    Dir += '/';
    Tree.push_back({Dir});
  }
  Tree.push_back({Dir + "orphan.txt", "o", T0});
  return Tree;
}

// Before, a run needed over a hundred descriptors on one core and over two
// hundred with helpers, whatever the limit: under 32 its scan, or its
// changes, failed with "Too many open files".
TEST(Descriptors, UnderALimitOf32AnyTreeIsSynchronisedAsWithoutOne) {
  const struct {
    const char* What;
    std::optional<rlim_t> Limit;
    bool OneCore;
    std::optional<fx::TFileSystem> Kind; // the slave's, when not the test directory's
  } Cases[] = {
      {"without a limit", std::nullopt, false, std::nullopt},
      {"under 32, with helpers", 32, false, std::nullopt},
      {"under 32, on one core", 32, true, std::nullopt},
      {"under 32, the slave on exFAT", 32, false, fx::TFileSystem::Exfat},
  };
  std::optional<std::string> Unlimited;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees(WideAndDeep(), {});
    std::optional<fx::TScratchMount> Mount;
    if (Case.Kind) {
      fx::MakeDirs(Trees.Root() + "/work");
      Mount.emplace(*Case.Kind, Trees.HostTwo(), Trees.Root() + "/work");
      if (!Mount->Made()) {
        std::printf("%s skipped: %s\n", Case.What, Mount->Why().c_str());
        continue;
      }
    }
    fx::WriteTree(Trees.HostTwo(), Slave());
    fx::TRunResult Run;
    {
      std::optional<TOneCore> OneCore;
      if (Case.OneCore) {
        OneCore.emplace();
        ASSERT_TRUE(OneCore->Held);
      }
      std::optional<TDescriptorLimit> Limit;
      if (Case.Limit) {
        Limit.emplace(*Case.Limit);
        ASSERT_TRUE(Limit->Lowered);
      }
      Run = fx::RunMorvel({Trees.HostOne(), Trees.HostTwo(), "/MS"});
    }
    // The end of the output tells what went wrong.
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out.substr(Run.Out.size() - 300);
    if (Run.ExitCode != 0) {
      continue;
    }
    // The trees' own paths aside, the output is the same.
    std::string Shown = Run.Out;
    for (const auto& [Path, Name] :
         {std::pair{Trees.D1(), "{D1}"}, std::pair{Trees.D2(), "{D2}"}}) {
      for (std::size_t At = Shown.find(Path); At != std::string::npos; At = Shown.find(Path, At)) {
        Shown.replace(At, Path.size(), Name);
      }
    }
    if (!Unlimited) {
      Unlimited = Shown;
    }
    EXPECT_EQ(Shown, *Unlimited);
    EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), fx::ContentsAndTimes(Trees.One()));
    if (!Case.Kind) {
      EXPECT_EQ(Trees.Two(), Trees.One());
    }
  }
}

TEST(Descriptors, ATreeDeeperThanTheDescriptorsAProcessMayHoldIsCopiedWhole) {
  // Every level holds a directory and a file; the deepest lies 300 levels
  // down, more than the 200 descriptors the run may hold.
  TTree One;
  std::string Dir;
  for (int Level = 0; Level < 300; ++Level) {
    Dir += "d/";
    One.push_back({Dir});
    One.push_back({Dir + "f.txt", "level " + std::to_string(Level), T1});
  }
  fx::TSyncTrees Trees(One, {});
  // The limit holds for the runs only: reading the trees here takes more.
  const auto RunWithin = [&Trees] {
    const TDescriptorLimit Limit(200);
    EXPECT_TRUE(Limit.Lowered);
    return fx::RunMorvel({Trees.HostOne(), Trees.HostTwo(), "/ABS", "/Q1"});
  };
  const fx::TRunResult First = RunWithin();
  // The end of the output tells what went wrong.
  EXPECT_EQ(First.ExitCode, 0) << First.Out.substr(First.Out.size() - 300);
  EXPECT_EQ(Trees.Two(), Trees.One());
  const fx::TRunResult Again = RunWithin();
  EXPECT_EQ(Again.ExitCode, 0) << Again.Out.substr(Again.Out.size() - 300);
  EXPECT_EQ(Again.Out.find("Copying"), std::string::npos) << Again.Out;
}

} // namespace
