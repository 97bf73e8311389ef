// The version services over the section .versioninfo of an ELF file, which
// holds a block in the layout of a Windows version resource (UTF-16LE keys and
// texts, nodes aligned to 32 bits).
//
// The buffer the caller provides holds everything: the raw block at its
// start, then room for the 8-bit forms of its texts. A text that is asked for
// is converted to UTF-8 into a slot of that room fixed by the text's offset in
// the block, so texts never overlap and a pointer handed out stays valid.
// The block's first word (its length) bounds every read; ReadVersionInfo
// makes sure the buffer really holds that many bytes and the room after them.

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/base/elfsection.h"
#include "platform/posix/lookup/names.h"
#include "platform/rtl.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace plat {

namespace {

constexpr std::string_view SectionName = ".versioninfo";
constexpr std::size_t MaxBlock = 0xFFFF; // a block's length is a 16-bit word
constexpr std::size_t NodeHeader = 6;    // length, value length, type

// Room for the UTF-8 forms: at most three bytes for each UTF-16 unit of the
// block, and a terminating zero.
constexpr std::size_t SpareRoom(std::size_t BlockLength) {
  return 3 * ((BlockLength + 1) / 2) + 4;
}
constexpr std::size_t BufferSize(std::size_t BlockLength) {
  return BlockLength + SpareRoom(BlockLength);
}

std::size_t Get16(const unsigned char* Block, std::size_t At) {
  return static_cast<std::size_t>(Block[At]) | (static_cast<std::size_t>(Block[At + 1]) << 8);
}

constexpr std::size_t Align4(std::size_t Offset) {
  return (Offset + 3) & ~std::size_t{3};
}

// The section's bytes, up to the longest block there can be.
int ReadSection(const std::string& File, std::vector<unsigned char>& Data, bool& Found) {
  posix::THostPath Host;
  const int Error = posix::ResolvePath(File, Host);
  if (Error != 0) {
    return Error;
  }
  return posix::ReadElfSection(Host.Path, SectionName, MaxBlock, Data, Found);
}

// The length of the block the section holds: its first word, limited to the
// bytes there are. 0 when not even a node header fits.
std::size_t BlockLength(const std::vector<unsigned char>& Section) {
  if (Section.size() < NodeHeader) {
    return 0;
  }
  const std::size_t Stated = Get16(Section.data(), 0);
  const std::size_t Length = Stated < Section.size() ? Stated : Section.size();
  return Length < NodeHeader ? 0 : Length;
}

// ---- Walking the block ------------------------------------------------------------

struct TNode {
  std::size_t End = 0;        // one past the node
  std::size_t Key = 0;        // offset of the key's first unit
  std::size_t KeyUnits = 0;   // without the terminating zero
  std::size_t Value = 0;      // offset of the value
  std::size_t ValueBytes = 0; // the value's extent in bytes
  bool Text = false;
  std::size_t Children = 0; // offset of the first child
};

// Reads the node at Offset, which must lie inside [Offset, Limit) as a whole,
// key, value and all. False for anything that does not fit.
bool ParseNode(const unsigned char* Block, std::size_t Offset, std::size_t Limit, TNode& Node) {
  if (Offset > Limit || Limit - Offset < NodeHeader) {
    return false;
  }
  const std::size_t Length = Get16(Block, Offset);
  if (Length < NodeHeader || Length > Limit - Offset) {
    return false;
  }
  Node.End = Offset + Length;
  Node.Text = Get16(Block, Offset + 4) == 1;
  const std::size_t ValueLength = Get16(Block, Offset + 2);
  Node.ValueBytes = Node.Text ? 2 * ValueLength : ValueLength;

  Node.Key = Offset + NodeHeader;
  std::size_t At = Node.Key;
  while (At + 2 <= Node.End && Get16(Block, At) != 0) {
    At += 2;
  }
  if (At + 2 > Node.End) {
    return false; // the key has no end inside the node
  }
  Node.KeyUnits = (At - Node.Key) / 2;
  Node.Value = Align4(At + 2);
  if (Node.ValueBytes == 0 && Node.Value > Node.End) {
    Node.Value = Node.End;
  }
  if (Node.Value > Node.End || Node.ValueBytes > Node.End - Node.Value) {
    return false;
  }
  Node.Children = Align4(Node.Value + Node.ValueBytes);
  return true;
}

// Writes Units UTF-16LE units from Block[From] (up to the first zero) as
// UTF-8 with a terminating zero at Out; returns the bytes written, zero not
// counted. Each unit takes at most three bytes; a unit that is half of a
// pair without its other half becomes U+FFFD.
std::size_t Utf16ToUtf8(const unsigned char* Block, std::size_t From, std::size_t Units,
                        unsigned char* Out) {
  std::size_t N = 0;
  auto Put = [&](std::size_t Byte) { Out[N++] = static_cast<unsigned char>(Byte); };
  for (std::size_t I = 0; I < Units; ++I) {
    std::size_t Code = Get16(Block, From + 2 * I);
    if (Code == 0) {
      break;
    }
    if (Code >= 0xD800 && Code <= 0xDBFF && I + 1 < Units) {
      const std::size_t Low = Get16(Block, From + 2 * (I + 1));
      if (Low >= 0xDC00 && Low <= 0xDFFF) {
        Code = 0x10000 + ((Code - 0xD800) << 10) + (Low - 0xDC00);
        ++I;
      }
    }
    if (Code >= 0xD800 && Code <= 0xDFFF) {
      Code = 0xFFFD;
    }
    if (Code < 0x80) {
      Put(Code);
    } else if (Code < 0x800) {
      Put(0xC0 | (Code >> 6));
      Put(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Put(0xE0 | (Code >> 12));
      Put(0x80 | ((Code >> 6) & 0x3F));
      Put(0x80 | (Code & 0x3F));
    } else {
      Put(0xF0 | (Code >> 18));
      Put(0x80 | ((Code >> 12) & 0x3F));
      Put(0x80 | ((Code >> 6) & 0x3F));
      Put(0x80 | (Code & 0x3F));
    }
  }
  Out[N] = 0;
  return N;
}

bool KeyMatches(const unsigned char* Block, const TNode& Node, std::string_view Wanted) {
  // A key's UTF-8 form is at most three bytes per unit.
  std::vector<unsigned char> Key(3 * Node.KeyUnits + 1);
  const std::size_t Length = Utf16ToUtf8(Block, Node.Key, Node.KeyUnits, Key.data());
  return rtl::SameTextAscii(std::string_view(reinterpret_cast<const char*>(Key.data()), Length),
                            Wanted);
}

// The child of Parent whose key is Wanted; false when there is none or the
// children cannot be read.
bool FindChild(const unsigned char* Block, const TNode& Parent, std::string_view Wanted,
               TNode& Child) {
  std::size_t At = Parent.Children;
  while (At < Parent.End && Parent.End - At >= NodeHeader) {
    if (!ParseNode(Block, At, Parent.End, Child)) {
      return false;
    }
    if (KeyMatches(Block, Child, Wanted)) {
      return true;
    }
    At = Align4(Child.End);
  }
  return false;
}

} // namespace

std::uint32_t VersionInfoSize(const std::string& File) {
  std::vector<unsigned char> Section;
  bool Found = false;
  const int Error = ReadSection(File, Section, Found);
  if (Error != 0) {
    SetLastError(Error);
    return 0;
  }
  if (!Found) {
    SetLastError(0);
    return 0;
  }
  const std::size_t Length = BlockLength(Section);
  if (Length == 0) {
    SetLastError(EINVAL); // a section too short to hold a block
    return 0;
  }
  return static_cast<std::uint32_t>(BufferSize(Length));
}

bool ReadVersionInfo(const std::string& File, std::uint32_t Size, void* Data) {
  if (Data == nullptr) {
    return Fail(EINVAL);
  }
  std::vector<unsigned char> Section;
  bool Found = false;
  const int Error = ReadSection(File, Section, Found);
  if (Error != 0) {
    return Fail(Error);
  }
  if (!Found) {
    return Fail(ENODATA);
  }
  std::size_t Length = BlockLength(Section);
  if (Length == 0) {
    return Fail(EINVAL);
  }
  // A buffer smaller than asked for takes as much of the block as leaves it
  // room for the texts.
  while (Length >= NodeHeader && BufferSize(Length) > Size) {
    --Length;
  }
  if (Length < NodeHeader) {
    return Fail(ENOBUFS);
  }
  auto* Out = static_cast<unsigned char*>(Data);
  std::memcpy(Out, Section.data(), Length);
  std::memset(Out + Length, 0, SpareRoom(Length));
  // The length word now tells what the buffer really holds.
  Out[0] = static_cast<unsigned char>(Length & 0xFF);
  Out[1] = static_cast<unsigned char>(Length >> 8);
  return true;
}

bool QueryVersionValue(void* Block, const std::string& SubBlock, void*& Value,
                       std::uint32_t& Length) {
  if (Block == nullptr) {
    return Fail(EINVAL);
  }
  auto* Bytes = static_cast<unsigned char*>(Block);
  const std::size_t BlockEnd = Get16(Bytes, 0);
  TNode Node;
  if (!ParseNode(Bytes, 0, BlockEnd, Node)) {
    return Fail(EINVAL);
  }
  bool Root = true;
  std::size_t Start = 0;
  while (Start < SubBlock.size()) {
    std::size_t Stop = SubBlock.find('\\', Start);
    if (Stop == std::string::npos) {
      Stop = SubBlock.size();
    }
    if (Stop > Start) {
      TNode Child;
      if (!FindChild(Bytes, Node, std::string_view(SubBlock).substr(Start, Stop - Start), Child)) {
        return Fail(ENOENT);
      }
      Node = Child;
      Root = false;
    }
    Start = Stop + 1;
  }

  // The fixed part and every binary value are handed out as they stand.
  if (Root || !Node.Text) {
    Value = Bytes + Node.Value;
    Length = static_cast<std::uint32_t>(Node.ValueBytes);
    return true;
  }
  unsigned char* Slot = Bytes + BlockEnd + 3 * (Node.Value / 2);
  const std::size_t Written = Utf16ToUtf8(Bytes, Node.Value, Node.ValueBytes / 2, Slot);
  Value = Slot;
  Length = static_cast<std::uint32_t>(Written + 1);
  return true;
}

} // namespace plat
