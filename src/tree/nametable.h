// The index by name of an entry list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// An open-addressing table with linear probing from the 32-bit hash of a
// folded name to the slot numbers of the entries with that hash. Each
// bucket keeps a slot number and a one-byte tag of its hash, so that most
// buckets that hold another name are passed over without looking at the
// entry.
//
// The table keeps the slots of one hash in slot order along the probe
// sequence of their common home bucket, provided every Place is of a slot
// higher than all those in the table (the list adds at the end, and rebuilds
// in slot order). Removal shifts later members of the cluster back and keeps
// that order. So Find meets the slots of the wanted hash lowest first, and
// the first one the caller accepts is the first match in slot order.
//
// The table does not grow by itself: the caller resets it to a larger
// capacity when NeedsRoomFor says so, and places the slots again.
class TNameTable {
public:
  static constexpr std::uint32_t NoSlot = std::numeric_limits<std::uint32_t>::max();

  // Buckets for Entries names at a load of at most three quarters.
  static std::size_t CapacityFor(std::size_t Entries);

  // Whether Entries names would load the table beyond three quarters.
  bool NeedsRoomFor(std::size_t Entries) const { return Entries * 4 > Tags.size() * 3; }

  // Empties the table and gives it Capacity buckets, a power of two.
  void Reset(std::size_t Capacity);

  void Place(std::uint32_t Slot, std::uint32_t Hash) {
    std::size_t B = Hash & Mask;
    while (Tags[B] != 0) {
      B = (B + 1) & Mask;
    }
    Tags[B] = TagOf(Hash);
    SlotOf[B] = Slot;
  }

  // Removes Slot, which is in the table with Hash. HashOf(S) gives the hash
  // that slot S was placed with.
  template <class THashOf> void Remove(std::uint32_t Slot, std::uint32_t Hash, THashOf HashOf) {
    const std::uint8_t Tag = TagOf(Hash);
    std::size_t Hole = Hash & Mask;
    while (Tags[Hole] != Tag || SlotOf[Hole] != Slot) {
      Hole = (Hole + 1) & Mask;
    }
    // Backward shift: pull later members of the cluster into the hole when
    // their home bucket allows it.
    for (std::size_t J = (Hole + 1) & Mask; Tags[J] != 0; J = (J + 1) & Mask) {
      const std::size_t Home = HashOf(SlotOf[J]) & Mask;
      if (((J - Home) & Mask) >= ((J - Hole) & Mask)) {
        Tags[Hole] = Tags[J];
        SlotOf[Hole] = SlotOf[J];
        Hole = J;
      }
    }
    Tags[Hole] = 0;
  }

  // The first slot along the probe sequence of Hash for which Accept(S)
  // holds, among those whose tag matches; NoSlot when there is none.
  // Accept must check the hash itself: a tag only rules slots out.
  template <class TAccept> std::uint32_t Find(std::uint32_t Hash, TAccept Accept) const {
    if (Tags.empty()) {
      return NoSlot;
    }
    const std::uint8_t Tag = TagOf(Hash);
    for (std::size_t B = Hash & Mask; Tags[B] != 0; B = (B + 1) & Mask) {
      if (Tags[B] == Tag && Accept(SlotOf[B])) {
        return SlotOf[B];
      }
    }
    return NoSlot;
  }

private:
  // Never 0 (which marks an empty bucket), and mixed from all bits of the
  // hash, so that names probing the same buckets seldom share a tag.
  static std::uint8_t TagOf(std::uint32_t Hash) {
    const auto Tag = static_cast<std::uint8_t>((Hash * 0x9E3779B1U) >> 24);
    return Tag != 0 ? Tag : 1;
  }

  std::vector<std::uint8_t> Tags; // 0 for an empty bucket
  std::vector<std::uint32_t> SlotOf;
  std::size_t Mask = 0;
};
