// The command-line tokenizer. Blanks and separators end a parameter,
// quotation marks group text that holds blanks, and a switch character always
// begins a new parameter, even in the middle of a word.
#include "cmdline/par.h"

#include "platform/rtl.h"

#include <cstddef>
#include <utility>

std::unique_ptr<TPar> ParamObj;

namespace {

bool InSet(const TCharSet& Set, char C) {
  return Set[static_cast<unsigned char>(C)];
}

} // namespace

TCharSet CharSetOf(std::string_view Chars) {
  TCharSet Set;
  for (const char C : Chars) {
    Set.set(static_cast<unsigned char>(C));
  }
  return Set;
}

TPar::TPar(std::string CommandLine, const TCharSet& Switches, const TCharSet& SeparatorChars,
           const TCharSet& BlankChars, const TCharSet& QuoteChars)
    : CommandLineText(std::move(CommandLine)), SwitchChars(Switches) {
  const std::string& Line = CommandLineText;
  const std::size_t Length = Line.size();
  std::size_t Pos = 0;
  while (Pos < Length && InSet(BlankChars, Line[Pos])) {
    ++Pos;
  }
  // What ended the previous token: a blank run (space) or a separator.
  char Pending = ' ';
  while (Pos < Length) {
    TParsed Token;
    Token.Index = static_cast<int>(Tokens.size());
    Token.Delim = Pending;
    if (InSet(SwitchChars, Line[Pos])) {
      Token.Text += Line[Pos];
      Token.Delim = Line[Pos];
      ++Pos;
    }
    while (Pos < Length) {
      const char C = Line[Pos];
      if (InSet(QuoteChars, C)) {
        // Everything up to the same quote character is taken as it stands;
        // an unterminated quotation runs to the end of the line.
        ++Pos;
        while (Pos < Length && Line[Pos] != C) {
          Token.Text += Line[Pos];
          ++Pos;
        }
        if (Pos < Length) {
          ++Pos;
        }
      } else if (InSet(BlankChars, C)) {
        while (Pos < Length && InSet(BlankChars, Line[Pos])) {
          ++Pos;
        }
        Pending = ' ';
        break;
      } else if (InSet(SeparatorChars, C)) {
        Pending = C;
        ++Pos;
        break;
      } else if (InSet(SwitchChars, C)) {
        // Left in place: it begins the next token.
        Pending = C;
        break;
      } else {
        Token.Text += C;
        ++Pos;
      }
    }
    Tokens.push_back(std::move(Token));
  }
  // A separator at the very end still stands between two parameters: the
  // second one is empty.
  if (Length > 0 && InSet(SeparatorChars, Line[Length - 1])) {
    TParsed Token;
    Token.Index = static_cast<int>(Tokens.size());
    Token.Delim = Line[Length - 1];
    Tokens.push_back(std::move(Token));
  }
}

std::string TPar::ParamText(int Index) const {
  if (Index < 0 || Index > ParamCount()) {
    return {};
  }
  return Tokens[static_cast<std::size_t>(Index)].Text;
}

bool TPar::IsSwitch(int Index) const {
  const std::string Text = ParamText(Index);
  return !Text.empty() && InSet(SwitchChars, Text[0]);
}

bool TPar::SwitchEquals(int Index, std::string_view Name) const {
  return IsSwitch(Index) && NameMatches(ParamText(Index), Name);
}

int TPar::FindSwitch(std::string_view Name, int After) const {
  if (After < 0) {
    After = 0;
  }
  if (After >= ParamCount()) {
    return 0;
  }
  // Only tokens that a switch character introduced count; a quoted "/X" is
  // not one of them.
  for (const TParsed& Token : Tokens) {
    if (Token.Index > After && InSet(SwitchChars, Token.Delim) && NameMatches(Token.Text, Name)) {
      return Token.Index;
    }
  }
  return 0;
}

// Compares the switch name in Text (after its first character) with Name,
// which may itself begin with one switch character.
bool TPar::NameMatches(const std::string& Text, std::string_view Name) const {
  if (!Name.empty() && InSet(SwitchChars, Name[0])) {
    Name.remove_prefix(1);
  }
  const std::string_view Own = Text.empty() ? std::string_view() : std::string_view(Text).substr(1);
  return rtl::SameTextAscii(Own, Name);
}
