// The run-time helpers: formatting, hexadecimal digits, ASCII-only folding
// and its hash, path splitting and the date-time conversions.
#include "platform/rtl.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

TEST(Format, FillsEachPlaceholderInTurnAndWritesPercentSigns) {
  const struct {
    std::string_view Format;
    std::initializer_list<std::string_view> Args;
    std::string_view Expected;
  } Cases[] = {
      {"", {}, ""},
      {"plain", {"unused"}, "plain"},
      {"%s", {"one"}, "one"},
      {"a%sb%sc", {"1", "2"}, "a1b2c"},
      {"%s%s", {"", "x"}, "x"},
      {"100%% of %s", {"x"}, "100% of x"},
      {"%%%%", {}, "%%"},
      // "%%s" is a percent sign and an s, not a placeholder.
      {"%%s%s", {"x"}, "%sx"},
      // A lone percent sign at the end, or before anything but s and %.
      {"50%", {}, "50%"},
      {"%s%", {"x"}, "x%"},
      {"%d %S %", {"x"}, "%d %S %"},
      // Fewer arguments than placeholders: the rest stand for empty texts.
      {"%s and %s", {"one"}, "one and "},
      {"[%s]", {}, "[]"},
      // More arguments: the extra ones are not used.
      {"%s", {"a", "b"}, "a"},
      // An argument is written as it is, never read as a format.
      {"%s!", {"%s%%"}, "%s%%!"},
      {"%s", {std::string_view("a\0b", 3)}, std::string_view("a\0b", 3)},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(rtl::Format(Case.Format, Case.Args), Case.Expected) << Case.Format;
  }
}

TEST(IntToHex, WritesUpperCaseDigitsFilledWithZerosAndCutsNothing) {
  const struct {
    unsigned long long Value;
    int Digits;
    const char* Expected;
  } Cases[] = {
      {0, 0, "0"},
      {0, 1, "0"},
      {0, 6, "000000"},
      {0xA, -1, "A"},
      {255, 1, "FF"},
      {255, 4, "00FF"},
      {0x0D2EFF, 6, "0D2EFF"},
      {0xABCDEF, 6, "ABCDEF"},
      {0x1234567, 6, "1234567"},
      {0xFEDCBA9876543210ULL, 4, "FEDCBA9876543210"},
      {0xFFFFFFFFFFFFFFFFULL, 20, "0000FFFFFFFFFFFFFFFF"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(rtl::IntToHex(Case.Value, Case.Digits), Case.Expected)
        << Case.Value << " " << Case.Digits;
  }
}

// Bytes next to the letters in the character table, and bytes with the high
// bit set, that differ from a letter-like partner by 0x20 as a and A do.
constexpr const char* NeverFolded[][2] = {
    {"@", "`"},
    {"[", "{"},
    {"\\", "|"},
    {"]", "}"},
    {"^", "~"},
    {"_", "\x7F"},
    {"\xC4", "\xE4"},
    {"\xC0", "\xE0"},
    {"\xDE", "\xFE"},
    {"\x80", "\xA0"},
    {"\xC3\xA4", "\xC3\x84"}, // UTF-8 a and A with diaeresis
};

TEST(AsciiFolding, UpperCasesTheLettersAToZOnly) {
  EXPECT_EQ(rtl::UpperCaseAscii("abcxyz ABC 019 @[`{ _~"), "ABCXYZ ABC 019 @[`{ _~");
  EXPECT_EQ(rtl::UpperCaseAscii(""), "");
  EXPECT_EQ(rtl::UpperCaseAscii(std::string_view("a\0b", 3)), std::string("A\0B", 3));
  for (const auto& Pair : NeverFolded) {
    for (const char* Text : Pair) {
      EXPECT_EQ(rtl::UpperCaseAscii(Text), Text);
    }
  }
}

TEST(AsciiFolding, ComparesFoldedBytesAsUnsignedValuesThenLengths) {
  const struct {
    std::string_view A;
    std::string_view B;
    int Expected;
  } Cases[] = {
      {"", "", 0},
      {"abc", "ABC", 0},
      {"Report.DOC", "rEPORT.doc", 0},
      {"a", "b", -1},
      {"B", "a", 1},
      {"abc", "abd", -1},
      {"abz", "ABA", 25},
      // Folding goes upward: the underscore (0x5F) sorts after every letter.
      {"_", "a", 0x5F - 0x41},
      {"a", "_", 0x41 - 0x5F},
      // Bytes with the high bit set count as the larger values they are.
      {"\xE4", "a", 0xE4 - 0x41},
      {"\xC4", "\xE4", 0xC4 - 0xE4},
      {"\x80", "\x7F", 1},
      // A text that is the start of the other: the difference of the lengths.
      {"ab", "abc", -1},
      {"abc", "a", 2},
      {"", "abcd", -4},
      {"ABC", "abcdef", -3},
      {std::string_view("a\0", 2), "a", 1},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(rtl::CompareTextAscii(Case.A, Case.B), Case.Expected) << Case.A << " / " << Case.B;
    EXPECT_EQ(rtl::SameTextAscii(Case.A, Case.B), Case.Expected == 0) << Case.A << " / " << Case.B;
  }
  for (const auto& Pair : NeverFolded) {
    EXPECT_NE(rtl::CompareTextAscii(Pair[0], Pair[1]), 0) << Pair[0] << " / " << Pair[1];
    EXPECT_FALSE(rtl::SameTextAscii(Pair[0], Pair[1])) << Pair[0] << " / " << Pair[1];
  }
}

// Every byte value at every place of texts of 1 to 17 bytes (so in the
// first, the second and the third eight-byte word, and in a word's every
// lane): a byte hashes as its folded form does, and unlike the byte that
// differs from it by 0x20 unless the two are a letter's two cases.
TEST(FoldedHash, TextsHashAlikeExactlyWhenTheyMatchUnderFolding) {
  for (std::size_t Length = 1; Length <= 17; ++Length) {
    const std::string Base(Length, 'k');
    for (std::size_t At = 0; At < Length; ++At) {
      for (int Byte = 0; Byte < 256; ++Byte) {
        std::string Text = Base;
        Text[At] = static_cast<char>(Byte);
        std::string Folded = Base;
        Folded[At] = rtl::UpCaseAscii(Text[At]);
        std::string Partner = Base;
        Partner[At] = static_cast<char>(Byte ^ 0x20);
        const std::string What =
            std::to_string(Length) + " " + std::to_string(At) + " " + std::to_string(Byte);
        EXPECT_EQ(rtl::FoldedHash(Text), rtl::FoldedHash(Folded)) << What;
        EXPECT_EQ(rtl::FoldedHash(Text) == rtl::FoldedHash(Partner),
                  rtl::SameTextAscii(Text, Partner))
            << What;
      }
    }
  }
  // The length counts: zero bytes at the end, or none at all.
  const std::string_view Zeros("\0\0\0\0\0\0\0\0\0", 9);
  for (std::size_t Length = 0; Length < Zeros.size(); ++Length) {
    EXPECT_NE(rtl::FoldedHash(Zeros.substr(0, Length)),
              rtl::FoldedHash(Zeros.substr(0, Length + 1)))
        << Length;
  }
  EXPECT_NE(rtl::FoldedHash("ab"), rtl::FoldedHash(std::string_view("ab\0", 3)));
  EXPECT_EQ(rtl::FoldedHash("\\Data\\Sub\\Report.doc"), rtl::FoldedHash("\\DATA\\SUB\\REPORT.DOC"));
}

TEST(PathSplitting, SplitsAfterTheLastDelimiter) {
  const struct {
    const char* Path;
    const char* Dir;
    const char* Name;
    const char* Ext;
  } Cases[] = {
      {"\\dir\\sub\\name.txt", "\\dir\\sub\\", "name.txt", ".txt"},
      {"name.txt", "", "name.txt", ".txt"},
      {"\\dir\\", "\\dir\\", "", ""},
      {"\\", "\\", "", ""},
      {"", "", "", ""},
      {"a\\\\b", "a\\\\", "b", ""},
      {"\\\\server\\share", "\\\\server\\", "share", ""},
      // Only a dot in the name part starts an extension; the last one does.
      {"\\dir.d\\name", "\\dir.d\\", "name", ""},
      {"\\dir.d\\", "\\dir.d\\", "", ""},
      {"archive.tar.gz", "", "archive.tar.gz", ".gz"},
      {".hidden", "", ".hidden", ".hidden"},
      {"\\dir\\name.", "\\dir\\", "name.", "."},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(rtl::ExtractFilePath(Case.Path), Case.Dir) << Case.Path;
    EXPECT_EQ(rtl::ExtractFileName(Case.Path), Case.Name) << Case.Path;
    EXPECT_EQ(rtl::ExtractFileExt(Case.Path), Case.Ext) << Case.Path;
  }
  // Every delimiter the platform names splits a path alike.
  for (const char Delimiter : plat::PathDelimiters()) {
    const std::string Path = std::string("\\d") + Delimiter + "n.e";
    EXPECT_EQ(rtl::ExtractFilePath(Path), Path.substr(0, 3)) << Path;
    EXPECT_EQ(rtl::ExtractFileName(Path), "n.e") << Path;
    EXPECT_EQ(rtl::ExtractFileExt(Path), ".e") << Path;
  }
}

// The message of the EConvertError that Action raises; empty when it raises
// nothing.
template <class TAction> std::string ConvertError(TAction Action) {
  try {
    Action();
  } catch (const rtl::EConvertError& E) {
    EXPECT_STREQ(E.ClassName(), "EConvertError");
    return E.Message();
  }
  return {};
}

constexpr const char* BadDate = "Invalid argument to date encode";
constexpr const char* BadTime = "Invalid argument to time encode";

TEST(EncodeDate, CountsDaysFromTheEndOf1899) {
  const struct {
    unsigned Year, Month, Day;
    double Expected;
  } Cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 31, 1},    {1900, 1, 1, 2},         {1900, 2, 28, 60},
      {1900, 3, 1, 61},      {1970, 1, 1, 25569},  {1980, 1, 1, 29221},     {2000, 2, 29, 36585},
      {2000, 3, 1, 36586},   {2024, 2, 29, 45351}, {2024, 12, 31, 45657},   {2107, 12, 31, 75971},
      {1600, 3, 1, -109511}, {1, 1, 1, -693593},   {9999, 12, 31, 2958465},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(rtl::EncodeDate(Case.Year, Case.Month, Case.Day), Case.Expected)
        << Case.Year << "-" << Case.Month << "-" << Case.Day;
  }
}

TEST(EncodeDate, RefusesDaysThatTheCalendarLacks) {
  const struct {
    unsigned Year, Month, Day;
  } Cases[] = {
      {0, 1, 1},     {10000, 1, 1}, {2024, 0, 1},  {2024, 13, 1}, {2024, 1, 0},  {2024, 1, 32},
      {2024, 4, 31}, {2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 2, 30},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ConvertError([&] { rtl::EncodeDate(Case.Year, Case.Month, Case.Day); }), BadDate)
        << Case.Year << "-" << Case.Month << "-" << Case.Day;
  }
}

TEST(EncodeTime, GivesTheFractionOfTheDayAndRefusesOutOfRangeParts) {
  EXPECT_EQ(rtl::EncodeTime(0, 0, 0, 0), 0.0);
  EXPECT_EQ(rtl::EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(rtl::EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_DOUBLE_EQ(rtl::EncodeTime(13, 45, 30, 0), 49530.0 / 86400.0);
  EXPECT_DOUBLE_EQ(rtl::EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
  const struct {
    unsigned Hour, Minute, Second, Milliseconds;
  } Bad[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
  for (const auto& Case : Bad) {
    EXPECT_EQ(ConvertError(
                  [&] { rtl::EncodeTime(Case.Hour, Case.Minute, Case.Second, Case.Milliseconds); }),
              BadTime)
        << Case.Hour << ":" << Case.Minute << ":" << Case.Second << "." << Case.Milliseconds;
  }
}

// A packed date-time: the date in the high word (years from 1980, month,
// day), the time in the low word (hours, minutes, seconds in two-second steps).
std::uint32_t Packed(unsigned Year, unsigned Month, unsigned Day, unsigned Hour, unsigned Minute,
                     unsigned TwoSeconds) {
  return ((Year - 1980) << 25) | (Month << 21) | (Day << 16) | (Hour << 11) | (Minute << 5) |
         TwoSeconds;
}

TEST(FileDateToDateTime, JoinsThePackedDateAndTimeCheckingTheDateFirst) {
  EXPECT_EQ(rtl::FileDateToDateTime(Packed(1980, 1, 1, 0, 0, 0)), 29221.0);
  EXPECT_EQ(rtl::FileDateToDateTime(0x00210000), 29221.0);
  EXPECT_DOUBLE_EQ(rtl::FileDateToDateTime(Packed(2024, 2, 29, 13, 45, 15)),
                   45351.0 + 49530.0 / 86400.0);
  EXPECT_DOUBLE_EQ(rtl::FileDateToDateTime(Packed(2107, 12, 31, 23, 59, 29)),
                   75971.0 + 86398.0 / 86400.0);

  const struct {
    std::uint32_t Value;
    const char* Message;
  } Bad[] = {
      {0, BadDate},                            // month and day 0
      {Packed(1981, 2, 29, 0, 0, 0), BadDate}, // no leap year
      {Packed(2024, 13, 1, 0, 0, 0), BadDate},
      {Packed(2024, 1, 1, 24, 0, 0), BadTime},
      {Packed(2024, 1, 1, 0, 60, 0), BadTime},
      {Packed(2024, 1, 1, 0, 0, 30), BadTime},    // 60 seconds
      {Packed(2024, 2, 30, 24, 60, 30), BadDate}, // both wrong: the date is named
  };
  for (const auto& Case : Bad) {
    EXPECT_EQ(ConvertError([&] { rtl::FileDateToDateTime(Case.Value); }), Case.Message)
        << std::hex << Case.Value;
  }
}

} // namespace
