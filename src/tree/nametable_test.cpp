#include "tree/nametable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::size_t Buckets = 64;

// The hashes of the test's names. Most names have their home bucket in the
// last buckets of a 64-bucket table or the first ones, so that clusters run
// into one another and wrap round the end; names 0 and 1 share one hash, as
// two different names can.
constexpr std::uint32_t HashOf[] = {
    0x1000 | 62, 0x1000 | 62, 0x2000 | 62, 0x3000 | 63, 0x4000 | 63,
    0x5000 | 0,  0x6000 | 1,  0x7000 | 1,  0x8000 | 5,  0x9000 | 30,
};
constexpr std::size_t NameCount = std::size(HashOf);

// Random additions (always of the next slot) and removals, each followed by
// a lookup of every name, against the lowest live slot of that name.
TEST(NameTableTest, FindsTheFirstSlotOfANameAfterRemovalsInsideClusters) {
  std::mt19937 Rng(2024);
  TNameTable Table;
  Table.Reset(Buckets);
  std::vector<std::size_t> NameOfSlot;
  std::vector<bool> InTable;
  std::vector<std::uint32_t> Present;
  for (int Step = 0; Step < 20000; ++Step) {
    const bool Full = Present.size() >= Buckets * 3 / 4;
    if (!Present.empty() && (Full || Rng() % 100 < 45)) {
      const std::size_t Pick = Rng() % Present.size();
      const std::uint32_t Slot = Present[Pick];
      Table.Remove(Slot, HashOf[NameOfSlot[Slot]],
                   [&](std::uint32_t S) { return HashOf[NameOfSlot[S]]; });
      InTable[Slot] = false;
      Present[Pick] = Present.back();
      Present.pop_back();
    } else {
      const auto Slot = static_cast<std::uint32_t>(NameOfSlot.size());
      NameOfSlot.push_back(Rng() % NameCount);
      InTable.push_back(true);
      Table.Place(Slot, HashOf[NameOfSlot[Slot]]);
      Present.push_back(Slot);
    }
    for (std::size_t Name = 0; Name < NameCount; ++Name) {
      std::uint32_t Want = TNameTable::NoSlot;
      for (std::uint32_t Slot : Present) {
        if (NameOfSlot[Slot] == Name && Slot < Want) {
          Want = Slot;
        }
      }
      const std::uint32_t Got = Table.Find(HashOf[Name], [&](std::uint32_t S) {
        EXPECT_TRUE(InTable[S]) << "offered slot " << S << ", which was removed";
        return NameOfSlot[S] == Name;
      });
      ASSERT_EQ(Want, Got) << "name " << Name << " at step " << Step;
    }
  }
}

TEST(NameTableTest, EmptyTablesFindNothing) {
  const auto Any = [](std::uint32_t) { return true; };
  TNameTable Unsized;
  EXPECT_EQ(TNameTable::NoSlot, Unsized.Find(62, Any));
  EXPECT_TRUE(Unsized.NeedsRoomFor(1));

  TNameTable Emptied;
  Emptied.Reset(16);
  Emptied.Place(0, 62);
  Emptied.Remove(0, 62, [](std::uint32_t) { return 62u; });
  EXPECT_EQ(TNameTable::NoSlot, Emptied.Find(62, Any));
}

} // namespace
