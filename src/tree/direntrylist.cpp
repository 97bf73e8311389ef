// The entry list.
//
// Entries live in slots numbered in the order they were added (slotstore.h),
// their names in character arenas (namearena.h). A slot records its name as
// a directory part, shared with the entries added next to it (a scan adds
// the entries of one directory together), and a leaf of its own; the
// directory parts have an arena apart, so that they stay dense.
//
// Removing an entry only marks its slot dead, so slot numbers never move.
// Once the first entry has been removed, the live index (liveindex.h) turns
// a list index into its slot and a slot back into its list index; a list
// that has never lost an entry uses the slot number as the index and never
// builds it. When dead slots come to outnumber the live ones the list is
// compacted, which keeps removals amortised constant apart from the live
// index and the name table.
//
// The name table (nametable.h) maps the hash of the folded name (ASCII
// letters upper-cased, nothing else) to the slots holding that name, lowest
// slot first, so the first true match it yields is the first match in list
// order.

#include "tree/direntrylist.h"

#include "platform/rtl.h"
#include "tree/liveindex.h"
#include "tree/namearena.h"
#include "tree/nametable.h"
#include "tree/slotstore.h"

#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

[[noreturn]] void RaiseIndexError() {
  throw rtl::EListError("List index out of bounds");
}

// The directory part of the names of a run of slots.
struct TDirPart {
  TNameRef Text;
  std::uint32_t Length;
};

std::uint32_t HashOfName(std::string_view Name) {
  return static_cast<std::uint32_t>(rtl::FoldedHash(Name));
}

} // namespace

struct TDirEntryList::TImpl {
  TSlotStore Slots;
  TNameArena Names;    // the leaves
  TNameArena DirNames; // the directory parts
  std::vector<TDirPart> Dirs;
  TLiveIndex Live;
  TNameTable Table;
  std::size_t LiveCount = 0;
  std::size_t DeadCount = 0;

  std::string_view DirOf(const TSlot& Slot) const {
    const TDirPart& Dir = Dirs[Slot.Dir];
    return DirNames.At(Dir.Text, Dir.Length);
  }
  std::string_view LeafOf(const TSlot& Slot) const {
    return Names.At(Slot.Leaf(), Slot.Length - Dirs[Slot.Dir].Length);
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
    Slot.SetLeaf(Names.Store(Leaf));
    Slot.Length = static_cast<std::uint32_t>(Dir.size() + Leaf.size());
  }

  std::size_t IndexOfSlot(std::size_t Slot) const {
    return DeadCount == 0 ? Slot : Live.Rank(Slot);
  }
  std::size_t SlotOfIndex(std::size_t Index) const {
    return DeadCount == 0 ? Index : Live.Select(Index);
  }

  // Gives the name table room for Entries names and places the live slots
  // again, in slot order.
  void RebuildTable(std::size_t Entries) {
    Table.Reset(TNameTable::CapacityFor(Entries));
    for (std::size_t S = 0; S < Slots.Count(); ++S) {
      const TSlot& Slot = Slots[S];
      if (Slot.LeafChunk != DeadChunk) {
        Table.Place(static_cast<std::uint32_t>(S), Slot.Hash);
      }
    }
  }

  // The first live slot, in slot order, whose name equals Name.
  std::uint32_t FindSlot(std::string_view Name) const {
    const std::uint32_t Hash = HashOfName(Name);
    return Table.Find(Hash, [&](std::uint32_t S) {
      const TSlot& Slot = Slots[S];
      return Slot.Hash == Hash && NameEquals(Slot, Name);
    });
  }

  // Appends Entry; whether an entry of its name was there before.
  bool Add(const TDirEntry& Entry) {
    if (LiveCount >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        Slots.Count() >= std::numeric_limits<std::uint32_t>::max() ||
        Entry.Name.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw std::bad_alloc();
    }
    // Everything that can fail comes before the first change of state.
    if (Table.NeedsRoomFor(LiveCount + 1)) {
      RebuildTable(LiveCount + 1);
    }
    Slots.Reserve();
    const auto SlotNumber = static_cast<std::uint32_t>(Slots.Count());
    const std::string_view Name = Entry.Name;
    const std::size_t LastDelimiter = Name.find_last_of('\\');
    const std::size_t DirLength = LastDelimiter == std::string_view::npos ? 0 : LastDelimiter + 1;
    TSlot Slot{};
    Slot.Hash = HashOfName(Name);
    const bool NamedBefore = Table.Find(Slot.Hash, [&](std::uint32_t S) {
      const TSlot& Other = Slots[S];
      return Other.Hash == Slot.Hash && NameEquals(Other, Name);
    }) != TNameTable::NoSlot;
    StoreName(Slot, Name.substr(0, DirLength), Name.substr(DirLength));
    Slot.Attr = Entry.Attr;
    Slot.Time = Entry.Time;
    Slot.Size = Entry.Size;
    Slot.Kept = Entry.Kept & plat::faSettable;
    Slot.FileState = Entry.FileState;
    if (Live.Built()) {
      Live.Append();
    }
    Slots.Append(Slot);
    Table.Place(SlotNumber, Slot.Hash);
    ++LiveCount;
    return NamedBefore;
  }

  void Get(std::size_t Index, TDirEntry& Into) const {
    const TSlot& Slot = Slots[SlotOfIndex(Index)];
    Into.Name.clear();
    Into.Name.reserve(Slot.Length);
    Into.Name.append(DirOf(Slot)).append(LeafOf(Slot));
    Into.Attr = Slot.Attr;
    Into.Time = Slot.Time;
    Into.Size = Slot.Size;
    Into.Kept = Slot.Kept;
    Into.FileState = Slot.FileState;
  }

  void Delete(std::size_t Index) {
    const std::size_t S = SlotOfIndex(Index);
    if (!Live.Built()) {
      Live.Build(Slots.Count());
    }
    TSlot& Slot = Slots[S];
    Table.Remove(static_cast<std::uint32_t>(S), Slot.Hash,
                 [this](std::uint32_t Other) { return Slots[Other].Hash; });
    Live.MarkDead(S);
    Slot.LeafChunk = DeadChunk;
    --LiveCount;
    ++DeadCount;
  }

  // Whether removals have left enough dead slots to pay for a compaction.
  bool WantsCompaction() const { return DeadCount > LiveCount && DeadCount >= 64; }

  // A fresh copy holding the live entries, in order, with no dead slots.
  std::unique_ptr<TImpl> Compacted() const {
    auto New = std::make_unique<TImpl>();
    New->Table.Reset(TNameTable::CapacityFor(LiveCount));
    for (std::size_t S = 0; S < Slots.Count(); ++S) {
      TSlot Slot = Slots[S];
      if (Slot.LeafChunk == DeadChunk) {
        continue;
      }
      New->StoreName(Slot, DirOf(Slot), LeafOf(Slot));
      const auto SlotNumber = static_cast<std::uint32_t>(New->Slots.Count());
      New->Slots.Append(Slot);
      New->Table.Place(SlotNumber, Slot.Hash);
    }
    New->LiveCount = LiveCount;
    return New;
  }
};

TDirEntryList::TDirEntryList() = default;
TDirEntryList::~TDirEntryList() = default;

int TDirEntryList::Count() const {
  return Impl == nullptr ? 0 : static_cast<int>(Impl->LiveCount);
}

void TDirEntryList::AddEntry(const TDirEntry& Entry) {
  if (Impl == nullptr) {
    Impl = std::make_unique<TImpl>();
  }
  Impl->Add(Entry);
}

bool TDirEntryList::AddEntryNamedBefore(const TDirEntry& Entry) {
  if (Impl == nullptr) {
    Impl = std::make_unique<TImpl>();
  }
  return Impl->Add(Entry);
}

TDirEntry TDirEntryList::GetEntry(int Index) const {
  if (Index < 0 || Index >= Count()) {
    RaiseIndexError();
  }
  TDirEntry Entry;
  Impl->Get(static_cast<std::size_t>(Index), Entry);
  return Entry;
}

void TDirEntryList::GetEntryInto(int Index, TDirEntry& Into) const {
  if (Index < 0 || Index >= Count()) {
    RaiseIndexError();
  }
  Impl->Get(static_cast<std::size_t>(Index), Into);
}

std::string_view TDirEntryList::LeafName(int Index) const {
  if (Index < 0 || Index >= Count()) {
    RaiseIndexError();
  }
  return Impl->LeafOf(Impl->Slots[Impl->SlotOfIndex(static_cast<std::size_t>(Index))]);
}

void TDirEntryList::DeleteEntry(int Index) {
  if (Index < 0 || Index >= Count()) {
    RaiseIndexError();
  }
  Impl->Delete(static_cast<std::size_t>(Index));
  if (Impl->LiveCount == 0) {
    Clear();
  } else if (Impl->WantsCompaction()) {
    Impl = Impl->Compacted();
  }
}

void TDirEntryList::Clear() {
  Impl.reset();
}

int TDirEntryList::IndexOfName(std::string_view Name) const {
  if (Impl == nullptr) {
    return -1;
  }
  const std::uint32_t Slot = Impl->FindSlot(Name);
  if (Slot == TNameTable::NoSlot) {
    return -1;
  }
  return static_cast<int>(Impl->IndexOfSlot(Slot));
}
