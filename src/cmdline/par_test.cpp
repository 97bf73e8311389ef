/*
 * Pins down how a raw command line becomes numbered tokens and how switches are then looked up in
 * them. Split builds the tokenizer, and Tokens reduces its result to pairs of text and delimiter
 * that a table can state and compare whole. The later tests query the same kind of object by index
 * and by name, with stress on the difference between a token that merely starts with a slash and
 * one that a slash introduced.
 */
#include "cmdline/par.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The character classes the program itself uses.
TPar Split(const std::string& Line) {
  // The four sets share one type, so a swapped order would still compile: switches, separators,
  // blanks, quotes.
  return TPar(Line, CharSetOf("/"), CharSetOf("+,;="), CharSetOf("\t\n\r "), CharSetOf("\""));
}

struct TToken {
  std::string Text;
  char Delim;
  // Needed for EXPECT_EQ on whole vectors of tokens.
  bool operator==(const TToken&) const = default;
};

std::vector<TToken> Tokens(const TPar& Par) {
  std::vector<TToken> Result;
  for (const TParsed& P : Par.Parsed()) {
    // ParamText looks up by position while FindSwitch returns the stored Index, so the two must
    // agree. Checked here, the index can stay out of the tables.
    EXPECT_EQ(P.Index, static_cast<int>(Result.size()));
    Result.push_back({P.Text, P.Delim});
  }
  return Result;
}

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// TToken.
void PrintTo(const TToken& T, std::ostream* Os) {
  *Os << "\"" << T.Text << "\" [" << T.Delim << "]";
}

// Delim tells what came before a token, not what ended it. In "prog a , b" the blank ends a, the
// comma at once ends an empty token, and the blank after the comma ends a second empty one, marked
// with the comma; b then follows a blank. Runs of blanks collapse, separators do not.
TEST(TPar, SplitsTheCommandLine) {
  const struct {
    std::string Line;
    std::vector<TToken> Expected;
  } Cases[] = {
      {"prog a \"b c\" /X;d", {{"prog", ' '}, {"a", ' '}, {"b c", ' '}, {"/X", '/'}, {"d", ';'}}},
      {"prog a , b", {{"prog", ' '}, {"a", ' '}, {"", ' '}, {"", ','}, {"b", ' '}}},
      {"prog a;", {{"prog", ' '}, {"a", ' '}, {"", ';'}}},
      {"prog a; ", {{"prog", ' '}, {"a", ' '}, {"", ';'}}},
      {"prog a ;", {{"prog", ' '}, {"a", ' '}, {"", ' '}, {"", ';'}}},
      {"prog a=b+c", {{"prog", ' '}, {"a", ' '}, {"b", '='}, {"c", '+'}}},
      {"prog a/b//c", {{"prog", ' '}, {"a", ' '}, {"/b", '/'}, {"/", '/'}, {"/c", '/'}}},
      {"prog a\"b c\"d", {{"prog", ' '}, {"ab cd", ' '}}},
      {"prog \"open x", {{"prog", ' '}, {"open x", ' '}}},
      {"prog \"\"", {{"prog", ' '}, {"", ' '}}},
      {"prog \"/X\" /x", {{"prog", ' '}, {"/X", ' '}, {"/x", '/'}}},
      {"\"C:\\Program Files\\t.exe\" D1 D2 /MS",
       {{"C:\\Program Files\\t.exe", ' '}, {"D1", ' '}, {"D2", ' '}, {"/MS", '/'}}},
      {"   prog   ", {{"prog", ' '}}},
      {" \t\r\n ", {}},
      {"", {}},
      // Malformed lines only shape the tokens.
      {"prog ;;", {{"prog", ' '}, {"", ' '}, {"", ';'}, {"", ';'}}},
      {";prog", {{"", ' '}, {"prog", ';'}}},
      {"prog /", {{"prog", ' '}, {"/", '/'}}},
      {"prog x/ y", {{"prog", ' '}, {"x", ' '}, {"/", '/'}, {"y", ' '}}},
      {"prog /;", {{"prog", ' '}, {"/", '/'}, {"", ';'}}},
      {"prog \"\"\"\"", {{"prog", ' '}, {"", ' '}}},
      {"prog \"a b", {{"prog", ' '}, {"a b", ' '}}},
      // The trailing-separator rule looks at the raw text, even inside an
      // unterminated quotation.
      {"prog \"a;", {{"prog", ' '}, {"a;", ' '}, {"", ';'}}},
      {"prog /\" \"a\" \"b\"", {{"prog", ' '}, {"/ a b", '/'}}},
      {"prog /\" a\" b", {{"prog", ' '}, {"/ a", '/'}, {"b", ' '}}},
      {"prog /a\"/b c\"", {{"prog", ' '}, {"/a/b c", '/'}}},
      {"prog\ta\r\nb", {{"prog", ' '}, {"a", ' '}, {"b", ' '}}},
      {"prog 'a b'", {{"prog", ' '}, {"'a", ' '}, {"b'", ' '}}},
      {"prog a,;=+b", {{"prog", ' '}, {"a", ' '}, {"", ','}, {"", ';'}, {"", '='}, {"b", '+'}}},
  };
  for (const auto& Case : Cases) {
    const TPar Par = Split(Case.Line);
    EXPECT_EQ(Tokens(Par), Case.Expected) << Case.Line;
    // The program name is not counted, so a line without tokens gives -1.
    EXPECT_EQ(Par.ParamCount(), static_cast<int>(Case.Expected.size()) - 1) << Case.Line;
    EXPECT_EQ(Par.CommandLine(), Case.Line);
  }
}

TEST(TPar, SplitsVeryLongLinesCompletely) {
  const std::string Long(100000, 'x');
  {
    const TPar Par = Split("prog " + Long + " y");
    ASSERT_EQ(Par.ParamCount(), 2);
    EXPECT_EQ(Par.ParamText(1), Long);
  }
  {
    // An unterminated quotation swallows the rest of the line.
    const TPar Par = Split("prog \"" + Long + " /x");
    ASSERT_EQ(Par.ParamCount(), 1);
    EXPECT_EQ(Par.ParamText(1), Long + " /x");
  }
  {
    // Every separator stands between two (empty) parameters.
    const TPar Par = Split("prog " + std::string(100000, ','));
    // Each comma ends one empty token, which makes 100000, and the rule for a trailing separator
    // adds the last one.
    ASSERT_EQ(Par.ParamCount(), 100001);
    EXPECT_EQ(Par.Parsed()[1].Delim, ' ');
    EXPECT_EQ(Par.Parsed()[100001].Delim, ',');
    EXPECT_EQ(Par.ParamText(100001), "");
  }
  {
    const TPar Par = Split("prog " + std::string(100000, '/'));
    ASSERT_EQ(Par.ParamCount(), 100000);
    EXPECT_EQ(Par.ParamText(100000), "/");
    // A lone slash carries an empty name, which the empty search name matches; starting after
    // 99999 leaves just the final token to look at.
    EXPECT_EQ(Par.FindSwitch("", 99999), 100000);
  }
}

TEST(TPar, ParamTextAndIsSwitch) {
  const TPar Par = Split("prog /ms \"/X\" -x");
  EXPECT_EQ(Par.ParamText(0), "prog");
  EXPECT_EQ(Par.ParamText(1), "/ms"); // switch character kept, case as typed
  EXPECT_EQ(Par.ParamText(4), "");
  EXPECT_EQ(Par.ParamText(-1), "");
  EXPECT_TRUE(Par.IsSwitch(1));
  EXPECT_TRUE(Par.IsSwitch(2)); // the text decides, not how it was introduced
  EXPECT_FALSE(Par.IsSwitch(3));
  EXPECT_FALSE(Par.IsSwitch(4));
  EXPECT_FALSE(Par.IsSwitch(-1));
  // An empty parameter has no first character to test, so it is rejected before the set is
  // consulted.
  EXPECT_FALSE(Split("prog \"\"").IsSwitch(1));
}

TEST(TPar, SwitchEqualsComparesWholeNamesFoldingAsciiOnly) {
  const TPar Par = Split("prog /ms \"/X\" x / /\xE9 ms");
  EXPECT_TRUE(Par.SwitchEquals(1, "MS"));
  EXPECT_TRUE(Par.SwitchEquals(1, "/MS"));
  EXPECT_TRUE(Par.SwitchEquals(1, "mS"));
  EXPECT_FALSE(Par.SwitchEquals(1, "M"));
  EXPECT_FALSE(Par.SwitchEquals(1, "MSX"));
  EXPECT_FALSE(Par.SwitchEquals(1, "//MS")); // only one switch character is dropped
  EXPECT_TRUE(Par.SwitchEquals(2, "x"));
  EXPECT_FALSE(Par.SwitchEquals(3, "x")); // not a switch
  // Without its first character "x" leaves an empty name, equal to the one asked for, so the
  // switch test alone makes this false. An index out of range yields empty text and is turned down
  // in the same way.
  EXPECT_FALSE(Par.SwitchEquals(3, ""));
  EXPECT_TRUE(Par.SwitchEquals(4, ""));
  EXPECT_TRUE(Par.SwitchEquals(4, "/"));
  EXPECT_TRUE(Par.SwitchEquals(5, "\xE9"));
  EXPECT_FALSE(Par.SwitchEquals(5, "\xC9")); // no folding outside a to z
  EXPECT_FALSE(Par.SwitchEquals(6, "ms"));
  EXPECT_FALSE(Par.SwitchEquals(7, ""));
  EXPECT_FALSE(Par.SwitchEquals(-1, ""));
}

TEST(TPar, FindSwitchLooksOnlyAfterTheIndexAndAtSwitchIntroducedTokens) {
  const TPar Par = Split("prog /? x");
  EXPECT_EQ(Par.FindSwitch("?", 0), 1);
  EXPECT_EQ(Par.FindSwitch("/?", 0), 1);
  EXPECT_EQ(Par.FindSwitch("?", 1), 0);
  // A negative start is raised to 0, so the program name stays out of the search.
  EXPECT_EQ(Par.FindSwitch("?", -5), 1);
  EXPECT_EQ(Par.FindSwitch("x", 0), 0);

  const TPar Quoted = Split("prog \"/X\" /x");
  EXPECT_TRUE(Quoted.SwitchEquals(1, "X"));
  // Token 1 has the right text, but a blank came before its quotation mark, so its Delim is a
  // space and the search moves on to token 2.
  EXPECT_EQ(Quoted.FindSwitch("X", 0), 2);

  // Nothing at or after the last index: 0 at once, so token 0 never counts.
  EXPECT_EQ(Split("/? /?").FindSwitch("?", 0), 1);
  EXPECT_EQ(Split("/?").FindSwitch("?", 0), 0);
  EXPECT_EQ(Split("/? /?").FindSwitch("?", 1), 0);
  EXPECT_EQ(Split("").FindSwitch("?", -1), 0);
  // The slash inside the word ends a and starts token 2, which is /?b. Token 3 is no match because
  // whole names are compared.
  EXPECT_EQ(Split("prog a/?b /?").FindSwitch("?B", 0), 2);
  // The start index itself is excluded: /q at 1 is passed over.
  EXPECT_EQ(Split("prog /q /Q").FindSwitch("q", 1), 2);
}

TEST(TPar, EmptyTextHasNoTokens) {
  const TPar Par = Split("");
  EXPECT_EQ(Par.ParamCount(), -1);
  EXPECT_EQ(Par.ParamText(0), "");
  EXPECT_FALSE(Par.IsSwitch(0));
}

} // namespace
