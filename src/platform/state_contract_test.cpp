// ResetState returns the platform to the state of a process that has just
// started: whatever a run's calls have left remembered is forgotten, each
// thing that registers what it remembers.
#include "platform/contract_test.h"
#include "platform/remembered.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The names of what holds anything now.
std::set<std::string> Holding() {
  std::set<std::string> Names;
  for (const plat::TRemembered* Thing : plat::EverythingRemembered()) {
    if (Thing->Holds()) {
      Names.insert(Thing->Name);
    }
  }
  return Names;
}

class StateContract : public ct::TPlatformTest {};

TEST_F(StateContract, AResetForgetsWhateverTheCallsOfARunLeftRemembered) {
  EXPECT_EQ(Holding(), std::set<std::string>{});
  fx::MakeDirs(Host("one"));
  fx::MakeDirs(Host("two"));
  fx::WriteFile(Host("one/a.txt"), "a");
  plat::SetLeftoverRemoval(true);
  ListDir("one");
  ListDir("two");
  ASSERT_TRUE(plat::FileCopy(Path("one/a.txt"), Path("two/a.txt"), true));
  const std::set<std::string> Held = Holding();
  for (const char* Name : {"the trees", "the leave to remove leftovers"}) {
    EXPECT_EQ(Held.count(Name), 1u) << Name;
  }
  plat::ResetState();
  EXPECT_EQ(Holding(), std::set<std::string>{});
}

} // namespace
