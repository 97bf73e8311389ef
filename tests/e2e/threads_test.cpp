// Runs whose helper threads the system refuses: the user may start no
// further process or thread (RLIMIT_NPROC, which root is not held to, so the
// run is made as the unprivileged user), or a thread's stack finds no room
// in the address space. The listing is then read on the program's own
// thread, and the run writes all its usual output.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using fx::TTextLines;
using fx::TTree;

constexpr const char* Prlimit = "/usr/bin/prlimit";

// The address and thread sanitizers reserve far more address space than
// any small limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool ReservesAddressSpace = true;
#else
constexpr bool ReservesAddressSpace = false;
#endif
#else
constexpr bool ReservesAddressSpace = false;
#endif

struct TLimit {
  std::vector<std::string> Settings{}; // prlimit's
  bool AsUnprivileged = false;
  std::vector<std::string> Probe{}; // a command the limit must make fail
};

// Enough entries in one directory for the listing to be read on helpers,
// copied by a Master-slave run under the limit: the output of a run without
// it, exit code 0.
void RunUnderLimit(const TLimit& Limit) {
  if (!fx::Exists(Prlimit)) {
    GTEST_SKIP() << "prlimit (util-linux) is not installed";
  }
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "this machine has one core: a run starts no helper threads";
  }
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
  // The binary, started under the limit.
  const std::string Limited = Trees.Root() + "/limited";
  std::string Script = std::string("#!/bin/sh\nexec ") + Prlimit;
  for (const std::string& Setting : Limit.Settings) {
    Script += " " + Setting;
  }
  const std::string Program =
      Limit.AsUnprivileged ? fx::ProgramForUnprivileged(MORVEL_BINARY) : MORVEL_BINARY;
  fx::WriteFile(Limited, Script + " " + Program + " \"$@\"\n");
  namespace fs = std::filesystem;
  fs::permissions(Limited, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  fx::TRunOptions Options;
  Options.Binary = Limited;
  if (Limit.AsUnprivileged) {
    fx::GiveToUnprivileged(Trees.Root());
    Options.AsUnprivileged = true;
  }
  if (!Limit.Probe.empty()) {
    std::vector<std::string> Probe = Limit.Settings;
    Probe.insert(Probe.end(), Limit.Probe.begin(), Limit.Probe.end());
    const auto Refused = fx::RunProcess(Prlimit, Probe, Options);
    ASSERT_NE(Refused.ExitCode, 0) << "the limit did not hold: " << Refused.Err;
  }
  // The leak checker of a sanitizer build needs a thread of its own at exit.
  Options.Env = {"ASAN_OPTIONS=" + fx::GetEnv("ASAN_OPTIONS").value_or("") + ":detect_leaks=0"};

  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"}, {Pass1, {}}, 20));
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Trees.One(), After);
  EXPECT_EQ(Trees.Two(), After);
}

TEST(Threads, ARunWhoseUserMayStartNoProcessWorksOnItsOwnThread) {
  // One process for the user: the run itself. The limit is shown to hold:
  // under it, that user cannot start a process.
  RunUnderLimit({.Settings = {"--nproc=1"},
                 .AsUnprivileged = true,
                 .Probe = {"/bin/sh", "-c", "/bin/true & wait"}});
}

TEST(Threads, ARunWithNoRoomForAThreadsStackWorksOnItsOwnThread) {
  if (ReservesAddressSpace) {
    GTEST_SKIP() << "a sanitizer build reserves more address space than the limit leaves";
  }
  // A thread's stack is as large as the stack limit: 1 GiB, in an address
  // space of 256 MiB.
  RunUnderLimit({.Settings = {"--as=268435456", "--stack=1073741824"}});
}

} // namespace
