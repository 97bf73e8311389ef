// The console's bytes as a UTF-8 terminal gets them.
#include "platform/posix/text/terminaltext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

using plat::posix::TTerminalText;

// Everything the terminal gets for Writes, one after the other, up to the end
// of the output.
std::string Shown(const std::vector<std::string>& Writes) {
  // One state for all the writes, so that a run cut by a write boundary is joined again.
  TTerminalText State;
  std::string Out;
  for (const auto& W : Writes) {
    Out += plat::posix::TerminalText(State, W);
  }
  // Without this last step a run at the very end of the output would be missing from the result.
  return Out + plat::posix::FinishTerminalText(State);
}

TEST(TerminalText, NamesInUtf8StayAndOtherBytesReadAsCodePage437) {
  // The run as a whole fails as UTF-8, because 0xC9 is a lead byte and the 0xCD after it does not
  // continue it. So its last pair is not taken for a character either, and each byte is read from
  // the code page.
  const std::string Top = "\xC9" + std::string(3, '\xCD') + "\xBB";
  const struct {
    const char* What;
    std::vector<std::string> Writes;
    std::string Out;
  } Cases[] = {
      {"ASCII and line ends", {"abc\r\n", "", "x"}, "abc\r\nx"},
      {"the banner's top, whose 0xCD 0xBB is valid UTF-8 alone", {Top}, "╔═══╗"},
      {"the banner's sides and bottom", {"\xBA v \xBA\r\n\xC8\xCD\xBC"}, "║ v ║\r\n╚═╝"},
      {"the rule line", {std::string(4, '\xC4')}, "────"},
      {"a name in UTF-8", {"caf\xC3\xA9.txt: done.\r\n"}, "café.txt: done.\r\n"},
      {"three- and four-byte sequences", {"\xE2\x82\xAC \xF0\x9F\x98\x80"}, "€ 😀"},
      {"a name in Latin-1", {"caf\xE9.txt"}, "cafΘ.txt"},
      {"a run that is not UTF-8 as a whole", {"\xC3\xA9\xE9"}, "├⌐Θ"},
      {"a lone continuation byte", {"a\x80z"}, "aÇz"},
      {"overlong forms", {"\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF"}, "└» αÇ» ≡ÇÇ»"},
      {"a surrogate", {"\xED\xA0\x80"}, "φáÇ"},
      {"beyond U+10FFFF", {"\xF4\x90\x80\x80 \xF5\x80\x80\x80"}, "⌠ÉÇÇ ⌡ÇÇÇ"},
      {"a sequence split across writes", {"caf\xC3", "\xA9 x"}, "café x"},
      {"a sequence split three ways", {"\xF0\x9F", "\x98", "\x80!"}, "😀!"},
      {"the frame split across writes", {"\xC9\xCD", "\xCD\xBB\r\n"}, "╔══╗\r\n"},
      {"a lead that the next write does not go on with", {"\xC3", "x"}, "├x"},
      {"a lead that the output ends with", {"ab\xC3"}, "ab├"},
      {"a sequence that the output ends with", {"ab\xC3\xA9"}, "abé"},
      {"a control of the second set in UTF-8",
       {"a\xC2\x9B"
        "2J\xC2\x80"},
       "a/xC2/x9B2J/xC2/x80"},
      {"one split across writes", {"\xC2", "\x9B!"}, "/xC2/x9B!"},
      {"the first character past them", {"\xC2\xA0"}, "\xC2\xA0"},
      {"their bytes in a run that is not UTF-8", {"\x9B\xE9"}, "¢Θ"},
  };
  // Shown makes a new state for each case, so no held run passes from one row to the next.
  for (const auto& Case : Cases) {
    EXPECT_EQ(Shown(Case.Writes), Case.Out) << Case.What;
  }
}

// Looks at what each single call returns, where the table above sees only the joined output.
TEST(TerminalText, ARunIsHeldOnlyUntilTheNextASCIIByte) {
  TTerminalText State;
  EXPECT_EQ(plat::posix::TerminalText(State, "ok \xC3"), "ok ");
  // The write consists of high bytes alone, so it only lengthens the held run; the line end in the
  // next write closes it.
  EXPECT_EQ(plat::posix::TerminalText(State, "\xA9"), "");
  EXPECT_EQ(plat::posix::TerminalText(State, "\r\n"), "é\r\n");
  EXPECT_EQ(plat::posix::FinishTerminalText(State), "");
}

// The table against the system's own conversion from code page 437, where
// the system has one.
TEST(TerminalText, ATerminalOfAnotherLocaleGetsTheBytesButTheControlsOfTheSecondSet) {
  // Only 0x80, 0x9B and 0x9F fall in the escaped range; 0xA0 is the first byte past it and goes
  // out as written.
  EXPECT_EQ(plat::posix::EightBitTerminalText("caf\xE9 \xC9\xCD\xBB \x80\x9B\x9F\xA0"),
            "caf\xE9 \xC9\xCD\xBB /x80/x9B/x9F\xA0");
  // U+009B in UTF-8, for a terminal that reads UTF-8 all the same.
  EXPECT_EQ(plat::posix::EightBitTerminalText("\xC2\x9B"), "\xC2/x9B");
}

TEST(Cp437, EveryHighByteIsTheCharacterTheSystemConverterGives) {
  iconv_t Converter = iconv_open("UTF-8", "IBM437");
  // iconv_open reports failure as the value -1 cast to iconv_t, not as a null pointer.
  if (reinterpret_cast<std::intptr_t>(Converter) == -1) {
    GTEST_SKIP() << "the system has no converter from code page 437";
  }
  for (int Byte = 0x80; Byte <= 0xFF; ++Byte) {
    char In = static_cast<char>(Byte);
    char Out[8] = {};
    // iconv moves both pointers and lowers both counts, so they are set up anew for each byte; the
    // size of Out less OutLeft is then the length of the converted character.
    char* InPtr = &In;
    char* OutPtr = Out;
    std::size_t InLeft = 1;
    std::size_t OutLeft = sizeof Out;
    ASSERT_NE(iconv(Converter, &InPtr, &InLeft, &OutPtr, &OutLeft), static_cast<std::size_t>(-1))
        << Byte << ": " << errno;
    // A single high byte is never valid UTF-8, so it is sure to be read from the code page table.
    // With no ASCII byte after it, it comes out only through FinishTerminalText.
    EXPECT_EQ(Shown({std::string(1, In)}), std::string(Out, sizeof Out - OutLeft))
        << std::hex << Byte;
  }
  iconv_close(Converter);
}

} // namespace
