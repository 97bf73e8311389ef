/*
 * Fills a slot store across several blocks and checks that earlier slots keep their contents and
 * their addresses.
 */
#include "tree/slotstore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Gives the fields values that can be worked out again from N: 10 gives chunk 3, offset 30 and
// length 11. The masks keep LeafOffset and Kept within their 24 and 8 bits. The initialiser
// follows the field order of TSlot.
TSlot Numbered(std::uint32_t N) {
  return TSlot{N,           N % 7, (N * 3) & 0xFFFFFFU, N & 0x7U, N + 1, N * 2654435761U, N % 64,
               N ^ 0xFFFFU, ~N};
}

TEST(SlotStoreTest, SlotsKeepTheirValuesAndAddressesAsTheStoreGrows) {
  TSlotStore Store;
  std::vector<const TSlot*> Addresses;
  // With 1024 slots to a block, 5000 slots take five blocks.
  for (std::uint32_t N = 0; N < 5000; ++N) {
    Store.Append(Numbered(N));
    Addresses.push_back(&Store[N]);
  }
  ASSERT_EQ(5000u, Store.Count());
  for (std::uint32_t N = 0; N < 5000; ++N) {
    const TSlot& Slot = Store[N];
    const TSlot Want = Numbered(N);
    ASSERT_EQ(Addresses[N], &Slot) << N;
    ASSERT_EQ(Want.Dir, Slot.Dir) << N;
    ASSERT_EQ(Want.LeafChunk, Slot.LeafChunk) << N;
    ASSERT_EQ(Want.LeafOffset, Slot.LeafOffset) << N;
    ASSERT_EQ(Want.Length, Slot.Length) << N;
    ASSERT_EQ(Want.Hash, Slot.Hash) << N;
    ASSERT_EQ(Want.Attr, Slot.Attr) << N;
    ASSERT_EQ(Want.Time, Slot.Time) << N;
    ASSERT_EQ(Want.Size, Slot.Size) << N;
    ASSERT_EQ(Want.Kept, Slot.Kept) << N;
  }
}

} // namespace
