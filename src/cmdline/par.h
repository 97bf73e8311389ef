// The command-line tokenizer: splits the raw command line into numbered
// parameters and answers questions about switches.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using TCharSet = std::bitset<256>;

// Builds a character set from the bytes of a text.
TCharSet CharSetOf(std::string_view Chars);

struct TParsed {
  int Index = 0;
  std::string Text; // quotation marks removed; a switch keeps its switch character
  char Delim = ' '; // the switch character that began it, or what ended the token before
};

class TPar {
public:
  TPar(std::string CommandLine, const TCharSet& SwitchChars, const TCharSet& SeparatorChars,
       const TCharSet& BlankChars, const TCharSet& QuoteChars);

  // The number of parameters after the program name (the index of the last
  // token); -1 when there are no tokens at all.
  int ParamCount() const { return static_cast<int>(Tokens.size()) - 1; }
  std::string ParamText(int Index) const;
  bool IsSwitch(int Index) const;
  bool SwitchEquals(int Index, std::string_view Name) const;
  // The index of the first token after After that was introduced by a switch
  // character and carries Name; 0 when there is none.
  int FindSwitch(std::string_view Name, int After) const;

  const std::string& CommandLine() const { return CommandLineText; }
  const std::vector<TParsed>& Parsed() const { return Tokens; }

private:
  bool NameMatches(const std::string& Text, std::string_view Name) const;

  std::string CommandLineText;
  std::vector<TParsed> Tokens;
  TCharSet SwitchChars;
};

// The program-wide tokenizer over the process's own command line; built at
// start-up (app/startup.h).
extern std::unique_ptr<TPar> ParamObj;
