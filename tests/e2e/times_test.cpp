// Last-write times as the runs compare them: in a zone with summer time, two
// files saved in the hour that repeats at its end keep their order, and a
// time beyond the range of the packed form reads as its upper bound instead
// of stopping the run.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using fx::TSwitches;
using fx::TTree;

// Whether the host knows the zone Europe/Berlin (its time zone data is
// installed): one hour east of UTC in January.
bool KnowsBerlin() {
  const std::time_t January = 1673784000; // 2023-01-15 12:00:00 UTC
  return fx::ZoneOffset("Europe/Berlin", January) == 3600;
}

// Berlin's summer time ended at 2023-10-29 01:00 UTC, when 03:00 became
// 02:00 again. A file saved at 00:50 UTC reads 02:50 by the offset of its own
// instant; one saved twenty minutes later, at 01:10 UTC, reads 02:10.
constexpr std::time_t SavedFirst = 1698540600;
constexpr std::time_t SavedLater = SavedFirst + std::time_t{20} * 60;

TEST(Times, TheFileSavedLaterInTheRepeatedHourWins) {
  if (!KnowsBerlin()) {
    GTEST_SKIP() << "the runs cannot be given the zone Europe/Berlin (no time zone data is "
                    "installed, or the zone is a setting of the system's own)";
  }
  fx::TRunOptions Options;
  Options.Env = {"TZ=Europe/Berlin"};
  for (const TSwitches& Switches : {TSwitches{"/MS"}, TSwitches{"/PP"}}) {
    SCOPED_TRACE(Switches[0]);
    fx::TSyncTrees Trees({{"a.txt", "first", SavedFirst}}, {{"a.txt", "later", SavedLater}});
    const auto Run = Trees.Run(Switches, Options);
    EXPECT_EQ(Run.Out,
              Trees.Expected(Switches, {{"a.txt: Copying file back to {1}... done."}, {}}, 1));
    EXPECT_EQ(Run.ExitCode, 0);
    const TTree After = {{"a.txt", "later", SavedLater, "0x0"}};
    EXPECT_EQ(Trees.One(), After);
    EXPECT_EQ(Trees.Two(), After);
  }
}

// 2^62 seconds: a last-write time that tmpfs and btrfs keep as it is given.
constexpr std::time_t FarFuture = std::time_t{1} << 62;

// Whether the file system below Base keeps FarFuture as a last-write time.
bool KeepsFarFuture(const std::string& Base) {
  const fx::TEnvScope Env({{"TMPDIR", Base}});
  const fx::TTempDir Dir;
  fx::WriteFile(Dir / "probe", "");
  fx::SetMtime(Dir / "probe", FarFuture);
  return fx::Mtime(Dir / "probe") == FarFuture;
}

TEST(Times, ATimeBeyondThePackedRangeReadsAsItsUpperBound) {
  // The tests' own temporary directory (on disk, often ext4, which keeps no
  // such time) first; else the shared memory that Linux mounts as tmpfs.
  std::optional<std::string> Base;
  for (const std::string& Candidate :
       {fx::GetEnv("TMPDIR").value_or("/var/tmp"), std::string("/dev/shm")}) {
    if (fx::IsDirectory(Candidate) && KeepsFarFuture(Candidate)) {
      Base = Candidate;
      break;
    }
  }
  if (!Base) {
    GTEST_SKIP() << "no file system at hand keeps a last-write time of 2^62 seconds";
  }
  const fx::TEnvScope Env({{"TMPDIR", *Base}});
  fx::TSyncTrees Trees({{"f.txt", "far", FarFuture}}, {{"f.txt", "now", fx::T0}});
  const auto Run = Trees.Run({"/MS"});
  EXPECT_EQ(Run.Out,
            Trees.Expected({"/MS"}, {{"f.txt: Copying file to Slave directory... done."}, {}}, 1));
  EXPECT_EQ(Run.ExitCode, 0);
  const TTree After = {{"f.txt", "far", FarFuture, "0x0"}};
  EXPECT_EQ(Trees.One(), After);
  EXPECT_EQ(Trees.Two(), After);
  // Both now read as the last packed time: equal, nothing more to do.
  const auto Second = Trees.Run({"/MS"});
  EXPECT_EQ(Second.Out, Trees.Expected({"/MS"}, {{}, {}}, 0));
  EXPECT_EQ(Second.ExitCode, 0);
}

} // namespace
