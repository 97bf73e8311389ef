// Storage for the characters of the names an entry list holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// Where a stored name begins. The holder of the reference keeps the length.
struct TNameRef {
  std::uint32_t Chunk = 0;
  std::uint32_t Offset = 0;
};

// Characters of names in chunks that never move: storing a name never moves
// or changes one stored before it, so every reference Store has returned
// stays valid, with the same characters at the same address, for the life of
// the arena. Small arenas start with small chunks, each new one twice the
// size of the one before up to a limit; a name of a quarter of that limit or
// more gets a chunk of its own, and the chunk being filled stays in use after
// it. The empty name takes no room.
class TNameArena {
public:
  // Every offset of a reference lies below this.
  static constexpr std::size_t OffsetLimit = std::size_t{1} << 20;

  TNameRef Store(std::string_view Name) {
    if (Name.empty() || Name.size() >= OwnChunkLength || Name.size() > CurrentSize - CurrentUsed) {
      return StoreInNewChunk(Name);
    }
    const TNameRef Ref = Place(Current, Name, CurrentUsed);
    CurrentUsed += Name.size();
    return Ref;
  }

  // The Length characters stored at Ref.
  std::string_view At(TNameRef Ref, std::uint32_t Length) const {
    if (Length == 0) {
      return std::string_view();
    }
    return std::string_view(Chunks[Ref.Chunk].get() + Ref.Offset, Length);
  }

private:
  static constexpr std::size_t FirstChunk = 4096;
  static constexpr std::size_t LargestChunk = OffsetLimit;
  static constexpr std::size_t OwnChunkLength = LargestChunk / 4;

  // Store for the names that do not fit the chunk being filled.
  TNameRef StoreInNewChunk(std::string_view Name);
  std::uint32_t NewChunk(std::size_t Size);

  TNameRef Place(std::uint32_t Chunk, std::string_view Name, std::size_t Offset) {
    std::memcpy(Chunks[Chunk].get() + Offset, Name.data(), Name.size());
    return TNameRef{Chunk, static_cast<std::uint32_t>(Offset)};
  }

  std::vector<std::unique_ptr<char[]>> Chunks;
  std::uint32_t Current = 0;
  std::size_t CurrentSize = 0;
  std::size_t CurrentUsed = 0;
  std::size_t NextSize = FirstChunk;
};
