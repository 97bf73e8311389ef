// The entry list.
//
// Entries live in slots numbered in the order they were added. Removing an
// entry only marks its slot dead, so slot numbers never move; once the first
// entry has been removed, the live flags (64 to a word, with a Fenwick tree
// over the words) turn a list index into its slot and a slot back into its
// list index, both in logarithmic time. A list that has never lost an entry
// uses the slot number as the index and never builds the tree. When dead
// slots come to outnumber the live ones the list is compacted, which keeps
// removals amortised constant apart from the tree and the name table.
//
// Names are copied into chunked character arenas; a slot records where its
// name is, as a directory part shared with the entries added next to it (a
// scan adds the entries of one directory together) and a leaf of its own.
// An open-addressing table with linear probing maps the hash of the folded
// name (ASCII letters upper-cased, nothing else) to the slots holding that
// name. Entries of one name share a home bucket, and both insertion (always
// of the highest slot) and backward-shift deletion keep them in slot order
// along the probe sequence, so the first true match met while probing is the
// first match in list order.

#include "tree/direntrylist.h"

#include "platform/rtl.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

[[noreturn]] void RaiseIndexError() {
  throw rtl::EListError("List index out of bounds");
}

// The byte kept in the name table beside each slot number: never 0 (which
// marks an empty bucket), and mixed from all bits of the hash, so that names
// probing the same buckets seldom share a tag.
std::uint8_t TagOf(std::uint32_t Hash) {
  const auto Tag = static_cast<std::uint8_t>((Hash * 0x9E3779B1U) >> 24);
  return Tag != 0 ? Tag : 1;
}

// ---- Name arena --------------------------------------------------------------

struct TNameRef {
  std::uint32_t Chunk = 0;
  std::uint32_t Offset = 0;
};

// Characters of the names, in chunks that never move. Small lists start
// with small chunks; a very long name gets a chunk of its own.
class TNameArena {
public:
  TNameRef Store(std::string_view Name) {
    if (Name.empty()) {
      return TNameRef{};
    }
    if (Name.size() >= LargestChunk / 4) {
      return Place(NewChunk(Name.size()), Name);
    }
    if (Name.size() > CurrentSize - CurrentUsed) {
      CurrentSize = std::max(NextSize, Name.size());
      Current = NewChunk(CurrentSize);
      CurrentUsed = 0;
      NextSize = std::min(NextSize * 2, LargestChunk);
    }
    const TNameRef Ref = Place(Current, Name, CurrentUsed);
    CurrentUsed += Name.size();
    return Ref;
  }

  std::string_view At(TNameRef Ref, std::uint32_t Length) const {
    if (Length == 0) {
      return std::string_view();
    }
    return std::string_view(Chunks[Ref.Chunk].get() + Ref.Offset, Length);
  }

private:
  static constexpr std::size_t FirstChunk = 4096;
  static constexpr std::size_t LargestChunk = 1 << 20;

  std::uint32_t NewChunk(std::size_t Size) {
    Chunks.push_back(std::make_unique_for_overwrite<char[]>(Size));
    return static_cast<std::uint32_t>(Chunks.size() - 1);
  }

  TNameRef Place(std::uint32_t Chunk, std::string_view Name, std::size_t Offset = 0) {
    std::memcpy(Chunks[Chunk].get() + Offset, Name.data(), Name.size());
    return TNameRef{Chunk, static_cast<std::uint32_t>(Offset)};
  }

  std::vector<std::unique_ptr<char[]>> Chunks;
  std::uint32_t Current = 0;
  std::size_t CurrentSize = 0;
  std::size_t CurrentUsed = 0;
  std::size_t NextSize = FirstChunk;
};

// ---- Slots -------------------------------------------------------------------

constexpr std::uint32_t DeadChunk = std::numeric_limits<std::uint32_t>::max();

// A name is kept as a directory part (up to and including its last
// backslash), shared by a run of entries added one after another, and the
// entry's own leaf.
struct TDirPart {
  TNameRef Text;
  std::uint32_t Length;
};

struct TSlot {
  std::uint32_t Dir;    // index of the directory part
  TNameRef Leaf;        // Leaf.Chunk is DeadChunk once the entry is removed
  std::uint32_t Length; // of the whole name
  std::uint32_t Hash;
  std::uint32_t Attr;
  std::uint32_t Time;
  std::uint32_t Size;
};

// Slots in fixed blocks, so that growing never copies or doubles them.
class TSlotStore {
public:
  std::size_t Count() const { return Used; }
  TSlot& operator[](std::size_t I) { return Blocks[I / BlockSize][I % BlockSize]; }
  const TSlot& operator[](std::size_t I) const { return Blocks[I / BlockSize][I % BlockSize]; }

  // Makes room for one more slot, so that Append cannot fail.
  void Reserve() {
    if (Used == Blocks.size() * BlockSize) {
      Blocks.push_back(std::make_unique_for_overwrite<TSlot[]>(BlockSize));
    }
  }
  void Append(const TSlot& Slot) {
    Reserve();
    (*this)[Used] = Slot;
    ++Used;
  }

private:
  static constexpr std::size_t BlockSize = 1024;
  std::vector<std::unique_ptr<TSlot[]>> Blocks;
  std::size_t Used = 0;
};

// ---- List index over live slots ------------------------------------------------

// The number of set bits, without relying on a processor instruction the
// build may not enable.
constexpr std::size_t CountBits(std::uint64_t Bits) {
  Bits -= (Bits >> 1) & 0x5555555555555555ULL;
  Bits = (Bits & 0x3333333333333333ULL) + ((Bits >> 2) & 0x3333333333333333ULL);
  Bits = (Bits + (Bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((Bits * 0x0101010101010101ULL) >> 56);
}

// All bits set when Condition holds, none otherwise: for choices without
// branches.
constexpr std::size_t AllOnesIf(bool Condition) {
  return std::size_t{0} - static_cast<std::size_t>(Condition);
}

// The live flags of the slots, 64 to a word, and a Fenwick tree over the
// number of live slots in each word: a list index finds its word through
// the tree and its bit within the word, and a slot is counted back to its
// list index the same way. The tree is 64 times shorter than the slots, so
// it stays in the cache; the descent has no branches that depend on the
// data, so that lookups of one walk overlap their memory accesses.
class TLiveIndex {
public:
  bool Built() const { return !Tree.empty(); }

  // Every one of SlotCount slots live.
  void Build(std::size_t SlotCount) {
    Words.assign((SlotCount + 63) / 64, ~std::uint64_t{0});
    if (SlotCount % 64 != 0) {
      Words.back() = (std::uint64_t{1} << (SlotCount % 64)) - 1;
    }
    Tree.assign(TreeSizeFor(Words.size()), Beyond);
    for (std::size_t P = 1; P <= Words.size(); ++P) {
      Tree[P] = 0;
    }
    for (std::size_t P = 1; P <= Words.size(); ++P) {
      Tree[P] += static_cast<std::uint32_t>(CountBits(Words[P - 1]));
      const std::size_t Parent = P + LowBit(P);
      if (Parent <= Words.size()) {
        Tree[Parent] += Tree[P];
      }
    }
    Slots = SlotCount;
  }

  // One more slot, live, at the end.
  void Append() {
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
    Add(Slots / 64, 1);
    ++Slots;
  }

  void MarkDead(std::size_t Slot) {
    Words[Slot / 64] &= ~(std::uint64_t{1} << (Slot % 64));
    Add(Slot / 64, -1);
  }

  // The number of live slots before Slot.
  std::size_t Rank(std::size_t Slot) const {
    std::size_t Sum = 0;
    for (std::size_t P = Slot / 64; P > 0; P -= LowBit(P)) {
      Sum += Tree[P];
    }
    const std::uint64_t Below = (std::uint64_t{1} << (Slot % 64)) - 1;
    return Sum + CountBits(Words[Slot / 64] & Below);
  }

  // The slot of the live entry with Index live slots before it.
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

  // Room for the nodes of WordCount words and for every node the descent
  // can reach from there.
  static std::size_t TreeSizeFor(std::size_t WordCount) { return std::bit_ceil(WordCount + 1); }

  void Add(std::size_t Word, int Delta) {
    for (std::size_t P = Word + 1; P <= Words.size(); P += LowBit(P)) {
      Tree[P] = static_cast<std::uint32_t>(static_cast<int>(Tree[P]) + Delta);
    }
  }

  // The position of the set bit of Bits with Index set bits below it,
  // found by halving the window.
  static std::size_t SelectInWord(std::uint64_t Bits, std::size_t Index) {
    std::size_t Base = 0;
    for (unsigned Width = 32; Width != 0; Width /= 2) {
      const std::size_t InLow = CountBits(Bits & ((std::uint64_t{1} << Width) - 1));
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

} // namespace

// ---- The list ------------------------------------------------------------------

struct TDirEntryList::TImpl {
  TSlotStore Slots;
  TNameArena Names;    // the leaves
  TNameArena DirNames; // the directory parts, apart, so that they stay dense
  TLiveIndex Live;
  std::size_t LiveCount = 0;
  std::size_t DeadCount = 0;

  // Name table: Tags[B] is 0 for an empty bucket, else a tag of the hash of
  // the name of slot SlotOf[B].
  std::vector<std::uint8_t> Tags;
  std::vector<std::uint32_t> SlotOf;
  std::size_t Mask = 0;

  std::vector<TDirPart> Dirs;

  std::string_view DirOf(const TSlot& Slot) const {
    const TDirPart& Dir = Dirs[Slot.Dir];
    return DirNames.At(Dir.Text, Dir.Length);
  }
  std::string_view LeafOf(const TSlot& Slot) const {
    return Names.At(Slot.Leaf, Slot.Length - Dirs[Slot.Dir].Length);
  }

  bool NameEquals(const TSlot& Slot, std::string_view Name) const {
    const std::size_t DirLength = Dirs[Slot.Dir].Length;
    return Slot.Length == Name.size() &&
           rtl::SameTextAscii(DirOf(Slot), Name.substr(0, DirLength)) &&
           rtl::SameTextAscii(LeafOf(Slot), Name.substr(DirLength));
  }

  // Stores a name into Slot, sharing the directory part of the entry added
  // before it when the two are the same.
  void StoreName(TSlot& Slot, std::string_view Dir, std::string_view Leaf) {
    if (Dirs.empty() || DirNames.At(Dirs.back().Text, Dirs.back().Length) != Dir) {
      Dirs.push_back(TDirPart{DirNames.Store(Dir), static_cast<std::uint32_t>(Dir.size())});
    }
    Slot.Dir = static_cast<std::uint32_t>(Dirs.size() - 1);
    Slot.Leaf = Names.Store(Leaf);
    Slot.Length = static_cast<std::uint32_t>(Dir.size() + Leaf.size());
  }

  std::size_t IndexOfSlot(std::size_t Slot) const {
    return DeadCount == 0 ? Slot : Live.Rank(Slot);
  }
  std::size_t SlotOfIndex(std::size_t Index) const {
    return DeadCount == 0 ? Index : Live.Select(Index);
  }

  // -- name table

  void TablePlace(std::uint32_t Slot, std::uint32_t Hash) {
    std::size_t B = Hash & Mask;
    while (Tags[B] != 0) {
      B = (B + 1) & Mask;
    }
    Tags[B] = TagOf(Hash);
    SlotOf[B] = Slot;
  }

  // Rebuilds the table for Capacity buckets from the live slots, in slot
  // order, which keeps the entries of one name in slot order.
  void TableRebuild(std::size_t Capacity) {
    Tags.assign(Capacity, 0);
    SlotOf.assign(Capacity, 0);
    Mask = Capacity - 1;
    for (std::size_t S = 0; S < Slots.Count(); ++S) {
      const TSlot& Slot = Slots[S];
      if (Slot.Leaf.Chunk != DeadChunk) {
        TablePlace(static_cast<std::uint32_t>(S), Slot.Hash);
      }
    }
  }

  // Buckets for Entries names at a load of at most three quarters.
  static std::size_t TableCapacityFor(std::size_t Entries) {
    return std::max<std::size_t>(16, std::bit_ceil(Entries + Entries / 3 + 1));
  }

  void TableRemove(std::uint32_t Slot, std::uint32_t Hash) {
    const std::uint8_t Tag = TagOf(Hash);
    std::size_t Hole = Hash & Mask;
    while (Tags[Hole] != Tag || SlotOf[Hole] != Slot) {
      Hole = (Hole + 1) & Mask;
    }
    // Backward shift: pull later members of the cluster into the hole when
    // their home bucket allows it.
    for (std::size_t J = (Hole + 1) & Mask; Tags[J] != 0; J = (J + 1) & Mask) {
      const std::size_t Home = Slots[SlotOf[J]].Hash & Mask;
      if (((J - Home) & Mask) >= ((J - Hole) & Mask)) {
        Tags[Hole] = Tags[J];
        SlotOf[Hole] = SlotOf[J];
        Hole = J;
      }
    }
    Tags[Hole] = 0;
  }

  // The first live slot, in slot order, whose name equals Name; -1 if none.
  long long FindSlot(std::string_view Name) const {
    if (LiveCount == 0) {
      return -1;
    }
    const auto Hash = static_cast<std::uint32_t>(rtl::FoldedHash(Name));
    const std::uint8_t Tag = TagOf(Hash);
    for (std::size_t B = Hash & Mask; Tags[B] != 0; B = (B + 1) & Mask) {
      if (Tags[B] != Tag) {
        continue;
      }
      const TSlot& Slot = Slots[SlotOf[B]];
      if (Slot.Hash == Hash && NameEquals(Slot, Name)) {
        return SlotOf[B];
      }
    }
    return -1;
  }

  // -- operations

  void Add(const TDirEntry& Entry) {
    if (LiveCount >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        Slots.Count() >= std::numeric_limits<std::uint32_t>::max() ||
        Entry.Name.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw std::bad_alloc();
    }
    // Everything that can fail comes before the first change of state.
    if ((LiveCount + 1) * 4 > Tags.size() * 3) {
      TableRebuild(TableCapacityFor(LiveCount + 1));
    }
    Slots.Reserve();
    const auto SlotNumber = static_cast<std::uint32_t>(Slots.Count());
    const std::string_view Name = Entry.Name;
    const std::size_t LastDelimiter = Name.find_last_of('\\');
    const std::size_t DirLength = LastDelimiter == std::string_view::npos ? 0 : LastDelimiter + 1;
    TSlot Slot;
    StoreName(Slot, Name.substr(0, DirLength), Name.substr(DirLength));
    Slot.Hash = static_cast<std::uint32_t>(rtl::FoldedHash(Entry.Name));
    Slot.Attr = Entry.Attr;
    Slot.Time = Entry.Time;
    Slot.Size = Entry.Size;
    if (Live.Built()) {
      Live.Append();
    }
    Slots.Append(Slot);
    TablePlace(SlotNumber, Slot.Hash);
    ++LiveCount;
  }

  TDirEntry Get(std::size_t Index) const {
    const TSlot& Slot = Slots[SlotOfIndex(Index)];
    const std::string_view Dir = DirOf(Slot);
    const std::string_view Leaf = LeafOf(Slot);
    std::string Name(Slot.Length, '\0');
    Dir.copy(Name.data(), Dir.size());
    Leaf.copy(Name.data() + Dir.size(), Leaf.size());
    return TDirEntry{std::move(Name), Slot.Attr, Slot.Time, Slot.Size};
  }

  void Delete(std::size_t Index) {
    const std::size_t S = SlotOfIndex(Index);
    if (!Live.Built()) {
      Live.Build(Slots.Count());
    }
    TSlot& Slot = Slots[S];
    TableRemove(static_cast<std::uint32_t>(S), Slot.Hash);
    Live.MarkDead(S);
    Slot.Leaf.Chunk = DeadChunk;
    --LiveCount;
    ++DeadCount;
  }

  // Whether removals have left enough dead slots to pay for a compaction.
  bool WantsCompaction() const { return DeadCount > LiveCount && DeadCount >= 64; }

  // A fresh copy holding the live entries, in order, with no dead slots.
  std::unique_ptr<TImpl> Compacted() const {
    auto New = std::make_unique<TImpl>();
    New->TableRebuild(TableCapacityFor(LiveCount));
    for (std::size_t S = 0; S < Slots.Count(); ++S) {
      TSlot Slot = Slots[S];
      if (Slot.Leaf.Chunk == DeadChunk) {
        continue;
      }
      New->StoreName(Slot, DirOf(Slot), LeafOf(Slot));
      const auto SlotNumber = static_cast<std::uint32_t>(New->Slots.Count());
      New->Slots.Append(Slot);
      New->TablePlace(SlotNumber, Slot.Hash);
    }
    New->LiveCount = LiveCount;
    return New;
  }
};

TDirEntryList::~TDirEntryList() {
  Clear();
}

int TDirEntryList::Count() const {
  return Impl == nullptr ? 0 : static_cast<int>(Impl->LiveCount);
}

void TDirEntryList::AddEntry(const TDirEntry& Entry) {
  if (Impl == nullptr) {
    Impl = new TImpl;
  }
  Impl->Add(Entry);
}

TDirEntry TDirEntryList::GetEntry(int Index) const {
  if (Index < 0 || Index >= Count()) {
    RaiseIndexError();
  }
  return Impl->Get(static_cast<std::size_t>(Index));
}

void TDirEntryList::DeleteEntry(int Index) {
  if (Index < 0 || Index >= Count()) {
    RaiseIndexError();
  }
  Impl->Delete(static_cast<std::size_t>(Index));
  if (Impl->LiveCount == 0) {
    Clear();
  } else if (Impl->WantsCompaction()) {
    TImpl* Fresh = Impl->Compacted().release();
    delete Impl;
    Impl = Fresh;
  }
}

void TDirEntryList::Clear() {
  delete Impl;
  Impl = nullptr;
}

int TDirEntryList::IndexOfName(std::string_view Name) const {
  if (Impl == nullptr) {
    return -1;
  }
  const long long Slot = Impl->FindSlot(Name);
  if (Slot < 0) {
    return -1;
  }
  return static_cast<int>(Impl->IndexOfSlot(static_cast<std::size_t>(Slot)));
}
