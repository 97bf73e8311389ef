// The directory search: what a listing delivers, in which order, what the
// mask passes over, how patterns and names match, and how a search ends.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using ct::List;
using ct::Names;
using ct::SortedNames;
using Strings = std::vector<std::string>;

class SearchContract : public ct::TPlatformTest {};

// Only the places of the two dots are fixed; the other names are compared sorted, so a host may
// deliver them in its own order. A second listing must repeat the order of the first, so the later
// comparisons with First use the unsorted names.
TEST_F(SearchContract, DotsComeFirstAndAnUnchangedDirectoryListsTheSameEachTime) {
  fx::WriteFile(Host("b.txt"), "");
  fx::WriteFile(Host("A.txt"), "");
  fx::WriteFile(Host("c"), "");
  fx::MakeDirs(Host("Sub"));

  const ct::TListing First = List(Path("*.*"), plat::faAnyFile);
  EXPECT_EQ(First.EndCode, plat::ErrorNoMoreFiles);
  // The four entries made above and the two dots: "*.*" finds "c" and "Sub" too, though neither
  // has a dot in its name. Another count ends the test, since the next lines index the first two
  // entries.
  ASSERT_EQ(First.Found.size(), 6u);
  EXPECT_EQ(First.Found[0].Name, ".");
  EXPECT_EQ(First.Found[1].Name, "..");
  EXPECT_EQ(First.Found[0].Attr & plat::faDirectory, plat::faDirectory);
  EXPECT_EQ(First.Found[1].Attr & plat::faDirectory, plat::faDirectory);
  EXPECT_EQ(SortedNames(First), (Strings{".", "..", "A.txt", "Sub", "b.txt", "c"}));
  for (const auto& F : First.Found) {
    EXPECT_EQ(F.Attr & plat::faDirectory,
              F.Name == "Sub" || F.Name[0] == '.' ? plat::faDirectory : 0)
        << F.Name;
  }
  EXPECT_EQ(Names(List(Path("*.*"), plat::faAnyFile)), Names(First));
  // "*" admits the dots as well; a pattern that does not match them leaves them out.
  EXPECT_EQ(Names(List(Path("*"), plat::faAnyFile)), Names(First));
  EXPECT_EQ(SortedNames(List(Path("*.txt"), plat::faAnyFile)), (Strings{"A.txt", "b.txt"}));
}

// Only three bits can keep an entry out: hidden (0x02), system (0x04) and directory (0x10). An
// entry is delivered when the mask has each of those bits that the entry has. So "hidsys" is
// missing under 0x02 and under 0x04 and appears under 0x27, and "hiddir" is missing under 0x10 and
// appears under 0x12. Mask 0x21, read-only and archive, delivers the same names as mask 0.
TEST_F(SearchContract, TheMaskPassesOverHiddenSystemAndDirectoriesButNeverReadOnlyOrArchive) {
  if (!KeepsStoredAttributes()) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  const std::map<std::string, std::uint32_t> Files = {{"plain", fx::atArchive},
                                                      {"bare", 0},
                                                      {"ro", fx::atReadOnly},
                                                      {"hidden", fx::atHidden},
                                                      {"system", fx::atSystem | fx::atArchive},
                                                      {"hidsys", fx::atHidden | fx::atSystem}};
  for (const auto& [Name, Attr] : Files) {
    fx::WriteFile(Host(Name), "");
    fx::SetAttributes(Host(Name), Attr);
  }
  fx::MakeDirs(Host("dir"));
  fx::MakeDirs(Host("hiddir"));
  fx::SetAttributes(Host("hiddir"), fx::atHidden);

  struct TRow {
    std::uint32_t Mask;
    Strings Expected;
  };
  const TRow Rows[] = {
      {0x00, {"bare", "plain", "ro"}},
      {0x21, {"bare", "plain", "ro"}},
      {0x02, {"bare", "hidden", "plain", "ro"}},
      {0x04, {"bare", "plain", "ro", "system"}},
      {0x27, {"bare", "hidden", "hidsys", "plain", "ro", "system"}},
      {0x10, {".", "..", "bare", "dir", "plain", "ro"}},
      {0x12, {".", "..", "bare", "dir", "hidden", "hiddir", "plain", "ro"}},
      {0x37, {".", "..", "bare", "dir", "hidden", "hiddir", "hidsys", "plain", "ro", "system"}},
      {plat::faAnyFile,
       {".", "..", "bare", "dir", "hidden", "hiddir", "hidsys", "plain", "ro", "system"}},
  };
  for (const TRow& Row : Rows) {
    const ct::TListing Listing = List(Path("*.*"), Row.Mask);
    // The mask is printed in decimal: a failure in row 0x37 reads "mask 55".
    EXPECT_EQ(SortedNames(Listing), Row.Expected) << "mask " << Row.Mask;
    EXPECT_EQ(Listing.EndCode, plat::ErrorNoMoreFiles) << "mask " << Row.Mask;
    // Each entry comes with the bits the host holds for it.
    for (const auto& F : Listing.Found) {
      const auto File = Files.find(F.Name);
      // The bits given to SetAttributes are compared whole with those delivered, so the two sets
      // of constants must have the same values, and "bare" must come with no bit at all. Names
      // that are not in Files are directories; the dots and "dir" carry the directory bit alone.
      const std::uint32_t Want = File != Files.end()  ? File->second
                                 : F.Name == "hiddir" ? plat::faDirectory | plat::faHidden
                                                      : plat::faDirectory;
      EXPECT_EQ(F.Attr, Want) << F.Name;
    }
  }
}

// A pattern is held against the whole name. '?' stands for exactly one character, so "a?c" finds
// "abc" but neither "ac" nor "abbc". '*' runs across dots, as "x.*" does over "x.tar.gz". A
// closing ".*" also admits a name with no dot, so "abc.*" finds "abc".
TEST_F(SearchContract, PatternsMatchWithWildcardsAndWithoutRegardToCase) {
  for (const char* Name : {"Report.DOC", "abc", "abc.txt", "ac", "abbc", "x.tar.gz"}) {
    fx::WriteFile(Host(Name), "");
  }
  struct TRow {
    const char* Pattern;
    Strings Expected;
  };
  const TRow Rows[] = {
      {"*.*", {"Report.DOC", "abbc", "abc", "abc.txt", "ac", "x.tar.gz"}},
      {"*", {"Report.DOC", "abbc", "abc", "abc.txt", "ac", "x.tar.gz"}},
      {"*.doc", {"Report.DOC"}},
      {"abc.*", {"abc", "abc.txt"}},
      {"a?c", {"abc"}},
      {"*C", {"Report.DOC", "abbc", "abc", "ac"}},
      {"A*.TXT", {"abc.txt"}},
      {"*.gz", {"x.tar.gz"}},
      {"x.*", {"x.tar.gz"}},
  };
  // Files only, so that the dots stay out.
  const std::uint32_t Files = plat::faAnyFile & ~plat::faDirectory;
  for (const TRow& Row : Rows) {
    const ct::TListing Listing = List(Path(Row.Pattern), Files);
    EXPECT_EQ(SortedNames(Listing), Row.Expected) << Row.Pattern;
    EXPECT_EQ(Listing.EndCode, plat::ErrorNoMoreFiles) << Row.Pattern;
  }
}

// With "report.doc.bak" beside it, "REPORT.doc" must still find one entry: a name without
// wildcards matches in full, not as a beginning.
TEST_F(SearchContract, ANameWithoutWildcardsFindsItsOneEntryInAnyLetterCase) {
  fx::WriteFile(Host("Report.DOC"), "");
  fx::WriteFile(Host("report.doc.bak"), "");
  fx::MakeDirs(Host("Sub/Deeper"));
  fx::WriteFile(Host("Sub/inner"), "");
  fx::WriteFile(Host("Sub/Deeper/leaf"), "");
  struct TRow {
    const char* Path;
    const char* Found;
    std::uint32_t Directory;
  };
  const TRow Rows[] = {
      {"Report.DOC", "Report.DOC", 0},
      {"REPORT.doc", "Report.DOC", 0},
      {"sub", "Sub", plat::faDirectory},
      {"Sub\\inner", "inner", 0},
      {"SUB\\INNER", "inner", 0},
      // Two directories on the way in another letter case.
      {"sub\\deeper\\LEAF", "leaf", 0},
  };
  for (const TRow& Row : Rows) {
    const ct::TListing Listing = List(Path(Row.Path), plat::faAnyFile);
    EXPECT_EQ(Names(Listing), Strings{Row.Found}) << Row.Path;
    EXPECT_EQ(Listing.EndCode, plat::ErrorNoMoreFiles) << Row.Path;
    if (!Listing.Found.empty()) {
      EXPECT_EQ(Listing.Found[0].Attr & plat::faDirectory, Row.Directory) << Row.Path;
    }
  }
}

// The code tells how far the search came. With ErrorFileNotFound the directory was there and no
// name matched; with ErrorNoMoreFiles names matched but the mask kept them all out. With
// ErrorPathNotFound or ErrorNotADirectory the way to the directory broke off, at a missing part or
// at a file, and then the pattern no longer matters.
TEST_F(SearchContract, ASearchThatDeliversNothingSaysWhy) {
  fx::WriteFile(Host("abc"), "");
  fx::MakeDirs(Host("empty"));
  fx::MakeDirs(Host("onlydirs/sub"));
  struct TRow {
    const char* Path;
    std::uint32_t Mask;
    int Code;
  };
  const std::uint32_t Files = plat::faAnyFile & ~plat::faDirectory;
  const TRow Rows[] = {
      // Nothing matched, in a directory that is there.
      {"none.*", plat::faAnyFile, plat::ErrorFileNotFound},
      {"nothing", plat::faAnyFile, plat::ErrorFileNotFound},
      {"empty\\*.txt", plat::faAnyFile, plat::ErrorFileNotFound},
      // Something matched, but the mask passed all of it over.
      {"onlydirs\\*.*", Files, plat::ErrorNoMoreFiles},
      {"onlydirs\\sub", Files, plat::ErrorNoMoreFiles},
      // The directory is not there, or is a file.
      {"missing\\*.*", plat::faAnyFile, plat::ErrorPathNotFound},
      {"MISSING\\abc", plat::faAnyFile, plat::ErrorPathNotFound},
      {"missing\\deeper\\*.*", plat::faAnyFile, plat::ErrorPathNotFound},
      {"abc\\*.*", plat::faAnyFile, plat::ErrorNotADirectory},
      {"ABC\\deeper\\*.*", plat::faAnyFile, plat::ErrorNotADirectory},
  };
  for (const TRow& Row : Rows) {
    // Cleared for each row, so that the code of the row before cannot pass for this one's.
    plat::SetLastError(0);
    const ct::TListing Listing = List(Path(Row.Path), Row.Mask);
    EXPECT_TRUE(Listing.Found.empty()) << Row.Path;
    EXPECT_EQ(Listing.EndCode, Row.Code) << Row.Path;
    EXPECT_EQ(Listing.LastError, Row.Code) << Row.Path;
  }
  // An empty directory holds its dots alone.
  const ct::TListing Empty = List(Path("empty") + "\\*.*", plat::faAnyFile);
  // The dots match "*.*", so the same directory that gives ErrorFileNotFound for "*.txt" above
  // ends here as an ordinary listing does.
  EXPECT_EQ(Names(Empty), (Strings{".", ".."}));
  EXPECT_EQ(Empty.EndCode, plat::ErrorNoMoreFiles);
}

TEST_F(SearchContract, LinksAreDeliveredAsWhatTheyStandForAndDanglingOnesNotAtAll) {
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
  fx::MakeDirs(Host("Sub"));
  fx::WriteFile(Host("data"), "12345");
  fx::MakeLink("Sub", Host("dirlink"));
  fx::MakeLink("data", Host("filelink"));
  fx::MakeLink("nowhere", Host("dangling"));

  const ct::TListing Listing = List(Path("*.*"), plat::faAnyFile);
  EXPECT_EQ(Listing.EndCode, plat::ErrorNoMoreFiles);
  EXPECT_EQ(SortedNames(Listing), (Strings{".", "..", "Sub", "data", "dirlink", "filelink"}));
  std::map<std::string, ct::TFound> ByName;
  for (const auto& F : Listing.Found) {
    ByName[F.Name] = F;
  }
  // Both bits together mark a link to a directory. A real directory has the first only, and a link
  // to a file has neither, so nothing in these bits sets it apart from a plain file.
  const std::uint32_t LinkedDir = plat::faDirectory | plat::faReparsePoint;
  EXPECT_EQ(ByName["dirlink"].Attr & LinkedDir, LinkedDir);
  EXPECT_EQ(ByName["Sub"].Attr & LinkedDir, plat::faDirectory);
  EXPECT_EQ(ByName["filelink"].Attr & LinkedDir, 0u);
  // Five bytes is the length of the content; the link's own target text, "data", would be four.
  EXPECT_EQ(ByName["filelink"].Size, 5u);
  EXPECT_EQ(ByName["filelink"].Time, ByName["data"].Time);

  // A link to a directory is a directory to the mask too.
  EXPECT_EQ(SortedNames(List(Path("*.*"), plat::faAnyFile & ~plat::faDirectory)),
            (Strings{"data", "filelink"}));
  const ct::TListing Alone = List(Path("DIRLINK"), plat::faAnyFile);
  EXPECT_EQ(Names(Alone), Strings{"dirlink"});
  EXPECT_TRUE(List(Path("dangling"), plat::faAnyFile).Found.empty());
}

// The fields of a packed DOS date-time.
struct TDosTime {
  int Year, Month, Day, Hour, Minute, Second;
  bool operator==(const TDosTime&) const = default;
};

// From the top bit down: seven bits of years since 1980, four of month, five of day, five of hour,
// six of minute, and five that count seconds in steps of two. A low half of 0x63DD, for example,
// gives hour 12, minute 30 and a count of 29, which is second 58.
TDosTime Unpack(std::uint32_t Packed) {
  const auto Field = [Packed](unsigned Shift, std::uint32_t Bits) {
    return static_cast<int>((Packed >> Shift) & Bits);
  };
  return {1980 + Field(25, 0x7F), Field(21, 0x0F), Field(16, 0x1F),
          Field(11, 0x1F),        Field(5, 0x3F),  Field(0, 0x1F) * 2};
}

// googletest finds this by the argument's type and prints a failed comparison with it, instead of
// the bytes of the struct.
void PrintTo(const TDosTime& T, std::ostream* Out) {
  *Out << T.Year << "-" << T.Month << "-" << T.Day << " " << T.Hour << ":" << T.Minute << ":"
       << T.Second;
}

TEST_F(SearchContract, TimesAreTheLastWriteInLocalTimeAndSizesTheFileSizes) {
  // A time of the last minutes: the local time of day the host shows for it
  // is then the one in force now.
  const std::time_t When = std::time(nullptr) - 61;
  fx::WriteFile(Host("f"), "12345");
  fx::SetMtime(Host("f"), When);
  const std::tm Local = *std::localtime(&When);
  // tm_year counts from 1900 and tm_mon from 0. The packed form keeps even seconds only, rounded
  // down, so 59 is expected as 58.
  const TDosTime Expected{Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday,
                          Local.tm_hour,        Local.tm_min,     Local.tm_sec / 2 * 2};

  const ct::TListing Listing = List(Path("f"), plat::faAnyFile);
  ASSERT_EQ(Listing.Found.size(), 1u);
  EXPECT_EQ(Unpack(Listing.Found[0].Time), Expected);
  EXPECT_EQ(Listing.Found[0].Size, 5u);
}

// The search is stepped by hand here, because the changes have to fall between its calls: "late"
// is made after FindFirst, and the other files are rewritten once the first entry past the dots is
// out.
TEST_F(SearchContract, AListingShowsTheDirectoryAsItStoodWhenItWasRead) {
  const Strings Before = {"e1", "e2", "e3", "e4", "e5"};
  for (const auto& Name : Before) {
    fx::WriteFile(Host(Name), "x");
  }
  const std::uint32_t Plain = SearchAttr("e1");

  plat::TSearchRec Rec;
  ASSERT_EQ(plat::FindFirst(Path("*.*"), plat::faAnyFile, Rec), 0);
  ASSERT_EQ(Rec.Name, ".");
  // A name that comes after the listing was opened is not in it.
  fx::WriteFile(Host("late"), "x");
  ASSERT_EQ(plat::FindNext(Rec), 0);
  ASSERT_EQ(Rec.Name, "..");
  ASSERT_EQ(plat::FindNext(Rec), 0);
  Strings Delivered = {Rec.Name};
  EXPECT_EQ(Rec.Attr, Plain);
  // From the first entry past the dots on, what the listing delivers was read
  // before: later changes to the entries do not show.
  for (const auto& Name : Before) {
    if (Name != Rec.Name) {
      // Six bytes in place of one, and other attributes, so that a fresh reading would show in
      // Size or Attr. The content goes first, as a read-only file may refuse it.
      fx::WriteFile(Host(Name), "longer");
      fx::SetAttributes(Host(Name), fx::atReadOnly | fx::atArchive);
    }
  }
  while (plat::FindNext(Rec) == 0) {
    Delivered.push_back(Rec.Name);
    EXPECT_EQ(Rec.Attr, Plain) << Rec.Name;
    EXPECT_EQ(Rec.Size, 1u) << Rec.Name;
  }
  plat::FindClose(Rec);
  std::sort(Delivered.begin(), Delivered.end());
  EXPECT_EQ(Delivered, Before);
}

} // namespace
