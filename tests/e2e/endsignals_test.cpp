// Runs told to end from outside, by a Ctrl-C (SIGINT), a request to end
// (SIGTERM) or a hang-up (SIGHUP), with their output going to a file: the
// log holds every byte the run wrote before it, so every line of the copies
// already made, and the run ends as the signal ends a process. The next run
// settles the trees.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using fx::T0;
using fx::TTextLines;
using fx::TTree;

constexpr int Files = 40;

std::string FileName(int I) {
  char Name[16];
  std::snprintf(Name, sizeof Name, "f%02d.txt", I);
  return Name;
}

TTree Master() {
  TTree Tree;
  for (int I = 0; I < Files; ++I) {
    Tree.push_back({FileName(I), "contents of " + FileName(I), T0});
  }
  return Tree;
}

std::string CopyLine(int I) {
  return FileName(I) + ": Copying new file to Slave directory... ";
}

// The whole output of an uninterrupted run over the trees.
std::string FullOutput(const fx::TSyncTrees& Trees) {
  TTextLines Lines;
  for (int I = 0; I < Files; ++I) {
    Lines.push_back(CopyLine(I) + "done.");
  }
  return Trees.Expected({"/MS"}, {Lines, {}}, Files);
}

struct TEnd {
  const char* What;
  int Signal;
};

const TEnd Ends[] = {
    {"Ctrl-C", SIGINT},
    {"SIGTERM", SIGTERM},
    {"a hang-up", SIGHUP},
};

#if defined(__SANITIZE_THREAD__)
constexpr bool ThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool ThreadSanitizer = true;
#else
constexpr bool ThreadSanitizer = false;
#endif
#else
constexpr bool ThreadSanitizer = false;
#endif

// The number of the process held at PauseFile (the fault library writes it
// there), or 0 when the run ended without reaching the pause.
long HeldProcess(const std::string& PauseFile, std::future<fx::TRunResult>& Run) {
  for (int Step = 0; Step < 15000; ++Step) {
    if (fx::Exists(PauseFile)) {
      return std::stol(fx::ReadFile(PauseFile));
    }
    if (Run.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
      return 0;
    }
  }
  ADD_FAILURE() << "the run neither paused nor ended";
  return 0;
}

// What must hold of a run that an end interrupted: it ended as the signal
// ends a process; its log is the start of what the whole run writes; every
// file it copied has its line there, ended with "done." when Done; and each
// line that says "done." is of a file it copied.
void CheckInterrupted(const fx::TSyncTrees& Trees, const fx::TRunResult& Run, const TEnd& End,
                      bool Done) {
  EXPECT_EQ(Run.ExitCode, 128 + End.Signal) << Run.Out;
  EXPECT_EQ(Run.Err, "");
  const std::string Full = FullOutput(Trees);
  EXPECT_EQ(Full.compare(0, Run.Out.size(), Run.Out), 0) << Run.Out;
  const std::vector<std::string> Copied = fx::EntryNames(Trees.HostTwo());
  for (int I = 0; I < Files; ++I) {
    const bool Made = std::find(Copied.begin(), Copied.end(), FileName(I)) != Copied.end();
    const bool Said = Run.Out.find(CopyLine(I) + "done.") != std::string::npos;
    EXPECT_TRUE(!Said || Made) << FileName(I) << " said done and not there";
    if (Made) {
      EXPECT_NE(Run.Out.find(Done ? CopyLine(I) + "done." : CopyLine(I)), std::string::npos)
          << FileName(I) << " copied, and its line is not in the log:\n"
          << Run.Out;
    }
  }
}

// The next run copies what is left, and the one after nothing.
void CheckSettles(fx::TSyncTrees& Trees) {
  const auto Next = Trees.Run({"/MS"});
  EXPECT_EQ(Next.ExitCode, 0) << Next.Out;
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), fx::ContentsAndTimes(Trees.One()));
  const auto Again = Trees.Run({"/MS"});
  EXPECT_EQ(Again.ExitCode, 0) << Again.Out;
  EXPECT_EQ(Again.Out, Trees.Expected({"/MS"}, {{}, {}}, 0));
}

// The copy to hold the run at: one whose progress line comes right after a
// block of 128 bytes that ends inside the line of the copy before, so that
// the last block to go out whole holds that line only in part.
int HeldCopy(const std::string& Full) {
  for (int I = 8; I < Files; ++I) {
    const std::size_t Start = Full.find(CopyLine(I));
    const std::size_t Before = Full.find(CopyLine(I - 1) + "done.");
    if ((Start + CopyLine(I).size()) / 128 * 128 < Before + CopyLine(I - 1).size() + 5) {
      return I;
    }
  }
  return Files - 1;
}

// Held where the run puts a copy in place, or where it writes the fourth
// block of its log (it then has the block in its hands: the end waits for
// the write, which goes on once the signal has come), and told to end
// there. Before, what the last block had not yet written out was lost.
TEST(EndSignals, TheLogHoldsEveryLineWrittenBeforeTheEnd) {
  if (ThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's run-time holds back a signal that comes outside a call "
                    "it watches until the thread enters one, which a run held by the fault "
                    "library may not do while it is held";
  }
  const struct {
    const char* Where;
    std::vector<std::string> Fault;
    bool AtCopy; // held at a copy: the log is all the run writes up to it
  } Holds[] = {
      {"putting a copy in place",
       {"FAULT_CALL=linkat,renameat,renameat2,rename", "FAULT_PATH={two}/"},
       true},
      {"writing out a block of the log",
       {"FAULT_CALL=write", "FAULT_PATH={root}/log", "FAULT_SKIP=3"},
       false},
  };
  for (const auto& Hold : Holds) {
    for (const TEnd& End : Ends) {
      SCOPED_TRACE(std::string(End.What) + ", held " + Hold.Where);
      fx::TSyncTrees Trees(Master(), {});
      const std::string PauseFile = Trees.Root() + "/pause";
      const int Held = HeldCopy(FullOutput(Trees));
      std::vector<std::string> Fault = Hold.Fault;
      Fault.push_back("FAULT_PAUSE=" + PauseFile);
      if (Hold.AtCopy) {
        Fault.push_back("FAULT_SKIP=" + std::to_string(Held));
      }
      fx::TRunOptions Options;
      Options.Env = Trees.FaultRunEnv(Fault, {"/MS"});
      Options.StdoutFile = Trees.Root() + "/log";
      auto Started = Trees.Start({"/MS"}, Options);
      const long Pid = HeldProcess(PauseFile, Started);
      ASSERT_GT(Pid, 0);
      ASSERT_EQ(kill(static_cast<pid_t>(Pid), End.Signal), 0) << errno;
      // The write held goes on, as a slow disk's would; the copy held never
      // comes.
      if (!Hold.AtCopy) {
        fx::RemoveTree(PauseFile);
      }
      const fx::TRunResult Run = Started.get();
      EXPECT_TRUE(Trees.Recorded({"paused {root}/pause"}));
      CheckInterrupted(Trees, Run, End, true);
      if (Hold.AtCopy) {
        const std::string Full = FullOutput(Trees);
        EXPECT_EQ(Run.Out, Full.substr(0, Full.find(CopyLine(Held)) + CopyLine(Held).size()));
        EXPECT_EQ(fx::EntryNames(Trees.HostTwo()).size(), static_cast<std::size_t>(Held));
      } else {
        EXPECT_GT(Run.Out.size(), 4U * 128);
      }
      CheckSettles(Trees);
    }
  }
}

// Each end at seeded chance moments of runs, with the slave on the test
// directory's file system and on FAT32 and exFAT through their FUSE drivers,
// which put copies in place their own way.
TEST(EndSignals, AnEndAtAnyMomentLosesNoLineOfTheLog) {
  const struct {
    const char* What;
    std::optional<fx::TFileSystem> Kind;
    unsigned Longest; // microseconds: about the time a whole run takes there
  } Places[] = {
      {"the test directory", std::nullopt, 20000},
      {"FAT32 (fusefat)", fx::TFileSystem::FatFuse, 300000},
      {"exFAT", fx::TFileSystem::Exfat, 200000},
  };
  std::mt19937 Random(4711);
  int Tried = 0;
  int Ended = 0;
  for (const auto& Place : Places) {
    fx::TSyncTrees Trees(Master(), {});
    std::optional<fx::TScratchMount> Mount;
    if (Place.Kind) {
      fx::MakeDirs(Trees.Root() + "/work");
      Mount.emplace(*Place.Kind, Trees.HostTwo(), Trees.Root() + "/work");
      if (!Mount->Made()) {
        std::printf("skipped on %s: %s\n", Place.What, Mount->Why().c_str());
        continue;
      }
    }
    for (const TEnd& End : Ends) {
      for (int Try = 0; Try < 6; ++Try) {
        for (const auto& Name : fx::EntryNames(Trees.HostTwo())) {
          fx::RemoveTree(Trees.HostTwo() + "/" + Name);
        }
        fx::TRunOptions Options;
        Options.StdoutFile = Trees.Root() + "/log";
        Options.KillSignal = End.Signal;
        Options.KillAfterMicroseconds =
            std::uniform_int_distribution<unsigned>(200, Place.Longest)(Random);
        SCOPED_TRACE(std::string(End.What) + " on " + Place.What + " after " +
                     std::to_string(Options.KillAfterMicroseconds) + " us");
        const fx::TRunResult Run = Trees.Run({"/MS"}, Options);
        ++Tried;
        if (Run.ExitCode == 0) {
          EXPECT_EQ(Run.Out, FullOutput(Trees));
        } else {
          ++Ended;
          CheckInterrupted(Trees, Run, End, false);
        }
        CheckSettles(Trees);
      }
    }
  }
  std::printf("ends tried %d, of which ended the run early %d\n", Tried, Ended);
  RecordProperty("ends_tried", Tried);
  RecordProperty("ends_early", Ended);
}

} // namespace
