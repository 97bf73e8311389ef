#include "platform/platform.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

struct TFound {
  std::string Name;
  std::uint32_t Attr;
};

// Every entry a search delivers, or the code that ended it.
std::vector<TFound> List(const std::string& Pattern, std::uint32_t Mask, int* EndCode = nullptr) {
  std::vector<TFound> Found;
  plat::TSearchRec Rec;
  int Code = plat::FindFirst(Pattern, Mask, Rec);
  while (Code == 0) {
    Found.push_back({Rec.Name, Rec.Attr});
    Code = plat::FindNext(Rec);
  }
  plat::FindClose(Rec);
  if (EndCode != nullptr) {
    *EndCode = Code;
  }
  return Found;
}

std::vector<std::string> Names(const std::vector<TFound>& Found) {
  std::vector<std::string> Result;
  for (const auto& F : Found) {
    Result.push_back(F.Name);
  }
  return Result;
}

void SetDosAttrib(const std::string& Path, const std::string& Text) {
  ASSERT_EQ(lsetxattr(Path.c_str(), "user.DOSATTRIB", Text.data(), Text.size(), 0), 0);
}

TEST(DirectorySearch, DeliversDotsThenNamesInFoldedOrderWithWindowsAttributes) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "b.txt", "bb");
  fx::WriteFile(Dir / "A.txt", "a");
  fx::WriteFile(Dir / "c", "");
  fx::MakeDirs(Dir / "Sub");
  fx::WriteFile(Dir / "hidden", "h");
  SetDosAttrib(Dir / "hidden", "0x22");
  fx::WriteFile(Dir / "ro", "r");
  chmod((Dir / "ro").c_str(), 0444);
  ASSERT_EQ(symlink("nowhere", (Dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("Sub", (Dir / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("b.txt", (Dir / "filelink").c_str()), 0);
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0644), 0);
  fx::WriteFile(Dir / "back\\slash", "x");

  int End = 0;
  const auto Found = List(fx::Internal(Dir.Path()) + "\\*.*", 0x3F, &End);
  EXPECT_EQ(End, plat::ErrorNoMoreFiles);
  EXPECT_EQ(Names(Found), (std::vector<std::string>{".", "..", "A.txt", "b.txt", "c", "dirlink",
                                                    "filelink", "hidden", "ro", "Sub"}));
  const std::vector<std::uint32_t> Attrs = {0x10, 0x10, 0x20, 0x20, 0x20, 0x410, 0x00, 0x22, 0x21, 0x10};
  for (std::size_t I = 0; I < Found.size() && I < Attrs.size(); ++I) {
    EXPECT_EQ(Found[I].Attr, Attrs[I]) << Found[I].Name;
  }
}

TEST(DirectorySearch, MaskPassesOverHiddenSystemAndDirectories) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "plain", "");
  fx::WriteFile(Dir / "hidden", "");
  SetDosAttrib(Dir / "hidden", "0x2");
  fx::WriteFile(Dir / "system", "");
  SetDosAttrib(Dir / "system", "0x24");
  fx::MakeDirs(Dir / "dir");
  const std::string Pattern = fx::Internal(Dir.Path()) + "\\*.*";
  EXPECT_EQ(Names(List(Pattern, 0x21)), (std::vector<std::string>{"plain"}));
  EXPECT_EQ(Names(List(Pattern, 0x27)), (std::vector<std::string>{"hidden", "plain", "system"}));
  EXPECT_EQ(Names(List(Pattern, 0x37)),
            (std::vector<std::string>{".", "..", "dir", "hidden", "plain", "system"}));
}

TEST(DirectorySearch, PatternsAndMissingPlaces) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "Report.DOC", "");
  fx::WriteFile(Dir / "abc", "");
  fx::WriteFile(Dir / "abc.txt", "");
  const std::string Base = fx::Internal(Dir.Path()) + "\\";
  EXPECT_EQ(Names(List(Base + "*.doc", 0x21)), (std::vector<std::string>{"Report.DOC"}));
  EXPECT_EQ(Names(List(Base + "abc.*", 0x21)), (std::vector<std::string>{"abc", "abc.txt"}));
  EXPECT_EQ(Names(List(Base + "a?c", 0x21)), (std::vector<std::string>{"abc"}));
  // A name without wildcards finds its entry whatever its letter case.
  EXPECT_EQ(Names(List(Base + "REPORT.doc", 0x3F)), (std::vector<std::string>{"Report.DOC"}));
  // So does a directory part written in another case.
  fx::MakeDirs(Dir / "Sub");
  fx::WriteFile(Dir / "Sub/inner", "");
  EXPECT_EQ(Names(List(Base + "SUB\\INNER", 0x3F)), (std::vector<std::string>{"inner"}));

  int Code = 0;
  EXPECT_TRUE(List(Base + "none.*", 0x3F, &Code).empty());
  EXPECT_EQ(Code, plat::ErrorFileNotFound);
  EXPECT_TRUE(List(Base + "nothing", 0x3F, &Code).empty());
  EXPECT_EQ(Code, plat::ErrorFileNotFound);
  EXPECT_TRUE(List(Base + "missing\\*.*", 0x3F, &Code).empty());
  EXPECT_EQ(Code, ENOENT);
  EXPECT_EQ(plat::LastError(), ENOENT);
  EXPECT_TRUE(List(Base + "abc\\*.*", 0x3F, &Code).empty());
  EXPECT_EQ(Code, ENOTDIR);
  EXPECT_TRUE(List("\\\\server\\share\\*.*", 0x3F, &Code).empty());
  EXPECT_EQ(Code, ENOENT);
}

TEST(DirectorySearch, TimesAreLocalDosTimesClampedToTheirRange) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "old", "");
  fx::SetMtime(Dir / "old", 0);
  fx::WriteFile(Dir / "late", "");
  fx::SetMtime(Dir / "late", 5000000000); // 2128
  fx::WriteFile(Dir / "now", "12345");
  setenv("TZ", "UTC", 1);
  tzset();
  fx::SetMtime(Dir / "now", 1700000001); // 2023-11-14 22:13:21 UTC
  plat::TSearchRec Rec;
  const std::string Base = fx::Internal(Dir.Path()) + "\\";
  ASSERT_EQ(plat::FindFirst(Base + "old", 0x3F, Rec), 0);
  EXPECT_EQ(Rec.Time, (0u << 25) | (1u << 21) | (1u << 16));
  ASSERT_EQ(plat::FindFirst(Base + "late", 0x3F, Rec), 0);
  EXPECT_EQ(Rec.Time, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u);
  ASSERT_EQ(plat::FindFirst(Base + "now", 0x3F, Rec), 0);
  EXPECT_EQ(Rec.Time, (43u << 25) | (11u << 21) | (14u << 16) | (22u << 11) | (13u << 5) | 10u);
  EXPECT_EQ(Rec.Size, 5u);
  plat::FindClose(Rec);
}

} // namespace

namespace {

// A listing large enough to be read on several threads delivers every entry,
// in order, with its own attributes.
TEST(DirectorySearch, ALargeListingKeepsEachEntrysAttributesInOrder) {
  fx::TTempDir Dir;
  std::vector<std::pair<std::string, std::uint32_t>> Expected = {{".", 0x10}, {"..", 0x10}};
  for (int I = 0; I < 300; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "e%03d", I);
    const std::string Path = Dir / Name;
    std::uint32_t Attr = 0x20;
    switch (I % 5) {
    case 0:
      fx::MakeDirs(Path);
      Attr = 0x10;
      break;
    case 1:
      fx::WriteFile(Path, "x");
      SetDosAttrib(Path, "0x22");
      Attr = 0x22;
      break;
    case 2:
      fx::WriteFile(Path, "x");
      chmod(Path.c_str(), 0444);
      Attr = 0x21;
      break;
    case 3:
      ASSERT_EQ(symlink("nowhere", Path.c_str()), 0);
      continue; // dangling: not listed
    default:
      fx::WriteFile(Path, "x");
      break;
    }
    Expected.emplace_back(Name, Attr);
  }
  const auto Found = List(fx::Internal(Dir.Path()) + "\\*.*", 0x3F);
  ASSERT_EQ(Found.size(), Expected.size());
  for (std::size_t I = 0; I < Found.size(); ++I) {
    EXPECT_EQ(Found[I].Name, Expected[I].first);
    EXPECT_EQ(Found[I].Attr, Expected[I].second) << Found[I].Name;
  }
}

} // namespace
