// The manual page made from the plain-text manual.
#include "tools/manpage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Head = ".\\\" Made from the plain-text manual at build time.\n"
                         ".TH MORVEL 1 \"\" \"MORVEL 1.2\" \"User Commands\"\n"
                         ".ad l\n"
                         ".nh\n"
                         ".SH NAME\n"
                         "morvel \\- Directory Tree File Synchroniser\n"
                         ".SH DESCRIPTION\n";

TEST(ManPage, SectionsAndParagraphsComeFromTheTextsLayout) {
  const std::string Manual = "MORVEL: Directory Tree File Synchroniser\n"
                             "========================================\n"
                             "\n"
                             "MORVEL keeps two trees\n"
                             "synchronised.\n"
                             "\n"
                             "    MORVEL dirname1 dirname2\n"
                             "\n"
                             "\n"
                             "Modes\n"
                             "-----\n"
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
  EXPECT_EQ(tools::ManPage(Manual, "1.2"), Head + ".PP\n"
                                                  "MORVEL keeps two trees\n"
                                                  "synchronised.\n"
                                                  ".PP\n.nf\n"
                                                  "    MORVEL dirname1 dirname2\n"
                                                  ".fi\n"
                                                  ".SH MODES\n"
                                                  ".PP\n.nf\n"
                                                  "/PP  Peer-peer.\n"
                                                  "     Nothing is deleted.\n"
                                                  "- a list item\n"
                                                  "  goes on\n"
                                                  ".fi\n"
                                                  ".PP\n.nf\n"
                                                  "1. a numbered item\n"
                                                  ".fi\n"
                                                  ".PP\n"
                                                  "Plain text\n"
                                                  "at the end\n");
}

TEST(ManPage, SimpleListsAreFilledAndOthersKeepTheirLines) {
  const struct {
    const char* What;
    std::string Block;
    std::string Roff;
  } Cases[] = {
      {"items that go on two spaces in", "- one\n  more\n- two\n",
       ".IP \\(bu 2\none\nmore\n.IP \\(bu 2\ntwo\n"},
      {"a nested list", "- one\n    - nested\n", ".PP\n.nf\n- one\n    - nested\n.fi\n"},
      {"a list after text", "Text\n- one\n", ".PP\n.nf\nText\n- one\n.fi\n"},
      {"an item that goes on in the first column", "- one\ntwo\n", ".PP\n.nf\n- one\ntwo\n.fi\n"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(tools::ManPage("MORVEL: Directory Tree File Synchroniser\n===\n" + Case.Block, "1.2"),
              Head + Case.Roff)
        << Case.What;
  }
}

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
    EXPECT_EQ(tools::ManPage("MORVEL: Directory Tree File Synchroniser\n"
                             "===\n" +
                                 Case.Line + "\n",
                             "1.2"),
              Head + ".PP\n" + Case.Roff + "\n")
        << Case.What;
  }
}

TEST(ManPage, CarriageReturnsAreLineEndsToo) {
  EXPECT_EQ(tools::ManPage("MORVEL: Directory Tree File Synchroniser\r\n===\r\n\r\nText\r\n"
                           "Heading\r\n-------\r\n  indented\r\n",
                           "1.2"),
            Head + ".PP\nText\n.SH HEADING\n.PP\n.nf\n  indented\n.fi\n");
}

} // namespace
