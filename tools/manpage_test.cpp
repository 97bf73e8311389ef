// The manual page made from the plain-text manual.
#include "tools/manpage.h"

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Checks the page that ManPage builds, first as exact text for small manuals written in the tests,
// then as a whole for the program's own manual. The exact tests prepend the expected opening of
// the page to the section they expect, so a change to that opening has to be made here once, and
// the version in it has to match the "1.2" they pass. The tests on the real manual share a fixture
// that reads it and builds the page before each test, and they look at section order and line
// width, in the source and as groff sets it.
const std::string Head = ".\\\" Made from the plain-text manual at build time.\n"
                         ".TH MORVEL 1 \"\" \"MORVEL 1.2\" \"User Commands\"\n"
                         ".ad l\n"
                         ".nh\n"
                         ".SH NAME\n"
                         "morvel \\- Directory Tree File Synchroniser\n";
// Three marks are the fewest that ManPage takes for an underline. A block appended straight after
// the title still starts a block of its own, as no blank line is needed there.
const std::string Title = "MORVEL: Directory Tree File Synchroniser\n===\n";

// The command line is found whatever its case, printed under the lower-case name and taken out of
// the text, so DESCRIPTION must not show it again. "/PP  Peer-peer." has its text at column 5,
// where the next line goes on, hence ".TP 5"; "1. " is three characters wide, hence ".IP 1. 3".
TEST(ManPage, SectionsAndParagraphsComeFromTheTextsLayout) {
  const std::string Manual = "MORVEL: Directory Tree File Synchroniser\n"
                             "========================================\n"
                             "\n"
                             "MORVEL keeps two trees\n"
                             "synchronised.\n"
                             "\n"
                             "    MORVEL dirname1 dirname2 [/MS | /PP] [/X]\n"
                             "\n"
                             "\n"
                             "Options\n"
                             "-------\n"
                             "\n"
                             "/PP  Peer-peer.\n"
                             "     Nothing is deleted.\n"
                             "- a list item\n"
                             "  goes on\n"
                             "\n"
                             "1. a numbered item\n"
                             "\n"
                             "Plain text\n"
                             "at the end\n";
  EXPECT_EQ(tools::ManPage(Manual, "1.2"), Head + ".SH SYNOPSIS\n"
                                                  ".B morvel\n"
                                                  ".I dirname1 dirname2\n"
                                                  "[/MS | /PP] [/X]\n"
                                                  ".SH DESCRIPTION\n"
                                                  ".PP\n"
                                                  "MORVEL keeps two trees\n"
                                                  "synchronised.\n"
                                                  ".SH OPTIONS\n"
                                                  ".TP 5\n"
                                                  "\\fB/PP\\fR\n"
                                                  "Peer-peer.\n"
                                                  "Nothing is deleted.\n"
                                                  ".IP \\(bu 2\n"
                                                  "a list item\n"
                                                  "goes on\n"
                                                  ".IP 1. 3\n"
                                                  "a numbered item\n"
                                                  ".PP\n"
                                                  "Plain text\n"
                                                  "at the end\n");
}

// Each case is one block, so indentation alone decides its parts. In the numbered case the inner
// list stands at column 5 but is moved in by 3, the width of "1. ", because an inset inside an
// item is set from the item's text. "Word text" stays a paragraph, since a tag with no line going
// on at its text needs two blanks or more.
TEST(ManPage, ListsAreFilledByTheirIndentationAndOtherIndentedLinesKept) {
  const struct {
    const char* What;
    std::string Block;
    std::string Roff;
  } Cases[] = {
      {"items that go on two spaces in", "- one\n  more\n- two\n",
       ".IP \\(bu 2\none\nmore\n.IP \\(bu 2\ntwo\n"},
      {"a list within an item", "- one\n    - nested\n",
       ".IP \\(bu 2\none\n.RS 2\n.IP \\(bu 2\nnested\n.RE\n"},
      {"a numbered item with a list and a paragraph after it",
       "1. Both:\n     - a\n       b\n   After.\n2. Next\n",
       ".IP 1. 3\nBoth:\n.RS 3\n.IP \\(bu 2\na\nb\n.RE\n.IP \"\" 3\nAfter.\n.IP 2. 3\nNext\n"},
      {"tags whose text goes on at the next line's column",
       "/X   Simulation\n     goes on\n/ABS All\n     more\n",
       ".TP 5\n\\fB/X\\fR\nSimulation\ngoes on\n.TP 5\n\\fB/ABS\\fR\nAll\nmore\n"},
      {"a list within a tag's text", "/X   Sim:\n     - a\n     - b\n",
       ".TP 5\n\\fB/X\\fR\nSim:\n.RS 5\n.IP \\(bu 2\na\n.IP \\(bu 2\nb\n.RE\n"},
      {"a tag of one line, two blanks before its text", "0    Fine.\n",
       ".TP 5\n\\fB0\\fR\nFine.\n"},
      {"a word and one blank before the text", "Word text\n", ".PP\nWord text\n"},
      {"a list after text", "Text\n- one\n", ".PP\nText\n.IP \\(bu 2\none\n"},
      {"an item that goes on in the first column", "- one\ntwo\n", ".IP \\(bu 2\none\n.PP\ntwo\n"},
      {"indented lines", "    morvel a\n      b\n", ".PP\n.nf\n    morvel a\n      b\n.fi\n"},
  };
  for (const auto& Case : Cases) {
    // The blocks have no line that could serve as a synopsis, not even the indented "morvel a",
    // which has a second line with it; DESCRIPTION therefore follows the head directly.
    EXPECT_EQ(tools::ManPage(Title + Case.Block, "1.2"), Head + ".SH DESCRIPTION\n" + Case.Roff)
        << Case.What;
  }
}

// Only a full stop or apostrophe in first place gets the "\&" guard, while a backslash is replaced
// wherever it stands.
TEST(ManPage, TextIsNeverTakenForARequestOrAnEscape) {
  const struct {
    const char* What;
    std::string Line;
    std::string Roff;
  } Cases[] = {
      {"backslashes", "\\home\\ann\\d1 and \\\\server", "\\ehome\\eann\\ed1 and \\e\\eserver"},
      {"a full stop first", ".~mv names", "\\&.~mv names"},
      {"an apostrophe first", "'quoted'", "\\&'quoted'"},
      {"a full stop later", "done. Next", "done. Next"},
      {"a dash first that is no list", "-x", "-x"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(tools::ManPage(Title + Case.Line + "\n", "1.2"),
              Head + ".SH DESCRIPTION\n.PP\n" + Case.Roff + "\n")
        << Case.What;
  }
}

// A carriage return left on a line would stop "===" and "-------" from counting as underlines, so
// the title and the heading would both be lost. The heading here also follows text without a blank
// line between.
TEST(ManPage, CarriageReturnsAreLineEndsToo) {
  EXPECT_EQ(tools::ManPage("MORVEL: Directory Tree File Synchroniser\r\n===\r\n\r\nText\r\n"
                           "Heading\r\n-------\r\n  indented\r\n",
                           "1.2"),
            Head + ".SH DESCRIPTION\n.PP\nText\n.SH HEADING\n.PP\n.nf\n  indented\n.fi\n");
}

// The columns a line of UTF-8 takes on a terminal (one per character).
std::size_t Columns(const std::string& Line) {
  std::size_t Count = 0;
  for (const char C : Line) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, and only
    // C3 adds one.
    Count += (static_cast<unsigned char>(C) & 0xC0) != 0x80 ? 1 : 0;
  }
  return Count;
}

std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  for (std::size_t At = 0; At < Text.size();) {
    std::size_t End = Text.find('\n', At);
    // A last line without a line end is still taken; a line end at the very end adds no empty
    // line.
    End = End == std::string::npos ? Text.size() : End;
    Lines.push_back(Text.substr(At, End - At));
    At = End + 1;
  }
  return Lines;
}

// The page made from the program's own manual.
class ManPageOfTheManual : public testing::Test {
protected:
  void SetUp() override {
    const std::string Path = std::string(MORVEL_SOURCE_DIR) + "/docs/MORVEL.TXT";
    if (!fx::Exists(Path)) {
      // Skipping in SetUp keeps the test body from running on an empty page.
      GTEST_SKIP() << "the manual is not where this user can read it";
    }
    Manual = fx::ReadFile(Path);
    Page = tools::ManPage(Manual, "1.2");
  }
  std::string Manual;
  std::string Page;
};

TEST_F(ManPageOfTheManual, HasTheSectionsItsReadersLookForInTheirOrder) {
  std::size_t Before = 0;
  for (const char* Section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
    const std::size_t At = Page.find(std::string("\n.SH ") + Section + "\n");
    // This has to stop the test: npos is the largest value, so a missing section would pass the
    // order check below.
    ASSERT_NE(At, std::string::npos) << Section;
    EXPECT_GT(At, Before) << Section << " stands before the section it follows";
    Before = At;
  }
  EXPECT_NE(Page.find(".SH SYNOPSIS\n.B morvel\n.I dirname1 dirname2\n"), std::string::npos);
}

TEST_F(ManPageOfTheManual, NoLineOfTheTextOrOfThePageIsWiderThan80Columns) {
  for (const std::string* Text : {&Manual, &Page}) {
    for (const std::string& Line : LinesOf(*Text)) {
      EXPECT_LE(Columns(Line), 80U) << Line;
    }
  }
}

// The shell gives 77 when groff is absent, which tells a skip from a failure. The "sh" argument
// fills $0, so that the page's path becomes $1.
TEST_F(ManPageOfTheManual, FormattedFor80ColumnsNoLineIsWider) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "morvel.1", Page);
  // Plain text, no escapes for bold or underline; warnings of every kind.
  const fx::TProcessResult Run = fx::RunProcess(
      "/bin/sh",
      {"-c",
       "command -v groff >/dev/null || exit 77; exec groff -man -ww -Tutf8 -rLL=80n -P-cbou \"$1\"",
       "sh", Dir / "morvel.1"},
      {});
  if (Run.ExitCode == 77) {
    GTEST_SKIP() << "groff is not installed";
  }
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  // Warnings go to the error output and need not change the exit code, so both are checked.
  EXPECT_EQ(Run.Err, "");
  // Without this, empty output would pass the width loop below.
  EXPECT_NE(Run.Out.find("EXIT STATUS"), std::string::npos);
  for (const std::string& Line : LinesOf(Run.Out)) {
    EXPECT_LE(Columns(Line), 80U) << Line;
  }
}

} // namespace
