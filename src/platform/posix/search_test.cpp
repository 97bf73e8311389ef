// How the POSIX backend shows its directories to a search: the name order,
// what a link and an entry without user.DOSATTRIB read as and which bits
// each can hold, the entries it never shows, the DOS time range, and a
// listing read ahead on a helper thread.
#include "platform/platform.h"
#include "platform/posix/attributes/hostfile_test.h"
#include "platform/posix/base/helpers.h"
#include "platform/posix/listing/readahead.h"
#include "platform/posix/text/zone_test.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

struct TFound {
  std::string Name;
  std::uint32_t Attr;
  std::uint32_t Kept;
};

// Every entry a search delivers, or the code that ended it.
std::vector<TFound> List(const std::string& Pattern, std::uint32_t Mask, int* EndCode = nullptr) {
  std::vector<TFound> Found;
  plat::TSearchRec Rec;
  int Code = plat::FindFirst(Pattern, Mask, Rec);
  while (Code == 0) {
    Found.push_back({Rec.Name, Rec.Attr, Rec.Kept});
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
  Result.reserve(Found.size());
  for (const auto& F : Found) {
    Result.push_back(F.Name);
  }
  return Result;
}

TEST(DirectorySearch, DeliversDotsThenNamesInFoldedOrderWithTheirStoredAttributes) {
  fx::TTempDir Dir;
  if (!fx::KeepsStoredAttributes(Dir.Path())) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
  fx::WriteFile(Dir / "b.txt", "bb");
  fx::WriteFile(Dir / "A.txt", "a");
  fx::WriteFile(Dir / "c", "");
  fx::MakeDirs(Dir / "Sub");
  fx::WriteFile(Dir / "hidden", "h");
  hostfile::SetStoredText(Dir / "hidden", "0x22");
  fx::WriteFile(Dir / "ro", "r");
  hostfile::Chmod(Dir / "ro", 0444);
  fx::MakeLink("nowhere", Dir / "dangling");
  fx::MakeLink("Sub", Dir / "dirlink");
  fx::MakeLink("b.txt", Dir / "filelink");
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0644), 0);
  fx::WriteFile(Dir / "back\\slash", "x");

  int End = 0;
  const auto Found = List(fx::Internal(Dir.Path()) + "\\*.*", 0x3F, &End);
  EXPECT_EQ(End, plat::ErrorNoMoreFiles);
  EXPECT_EQ(Names(Found), (std::vector<std::string>{".", "..", "A.txt", "b.txt", "c", "dirlink",
                                                    "filelink", "hidden", "ro", "Sub"}));
  // Without user.DOSATTRIB a file reads as archive; a link to a file keeps
  // no attributes of its own.
  const std::vector<std::uint32_t> Attrs = {0x10,  0x10, 0x20, 0x20, 0x20,
                                            0x410, 0x00, 0x22, 0x21, 0x10};
  for (std::size_t I = 0; I < Found.size() && I < Attrs.size(); ++I) {
    EXPECT_EQ(Found[I].Attr, Attrs[I]) << Found[I].Name;
    // Every bit is held here, except by a link, which is never written
    // through.
    const bool Link = Found[I].Name == "dirlink" || Found[I].Name == "filelink";
    EXPECT_EQ(Found[I].Kept, Link ? 0 : plat::faSettable) << Found[I].Name;
  }
}

// A file system without extended attributes holds read-only alone: hidden,
// system and archive read the same whatever is written.
TEST(DirectorySearch, OnRamfsOnlyReadOnlyIsHeld) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "ram");
  if (!fx::RunningAsRoot() || mount("none", (Dir / "ram").c_str(), "ramfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "mounting a ramfs needs root";
  }
  fx::WriteFile(Dir / "ram/a", "a");
  const auto Found = List(fx::Internal(Dir / "ram") + "\\a", 0x3F);
  EXPECT_EQ(umount2((Dir / "ram").c_str(), MNT_DETACH), 0);
  ASSERT_EQ(Found.size(), 1U);
  EXPECT_EQ(Found[0].Attr, plat::faArchive);
  EXPECT_EQ(Found[0].Kept, plat::faReadOnly);
}

TEST(DirectorySearch, APathOfAnotherHostNamesNothing) {
  int Code = 0;
  EXPECT_TRUE(List("\\\\server\\share\\*.*", 0x3F, &Code).empty());
  EXPECT_EQ(Code, plat::ErrorPathNotFound);
  EXPECT_EQ(plat::LastError(), plat::ErrorPathNotFound);
}

TEST(DirectorySearch, TimesAreLocalDosTimesClampedToTheirRange) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "f", "12345");
  struct TRow {
    const char* Zone;
    std::time_t Mtime;
    std::uint32_t Packed;
  };
  const TRow Rows[] = {
      // Before 1980 and after 2107 (here 1970 and 2128).
      {"UTC", 0, (0u << 25) | (1u << 21) | (1u << 16)},
      {"UTC", 5000000000,
       (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
      // 2023-11-14 22:13:21 UTC, in two zones.
      {"UTC", 1700000001, (43u << 25) | (11u << 21) | (14u << 16) | (22u << 11) | (13u << 5) | 10u},
      {"XST-9", 1700000001,
       (43u << 25) | (11u << 21) | (15u << 16) | (7u << 11) | (13u << 5) | 10u},
  };
  zone::TZoneScope Zone("UTC");
  for (const TRow& Row : Rows) {
    Zone.Set(Row.Zone);
    fx::SetMtime(Dir / "f", Row.Mtime);
    plat::TSearchRec Rec;
    ASSERT_EQ(plat::FindFirst(fx::Internal(Dir / "f"), 0x3F, Rec), 0);
    EXPECT_EQ(Rec.Time, Row.Packed) << Row.Zone << " " << Row.Mtime;
    EXPECT_EQ(Rec.Size, 5u);
    plat::FindClose(Rec);
  }
}

// A listing read ahead on a helper thread delivers every entry, in order,
// with its own attributes.
TEST(DirectorySearch, AListingReadAheadKeepsEachEntrysAttributesInOrder) {
  // Helpers whatever the number of cores, so that the threads are exercised
  // on every machine (and checked by the thread sanitizer).
  plat::posix::SetHelperCount(4);
  fx::TTempDir Dir;
  if (!fx::KeepsStoredAttributes(Dir.Path())) {
    GTEST_SKIP() << fx::NoStoredAttributes;
  }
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
      hostfile::SetStoredText(Path, "0x22");
      Attr = 0x22;
      break;
    case 2:
      fx::WriteFile(Path, "x");
      hostfile::Chmod(Path, 0444);
      Attr = 0x21;
      break;
    case 3:
      fx::MakeLink("nowhere", Path);
      continue; // dangling: not listed
    default:
      fx::WriteFile(Path, "x");
      break;
    }
    Expected.emplace_back(Name, Attr);
  }
  const std::string Path = fx::Internal(Dir.Path()) + "\\*.*";
  std::vector<TFound> Found;
  {
    const plat::TListingAhead Ahead = plat::ListTreeAhead(Path, 0x3F, {});
    ASSERT_TRUE(Ahead.Active());
    Found = List(Path, 0x3F);
  }
  ASSERT_EQ(Found.size(), Expected.size());
  for (std::size_t I = 0; I < Found.size(); ++I) {
    EXPECT_EQ(Found[I].Name, Expected[I].first);
    EXPECT_EQ(Found[I].Attr, Expected[I].second) << Found[I].Name;
  }
  EXPECT_EQ(plat::posix::RunningHelpers(), 4u);
}

} // namespace
