// What a terminal gets: one that reads UTF-8 shows what a console in code
// page 437 shows (the banner's frame and the rule lines in box-drawing
// characters, names in UTF-8 as they are, any other byte of a name as the
// code page's character); any other terminal the bytes as written. On
// either, a control byte of a name is shown as "/x" and its value instead
// of acting there. Output redirected to a pipe or a file gets the bytes
// exactly as written (on Windows, where a console shows every name as it
// is, in the system's ANSI code page).
#include "support/output.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

namespace {

using fx::TTree;

// Text as a UTF-8 terminal shows it, for the bytes these tests write: the
// frame and rule bytes and the Latin-1 letter of the name below.
std::string OnUtf8Terminal(const std::string& Bytes) {
  static const std::map<unsigned char, std::string> Shown = {
      {0xBA, "║"}, {0xBB, "╗"}, {0xBC, "╝"}, {0xC4, "─"},
      {0xC8, "╚"}, {0xC9, "╔"}, {0xCD, "═"}, {0xE9, "Θ"},
  };
  std::string Text;
  for (const char C : Bytes) {
    const auto It = Shown.find(static_cast<unsigned char>(C));
    Text += It != Shown.end() ? It->second : std::string(1, C);
  }
  return Text;
}

// Whether this host has the locale the tests give the runs.
bool HasUtf8Locale() {
  const std::string Saved = std::setlocale(LC_CTYPE, nullptr);
  const bool Has = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, Saved.c_str());
  return Has;
}

struct TOutputCase {
  const char* What;
  bool Terminal;
  std::vector<std::string> Env;
  bool Converted;
};

const std::vector<TOutputCase> OutputCases = {
    {"a UTF-8 terminal", true, {"LC_ALL=C.UTF-8"}, true},
    {"a UTF-8 terminal by LANG", true, {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}, true},
    {"a terminal in the C locale", true, {"LC_ALL=C"}, false},
    {"a pipe under a UTF-8 locale", false, {"LC_ALL=C.UTF-8"}, false},
};

fx::TRunOptions OptionsFor(const TOutputCase& Case) {
  fx::TRunOptions Options;
  Options.StdoutTerminal = Case.Terminal;
  Options.Env = Case.Env;
  return Options;
}

TEST(Terminal, TheBannerFrameIsBoxDrawingOnlyOnAUtf8Terminal) {
  if (!HasUtf8Locale()) {
    GTEST_SKIP() << "the host has no C.UTF-8 locale";
  }
  const std::string Bytes = fx::Banner() +
                            "Error: Unknown command-line option: /Z\r\n"
                            "       (Use \"/?\" as a parameter for a command-line summary)\r\n";
  for (const auto& Case : OutputCases) {
    const auto Run = fx::RunMorvel({"/Z"}, OptionsFor(Case));
    EXPECT_EQ(Run.Out, Case.Converted ? OnUtf8Terminal(Bytes) : Bytes) << Case.What;
    EXPECT_EQ(Run.ExitCode, 1) << Case.What;
    if (Case.Converted) {
      std::string Top = "\r\n╔";
      for (int I = 0; I < 70; ++I) {
        Top += "═";
      }
      EXPECT_EQ(Run.Out.rfind(Top + "╗\r\n║            MORVEL:", 0), 0u) << Case.What;
    }
  }
}

// A name in UTF-8 reaches the terminal unchanged and a name in another
// encoding as code page 437 shows its bytes; the files themselves keep
// their names byte for byte.
TEST(Terminal, NamesInUtf8PassUnchangedAndOtherBytesShowAsCodePage437) {
  if (!HasUtf8Locale()) {
    GTEST_SKIP() << "the host has no C.UTF-8 locale";
  }
  const std::string Utf8Name = "caf\xC3\xA9.txt";
  const std::string Latin1Name = "caf\xE9.dat";
  const TTree One = {{.Path = Utf8Name, .Contents = "u", .Mtime = fx::T0},
                     {.Path = Latin1Name, .Contents = "l", .Mtime = fx::T0}};
  for (const auto& Case : OutputCases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees(One, {});
    const auto Run = Trees.Run({"/MS"}, OptionsFor(Case));
    const std::string Bytes =
        Trees.Expected({"/MS"},
                       {{Utf8Name + ": Copying new file to Slave directory... done.",
                         Latin1Name + ": Copying new file to Slave directory... done."},
                        {}},
                       2);
    EXPECT_EQ(Run.Out, Case.Converted ? OnUtf8Terminal(Bytes) : Bytes);
    if (Case.Converted) {
      EXPECT_NE(Run.Out.find("café.txt: Copying"), std::string::npos);
      EXPECT_NE(Run.Out.find("cafΘ.dat: Copying"), std::string::npos);
    }
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(fx::EntryNames(Trees.HostTwo()), (std::vector<std::string>{Utf8Name, Latin1Name}));
  }
}

// Whether a directory below the tests' temporary directory can hold a name
// with control bytes.
bool HoldsControlNames() {
  fx::TTempDir Dir;
  const std::string Name = "a\x1B\x07";
  fx::WriteFile(Dir / Name, "");
  return fx::EntryNames(Dir.Path()) == std::vector<std::string>{Name};
}

// A name could erase the line that shows it, move the cursor or retitle the
// terminal's window: its control bytes reached the terminal as they are.
// Now the terminal shows each as "/x" and two hexadecimal digits (those of
// the second set as well: U+009B in UTF-8, or its byte in another locale),
// while a pipe still gets every byte, and the copies keep the names whole.
TEST(Terminal, ControlBytesOfNamesShowEscapedOnlyOnATerminal) {
  if (!HasUtf8Locale()) {
    GTEST_SKIP() << "the host has no C.UTF-8 locale";
  }
  if (!HoldsControlNames()) {
    GTEST_SKIP() << "the test directory's file system holds no names with control bytes";
  }
  const struct {
    std::string Name;
    std::string OnUtf8; // as a UTF-8 terminal gets it
    std::string OnOther;
  } Names[] = {
      {"bell\x07.txt", "bell/x07.txt", "bell/x07.txt"},
      {"csi\xC2\x9B"
       "2J.txt",
       "csi/xC2/x9B2J.txt", "csi\xC2/x9B2J.txt"},
      {"del\x7F.txt", "del/x7F.txt", "del/x7F.txt"},
      {"erase\r\x1B[2K.txt", "erase/x0D/x1B[2K.txt", "erase/x0D/x1B[2K.txt"},
      {"line\nend.txt", "line/x0Aend.txt", "line/x0Aend.txt"},
      {"title\x1B]0;owned\x07.txt", "title/x1B]0;owned/x07.txt", "title/x1B]0;owned/x07.txt"},
  };
  TTree One;
  for (const auto& Entry : Names) {
    One.push_back({.Path = Entry.Name, .Contents = Entry.Name, .Mtime = fx::T0});
  }
  for (const auto& Case : OutputCases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees(One, {});
    const auto Run = Trees.Run({"/MS"}, OptionsFor(Case));
    std::vector<std::string> Lines;
    std::vector<std::string> Kept;
    for (const auto& Entry : Names) {
      const std::string& Shown = !Case.Terminal   ? Entry.Name
                                 : Case.Converted ? Entry.OnUtf8
                                                  : Entry.OnOther;
      Lines.push_back(Shown + ": Copying new file to Slave directory... done.");
      Kept.push_back(Entry.Name);
    }
    const std::string Bytes = Trees.Expected({"/MS"}, {Lines, {}}, 6);
    EXPECT_EQ(Run.Out, Case.Converted ? OnUtf8Terminal(Bytes) : Bytes);
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(fx::EntryNames(Trees.HostTwo()), Kept);
    EXPECT_EQ(Trees.Two(), Trees.One());
  }
}

// Every name as it is on a terminal (a Windows console, a terminal that
// reads UTF-8), whatever the code page: names of CJK, Cyrillic and emoji
// characters, and one of Latin-1. Redirected, the same run writes the bytes
// of a redirected run (on Windows those of the ANSI code page).
TEST(Terminal, EveryNameShowsAsItIsAndRedirectedOutputIsAsEver) {
  const auto Settings = fx::Utf8TerminalSettings();
  if (!Settings) {
    GTEST_SKIP() << "no terminal of this host reads UTF-8";
  }
  const std::vector<std::string> Names = {
      "caf\xC3\xA9.txt",
      "smile \xF0\x9F\x98\x80.txt",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
  };
  TTree One;
  fx::TTextLines Actions;
  for (const std::string& Name : Names) {
    One.push_back({.Path = Name, .Contents = "x", .Mtime = fx::T0});
    Actions.push_back(Name + ": Copying new file to Slave directory... done.");
  }
  const fx::TSwitches Switches = {"/MS", "/X"};
  fx::TSyncTrees Trees(One, {});
  fx::TRunOptions OnTerminal;
  OnTerminal.StdoutTerminal = true;
  OnTerminal.Env = *Settings;
  const auto Shown = Trees.Run(Switches, OnTerminal);
  // The program's own bytes, before any conversion: the lines joined as
  // Lines joins them where names are bytes.
  std::string Written = fx::Banner();
  for (const auto& Part : {fx::SettingsLines(Trees.ShownSettings(Switches)),
                           {fx::ScanLine(Trees.D1(), One.size()), fx::ScanLine(Trees.D2(), 0)},
                           fx::PassLines(Trees.D1(), Actions),
                           fx::PassLines(Trees.D2(), {}),
                           fx::TotalLines(0, true)}) {
    for (const std::string& Line : Part) {
      Written += Line + "\r\n";
    }
  }
  EXPECT_EQ(Shown.Out, OnUtf8Terminal(Written));
  EXPECT_EQ(Shown.ExitCode, 0);
  for (const std::string& Name : Names) {
    EXPECT_NE(Shown.Out.find("\n" + Name + ": Copying"), std::string::npos) << Name;
  }
  const auto Redirected = Trees.Run(Switches);
  EXPECT_EQ(Redirected.Out, Trees.Expected(Switches, {Actions, {}}, 0));
  EXPECT_EQ(Redirected.ExitCode, 0);
  EXPECT_EQ(Trees.Two(), TTree{});
}

} // namespace
