// Renames, deletions, attribute writes and directories: the rename that never
// replaces, names found in any letter case, and attributes that read back as
// they were written.
#include "platform/contract_test.h"
#include "platform/rtl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class ChangeContract : public ct::TPlatformTest {
protected:
  // An attribute write and what it leaves: Attr as written, Kind the bit a
  // search adds for what the entry is.
  struct TAttrRow {
    const char* Entry;
    std::uint32_t Attr;
    std::uint32_t Kind;
  };

  // Writes each row's bits in turn; a search and the host each read back
  // exactly what was written.
  void ExpectWrittenAndReadBack(const std::vector<TAttrRow>& Rows) {
    for (const TAttrRow& Row : Rows) {
      ASSERT_TRUE(plat::SetAttributes(Path(Row.Entry), Row.Attr)) << Row.Entry << " " << Row.Attr;
      EXPECT_EQ(SearchAttr(Row.Entry), Row.Attr | Row.Kind) << Row.Entry << " " << Row.Attr;
      EXPECT_EQ(fx::Attributes(Host(Row.Entry)), Row.Attr) << Row.Entry << " " << Row.Attr;
    }
  }
};

TEST_F(ChangeContract, ARenameNeverReplacesAnEntryOfAnyLetterCase) {
  fx::WriteFile(Host("a"), "a");
  fx::WriteFile(Host("B"), "b");
  fx::MakeDirs(Host("Sub/in"));
  fx::MakeDirs(Host("D"));
  const bool Links = fx::Has(fx::TGap::Links);
  if (Links) {
    fx::MakeLink("nowhere", Host("dangling"));
  }
  struct TRow {
    const char* From;
    const char* To;
  };
  const TRow Rows[] = {
      {"a", "B"},   {"a", "b"},        {"a", "d"},          {"Sub", "b"}, {"SUB", "D"},
      {"sub", "d"}, {"a", "DANGLING"}, {"Sub", "dangling"}, {"B", "a"},   {"Sub\\in", "Sub\\IN"},
  };
  for (const TRow& Row : Rows) {
    if (!Links && rtl::SameTextAscii(Row.To, "dangling")) {
      continue;
    }
    const auto Before = ct::Snapshot(Dir.Path());
    EXPECT_FALSE(plat::FileMove(Path(Row.From), Path(Row.To))) << Row.From << " " << Row.To;
    EXPECT_EQ(plat::LastError(), plat::ErrorExists) << Row.From << " " << Row.To;
    EXPECT_EQ(ct::Snapshot(Dir.Path()), Before) << Row.From << " " << Row.To;
  }
}

TEST_F(ChangeContract, ARenameFindsTheOldNameInAnyLetterCaseAndTakesTheNewAsWritten) {
  fx::WriteFile(Host("a"), "a");
  fx::MakeDirs(Host("Sub/deep"));
  fx::WriteFile(Host("Sub/x"), "x");
  ASSERT_TRUE(plat::FileMove(Path("A"), Path("NewName")));
  ASSERT_TRUE(plat::FileMove(Path("SUB/X"), Path("sub/Y")));
  // A directory goes with everything in it.
  ASSERT_TRUE(plat::FileMove(Path("sub"), Path("Moved")));
  EXPECT_EQ(fx::EntryNames(Dir.Path()), (Strings{"Moved", "NewName"}));
  EXPECT_EQ(fx::EntryNames(Host("Moved")), (Strings{"Y", "deep"}));
  EXPECT_EQ(fx::ReadFile(Host("NewName")), "a");
  EXPECT_EQ(fx::ReadFile(Host("Moved/Y")), "x");
}

TEST_F(ChangeContract, EveryChangeFindsItsEntryInAnyLetterCase) {
  fx::WriteFile(Host("file"), "");
  fx::WriteFile(Host("src"), "s");
  fx::MakeDirs(Host("Sub"));
  fx::WriteFile(Host("Sub/f"), "");
  fx::MakeDirs(Host("Empty"));
  ASSERT_TRUE(plat::FileDelete(Path("FILE")));
  ASSERT_TRUE(plat::SetAttributes(Path("SUB/F"), plat::faReadOnly | plat::faArchive));
  ASSERT_TRUE(plat::DirRemove(Path("EMPTY")));
  ASSERT_TRUE(plat::DirCreate(Path("sub/New")));
  ASSERT_TRUE(plat::FileCopy(Path("SRC"), Path("SUB/Copy"), true));
  EXPECT_EQ(fx::EntryNames(Dir.Path()), (Strings{"Sub", "src"}));
  EXPECT_EQ(fx::EntryNames(Host("Sub")), (Strings{"Copy", "New", "f"}));
  EXPECT_EQ(fx::Attributes(Host("Sub/f")), fx::atReadOnly | fx::atArchive);
  EXPECT_EQ(fx::ReadFile(Host("Sub/Copy")), "s");
}

// The name lookup keeps what it learnt of a directory only while it still
// holds: each change of the process shows in the next lookup.
TEST_F(ChangeContract, LookupsInAnyLetterCaseSeeTheChangesJustMade) {
  fx::WriteFile(Host("Alpha"), "");
  fx::WriteFile(Host("src"), "");
  const auto Found = [this](const char* Name) {
    return ct::Names(ct::List(Path(Name), plat::faAnyFile));
  };
  EXPECT_EQ(Found("ALPHA"), Strings{"Alpha"});
  EXPECT_EQ(Found("BETA"), Strings{});

  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("Beta"), true));
  EXPECT_EQ(Found("BETA"), Strings{"Beta"});
  ASSERT_TRUE(plat::FileMove(Path("alpha"), Path("Gamma")));
  EXPECT_EQ(Found("ALPHA"), Strings{});
  EXPECT_EQ(Found("GAMMA"), Strings{"Gamma"});
  ASSERT_TRUE(plat::FileDelete(Path("beta")));
  EXPECT_EQ(Found("BETA"), Strings{});
  ASSERT_TRUE(plat::DirCreate(Path("Delta")));
  EXPECT_EQ(Found("DELTA"), Strings{"Delta"});
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("delta/Inner"), true));
  EXPECT_EQ(Found("DELTA/INNER"), Strings{"Inner"});
  ASSERT_TRUE(plat::FileDelete(Path("DELTA/inner")));
  ASSERT_TRUE(plat::DirRemove(Path("delta")));
  EXPECT_EQ(Found("DELTA"), Strings{});
}

TEST_F(ChangeContract, ReadOnlyIsWrittenAndReadBackOnFilesAndDirectories) {
  fx::WriteFile(Host("f"), "");
  fx::MakeDirs(Host("d"));
  ExpectWrittenAndReadBack({
      {"f", plat::faReadOnly | plat::faArchive, 0},
      {"f", plat::faArchive, 0},
  });
  MORVEL_SKIP_ON_GAP(fx::TGap::DirectoryReadOnly);
  ExpectWrittenAndReadBack({
      {"d", plat::faReadOnly, plat::faDirectory},
      {"d", 0, plat::faDirectory},
  });
}

TEST_F(ChangeContract, AttributesReadBackExactlyAsTheyWereWritten) {
  if (!KeepsStoredAttributes()) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  fx::WriteFile(Host("f"), "");
  fx::MakeDirs(Host("d"));
  // One after the other on the same entries, so that every kind of change of
  // the bits is made once.
  ExpectWrittenAndReadBack({
      {"f", plat::faReadOnly, 0},
      {"f", plat::faReadOnly | plat::faHidden, 0},
      {"f", plat::faReadOnly | plat::faHidden | plat::faSysFile | plat::faArchive, 0},
      {"f", plat::faReadOnly | plat::faHidden | plat::faArchive, 0},
      {"f", plat::faSysFile, 0},
      {"f", 0, 0},
      {"f", plat::faArchive, 0},
      {"d", plat::faHidden, plat::faDirectory},
      {"d", plat::faReadOnly | plat::faHidden | plat::faSysFile, plat::faDirectory},
      {"d", plat::faArchive, plat::faDirectory},
      {"d", 0, plat::faDirectory},
  });
  // Bits other than those four are no attributes to write.
  ASSERT_TRUE(
      plat::SetAttributes(Path("f"), plat::faDirectory | plat::faVolumeID | plat::faHidden));
  EXPECT_EQ(SearchAttr("f"), plat::faHidden);
  // What the host sets, a search delivers.
  fx::SetAttributes(Host("f"), fx::atSystem | fx::atArchive);
  EXPECT_EQ(SearchAttr("f"), plat::faSysFile | plat::faArchive);
}

TEST_F(ChangeContract, AnAttributeWriteLeavesALinkAndWhatItPointsToAsTheyAre) {
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
  fx::WriteFile(Host("file"), "");
  fx::MakeDirs(Host("dir"));
  fx::MakeLink("file", Host("filelink"));
  fx::MakeLink("dir", Host("dirlink"));
  const auto Before = ct::Snapshot(Dir.Path());
  EXPECT_TRUE(plat::SetAttributes(Path("filelink"), plat::faReadOnly | plat::faHidden));
  EXPECT_TRUE(plat::SetAttributes(Path("dirlink"), plat::faReadOnly | plat::faSysFile));
  EXPECT_EQ(ct::Snapshot(Dir.Path()), Before);
}

} // namespace
