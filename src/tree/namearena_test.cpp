#include "tree/namearena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TStored {
  std::string Name;
  TNameRef Ref;
  const char* Address;
};

TStored StoreIn(TNameArena& Arena, std::string Name) {
  const TNameRef Ref = Arena.Store(Name);
  const char* Address = Arena.At(Ref, static_cast<std::uint32_t>(Name.size())).data();
  return TStored{std::move(Name), Ref, Address};
}

// Each stored name still reads back, from the address it first had.
void ExpectIntact(const TNameArena& Arena, const std::vector<TStored>& Stored) {
  for (const TStored& S : Stored) {
    const std::string_view Got = Arena.At(S.Ref, static_cast<std::uint32_t>(S.Name.size()));
    ASSERT_EQ(S.Name, Got) << "chunk " << S.Ref.Chunk << " offset " << S.Ref.Offset;
    if (!S.Name.empty()) {
      ASSERT_EQ(S.Address, Got.data()) << S.Name.substr(0, 40);
    }
  }
}

TEST(NameArenaTest, ReferencesStayValidAcrossChunkGrowth) {
  TNameArena Arena;
  std::vector<TStored> Stored;
  // About 200 000 characters, names of 0 to 300 characters: many chunks of
  // growing size, and names that do not fit the end of the chunk being
  // filled.
  for (int I = 0; I < 1500; ++I) {
    const auto Length = static_cast<std::size_t>((I * 37) % 301);
    Stored.push_back(StoreIn(Arena, std::string(Length, static_cast<char>('A' + I % 26)) +
                                        std::to_string(I).substr(0, Length == 0 ? 0 : 9)));
  }
  EXPECT_GT(Stored.back().Ref.Chunk, 4u);
  ExpectIntact(Arena, Stored);
}

// Names far longer than any chunk, between short ones: each long name has
// a chunk of its own, and the short names go on filling the chunk they were
// filling before it.
TEST(NameArenaTest, VeryLongNamesGetChunksOfTheirOwn) {
  TNameArena Arena;
  std::vector<TStored> Stored;
  Stored.push_back(StoreIn(Arena, "short0"));
  for (std::size_t Length : {300000u, 1u << 20, 3000000u}) {
    std::string Long;
    while (Long.size() < Length) {
      Long += "\\Level" + std::to_string(Long.size());
    }
    Long.resize(Length);
    const TNameRef Before = Stored.back().Ref;
    Stored.push_back(StoreIn(Arena, Long));
    Stored.push_back(StoreIn(Arena, "short" + std::to_string(Length)));
    const TNameRef LongRef = Stored[Stored.size() - 2].Ref;
    const TNameRef After = Stored.back().Ref;
    EXPECT_NE(Before.Chunk, LongRef.Chunk) << Length;
    EXPECT_EQ(0u, LongRef.Offset) << Length;
    EXPECT_EQ(Before.Chunk, After.Chunk) << Length;
  }
  Stored.push_back(StoreIn(Arena, ""));
  ExpectIntact(Arena, Stored);
  EXPECT_TRUE(Arena.At(Stored.back().Ref, 0).empty());
}

} // namespace
