// A run within the descriptors a process may hold. The directories that
// changes are made in stay open from one change to the next; a tree deeper
// than a process could hold all of at once is synchronised all the same.
#include "support/fixture.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>

namespace {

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
