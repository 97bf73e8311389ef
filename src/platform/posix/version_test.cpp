/*
 * Checks the version services end to end: a version block is built as a tree, encoded, written
 * into an ELF file in a temporary directory and read back through the public calls. The calls
 * depend on each other in order: VersionInfoSize gives the buffer's size, ReadVersionInfo fills
 * it, and QueryVersionValue then works on the buffer alone. Queries write converted texts into the
 * spare room behind the block, so the buffer has to stay writable and alive while a returned
 * pointer is in use. The later tests repeat this path with other file layouts, short buffers and
 * damaged blocks.
 */
#include "platform/platform.h"
#include "support/fixture.h"
#include "tools/verblock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;

// Both tables hold FileVersion with different values, so a query that walked into the wrong table
// would be noticed. Comments needs two-byte and four-byte UTF-8 forms, the latter from a surrogate
// pair.
verblock::TVersionInfo SampleInfo() {
  verblock::TVersionInfo Info;
  Info.Fixed.FileVersionMS = 0x00010002;
  Info.Fixed.FileVersionLS = 0x00030004;
  Info.StringTables = {
      {"040904E4",
       {{"FileVersion", "3.4"},
        {"Comments", "Gr\xC3\xBC\xC3\x9F"
                     "e \xF0\x9D\x84\x9E"}}},
      {"040704E4", {{"FileVersion", "de"}, {"Empty", ""}}},
  };
  Info.Translations = {{0x0409, 0x04E4}, {0x0407, 0x04E4}};
  return Info;
}

// The sample block with one more string whose value holds half of a
// surrogate pair ("\xD800" "A").
TBytes SampleBlock() {
  verblock::TNode Root = verblock::VersionNode(SampleInfo());
  // The node goes into the first string table before encoding. Its value is the units D800, 0041
  // and 0; since 0041 is no second half, D800 alone becomes U+FFFD, which is EF BF BD in UTF-8,
  // and the A is kept.
  Root.Children[0].Children[0].Children.push_back(
      verblock::TNode{"Broken", true, {0x00, 0xD8, 'A', 0x00, 0x00, 0x00}, {}, std::nullopt});
  return verblock::EncodeNode(Root);
}

// Reads File's block the way the program does: the size, then the block.
TBytes Load(const std::string& File) {
  const std::uint32_t Size = plat::VersionInfoSize(File);
  // A function that returns a value cannot use the ASSERT macros, so a failure here is recorded
  // and the test goes on.
  EXPECT_GT(Size, 0u) << "error " << plat::LastError();
  TBytes Buffer(Size);
  EXPECT_TRUE(plat::ReadVersionInfo(File, Size, Buffer.data())) << "error " << plat::LastError();
  return Buffer;
}

// For text values only: strlen relies on the zero the query writes after the converted text.
// Length counts that zero, so "3.4" gives 4. Text is left as it was when the query fails.
bool QueryText(TBytes& Buffer, const std::string& Path, std::string& Text) {
  void* Value = nullptr;
  std::uint32_t Length = 0;
  if (!plat::QueryVersionValue(Buffer.data(), Path, Value, Length)) {
    return false;
  }
  const auto* Chars = static_cast<const char*>(Value);
  Text.assign(Chars, std::strlen(Chars));
  EXPECT_EQ(Length, Text.size() + 1) << Path;
  return true;
}

TEST(VersionInfo, AnswersTheFixedPartTheTranslationsAndTheTexts) {
  fx::TTempDir Dir;
  const TBytes Block = SampleBlock();
  ASSERT_TRUE(verblock::WriteElfWithBlock(Dir / "prog", Block));
  TBytes Buffer = Load(fx::Internal(Dir / "prog"));
  // The comparison below reads Block.size() bytes from Buffer, so a shorter buffer must end the
  // test first.
  ASSERT_GE(Buffer.size(), Block.size());
  EXPECT_EQ(0, std::memcmp(Buffer.data(), Block.data(), Block.size()));

  void* Value = nullptr;
  std::uint32_t Length = 0;
  // A lone backslash names no key, so the query stays at the root and hands out its value in
  // place.
  ASSERT_TRUE(plat::QueryVersionValue(Buffer.data(), "\\", Value, Length));
  ASSERT_EQ(Length, verblock::FixedInfoSize);
  const auto* Fixed = static_cast<const unsigned char*>(Value);
  EXPECT_EQ(TBytes(Fixed, Fixed + 4), (TBytes{0xBD, 0x04, 0xEF, 0xFE}));
  // The two version words in little-endian order: 0x00010002 is 02 00 01 00, and 0x00030004 is 04
  // 00 03 00.
  EXPECT_EQ(TBytes(Fixed + 8, Fixed + 16), (TBytes{2, 0, 1, 0, 4, 0, 3, 0}));

  // A binary value is not converted and gets no terminating zero, so two pairs of 16-bit words
  // give a Length of 8.
  ASSERT_TRUE(plat::QueryVersionValue(Buffer.data(), "\\VarFileInfo\\Translation", Value, Length));
  const auto* Table = static_cast<const unsigned char*>(Value);
  EXPECT_EQ(TBytes(Table, Table + Length),
            (TBytes{0x09, 0x04, 0xE4, 0x04, 0x07, 0x04, 0xE4, 0x04}));

  struct TCase {
    const char* Path;
    const char* Text;
  };
  const TCase Cases[] = {
      {"\\StringFileInfo\\040904E4\\FileVersion", "3.4"},
      {"\\stringfileinfo\\040904e4\\FILEVERSION", "3.4"},
      {"\\StringFileInfo\\040704E4\\FileVersion", "de"},
      {"\\StringFileInfo\\040704E4\\Empty", ""},
      {"\\StringFileInfo\\040904E4\\Comments", "Gr\xC3\xBC\xC3\x9F"
                                               "e \xF0\x9D\x84\x9E"},
      {"\\StringFileInfo\\040904E4\\Broken", "\xEF\xBF\xBD"
                                             "A"},
  };
  for (const TCase& Case : Cases) {
    std::string Text;
    EXPECT_TRUE(QueryText(Buffer, Case.Path, Text)) << Case.Path;
    EXPECT_EQ(Text, Case.Text) << Case.Path;
  }
  // Each text has a place of its own: an earlier answer is still intact.
  ASSERT_TRUE(plat::QueryVersionValue(Buffer.data(), "\\StringFileInfo\\040904E4\\FileVersion",
                                      Value, Length));
  // A text's slot starts at three bytes for each unit before it in the block. A value of four
  // units at offset 200 gets the slot 300 bytes past the block's end and writes at most 10 bytes,
  // while a value at offset 208 starts at 312.
  std::string Later;
  ASSERT_TRUE(QueryText(Buffer, "\\StringFileInfo\\040904E4\\Comments", Later));
  EXPECT_STREQ(static_cast<const char*>(Value), "3.4");

  // An absent string, an absent table, a step below a string that has no children, and keys one
  // letter too long or too short: only a whole key may match.
  for (const char* Missing :
       {"\\StringFileInfo\\040904E4\\ProductName", "\\StringFileInfo\\04070000\\FileVersion",
        "\\StringFileInfo\\040904E4\\FileVersion\\More", "\\VarFileInfo\\Translations",
        "\\StringFileInfo\\040904E"}) {
    plat::SetLastError(0);
    EXPECT_FALSE(plat::QueryVersionValue(Buffer.data(), Missing, Value, Length)) << Missing;
    EXPECT_NE(plat::LastError(), 0) << Missing;
  }
}

TEST(VersionInfo, FilesWithoutABlockAndFailures) {
  fx::TTempDir Dir;
  ASSERT_TRUE(verblock::WriteElfFile(Dir / "bare", {}));
  ASSERT_TRUE(verblock::WriteElfFile(Dir / "other", {{".comment", {'h', 'i', 0}}}));
  // Three bytes cannot hold the 6-byte node header, so this section is an error (EINVAL), unlike a
  // file without the section, which gives size 0 and error 0.
  ASSERT_TRUE(verblock::WriteElfWithBlock(Dir / "tiny", {6, 0, 0}));
  fx::WriteFile(Dir / "text", "#!/bin/sh\necho not an ELF file\n");
  fx::WriteFile(Dir / "empty", "");
  fx::MakeDirs(Dir / "dir");

  struct TCase {
    const char* Name;
    int Error; // with size 0
  };
  const TCase Cases[] = {
      {"bare", 0},        {"other", 0},        {"tiny", EINVAL}, {"text", ENOEXEC},
      {"empty", ENOEXEC}, {"missing", ENOENT}, {"dir", EISDIR},
  };
  for (const TCase& Case : Cases) {
    const std::string File = fx::Internal(Dir / Case.Name);
    // Preset to -1 because 0 is itself an expected answer: a file without a block must have the
    // error set to 0.
    plat::SetLastError(-1);
    EXPECT_EQ(plat::VersionInfoSize(File), 0u) << Case.Name;
    EXPECT_EQ(plat::LastError(), Case.Error) << Case.Name;
    unsigned char Buffer[256] = {};
    plat::SetLastError(0);
    EXPECT_FALSE(plat::ReadVersionInfo(File, sizeof Buffer, Buffer)) << Case.Name;
    EXPECT_NE(plat::LastError(), 0) << Case.Name;
  }
}

TEST(VersionInfo, ReadsEveryElfClassAndByteOrder) {
  fx::TTempDir Dir;
  const TBytes Block = SampleBlock();
  for (const bool Is64 : {false, true}) {
    for (const bool BigEndian : {false, true}) {
      const std::string What = std::string(Is64 ? "64" : "32") + (BigEndian ? " big" : " little");
      // Class and byte order concern the ELF structures only; the block is UTF-16LE in all four
      // files, so the same bytes must come back.
      const std::vector<verblock::TElfSection> Sections = {
          {".text", TBytes(13, 0x90)}, {".versioninfo", Block}, {".comment", {'x', 0}}};
      ASSERT_TRUE(verblock::WriteElfFile(Dir / "prog", Sections, {Is64, BigEndian}));
      TBytes Buffer = Load(fx::Internal(Dir / "prog"));
      ASSERT_GE(Buffer.size(), Block.size()) << What;
      EXPECT_EQ(0, std::memcmp(Buffer.data(), Block.data(), Block.size())) << What;
    }
  }
}

TEST(VersionInfo, FileNamesMatchWithoutRegardToCase) {
  fx::TTempDir Dir;
  ASSERT_TRUE(verblock::WriteElfWithBlock(Dir / "Prog.bin", SampleBlock()));
  const std::string File = fx::Internal(Dir.Path()) + "\\PROG.BIN";
  TBytes Buffer = Load(File);
  std::string Text;
  EXPECT_TRUE(QueryText(Buffer, "\\StringFileInfo\\040904E4\\FileVersion", Text));
  EXPECT_EQ(Text, "3.4");
}

TEST(VersionInfo, ASmallBufferTakesTheStartOfTheBlock) {
  fx::TTempDir Dir;
  ASSERT_TRUE(verblock::WriteElfWithBlock(Dir / "prog", SampleBlock()));
  const std::string File = fx::Internal(Dir / "prog");
  const std::uint32_t Size = plat::VersionInfoSize(File);
  // The block is shortened until it and its text room fit. A block of 1000 bytes asks for 2504;
  // half of that, 1252, keeps 498 bytes, which need 1249.
  TBytes Buffer(Size / 2);
  ASSERT_TRUE(plat::ReadVersionInfo(File, Size / 2, Buffer.data()));
  void* Value = nullptr;
  std::uint32_t Length = 0;
  // The root still parses because ReadVersionInfo stored the shortened length in the block's first
  // word.
  EXPECT_TRUE(plat::QueryVersionValue(Buffer.data(), "\\", Value, Length));
  EXPECT_EQ(Length, verblock::FixedInfoSize);
  // The translation table sits at the end of the block: cut off.
  EXPECT_FALSE(plat::QueryVersionValue(Buffer.data(), "\\VarFileInfo\\Translation", Value, Length));

  // Even a bare node header of 6 bytes needs 13 more for texts, 19 in all, so 12 bytes must be
  // refused.
  TBytes TooSmall(12);
  EXPECT_FALSE(
      plat::ReadVersionInfo(File, static_cast<std::uint32_t>(TooSmall.size()), TooSmall.data()));
  EXPECT_NE(plat::LastError(), 0);
}

// Every query on every damaged form of the block either fails or hands out a
// value that lies wholly inside the buffer; reading outside it (which the
// sanitizer build reports) must never happen.
TEST(VersionInfo, DamagedBlocksNeverLeadOutsideTheBuffer) {
  fx::TTempDir Dir;
  const std::string Host = Dir / "prog";
  const std::string File = fx::Internal(Host);
  const TBytes Block = SampleBlock();
  const char* const Paths[] = {
      "\\",
      "\\VarFileInfo\\Translation",
      "\\StringFileInfo\\040904E4\\FileVersion",
      "\\StringFileInfo\\040904E4\\Comments",
      "\\StringFileInfo\\040904E4\\Broken",
      "\\StringFileInfo\\040704E4\\FileVersion",
      "\\StringFileInfo\\040704E4\\Empty",
      "\\StringFileInfo\\040904E4\\Missing",
  };

  auto Check = [&](const TBytes& Damaged, const std::string& What) {
    ASSERT_TRUE(verblock::WriteElfWithBlock(Host, Damaged));
    const std::uint32_t Size = plat::VersionInfoSize(File);
    // Cuts to fewer than 6 bytes end here. The error must not be 0, since that would say the file
    // has no block.
    if (Size == 0) {
      EXPECT_NE(plat::LastError(), 0) << What;
      return;
    }
    TBytes Buffer(Size);
    ASSERT_TRUE(plat::ReadVersionInfo(File, Size, Buffer.data())) << What;
    for (const char* Path : Paths) {
      void* Value = nullptr;
      std::uint32_t Length = 0;
      if (!plat::QueryVersionValue(Buffer.data(), Path, Value, Length)) {
        continue;
      }
      const auto* At = static_cast<const unsigned char*>(Value);
      ASSERT_TRUE(At >= Buffer.data() && At <= Buffer.data() + Buffer.size())
          << What << " " << Path;
      // Compares with the bytes left after At instead of adding Length to the pointer, which could
      // itself pass the buffer's end.
      ASSERT_LE(Length, static_cast<std::size_t>(Buffer.data() + Buffer.size() - At))
          << What << " " << Path;
    }
  };

  // The length word still states the full size after a cut, so the bytes really present have to be
  // the limit.
  for (std::size_t Cut = 0; Cut < Block.size(); ++Cut) {
    Check(TBytes(Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(Cut)),
          "cut at " + std::to_string(Cut));
  }
  for (std::size_t At = 0; At < Block.size(); ++At) {
    // Overwriting length bytes makes nodes too short or too long for their parents; a 0x01 in the
    // low byte of a type word of 0 turns a binary value into text, whose length counts units and
    // so doubles its extent in bytes.
    for (const int Byte : {0x00, 0x01, 0x7F, 0xFF}) {
      TBytes Damaged = Block;
      Damaged[At] = static_cast<unsigned char>(Byte);
      Check(Damaged, "byte " + std::to_string(At) + " = " + std::to_string(Byte));
    }
  }
}

} // namespace
