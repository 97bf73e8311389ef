// What the Win32 backend adds to the system's calls: the temporary names of
// copies, names that the code page cannot hold, and paths longer than the
// system takes.
#include "platform/platform.h"
#include "platform/win32/leftovers.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct TListed {
  Strings Names;
  int EndCode = 0;
};

TListed Listed(const std::string& Dir) {
  TListed Result;
  plat::TSearchRec Rec;
  int Code = plat::FindFirst(Dir + "\\*.*", plat::faAnyFile, Rec);
  while (Code == 0) {
    Result.Names.push_back(Rec.Name);
    Code = plat::FindNext(Rec);
  }
  plat::FindClose(Rec);
  Result.EndCode = Code;
  return Result;
}

TEST(Win32Leftovers, OnlyTheExactFormOfACopyTemporaryNameIsOne) {
  unsigned long Pid = 0;
  EXPECT_EQ(plat::win32::CopyTempName(0x1f2e, 0xa), ".~mv1f2e-a.tmp");
  ASSERT_TRUE(plat::win32::IsCopyTempName(".~mv1f2e-a.tmp", Pid));
  EXPECT_EQ(Pid, 0x1f2eUL);
  for (const char* Other : {".~mv01f-0.tmp", ".~mv1F-0.tmp", ".~mv1f-.tmp", ".~mv-0.tmp",
                            ".~mv1f0.tmp", ".~mv1f-0.tmpx", ".~MV1f-0.tmp", "x.~mv1f-0.tmp",
                            ".~mv123456789-0.tmp", ".~mv1f-0-0.tmp"}) {
    EXPECT_FALSE(plat::win32::IsCopyTempName(Other, Pid)) << Other;
  }
}

// A leftover is never listed; with leave to remove, one whose process has
// ended goes, and one of a running process stays.
TEST(Win32Leftovers, ListingsPassThemOverAndRemoveThoseOfEndedProcesses) {
  plat::ResetState();
  fx::TTempDir Dir;
  // No process has a number this high.
  const std::string Ended = plat::win32::CopyTempName(0x7ffffff0, 1);
  const std::string Running = plat::win32::CopyTempName(GetCurrentProcessId(), 1);
  fx::WriteFile(Dir / Ended, "torn");
  fx::WriteFile(Dir / Running, "in progress");
  fx::WriteFile(Dir / "data", "d");
  const std::string D = fx::Internal(Dir.Path());
  EXPECT_EQ(Listed(D).Names, (Strings{".", "..", "data"}));
  Strings All = {Ended, Running, "data"};
  std::sort(All.begin(), All.end());
  EXPECT_EQ(fx::EntryNames(Dir.Path()), All);
  plat::TSearchRec Rec;
  EXPECT_EQ(plat::FindFirst(D + "\\" + Ended, plat::faAnyFile, Rec), plat::ErrorFileNotFound);
  plat::FindClose(Rec);

  plat::SetLeftoverRemoval(true);
  EXPECT_EQ(Listed(D).Names, (Strings{".", "..", "data"}));
  EXPECT_EQ(fx::EntryNames(Dir.Path()), (Strings{Running, "data"}));
  plat::ResetState();
}

// A name that the code page cannot hold comes back from the system with
// question marks; the listing ends in an error instead of passing it over.
TEST(Win32Names, ANameTheCodePageCannotHoldEndsTheListingInAnError) {
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "a", "a");
  std::wstring Wide(Dir.Path().begin(), Dir.Path().end());
  Wide += L"\\b\x4E00.txt";
  HANDLE File = CreateFileW(Wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  CloseHandle(File);
  if (GetACP() == CP_UTF8) {
    GTEST_SKIP() << "the code page holds every name";
  }
  const TListed Listing = Listed(fx::Internal(Dir.Path()));
  EXPECT_EQ(Listing.EndCode, ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(plat::LastError(), ERROR_NO_UNICODE_TRANSLATION);
}

// Where the system takes no path beyond 259 characters, every call that
// takes one says so, instead of cutting it short or failing it as missing.
TEST(Win32Paths, APathLongerThanTheSystemTakesIsRefusedAsTooLong) {
  if (fx::Has(fx::TGap::LongPaths)) {
    GTEST_SKIP() << "the system takes long paths";
  }
  plat::ResetState();
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "src", "s");
  const std::string Src = fx::Internal(Dir / "src");
  const std::string Long = fx::Internal(Dir.Path()) + "\\" + std::string(300, 'n');
  std::string Full;
  plat::SetLastError(0);
  EXPECT_FALSE(plat::ExpandPath(Long, Full));
  EXPECT_EQ(plat::LastError(), ERROR_FILENAME_EXCED_RANGE);
  const struct {
    const char* Call;
    bool Done;
  } Rows[] = {
      {"FileCopy", plat::FileCopy(Src, Long, true)},
      {"FileMove", plat::FileMove(Src, Long)},
      {"DirCreate", plat::DirCreate(Long)},
      {"SetAttributes", plat::SetAttributes(Long, 0)},
      {"DirIsEmpty", plat::DirIsEmpty(Long)},
  };
  for (const auto& Row : Rows) {
    EXPECT_FALSE(Row.Done) << Row.Call;
  }
  plat::SetLastError(0);
  EXPECT_FALSE(plat::FileDelete(Long));
  EXPECT_EQ(plat::LastError(), ERROR_FILENAME_EXCED_RANGE);
  plat::TSearchRec Rec;
  EXPECT_EQ(plat::FindFirst(Long + "\\*.*", plat::faAnyFile, Rec), ERROR_FILENAME_EXCED_RANGE);
  plat::FindClose(Rec);
  EXPECT_EQ(fx::EntryNames(Dir.Path()), Strings{"src"});
}

} // namespace
