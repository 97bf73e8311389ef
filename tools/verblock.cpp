/*
 * Turns version data into the bytes of a version block and wraps such bytes in an ELF image.
 * BuildVersionBlock runs in two stages: VersionNode builds a tree of nodes, then EncodeNode
 * serializes it recursively, so a caller can change the tree in between. ElfImage works apart from
 * this and treats section data as opaque bytes. It computes all offsets before it writes the
 * header that holds them. The file writers build the whole image in memory and pass it to
 * WriteBytes.
 */
#include "tools/verblock.h"

#include <cstdio>
#include <stdexcept>

namespace verblock {

namespace {

using TBytes = std::vector<unsigned char>;

void Put16(TBytes& Out, std::uint32_t Value) {
  Out.push_back(static_cast<unsigned char>(Value & 0xFF));
  Out.push_back(static_cast<unsigned char>((Value >> 8) & 0xFF));
}

// Low half first, so 0xFEEF04BD becomes BD 04 EF FE.
void Put32(TBytes& Out, std::uint32_t Value) {
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}

void Set16(TBytes& Out, std::size_t At, std::size_t Value) {
  Out[At] = static_cast<unsigned char>(Value & 0xFF);
  Out[At + 1] = static_cast<unsigned char>((Value >> 8) & 0xFF);
}

// Alignment counts from the start of Out, not from any position in a file; an already aligned
// buffer stays as it is.
void PadTo(TBytes& Out, std::size_t Alignment) {
  while (Out.size() % Alignment != 0) {
    Out.push_back(0);
  }
}

// Decodes one UTF-8 sequence at Text[I]; malformed input gives U+FFFD.
std::uint32_t NextCodePoint(const std::string& Text, std::size_t& I) {
  const auto Lead = static_cast<unsigned char>(Text[I++]);
  if (Lead < 0x80) {
    return Lead;
  }
  int Follow = 0;
  std::uint32_t Code = 0;
  if ((Lead & 0xE0) == 0xC0) {
    Follow = 1;
    Code = Lead & 0x1Fu;
  } else if ((Lead & 0xF0) == 0xE0) {
    Follow = 2;
    Code = Lead & 0x0Fu;
  } else if ((Lead & 0xF8) == 0xF0) {
    Follow = 3;
    Code = Lead & 0x07u;
  } else {
    return 0xFFFD;
  }
  for (int K = 0; K < Follow; ++K) {
    // The offending byte is not consumed and is decoded next as a lead byte: C3 41 gives U+FFFD,
    // then "A".
    if (I >= Text.size() || (static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80) {
      return 0xFFFD;
    }
    Code = (Code << 6) | (static_cast<unsigned char>(Text[I++]) & 0x3Fu);
  }
  // Four-byte sequences can carry values up to 0x1FFFFF, but surrogate pairs reach only 0x10FFFF.
  return Code > 0x10FFFF ? 0xFFFD : Code;
}

} // namespace

TBytes Utf16z(const std::string& Utf8) {
  TBytes Out;
  std::size_t I = 0;
  while (I < Utf8.size()) {
    const std::uint32_t Code = NextCodePoint(Utf8, I);
    if (Code >= 0x10000) {
      // The 20 bits left after subtracting 0x10000 are split ten and ten: U+1F600 leaves 0xF600,
      // giving D83D and DE00.
      Put16(Out, 0xD800 + ((Code - 0x10000) >> 10));
      Put16(Out, 0xDC00 + ((Code - 0x10000) & 0x3FF));
    } else {
      Put16(Out, Code);
    }
  }
  Put16(Out, 0);
  return Out;
}

TBytes EncodeNode(const TNode& Node) {
  // Reserves the three 16-bit header fields (length, value length, type), which are filled in once
  // the sizes are known. For the key "Translation" with one translation, 6 + 24 key bytes are
  // padded to 32, and the 4-byte value makes the length 36.
  TBytes Out(6, 0);
  const TBytes Key = Utf16z(Node.Key);
  Out.insert(Out.end(), Key.begin(), Key.end());
  PadTo(Out, 4);
  Out.insert(Out.end(), Node.Value.begin(), Node.Value.end());
  for (const TNode& Child : Node.Children) {
    // Each child is encoded in its own buffer with padding relative to its own start, so it must
    // begin on a multiple of 4 here for its inner alignment to hold in the parent. Padding between
    // siblings counts toward the parent's length, not the child's.
    PadTo(Out, 4);
    const TBytes Encoded = EncodeNode(Child);
    Out.insert(Out.end(), Encoded.begin(), Encoded.end());
  }
  if (Out.size() > 0xFFFF) {
    throw std::length_error("version block node \"" + Node.Key + "\" is too long");
  }
  // A text value's default length includes its terminating zero: "1.0" takes 8 bytes and is
  // recorded as 4. An explicit ValueLength changes only this field, not the bytes written.
  const std::size_t ValueLength = Node.ValueLength
                                      ? *Node.ValueLength
                                      : (Node.Text ? Node.Value.size() / 2 : Node.Value.size());
  Set16(Out, 0, Out.size());
  Set16(Out, 2, ValueLength);
  Set16(Out, 4, Node.Text ? 1 : 0);
  return Out;
}

std::string TableName(std::uint16_t Language, std::uint16_t CodePage) {
  // Eight digits plus the terminator; 0x0409 and 0x04E4 give "040904E4".
  char Name[9];
  std::snprintf(Name, sizeof Name, "%04X%04X", static_cast<unsigned>(Language),
                static_cast<unsigned>(CodePage));
  return Name;
}

TNode VersionNode(const TVersionInfo& Info) {
  TNode Root;
  Root.Key = "VS_VERSION_INFO";
  const TFixedInfo& F = Info.Fixed;
  // The order is the binary layout. These 13 words make 52 bytes, which must stay equal to
  // FixedInfoSize.
  for (std::uint32_t Word : {FixedInfoSignature, 0x00010000u, F.FileVersionMS, F.FileVersionLS,
                             F.ProductVersionMS, F.ProductVersionLS, F.FileFlagsMask, F.FileFlags,
                             F.FileOS, F.FileType, F.FileSubtype, F.FileDateMS, F.FileDateLS}) {
    Put32(Root.Value, Word);
  }

  if (!Info.StringTables.empty()) {
    TNode StringInfo;
    StringInfo.Key = "StringFileInfo";
    StringInfo.Text = true;
    for (const TStringTable& Table : Info.StringTables) {
      TNode TableNode;
      TableNode.Key = Table.Name;
      TableNode.Text = true;
      for (const auto& [Key, Value] : Table.Strings) {
        TableNode.Children.push_back(TNode{Key, true, Utf16z(Value), {}, std::nullopt});
      }
      StringInfo.Children.push_back(std::move(TableNode));
    }
    Root.Children.push_back(std::move(StringInfo));
  }

  // With the flag set and an empty list, a Translation node with an empty value is still written.
  if (Info.HasTranslations) {
    TNode Var;
    Var.Key = "Translation";
    for (const TTranslation& T : Info.Translations) {
      Put16(Var.Value, T.Language);
      Put16(Var.Value, T.CodePage);
    }
    TNode VarInfo;
    VarInfo.Key = "VarFileInfo";
    VarInfo.Text = true;
    VarInfo.Children.push_back(std::move(Var));
    Root.Children.push_back(std::move(VarInfo));
  }
  return Root;
}

TBytes BuildVersionBlock(const TVersionInfo& Info) {
  return EncodeNode(VersionNode(Info));
}

TBytes ElfImage(const std::vector<TElfSection>& Sections, TElfForm Form) {
  const std::size_t Word = Form.Is64 ? 8 : 4; // addresses, offsets and sizes
  const std::size_t HeaderSize = Form.Is64 ? 64 : 52;
  const std::size_t SectionHeaderSize = Form.Is64 ? 64 : 40;

  // Section contents follow the file header; the name table comes last.
  TBytes Names(1, 0);
  std::vector<std::size_t> NameOffsets;
  std::vector<std::size_t> DataOffsets;
  TBytes Body;
  for (const TElfSection& Section : Sections) {
    NameOffsets.push_back(Names.size());
    Names.insert(Names.end(), Section.Name.begin(), Section.Name.end());
    Names.push_back(0);
    // Both header sizes are multiples of 4, so aligning within Body also aligns the data in the
    // file.
    PadTo(Body, 4);
    DataOffsets.push_back(HeaderSize + Body.size());
    Body.insert(Body.end(), Section.Data.begin(), Section.Data.end());
  }
  const std::size_t NamesName = Names.size();
  const std::string NamesSection = ".shstrtab";
  Names.insert(Names.end(), NamesSection.begin(), NamesSection.end());
  Names.push_back(0);
  const std::size_t NamesOffset = HeaderSize + Body.size();
  Body.insert(Body.end(), Names.begin(), Names.end());
  while ((HeaderSize + Body.size()) % 8 != 0) {
    Body.push_back(0);
  }
  // With one 92-byte .versioninfo section in a 64-bit file, data starts at 64, names at 156 and
  // end at 180, and padding puts this table at 184.
  const std::size_t TableOffset = HeaderSize + Body.size();
  // The two extra entries are the null section and the name table.
  const std::size_t SectionCount = Sections.size() + 2;

  TBytes Out = {0x7F,
                'E',
                'L',
                'F',
                static_cast<unsigned char>(Form.Is64 ? 2 : 1),
                static_cast<unsigned char>(Form.BigEndian ? 2 : 1),
                1 /* version */};
  Out.resize(16, 0);
  // Writes Value in Bytes bytes in the file's byte order.
  auto Put = [&Out, &Form](std::uint64_t Value, std::size_t Bytes) {
    for (std::size_t I = 0; I < Bytes; ++I) {
      // Big-endian output takes the highest byte first: 62 in two bytes is 00 3E, otherwise 3E 00.
      const std::size_t Shift = 8 * (Form.BigEndian ? Bytes - 1 - I : I);
      Out.push_back(static_cast<unsigned char>((Value >> Shift) & 0xFF));
    }
  };
  Put(2, 2);                  // executable
  Put(Form.Is64 ? 62 : 3, 2); // x86-64 or i386
  Put(1, 4);                  // version
  Put(0, Word);               // entry
  Put(0, Word);               // no program headers
  Put(TableOffset, Word);
  Put(0, 4); // flags
  Put(HeaderSize, 2);
  Put(Form.Is64 ? 56 : 32, 2); // program header size
  Put(0, 2);                   // program header count
  Put(SectionHeaderSize, 2);
  Put(SectionCount, 2);
  Put(SectionCount - 1, 2); // the name table is last
  // The fields written so far must total exactly HeaderSize, since every stored offset assumes
  // Body starts there.
  Out.insert(Out.end(), Body.begin(), Body.end());

  // Must emit SectionHeaderSize bytes: 16 plus six words, so 64 or 40. Calls must follow the order
  // of the sections, with the null entry first and the name table last, to match the index in the
  // file header.
  auto SectionHeader = [&](std::size_t Name, std::uint32_t Type, std::size_t Offset,
                           std::size_t Size, std::uint64_t Align) {
    Put(Name, 4);
    Put(Type, 4);
    Put(0, Word); // flags: not loaded
    Put(0, Word); // address
    Put(Offset, Word);
    Put(Size, Word);
    Put(0, 4); // link
    Put(0, 4); // info
    Put(Align, Word);
    Put(0, Word); // entry size
  };
  SectionHeader(0, 0, 0, 0, 0);
  for (std::size_t I = 0; I < Sections.size(); ++I) {
    SectionHeader(NameOffsets[I], 1 /* program data */, DataOffsets[I], Sections[I].Data.size(), 4);
  }
  SectionHeader(NamesName, 3 /* string table */, NamesOffset, Names.size(), 1);
  return Out;
}

bool WriteBytes(const std::string& Path, const TBytes& Bytes) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) {
    return false;
  }
  const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered data may fail only at that point.
  return std::fclose(File) == 0 && Written;
}

bool WriteElfWithBlock(const std::string& Path, const TBytes& Block) {
  return WriteElfFile(Path, {TElfSection{VersionSectionName, Block}});
}

bool WriteElfFile(const std::string& Path, const std::vector<TElfSection>& Sections,
                  TElfForm Form) {
  // The image is complete before the file is opened, so an exception while building it leaves an
  // existing file untouched.
  return WriteBytes(Path, ElfImage(Sections, Form));
}

} // namespace verblock
