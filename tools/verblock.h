// Builds version blocks in the binary layout of a Windows version resource
// (VS_VERSIONINFO: UTF-16LE keys and texts, every node aligned to 32 bits),
// and writes small ELF files that carry such a block in a section. Used at
// build time for the program's own block and by the tests for crafted files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace verblock {

// One node of a block: its key, its value and its children. A text node
// counts its value in UTF-16 units, a binary node in bytes.
struct TNode {
  std::string Key; // UTF-8; written as UTF-16LE with a terminating zero
  bool Text = false;
  std::vector<unsigned char> Value; // the value's bytes as written
  std::vector<TNode> Children;
  // Written instead of the length the value has (for crafted blocks).
  std::optional<std::uint16_t> ValueLength;
};

// UTF-8 text as UTF-16LE bytes, with the terminating zero unit.
std::vector<unsigned char> Utf16z(const std::string& Utf8);

// Lays a node and its children out as they appear in the block. Throws
// std::length_error when a node outgrows its 16-bit length.
std::vector<unsigned char> EncodeNode(const TNode& Node);

// The fixed part (VS_FIXEDFILEINFO), without its signature and structure
// version, which are always written as 0xFEEF04BD and 0x00010000.
struct TFixedInfo {
  std::uint32_t FileVersionMS = 0;
  std::uint32_t FileVersionLS = 0;
  std::uint32_t ProductVersionMS = 0;
  std::uint32_t ProductVersionLS = 0;
  std::uint32_t FileFlagsMask = 0x3F;
  std::uint32_t FileFlags = 0;
  std::uint32_t FileOS = 0;
  std::uint32_t FileType = 1; // an application
  std::uint32_t FileSubtype = 0;
  std::uint32_t FileDateMS = 0;
  std::uint32_t FileDateLS = 0;
};
inline constexpr std::uint32_t FixedInfoSignature = 0xFEEF04BD;
inline constexpr std::size_t FixedInfoSize = 52;

struct TStringTable {
  std::string Name; // language and code page as eight hex digits, "040904E4"
  std::vector<std::pair<std::string, std::string>> Strings; // key, value (UTF-8)
};

struct TTranslation {
  std::uint16_t Language = 0;
  std::uint16_t CodePage = 0;
};

struct TVersionInfo {
  TFixedInfo Fixed;
  std::vector<TStringTable> StringTables;
  // Whether \VarFileInfo\Translation is written at all.
  bool HasTranslations = true;
  std::vector<TTranslation> Translations;
};

// The name of a string table: language and code page, four upper-case hex
// digits each.
std::string TableName(std::uint16_t Language, std::uint16_t CodePage);

// The node tree of a whole block, for callers that want to alter it before
// encoding, and the encoded block itself.
TNode VersionNode(const TVersionInfo& Info);
std::vector<unsigned char> BuildVersionBlock(const TVersionInfo& Info);

// ---- ELF files ----------------------------------------------------------------

inline constexpr const char* VersionSectionName = ".versioninfo";

struct TElfSection {
  std::string Name;
  std::vector<unsigned char> Data;
};

// The class and byte order of an ELF file; the version block inside it is
// little-endian whatever the file's byte order.
struct TElfForm {
  bool Is64 = true;
  bool BigEndian = false;
};

// A minimal ELF file (little-endian ELF64 unless told otherwise) holding the
// given sections (none loaded) and the table of section names.
std::vector<unsigned char> ElfImage(const std::vector<TElfSection>& Sections, TElfForm Form = {});

// Writes bytes to a file, replacing it; false when that fails (errno tells why).
bool WriteBytes(const std::string& Path, const std::vector<unsigned char>& Bytes);
// An ELF file carrying Block in the section .versioninfo.
bool WriteElfWithBlock(const std::string& Path, const std::vector<unsigned char>& Block);
// An ELF file with the given sections only (with none, or without a
// .versioninfo, it is an ELF file that has no version block).
bool WriteElfFile(const std::string& Path, const std::vector<TElfSection>& Sections,
                  TElfForm Form = {});

} // namespace verblock
