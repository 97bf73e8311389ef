// Names as users have them on every system: names of characters that the
// system's ANSI code page cannot hold (CJK, Cyrillic on a Western system,
// emoji), a system code page whose characters hold the byte of the
// backslash (932), and names that the volume takes for one while pairing,
// which folds ASCII letters only, takes them for two. The names are UTF-8,
// as the program holds them; a redirected run writes them as AsRedirected
// says (on Windows in the ANSI code page, with its substitute for what it
// cannot hold).
#include "support/synctrees.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fx::T0;
using fx::T1;
using fx::TTree;

// Runs the case and, where the trees then agree, a second run that finds
// nothing to do. The trees are compared by their names, contents and times:
// what becomes of the archive bit is another matter.
void RunAndSettle(fx::TSyncTrees& Trees, const fx::TSwitches& Switches,
                  const std::vector<fx::TTextLines>& Passes, int Total, const TTree& OneAfter,
                  const TTree& TwoAfter) {
  const auto First = Trees.Run(Switches);
  EXPECT_EQ(First.Out, Trees.Expected(Switches, Passes, Total));
  EXPECT_EQ(First.Err, "");
  EXPECT_EQ(First.ExitCode, 0);
  EXPECT_EQ(fx::ContentsAndTimes(Trees.One()), fx::ContentsAndTimes(OneAfter));
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), fx::ContentsAndTimes(TwoAfter));
  const auto Second = Trees.Run(Switches);
  EXPECT_EQ(Second.Out, Trees.Expected(Switches, {{}, {}}, 0));
  EXPECT_EQ(Second.ExitCode, 0);
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), fx::ContentsAndTimes(TwoAfter));
}

// A Western system holds none of these names but the first in its code page.
TEST(UnicodeNames, NamesOutsideTheCodePageAreSynchronised) {
  const std::string Cafe = "caf\xC3\xA9.txt";
  const std::string Smile = "smile \xF0\x9F\x98\x80.txt";
  const std::string Hello = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"; // Привет
  const std::string Folder = "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";            // папка
  const std::string Japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";          // 日本語
  // A name that holds all three scripts.
  const std::string Mixed =
      "\xE6\x97\xA7 \xD1\x81\xD1\x82\xD0\xB0\xD1\x80\xD1\x8B\xD0\xB9 \xF0\x9F\x93\xA6.txt";
  const TTree One = {
      {.Path = Cafe, .Contents = "latin", .Mtime = T0},
      {.Path = Smile, .Contents = "emoji", .Mtime = T0},
      {.Path = Hello, .Contents = "ru", .Mtime = T1},
      {.Path = Folder + "/"},
      {.Path = Folder + "/" + Japanese, .Contents = "ja", .Mtime = T0},
  };
  // An older copy of the Cyrillic name, and an orphan of the mixed name.
  const TTree Two = {
      {.Path = Hello, .Contents = "old", .Mtime = T0},
      {.Path = Mixed, .Contents = "orphan", .Mtime = T0},
  };
  fx::TSyncTrees Trees(One, Two);
  RunAndSettle(
      Trees, {"/MS"},
      {{Cafe + ": Copying new file to {2}... done.", Smile + ": Copying new file to {2}... done.",
        Hello + ": Copying file to {2}... done.", Folder + ": Creating directory in {2}... done.",
        Folder + "\\" + Japanese + ": Copying new file to {2}... done."},
       {Mixed + ": Deleting file in {2}... done."}},
      6, One, One);
}

// With the system code page 932 the second byte of many characters is 0x5C,
// the backslash, and some are 0x41 to 0x5A, which ASCII case folding folds:
// ソ (0x83 0x5C), 表 (0x95 0x5C) and 能 (0x94 0x5C) in a directory's name and
// a file's, and ア (0x83 0x41) beside ヂ (0x83 0x61), two names that are one
// to a fold of those bytes.
TEST(UnicodeNames, ACodePageWhoseCharactersHoldTheBackslashByte) {
  if (const std::string Why = fx::CodePageGap(932); !Why.empty()) {
    GTEST_SKIP() << Why;
  }
  const std::string Software = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"; // ソフト
  const std::string Table = "\xE8\xA1\xA8";                            // 表
  const std::string Ability = "\xE8\x83\xBD";                          // 能
  const std::string A = "\xE3\x82\xA2";                                // ア
  const std::string Di = "\xE3\x83\x82";                               // ヂ
  const TTree One = {
      {.Path = A + ".txt", .Contents = "a", .Mtime = T0},
      {.Path = "sub/"},
      {.Path = "sub/" + Software + ".txt", .Contents = "soft", .Mtime = T0},
      {.Path = Table + "/"},
      {.Path = Table + "/" + Ability + ".txt", .Contents = "table", .Mtime = T0},
  };
  const TTree Two = {
      {.Path = "sub/"},
      {.Path = "sub/" + Software + ".txt", .Contents = "newer", .Mtime = T1},
      {.Path = Di + ".txt", .Contents = "d", .Mtime = T0},
  };
  // In the order a tree is read back: by the bytes of the names.
  const TTree After = {
      {.Path = "sub/"},
      {.Path = "sub/" + Software + ".txt", .Contents = "newer", .Mtime = T1},
      {.Path = A + ".txt", .Contents = "a", .Mtime = T0},
      {.Path = Table + "/"},
      {.Path = Table + "/" + Ability + ".txt", .Contents = "table", .Mtime = T0},
  };
  fx::TSyncTrees Trees(One, Two);
  RunAndSettle(Trees, {"/MS"},
               {{A + ".txt: Copying new file to {2}... done.",
                 Table + ": Creating directory in {2}... done.",
                 "sub\\" + Software + ".txt: Copying file back to {1}... done.",
                 Table + "\\" + Ability + ".txt: Copying new file to {2}... done."},
                {Di + ".txt: Deleting file in {2}... done."}},
               5, After, After);
}

// Whether the file system of the tests' temporary directory takes a Cyrillic
// capital letter and its small letter for one (NTFS does, as it folds every
// letter; a POSIX file system mostly takes them for two).
bool FoldsBeyondAscii() {
  const fx::TTempDir Probe;
  fx::WriteFile(Probe / "\xD0\x96", "");
  return fx::Exists(Probe / "\xD0\xB6");
}

// Ж.txt of directory 2 and ж.txt of directory 1 are two names to the
// pairing. Where the volume takes them for one, the copy of ж.txt would land
// on Ж.txt: it fails as a copy onto an existing entry does and leaves Ж.txt
// as it is, in both directions.
TEST(UnicodeNames, ACopyOntoAnotherNameThatTheVolumeTakesForItsOwnFails) {
  const std::string Capital = "\xD0\x96.txt"; // Ж.txt
  const std::string Small = "\xD0\xB6.txt";   // ж.txt
  const TTree One = {{.Path = Small, .Contents = "new", .Mtime = T1}};
  const TTree Two = {{.Path = Capital, .Contents = "old", .Mtime = T0}};
  for (const fx::TSwitches& Switches : std::vector<fx::TSwitches>{{"/MS"}, {}}) {
    SCOPED_TRACE(Switches.empty() ? "Peer-peer" : Switches[0]);
    fx::TSyncTrees Trees(One, Two);
    const auto Run = Trees.Run(Switches);
    if (!FoldsBeyondAscii()) {
      // Two names to the volume as well: each is copied as new.
      EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
      EXPECT_EQ(Trees.Two().size(), Switches.empty() ? 2u : 1u);
      continue;
    }
    EXPECT_EQ(Run.Out, Trees.Expected(Switches,
                                      {{Small + ": Copying new file to {2}... ",
                                        "Error: Could not copy file: {D1}\\" + Small,
                                        fx::SystemMessageLine(plat::ErrorExists)}},
                                      std::nullopt));
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Trees.One(), One);
    EXPECT_EQ(Trees.Two(), Two);
  }
}

} // namespace
