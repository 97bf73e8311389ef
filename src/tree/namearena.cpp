/*
 * Takes over from Store when a name is empty, large or does not fit, and opens the chunk it goes
 * into.
 */
#include "tree/namearena.h"

#include <algorithm>

TNameRef TNameArena::StoreInNewChunk(std::string_view Name) {
  if (Name.empty()) {
    return TNameRef{};
  }
  if (Name.size() >= OwnChunkLength) {
    return Place(NewChunk(Name.size()), Name, 0);
  }
  // A name may exceed NextSize: 5000 characters against 4096 get a chunk of exactly 5000, full at
  // once.
  const std::size_t Size = std::max(NextSize, Name.size());
  Current = NewChunk(Size);
  CurrentSize = Size;
  CurrentUsed = Name.size();
  NextSize = std::min(NextSize * 2, LargestChunk);
  return Place(Current, Name, 0);
}

std::uint32_t TNameArena::NewChunk(std::size_t Size) {
  Chunks.push_back(std::make_unique_for_overwrite<char[]>(Size));
  return static_cast<std::uint32_t>(Chunks.size() - 1);
}
