#include "tools/manpage.h"

#include <vector>

namespace tools {

namespace {

std::vector<std::string> SplitLines(std::string_view Text) {
  std::vector<std::string> Lines;
  while (!Text.empty()) {
    const std::size_t End = Text.find('\n');
    std::string Line(Text.substr(0, End));
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    Lines.push_back(Line);
    Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
  }
  return Lines;
}

bool IsUnderline(const std::string& Line, char Mark) {
  return Line.size() >= 3 && Line.find_first_not_of(Mark) == std::string::npos;
}

// A text line as the formatter takes it literally: a backslash is its
// escape character, and a full stop or an apostrophe at the start of a line
// would make it a request.
std::string Escaped(const std::string& Line) {
  std::string Out;
  if (!Line.empty() && (Line[0] == '.' || Line[0] == '\'')) {
    Out = "\\&";
  }
  for (const char C : Line) {
    Out += C == '\\' ? std::string("\\e") : std::string(1, C);
  }
  return Out;
}

std::string Upper(std::string Text) {
  for (char& C : Text) {
    if (C >= 'a' && C <= 'z') {
      C = static_cast<char>(C - 'a' + 'A');
    }
  }
  return Text;
}

std::string Lower(std::string Text) {
  for (char& C : Text) {
    if (C >= 'A' && C <= 'Z') {
      C = static_cast<char>(C - 'A' + 'a');
    }
  }
  return Text;
}

// A paragraph that the formatter may fill: plain lines, none indented and
// none opening a list item ("- ", "1. ").
bool Fillable(const std::vector<std::string>& Block) {
  for (const auto& Line : Block) {
    if (Line[0] == ' ' || Line[0] == '\t' || Line.rfind("- ", 0) == 0) {
      return false;
    }
    const std::size_t Digits = Line.find_first_not_of("0123456789");
    if (Digits != 0 && Digits != std::string::npos && Line.compare(Digits, 2, ". ") == 0) {
      return false;
    }
  }
  return true;
}

// A list whose items the formatter may fill: every line opens an item
// ("- ") or goes on with one, indented by exactly two spaces.
bool BulletList(const std::vector<std::string>& Block) {
  if (Block[0].rfind("- ", 0) != 0) {
    return false;
  }
  for (const auto& Line : Block) {
    const bool Opens = Line.rfind("- ", 0) == 0;
    const bool GoesOn = Line.size() > 2 && Line.compare(0, 2, "  ") == 0 && Line[2] != ' ';
    if (!Opens && !GoesOn) {
      return false;
    }
  }
  return true;
}

void AppendBlock(std::string& Page, const std::vector<std::string>& Block) {
  if (BulletList(Block)) {
    for (const auto& Line : Block) {
      if (Line[0] == '-') {
        Page += ".IP \\(bu 2\n";
      }
      Page += Escaped(Line.substr(2)) + "\n";
    }
    return;
  }
  const bool Fill = Fillable(Block);
  Page += Fill ? ".PP\n" : ".PP\n.nf\n";
  for (const auto& Line : Block) {
    Page += Escaped(Line) + "\n";
  }
  if (!Fill) {
    Page += ".fi\n";
  }
}

} // namespace

std::string ManPage(std::string_view Manual, std::string_view Version) {
  const std::vector<std::string> Lines = SplitLines(Manual);
  std::string Page = ".\\\" Made from the plain-text manual at build time.\n";
  std::size_t I = 0;
  std::string Name = "morvel";
  std::string Summary;
  if (Lines.size() >= 2 && IsUnderline(Lines[1], '=')) {
    const std::size_t Colon = Lines[0].find(": ");
    Name = Lower(Lines[0].substr(0, Colon));
    Summary = Colon == std::string::npos ? std::string() : Lines[0].substr(Colon + 2);
    I = 2;
  }
  Page += ".TH " + Upper(Name) + " 1 \"\" \"" + Upper(Name) + " " + std::string(Version) +
          "\" \"User Commands\"\n";
  // Paths and switches read best unbroken and without stretched blanks.
  Page += ".ad l\n.nh\n";
  Page += ".SH NAME\n" + Escaped(Name) + (Summary.empty() ? "" : " \\- " + Escaped(Summary)) + "\n";
  Page += ".SH DESCRIPTION\n";
  std::vector<std::string> Block;
  for (; I < Lines.size(); ++I) {
    if (I + 1 < Lines.size() && !Lines[I].empty() && IsUnderline(Lines[I + 1], '-')) {
      if (!Block.empty()) {
        AppendBlock(Page, Block);
        Block.clear();
      }
      Page += ".SH " + Escaped(Upper(Lines[I])) + "\n";
      ++I;
    } else if (Lines[I].find_first_not_of(" \t") == std::string::npos) {
      if (!Block.empty()) {
        AppendBlock(Page, Block);
        Block.clear();
      }
    } else {
      Block.push_back(Lines[I]);
    }
  }
  if (!Block.empty()) {
    AppendBlock(Page, Block);
  }
  return Page;
}

} // namespace tools
