#include "tree/liveindex.h"

void TLiveIndex::Build(std::size_t SlotCount) {
  Words.assign((SlotCount + 63) / 64, ~std::uint64_t{0});
  if (SlotCount % 64 != 0) {
    Words.back() = (std::uint64_t{1} << (SlotCount % 64)) - 1;
  }
  Tree.assign(TreeSizeFor(Words.size()), Beyond);
  for (std::size_t P = 1; P <= Words.size(); ++P) {
    Tree[P] = 0;
  }
  for (std::size_t P = 1; P <= Words.size(); ++P) {
    Tree[P] += static_cast<std::uint32_t>(std::popcount(Words[P - 1]));
    const std::size_t Parent = P + LowBit(P);
    if (Parent <= Words.size()) {
      Tree[Parent] += Tree[P];
    }
  }
  Slots = SlotCount;
}

void TLiveIndex::Append() {
  if (Slots % 64 == 0) {
    Words.push_back(0);
    const std::size_t P = Words.size();
    if (P >= Tree.size()) {
      Tree.resize(TreeSizeFor(P), Beyond);
    }
    // The new word's node covers the words below it that it spans.
    std::uint32_t Sum = 0;
    for (std::size_t Q = P - 1; Q > P - LowBit(P); Q -= LowBit(Q)) {
      Sum += Tree[Q];
    }
    Tree[P] = Sum;
  }
  Words[Slots / 64] |= std::uint64_t{1} << (Slots % 64);
  for (std::size_t P = Slots / 64 + 1; P <= Words.size(); P += LowBit(P)) {
    ++Tree[P];
  }
  ++Slots;
}
