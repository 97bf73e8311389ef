// The records of the entries of an entry list, numbered in the order they
// were added.
#pragma once

#include "platform/platform.h"
#include "tree/namearena.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// The LeafChunk of a removed entry's slot.
inline constexpr std::uint32_t DeadChunk = std::numeric_limits<std::uint32_t>::max();

// Where a leaf begins in its chunk takes fewer bits than a word.
inline constexpr unsigned LeafOffsetBits = 24;
static_assert(TNameArena::OffsetLimit <= (std::size_t{1} << LeafOffsetBits));

// One entry. Its name is a directory part (up to and including the last
// backslash), shared with neighbouring entries, and a leaf of its own.
struct TSlot {
  std::uint32_t Dir;                         // index of the directory part
  std::uint32_t LeafChunk;                   // DeadChunk once the entry is removed
  std::uint32_t LeafOffset : LeafOffsetBits; // of the leaf in its chunk
  std::uint32_t Kept : 8;                    // the bits of plat::faSettable it can hold
  std::uint32_t Length;                      // of the whole name
  std::uint32_t Hash;                        // of the folded name
  std::uint32_t Attr;
  std::uint32_t Time;
  std::uint32_t Size;
  plat::TFileState FileState{};

  TNameRef Leaf() const { return TNameRef{LeafChunk, LeafOffset}; }
  void SetLeaf(TNameRef Ref) {
    LeafChunk = Ref.Chunk;
    LeafOffset = Ref.Offset & ((1U << LeafOffsetBits) - 1);
  }
};
static_assert(plat::faSettable < (1U << 8));

// Slots in fixed blocks: growing never copies, moves or doubles them, so a
// slot keeps its address for the life of the store, and Append after
// Reserve cannot fail.
class TSlotStore {
public:
  std::size_t Count() const { return Used; }
  TSlot& operator[](std::size_t I) { return Blocks[I / BlockSize][I % BlockSize]; }
  const TSlot& operator[](std::size_t I) const { return Blocks[I / BlockSize][I % BlockSize]; }

  // Makes room for one more slot.
  void Reserve() {
    if (Used == Blocks.size() * BlockSize) {
      AddBlock();
    }
  }
  void Append(const TSlot& Slot) {
    Reserve();
    (*this)[Used] = Slot;
    ++Used;
  }

private:
  static constexpr std::size_t BlockSize = 1024;

  void AddBlock();

  std::vector<std::unique_ptr<TSlot[]>> Blocks;
  std::size_t Used = 0;
};
