#include "tree/liveindex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

namespace {

// Rank of every slot and Select of every live index, against plain flags.
void ExpectAgrees(const TLiveIndex& Index, const std::vector<bool>& Live) {
  std::size_t Before = 0;
  for (std::size_t Slot = 0; Slot < Live.size(); ++Slot) {
    ASSERT_EQ(Before, Index.Rank(Slot)) << "slot " << Slot << " of " << Live.size();
    if (Live[Slot]) {
      ASSERT_EQ(Slot, Index.Select(Before)) << "index " << Before << " of " << Live.size();
      ++Before;
    }
  }
}

// Random removals interleaved with appends, then removals down to one live
// slot (whole words dead, so that Select must pass over them), then a few
// appends after that.
TEST(LiveIndexTest, RankAndSelectAgreeWithPlainFlagsOverRandomMarks) {
  struct TCase {
    std::size_t Built;
    std::size_t Appended;
  } const Cases[] = {
      {0, 130}, {1, 0}, {63, 1}, {64, 0}, {64, 64}, {65, 700}, {1000, 3100}, {4096, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Built << " built, " << C.Appended << " appended");
    std::mt19937 Rng(static_cast<unsigned>(C.Built * 31 + C.Appended));
    TLiveIndex Index;
    Index.Build(C.Built);
    std::vector<bool> Live(C.Built, true);
    std::vector<std::size_t> LiveSlots;
    for (std::size_t S = 0; S < C.Built; ++S) {
      LiveSlots.push_back(S);
    }
    const auto Append = [&] {
      Index.Append();
      LiveSlots.push_back(Live.size());
      Live.push_back(true);
    };
    const auto KillOne = [&] {
      const std::size_t Pick = Rng() % LiveSlots.size();
      Index.MarkDead(LiveSlots[Pick]);
      Live[LiveSlots[Pick]] = false;
      LiveSlots[Pick] = LiveSlots.back();
      LiveSlots.pop_back();
    };
    // Every step is checked while the index is small, then every 64th.
    std::size_t Step = 0;
    const auto Check = [&] {
      if (Live.size() < 300 || ++Step % 64 == 0) {
        ExpectAgrees(Index, Live);
      }
    };
    ExpectAgrees(Index, Live);
    for (std::size_t Appended = 0; Appended < C.Appended;) {
      if (LiveSlots.size() > 1 && Rng() % 2 == 0) {
        KillOne();
      } else {
        Append();
        ++Appended;
      }
      Check();
      ASSERT_FALSE(HasFatalFailure());
    }
    while (LiveSlots.size() > 1) {
      KillOne();
      Check();
      ASSERT_FALSE(HasFatalFailure());
    }
    for (int I = 0; I < 70; ++I) {
      Append();
    }
    ExpectAgrees(Index, Live);
  }
}

} // namespace
