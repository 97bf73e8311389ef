// Reads one section out of an ELF file. Both classes (32 and 64 bits) and
// both byte orders are understood; every offset and size the file states is
// checked against the file's real size before anything is read.

#include "platform/posix/base/elfsection.h"

#include "platform/posix/base/fd.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// Reads Count bytes at Offset; a file that ends early is no well-formed ELF file.
int ReadAt(int Fd, std::uint64_t Offset, std::size_t Count, unsigned char* Out) {
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t N = pread(Fd, Out + Done, Count - Done, static_cast<off_t>(Offset + Done));
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (N == 0) {
      return ENOEXEC;
    }
    Done += static_cast<std::size_t>(N);
  }
  return 0;
}

// The layout of the header fields this reader needs, for one ELF class.
struct TLayout {
  std::size_t HeaderSize;
  std::size_t ShOff, ShOffBytes, ShEntSize, ShNum, ShStrNdx; // in the file header
  std::size_t EntrySize;                                     // a section header
  std::size_t Type, Offset, Size, Link, WordBytes;           // in a section header
};

constexpr TLayout Elf32 = {52, 0x20, 4, 0x2E, 0x30, 0x32, 40, 4, 16, 20, 24, 4};
constexpr TLayout Elf64 = {64, 0x28, 8, 0x3A, 0x3C, 0x3E, 64, 4, 24, 32, 40, 8};

constexpr std::uint32_t SectionNoBits = 8;
constexpr std::uint64_t ExtendedIndex = 0xFFFF;

// The file as this reader sees it: its descriptor and size, its byte order
// and the layout of its class.
struct TReader {
  int Fd = -1; // borrowed: the caller owns the descriptor
  std::uint64_t FileSize = 0;
  bool BigEndian = false;
  TLayout L = Elf64;

  std::uint64_t Get(const unsigned char* P, std::size_t Bytes) const {
    std::uint64_t Value = 0;
    for (std::size_t I = 0; I < Bytes; ++I) {
      const std::size_t Index = BigEndian ? I : Bytes - 1 - I;
      Value = (Value << 8) | P[Index];
    }
    return Value;
  }

  bool Within(std::uint64_t Offset, std::uint64_t Count) const {
    return Offset <= FileSize && Count <= FileSize - Offset;
  }
};

struct TSection {
  std::uint32_t Name = 0;
  std::uint32_t Type = 0;
  std::uint64_t Offset = 0;
  std::uint64_t Size = 0;
  std::uint32_t Link = 0;
};

// Where the section headers are: at Offset, Count of them, the one of the
// section names table at NamesIndex.
struct TTable {
  std::uint64_t Offset = 0;
  std::uint64_t Count = 0;
  std::uint64_t NamesIndex = 0;
};

int ReadSectionHeader(const TReader& R, const TTable& Table, std::uint64_t Index, TSection& S) {
  unsigned char Entry[64];
  const int Error = ReadAt(R.Fd, Table.Offset + Index * R.L.EntrySize, R.L.EntrySize, Entry);
  if (Error != 0) {
    return Error;
  }
  S.Name = static_cast<std::uint32_t>(R.Get(Entry, 4));
  S.Type = static_cast<std::uint32_t>(R.Get(Entry + R.L.Type, 4));
  S.Offset = R.Get(Entry + R.L.Offset, R.L.WordBytes);
  S.Size = R.Get(Entry + R.L.Size, R.L.WordBytes);
  S.Link = static_cast<std::uint32_t>(R.Get(Entry + R.L.Link, 4));
  return 0;
}

// Reads the file header into Header. On success the file is an ELF file of
// a class and byte order R describes, whose header Header holds as a whole.
int ReadHeader(int Fd, std::uint64_t FileSize, TReader& R, unsigned char (&Header)[64]) {
  if (FileSize < 16) {
    return ENOEXEC;
  }
  int Error = ReadAt(Fd, 0, 16, Header);
  if (Error != 0) {
    return Error;
  }
  if (Header[0] != 0x7F || Header[1] != 'E' || Header[2] != 'L' || Header[3] != 'F' ||
      (Header[4] != 1 && Header[4] != 2) || (Header[5] != 1 && Header[5] != 2)) {
    return ENOEXEC;
  }
  R = TReader{Fd, FileSize, Header[5] == 2, Header[4] == 2 ? Elf64 : Elf32};
  if (FileSize < R.L.HeaderSize) {
    return ENOEXEC;
  }
  return ReadAt(Fd, 16, R.L.HeaderSize - 16, Header + 16);
}

// Finds the section table that the header points to. On success Any tells
// whether a section can be found by name at all; when it can, Table lies
// within the file and its names table is one of its sections.
int FindSectionTable(const TReader& R, const unsigned char* Header, TTable& Table, bool& Any) {
  Any = false;
  Table.Offset = R.Get(Header + R.L.ShOff, R.L.ShOffBytes);
  const std::uint64_t EntrySize = R.Get(Header + R.L.ShEntSize, 2);
  Table.Count = R.Get(Header + R.L.ShNum, 2);
  Table.NamesIndex = R.Get(Header + R.L.ShStrNdx, 2);
  if (Table.Offset == 0) {
    return 0; // no section table: no sections
  }
  if (EntrySize != R.L.EntrySize || !R.Within(Table.Offset, EntrySize)) {
    return ENOEXEC;
  }
  // Many sections: the real count and name table index are in section 0.
  if (Table.Count == 0 || Table.NamesIndex == ExtendedIndex) {
    TSection First;
    const int Error = ReadSectionHeader(R, Table, 0, First);
    if (Error != 0) {
      return Error;
    }
    if (Table.Count == 0) {
      Table.Count = First.Size;
    }
    if (Table.NamesIndex == ExtendedIndex) {
      Table.NamesIndex = First.Link;
    }
  }
  if (Table.Count > (R.FileSize - Table.Offset) / EntrySize || Table.NamesIndex >= Table.Count) {
    return ENOEXEC;
  }
  // Without a names table no section can be the one asked for.
  Any = Table.NamesIndex != 0;
  return 0;
}

// Reads the header of the section names table; on success its contents lie
// within the file.
int ReadNamesTable(const TReader& R, const TTable& Table, TSection& Names) {
  const int Error = ReadSectionHeader(R, Table, Table.NamesIndex, Names);
  if (Error != 0) {
    return Error;
  }
  return R.Within(Names.Offset, Names.Size) ? 0 : ENOEXEC;
}

// Finds the first section (past section 0) whose name in the names table is
// exactly Name. On success Found tells whether there is one, and Match is it.
int MatchSection(const TReader& R, const TTable& Table, const TSection& Names,
                 std::string_view Name, TSection& Match, bool& Found) {
  std::vector<unsigned char> Candidate(Name.size() + 1);
  for (std::uint64_t Index = 1; Index < Table.Count; ++Index) {
    TSection S;
    int Error = ReadSectionHeader(R, Table, Index, S);
    if (Error != 0) {
      return Error;
    }
    if (S.Name >= Names.Size || Names.Size - S.Name < Candidate.size()) {
      continue;
    }
    Error = ReadAt(R.Fd, Names.Offset + S.Name, Candidate.size(), Candidate.data());
    if (Error != 0) {
      return Error;
    }
    if (Candidate.back() == 0 &&
        std::string_view(reinterpret_cast<const char*>(Candidate.data()), Name.size()) == Name) {
      Found = true;
      Match = S;
      return 0;
    }
  }
  return 0;
}

// Reads up to MaxBytes of the section's contents; none for a section that
// holds nothing in the file.
int ReadContents(const TReader& R, const TSection& S, std::size_t MaxBytes,
                 std::vector<unsigned char>& Data) {
  if (S.Type == SectionNoBits) {
    Data.clear();
    return 0;
  }
  if (!R.Within(S.Offset, S.Size)) {
    return ENOEXEC;
  }
  Data.resize(static_cast<std::size_t>(S.Size < MaxBytes ? S.Size : MaxBytes));
  return ReadAt(R.Fd, S.Offset, Data.size(), Data.data());
}

int FindSection(int Fd, std::uint64_t FileSize, std::string_view Name, std::size_t MaxBytes,
                std::vector<unsigned char>& Data, bool& Found) {
  TReader R;
  unsigned char Header[64] = {};
  int Error = ReadHeader(Fd, FileSize, R, Header);
  if (Error != 0) {
    return Error;
  }
  TTable Table;
  bool Any = false;
  Error = FindSectionTable(R, Header, Table, Any);
  if (Error != 0 || !Any) {
    return Error;
  }
  TSection Names;
  Error = ReadNamesTable(R, Table, Names);
  if (Error != 0) {
    return Error;
  }
  TSection Section;
  Error = MatchSection(R, Table, Names, Name, Section, Found);
  if (Error != 0 || !Found) {
    return Error;
  }
  return ReadContents(R, Section, MaxBytes, Data);
}

} // namespace

int ReadElfSection(const std::string& HostPath, std::string_view Name, std::size_t MaxBytes,
                   std::vector<unsigned char>& Data, bool& Found) {
  Found = false;
  Data.clear();
  const TFd File(open(HostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!File.IsOpen()) {
    return errno;
  }
  struct stat St {};
  if (fstat(File.Get(), &St) != 0) {
    return errno;
  }
  if (S_ISDIR(St.st_mode)) {
    return EISDIR;
  }
  if (!S_ISREG(St.st_mode)) {
    return ENOEXEC;
  }
  const int Error =
      FindSection(File.Get(), static_cast<std::uint64_t>(St.st_size), Name, MaxBytes, Data, Found);
  if (Error != 0) {
    Found = false;
    Data.clear();
  }
  return Error;
}

} // namespace plat::posix
