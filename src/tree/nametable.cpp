/*
 * Sizes and empties the table; Mask works only with power-of-two capacities.
 */
#include "tree/nametable.h"

#include <algorithm>
#include <bit>

std::size_t TNameTable::CapacityFor(std::size_t Entries) {
  // 12 entries give 12 + 4 + 1 = 17, hence 32 buckets.
  return std::max<std::size_t>(16, std::bit_ceil(Entries + Entries / 3 + 1));
}

void TNameTable::Reset(std::size_t Capacity) {
  Tags.assign(Capacity, 0);
  SlotOf.assign(Capacity, 0);
  Mask = Capacity - 1;
}
