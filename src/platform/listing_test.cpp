// The listing order, which the contract tests leave open (they ask only that
// an unchanged directory lists the same each time): folded name order, ties
// broken by the bytes.
#include "platform/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ListingOrder, NamesGoInFoldedOrderAndCaseTiesByTheirBytes) {
  // Each name comes before the next one.
  const std::vector<std::string> Ordered = {
      "",
      "-x", // '-' (0x2D) is below the letters
      "A",  // a tie of "A" and "a" goes by the bytes: 'A' (0x41) first
      "a",
      "a.txt", // a name comes before the longer names it begins
      "aB",    // a tie of case again
      "ab",
      "B", // after "ab" without regard to case, though 'B' < 'a' as bytes
      "Z",
      "z_",       // 'z' folds to 'Z' (0x5A), below '_' (0x5F)...
      "_",        // ...which comes after every letter
      "\xc3\x89", // bytes past ASCII come after all of it and never fold:
      "\xc3\xa9", // 0x89 before 0xA9
  };
  for (std::size_t I = 0; I + 1 < Ordered.size(); ++I) {
    EXPECT_TRUE(plat::NameBefore(Ordered[I], Ordered[I + 1]))
        << Ordered[I] << " | " << Ordered[I + 1];
    EXPECT_FALSE(plat::NameBefore(Ordered[I + 1], Ordered[I]))
        << Ordered[I + 1] << " | " << Ordered[I];
  }
  EXPECT_FALSE(plat::NameBefore("same", "same"));
  std::vector<std::string> Shuffled(Ordered.rbegin(), Ordered.rend());
  std::rotate(Shuffled.begin(), Shuffled.begin() + 5, Shuffled.end());
  std::sort(Shuffled.begin(), Shuffled.end(), plat::NameBefore);
  EXPECT_EQ(Shuffled, Ordered);
}

} // namespace
