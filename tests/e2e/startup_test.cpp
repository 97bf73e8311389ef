// How a run ends when the program's own version block cannot be read, and
// when standard output cannot be written.

#include "support/fixture.h"

#include "console/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A copy of the binary with its version block removed (BlockFile none) or
// replaced.
std::string AlteredBinary(const fx::TTempDir& Dir, const std::optional<std::string>& BlockFile) {
  std::string Copy = Dir / "morvel";
  fx::CopyProgramWithVersionBlock(MORVEL_BINARY, Copy, BlockFile);
  return Copy;
}

TEST(Startup, NoVersionBlockFailsAtTheBannerOnStandardOutput) {
  fx::TTempDir Dir;
  fx::TRunOptions Options;
  Options.Binary = AlteredBinary(Dir, std::nullopt);
  const auto Run = fx::RunMorvel({"a", "b"}, Options);
  EXPECT_EQ(Run.Out, "Exception EVerResExc: No VERSIONINFO resource present\r\n");
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.ExitCode, 1);
}

TEST(Startup, AnUnreadableVersionBlockFailsBeforeAnyOutput) {
  MORVEL_SKIP_ON_GAP(fx::TGap::BlockChecks);
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "short", "xx");
  fx::TRunOptions Options;
  Options.Binary = AlteredBinary(Dir, Dir / "short");
  const auto Run = fx::RunMorvel({"a", "b"}, Options);
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(
      Run.Err.rfind("Exception EVerResExc: Could not read in VERSIONINFO resource from \"", 0), 0u)
      << Run.Err;
  EXPECT_EQ(Run.ExitCode, 1);
}

TEST(Startup, AClosedStandardOutputEndsTheRunWithExitCode1) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "a");
  fx::MakeDirs(Dir / "b");
  for (int I = 0; I < 50; ++I) {
    fx::WriteFile(Dir / "a/file" + std::to_string(I), "x");
  }
  fx::TRunOptions Options;
  Options.StdoutClosed = true;
  const auto Run = fx::RunMorvel({Dir / "a/", Dir / "b/", "/X"}, Options);
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Run.Err, "Exception EInOutError: " + SystemMessage(fx::ErrorBrokenPipe) + "\n");
}

} // namespace
