/*
 * Runs FindEntries over small trees built in a temporary directory and compares counts, names,
 * order and attributes with literal expectations. Each test makes its files first, turns the host
 * path into the program's backslash form with fx::Internal, and searches from there. Names cuts
 * the common root off the results, so the expected lists stay short and also fix the order of the
 * entries. Return values matter as much as the lists: a count, 0 for no match, and -1 for a failed
 * listing.
 */
#include "tree/scanner.h"

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Strip is the length of the root with its final backslash; an entry name shorter than that would
// make substr throw. List order is kept, so comparing the result checks the order too.
std::vector<std::string> Names(const TDirEntryList& List, std::size_t Strip) {
  std::vector<std::string> Result;
  Result.reserve(static_cast<std::size_t>(List.Count()));
  for (int I = 0; I < List.Count(); ++I) {
    Result.push_back(List.GetEntry(I).Name.substr(Strip));
  }
  return Result;
}

TEST(FindEntries, ListsADirectoryThenEachSubtreeInTurn) {
  fx::TTempDir Dir;
  for (const char* D : {"R/S/U", "R/T", "R/.hid"}) {
    fx::MakeDirs(Dir / D);
  }
  for (const char* F : {"R/a", "R/b", "R/S/x", "R/S/U/z", "R/T/y", "R/.hid/h"}) {
    fx::WriteFile(Dir / F, "");
  }
  const std::string Root = fx::Internal(Dir / "R") + "\\";
  if (!fx::KeepsStoredAttributes(Dir.Path())) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  fx::SetAttributes(Dir / "R/T", fx::atHidden | fx::atSystem);
  fx::SetAttributes(Dir / "R/b", fx::atReadOnly | fx::atArchive);
  // The link leads back to S itself, so a search that followed it would find S\loop\loop and so on
  // without end.
  fx::MakeLink(".", Dir / "R/S/loop");

  TDirEntryList List;
  std::string Failed;
  // Five entries lie in R itself, one in .hid, three in S, one in S\U and one in T, which makes
  // 11. S\U\z comes before T\y because the whole subtree of S is finished before T is entered.
  ASSERT_EQ(FindEntries(List, Root + "*.*", true, skEverything, &Failed), 11);
  EXPECT_EQ(Names(List, Root.size()),
            (std::vector<std::string>{".hid", "a", "b", "S", "T", ".hid\\h", "S\\loop", "S\\U",
                                      "S\\x", "S\\U\\z", "T\\y"}));
  // Every entry stands after the directory that holds it.
  for (int I = 0; I < List.Count(); ++I) {
    const std::string Name = List.GetEntry(I).Name;
    const std::string Parent = Name.substr(0, Name.rfind('\\'));
    // The root has no entry of its own, so entries directly in it have no parent to look up.
    if (Parent + "\\" != Root) {
      const int At = List.IndexOfName(Parent);
      ASSERT_GE(At, 0) << Name;
      EXPECT_LT(At, I) << Name;
    }
  }
  // 0x21 is read-only (0x01) with archive (0x20). The 0x16 below is hidden (0x02) and system
  // (0x04) with the directory bit (0x10).
  EXPECT_EQ(List.GetEntry(List.IndexOfName(Root + "b")).Attr, 0x21u);
  EXPECT_EQ(List.GetEntry(List.IndexOfName(Root + "T")).Attr, 0x16u);
  // A link to a directory is an entry, never descended into.
  EXPECT_EQ(List.GetEntry(List.IndexOfName(Root + "S\\loop")).Attr, 0x410u);
}

TEST(FindEntries, TurnsAPathPatternIntoASearch) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "d/sub/deep");
  for (const char* F :
       {"d/abc", "d/abc.txt", "d/x.txt", "d/y.doc", "d/sub/s.txt", "d/sub/deep/z"}) {
    fx::WriteFile(Dir / F, "");
  }
  const std::string D = fx::Internal(Dir / "d") + "\\";
  // A directory alone means everything in it, a name without an extension matches any extension,
  // and an extension alone matches any name. A final ".." is resolved first, so sub\.. lists d
  // itself.
  const struct {
    std::string PathSpec;
    bool Recursive;
    TSearchKind Kind;
    std::vector<std::string> Expected;
  } Cases[] = {
      {D, false, skEverything, {"abc", "abc.txt", "sub", "x.txt", "y.doc"}},
      {D + "*.txt", false, skEverything, {"abc.txt", "x.txt"}},
      {D + "abc", false, skEverything, {"abc", "abc.txt"}},
      {D + "abc.", false, skEverything, {"abc", "abc.txt"}},
      {D + ".txt", true, skEverything, {"abc.txt", "x.txt", "sub\\s.txt"}},
      {D + "sub\\..", false, skPlainFiles, {"abc", "abc.txt", "x.txt", "y.doc"}},
      {D, true, skDirsOnly, {"sub", "sub\\deep"}},
      {D + "*.none", true, skEverything, {}},
  };
  for (const auto& Case : Cases) {
    TDirEntryList List;
    EXPECT_EQ(FindEntries(List, Case.PathSpec, Case.Recursive, Case.Kind),
              static_cast<int>(Case.Expected.size()))
        << Case.PathSpec;
    // Cutting off D also checks the form of the names: had sub\.. stayed in the path, "sub\..\abc"
    // would be left instead of "abc".
    EXPECT_EQ(Names(List, D.size()), Case.Expected) << Case.PathSpec;
  }
  TDirEntryList List;
  // A missing directory gives -1, unlike the *.none case above, where the directory is listed and
  // nothing matches, which gives 0.
  EXPECT_EQ(FindEntries(List, D + "missing\\*.*", true, skEverything), -1);
  EXPECT_EQ(List.Count(), 0);
}

TEST(FindEntries, AnUnlistableSubdirectoryFailsTheWholeScan) {
  if (fx::RunningAsRoot()) {
    GTEST_SKIP() << "root reads every directory; the end-to-end tests cover this as another user";
  }
  MORVEL_SKIP_ON_GAP(fx::TGap::AccessRights);
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "d/closed");
  fx::WriteFile(Dir / "d/closed/f", "");
  // The rights are taken away last, after the file inside has been written.
  fx::SetListable(Dir / "d/closed", false);
  TDirEntryList List;
  std::string Failed;
  // No TClosedDirs is passed, so a subdirectory that denies access ends the search with -1 instead
  // of being noted and passed over.
  EXPECT_EQ(FindEntries(List, fx::Internal(Dir / "d") + "\\*.*", true, skEverything, &Failed), -1);
  EXPECT_EQ(Failed, fx::Internal(Dir / "d/closed"));
}

} // namespace
