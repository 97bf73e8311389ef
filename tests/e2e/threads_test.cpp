// A run whose helper threads the system refuses: the user may start no
// further process or thread (RLIMIT_NPROC, which root is not held to, so the
// run is made as the unprivileged user). The listing is then read on the
// program's own thread, and the run writes all its usual output.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using fx::TTextLines;
using fx::TTree;

constexpr const char* Prlimit = "/usr/bin/prlimit";

TEST(Threads, ARunThatMayStartNoThreadWorksOnItsOwnThread) {
  if (!fx::Exists(Prlimit)) {
    GTEST_SKIP() << "prlimit (util-linux) is not installed";
  }
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "this machine has one core: a run starts no helper threads";
  }
  // Enough entries in one directory for the listing to be read on helpers.
  TTree One;
  TTree After;
  TTextLines Pass1;
  for (int I = 0; I < 20; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "f%02d.txt", I);
    One.push_back({Name, Name, fx::T0});
    After.push_back({Name, Name, fx::T0, "0x0"});
    Pass1.push_back(std::string(Name) + ": Copying new file to Slave directory... done.");
  }
  fx::TSyncTrees Trees(One, {});
  // The binary, started with a limit of one process for its user: itself.
  const std::string Limited = Trees.Root() + "/limited";
  fx::WriteFile(Limited, std::string("#!/bin/sh\nexec ") + Prlimit + " --nproc=1 " + MORVEL_BINARY +
                             " \"$@\"\n");
  std::filesystem::permissions(
      Limited, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                   std::filesystem::perms::others_exec);
  fx::GiveToUnprivileged(Trees.Root());
  fx::TRunOptions Options;
  Options.Binary = Limited;
  Options.AsUnprivileged = true;
  // The leak checker of a sanitizer build needs a thread of its own at exit.
  Options.Env = {"ASAN_OPTIONS=" + fx::GetEnv("ASAN_OPTIONS").value_or("") + ":detect_leaks=0"};

  // The limit holds: under it, that user cannot start a process.
  const auto Probe =
      fx::RunProcess(Prlimit, {"--nproc=1", "/bin/sh", "-c", "/bin/true & wait"}, Options);
  ASSERT_NE(Probe.ExitCode, 0) << "the limit did not hold: " << Probe.Err;

  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"}, {Pass1, {}}, 20));
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Trees.One(), After);
  EXPECT_EQ(Trees.Two(), After);
}

} // namespace
