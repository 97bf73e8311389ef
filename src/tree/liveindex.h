// Which slots of an entry list are live, and how list indexes map to slots.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The live flags of a run of slots, 64 to a word, with a Fenwick tree over
// the number of live slots in each word. Rank counts the live slots before
// a slot and Select finds the slot with a given number of live slots before
// it, both in time logarithmic in the number of slots; MarkDead and Append
// cost the same. The tree is 64 times shorter than the slots, so it stays in
// the cache, and the descent of Select has no branches that depend on the
// data, so that the lookups of one walk overlap their memory accesses.
class TLiveIndex {
public:
  // Whether Build has been called.
  bool Built() const { return !Tree.empty(); }

  // SlotCount slots, every one live.
  void Build(std::size_t SlotCount);

  // One more slot, live, after the others.
  void Append();

  // Marks the live slot Slot dead.
  void MarkDead(std::size_t Slot) {
    Words[Slot / 64] &= ~(std::uint64_t{1} << (Slot % 64));
    for (std::size_t P = Slot / 64 + 1; P <= Words.size(); P += LowBit(P)) {
      --Tree[P];
    }
  }

  // The number of live slots before Slot, which is below the slot count.
  std::size_t Rank(std::size_t Slot) const {
    std::size_t Sum = 0;
    for (std::size_t P = Slot / 64; P > 0; P -= LowBit(P)) {
      Sum += Tree[P];
    }
    const std::uint64_t Below = (std::uint64_t{1} << (Slot % 64)) - 1;
    return Sum + static_cast<std::size_t>(std::popcount(Words[Slot / 64] & Below));
  }

  // The live slot with Index live slots before it; Index is below the
  // number of live slots.
  std::size_t Select(std::size_t Index) const {
    // Nodes past the last word hold Beyond, which is never taken, so the
    // descent needs no bounds test.
    std::size_t Word = 0;
    for (std::size_t Step = std::bit_floor(Words.size()); Step != 0; Step >>= 1) {
      const std::size_t Value = Tree[Word + Step];
      const std::size_t Take = AllOnesIf(Value <= Index);
      Word += Step & Take;
      Index -= Value & Take;
    }
    return Word * 64 + SelectInWord(Words[Word], Index);
  }

private:
  static constexpr std::uint32_t Beyond = std::numeric_limits<std::uint32_t>::max();

  static std::size_t LowBit(std::size_t P) { return P & (~P + 1); }

  // All bits set when Condition holds, none otherwise: for choices without
  // branches.
  static std::size_t AllOnesIf(bool Condition) {
    return std::size_t{0} - static_cast<std::size_t>(Condition);
  }

  // Room for the nodes of WordCount words and for every node the descent
  // can reach from there.
  static std::size_t TreeSizeFor(std::size_t WordCount) { return std::bit_ceil(WordCount + 1); }

  // The position of the set bit of Bits with Index set bits below it,
  // found by halving the window.
  static std::size_t SelectInWord(std::uint64_t Bits, std::size_t Index) {
    std::size_t Base = 0;
    for (unsigned Width = 32; Width != 0; Width /= 2) {
      const auto InLow =
          static_cast<std::size_t>(std::popcount(Bits & ((std::uint64_t{1} << Width) - 1)));
      const std::size_t Up = AllOnesIf(Index >= InLow);
      Index -= InLow & Up;
      Bits >>= Width & Up;
      Base += Width & Up;
    }
    return Base;
  }

  std::vector<std::uint64_t> Words; // bit I of word W: slot 64 W + I is live
  std::vector<std::uint32_t> Tree;  // 1-based over Words; Tree[0] unused
  std::size_t Slots = 0;
};
