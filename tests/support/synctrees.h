// Two trees side by side, the runs of the binary over them, and the output
// such a run is expected to write.
#pragma once

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace fx {

// Last-write times ten seconds apart, well clear of the two-second steps of
// the packed times the program compares.
constexpr std::time_t T0 = 1600000000;
constexpr std::time_t T1 = T0 + 10;

using TSwitches = std::vector<std::string>;

// The exit code of a run that the fault-injection library refused: a
// setting it does not understand (tests/support/faultshim.c).
constexpr int FaultSettingRefused = 86;

// The trees "one" (directory 1) and "two" (directory 2) in a fresh temporary
// directory.
class TSyncTrees {
public:
  TSyncTrees(const TTree& One, const TTree& Two);

  std::string HostOne() const { return Dir / "one"; }
  std::string HostTwo() const { return Dir / "two"; }
  // Both trees as the program shows them (backslash form).
  std::string D1() const { return Internal(HostOne()); }
  std::string D2() const { return Internal(HostTwo()); }
  TTree One() const { return ReadTree(HostOne()); }
  TTree Two() const { return ReadTree(HostTwo()); }
  const std::string& Root() const { return Dir.Path(); }

  // Runs the binary on both trees with the switches, counting the entries of
  // each tree first for the scan lines that Expected writes.
  TRunResult Run(const TSwitches& Switches, const TRunOptions& Options = {});
  // The same run started, going on while the test acts (StartMorvel).
  std::future<TRunResult> Start(const TSwitches& Switches, const TRunOptions& Options = {});

  // What the last run is to write: the banner, the settings of Switches, the
  // scan lines, a header and the lines of each pass (the second one only
  // when there are two), and the total when there is one (a run that fails
  // has none).
  std::string Expected(const TSwitches& Switches, const std::vector<TTextLines>& Passes,
                       std::optional<int> Total) const;

  // The settings the program shows for Switches (spelt /MS, /ABS, /F, /1,
  // /Q1, /X) over both trees.
  TShownSettings ShownSettings(const TSwitches& Switches) const;

  // Text with "{D1}" and "{D2}" replaced by both trees in the program's form,
  // "{one}" and "{two}" by their host paths, "{root}" by the host path of the
  // directory that holds both, and "{1}" and "{2}" by the names that the mode
  // of Switches gives directory 1 and directory 2.
  std::string Fill(std::string Text, const TSwitches& Switches) const;

  // The environment for a run with the fault-injection library: the FAULT_
  // settings given, filled as Fill fills them, and a log of what the library
  // does, kept beside the trees.
  std::vector<std::string> FaultRunEnv(const std::vector<std::string>& Settings,
                                       const TSwitches& Switches) const;
  // The lines of that log from the runs so far, with the host paths of the
  // trees written "{one}", "{two}" and "{root}".
  std::vector<std::string> FaultEvents() const;
  // Success when every pattern matches a line of FaultEvents(), '*' standing
  // for any run of characters; else a failure that shows the log.
  testing::AssertionResult Recorded(const std::vector<std::string>& Patterns) const;
  // How many lines of FaultEvents() match Pattern, as Recorded matches them.
  std::size_t RecordedTimes(const std::string& Pattern) const;

private:
  TTempDir Dir;
  std::size_t Count1 = 0;
  std::size_t Count2 = 0;
};

// Waits until a run started with FAULT_PAUSE=PauseFile is held at its pause
// (true) or has ended without reaching it (false, and a failure when it
// does neither in time).
bool HeldAtPause(const std::string& PauseFile, std::future<TRunResult>& Run);

// The environment that has the fault-injection library load into a run,
// followed by the FAULT_ settings given.
std::vector<std::string> FaultEnv(const std::vector<std::string>& Settings);

} // namespace fx
