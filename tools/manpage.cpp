#include "tools/manpage.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace tools {

namespace {

// A line of the text: how far it is indented, and what follows.
struct TLine {
  std::size_t Indent = 0;
  std::string Text;
};

struct TItem;

// A stretch of the text: a paragraph to fill, lines to keep as they are
// written, a list, or a stretch indented further than the text around it.
struct TPart {
  enum class TKind { Paragraph, Kept, List, Inset };
  TKind Kind = TKind::Paragraph;
  std::vector<TLine> Lines; // Paragraph, Kept (indented from the part's own left edge)
  std::vector<TItem> Items; // List
  std::vector<TPart> Inner; // Inset
  std::size_t Offset = 0;   // Inset: how much further in than the text around it
};

// An item of a list: its tag, where its text starts counted from the tag,
// and what it holds.
struct TItem {
  std::string Tag;   // as the formatter takes it
  bool Word = false; // a tag that is a word of its own ("/F", "0"), set in bold
  std::size_t Width = 0;
  std::vector<TPart> Body;
};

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

bool IsBlank(const std::string& Line) {
  return Line.find_first_not_of(" \t") == std::string::npos;
}

TLine ToLine(const std::string& Line) {
  const std::size_t Indent = Line.find_first_not_of(" \t");
  return {Indent, Line.substr(Indent)};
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

// Whether Lines[I] opens an item of a list, and if so its tag and where
// its text starts, counted from the line's indentation (0: no item). An
// item is opened by a bullet ("- "), a number ("1. ") or a tag: a word
// followed by blanks, after which the text starts at the column where the
// next line goes on with it (or, for an item of one line, after two blanks
// or more).
std::size_t ItemStart(const std::vector<TLine>& Lines, std::size_t I, std::size_t End,
                      std::string& Tag, bool& Word) {
  const std::string& Text = Lines[I].Text;
  Word = false;
  if (Text.size() > 2 && Text.compare(0, 2, "- ") == 0) {
    Tag = "\\(bu";
    return 2;
  }
  const std::size_t Digits = Text.find_first_not_of("0123456789");
  if (Digits != 0 && Digits != std::string::npos && Text.compare(Digits, 2, ". ") == 0 &&
      Text.size() > Digits + 2) {
    Tag = Text.substr(0, Digits + 1);
    return Digits + 2;
  }
  const std::size_t Gap = Text.find(' ');
  if (Gap == std::string::npos || Gap == 0) {
    return 0;
  }
  const std::size_t Start = Text.find_first_not_of(' ', Gap);
  if (Start == std::string::npos) {
    return 0;
  }
  const bool GoesOn = I + 1 < End && Lines[I + 1].Indent == Lines[I].Indent + Start;
  const bool Alone = I + 1 >= End || Lines[I + 1].Indent <= Lines[I].Indent;
  if (!GoesOn && !(Alone && Start - Gap >= 2)) {
    return 0;
  }
  Tag = Escaped(Text.substr(0, Gap));
  Word = true;
  return Start;
}

// The parts of Lines[Begin, End), whose left edge is the column Base: lists
// of items that start there, paragraphs of the other lines that start
// there, and stretches indented further.
std::vector<TPart> Parse(const std::vector<TLine>& Lines, std::size_t Begin, std::size_t End,
                         std::size_t Base) {
  std::vector<TPart> Parts;
  std::string Tag;
  bool Word = false;
  for (std::size_t I = Begin; I < End;) {
    if (Lines[I].Indent > Base) {
      // Indented further: a list of its own, or lines kept as they are.
      const std::size_t Inner = Lines[I].Indent;
      std::size_t J = I;
      while (J < End && Lines[J].Indent >= Inner) {
        ++J;
      }
      TPart Part;
      if (ItemStart(Lines, I, J, Tag, Word) != 0) {
        Part.Kind = TPart::TKind::Inset;
        Part.Inner = Parse(Lines, I, J, Inner);
        Part.Offset = Inner - Base;
      } else {
        Part.Kind = TPart::TKind::Kept;
        for (std::size_t K = I; K < J; ++K) {
          Part.Lines.push_back({Lines[K].Indent - Base, Lines[K].Text});
        }
      }
      Parts.push_back(Part);
      I = J;
      continue;
    }
    TPart Part;
    if (ItemStart(Lines, I, End, Tag, Word) != 0) {
      Part.Kind = TPart::TKind::List;
      for (std::size_t Width = 0; I < End && Lines[I].Indent <= Base &&
                                  (Width = ItemStart(Lines, I, End, Tag, Word)) != 0;) {
        // The item goes on while the lines are indented to its text or
        // further.
        const std::size_t Column = Lines[I].Indent + Width;
        std::vector<TLine> Body = {{Column, Lines[I].Text.substr(Width)}};
        for (++I; I < End && Lines[I].Indent >= Column; ++I) {
          Body.push_back(Lines[I]);
        }
        Part.Items.push_back({Tag, Word, Width, Parse(Body, 0, Body.size(), Column)});
      }
    } else {
      do {
        Part.Lines.push_back({0, Lines[I].Text});
        ++I;
      } while (I < End && Lines[I].Indent <= Base && ItemStart(Lines, I, End, Tag, Word) == 0);
    }
    Parts.push_back(Part);
  }
  return Parts;
}

void AppendLines(std::string& Page, const std::vector<TLine>& Lines) {
  for (const auto& Line : Lines) {
    Page += Escaped(std::string(Line.Indent, ' ') + Line.Text) + "\n";
  }
}

void AppendParts(std::string& Page, const std::vector<TPart>& Parts);

// What an item holds, after its tag: its first paragraph as the item's
// text, the paragraphs after it indented as that text is, and lists and
// kept lines inside it moved in to that text.
void AppendBody(std::string& Page, const std::vector<TPart>& Body, std::size_t Width) {
  const std::string Indent = std::to_string(Width);
  for (std::size_t K = 0; K < Body.size(); ++K) {
    const TPart& Part = Body[K];
    if (Part.Kind == TPart::TKind::Paragraph) {
      if (K != 0) {
        Page += ".IP \"\" " + Indent + "\n";
      }
      AppendLines(Page, Part.Lines);
    } else {
      Page += ".RS " + Indent + "\n";
      AppendParts(Page, Part.Kind == TPart::TKind::Inset ? Part.Inner : std::vector<TPart>{Part});
      Page += ".RE\n";
    }
  }
}

void AppendParts(std::string& Page, const std::vector<TPart>& Parts) {
  for (const TPart& Part : Parts) {
    switch (Part.Kind) {
    case TPart::TKind::Paragraph:
      Page += ".PP\n";
      AppendLines(Page, Part.Lines);
      break;
    case TPart::TKind::Kept:
      Page += ".PP\n.nf\n";
      AppendLines(Page, Part.Lines);
      Page += ".fi\n";
      break;
    case TPart::TKind::List:
      for (const TItem& Item : Part.Items) {
        const std::string Indent = std::to_string(Item.Width);
        Page += Item.Word ? ".TP " + Indent + "\n\\fB" + Item.Tag + "\\fR\n"
                          : ".IP " + Item.Tag + " " + Indent + "\n";
        AppendBody(Page, Item.Body, Item.Width);
      }
      break;
    case TPart::TKind::Inset:
      Page += ".RS " + std::to_string(Part.Offset) + "\n";
      AppendParts(Page, Part.Inner);
      Page += ".RE\n";
      break;
    }
  }
}

// The program's command line, from the text's: the name in bold, the
// operands after it in italics, the switches as written.
void AppendSynopsis(std::string& Page, const std::string& Name, const std::string& Line) {
  std::vector<std::string> Words;
  for (std::size_t At = 0; At < Line.size();) {
    const std::size_t End = std::min(Line.find(' ', At), Line.size());
    if (End > At) {
      Words.push_back(Line.substr(At, End - At));
    }
    At = End + 1;
  }
  Page += ".SH SYNOPSIS\n.B " + Escaped(Name) + "\n";
  std::size_t I = 1;
  std::string Operands;
  for (; I < Words.size() && Words[I][0] != '[' && Words[I][0] != '/'; ++I) {
    Operands += (Operands.empty() ? "" : " ") + Words[I];
  }
  if (!Operands.empty()) {
    Page += ".I " + Escaped(Operands) + "\n";
  }
  std::string Rest;
  for (; I < Words.size(); ++I) {
    Rest += (Rest.empty() ? "" : " ") + Words[I];
  }
  if (!Rest.empty()) {
    Page += Escaped(Rest) + "\n";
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

  // The text before the first heading, then each heading's, in blocks
  // parted by blank lines.
  struct TSection {
    std::string Heading;
    std::vector<std::vector<TLine>> Blocks;
  };
  std::vector<TSection> Sections(1);
  bool Parted = true;
  for (; I < Lines.size(); ++I) {
    if (I + 1 < Lines.size() && !IsBlank(Lines[I]) && IsUnderline(Lines[I + 1], '-')) {
      Sections.push_back({Lines[I], {}});
      Parted = true;
      ++I;
    } else if (IsBlank(Lines[I])) {
      Parted = true;
    } else {
      if (Parted) {
        Sections.back().Blocks.emplace_back();
        Parted = false;
      }
      Sections.back().Blocks.back().push_back(ToLine(Lines[I]));
    }
  }

  // The command line that the text before the first heading shows, a block
  // of one indented line that starts with the name, is the synopsis.
  auto& Intro = Sections.front().Blocks;
  for (auto Block = Intro.begin(); Block != Intro.end(); ++Block) {
    const TLine& Line = Block->front();
    if (Block->size() == 1 && Line.Indent > 0 &&
        Upper(Line.Text.substr(0, Line.Text.find(' '))) == Upper(Name)) {
      AppendSynopsis(Page, Name, Line.Text);
      Intro.erase(Block);
      break;
    }
  }
  for (std::size_t S = 0; S < Sections.size(); ++S) {
    Page +=
        ".SH " + (S == 0 ? std::string("DESCRIPTION") : Escaped(Upper(Sections[S].Heading))) + "\n";
    for (const auto& Block : Sections[S].Blocks) {
      AppendParts(Page, Parse(Block, 0, Block.size(), 0));
    }
  }
  return Page;
}

} // namespace tools
