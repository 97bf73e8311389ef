// Copying a file: what the copy carries, that it replaces its target whole
// and never an entry it must not, and what it tells the attribute writes
// that follow it.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class CopyContract : public ct::TPlatformTest {
protected:
  // The bits the host keeps for the entry and those a search delivers.
  void ExpectAttr(const std::string& Relative, std::uint32_t Attr) const {
    EXPECT_EQ(fx::Attributes(Host(Relative)), Attr) << Relative;
    EXPECT_EQ(SearchAttr(Relative), Attr) << Relative;
  }
};

std::string Contents(std::size_t Size) {
  std::string Text(Size, '\0');
  for (std::size_t I = 0; I < Size; ++I) {
    Text[I] = static_cast<char>('a' + I % 23);
  }
  return Text;
}

TEST_F(CopyContract, ACopyCarriesContentsAttributesAndTimeAndLeavesNoOtherName) {
  const std::string Big = Contents(300000);
  fx::MakeDirs(Host("a"));
  fx::MakeDirs(Host("b"));
  fx::WriteFile(Host("a/f"), Big);
  fx::SetMtime(Host("a/f"), 1600000000);
  fx::SetAttributes(Host("a/f"), fx::atReadOnly | fx::atArchive);

  ASSERT_TRUE(plat::FileCopy(Path("a/f"), Path("b/f"), true));
  EXPECT_EQ(fx::ReadFile(Host("b/f")), Big);
  EXPECT_EQ(fx::Mtime(Host("b/f")), 1600000000);
  ExpectAttr("b/f", fx::atReadOnly | fx::atArchive);
  EXPECT_EQ(fx::EntryNames(Host("b")), Strings{"f"});

  // Over a longer file: the old contents go as a whole, nothing of them stays.
  fx::WriteFile(Host("b/g"), Big);
  fx::WriteFile(Host("a/g"), "new");
  fx::SetMtime(Host("a/g"), 1500000000);
  ASSERT_TRUE(plat::FileCopy(Path("a/g"), Path("b/g"), false));
  EXPECT_EQ(fx::ReadFile(Host("b/g")), "new");
  EXPECT_EQ(fx::Mtime(Host("b/g")), 1500000000);
  EXPECT_EQ(fx::EntryNames(Host("b")), (Strings{"f", "g"}));

  // A source that is a link to a file is copied by its contents.
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
  fx::MakeLink(Host("a/g"), Host("a/link"));
  ASSERT_TRUE(plat::FileCopy(Path("a/link"), Path("b/h"), true));
  EXPECT_FALSE(fx::IsLink(Host("b/h")));
  EXPECT_EQ(fx::ReadFile(Host("b/h")), "new");
  EXPECT_EQ(fx::EntryNames(Host("a")), (Strings{"f", "g", "link"}));
  EXPECT_EQ(fx::EntryNames(Host("b")), (Strings{"f", "g", "h"}));
}

TEST_F(CopyContract, HiddenSystemAndArchiveTravelWithTheCopy) {
  if (!KeepsStoredAttributes()) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  const std::uint32_t Rows[] = {0, fx::atHidden | fx::atSystem, fx::atAll, fx::atArchive};
  fx::WriteFile(Host("target"), "old");
  fx::SetAttributes(Host("target"), fx::atHidden);
  for (const std::uint32_t Attr : Rows) {
    fx::WriteFile(Host("src"), "new");
    fx::SetAttributes(Host("src"), Attr);
    ASSERT_TRUE(plat::FileCopy(Path("src"), Path("new"), true)) << Attr;
    ExpectAttr("new", Attr);
    ASSERT_TRUE(plat::FileCopy(Path("src"), Path("target"), false)) << Attr;
    ExpectAttr("target", Attr);
    // Writable again for the next row.
    fx::SetAttributes(Host("src"), 0);
    fx::SetAttributes(Host("target"), fx::atHidden);
    fx::RemoveTree(Host("new"));
  }
}

TEST_F(CopyContract, ANewCopyNeverReplacesAnEntryOfAnyLetterCase) {
  fx::WriteFile(Host("src"), "mine");
  fx::MakeDirs(Host("t"));
  fx::WriteFile(Host("t/Name.TXT"), "theirs");
  fx::MakeDirs(Host("t/Folder"));
  std::vector<const char*> Targets = {"Name.TXT", "name.txt", "NAME.txt", "folder"};
  if (fx::Has(fx::TGap::Links)) {
    fx::MakeLink("nowhere", Host("t/dangling"));
    Targets.insert(Targets.end(), {"dangling", "DANGLING"});
  }
  const Strings Names = fx::EntryNames(Host("t"));
  for (const char* Target : Targets) {
    const auto Before = ct::Snapshot(Host("t"));
    EXPECT_FALSE(plat::FileCopy(Path("src"), Path(std::string("t/") + Target), true)) << Target;
    EXPECT_EQ(plat::LastError(), plat::ErrorExists) << Target;
    EXPECT_EQ(ct::Snapshot(Host("t")), Before) << Target;
  }
  // A copy that may replace reaches the file through its other spelling,
  // and the file keeps its name.
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("t/name.txt"), false));
  EXPECT_EQ(fx::ReadFile(Host("t/Name.TXT")), "mine");
  EXPECT_EQ(fx::EntryNames(Host("t")), Names);
}

TEST_F(CopyContract, AnAttributeWriteRightAfterACopyGivesTheBitsAsked) {
  if (!KeepsStoredAttributes()) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  fx::WriteFile(Host("src"), "s");
  fx::SetAttributes(Host("src"), fx::atHidden | fx::atArchive);

  // On the new file and on the source, one write after the other.
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("new"), true));
  for (const std::uint32_t Attr : {fx::atReadOnly, fx::atHidden | fx::atArchive, 0u, fx::atAll}) {
    ASSERT_TRUE(plat::SetAttributes(Path("new"), Attr));
    ExpectAttr("new", Attr);
  }
  ASSERT_TRUE(plat::SetAttributes(Path("src"), fx::atSystem));
  ExpectAttr("src", fx::atSystem);

  // Over a file whose bits were others.
  fx::WriteFile(Host("old"), "o");
  fx::SetAttributes(Host("old"), fx::atHidden | fx::atSystem);
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("old"), false));
  ExpectAttr("old", fx::atSystem);
  ASSERT_TRUE(plat::SetAttributes(Path("old"), fx::atHidden | fx::atSystem));
  ExpectAttr("old", fx::atHidden | fx::atSystem);

  // From a read-only source: both files can be made writable again.
  fx::WriteFile(Host("ro"), "r");
  fx::SetAttributes(Host("ro"), fx::atReadOnly | fx::atArchive);
  ASSERT_TRUE(plat::FileCopy(Path("ro"), Path("rocopy"), true));
  ASSERT_TRUE(plat::SetAttributes(Path("rocopy"), fx::atArchive));
  ExpectAttr("rocopy", fx::atArchive);
  ASSERT_TRUE(plat::SetAttributes(Path("ro"), fx::atArchive));
  ExpectAttr("ro", fx::atArchive);

  // Through a link: the link is left as it is, and so is what it points to.
  fx::WriteFile(Host("orig"), "l");
  fx::MakeLink("orig", Host("link"));
  ASSERT_TRUE(plat::FileCopy(Path("link"), Path("vialink"), true));
  ASSERT_TRUE(plat::SetAttributes(Path("link"), fx::atReadOnly | fx::atHidden));
  EXPECT_EQ(fx::Attributes(Host("orig")), fx::atArchive);
  ASSERT_TRUE(plat::SetAttributes(Path("vialink"), fx::atHidden));
  ExpectAttr("vialink", fx::atHidden);
  EXPECT_EQ(fx::Attributes(Host("orig")), fx::atArchive);
}

// After any other change, what the copy left is no longer taken for known: a
// file that the host has put in the copy's place meanwhile gets the bits
// asked for.
TEST_F(CopyContract, AnyOtherChangeInBetweenMakesTheAttributeWriteLookAgain) {
  if (!KeepsStoredAttributes()) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  struct TRow {
    const char* Change;
    std::function<bool(const std::string& Dir)> Make;
  };
  const TRow Rows[] = {
      {"FileMove",
       [](const std::string& D) { return plat::FileMove(D + "\\other", D + "\\moved"); }},
      {"FileDelete", [](const std::string& D) { return plat::FileDelete(D + "\\other"); }},
      {"SetAttributes",
       [](const std::string& D) { return plat::SetAttributes(D + "\\other", plat::faReadOnly); }},
      {"DirCreate", [](const std::string& D) { return plat::DirCreate(D + "\\made"); }},
      {"DirRemove", [](const std::string& D) { return plat::DirRemove(D + "\\empty"); }},
      {"FileCopy",
       [](const std::string& D) { return plat::FileCopy(D + "\\other", D + "\\copy", true); }},
  };
  const std::uint32_t Wanted = fx::atHidden | fx::atArchive;
  for (const TRow& Row : Rows) {
    const std::string Relative = Row.Change;
    fx::MakeDirs(Host(Relative + "/empty"));
    fx::WriteFile(Host(Relative + "/other"), "o");
    fx::WriteFile(Host(Relative + "/src"), "s");
    fx::SetAttributes(Host(Relative + "/src"), Wanted);
    ASSERT_TRUE(plat::FileCopy(Path(Relative + "/src"), Path(Relative + "/t"), true));
    ASSERT_TRUE(Row.Make(Path(Relative))) << Row.Change;
    fx::RemoveTree(Host(Relative + "/t"));
    fx::WriteFile(Host(Relative + "/t"), "host");
    fx::SetAttributes(Host(Relative + "/t"), fx::atArchive);
    ASSERT_TRUE(plat::SetAttributes(Path(Relative + "/t"), Wanted)) << Row.Change;
    EXPECT_EQ(fx::Attributes(Host(Relative + "/t")), Wanted) << Row.Change;
  }
}

} // namespace
