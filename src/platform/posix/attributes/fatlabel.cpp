// The boot sector tells where the root directory lies: a fixed area after
// the tables on FAT12 and FAT16, a chain of clusters on FAT32, which the
// table gives link by link. A directory holds at most 65536 entries; no more
// is ever read.

#include "platform/posix/attributes/fatlabel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

namespace plat::posix {

namespace {

constexpr std::size_t EntrySize = 32;
constexpr std::uint64_t MostEntries = 65536;
constexpr std::uint8_t VolumeBit = 0x08;
constexpr std::uint8_t DirectoryBit = 0x10;
constexpr std::uint8_t LongNameAttr = 0x0F; // a piece of a long name
constexpr std::uint8_t Deleted = 0xE5;
constexpr std::uint8_t KanjiE5 = 0x05; // a first byte 0xE5 kept as 0x05

std::uint32_t Little(const unsigned char* At, int Bytes) {
  std::uint32_t Value = 0;
  for (int I = Bytes - 1; I >= 0; --I) {
    Value = (Value << 8) | At[I];
  }
  return Value;
}

bool ReadAt(int Fd, std::uint64_t Offset, std::vector<unsigned char>& Buffer) {
  std::size_t Done = 0;
  while (Done < Buffer.size()) {
    const ssize_t N =
        pread(Fd, Buffer.data() + Done, Buffer.size() - Done, static_cast<off_t>(Offset + Done));
    if (N <= 0) {
      return false;
    }
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

bool PowerOfTwo(std::uint32_t Value) {
  return Value != 0 && (Value & (Value - 1)) == 0;
}

// The layout the boot sector gives.
struct TLayout {
  std::uint32_t SectorBytes = 0;
  std::uint32_t ClusterBytes = 0;
  std::uint64_t TableOffset = 0; // of the first table
  std::uint64_t RootOffset = 0;  // FAT12 and FAT16: the root directory's area
  std::uint64_t RootBytes = 0;   // and its size
  std::uint64_t DataOffset = 0;  // of cluster 2
  std::uint32_t RootCluster = 0; // FAT32: the first cluster of the root directory
  std::uint32_t Clusters = 0;    // how many the volume has
  bool Fat32 = false;
};

bool ReadLayout(int Fd, TLayout& Layout) {
  std::vector<unsigned char> Sector(512);
  if (!ReadAt(Fd, 0, Sector) || Sector[510] != 0x55 || Sector[511] != 0xAA) {
    return false;
  }
  const std::uint32_t SectorBytes = Little(&Sector[11], 2);
  const std::uint32_t PerCluster = Sector[13];
  const std::uint32_t Reserved = Little(&Sector[14], 2);
  const std::uint32_t Tables = Sector[16];
  const std::uint32_t RootEntries = Little(&Sector[17], 2);
  const std::uint32_t TableSectors =
      Little(&Sector[22], 2) != 0 ? Little(&Sector[22], 2) : Little(&Sector[36], 4);
  const std::uint32_t Sectors =
      Little(&Sector[19], 2) != 0 ? Little(&Sector[19], 2) : Little(&Sector[32], 4);
  if (SectorBytes < 512 || SectorBytes > 4096 || !PowerOfTwo(SectorBytes) ||
      !PowerOfTwo(PerCluster) || Reserved == 0 || Tables == 0 || TableSectors == 0) {
    return false;
  }
  const std::uint64_t RootSectors = (RootEntries * EntrySize + SectorBytes - 1) / SectorBytes;
  const std::uint64_t DataSector = Reserved + std::uint64_t{Tables} * TableSectors + RootSectors;
  if (Sectors <= DataSector) {
    return false;
  }
  Layout.SectorBytes = SectorBytes;
  Layout.ClusterBytes = SectorBytes * PerCluster;
  Layout.TableOffset = std::uint64_t{Reserved} * SectorBytes;
  Layout.RootOffset = (DataSector - RootSectors) * SectorBytes;
  Layout.RootBytes = RootSectors * SectorBytes;
  Layout.DataOffset = DataSector * SectorBytes;
  Layout.Clusters = static_cast<std::uint32_t>((Sectors - DataSector) / PerCluster);
  // The kind of FAT is told by the number of clusters alone.
  Layout.Fat32 = Layout.Clusters >= 65525;
  Layout.RootCluster = Layout.Fat32 ? Little(&Sector[44], 4) : 0;
  return !Layout.Fat32 || RootEntries == 0;
}

// Looks through the entries in Area for the label; true once the directory
// has ended (or the label was found).
bool FindLabel(const std::vector<unsigned char>& Area, std::string& Label) {
  for (std::size_t At = 0; At + EntrySize <= Area.size(); At += EntrySize) {
    const unsigned char* Entry = &Area[At];
    if (Entry[0] == 0) {
      return true;
    }
    const std::uint8_t Attr = Entry[11];
    if (Entry[0] == Deleted || Attr == LongNameAttr || (Attr & VolumeBit) == 0 ||
        (Attr & DirectoryBit) != 0) {
      continue;
    }
    std::string Base;
    std::string Ext;
    for (int I = 0; I < 11; ++I) {
      const char C =
          I == 0 && Entry[0] == KanjiE5 ? static_cast<char>(Deleted) : static_cast<char>(Entry[I]);
      if (C != ' ') {
        (I < 8 ? Base : Ext) += C;
      }
    }
    Label = Base;
    if (!Ext.empty()) {
      Label += '.';
      Label += Ext;
    }
    return true;
  }
  return false;
}

} // namespace

bool ReadFatLabel(int Fd, std::string& Label) {
  Label.clear();
  TLayout Layout;
  if (!ReadLayout(Fd, Layout)) {
    return false;
  }
  if (!Layout.Fat32) {
    std::vector<unsigned char> Root(
        static_cast<std::size_t>(std::min(Layout.RootBytes, MostEntries * EntrySize)));
    if (!ReadAt(Fd, Layout.RootOffset, Root)) {
      return false;
    }
    FindLabel(Root, Label);
    return true;
  }
  std::vector<unsigned char> Cluster(Layout.ClusterBytes);
  std::vector<unsigned char> Link(4);
  std::uint32_t Next = Layout.RootCluster;
  for (std::uint64_t Read = 0; Read < MostEntries * EntrySize; Read += Layout.ClusterBytes) {
    if (Next < 2 || Next - 2 >= Layout.Clusters) {
      break;
    }
    if (!ReadAt(Fd, Layout.DataOffset + std::uint64_t{Next - 2} * Layout.ClusterBytes, Cluster)) {
      return false;
    }
    if (FindLabel(Cluster, Label)) {
      break;
    }
    if (!ReadAt(Fd, Layout.TableOffset + std::uint64_t{Next} * 4, Link)) {
      return false;
    }
    Next = Little(Link.data(), 4) & 0x0FFFFFFF;
  }
  return true;
}

} // namespace plat::posix
